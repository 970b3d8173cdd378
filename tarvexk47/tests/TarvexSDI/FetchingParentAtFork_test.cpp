// A child forked while a thread of its parent is inside a fetch or a
// measurement of a session, with the fetch settings the call writes for its
// own use (offset, record number, number of records) in place, or while that
// thread keeps making the call, keeps the session: it reads the settings as
// no call left them half written, fetches and measures as the parent did
// and closes it. A set refused by its arguments leaves a child nothing
// refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "IviEngine.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "common/HeldDeviceCalls.h"
#include "common/HeldRangeWrites.h"
#include "common/PluginTest.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/Sanitizers.h"
#include "ivi_standin.h"

namespace {

constexpr std::chrono::seconds kFpaChildBound{60};
// What the plug-in's refusal of a session left half changed says (English).
constexpr const char* kFpaWhy = "was changing the session at the fork";
constexpr int kFpaChildren = qvtest::rounds(20, 4);
// Per call looped: a child of the old fault was refused within the first two.
constexpr int kFpaLoopChildren = qvtest::rounds(8, 2);
constexpr ViInt32 kFpaSamples = 64;
constexpr ViInt32 kFpaProcessed = 4000; // the array measurement of the record itself

// The session's own fetch settings before each call, all other than what the
// calls below write.
constexpr ViInt64 kFpaOffset = 0;
constexpr ViInt64 kFpaRecord = 1;
constexpr ViInt64 kFpaRecords = -1;

struct FpaCall {
    const char* name;
    // The call's status; what it gave back, as numbers, in VALUES.
    std::function<ViStatus(ViSession, std::vector<double>&)> run;
};

const FpaCall kFpaCalls[] = {
    {"FetchBinary16Waveform",
     [](ViSession vi, std::vector<double>& values) {
         std::vector<ViInt16> samples(kFpaSamples, 0);
         ViInt32 actual = -1;
         ViReal64 x0 = 0, dx = 0, gain = 0, offset = 0;
         const ViStatus s = TarvexK47_FetchBinary16Waveform(vi, "0", 5, kFpaSamples, samples.data(),
                                                            &actual, &x0, &dx, &gain, &offset);
         values.assign(samples.begin(), samples.end());
         values.push_back(actual);
         return s;
     }},
    {"FetchMultiWaveform",
     [](ViSession vi, std::vector<double>& values) {
         values.assign(kFpaSamples, 0.0);
         ViInt32 actual = -1;
         ViReal64 x0 = 0, dx = 0;
         const ViStatus s = TarvexK47_FetchMultiWaveform(vi, "0", 0, 3, kFpaSamples, values.data(),
                                                         &actual, &x0, &dx);
         values.push_back(actual);
         return s;
     }},
    {"FetchWaveformMeasurement",
     [](ViSession vi, std::vector<double>& values) {
         values.assign(1, 0.0);
         return TarvexK47_FetchWaveformMeasurement(vi, "0", TARVEXK47_VAL_VOLTAGE_MAX,
                                                   values.data());
     }},
    {"FetchMultiWaveformMeasurement",
     [](ViSession vi, std::vector<double>& values) {
         values.assign(1, 0.0);
         return TarvexK47_FetchMultiWaveformMeasurement(vi, "0", 0, TARVEXK47_VAL_VOLTAGE_RMS,
                                                        values.data());
     }},
    // Statistics count every call: the result alone is compared.
    {"FetchWaveformMeasurementStats",
     [](ViSession vi, std::vector<double>& values) {
         ViReal64 result = 0, mean = 0, stdev = 0, min = 0, max = 0;
         ViInt32 count = 0;
         const ViStatus s = TarvexK47_FetchWaveformMeasurementStats(
             vi, "0", 0, TARVEXK47_VAL_VOLTAGE_MAX, &result, &mean, &stdev, &min, &max, &count);
         values.assign(1, result);
         return s;
     }},
    {"FetchWaveformMeasurementArray",
     [](ViSession vi, std::vector<double>& values) {
         values.assign(kFpaSamples, 0.0);
         ViInt32 actual = -1;
         ViReal64 x0 = 0, dx = 0;
         const ViStatus s = TarvexK47_FetchWaveformMeasurementArray(
             vi, "0", 0, kFpaProcessed, kFpaSamples, values.data(), &actual, &x0, &dx);
         values.push_back(actual);
         return s;
     }},
};

constexpr ViAttr kFpaSettings[] = {TARVEXK47_ATTR_FETCH_OFFSET, TARVEXK47_ATTR_FETCH_RECORD_NUMBER,
                                   TARVEXK47_ATTR_FETCH_NUM_RECORDS};
constexpr ViInt64 kFpaBefore[] = {kFpaOffset, kFpaRecord, kFpaRecords};

// A new acquisition, and the session's fetch settings as the user left them:
// the next measurement fetches anew.
void fpaAcquireAndSet(ViSession vi) {
    ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    for (std::size_t i = 0; i < std::size(kFpaSettings); ++i)
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, VI_NULL, kFpaSettings[i], kFpaBefore[i]),
                  VI_SUCCESS);
}

