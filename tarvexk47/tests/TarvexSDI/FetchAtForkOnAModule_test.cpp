// The plug-in's fetch on a session whose device is the simulated module
// opened as a real one (the real hardware layer, its acquisition engine and
// FIFO): a child forked while a thread of its parent is inside a fetch's
// FIFO read never takes that fetch's record for its own. Each of its fetches
// gives the records it asked for, or is refused with a text that says why
// until it initiates again; the session stays usable and closes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "common/ModuleSessionTest.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/HeldInModule.h"
#include "helpers/Sanitizers.h"
#include "qvK47ProductIds.h"
#include "qvsim.h"

namespace {

constexpr std::chrono::seconds kFamChildBound{60};
constexpr ViInt32 kFamRecords = 4;
constexpr ViInt32 kFamPoints = 600;
// What the refusal's text says, in the session's language (English): the
// fork's reason, not only the code's own text.
constexpr const char* kFamWhy = "Initiate the acquisition again to fetch";

/// Sample i of channel c of record r as the simulated module generates it
/// (its documented pattern), as the 8-bit code a binary fetch returns.
int8_t famGenerated(int64_t i, int c, int r) {
    return static_cast<int8_t>(
        static_cast<uint8_t>((7 * i + 3 * (i / 256) + 89 * c + 53 * r) % 256));
}

struct FamFetched {
    ViStatus status = 0;
    std::string error;       // the session's error text after a refusal
    std::string wrongRecord; // empty when every waveform is the record asked for
};

/// One of the plug-in's fetch exports that give a record's int8 codes: COUNT
/// records of channels 0 and 1 from FIRST on into SAMPLES (record by record,
/// channel 0 first, LENGTH codes each) and their lengths into ACTUAL.
struct FamExport {
    const char* name;
    ViStatus (*fetch)(ViSession vi, ViInt64 first, ViInt64 count, ViInt32 length, int8_t* samples,
                      ViInt32* actual);
};

ViStatus famFetchRecords(ViSession vi, ViInt64 first, ViInt64 count) {
    const ViStatus status =
        TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_RECORD_NUMBER, first);
    return status < 0
               ? status
               : TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_NUM_RECORDS, count);
}

const FamExport kFamExports[] = {
    // Every record and channel in one call, by the fetch settings.
    {"FetchBinary8",
     [](ViSession vi, ViInt64 first, ViInt64 count, ViInt32 length, int8_t* samples,
        ViInt32* actual) {
         std::vector<WaveformInfo> infos(static_cast<size_t>(count) * 2);
         ViStatus status = famFetchRecords(vi, first, count);
         if (status >= 0)
             status = TarvexK47_FetchBinary8(vi, "0,1", 5.0, length, samples, infos.data());
         for (size_t w = 0; w < infos.size(); ++w)
             actual[w] = static_cast<ViInt32>(infos[w].actualSamples);
         return status;
     }},
    // One channel a call, by the fetch record number; it writes the fetch
    // offset for its own use and puts it back.
    {"FetchBinary8Waveform",
     [](ViSession vi, ViInt64 first, ViInt64 count, ViInt32 length, int8_t* samples,
        ViInt32* actual) {
         ViStatus status = VI_SUCCESS;
         for (ViInt64 r = 0; r < count && status >= 0; ++r) {
             status = famFetchRecords(vi, first + r, 1);
             for (int c = 0; c < 2 && status >= 0; ++c) {
                 const size_t w = static_cast<size_t>(r) * 2 + static_cast<size_t>(c);
                 ViReal64 x0 = 0, dx = 0, gain = 0, offset = 0;
                 status = TarvexK47_FetchBinary8Waveform(vi, c == 0 ? "0" : "1", 0, length,
                                                         samples + w * static_cast<size_t>(length),
                                                         &actual[w], &x0, &dx, &gain, &offset);
             }
         }
         return status;
     }},
    // Both channels of the record it names: it writes the record number, the
    // number of records and the offset for its own use and puts them back.
    {"FetchMultiBinary8Waveform",
     [](ViSession vi, ViInt64 first, ViInt64 count, ViInt32 length, int8_t* samples,
        ViInt32* actual) {
         ViStatus status = VI_SUCCESS;
         for (ViInt64 r = 0; r < count && status >= 0; ++r) {
             const size_t w = static_cast<size_t>(r) * 2;
             ViReal64 x0[2] = {}, dx[2] = {}, gain[2] = {}, offset[2] = {};
             status = TarvexK47_FetchMultiBinary8Waveform(
                 vi, "0,1", static_cast<ViInt32>(first + r), 0, length,
                 samples + w * static_cast<size_t>(length), &actual[w], x0, dx, gain, offset);
         }
         return status;
     }},
};

