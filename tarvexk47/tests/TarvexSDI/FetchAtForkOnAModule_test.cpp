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
#include <memory>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "TarvexSDI/DeviceApi.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/HeldCall.h"
#include "qvK47ProductIds.h"
#include "qvsim.h"

namespace {

constexpr std::chrono::seconds kFamChildBound{60};
constexpr ViInt32 kFamRecords = 4;
constexpr ViInt32 kFamPoints = 600;
constexpr const char* kFamFifoRead = "QvFpgaDll_AcquireFifoReadElementsU";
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
TEST_F(FetchAtForkOnAModule, AChildNeverTakesAVanishedFetchsRecord) {
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("FamSession"), VI_FALSE, VI_TRUE,
                                        "Simulate=1,DriverSetup=Model:K47", &vi),
              VI_SUCCESS);
    for (const char* channel : {"0", "1"})
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, channel, 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kFamPoints, 50.0, kFamRecords,
                                                  VI_TRUE),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_RequestPrivilege(vi, 1), VI_SUCCESS); // binary fetches
    ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    ViInt32 length = 0;
    ASSERT_EQ(TarvexK47_ActualRecordLength(vi, &length), VI_SUCCESS);
    ASSERT_GT(length, 0);
    {
        const FamFetched all = famFetch(vi, 0, kFamRecords, length);
        ASSERT_EQ(all.status, VI_SUCCESS) << all.error;
        ASSERT_EQ(all.wrongRecord, "");
    }

    FamFetched parent;
    auto held = std::make_unique<qvtest::HeldCall>([&](qvtest::HeldCall& self) -> int32_t {
        if (qvsim_setLogHook(gFamResource.c_str(), kFamFifoRead, &qvtest::HeldCall::pauseHook,
                             &self) != 0) {
            self.pause();
            return -1;
        }
        parent = famFetch(vi, 0, 1, length);
        return parent.status;
    });
    held->waitUntilHeld();

    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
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
        ::_exit(code);
    }
    ASSERT_GT(pid, 0) << "the fork failed";
    std::string how;
    const int code = testing_fork::waitForChild(pid, kFamChildBound, nullptr, &how);
    EXPECT_EQ(code, 0) << (code < 0 ? how : "the child failed at step " + std::to_string(code));
    EXPECT_EQ(held->result(), VI_SUCCESS) << parent.error;
    EXPECT_EQ(parent.wrongRecord, "");
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}