ViSession fpaOpen() {
    const ViSession vi = heldrange::openSimulated("SimFetchingParent");
    EXPECT_EQ(TarvexK47_SetAttributeViBoolean(vi, "0", TARVEXK47_ATTR_CHANNEL_ENABLED, VI_TRUE),
              VI_SUCCESS);
    EXPECT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_SetAttributeViInt64(vi, VI_NULL, TARVEXK47_ATTR_HORZ_NUM_RECORDS, 2),
              VI_SUCCESS);
    EXPECT_EQ(TarvexK47_SetAttributeViInt64(vi, VI_NULL, TARVEXK47_ATTR_HORZ_MIN_NUM_PTS, 1000),
              VI_SUCCESS);
    return vi;
}

// The session's fetch settings, in the order of kFpaSettings.
std::vector<ViInt64> fpaSettings(ViSession vi) {
    std::vector<ViInt64> values;
    for (const ViAttr id : kFpaSettings) {
        ViInt64 value = -7;
        EXPECT_EQ(TarvexK47_GetAttributeViInt64(vi, VI_NULL, id, &value), VI_SUCCESS);
        values.push_back(value);
    }
    return values;
}

// A plain fetch of channel 0 with the session's settings (one record or
// both): status, samples and the numbers fetched.
ViStatus fpaPlainFetch(ViSession vi, std::vector<double>& values) {
    constexpr int kRecords = 2; // all the session acquires
    values.assign(kRecords * kFpaSamples, 0.0);
    WaveformInfo info[kRecords] = {};
    for (WaveformInfo& i : info)
        i.actualSamples = -1;
    const ViStatus s = TarvexK47_Fetch(vi, "0", 0.0, kFpaSamples, values.data(), info);
    for (const WaveformInfo& i : info)
        values.push_back(i.actualSamples);
    return s;
}

// What a child compares with: the settings and what the call and a plain
// fetch gave in the parent, with the same settings and acquisition.
struct FpaExpected {
    std::vector<ViInt64> settings;
    std::vector<double> call;
    std::vector<double> plain;
};

// A child's exit code where the engine refuses the session's records (the
// parent's thread was inside the engine's write of them): the plug-in
// refuses the session saying why, and closes it. The calls write no fetch
// setting in them on their way (AFetchOnlyOnItsWayWritesNoFetchSettingInTheEngine),
// but the engine also writes them when it reads an attribute it does not
// cache: counted apart, as a road still open.
constexpr int kFpaEngineLost = 100;
// A child's exit code where the device library refuses the session as left
// half changed (a write below the plug-in that the vanished call had begun):
// a failure, told apart by its own code.
constexpr int kFpaDeviceRefused = 101;
constexpr const char* kFpaDeviceWhy = "forked while a thread of its parent was changing the session";

