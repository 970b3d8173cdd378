// A blocking point inside the engine's own write of a session's attribute
// records (the engine stand-in's record-write hook): a thread that writes
// them while armed stays there until let go. A process forked meanwhile finds
// the engine refusing every attribute call on the session, as an engine does
// whose records a thread the fork did not copy was changing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "IviEngine.h"
#include "common/HeldRangeWrites.h"
#include "helpers/ForkWhileCalling.h"
#include "ivi_standin.h"

namespace heldrecords {

// The session whose record writes are held while armed.
inline std::atomic<ViSession> gOf{0};

inline void heldRecordWrite(ViSession vi, void*) {
    if (vi != 0 && vi == gOf.load() && heldrange::gArmed.load())
        heldrange::stayInside();
}

/// Forks while CHANGE(), on a thread of its own, is held inside the engine's
/// write of VI's records; the child runs CHILD() and ends with its result,
/// which must be 0 within BOUND. The parent's change must then end with
/// success; VI stays open.
template <class Change, class Child>
void forkInsideRecordWrite(ViSession vi, Change&& change, Child&& child,
                           std::chrono::seconds bound) {
    gOf = vi;
    ivi_standin_setRecordWriteHook(&heldRecordWrite, nullptr);
    heldrange::arm(&heldrange::anyValue);
    ViStatus changed = -1;
    std::thread changer([&] { changed = change(); });
    const bool inside = heldrange::waitUntilInside();
    pid_t pid = -1;
    if (inside) {
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            heldrange::release();
            ::_exit(child());
        }
    }
    heldrange::release();
    changer.join();
    ivi_standin_setRecordWriteHook(nullptr, nullptr);
    gOf = 0;
    ASSERT_TRUE(inside) << "the change wrote no record of the session";
    ASSERT_GT(pid, 0) << "fork failed";
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(pid, bound, nullptr, &how), 0) << how;
    EXPECT_EQ(changed, VI_SUCCESS);
}

} // namespace heldrecords
