// A blocking point inside a change of a session: the write callback of a
// Real64 attribute (the vertical range unless named), wrapped through the
// engine's own callback functions, waits while armed before it writes a
// value the picker chooses (of one channel, where named). A thread whose
// change writes such a value stays inside the change until let go; a process
// forked meanwhile finds the change half applied. One attribute of one
// session is held at a time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "IviEngine.h"
#include "TarvexK47.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"

namespace heldrange {

inline constexpr ViAttr kVerticalRange = 1250001; // Real64 per channel
// What a child is refused a half-changed session with.
inline constexpr ViStatus kRefused = static_cast<ViStatus>(0xBFFA1190);

inline std::atomic<bool> gArmed{false};
inline std::atomic<bool> gInside{false};
inline bool (*gPicks)(ViReal64) = nullptr;
inline const char* gChannel = nullptr; // null: any
inline WriteAttrViReal64_CallbackPtr gWrite = nullptr;

/// Waits while armed.
inline void stayInside() {
    gInside = true;
    qvtest::waitForThreads("the test to let a held write go", [] { return !gArmed.load(); });
}

inline ViStatus heldWrite(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                          ViReal64 value) {
    if (gArmed.load() && gPicks != nullptr && gPicks(value) &&
        (gChannel == nullptr || (channel != nullptr && std::strcmp(channel, gChannel) == 0)))
        stayInside();
    return gWrite != nullptr ? gWrite(vi, io, channel, id, value) : VI_SUCCESS;
}

/// Wraps the write callback of VI's Real64 ATTRIBUTE; true when the engine
/// took it.
inline bool hold(ViSession vi, ViAttr attribute = kVerticalRange) {
    ViAddr write = VI_NULL;
    if (Ivi_GetAttrCallback(vi, attribute, IVI_VAL_REAL64, IVI_VAL_WRITE_CALLBACK, &write) !=
        VI_SUCCESS)
        return false;
    gWrite = reinterpret_cast<WriteAttrViReal64_CallbackPtr>(write);
    return Ivi_SetAttrWriteCallbackViReal64(vi, attribute, &heldWrite) == VI_SUCCESS;
}

/// Arms the wrapper for the writes PICKS chooses, of CHANNEL where named.
inline void arm(bool (*picks)(ViReal64), const char* channel = nullptr) {
    gPicks = picks;
    gChannel = channel;
    gInside = false;
    gArmed = true;
}

/// Waits until a write is held: false when none came within BOUND (the
/// change writes no value the picker chooses).
inline bool waitUntilInside(std::chrono::seconds bound = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!gInside.load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Lets a held write go on (in a forked child: before anything writes).
inline void release() {
    gArmed = false;
}

inline bool anyValue(ViReal64) {
    return true;
}

/// Forks while CHANGE(), on a thread of its own, is held inside a write of
/// VI's ATTRIBUTE (Real64) that PICKS chooses, of CHANNEL where named; the
/// child runs CHILD() and ends
/// with its result, which must be 0 within BOUND. The parent's change must
/// then end with success and VI answer as before; VI is closed.
template <class Change, class Child>
void forkInsideChange(ViSession vi, bool (*picks)(ViReal64), Change&& change, Child&& child,
                      std::chrono::seconds bound, ViAttr attribute = kVerticalRange,
                      const char* channel = nullptr) {
    ASSERT_TRUE(hold(vi, attribute));
    arm(picks, channel);
    ViStatus changed = -1;
    std::thread changer([&] { changed = change(); });
    if (!waitUntilInside()) {
        release();
        changer.join();
        ADD_FAILURE() << "no write of attribute " << attribute << " held";
        TarvexK47_close(vi);
        return;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        release();
        ::_exit(child());
    }
    release();
    changer.join();
    ASSERT_GT(pid, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(pid, bound, nullptr, &how), 0) << how;
    EXPECT_EQ(changed, VI_SUCCESS);
    ViReal64 range = 0;
    EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "0", kVerticalRange, &range), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

/// A simulated K47 of its own for RESOURCE (0 when it did not open).
inline ViSession openSimulated(const char* resource) {
    ViSession vi = 0;
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K47", &vi),
              VI_SUCCESS);
    return vi;
}

/// What a forked child expects: each failed expectation printed and counted,
/// the count its exit code.
class ChildExpectations {
public:
    void operator()(bool ok, const std::string& what) {
        if (!ok) {
            std::fprintf(stderr, "child: %s\n", what.c_str());
            ++failed_;
        }
    }
    int failed() const { return failed_; }

private:
    int failed_ = 0;
};

/// A child's first call: VI's vertical range of channel 0 read, expected to
/// give WANTED (and RANGE, when that is a success).
inline void expectRangeRead(ChildExpectations& expect, ViSession vi, ViStatus wanted,
                            ViReal64 range = 0.0) {
    ViReal64 read = -1.0;
    const ViStatus status = TarvexK47_GetAttributeViReal64(vi, "0", kVerticalRange, &read);
    expect(status == wanted && (wanted != VI_SUCCESS || read == range),
           "read " + std::to_string(status) + ", range " + std::to_string(read));
}

} // namespace heldrange