/// COUNT records of channels 0 and 1 from FIRST on through HOW (FetchBinary8
/// unless named), each waveform compared with the generator's record.
FamFetched famFetch(ViSession vi, ViInt64 first, ViInt64 count, ViInt32 length,
                    const FamExport& how = kFamExports[0]) {
    FamFetched out;
    const size_t waveforms = static_cast<size_t>(count) * 2;
    std::vector<int8_t> samples(waveforms * static_cast<size_t>(length), 0x55);
    std::vector<ViInt32> actual(waveforms, -1);
    out.status = how.fetch(vi, first, count, length, samples.data(), actual.data());
    if (out.status < 0) {
        ViStatus code = 0;
        char text[1024] = "";
        // The session's error elaboration, then the whole text (which clears it).
        if (Ivi_GetAttributeViString(vi, VI_NULL, IVI_ATTR_ERROR_ELABORATION, 0, sizeof text,
                                     text) >= 0)
            out.error = std::string(text) + " | ";
        TarvexK47_GetError(vi, &code, sizeof text, text);
        out.error += text;
        return out;
    }
    for (size_t w = 0; w < waveforms && out.wrongRecord.empty(); ++w) {
        const int record = static_cast<int>(first) + static_cast<int>(w / 2);
        const int channel = static_cast<int>(w % 2);
        if (actual[w] != length) {
            out.wrongRecord =
                "waveform " + std::to_string(w) + " has " + std::to_string(actual[w]) + " samples";
            break;
        }
        for (ViInt32 i = 0; i < length; ++i) {
            if (samples[w * static_cast<size_t>(length) + static_cast<size_t>(i)] !=
                famGenerated(i, channel, record)) {
                out.wrongRecord = "waveform " + std::to_string(w) + " (record " +
                                  std::to_string(record) + ", channel " + std::to_string(channel) +
                                  ") differs at sample " + std::to_string(i);
                break;
            }
        }
    }
    return out;
}

/// In the child: the records asked for through HOW, or a refusal that says
/// why. 0, or STEP.
int famRightOrRefused(ViSession vi, ViInt64 first, ViInt64 count, ViInt32 length, int step,
                      const FamExport& how) {
    const FamFetched f = famFetch(vi, first, count, length, how);
    if (f.status >= 0 && f.wrongRecord.empty())
        return 0;
    if (f.status < 0 && f.error.find(kFamWhy) != std::string::npos)
        return 0;
    std::fprintf(stderr, "records %lld+%lld: status 0x%08X %s%s\n", static_cast<long long>(first),
                 static_cast<long long>(count), static_cast<unsigned>(f.status), f.error.c_str(),
                 f.wrongRecord.c_str());
    return step;
}

class FetchAtForkOnAModule : public plugintest::ModuleSessionTest {};

} // namespace