// The child's part: 0, kFpaEngineLost, or the number of failed expectations.
int fpaChild(ViSession a, const FpaCall& call, const FpaExpected& expected) {
    heldrange::ChildExpectations expect;
    for (std::size_t i = 0; i < std::size(kFpaSettings); ++i) {
        ViInt64 value = -7;
        const ViStatus s = TarvexK47_GetAttributeViInt64(a, VI_NULL, kFpaSettings[i], &value);
        if (s < 0 && i == 0) {
            ViStatus code = 0;
            ViChar description[1024] = "";
            TarvexK47_GetError(a, &code, sizeof description, description);
            if (!Ivi_AttributeIsAvailable(a, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR)) {
                std::fprintf(stderr, "child: the engine lost the session's records\n");
                expect(s == heldrange::kRefused && std::strstr(description, kFpaWhy) != nullptr,
                       "the refusal: " + std::string(description));
                expect(TarvexK47_close(a) == VI_SUCCESS, "close");
                return expect.failed() != 0 ? expect.failed() : kFpaEngineLost;
            }
            if (std::strstr(description, kFpaDeviceWhy) != nullptr) {
                std::fprintf(stderr, "child: the device library refused the session: %s\n",
                             description);
                expect(TarvexK47_close(a) == VI_SUCCESS, "close");
                return expect.failed() != 0 ? expect.failed() : kFpaDeviceRefused;
            }
            expect(false, "refused: " + std::string(description));
        }
        expect(s == VI_SUCCESS && value == expected.settings[i],
               "setting " + std::to_string(kFpaSettings[i]) + ": " + std::to_string(s) + ", " +
                   std::to_string(value));
    }
    // The plain fetch first: the call may leave other settings.
    std::vector<double> values;
    ViStatus s = fpaPlainFetch(a, values);
    expect(s == VI_SUCCESS && values == expected.plain, "a plain fetch: " + std::to_string(s));
    s = call.run(a, values);
    expect(s == VI_SUCCESS && values == expected.call, "the call again: " + std::to_string(s));
    expect(TarvexK47_close(a) == VI_SUCCESS, "close");
    return expect.failed();
}

class FetchingParentAtFork : public plugintest::PluginTest {};

// The engine's record writes of session gFpaHeldOf that an engine call on a
// fetch setting makes (the call the engine logged last, on this thread).
std::atomic<ViSession> gFpaHeldOf{0};

bool fpaFetchSettingCall(ViSession vi) {
    const std::size_t lines = ivi_standin_logSize();
    if (lines == 0)
        return false;
    const std::string line = ivi_standin_logLine(lines - 1);
    const std::string session = std::to_string(vi) + ", ";
    for (const char* call : {"Ivi_SetAttributeViInt64(", "Ivi_GetAttributeViInt64("}) {
        if (line.rfind(call + session, 0) != 0)
            continue;
        for (const ViAttr id : kFpaSettings)
            if (line.find(", " + std::to_string(id) + ",") != std::string::npos)
                return true;
    }
    return false;
}

void fpaHeldRecordWrite(ViSession vi, void*) {
    if (vi != 0 && vi == gFpaHeldOf.load() && heldrange::gArmed.load() && fpaFetchSettingCall(vi))
        heldrange::stayInside();
}

// Calls that write fetch settings only on their way (what they find stays),
// with the number of records the user set (record 0, offset 0).
struct FpaOnTheWay {
    FpaCall call;
    ViInt64 records;
};
const FpaOnTheWay kFpaOnTheWayCalls[] = {
    // Both records measured: the record number moves to the second and back.
    {{"FetchMeasurement",
      [](ViSession vi, std::vector<double>& values) {
          values.assign(2, 0.0);
          return TarvexK47_FetchMeasurement(vi, "0", 0.0, TARVEXK47_VAL_VOLTAGE_MAX, values.data());
      }},
     -1},
    // The record and the one record it asks for are the session's already.
    {kFpaCalls[3], 1},
};

} // namespace

