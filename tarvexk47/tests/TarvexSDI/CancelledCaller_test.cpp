// A thread of the program cancelled (pthread_cancel) while it calls the
// driver again and again, in calls of every kind: it ends at its own next
// cancellation point, never inside a call (which would unwind the call half
// done, through frames that cannot be unwound), and the driver serves the
// program's other threads as before.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "qvK47API.h"
#include "qvK47Cal.h"
#include "qvK47ProductIds.h"

namespace {

// Read through the plug-in and through the device library alike, on channel "0" of each.
constexpr ViAttr kCcVerticalRange = 1250001;
// With fewer than three rounds, round % 3 in the test would not give every kind each of its wait
// counts 0, 1 and 2.
constexpr int kCcRounds = qvtest::rounds(20, 5);

// Opened by the test before the first thread starts and closed by it after the last is joined. The
// threads only read these handles, so they need no lock.
struct CcSessions {
    ViSession plugin = 0;
    uint64_t device = 0;
    uint64_t acquiring = 0;
    uint64_t calibration = 0;
};
// Global because the kinds are lambdas without captures, which is what lets them convert to the
// plain function pointer in CcKind.
CcSessions gCc;

struct CcKind {
    const char* name;
    void (*call)();
};

const CcKind kCcKinds[] = {
    {"plug-in open and close",
     [] {
         ViSession vi = 0;
         // Opened and closed within one pass, so a thread that ends between passes leaves no
         // session of its own behind.
         if (TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimCancelled"), VI_FALSE, VI_FALSE,
                                       "Simulate=1,DriverSetup=Model:K47", &vi) == VI_SUCCESS)
             TarvexK47_close(vi);
     }},
    {"plug-in read, refused read and its text",
     [] {
         ViReal64 value = 0;
         TarvexK47_GetAttributeViReal64(gCc.plugin, "0", kCcVerticalRange, &value);
         // This read is meant to be refused, so that the TarvexK47_GetError below has an error to
         // fetch. Statuses are not checked in the threads; the test judges the shared sessions at
         // the end.
         TarvexK47_GetAttributeViReal64(gCc.plugin, "0", 1, &value);
         ViStatus code = 0;
         ViChar text[1024] = "";
         TarvexK47_GetError(gCc.plugin, &code, sizeof text, text);
     }},
    {"device library open and close",
     [] {
         uint64_t session = 0;
         if (qvK47API_OpenSimulatedSession("", "SimCancelledDevice", QVK47_PRODUCT_ID_K47,
                                           &session, 0, nullptr) == 0)
             qvK47API_CloseSession(session, nullptr);
     }},
    {"device library acquisition and fetch",
     [] {
         std::vector<int16_t> samples(1 << 16);
         qvK47API_WaveformInfo info{};
         // The fetch takes the buffer's address as an integer, so samples must stay alive and
         // unresized until it returns.
         const uint64_t buffers[1] = {reinterpret_cast<uint64_t>(samples.data())};
         void* records[1] = {&info};
         qvK47API_Commit(gCc.acquiring, nullptr);
         qvK47API_Initiate(gCc.acquiring, nullptr);
         qvK47API_Fetch(gCc.acquiring, buffers, records, 0.0, nullptr);
         // Ends the acquisition before the next pass, or the next round's thread, commits on the
         // same session.
         qvK47API_Abort(gCc.acquiring, nullptr);
     }},
    {"device library read and calibration read",
     [] {
         double value = 0;
         qvK47API_GetAttributeDouble(gCc.device, "0", kCcVerticalRange, &value, nullptr);
         qvK47Cal_ReadTempSensor(gCc.calibration, 0, &value, nullptr);
     }},
};

// Lives on the test's stack, so the thread must be joined before the loop body ends. The counter
// is atomic because the test polls it while the thread runs.
struct CcThread {
    const CcKind* kind;
    std::atomic<int> calls{0};
};

void* ccCallAgainAndAgain(void* argument) {
    auto* self = static_cast<CcThread*>(argument);
    for (;;) {
        self->kind->call();
        // Counted only after the call returned: a count of 1 means one call is complete and the
        // thread is at its cancellation point or in a later pass.
        ++self->calls;
        // The thread's own cancellation point.
        pthread_testcancel();
    }
    // Not reached, since the loop ends only by cancellation; the signature pthread_create asks for
    // needs a return value.
    return nullptr;
}

} // namespace

TEST(CancelledCaller, DISABLED_EndsAtItsNextCancellationPoint) {
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimCancelledUsed"), VI_FALSE,
                                        VI_FALSE, "Simulate=1,DriverSetup=Model:K47", &gCc.plugin),
              VI_SUCCESS);
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "SimCancelledRead", QVK47_PRODUCT_ID_K47,
                                            &gCc.device, 0, nullptr),
              0);
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "SimCancelledAcquiring", QVK47_PRODUCT_ID_K47,
                                            &gCc.acquiring, 0, nullptr),
              0);
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&gCc.calibration, nullptr), 0);
    for (int round = 0; round < kCcRounds; ++round) {
        for (const CcKind& kind : kCcKinds) {
            SCOPED_TRACE(kind.name);
            CcThread thread;
            thread.kind = &kind;
            pthread_t id{};
            ASSERT_EQ(pthread_create(&id, nullptr, &ccCallAgainAndAgain, &thread), 0);
            // Cancelled when it is most likely inside a call.
            const int calls = round % 3;
            // Round 4, for example, gives 4 % 3 = 1: the cancel is sent once the first call has
            // finished, probably during the second. A count of 0 sends it at once, perhaps before
            // the thread has run at all.
            while (thread.calls.load() < calls)
                sched_yield();
            // This only requests the cancellation; the join below waits until the thread has acted
            // on it.
            ASSERT_EQ(pthread_cancel(id), 0);
            void* result = nullptr;
            ASSERT_EQ(pthread_join(id, &result), 0);
            // PTHREAD_CANCELED shows that the thread ended by cancellation and not by returning.
            EXPECT_EQ(result, PTHREAD_CANCELED);
        }
    }
    // Everything serves on, the sessions cancelled threads were using too.
    ViReal64 range = 0;
    // These sessions outlived every cancelled thread, so state left half changed by an interrupted
    // call could show here as a refused read or close.
    EXPECT_EQ(TarvexK47_GetAttributeViReal64(gCc.plugin, "0", kCcVerticalRange, &range), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(gCc.plugin), VI_SUCCESS);
    EXPECT_EQ(qvK47API_CloseSession(gCc.device, nullptr), 0);
    EXPECT_EQ(qvK47API_CloseSession(gCc.acquiring, nullptr), 0);
    EXPECT_EQ(qvK47Cal_CloseSession(gCc.calibration, nullptr), 0);
}

// Runs the disabled test above through the fresh-process helper, so that a cancellation that
// brings the process down is reported as a non-zero result here.
TEST(CancelledCaller, EndsAtItsNextCancellationPoint) {
    EXPECT_EQ(testing_process::runDisabledTest("CancelledCaller", "EndsAtItsNextCancellationPoint"),
              0);
}