/// A session of the module: 4 records of channels 0 and 1, acquired and
/// fetched once whole.
::testing::AssertionResult famAcquire(ViSession& vi, ViInt32& length,
                                      const char* options = "Simulate=1,DriverSetup=Model:K47") {
    const bool done =
        TarvexK47_InitWithOptions(const_cast<ViRsrc>("FamSession"), VI_FALSE, VI_TRUE, options,
                                  &vi) == VI_SUCCESS &&
        TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE) == VI_SUCCESS &&
        TarvexK47_ConfigureVertical(vi, "1", 2.0, 0.0, 1, 1.0, VI_TRUE) == VI_SUCCESS &&
        TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kFamPoints, 50.0, kFamRecords, VI_TRUE) ==
            VI_SUCCESS &&
        TarvexK47_RequestPrivilege(vi, 1) == VI_SUCCESS && // binary fetches
        TarvexK47_InitiateAcquisition(vi) == VI_SUCCESS &&
        TarvexK47_WaitForAcquisitionToFinish(vi, 5000) == VI_SUCCESS &&
        TarvexK47_ActualRecordLength(vi, &length) == VI_SUCCESS && length > 0;
    if (!done)
        return ::testing::AssertionFailure() << "the session did not acquire";
    const FamFetched all = famFetch(vi, 0, kFamRecords, length);
    if (all.status != VI_SUCCESS || !all.wrongRecord.empty())
        return ::testing::AssertionFailure() << all.error << all.wrongRecord;
    return ::testing::AssertionSuccess();
}

namespace {

/// In a child, after its close: the module opens again (made anew where the
/// stand-in set it aside, a thread of the parent being inside its driver
/// request), acquires, fetches every record and closes.
bool famReopens() {
    ViSession vi = 0;
    ViInt32 length = 0;
    ::testing::AssertionResult reopened = famAcquire(vi, length);
    if (!reopened) {
        if (vi != 0)
            TarvexK47_close(vi);
        vi = 0;
        const std::string directory =
            std::filesystem::path(plugintest::gModuleBitfile).parent_path().string();
        if (qvsim_createModule(plugintest::gModuleResource.c_str(), QVK47_PRODUCT_ID_K47,
                               directory.c_str()) == 0)
            reopened = famAcquire(vi, length);
    }
    if (!reopened)
        std::fprintf(stderr, "the module did not open again: %s\n", reopened.message());
    return reopened && TarvexK47_close(vi) == VI_SUCCESS;
}

} // namespace

