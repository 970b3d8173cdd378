// Which thread is changing a session's settings: from its first write of
// them (an attribute, or the device behind them) to the end of its outermost
// call on the session, whatever that call is (a set whose callbacks write
// other attributes or the channels of a list one by one, a configuration, an
// automatic setup, a reset, an import or restore driven by the auxiliary
// library). A process forked meanwhile lacks that thread, and the session it
// finds may hold part of the change; the engine drops the vanished thread's
// session lock and cannot know, so the driver refuses such a session there
// until it is closed.
#pragma once

#include "TarvexCommon/ThreadNestedCall.h"

namespace tarvexcommon {

/// One per session, written and read only under the session's lock.
class SessionChangeMark : public ThreadNestedCall {
public:
    /// The calling thread begins a change; nested changes of the same thread
    /// count. A change begun by a thread a forked child lacks stays marked.
    void begin() noexcept {
        beginNested([] {});
    }

    /// True in a forked child whose parent had a thread (not this one) inside
    /// a change of the session at the fork. One load while nothing changes.
    bool leftHalfChanged() const noexcept { return leftByVanishedThread(); }
};

} // namespace tarvexcommon
