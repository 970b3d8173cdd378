// Refusals whose explanation nobody reads.
#pragma once

namespace tarvexcommon {

/// While one lives on a thread, a refusal recorded there (a channel list's, a
/// device's answer) records its code without the texts that would explain
/// it: for a read whose refusal is put back at once, where nobody reads them.
class UnreadRefusals {
public:
    UnreadRefusals() noexcept { ++depth_; }
    ~UnreadRefusals() { --depth_; }
    UnreadRefusals(const UnreadRefusals&) = delete;
    UnreadRefusals& operator=(const UnreadRefusals&) = delete;

    static bool active() noexcept { return depth_ > 0; }

private:
    static inline thread_local int depth_ = 0;
};

} // namespace tarvexcommon