// The parent's thread fetches record 0 and is inside its FIFO read at the
// fork. Through each fetch export, the child's fetches of records 2-3, then
// 1, then 3 each give the records asked for or are refused saying why; once
// it initiated again it fetches records 2-3, closes, and opens the module
// again. The parent's fetch, let go, gives record 0.
TEST_F(FetchAtForkOnAModule, AChildNeverTakesAVanishedFetchsRecord) {
    for (const FamExport& how : kFamExports) {
        SCOPED_TRACE(how.name);
        ViSession vi = 0;
        ViInt32 length = 0;
        ASSERT_TRUE(famAcquire(vi, length));
        // The export gives the generator's records while no fork is near.
        const FamFetched plain = famFetch(vi, 1, 2, length, how);
        ASSERT_EQ(plain.status, VI_SUCCESS) << plain.error;
        ASSERT_EQ(plain.wrongRecord, "");

        FamFetched parent;
        const auto held =
            qvtest::heldInModule(plugintest::gModuleResource.c_str(), qvtest::kModuleFifoRead, [&] {
                parent = famFetch(vi, 0, 1, length);
                return parent.status;
            });

        const auto child = [&] {
            int code = famRightOrRefused(vi, 2, 2, length, 1, how);
            if (code == 0)
                code = famRightOrRefused(vi, 1, 1, length, 2, how);
            if (code == 0)
                code = famRightOrRefused(vi, 3, 1, length, 3, how);
            if (code == 0 && (TarvexK47_Abort(vi) != VI_SUCCESS ||
                              TarvexK47_InitiateAcquisition(vi) != VI_SUCCESS ||
                              TarvexK47_WaitForAcquisitionToFinish(vi, 5000) != VI_SUCCESS))
                code = 4;
            if (code == 0) {
                const FamFetched again = famFetch(vi, 2, 2, length, how);
                if (again.status < 0 || !again.wrongRecord.empty()) {
                    std::fprintf(stderr, "records 2-3 after the initiate: 0x%08X %s%s\n",
                                 static_cast<unsigned>(again.status), again.error.c_str(),
                                 again.wrongRecord.c_str());
                    code = 5;
                }
            }
            if (TarvexK47_close(vi) != VI_SUCCESS && code == 0)
                code = 6;
            if (!famReopens() && code == 0)
                code = 7;
            return code;
        };
        EXPECT_TRUE(testing_fork::forkAndWait(kFamChildBound, child));
        EXPECT_EQ(held->result(), VI_SUCCESS) << parent.error;
        EXPECT_EQ(parent.wrongRecord, "");
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

namespace {

// Children per kind of parent call; a measuring run sets more.
constexpr const char* kFamChildrenVariable = "QV_TEST_FETCH_FORK_CHILDREN";
// A refusal of the plug-in's own for a session a thread of the parent was changing.
constexpr const char* kFamChangingWhy = "was changing the session at the fork";
// A parent's commit leaves the session committed, not running.
constexpr const char* kFamNotInitiatedWhy = "call Initiate before fetching";
// The device library's own refusal for such a session.
constexpr const char* kFamDeviceChangingWhy =
    "forked while a thread of its parent was changing the session";
// The refusal of a session left half changed, by the plug-in or the device.
constexpr ViStatus kFamRefusedSession = static_cast<ViStatus>(0xBFFA1190);
// The simulated module set aside in the child (a thread of the parent was inside
// one of its driver requests at the fork): its device file is gone.
constexpr ViStatus kFamModuleGone = static_cast<ViStatus>(0xBFFA9406);

int famChildren() {
    if (const char* n = std::getenv(kFamChildrenVariable))
        return std::atoi(n);
    return qvtest::rounds(3, 1);
}

struct FamParentCall {
    const char* name;
    std::function<ViStatus(ViSession, ViInt32)> call;
};

const FamParentCall kFamParentCalls[] = {
    {"FetchBinary8 of record 0",
     [](ViSession vi, ViInt32 length) {
         std::vector<int8_t> samples(2 * static_cast<size_t>(length));
         WaveformInfo infos[2] = {};
         return TarvexK47_FetchBinary8(vi, "0,1", 5.0, length, samples.data(), infos);
     }},
    {"Fetch of record 0",
     [](ViSession vi, ViInt32 length) {
         std::vector<ViReal64> samples(2 * static_cast<size_t>(length));
         WaveformInfo infos[2] = {};
         return TarvexK47_Fetch(vi, "0,1", 5.0, length, samples.data(), infos);
     }},
    {"FetchWaveform of channel 0",
     [](ViSession vi, ViInt32 length) {
         std::vector<ViReal64> samples(static_cast<size_t>(length));
         ViInt32 actual = 0;
         ViReal64 x0 = 0, dx = 0;
         return TarvexK47_FetchWaveform(vi, "0", length, samples.data(), &actual, &x0, &dx);
     }},
    {"records done",
     [](ViSession vi, ViInt32) {
         ViInt64 done = 0;
         return TarvexK47_GetAttributeViInt64(vi, "", TARVEXK47_ATTR_RECORDS_DONE, &done);
     }},
    {"acquisition status",
     [](ViSession vi, ViInt32) {
         ViInt32 status = 0;
         return TarvexK47_AcquisitionStatus(vi, &status);
     }},
    {"FetchBinary16Waveform of channel 0",
     [](ViSession vi, ViInt32 length) {
         std::vector<ViInt16> samples(static_cast<size_t>(length));
         ViInt32 actual = 0;
         ViReal64 x0 = 0, dx = 0, gain = 0, offset = 0;
         return TarvexK47_FetchBinary16Waveform(vi, "0", 0, length, samples.data(), &actual, &x0,
                                                &dx, &gain, &offset);
     }},
    {"FetchMultiBinary8Waveform of record 1",
     [](ViSession vi, ViInt32 length) {
         std::vector<ViInt8> samples(2 * static_cast<size_t>(length));
         ViInt32 actual[2] = {};
         ViReal64 x0[2] = {}, dx[2] = {}, gain[2] = {}, offset[2] = {};
         return TarvexK47_FetchMultiBinary8Waveform(vi, "0,1", 1, 0, length, samples.data(), actual,
                                                    x0, dx, gain, offset);
     }},
    {"FetchWaveformMeasurement of channel 0",
     [](ViSession vi, ViInt32) {
         ViReal64 result = 0;
         return TarvexK47_FetchWaveformMeasurement(vi, "0", TARVEXK47_VAL_VOLTAGE_MAX, &result);
     }},
    {"vertical range read",
     [](ViSession vi, ViInt32) {
         ViReal64 range = 0;
         return TarvexK47_GetAttributeViReal64(vi, "0", TARVEXK47_ATTR_VERTICAL_RANGE, &range);
     }},
    {"start timestamp",
     [](ViSession vi, ViInt32) {
         ViUInt32 words[4] = {};
         ViReal64 seconds = 0;
         return TarvexK47_GetStartTimestampInformation(vi, &words[0], &words[1], &words[2],
                                                       &words[3], &seconds);
     }},
    {"module temperature",
     [](ViSession vi, ViInt32) {
         ViReal64 temperature = 0;
         return TarvexK47_CalFetchTemperature(vi, 0, &temperature);
     }},
    {"FetchBinary16 of record 0",
     [](ViSession vi, ViInt32 length) {
         std::vector<ViInt16> samples(2 * static_cast<size_t>(length));
         WaveformInfo infos[2] = {};
         return TarvexK47_FetchBinary16(vi, "0,1", 5.0, length, samples.data(), infos);
     }},
    {"FetchBinary32 of record 0",
     [](ViSession vi, ViInt32 length) {
         std::vector<ViInt32> samples(2 * static_cast<size_t>(length));
         WaveformInfo infos[2] = {};
         return TarvexK47_FetchBinary32(vi, "0,1", 5.0, length, samples.data(), infos);
     }},
    {"FetchMultiWaveform of record 1",
     [](ViSession vi, ViInt32 length) {
         std::vector<ViReal64> samples(2 * static_cast<size_t>(length));
         ViInt32 actual[2] = {};
         ViReal64 x0[2] = {}, dx[2] = {};
         return TarvexK47_FetchMultiWaveform(vi, "0,1", 1, 0, length, samples.data(), actual, x0,
                                             dx);
     }},
    {"FetchMultiBinary16Waveform of record 2",
     [](ViSession vi, ViInt32 length) {
         std::vector<ViInt16> samples(2 * static_cast<size_t>(length));
         ViInt32 actual[2] = {};
         ViReal64 x0[2] = {}, dx[2] = {}, gain[2] = {}, offset[2] = {};
         return TarvexK47_FetchMultiBinary16Waveform(vi, "0,1", 2, 0, length, samples.data(),
                                                     actual, x0, dx, gain, offset);
     }},
    {"FetchMeasurement of record 0",
     [](ViSession vi, ViInt32) {
         ViReal64 results[2] = {};
         return TarvexK47_FetchMeasurement(vi, "0,1", 5.0, TARVEXK47_VAL_VOLTAGE_MAX, results);
     }},
    {"FetchWaveformMeasurementStats of record 3",
     [](ViSession vi, ViInt32) {
         ViReal64 result = 0, mean = 0, stdev = 0, min = 0, max = 0;
         ViInt32 count = 0;
         return TarvexK47_FetchWaveformMeasurementStats(vi, "1", 3, TARVEXK47_VAL_VOLTAGE_MAX,
                                                        &result, &mean, &stdev, &min, &max, &count);
     }},
    {"FetchMultiWaveformMeasurement of record 1",
     [](ViSession vi, ViInt32) {
         ViReal64 results[2] = {};
         return TarvexK47_FetchMultiWaveformMeasurement(vi, "0,1", 1, TARVEXK47_VAL_VOLTAGE_MAX,
                                                        results);
     }},
    {"session state",
     [](ViSession vi, ViInt32) {
         ViInt32 state = 0;
         return TarvexK47_GetSessionState(vi, 0, &state);
     }},
    {"calibration date",
     [](ViSession vi, ViInt32) {
         ViInt32 year = 0, month = 0, day = 0;
         return TarvexK47_CalFetchDate(vi, 0, &year, &month, &day);
     }},
    {"commit", [](ViSession vi, ViInt32) { return TarvexK47_Commit(vi); }},
    {"abort and initiate",
     [](ViSession vi, ViInt32) {
         ViStatus status = TarvexK47_Abort(vi);
         if (status >= 0)
             status = TarvexK47_InitiateAcquisition(vi);
         return status < 0 ? status : TarvexK47_WaitForAcquisitionToFinish(vi, 5000);
     }},
};

/// In a child: fetches give their records or are refused saying why; after an
/// initiate they give them unless the session is refused for good; it closes,
/// and the module opens again.
int famCampaignChild(ViSession vi, ViInt32 length) {
    bool refusedForGood = false;
    const ViInt64 asked[][2] = {{2, 2}, {1, 1}, {3, 1}};
    for (const auto& a : asked) {
        const FamFetched f = famFetch(vi, a[0], a[1], length);
        if (f.status >= 0 && !f.wrongRecord.empty()) {
            std::fprintf(stderr, "records %lld+%lld: %s\n", static_cast<long long>(a[0]),
                         static_cast<long long>(a[1]), f.wrongRecord.c_str());
            return 1;
        }
        if (f.status < 0) {
            refusedForGood = f.error.find(kFamChangingWhy) != std::string::npos ||
                             f.error.find(kFamDeviceChangingWhy) != std::string::npos ||
                             f.status == kFamModuleGone;
            if (!refusedForGood && f.error.find(kFamWhy) == std::string::npos &&
                f.error.find(kFamNotInitiatedWhy) == std::string::npos) {
                std::fprintf(stderr, "a refusal: 0x%08X %s\n", static_cast<unsigned>(f.status),
                             f.error.c_str());
                return 2;
            }
            if (refusedForGood)
                break;
        }
    }
    if (!refusedForGood) {
        const bool again = TarvexK47_Abort(vi) == VI_SUCCESS &&
                           TarvexK47_InitiateAcquisition(vi) == VI_SUCCESS &&
                           TarvexK47_WaitForAcquisitionToFinish(vi, 5000) == VI_SUCCESS;
        const FamFetched f = again ? famFetch(vi, 2, 2, length) : FamFetched{-1, "", ""};
        if (f.status < 0 || !f.wrongRecord.empty()) {
            std::fprintf(stderr, "after an initiate: 0x%08X %s%s\n",
                         static_cast<unsigned>(f.status), f.error.c_str(), f.wrongRecord.c_str());
            return 3;
        }
    }
    if (TarvexK47_close(vi) != VI_SUCCESS)
        return 4;
    return famReopens() ? 0 : 5;
}

} // namespace

// A thread of the parent loops one kind of call on a module session while the
// process forks children, one at a time: none gets a record it did not ask for
// with success, every refusal says why, every close succeeds and the module
// opens again.
TEST_F(FetchAtForkOnAModule, ChildrenOfAParentLoopingEachKindOfCall) {
    const int children = famChildren();
    for (const FamParentCall& kind : kFamParentCalls) {
        SCOPED_TRACE(kind.name);
        ViSession vi = 0;
        ViInt32 length = 0;
        ASSERT_TRUE(famAcquire(vi, length));
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_RECORD_NUMBER, 0),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_NUM_RECORDS, 1),
                  VI_SUCCESS);
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::atomic<int> succeeded{0};
        std::thread looping([&] {
            while (!stop.load()) {
                if (kind.call(vi, length) >= 0)
                    ++succeeded;
                ++calls;
            }
        });
        int failed = 0;
        for (int i = 0; i < children; ++i) {
            const int before = calls.load();
            qvtest::waitForThreads("the parent's thread to count another call",
                                   [&] { return calls.load() != before; });
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0)
                ::_exit(famCampaignChild(vi, length));
            ASSERT_GT(pid, 0) << "the fork failed";
            std::string how;
            const int code = testing_fork::waitForChild(pid, kFamChildBound, nullptr, &how);
            if (code != 0)
                ++failed;
            EXPECT_EQ(code, 0) << "child " << i << ": "
                               << (code < 0 ? how : "failed at step " + std::to_string(code));
        }
        stop = true;
        looping.join();
        std::printf("%-26s children %d, failed %d; the parent's calls %d, succeeded %d\n",
                    kind.name, children, failed, calls.load(), succeeded.load());
        // A call that never succeeds would leave its kind untried.
        EXPECT_GT(succeeded.load(), 0);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

