// The plug-in's fetch on a session whose device is the simulated module
// opened as a real one (the real hardware layer, its acquisition engine and
// FIFO): a child forked while a thread of its parent is inside a fetch's
// FIFO read never takes that fetch's record for its own. Each of its fetches
// gives the records it asked for, or is refused with a text that says why
// until it initiates again; the session stays usable and closes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "TarvexSDI/DeviceApi.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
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
// elaboration of the device library, or the code's own text.
constexpr const char* kFamWhy = "Initiate the acquisition again to fetch";
constexpr const char* kFamCodeWhy = "Call Initiate to start a new acquisition, then fetch again";

/// Sample i of channel c of record r as the simulated module generates it
/// (its documented pattern), as the 8-bit code a binary fetch returns.
int8_t famGenerated(int64_t i, int c, int r) {
    return static_cast<int8_t>(
        static_cast<uint8_t>((7 * i + 3 * (i / 256) + 89 * c + 53 * r) % 256));
}

// The module the session's device opens, and its bitfile.
std::string gFamResource;
std::string gFamBitfile;

/// The plug-in's simulated open, turned into the open of the module as a real device.
tarvexsdi::DeviceStatus famOpenModule(const char* resourceName, const char*,
                                      std::int32_t productCode, std::uint64_t* handle,
                                      ViSession vi, qverr_Status* status) {
    return tarvexsdi::deviceLibrary().OpenSession(resourceName, gFamResource.c_str(), "FamDev",
                                                  gFamBitfile.c_str(), true, productCode, handle,
                                                  vi, status);
}

struct FamFetched {
    ViStatus status = 0;
    std::string error;       // the session's error text after a refusal
    std::string wrongRecord; // empty when every waveform is the record asked for
};

/// FetchBinary8 of COUNT records of channels 0 and 1 from FIRST on, each
/// waveform compared with the generator's record.
FamFetched famFetch(ViSession vi, ViInt64 first, ViInt64 count, ViInt32 length) {
    FamFetched out;
    out.status = TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_RECORD_NUMBER, first);
    if (out.status >= 0)
        out.status = TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_NUM_RECORDS, count);
    const size_t waveforms = static_cast<size_t>(count) * 2;
    std::vector<int8_t> samples(waveforms * static_cast<size_t>(length), 0x55);
    std::vector<WaveformInfo> infos(waveforms);
    if (out.status >= 0)
        out.status = TarvexK47_FetchBinary8(vi, "0,1", 5.0, length, samples.data(), infos.data());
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
        if (infos[w].actualSamples != length) {
            out.wrongRecord = "waveform " + std::to_string(w) + " has " +
                              std::to_string(infos[w].actualSamples) + " samples";
            break;
        }
        for (ViInt32 i = 0; i < length; ++i) {
            if (samples[w * static_cast<size_t>(length) + static_cast<size_t>(i)] !=
                famGenerated(i, channel, record)) {
                out.wrongRecord = "waveform " + std::to_string(w) + " (record " +
                                  std::to_string(record) + ", channel " +
                                  std::to_string(channel) + ") differs at sample " +
                                  std::to_string(i);
                break;
            }
        }
    }
    return out;
}

/// In the child: the records asked for, or a refusal that says why. 0, or STEP.
int famRightOrRefused(ViSession vi, ViInt64 first, ViInt64 count, ViInt32 length, int step) {
    const FamFetched f = famFetch(vi, first, count, length);
    if (f.status >= 0 && f.wrongRecord.empty())
        return 0;
    if (f.status < 0 && (f.error.find(kFamWhy) != std::string::npos ||
                         f.error.find(kFamCodeWhy) != std::string::npos))
        return 0;
    std::fprintf(stderr, "records %lld+%lld: status 0x%08X %s%s\n",
                 static_cast<long long>(first), static_cast<long long>(count),
                 static_cast<unsigned>(f.status), f.error.c_str(), f.wrongRecord.c_str());
    return step;
}

class FetchAtForkOnAModule : public plugintest::PluginTest {
protected:
    void SetUp() override {
#if defined(QV_UNDER_TSAN)
        GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
        PluginTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvsim-fam-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        gFamBitfile = directory + "/default.gxbitx";
        std::FILE* f = std::fopen(gFamBitfile.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("bitfile", f);
        std::fclose(f);
        gFamResource = "PXI9Slot" + std::to_string(::getpid()) + "-fam";
        ASSERT_EQ(qvsim_createModule(gFamResource.c_str(), QVK47_PRODUCT_ID_K47,
                                     directory.c_str()),
                  0);
        api = tarvexsdi::deviceLibrary();
        api.OpenSimulatedSession = &famOpenModule;
        tarvexsdi::setDeviceApiForNewSessions(&api);
    }
    void TearDown() override {
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        if (!gFamResource.empty())
            qvsim_destroyModule(gFamResource.c_str());
        if (!directory.empty())
            std::filesystem::remove_all(directory);
        PluginTest::TearDown();
    }

    tarvexsdi::DeviceApi api{};
    std::string directory;
};

} // namespace

