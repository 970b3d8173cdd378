/*
 * Calls the exported qvK47API functions as a client would and checks three places where an outcome
 * can show: the return code, the caller's status record and an error store. With a record, an
 * error goes into that record. Without one it goes to the store of the session the handle resolved
 * to, or to the library's store, read as handle 0, when there is no session. A store keeps its
 * first error until it is cleared, so the order of failing calls and clears matters throughout.
 * The first half uses simulated sessions and opens that fail. The second half puts a scripted
 * device behind a handle, to raise warnings and exceptions and to block a call from inside the
 * library.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "helpers/BoundedWait.h"
#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "session/ApiSessions.h"

namespace {

using testing_api::lastError;
using testing_api::SimulatedSession;
using testing_payload::Payload;
using testing_status::Record;

// The tests rely on no open session having this handle. Reading its last error gives the library's
// store, the same as handle 0.
constexpr uint64_t kUnknownHandle = 0xDEAD0001;
constexpr int32_t kStartTriggerSource = 1150053; // string, session-wide
constexpr int32_t kVersion = 1150513;            // string, read-only
// Reading it brings the device status into the result, so the scripted tests set a status on the
// hardware and then read this attribute to see the code come out.
constexpr int32_t kAcquisitionStatus = 1150504;  // computed, reads the device status

// Codes are written as unsigned hex but returned as int32_t, and the cast keeps the bits. With the
// top bit set the result is negative, an error: 0xBFFA1190 becomes -1074130544. 0x3FFA830B stays
// positive, a warning.
int32_t code(uint32_t bits) {
    return static_cast<int32_t>(bits);
}

// Clears the library's store on both sides of a test. The store outlives a test and keeps its
// first error, so one left behind would hide the error the next test expects to read.
struct DeviceApi : ::testing::Test {
    void SetUp() override { qvK47API_clearLastError(0); }
    void TearDown() override { qvK47API_clearLastError(0); }
};

// One exported function cut down to the two arguments the shared tests vary. The name labels
// failures, and the unknown handle test also compares it to pick out CloseSession.
struct HandleCall {
    const char* name;
    std::function<int32_t(uint64_t, qverr_Status*)> call;
};

/// Every exported function that takes a handle and a status record.
std::vector<HandleCall> handleCalls() {
    // The lambdas below capture nothing and run after this function has returned, so their outputs
    // need static storage. Several calls write to the same variable, which is fine because no test
    // reads these values.
    static int32_t i32;
    static int64_t i64;
    static double f64;
    static bool b;
    static uint64_t u64;
    static uint32_t u32;
    static char text[16];
    static uint64_t buffers[1];
    static void* records[1];
    // Apart from the handle and the record, the arguments are fillers. The tests using this list
    // expect a call to end on its record or its handle before the attribute, buffer or value
    // counts.
    return {
        {"GetAttributeInt32",
         [](uint64_t h, qverr_Status* s) { return qvK47API_GetAttributeInt32(h, "", 1, &i32, s); }},
        {"SetAttributeInt32",
         [](uint64_t h, qverr_Status* s) { return qvK47API_SetAttributeInt32(h, "", 1, 0, s); }},
        {"GetAttributeWithOptionsInt32",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_GetAttributeWithOptionsInt32(h, "", 1, 0, &i32, s);
         }},
        {"GetAttributeInt64",
         [](uint64_t h, qverr_Status* s) { return qvK47API_GetAttributeInt64(h, "", 1, &i64, s); }},
        {"SetAttributeInt64",
         [](uint64_t h, qverr_Status* s) { return qvK47API_SetAttributeInt64(h, "", 1, 0, s); }},
        {"GetAttributeWithOptionsInt64",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_GetAttributeWithOptionsInt64(h, "", 1, 0, &i64, s);
         }},
        {"GetAttributeDouble",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_GetAttributeDouble(h, "", 1, &f64, s);
         }},
        {"SetAttributeDouble",
         [](uint64_t h, qverr_Status* s) { return qvK47API_SetAttributeDouble(h, "", 1, 0.0, s); }},
        {"GetAttributeWithOptionsDouble",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_GetAttributeWithOptionsDouble(h, "", 1, 0, &f64, s);
         }},
        {"GetAttributeBoolean",
         [](uint64_t h, qverr_Status* s) { return qvK47API_GetAttributeBoolean(h, "", 1, &b, s); }},
        {"SetAttributeBoolean",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_SetAttributeBoolean(h, "", 1, false, s);
         }},
        {"GetAttributeWithOptionsBoolean",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_GetAttributeWithOptionsBoolean(h, "", 1, 0, &b, s);
         }},
        {"GetAttributeString",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_GetAttributeString(h, "", 1, text, sizeof text, s);
         }},
        {"GetAttributeWithOptionsString",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_GetAttributeWithOptionsString(h, "", 1, 0, text, sizeof text, s);
         }},
        {"SetAttributeString",
         [](uint64_t h, qverr_Status* s) { return qvK47API_SetAttributeString(h, "", 1, "x", s); }},
        {"GetAttributeUIntPtr",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_GetAttributeUIntPtr(h, "", 1, &u64, s);
         }},
        {"SetAttributeUIntPtr",
         [](uint64_t h, qverr_Status* s) { return qvK47API_SetAttributeUIntPtr(h, "", 1, 0, s); }},
        {"ResetAttribute",
         [](uint64_t h, qverr_Status* s) { return qvK47API_ResetAttribute(h, "", 1, s); }},
        {"Commit", [](uint64_t h, qverr_Status* s) { return qvK47API_Commit(h, s); }},
        {"Uncommit", [](uint64_t h, qverr_Status* s) { return qvK47API_Uncommit(h, s); }},
        {"Initiate", [](uint64_t h, qverr_Status* s) { return qvK47API_Initiate(h, s); }},
        {"Abort", [](uint64_t h, qverr_Status* s) { return qvK47API_Abort(h, s); }},
        {"GetSessionState",
         [](uint64_t h, qverr_Status* s) { return qvK47API_GetSessionState(h, &i32, s); }},
        {"SendSoftwareTriggerEdge",
         [](uint64_t h, qverr_Status* s) { return qvK47API_SendSoftwareTriggerEdge(h, 0, s); }},
        {"WriteCableSenseSignalEnable",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_WriteCableSenseSignalEnable(h, false, s);
         }},
        {"GetStartTimestampInformation",
         [](uint64_t h, qverr_Status* s) {
             return qvK47API_GetStartTimestampInformation(h, &u32, &u32, &u32, &u32, &f64, s);
         }},
        {"Fetch",
         [](uint64_t h, qverr_Status* s) { return qvK47API_Fetch(h, buffers, records, 0.0, s); }},
        {"ReleaseAllRoutes",
         [](uint64_t h, qverr_Status* s) { return qvK47API_ReleaseAllRoutes(h, s); }},
        {"CloseSession", [](uint64_t h, qverr_Status* s) { return qvK47API_CloseSession(h, s); }},
    };
}

// Runs the list with a record that already holds an error. The unknown handle is tried as well:
// getting -52005 back instead of the invalid session code shows that the incoming error is checked
// before the handle is looked up.
TEST_F(DeviceApi, AnIncomingErrorIsReturnedUnchangedAndNothingRuns) {
    SimulatedSession open("PXI1Slot20");
    for (const HandleCall& c : handleCalls()) {
        for (uint64_t handle : {open.handle, kUnknownHandle}) {
            Record r;
            qverr_Status_setCode(&r.s, -52005);
            // Taken after the code is set, so the later comparison covers the whole record text
            // and would show an entry added by the call.
            const std::string before = r.text();
            EXPECT_EQ(c.call(handle, &r.s), -52005) << c.name;
            EXPECT_EQ(r.s.code, -52005) << c.name;
            EXPECT_EQ(r.text(), before) << c.name;
        }
    }
    EXPECT_EQ(lastError(0), "{}");
    // The list included Commit, Initiate and CloseSession on this live handle. A session that
    // still answers with state 1, the state of a freshly opened one, shows that none of them took
    // effect.
    int32_t state = 0;
    EXPECT_EQ(qvK47API_GetSessionState(open.handle, &state, nullptr), 0); // not closed
    EXPECT_EQ(state, 1);
}

TEST_F(DeviceApi, AnUnknownHandleFailsNamingTheInvalidSession) {
    for (const HandleCall& c : handleCalls()) {
        Record r;
        EXPECT_EQ(c.call(kUnknownHandle, &r.s), code(0xBFFA1190)) << c.name;
        const Payload p(r.s);
        // Close reports the same code under another constant: the bare hex text, where the other
        // functions give the symbolic name.
        const bool close = std::string(c.name) == "CloseSession";
        EXPECT_EQ(p.member("error_constant"),
                  close ? "0xBFFA1190" : "Errors::invalidSessionHandleError")
            << c.name;
        EXPECT_NE(r.text().find("mxlator_qvK47API"), std::string::npos) << c.name;
        EXPECT_TRUE(p.entries().empty()) << c.name;
    }
    EXPECT_EQ(lastError(0), "{}") << "errors with a record are not stored";
}

// Runs opens with a null output or a null resource name while another thread owns the table's
// mutex. They must return at once with the null argument error; an open that went for the lock
// first would hang here until the test is stopped.
TEST_F(DeviceApi, OpenRefusesNullArgumentsBeforeLockingTheTable) {
    // Counted before the holder starts and again after it is joined, so neither count is taken
    // while the other thread owns the table.
    const size_t sessions = qvK47API::deviceSessions().size();
    // Another thread holds the table: an open that tried to lock it would wait.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, done = false;
    std::thread holder([&] {
        // Owned until the thread function returns. The wait below gives up m while it sleeps, but
        // not this mutex.
        const std::lock_guard lock(qvK47API::deviceSessions().getMutex());
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        // Without this wait the cases could run before the holder has the table, and would then
        // pass without showing anything about the lock.
        cv.wait(l, [&] { return held; });
    }
    struct Case {
        const char* name;
        std::function<int32_t(uint64_t*, qverr_Status*)> open;
        // True when the lambda ignores the pointer it is given and passes null as the output, so
        // there is no handle value to check afterwards.
        bool nullOutput;
        const char* parameter; // named in a usage entry, or null
    };
    const std::vector<Case> cases = {
        {"simulated, null output",
         [](uint64_t*, qverr_Status* s) {
             return qvK47API_OpenSimulatedSession("", "PXI1Slot21", QVK47_PRODUCT_ID_K47, nullptr,
                                                  0, s);
         },
         true, nullptr},
        {"real, null output",
         [](uint64_t*, qverr_Status* s) {
             return qvK47API_OpenSession("", "PXI1Slot21", "", "", false, 0, nullptr, 0, s);
         },
         true, nullptr},
        {"simulated, null resource name",
         [](uint64_t* h, qverr_Status* s) {
             return qvK47API_OpenSimulatedSession("", nullptr, QVK47_PRODUCT_ID_K47, h, 0, s);
         },
         false, "resourceName"},
        {"real, null resource name",
         [](uint64_t* h, qverr_Status* s) {
             return qvK47API_OpenSession("", nullptr, "", "", false, 0, h, 0, s);
         },
         false, "resourceName"},
    };
    for (const Case& c : cases) {
        Record r;
        // Not zero, so that a refused open which clears its output can be told from one that
        // leaves it alone.
        uint64_t h = 77;
        EXPECT_EQ(c.open(&h, &r.s), code(0xBFFA000F)) << c.name;
        const Payload p(r.s);
        // The constant is the text of an expression, not a name. It adds up to the returned code:
        // 0x80000000 + 0x3FFA0000 + 0x0F = 0xBFFA000F.
        EXPECT_EQ(p.member("error_constant"), "(((-2147483647L-1) + 0x3FFA0000L) + 0x0F)")
            << c.name;
        const auto entries = p.entries();
        if (c.parameter == nullptr) {
            EXPECT_TRUE(entries.empty()) << c.name;
        } else {
            ASSERT_EQ(entries.size(), 1u) << c.name;
            EXPECT_EQ(entries[0].usage, "kUsageTypeParameterName") << c.name;
            EXPECT_EQ(entries[0].value, c.parameter) << c.name;
        }
        if (!c.nullOutput) {
            EXPECT_EQ(h, 0u) << c.name;
        }
        // Without a record: the library's store.
        EXPECT_EQ(c.open(&h, nullptr), code(0xBFFA000F)) << c.name;
        EXPECT_EQ(Payload(lastError(0).c_str()).member("error_constant"),
                  "(((-2147483647L-1) + 0x3FFA0000L) + 0x0F)")
            << c.name;
        // The store keeps its first error, so without this clear the next case would read the
        // payload of this one.
        qvK47API_clearLastError(0);
    }
    {
        // Set under m, so the change cannot fall between the holder's check of the flag and its
        // going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> l(m);
        done = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_EQ(qvK47API::deviceSessions().size(), sessions);
}

// Passes a record that has no way to grow its text. The call must refuse it with -52005, leave its
// fields as they were and report the fault in the library's store, even though the handle names an
// open session.
TEST_F(DeviceApi, ARecordWithoutItsReallocateCallbackIsRefusedAndLeftUntouched) {
    SimulatedSession open("PXI1Slot32");
    std::vector<HandleCall> calls = handleCalls();
    // The two opens have no handle to take, so they ignore that argument and use a local output.
    // Their resource name is never opened, which the session count at the end confirms.
    calls.push_back({"OpenSimulatedSession", [](uint64_t, qverr_Status* s) {
                         uint64_t h = 0;
                         return qvK47API_OpenSimulatedSession("", "PXI1Slot33",
                                                              QVK47_PRODUCT_ID_K47, &h, 0, s);
                     }});
    calls.push_back({"OpenSession", [](uint64_t, qverr_Status* s) {
                         uint64_t h = 0;
                         return qvK47API_OpenSession("", "PXI1Slot33", "", "", false, 0, &h, 0, s);
                     }});
    const size_t sessions = qvK47API::deviceSessions().size();
    for (const HandleCall& c : calls) {
        // Success and a warning: neither stops the call by itself, so the refusal has to come from
        // the missing callback.
        for (int32_t incoming : {0, 5}) {
            qverr_Status incomplete{incoming, 0, nullptr, nullptr};
            EXPECT_EQ(c.call(open.handle, &incomplete), -52005) << c.name;
            EXPECT_EQ(incomplete.code, incoming) << c.name;
            EXPECT_EQ(incomplete.capacity, 0u) << c.name;
            EXPECT_EQ(incomplete.json, nullptr) << c.name;
            const Payload p(lastError(0).c_str());
            EXPECT_EQ(p.member("error_constant"), "qvapalerr_invalidParameter") << c.name;
            const auto entries = p.entries();
            ASSERT_EQ(entries.size(), 1u) << c.name;
            EXPECT_EQ(entries[0].value, "status") << c.name;
            qvK47API_clearLastError(0);
        }
        // An incoming error is still returned first, untouched.
        qverr_Status failed{-52003, 0, nullptr, nullptr};
        EXPECT_EQ(c.call(open.handle, &failed), -52003) << c.name;
    }
    // An empty text means the store was never used; one that was used and then cleared reads "{}".
    // So this also rules out an error that was stored and wiped.
    EXPECT_EQ(lastError(open.handle), "") << "nothing reached the session";
    EXPECT_EQ(qvK47API::deviceSessions().size(), sessions);
    int32_t state = 0;
    EXPECT_EQ(qvK47API_GetSessionState(open.handle, &state, nullptr), 0); // not closed
}

// Resource names are compared without regard to case, and a simulated session blocks a real open
// of the same name too. The refused opens must set the handle to 0 and add nothing to the table.
TEST_F(DeviceApi, ASecondOpenOfTheSameResourceInAnotherCaseFailsAndTheFirstStaysUsable) {
    SimulatedSession first("PXI1Slot22");
    const size_t sessions = qvK47API::deviceSessions().size();
    // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
    // types, and the braced list needs one type to loop over.
    for (auto open : {+[](uint64_t*h, qverr_Status*s) {
                          return qvK47API_OpenSimulatedSession("", "pxi1slot22",
                                                               QVK47_PRODUCT_ID_K47, h, 0, s);
                      },
                      +[](uint64_t*h, qverr_Status*s) {
                          return qvK47API_OpenSession("", "PXI1SLOT22", "", "", false, 0, h, 0, s);
                      }}) {
        Record r;
        uint64_t handle = 77;
        EXPECT_EQ(open(&handle, &r.s), code(0xBFFA402E));
        EXPECT_EQ(handle, 0u);
        // Again an expression: 0x80000000 + 0x3FFA0000 + 0x4000 + 46 gives 0xBFFA402E, as 46 is
        // 0x2E.
        EXPECT_EQ(Payload(r.s).member("error_constant"),
                  "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 46L)");
        EXPECT_TRUE(Payload(r.s).entries().empty());
    }
    EXPECT_EQ(qvK47API::deviceSessions().size(), sessions);
    int32_t state = 0;
    EXPECT_EQ(qvK47API_GetSessionState(first.handle, &state, nullptr), 0);
    EXPECT_EQ(state, 1);
}

// Tries two opens that fail after their arguments were accepted as non-null: a product id that is
// refused, then a real open without a module. Both must leave the handle 0 and the table's size
// unchanged.
TEST_F(DeviceApi, AFailedOpenLeavesTheTableAsItWas) {
    const size_t sessions = qvK47API::deviceSessions().size();
    uint64_t handle = 77;
    EXPECT_EQ(qvK47API_OpenSimulatedSession("", "PXI1Slot23", 0x1234, &handle, 0, nullptr),
              code(0xBFFA917F));
    EXPECT_EQ(handle, 0u);
    EXPECT_NE(lastError(0).find("error_constant"), std::string::npos) << "no record: library store";
    qvK47API_clearLastError(0);
    // No module of that resource exists.
    EXPECT_LT(qvK47API_OpenSession("", "PXI1Slot23", "", "", false, 0, &handle, 0, nullptr), 0);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(qvK47API::deviceSessions().size(), sessions);
    // And the name is free.
    SimulatedSession reopened("PXI1Slot23");
    EXPECT_NE(reopened.handle, 0u);
}

// One thread opens a name that keeps failing (no module has it) while
// another opens and closes a session of the same name in another case: an
// open that failed never refuses the next one as if the name were in use.
TEST_F(DeviceApi, AFailingOpenOfANameNeverRefusesAnotherOpenOfIt) {
    // The failing thread runs until told to stop, which the binary's watch
    // takes for progress: this thread's opens are watched instead.
    const qvtest::StallWatchdog watchdog(
        {}, [self = qvtest::StallWatchdog::threadId()] { return std::vector<pid_t>{self}; },
        [] {
            return "DeviceApi.AFailingOpenOfANameNeverRefusesAnotherOpenOfIt: the test's opens";
        });
    std::atomic<bool> stop{false};
    std::thread failing([&] {
        // Each failed open takes the name for a while at most. The loop keeps such attempts going
        // beside the other thread's opens, so that the two overlap.
        while (!stop.load()) {
            uint64_t handle = 0;
            qvK47API_OpenSession("", "PXI1Slot24", "", "", false, 0, &handle, 0, nullptr);
        }
    });
    int refused = 0;
    int opened = 0;
    for (int i = 0; i < 300; ++i) {
        uint64_t handle = 0;
        const int32_t result =
            qvK47API_OpenSimulatedSession("", "pxi1slot24", QVK47_PRODUCT_ID_K47, &handle, 0, nullptr);
        // Counted apart from the successes, so a failure of the test tells a refusal for a name in
        // use from an open that failed for another reason.
        if (result == code(0xBFFA402E))
            ++refused;
        if (result == 0) {
            ++opened;
            // The name has to be free again before the next round; a session left open would make
            // the following open fail with the very code counted as a refusal.
            EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
        }
    }
    stop = true;
    failing.join();
    // Done after the join, because the failing thread calls without a record and its errors land
    // in the library's store for as long as it runs.
    qvK47API_clearLastError(0);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(opened, 300);
}

// Opens two sessions, closes the first and opens its resource again. The new session gets the next
// number, not the freed one, so an old handle kept by a caller cannot reach a session opened
// later.
TEST_F(DeviceApi, ClosedHandlesAreNotReusedAndASecondCloseFails) {
    uint64_t a = 0, b = 0, c = 0;
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "PXI1Slot24", QVK47_PRODUCT_ID_K47, &a, 0, nullptr),
              0);
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "PXI1Slot25", QVK47_PRODUCT_ID_K48, &b, 0, nullptr),
              0);
    // Expects consecutive numbers, which holds while nothing else in the process opens a session
    // between these calls.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(qvK47API_CloseSession(a, nullptr), 0);
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "PXI1Slot24", QVK47_PRODUCT_ID_K49, &c, 0, nullptr),
              0);
    EXPECT_EQ(c, b + 1);
    Record r;
    EXPECT_EQ(qvK47API_CloseSession(a, &r.s), code(0xBFFA1190));
    EXPECT_EQ(qvK47API_CloseSession(b, nullptr), 0);
    EXPECT_EQ(qvK47API_CloseSession(b, nullptr), code(0xBFFA1190));
    // The stored error is from the second close of b. The second close of a had a record, so it
    // left nothing here. The quotes match the whole constant as close writes it.
    EXPECT_NE(lastError(0).find("\"0xBFFA1190\""), std::string::npos);
    EXPECT_EQ(qvK47API_CloseSession(c, nullptr), 0);
}

// Covers the library's store from first error to clear: what is kept, how the reader reports sizes
// and cuts the text, and what a clear does.
TEST_F(DeviceApi, ErrorStoresKeepTheFirstErrorOfCallsWithoutARecord) {
    int32_t state = 0;
    EXPECT_EQ(qvK47API_GetSessionState(kUnknownHandle, &state, nullptr), code(0xBFFA1190));
    const std::string first = lastError(0);
    EXPECT_EQ(Payload(first.c_str()).member("error_constant"), "Errors::invalidSessionHandleError");
    EXPECT_EQ(lastError(kUnknownHandle), first) << "an unknown handle reads the library store";

    // A later error does not replace it.
    uint64_t handle = 0;
    // Fails with another code than the first call, so a store that took the latest error would
    // change its text here.
    EXPECT_EQ(qvK47API_OpenSimulatedSession("", "x", 0x1234, &handle, 0, nullptr),
              code(0xBFFA917F));
    EXPECT_EQ(lastError(0), first);

    // Sizes: NULL buffer, exact, one byte short, size 0.
    const int64_t n = static_cast<int64_t>(first.size()) + 1;
    EXPECT_EQ(qvK47API_getLastErrorJSON(0, nullptr, 100), n);
    std::vector<char> buffer(static_cast<size_t>(n), 'x');
    // With n - 1 bytes there is room for n - 2 characters and the terminator, so the text comes
    // back without its last character while the return value still tells the full size.
    EXPECT_EQ(qvK47API_getLastErrorJSON(0, buffer.data(), buffer.size() - 1), n);
    EXPECT_EQ(std::string(buffer.data()), first.substr(0, first.size() - 1));
    buffer.assign(buffer.size(), 'x');
    EXPECT_EQ(qvK47API_getLastErrorJSON(0, buffer.data(), 0), n);
    // With size 0 not even a terminator is written; the fill character is still there.
    EXPECT_EQ(buffer[0], 'x');

    // Clearing an unknown non-zero handle changes nothing.
    qvK47API_clearLastError(kUnknownHandle);
    EXPECT_EQ(lastError(0), first);
    qvK47API_clearLastError(0);
    char two[8];
    // Two characters and the terminator: a cleared store holds the text "{}", not nothing.
    EXPECT_EQ(qvK47API_getLastErrorJSON(0, two, sizeof two), 3);
    EXPECT_STREQ(two, "{}");
    // After the clear the next error is stored.
    EXPECT_EQ(qvK47API_CloseSession(kUnknownHandle, nullptr), code(0xBFFA1190));
    EXPECT_EQ(Payload(lastError(0).c_str()).member("error_constant"), "0xBFFA1190");
}

TEST_F(DeviceApi, ErrorsOfAResolvedSessionGoToItsOwnStore) {
    SimulatedSession open("PXI1Slot26");
    // A session's store that was never used needs 0 bytes, without even a terminator, unlike the 3
    // a cleared one reports.
    EXPECT_EQ(qvK47API_getLastErrorJSON(open.handle, nullptr, 0), 0);
    EXPECT_EQ(qvK47API_SendSoftwareTriggerEdge(open.handle, 4, nullptr), code(0xBFFA0010));
    EXPECT_EQ(Payload(lastError(open.handle).c_str()).member("error_constant"),
              "(((-2147483647L-1) + 0x3FFA0000L) + 0x10)");
    // The handle was resolved before the call failed, so the library's store still reads as
    // SetUp's clear left it.
    EXPECT_EQ(lastError(0), "{}");
    Record r;
    EXPECT_EQ(qvK47API_SendSoftwareTriggerEdge(open.handle, 4, &r.s), code(0xBFFA0010));
    qvK47API_clearLastError(open.handle);
    EXPECT_EQ(lastError(open.handle), "{}");
}

// The return value has two meanings. A positive result for a missing or short buffer is the size
// needed with the terminator; for a buffer that fits it is 0, or the warning the record came in
// with.
TEST_F(DeviceApi, StringGetterReportsTheSizeItNeeds) {
    SimulatedSession open("PXI1Slot27");
    Record r;
    // A null channel name is accepted here, and the later reads with "" get the same text. The
    // size is not a warning, so the record's code stays 0.
    const int32_t n = qvK47API_GetAttributeString(open.handle, nullptr, kVersion, nullptr, 0, &r.s);
    ASSERT_GT(n, 1);
    EXPECT_EQ(r.s.code, 0);
    std::vector<char> exact(static_cast<size_t>(n), 'x');
    EXPECT_EQ(
        qvK47API_GetAttributeString(open.handle, "", kVersion, exact.data(), exact.size(), nullptr),
        0);
    const std::string text(exact.data());
    EXPECT_EQ(text.size() + 1, static_cast<size_t>(n));
    // One byte less than needed: the result is n again, and the buffer holds the text cut by one
    // character and terminated.
    std::vector<char> shorter(static_cast<size_t>(n - 1), 'x');
    EXPECT_EQ(qvK47API_GetAttributeWithOptionsString(open.handle, "", kVersion, 0, shorter.data(),
                                                     shorter.size(), nullptr),
              n);
    EXPECT_EQ(std::string(shorter.data()), text.substr(0, text.size() - 1));
    // An incoming warning is what a fitting buffer returns.
    Record warned;
    // A caller cannot tell this 7 from a size by the number alone; it is the warning passed
    // through, since the exact buffer holds the text.
    qverr_Status_setCode(&warned.s, 7);
    EXPECT_EQ(qvK47API_GetAttributeString(open.handle, "", kVersion, exact.data(), exact.size(),
                                          &warned.s),
              7);
}

// A null value ends in an exception inside the library, which comes out as the internal error.
// Reading the attribute before and after shows that the failed set did not touch the stored
// string.
TEST_F(DeviceApi, ANullStringValueFailsAsTheInternalErrorAndChangesNothing) {
    SimulatedSession open("PXI1Slot28");
    char before[64];
    ASSERT_EQ(qvK47API_GetAttributeString(open.handle, "", kStartTriggerSource, before,
                                          sizeof before, nullptr),
              0);
    Record r;
    EXPECT_EQ(qvK47API_SetAttributeString(open.handle, "", kStartTriggerSource, nullptr, &r.s),
              code(0xBFFA4001));
    const Payload p(r.s);
    EXPECT_EQ(p.member("error_constant"), "Errors::internalSoftwareError");
    // This is libstdc++'s wording for a string built from a null pointer. The comparison is exact,
    // so it depends on the text the standard library uses.
    EXPECT_EQ(p.member("std_exception_what"), "basic_string::_S_construct null not valid");
    char after[64];
    ASSERT_EQ(qvK47API_GetAttributeString(open.handle, "", kStartTriggerSource, after, sizeof after,
                                          nullptr),
              0);
    EXPECT_STREQ(after, before);
}

TEST_F(DeviceApi, ATriggerEdgeAboveThreeIsRefused) {
    SimulatedSession open("PXI1Slot29");
    // 4 is the first value past the accepted range; other tests send edges 0 and 1 and reach the
    // device.
    EXPECT_EQ(qvK47API_SendSoftwareTriggerEdge(open.handle, 4, nullptr), code(0xBFFA0010));
}

TEST_F(DeviceApi, NullOutputsOfSessionOperationsAreRefused) {
    SimulatedSession open("PXI1Slot30");
    uint32_t u = 0;
    // The three calls run while the list is built, before the first pass of the loop. Only their
    // return codes are checked; the strings are labels for a failure message.
    for (const auto& [name, result] : std::vector<std::pair<const char*, int32_t>>{
             {"state", qvK47API_GetSessionState(open.handle, nullptr, nullptr)},
             {"deviceTime",
              qvK47API_GetStartTimestampInformation(open.handle, &u, &u, &u, &u, nullptr, nullptr)},
             {"waveformInfo", qvK47API_Fetch(open.handle, &open.handle, nullptr, 0.0, nullptr)}}) {
        EXPECT_EQ(result, code(0xBFFA000F)) << name;
        qvK47API_clearLastError(open.handle);
    }
}

// Scripted hardware behind the exported functions.
struct ScriptedApi : DeviceApi {
    // Puts a session on a scripted device into the table without an exported open. The test keeps
    // the hardware pointer, through which it changes the status, the clock or the trigger hook
    // between calls.
    void SetUp() override {
        DeviceApi::SetUp();
        hardware = std::make_shared<testing_api::TriggerDevice>();
        handle = testing_api::addScriptedSession(hardware, "PXI1Slot31");
        ASSERT_NE(handle, 0u);
    }
    void TearDown() override {
        // Hooks set by the tests throw or use the test's local variables, so the hook goes before
        // the close, which then cannot run it.
        hardware->onTrigger = nullptr;
        // The close is expected to succeed, so a test that closes the handle itself must put
        // another session in its place before it ends.
        EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
        DeviceApi::TearDown();
    }
    // The tests see 1 for a session just opened, 4 after a commit and 2 after a failure has
    // uncommitted it.
    int32_t state() {
        int32_t s = 0;
        EXPECT_EQ(qvK47API_GetSessionState(handle, &s, nullptr), 0);
        return s;
    }
    std::shared_ptr<testing_api::TriggerDevice> hardware;
    uint64_t handle = 0;
};

TEST_F(ScriptedApi, ADeviceStatusWarningReturnsAsItsCodeWithItsPayload) {
    hardware->status.reserved = true; // a warning outside commits
    Record r;
    int32_t value = -1;
    EXPECT_EQ(qvK47API_GetAttributeInt32(handle, "", kAcquisitionStatus, &value, &r.s),
              code(0x3FFA830B));
    // A warning does not hold back the output: the value is written and the positive code is
    // returned beside it.
    EXPECT_EQ(value, 1);
    EXPECT_EQ(r.s.code, code(0x3FFA830B));
    EXPECT_EQ(Payload(r.s).member("error_constant"), "code");
    // Without a record it is returned and stored nowhere.
    EXPECT_EQ(qvK47API_GetAttributeInt32(handle, "", kAcquisitionStatus, &value, nullptr),
              code(0x3FFA830B));
    EXPECT_EQ(lastError(handle), "") << "never used";
    EXPECT_EQ(lastError(0), "{}");
    // The next call starts with an empty warning record.
    hardware->status = {};
    EXPECT_EQ(qvK47API_GetAttributeInt32(handle, "", kAcquisitionStatus, &value, nullptr), 0);
}

// The record comes in with warning 5 and the device status yields an error. The error must replace
// the 5 in the record as well as in the return value.
TEST_F(ScriptedApi, AnErrorAmongTheWarningsOutranksAnIncomingWarning) {
    hardware->status.recommitRequired = true; // an error even outside commits
    Record r;
    qverr_Status_setCode(&r.s, 5);
    int32_t value = -1;
    EXPECT_EQ(qvK47API_GetAttributeInt32(handle, "", kAcquisitionStatus, &value, &r.s),
              code(0xBFFA830D));
    EXPECT_EQ(r.s.code, code(0xBFFA830D));
}

// Throws standard exceptions from the trigger hook, in the middle of an exported call. They must
// not leave the C interface; each becomes a code, with the exception's text kept in the payload.
TEST_F(ScriptedApi, StandardExceptionsBecomeTheFrameCodes) {
    struct Case {
        std::function<void()> raise;
        uint32_t code;
        const char* constant;
        const char* what;
    };
    const std::vector<Case> cases = {
        {[] { throw std::bad_alloc(); }, 0xBFFF003C, "Errors::outOfMemoryError", "std::bad_alloc"},
        {[] { throw std::out_of_range("slot"); }, 0xBFFA4001, "Errors::internalSoftwareError",
         "slot"},
    };
    for (const Case& c : cases) {
        // Edge 1 is in range, so the call gets as far as the device and runs the hook.
        hardware->onTrigger = c.raise;
        Record r;
        EXPECT_EQ(qvK47API_SendSoftwareTriggerEdge(handle, 1, &r.s), code(c.code));
        const Payload p(r.s);
        EXPECT_EQ(p.member("error_constant"), c.constant);
        EXPECT_EQ(p.member("std_exception_what"), c.what);
        EXPECT_EQ(r.text().find("mxlator_qvK47API"), std::string::npos);
        // Without a record: the session's store.
        EXPECT_EQ(qvK47API_SendSoftwareTriggerEdge(handle, 1, nullptr), code(c.code));
        EXPECT_EQ(Payload(lastError(handle).c_str()).member("std_exception_what"), c.what);
        // Otherwise the second case would still read "std::bad_alloc", the first error the
        // session's store kept.
        qvK47API_clearLastError(handle);
    }
}

// The exception carries 0x3FFA0001, positive and so not an error. The call then returns what came
// in, here 0, and neither the record nor the session's store gets anything.
TEST_F(ScriptedApi, AnExceptionWithoutAnErrorCodeLeavesTheCallAsItCameIn) {
    hardware->onTrigger = [] { throw qverr::Exception(qverr::code(0x3FFA0001), nullptr); };
    Record r;
    EXPECT_EQ(qvK47API_SendSoftwareTriggerEdge(handle, 1, &r.s), 0);
    EXPECT_EQ(r.s.code, 0);
    EXPECT_EQ(qvK47API_SendSoftwareTriggerEdge(handle, 1, nullptr), 0);
    EXPECT_EQ(lastError(handle), "");
}

// Runs the same failing call twice on a committed session. With the data clock locked the state
// stays 4; with it unlocked the failure takes the session to 2.
TEST_F(ScriptedApi, AFailureWithTheDataClockUnlockedUncommitsTheSession) {
    ASSERT_EQ(qvK47API_Commit(handle, nullptr), 0);
    EXPECT_EQ(state(), 4);
    hardware->onTrigger = [] { throw std::runtime_error("lost"); };
    EXPECT_EQ(qvK47API_SendSoftwareTriggerEdge(handle, 0, nullptr), code(0xBFFA4001));
    EXPECT_EQ(state(), 4) << "clock locked: the state stays";
    hardware->dataClockLocked = false;
    EXPECT_EQ(qvK47API_SendSoftwareTriggerEdge(handle, 0, nullptr), code(0xBFFA4001));
    // Locked again before the state is read, so the 2 can only come from the failed call and not
    // from the read itself.
    hardware->dataClockLocked = true;
    EXPECT_EQ(state(), 2);
}

// Blocks one call inside the trigger hook, starts a close in a second thread and follows both from
// this one. The flags entered and release, both guarded by m, set the order.
TEST_F(ScriptedApi, CloseWaitsForACallInFlight) {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::atomic<bool> callDone{false};
    // Runs in the caller's thread, inside the exported call, and keeps that call open until
    // release is set.
    hardware->onTrigger = [&] {
        std::unique_lock<std::mutex> l(m);
        entered = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    };
    std::thread caller([&] {
        EXPECT_EQ(qvK47API_SendSoftwareTriggerEdge(handle, 0, nullptr), 0);
        callDone = true;
    });
    {
        std::unique_lock<std::mutex> l(m);
        // The close must not start before the call is inside the device, or there would be nothing
        // in flight for it to meet.
        cv.wait(l, [&] { return entered; });
    }
    bool doneWhenClosed = false;
    std::thread closer([&] {
        EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
        doneWhenClosed = callDone.load();
    });
    // Once the close took the pair out, new calls no longer find the handle.
    // (A call would wait for the session mutex, which the blocked call holds.)
    for (;;) {
        // Asks the table directly. A find that succeeds hands out a reference, which has to be
        // given back on each pass before trying again.
        qvsdo::ScopeSession* found = nullptr;
        qvK47API::deviceSessions().findSession(handle, found);
        if (found == nullptr)
            break;
        atat::Session::releaseReference(found);
        std::this_thread::yield();
    }
    int32_t s = 0;
    // The first call is still blocked here, as release is not set yet. The new call fails at once
    // because it no longer finds the handle.
    EXPECT_EQ(qvK47API_GetSessionState(handle, &s, nullptr), code(0xBFFA1190));
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    caller.join();
    closer.join();
    EXPECT_TRUE(doneWhenClosed);
    // Already closed: reopen a session for TearDown's close.
    hardware = std::make_shared<testing_api::TriggerDevice>();
    // The same resource name can be used again because the close has finished and both threads are
    // joined.
    handle = testing_api::addScriptedSession(hardware, "PXI1Slot31");
    qvK47API_clearLastError(0);
}

} // namespace