namespace {

/// In a child: 0 when WHAT was refused with WANT, its text telling why (TOLD),
/// and the session then closes; else 1 (the refusal, printed) or 2 (the close).
int famRefusedThenClosed(ViSession vi, const char* what, ViStatus got, ViStatus want, bool told,
                         const std::string& error) {
    int failed = 0;
    if (got != want || !told) {
        std::fprintf(stderr, "%s: 0x%08X %s\n", what, static_cast<unsigned>(got), error.c_str());
        failed = 1;
    }
    if (TarvexK47_close(vi) != VI_SUCCESS && failed == 0)
        failed = 2;
    return failed;
}

} // namespace

// The parent's thread initiates and is inside one of the module's driver
// requests at the fork, so the device library holds the session half changed.
// The child's set is refused with a text naming that reason, not only the
// code's own words (a session never opened or closed); the child closes it.
TEST_F(FetchAtForkOnAModule, AChildOfAParentInsideAnInitiateIsToldWhyItsSessionIsRefused) {
    ViSession vi = 0;
    ViInt32 length = 0;
    ASSERT_TRUE(famAcquire(vi, length));
    ASSERT_EQ(TarvexK47_Abort(vi), VI_SUCCESS);
    // Another record length, so that the initiate commits it to the module.
    ASSERT_EQ(
        TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kFamPoints / 2, 50.0, kFamRecords, VI_TRUE),
        VI_SUCCESS);

    const auto held = qvtest::heldInModule(plugintest::gModuleResource.c_str(), "ioctl ",
                                           [&] { return TarvexK47_InitiateAcquisition(vi); });
    const auto child = [&] {
        const ViStatus set =
            TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_RECORD_NUMBER, 1);
        ViStatus code = 0;
        char text[2048] = "";
        TarvexK47_GetError(vi, &code, sizeof text, text);
        const std::string error = text;
        const bool why = error.find(kFamChangingWhy) != std::string::npos ||
                         error.find("half changed") != std::string::npos;
        return famRefusedThenClosed(vi, "the set", set, kFamRefusedSession, why, error);
    };
    EXPECT_TRUE(testing_fork::forkAndWait(kFamChildBound, child));
    EXPECT_EQ(held->result(), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// The parent's thread fetches record 0 and is inside its FIFO read at the
// fork. The child's fetch is refused by the device library, and its text in
// the session's language says why (the fork, and that an initiate is needed),
// not only the code's own words of a failed fetch.
TEST_F(FetchAtForkOnAModule, AChildsRefusedFetchSaysTheForkLeftItInItsLanguage) {
    constexpr ViStatus kFetchLeft = static_cast<ViStatus>(0xBFFA8111);
    const struct {
        const char* options;
        std::vector<const char*> words;
    } cases[] = {
        {"Simulate=1,DriverSetup=Model:K47;Language:en",
         {"forked", "was fetching from the session's acquisition", "did not copy that thread",
          "Initiate the acquisition again to fetch"}},
        {"Simulate=1,DriverSetup=Model:K47;Language:fr",
         {"fork", "récupérait des données de l'acquisition de la session",
          "n'a pas copié ce thread", "Relancez l'acquisition pour récupérer des données"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ViSession vi = 0;
        ViInt32 length = 0;
        ASSERT_TRUE(famAcquire(vi, length, c.options));
        const auto held =
            qvtest::heldInModule(plugintest::gModuleResource.c_str(), qvtest::kModuleFifoRead,
                                 [&] { return famFetch(vi, 0, 1, length).status; });
        const auto child = [&] {
            const FamFetched f = famFetch(vi, 2, 2, length);
            bool told = true;
            for (const char* word : c.words)
                told = told && f.error.find(word) != std::string::npos;
            return famRefusedThenClosed(vi, "the fetch", f.status, kFetchLeft, told, f.error);
        };
        EXPECT_TRUE(testing_fork::forkAndWait(kFamChildBound, child));
        EXPECT_EQ(held->result(), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}
