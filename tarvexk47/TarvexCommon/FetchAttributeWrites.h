// The session-wide fetch attributes (offset, record number, number of
// records) that an operation writes on its way. Its writes leave the
// set-by-user marks alone, so a refused operation that writes back what it
// found leaves the session exactly as it was. What they found is set aside in
// the session too, so that a process forked while they are written writes it
// back (FetchSettingsAside): these writes mark no change of the session.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "IviEngine.h"
#include "TarvexCommon/FetchSettingsAside.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexSDI/AttributeCallbacks.h"

namespace tarvexcommon {

class FetchAttributeWrites {
public:
    FetchAttributeWrites(ViSession vi, FetchSettingsAside& aside) noexcept
        : m_vi(vi), m_aside(aside), m_asideScope(aside) {}

    /// Remembers the attribute's value and writes VALUE, unmarked.
    ViStatus set(ViAttr id, ViInt64 value) noexcept {
        const ViStatus kept = keep(id);
        if (kept < 0)
            return kept;
        Write& last = at(count() - 1);
        last.value = value;
        last.written = true;
        return setAside(id, IVI_VAL_DONT_MARK_AS_SET_BY_USER, value);
    }

    /// Remembers the attribute's value, for an operation that writes it
    /// itself (unmarked, through write()).
    ViStatus keep(ViAttr id) noexcept {
        Write w{id, 0, 0, false, false};
        const ViStatus read = Ivi_GetAttributeViInt64(m_vi, VI_NULL, id, 0, &w.before);
        if (read < 0)
            return read;
        // One the session cannot hold is written as any change, marked.
        w.asideKept = m_aside.keep(id, w.before);
        if (m_inlineCount < kInline) {
            m_inline[m_inlineCount++] = w;
            return read;
        }
        try {
            m_more.push_back(w);
        } catch (...) {
            return recordError(m_vi, currentExceptionStatus());
        }
        return read;
    }

    /// The value the attribute had when it was first remembered.
    ViInt64 before(ViAttr id) const noexcept {
        for (std::size_t i = 0; i < count(); ++i)
            if (at(i).id == id)
                return at(i).before;
        return 0;
    }

    /// A write of the operation's own, unmarked.
    ViStatus write(ViAttr id, ViInt64 value) const noexcept {
        return setAside(id, IVI_VAL_DONT_MARK_AS_SET_BY_USER, value);
    }

    /// For values that stay set: a refusal writes back what was found; a
    /// success marks the values set() wrote as the user's, for later fetches.
    ViStatus finish(ViStatus result) const noexcept {
        if (result < 0)
            return restore(result);
        StatusRule rule;
        rule.add(result);
        for (std::size_t i = 0; i < count(); ++i)
            if (const Write& w = at(i); w.written)
                rule.add(setAside(w.id, 0, w.value));
        return rule.status();
    }

    /// For values that stay set as set() wrote them, unmarked (the driver's,
    /// which an export does not hold): a refusal writes back what was found.
    ViStatus leave(ViStatus result) const noexcept { return result < 0 ? restore(result) : result; }

    /// For values used on the way only: what was found is written back
    /// whatever the result (the result's error first, then the write's).
    ViStatus restore(ViStatus result) const noexcept {
        ViStatus written = VI_SUCCESS;
        for (std::size_t i = count(); i-- > 0;) {
            const Write& w = at(i);
            const ViStatus s = setAside(w.id, IVI_VAL_DONT_MARK_AS_SET_BY_USER, w.before);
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
        bool asideKept;
    };
    const Write* find(ViAttr id) const noexcept {
        for (std::size_t i = 0; i < count(); ++i)
            if (at(i).id == id)
                return &at(i);
        return nullptr;
    }
    // A write of an attribute set aside marks nothing; another is a change.
    ViStatus setAside(ViAttr id, ViInt32 flags, ViInt64 value) const noexcept {
        const Write* w = find(id);
        if (w != nullptr && w->asideKept) {
            const tarvexsdi::FetchSettingsWrite unmarked;
            return Ivi_SetAttributeViInt64(m_vi, VI_NULL, id, flags, value);
        }
        return Ivi_SetAttributeViInt64(m_vi, VI_NULL, id, flags, value);
    }
    // An operation writes each fetch attribute once: that many writes stay
    // in the object, so that a fetch of a few microseconds allocates nothing
    // for them.
    static constexpr std::size_t kInline = 3;
    std::size_t count() const noexcept { return m_inlineCount + m_more.size(); }
    Write& at(std::size_t i) noexcept { return i < kInline ? m_inline[i] : m_more[i - kInline]; }
    const Write& at(std::size_t i) const noexcept {
        return i < kInline ? m_inline[i] : m_more[i - kInline];
    }

    ViSession m_vi;
    // Begun first, ended last: held while any value of this operation may
    // still be written or put back.
    FetchSettingsAside& m_aside;
    FetchSettingsAside::Scope m_asideScope;
    std::array<Write, kInline> m_inline{};
    std::size_t m_inlineCount = 0;
    std::vector<Write> m_more;
};

} // namespace tarvexcommon