// The parent's thread fetches record 0 and is inside its FIFO read at the
// fork. The child's fetches of records 2-3, then 1, then 3 each give the
// records asked for or are refused saying why; once it initiated again it
// fetches records 2-3, and closes. The parent's fetch, let go, gives record 0.
/// A session of the module: 4 records of channels 0 and 1, acquired and
/// fetched once whole.
::testing::AssertionResult famAcquire(ViSession& vi, ViInt32& length) {
    const bool done =
        TarvexK47_InitWithOptions(const_cast<ViRsrc>("FamSession"), VI_FALSE, VI_TRUE,
                                  "Simulate=1,DriverSetup=Model:K47", &vi) == VI_SUCCESS &&
        TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE) == VI_SUCCESS &&
        TarvexK47_ConfigureVertical(vi, "1", 2.0, 0.0, 1, 1.0, VI_TRUE) == VI_SUCCESS &&
        TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kFamPoints, 50.0, kFamRecords,
                                            VI_TRUE) == VI_SUCCESS &&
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

TEST_F(FetchAtForkOnAModule, AChildNeverTakesAVanishedFetchsRecord) {
    ViSession vi = 0;
    ViInt32 length = 0;
    ASSERT_TRUE(famAcquire(vi, length));

    FamFetched parent;
    const auto held = qvtest::heldInModule(gFamResource.c_str(), qvtest::kModuleFifoRead, [&] {
        parent = famFetch(vi, 0, 1, length);
        return parent.status;
    });

    const auto child = [&] {
        int code = famRightOrRefused(vi, 2, 2, length, 1);
        if (code == 0)
            code = famRightOrRefused(vi, 1, 1, length, 2);
        if (code == 0)
            code = famRightOrRefused(vi, 3, 1, length, 3);
        if (code == 0 && (TarvexK47_Abort(vi) != VI_SUCCESS ||
                          TarvexK47_InitiateAcquisition(vi) != VI_SUCCESS ||
                          TarvexK47_WaitForAcquisitionToFinish(vi, 5000) != VI_SUCCESS))
            code = 4;
        if (code == 0) {
            const FamFetched again = famFetch(vi, 2, 2, length);
            if (again.status < 0 || !again.wrongRecord.empty()) {
                std::fprintf(stderr, "records 2-3 after the initiate: 0x%08X %s%s\n",
                             static_cast<unsigned>(again.status), again.error.c_str(),
                             again.wrongRecord.c_str());
                code = 5;
            }
        }
        if (TarvexK47_close(vi) != VI_SUCCESS && code == 0)
            code = 6;
        return code;
    };
    EXPECT_TRUE(testing_fork::forkAndWait(kFamChildBound, child));
    EXPECT_EQ(held->result(), VI_SUCCESS) << parent.error;
    EXPECT_EQ(parent.wrongRecord, "");
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

namespace {

// Children per kind of parent call; a measuring run sets more.
constexpr const char* kFamChildrenVariable = "QV_TEST_FETCH_FORK_CHILDREN";
// A refusal of the plug-in's own for a session a thread of the parent was changing.
constexpr const char* kFamChangingWhy = "was changing the session at the fork";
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
    std::function<void(ViSession, ViInt32)> call;
};

const FamParentCall kFamParentCalls[] = {
    {"FetchBinary8 of record 0",
     [](ViSession vi, ViInt32 length) {
         std::vector<int8_t> samples(2 * static_cast<size_t>(length));
         WaveformInfo infos[2] = {};
         TarvexK47_FetchBinary8(vi, "0,1", 5.0, length, samples.data(), infos);
     }},
    {"Fetch of record 0",
     [](ViSession vi, ViInt32 length) {
         std::vector<ViReal64> samples(2 * static_cast<size_t>(length));
         WaveformInfo infos[2] = {};
         TarvexK47_Fetch(vi, "0,1", 5.0, length, samples.data(), infos);
     }},
    {"records done",
     [](ViSession vi, ViInt32) {
         ViInt64 done = 0;
         TarvexK47_GetAttributeViInt64(vi, "", TARVEXK47_ATTR_RECORDS_DONE, &done);
     }},
};

/// In a child: fetches give their records or are refused saying why; after an
/// initiate they give them unless the session is refused for good; it closes.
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
                             f.status == kFamModuleGone;
            if (!refusedForGood && f.error.find(kFamWhy) == std::string::npos &&
                f.error.find(kFamCodeWhy) == std::string::npos) {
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
    return TarvexK47_close(vi) == VI_SUCCESS ? 0 : 4;
}

} // namespace

// A thread of the parent loops one kind of call on a module session while the
// process forks children, one at a time: none gets a record it did not ask for
// with success, every refusal says why, every close succeeds.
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
        std::thread looping([&] {
            while (!stop.load()) {
                kind.call(vi, length);
                ++calls;
            }
        });
        int failed = 0;
        for (int i = 0; i < children; ++i) {
            const int before = calls.load();
            while (calls.load() == before)
                std::this_thread::yield();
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
        std::printf("%-26s children %d, failed %d\n", kind.name, children, failed);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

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
    ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kFamPoints / 2, 50.0, kFamRecords,
                                                  VI_TRUE),
              VI_SUCCESS);

    const auto held = qvtest::heldInModule(gFamResource.c_str(), "ioctl ",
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
        int failed = 0;
        if (set != kFamRefusedSession || !why) {
            std::fprintf(stderr, "the set: 0x%08X %s\n", static_cast<unsigned>(set),
                         error.c_str());
            failed = 1;
        }
        if (TarvexK47_close(vi) != VI_SUCCESS && failed == 0)
            failed = 2;
        return failed;
    };
    EXPECT_TRUE(testing_fork::forkAndWait(kFamChildBound, child));
    EXPECT_EQ(held->result(), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}