TEST_F(FetchingParentAtFork, AChildKeepsASessionItsParentsThreadWasFetchingOrMeasuring) {
    const helddevice::HeldDevice device(true, 0);
    for (const FpaCall& call : kFpaCalls) {
        SCOPED_TRACE(call.name);
        const ViSession a = fpaOpen();
        fpaAcquireAndSet(a);
        std::vector<double> reference;
        ASSERT_EQ(call.run(a, reference), VI_SUCCESS);
        // The same acquisition fetched again (a measurement's data renewed).
        for (std::size_t i = 0; i < std::size(kFpaSettings); ++i)
            ASSERT_EQ(TarvexK47_SetAttributeViInt64(a, VI_NULL, kFpaSettings[i], kFpaBefore[i]),
                      VI_SUCCESS);
        FpaExpected expected{fpaSettings(a), reference, {}};
        ASSERT_EQ(fpaPlainFetch(a, expected.plain), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ClearWaveformProcessing(a, "0"), VI_SUCCESS);
        heldrange::arm(&heldrange::anyValue);
        ViStatus status = -1;
        std::vector<double> values;
        std::thread fetcher([&] { status = call.run(a, values); });
        if (!heldrange::waitUntilInside()) {
            heldrange::release();
            fetcher.join();
            TarvexK47_close(a);
            FAIL() << "no fetch held";
        }
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            heldrange::release();
            ::_exit(fpaChild(a, call, expected));
        }
        heldrange::release();
        fetcher.join();
        ASSERT_GT(pid, 0);
        std::string how;
        EXPECT_EQ(testing_fork::waitForChild(pid, kFpaChildBound, nullptr, &how), 0) << how;
        EXPECT_EQ(status, VI_SUCCESS);
        EXPECT_EQ(values, reference);
        EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
    }
}

// The same at whatever moment the fork comes, while a thread of the parent
// makes the same call over and over: the settings it leaves stay set as after
// one such call, and the child's call and plain fetch give what they gave
// the parent before the loop.
TEST_F(FetchingParentAtFork, AChildKeepsASessionItsParentsThreadKeepsFetchingOrMeasuring) {
    for (const FpaCall& call : kFpaCalls) {
        SCOPED_TRACE(call.name);
        const ViSession a = fpaOpen();
        fpaAcquireAndSet(a);
        FpaExpected expected;
        ASSERT_EQ(call.run(a, expected.call), VI_SUCCESS);
        expected.settings = fpaSettings(a);
        ASSERT_EQ(fpaPlainFetch(a, expected.plain), VI_SUCCESS);
        std::atomic<int> calls{0};
        std::atomic<bool> stop{false};
        std::atomic<int> failed{0};
        std::thread caller([&] {
            std::vector<double> values;
            while (!stop.load()) {
                if (call.run(a, values) != VI_SUCCESS || values != expected.call)
                    ++failed;
                ++calls;
            }
        });
        int engineLost = 0;
        for (int c = 0; c < kFpaLoopChildren; ++c) {
            const int before = calls.load();
            qvtest::waitForThreads("the parent's thread to count another call",
                                   [&] { return calls.load() >= before + 1; });
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0)
                ::_exit(fpaChild(a, call, expected));
            ASSERT_GT(pid, 0);
            std::string how;
            const int code = testing_fork::waitForChild(pid, kFpaChildBound, nullptr, &how);
            if (code == kFpaEngineLost)
                ++engineLost;
            else
                EXPECT_EQ(code, 0) << "child " << c << ": " << how
                                   << (code == kFpaDeviceRefused
                                           ? " (the device library refused the session)"
                                           : "");
        }
        stop = true;
        caller.join();
        std::printf("%s: %d children, the engine lost the records in %d\n", call.name,
                    kFpaLoopChildren, engineLost);
        EXPECT_EQ(failed.load(), 0);
        EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
    }
}

