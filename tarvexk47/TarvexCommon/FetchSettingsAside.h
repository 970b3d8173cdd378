// The fetch settings (offset, record number, number of records) that a fetch
// or a measurement writes for its own use and puts back, set aside in the
// session while that thread's outermost such call runs. Such a call only
// reads the session as the user sees it: a process forked meanwhile lacks
// the thread that would put them back, so it writes back what was set aside
// and keeps the session, rather than refuse it as half changed.
#pragma once

#include <array>
#include <cstddef>

#include "IviEngine.h"
#include "TarvexCommon/ThreadNestedCall.h"

namespace tarvexcommon {

/// One per session, written and read only under the session's lock.
class FetchSettingsAside : public ThreadNestedCall {
public:
    /// Up to this many attributes are set aside (each fetch attribute once).
    static constexpr std::size_t kCapacity = 3;

    struct Entry {
        ViAttr id;
        ViInt64 before;
    };

    /// The calling thread begins a fetch; nested ones of the same thread count.
    /// The outermost forgets what an earlier one set aside (it has put it
    /// back, or left it set as asked).
    void begin() noexcept {
        beginNested([this] { count_ = 0; });
    }

    /// The value ID had before the calling thread's outermost fetch first
    /// wrote it; a later keep of the same attribute changes nothing. False
    /// when the thread has begun no fetch or there is no room.
    bool keep(ViAttr id, ViInt64 before) noexcept {
        if (!ownedByCallingThread())
            return false;
        for (std::size_t i = 0; i < count_; ++i)
            if (entries_[i].id == id)
                return true;
        if (count_ == kCapacity)
            return false;
        entries_[count_] = {id, before};
        ++count_;
        return true;
    }

    std::size_t count() const noexcept { return count_; }
    const Entry& entry(std::size_t i) const noexcept { return entries_[i]; }

    /// In the child, once what was set aside is back.
    void forget() noexcept {
        count_ = 0;
        release();
    }

    /// Holds the calling thread's fetch for its scope.
    class Scope {
    public:
        explicit Scope(FetchSettingsAside& aside) noexcept : aside_(aside) { aside_.begin(); }
        ~Scope() { aside_.end(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        FetchSettingsAside& aside_;
    };

private:
    std::size_t count_ = 0;
    std::array<Entry, kCapacity> entries_{};
};

} // namespace tarvexcommon
