// The session-wide fetch attributes (offset, record number, number of
// records) that an operation writes on its way. Its writes leave the
// set-by-user marks alone, so a refused operation that writes back what it
// found leaves the session exactly as it was.
#pragma once

#include <vector>

#include "IviEngine.h"
#include "TarvexCommon/driverErrors.h"

namespace tarvexcommon {

class FetchAttributeWrites {
public:
    explicit FetchAttributeWrites(ViSession vi) noexcept : m_vi(vi) {}

    /// Remembers the attribute's value and writes VALUE, unmarked.
    ViStatus set(ViAttr id, ViInt64 value) noexcept {
        const ViStatus kept = keep(id);
        if (kept < 0)
            return kept;
        m_writes.back().value = value;
        m_writes.back().written = true;
        return Ivi_SetAttributeViInt64(m_vi, VI_NULL, id, IVI_VAL_DONT_MARK_AS_SET_BY_USER, value);
    }

    /// Remembers the attribute's value, for an operation that writes it
    /// itself (unmarked, through write()).
    ViStatus keep(ViAttr id) noexcept {
        Write w{id, 0, 0, false};
        const ViStatus read = Ivi_GetAttributeViInt64(m_vi, VI_NULL, id, 0, &w.before);
        if (read < 0)
            return read;
        try {
            m_writes.push_back(w);
        } catch (...) {
            return recordError(m_vi, currentExceptionStatus());
        }
        return read;
    }

    /// The value the attribute had when it was first remembered.
    ViInt64 before(ViAttr id) const noexcept {
        for (const Write& w : m_writes)
            if (w.id == id)
                return w.before;
        return 0;
    }

    /// A write of the operation's own, unmarked.
    ViStatus write(ViAttr id, ViInt64 value) const noexcept {
        return Ivi_SetAttributeViInt64(m_vi, VI_NULL, id, IVI_VAL_DONT_MARK_AS_SET_BY_USER, value);
    }

    /// For values that stay set: a refusal writes back what was found; a
    /// success marks the values set() wrote as the user's, for later fetches.
    ViStatus finish(ViStatus result) const noexcept {
        if (result < 0)
            return restore(result);
        StatusRule rule;
        rule.add(result);
        for (const Write& w : m_writes)
            if (w.written)
                rule.add(Ivi_SetAttributeViInt64(m_vi, VI_NULL, w.id, 0, w.value));
        return rule.status();
    }

    /// For values used on the way only: what was found is written back
    /// whatever the result (the result's error first, then the write's).
    ViStatus restore(ViStatus result) const noexcept {
        ViStatus written = VI_SUCCESS;
        for (auto w = m_writes.rbegin(); w != m_writes.rend(); ++w) {
            const ViStatus s = Ivi_SetAttributeViInt64(m_vi, VI_NULL, w->id,
                                                       IVI_VAL_DONT_MARK_AS_SET_BY_USER, w->before);
            if (s != 0 && written >= 0 && (s < 0 || written == 0))
                written = s;
        }
        if (result < 0)
            return result;
        if (written < 0)
            return written;
        return result != 0 ? result : written;
    }

private:
    struct Write {
        ViAttr id;
        ViInt64 before;
        ViInt64 value;
        bool written;
    };
    ViSession m_vi;
    std::vector<Write> m_writes;
};

} // namespace tarvexcommon
