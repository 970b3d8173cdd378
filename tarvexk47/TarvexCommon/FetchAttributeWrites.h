// The session-wide fetch attributes (offset, record number, number of
// records) that an operation writes on its way. They are read and written in
// the device only, never in the engine's records: a process forked while the
// engine writes its records loses the session, and a value used on the way
// is no change of it. The engine is written only with what stays set after a
// success, and only where it does not hold it already. What they found is set
// aside in the session too, so that a process forked meanwhile writes it back
// (FetchSettingsAside): these writes mark no change of the session.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "IviEngine.h"
#include "TarvexCommon/AttributeHandlerInterface.h"
#include "TarvexCommon/FetchSettingsAside.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexSDI/AttributeCallbacks.h"

namespace tarvexcommon {

/// A fetch setting as the device holds it (the value the user set, or the one
/// an operation of this thread writes on its way); through the engine where
/// the session has no handler.
inline ViStatus readFetchSetting(ViSession vi, AttributeHandlerInterface* handler, ViAttr id,
                                 ViInt64* value) noexcept {
    // The value asked for: no pending setting of the acquisition is verified.
    constexpr ViInt32 kDesiredValue = 1;
    if (handler == nullptr)
        return Ivi_GetAttributeViInt64(vi, VI_NULL, id, 0, value);
    return handler->getAttributeWithOptionsViInt64("", id, kDesiredValue, value);
}

class FetchAttributeWrites {
public:
    FetchAttributeWrites(ViSession vi, AttributeHandlerInterface* handler,
                         FetchSettingsAside& aside) noexcept
        : m_vi(vi), m_handler(handler), m_aside(aside), m_asideScope(aside) {}

    /// Remembers the attribute's value and writes VALUE, unmarked.
    ViStatus set(ViAttr id, ViInt64 value) noexcept {
        const ViStatus kept = keep(id);
        if (kept < 0)
            return kept;
        Write& w = *find(id);
        w.value = value;
        w.written = true;
        // The device holds it already: nothing to write, nothing to put back.
        if (m_handler != nullptr && value == w.before && !w.touched)
            return kept;
        return write(id, value);
    }

    /// Remembers the attribute's value, for an operation that writes it
    /// itself (unmarked, through write()). A later keep of the same
    /// attribute changes nothing.
    ViStatus keep(ViAttr id) noexcept {
        if (find(id) != nullptr)
            return VI_SUCCESS;
        Write w{id, 0, 0, false, false, false};
        const ViStatus read = readFetchSetting(m_vi, m_handler, id, &w.before);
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

    /// A write of the operation's own, in the device only, unmarked.
    ViStatus write(ViAttr id, ViInt64 value) noexcept {
        Write* w = find(id);
        if (w != nullptr)
            w->touched = true;
        return setAside(id, IVI_VAL_DONT_MARK_AS_SET_BY_USER, value);
    }

    /// For values that stay set: a refusal writes back what was found; a
    /// success marks the values set() wrote as the user's, for later fetches.
    ViStatus finish(ViStatus result) const noexcept {
        if (result < 0)
            return restore(result);
        return settle(result, 0);
    }

    /// For values that stay set as set() wrote them, unmarked (the driver's,
    /// which an export does not hold): a refusal writes back what was found.
    ViStatus leave(ViStatus result) const noexcept {
        return result < 0 ? restore(result) : settle(result, IVI_VAL_DONT_MARK_AS_SET_BY_USER);
    }

    /// For values used on the way only: what was found is written back
    /// whatever the result (the result's error first, then the write's).
    ViStatus restore(ViStatus result) const noexcept {
        ViStatus written = VI_SUCCESS;
        for (std::size_t i = count(); i-- > 0;) {
            const Write& w = at(i);
            if (m_handler != nullptr && !w.touched)
                continue;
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
        bool written; // by set(): the value that stays after a success
        bool touched; // the device holds another value than before
        bool asideKept;
    };
    const Write* find(ViAttr id) const noexcept {
        for (std::size_t i = 0; i < count(); ++i)
            if (at(i).id == id)
                return &at(i);
        return nullptr;
    }
    Write* find(ViAttr id) noexcept { return const_cast<Write*>(std::as_const(*this).find(id)); }
    // A write of an attribute set aside marks nothing; another is a change.
    // The device is written directly; the engine only where the session has
    // no handler.
    ViStatus setAside(ViAttr id, ViInt32 flags, ViInt64 value) const noexcept {
        const Write* w = find(id);
        if (w != nullptr && w->asideKept) {
            const tarvexsdi::FetchSettingsWrite unmarked;
            return deviceWrite(id, flags, value);
        }
        if (m_handler != nullptr)
            tarvexsdi::markSessionChange(m_vi);
        return deviceWrite(id, flags, value);
    }
    ViStatus deviceWrite(ViAttr id, ViInt32 flags, ViInt64 value) const noexcept {
        if (m_handler == nullptr)
            return Ivi_SetAttributeViInt64(m_vi, VI_NULL, id, flags, value);
        const ViStatus s = m_handler->setAttributeViInt64("", id, value);
        return s < 0 ? s : VI_SUCCESS;
    }
    // What stays set goes to the engine too, which then holds what the device
    // holds. A value the device held before the operation the engine holds
    // already (and as the user's where FLAGS ask for it and it was): no
    // record of the engine is written for it.
    ViStatus settle(ViStatus result, ViInt32 flags) const noexcept {
        StatusRule rule;
        rule.add(result);
        const bool byUser = (flags & IVI_VAL_DONT_MARK_AS_SET_BY_USER) == 0;
        for (std::size_t i = 0; i < count(); ++i) {
            const Write& w = at(i);
            if (!w.written ||
                (m_handler != nullptr && w.value == w.before &&
                 (!byUser || Ivi_AttributeWasSetByUser(m_vi, VI_NULL, w.id) != VI_FALSE)))
                continue;
            rule.add(engineWrite(w, flags));
        }
        return rule.status();
    }
    ViStatus engineWrite(const Write& w, ViInt32 flags) const noexcept {
        if (!w.asideKept)
            return Ivi_SetAttributeViInt64(m_vi, VI_NULL, w.id, flags, w.value);
        const tarvexsdi::FetchSettingsWrite unmarked;
        return Ivi_SetAttributeViInt64(m_vi, VI_NULL, w.id, flags, w.value);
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
    AttributeHandlerInterface* m_handler;
    // Begun first, ended last: held while any value of this operation may
    // still be written or put back.
    FetchSettingsAside& m_aside;
    FetchSettingsAside::Scope m_asideScope;
    std::array<Write, kInline> m_inline{};
    std::size_t m_inlineCount = 0;
    std::vector<Write> m_more;
};

} // namespace tarvexcommon