// Sets refused by their channel names change nothing: the children of a
// parent whose thread keeps making them use the session.
TEST_F(FetchingParentAtFork, AChildKeepsASessionItsParentsThreadSetsWithBadNames) {
    const char* const lists[] = {"bogus", "0,bogus"};
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        const ViSession a = heldrange::openSimulated("SimRefusedName");
        ViReal64 before = -1.0;
        ASSERT_EQ(TarvexK47_GetAttributeViReal64(a, "0", heldrange::kVerticalRange, &before),
                  VI_SUCCESS);
        std::atomic<int> calls{0};
        std::atomic<bool> stop{false};
        std::atomic<int> accepted{0};
        std::thread setter([&] {
            while (!stop.load()) {
                if (TarvexK47_SetAttributeViReal64(a, list, heldrange::kVerticalRange, 2.0) >= 0)
                    ++accepted;
                ++calls;
            }
        });
        const std::vector<std::string> failures =
            testing_fork::forkWhileCalling(kFpaChildren, 2, calls, kFpaChildBound, [&](pid_t) {
                heldrange::ChildExpectations expect;
                heldrange::expectRangeRead(expect, a, VI_SUCCESS, before);
                expect(TarvexK47_close(a) == VI_SUCCESS, "close");
                return expect.failed();
            });
        stop = true;
        setter.join();
        EXPECT_TRUE(failures.empty()) << failures.front();
        EXPECT_EQ(accepted.load(), 0);
        EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
    }
}

// The fetch settings a fetch or a measurement writes only on its way never
// reach the engine's records: a thread held inside the engine's write of
// them, where a forked child lost the session, is never reached. Where it is,
// the child of that moment shows the loss.
TEST_F(FetchingParentAtFork, AFetchOnlyOnItsWayWritesNoFetchSettingInTheEngine) {
    for (const FpaOnTheWay& onTheWay : kFpaOnTheWayCalls) {
        const FpaCall& call = onTheWay.call;
        SCOPED_TRACE(call.name);
        const ViSession a = fpaOpen();
        ASSERT_EQ(TarvexK47_InitiateAcquisition(a), VI_SUCCESS);
        const ViInt64 user[] = {0, 0, onTheWay.records};
        for (std::size_t i = 0; i < std::size(kFpaSettings); ++i)
            ASSERT_EQ(TarvexK47_SetAttributeViInt64(a, VI_NULL, kFpaSettings[i], user[i]),
                      VI_SUCCESS);
        FpaExpected expected;
        ASSERT_EQ(call.run(a, expected.call), VI_SUCCESS);
        expected.settings = fpaSettings(a);
        ASSERT_EQ(fpaPlainFetch(a, expected.plain), VI_SUCCESS);

        gFpaHeldOf = a;
        ivi_standin_setRecordWriteHook(&fpaHeldRecordWrite, nullptr);
        heldrange::arm(&heldrange::anyValue);
        std::atomic<bool> done{false};
        ViStatus status = -1;
        std::vector<double> values;
        std::thread caller([&] {
            status = call.run(a, values);
            done = true;
        });
        qvtest::waitForThreads("the call to end or to be held in the engine's record write",
                               [&] { return done.load() || heldrange::gInside.load(); });
        const bool inside = heldrange::gInside.load();
        pid_t pid = -1;
        if (inside) {
            std::fflush(nullptr);
            pid = ::fork();
            if (pid == 0) {
                heldrange::release();
                ::_exit(fpaChild(a, call, expected));
            }
        }
        heldrange::release();
        caller.join();
        ivi_standin_setRecordWriteHook(nullptr, nullptr);
        gFpaHeldOf = 0;
        EXPECT_FALSE(inside) << "the call wrote a fetch setting in the engine's records";
        if (pid > 0) {
            std::string how;
            EXPECT_EQ(testing_fork::waitForChild(pid, kFpaChildBound, nullptr, &how), 0) << how;
        }
        EXPECT_EQ(status, VI_SUCCESS);
        EXPECT_EQ(values, expected.call);
        EXPECT_EQ(fpaSettings(a), expected.settings);
        EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
    }
}
