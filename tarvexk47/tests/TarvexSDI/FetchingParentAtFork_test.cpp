// A child forked while a thread of its parent is inside a fetch or a
// measurement of a session, with the fetch settings the call writes for its
// own use (offset, record number, number of records) in place, keeps the
// session: it reads the settings as they were before that call, fetches and
// measures as the parent did and closes it. A set refused by its arguments leaves a child nothing
// refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "common/HeldDeviceCalls.h"
#include "common/HeldRangeWrites.h"
#include "common/PluginTest.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/Sanitizers.h"

namespace {

constexpr std::chrono::seconds kFpaChildBound{60};
constexpr int kFpaChildren = qvtest::rounds(20, 4);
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

// The child's part: 0, or the number of failed expectations.
int fpaChild(ViSession a, const FpaCall& call, const std::vector<double>& reference) {
    heldrange::ChildExpectations expect;
    for (std::size_t i = 0; i < std::size(kFpaSettings); ++i) {
        ViInt64 value = -7;
        const ViStatus s = TarvexK47_GetAttributeViInt64(a, VI_NULL, kFpaSettings[i], &value);
        expect(s == VI_SUCCESS && value == kFpaBefore[i],
               "setting " + std::to_string(kFpaSettings[i]) + ": " + std::to_string(s) + ", " +
                   std::to_string(value));
    }
    std::vector<double> values;
    const ViStatus s = call.run(a, values);
    expect(s == VI_SUCCESS && values == reference, "the call again: " + std::to_string(s));
    expect(TarvexK47_close(a) == VI_SUCCESS, "close");
    return expect.failed();
}

class FetchingParentAtFork : public plugintest::PluginTest {};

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
            ::_exit(fpaChild(a, call, reference));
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
