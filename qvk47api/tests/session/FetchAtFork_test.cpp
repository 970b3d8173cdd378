// A child forked while a thread of its parent fetches from a module session
// (the real hardware layer, its acquisition engine and FIFO) never takes that
// fetch's request or data for its own: each of its fetches returns the
// records it asked for, or is refused with a reason until it initiates
// again, and the session stays usable and closable. The parent's thread is
// held inside its FIFO read by a pause planted in the module's log, so that
// the fork certainly meets it there. Each case runs in a process of its own,
// bounded by its steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/simulatedModule.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/HeldInModule.h"
#include "helpers/Sanitizers.h"
#include "helpers/StatusRecord.h"
#include "qvK47API.h"
#include "qvK47Cal.h"
#include "qvK47ProductIds.h"
#include "qvsim.h"
#include "session/ApiSessions.h"
#include "session/HeldReaderWrite.h"

namespace {

constexpr std::chrono::seconds kFafStageBound{60};
constexpr std::chrono::seconds kFafChildBound{30};
constexpr int32_t kFafNumberOfRecords = 1150001;   // int64
constexpr int32_t kFafMinNumberOfPoints = 1250009; // int64
constexpr int32_t kFafMinSampleRate = 1150009;     // double
constexpr int32_t kFafActualRecordLength = 1250008;
constexpr int32_t kFafChannelEnabled = 1250005;
constexpr int32_t kFafFetchSelected = 1150501;
constexpr int32_t kFafFetchDataType = 1150502;
constexpr int32_t kFafFetchOffset = 1150078;       // int64
constexpr int32_t kFafFetchRecordNumber = 1150079; // int64
constexpr int32_t kFafFetchNumRecords = 1150080;   // int64
constexpr int32_t kFafInt8 = 1;
constexpr int32_t kFafInt16 = 2;
constexpr int32_t kFafInt32 = 4;
constexpr int32_t kFafScaled = 8; // double
constexpr int kFafRecords = 4;
constexpr int kFafChannels = 2;

/// Sample i of channel c of record r as the simulated module generates it
/// (its documented pattern), as the 8-bit code a fetch of int8 data returns.
int8_t fafGenerated(int64_t i, int c, int r) {
    return static_cast<int8_t>(
        static_cast<uint8_t>((7 * i + 3 * (i / 256) + 89 * c + 53 * r) % 256));
}

/// What a fetch of RECORDS records from FIRST on gave.
struct FafFetched {
    int32_t status = 0;
    std::string error;       // the library's record of a refusal
    std::string wrongRecord; // empty when every waveform is the record asked for
};

/// Fetches COUNT records of both channels from FIRST on as int8 codes, and
/// compares each waveform with the generator's record.
FafFetched fafFetch(uint64_t h, int64_t first, int64_t count, int64_t length) {
    FafFetched out;
    // Every fetch setting a parent's call may have left otherwise is set.
    if (qvK47API_SetAttributeInt32(h, "", kFafFetchDataType, kFafInt8, nullptr) != 0 ||
        qvK47API_SetAttributeInt64(h, "", kFafFetchOffset, 0, nullptr) != 0 ||
        qvK47API_SetAttributeInt64(h, "", kFafFetchRecordNumber, first, nullptr) != 0 ||
        qvK47API_SetAttributeInt64(h, "", kFafFetchNumRecords, count, nullptr) != 0) {
        out.status = -1;
        out.error = "the fetch settings were refused: " + testing_api::lastError(h);
        return out;
    }
    const size_t waveforms = static_cast<size_t>(count) * kFafChannels;
    std::vector<std::vector<int8_t>> data(waveforms,
                                          std::vector<int8_t>(static_cast<size_t>(length), 0x55));
    std::vector<qvK47API_WaveformInfo> infos(waveforms);
    std::vector<uint64_t> buffers;
    std::vector<void*> records;
    for (size_t w = 0; w < waveforms; ++w) {
        buffers.push_back(reinterpret_cast<uint64_t>(data[w].data()));
        records.push_back(&infos[w]);
    }
    out.status = qvK47API_Fetch(h, buffers.data(), records.data(), 5.0, nullptr);
    if (out.status < 0) {
        out.error = testing_api::lastError(h);
        return out;
    }
    for (size_t w = 0; w < waveforms && out.wrongRecord.empty(); ++w) {
        const int record = static_cast<int>(first) + static_cast<int>(w) / kFafChannels;
        const int channel = static_cast<int>(w) % kFafChannels;
        for (int64_t i = 0; i < length; ++i) {
            if (data[w][static_cast<size_t>(i)] != fafGenerated(i, channel, record)) {
                out.wrongRecord = "waveform " + std::to_string(w) + " (record " +
                                  std::to_string(record) + ", channel " + std::to_string(channel) +
                                  ") differs at sample " + std::to_string(i);
                break;
            }
        }
    }
    return out;
}

int32_t fafOpen(const qvtest::SimulatedModule& module, uint64_t& session) {
    session = 0;
    return qvK47API_OpenSession("", module.resource(), "FetchAtFork", module.bitfile().c_str(),
                                true, 0, &session, 0, nullptr);
}

/// In a child, after its close: the module opens again into SESSION. A module
/// a thread of the parent was changing is set aside: it is made anew.
bool fafOpensAgain(const qvtest::SimulatedModule& module, uint64_t& session) {
    if (fafOpen(module, session) == 0 ||
        (qvsim_createModule(module.resource(), QVK47_PRODUCT_ID_K47,
                            module.imageDirectory().c_str()) == 0 &&
         fafOpen(module, session) == 0))
        return true;
    std::fprintf(stderr, "the module did not open again: %s\n", testing_api::lastError(0).c_str());
    return false;
}

/// 4 records of 2 channels as int8 codes, committed, initiated and all acquired.
::testing::AssertionResult fafAcquire(uint64_t h, int64_t& length) {
    const bool set =
        qvK47API_SetAttributeInt64(h, "", kFafNumberOfRecords, kFafRecords, nullptr) == 0 &&
        qvK47API_SetAttributeInt64(h, "", kFafMinNumberOfPoints, 600, nullptr) == 0 &&
        qvK47API_SetAttributeDouble(h, "", kFafMinSampleRate, 1.0e8, nullptr) == 0 &&
        qvK47API_SetAttributeBoolean(h, "0", kFafChannelEnabled, true, nullptr) == 0 &&
        qvK47API_SetAttributeBoolean(h, "1", kFafChannelEnabled, true, nullptr) == 0 &&
        qvK47API_SetAttributeBoolean(h, "0", kFafFetchSelected, true, nullptr) == 0 &&
        qvK47API_SetAttributeBoolean(h, "1", kFafFetchSelected, true, nullptr) == 0 &&
        qvK47API_SetAttributeInt32(h, "", kFafFetchDataType, kFafInt8, nullptr) == 0 &&
        qvK47API_Commit(h, nullptr) == 0 && qvK47API_Initiate(h, nullptr) == 0 &&
        qvK47API_GetAttributeInt64(h, "", kFafActualRecordLength, &length, nullptr) == 0;
    if (!set)
        return ::testing::AssertionFailure() << testing_api::lastError(h);
    const FafFetched all = fafFetch(h, 0, kFafRecords, length);
    if (all.status < 0 || !all.wrongRecord.empty())
        return ::testing::AssertionFailure() << "the first fetch of every record: " << all.error
                                             << all.wrongRecord;
    return ::testing::AssertionSuccess();
}

/// In the child: a fetch of COUNT records from FIRST on gives those records,
/// or is refused saying that the acquisition must be initiated again. 0, or
/// STEP when it gave another record or a refusal without the reason.
int fafRightOrRefused(uint64_t h, int64_t first, int64_t count, int64_t length, int step,
                      bool& refused) {
    const FafFetched f = fafFetch(h, first, count, length);
    if (f.status >= 0) {
        refused = false;
        if (f.wrongRecord.empty())
            return 0;
        std::fprintf(stderr, "records %lld+%lld: status %d and %s\n",
                     static_cast<long long>(first), static_cast<long long>(count), f.status,
                     f.wrongRecord.c_str());
        return step;
    }
    refused = true;
    if (f.error.find("kAuxTermFetchLeftAtFork") != std::string::npos)
        return 0;
    std::fprintf(stderr, "records %lld+%lld refused without the reason: %d %s\n",
                 static_cast<long long>(first), static_cast<long long>(count), f.status,
                 f.error.c_str());
    return step;
}

class FetchAtFork : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(QV_UNDER_TSAN)
        GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
    }
    static void inAFreshProcess(const char* name) {
        EXPECT_EQ(testing_process::runDisabledTest("FetchAtFork", name, {}, kFafStageBound), 0);
    }
};

/// In a child whose parent's thread was inside a fetch of record 0: fetches
/// of records 2-3, then 1, then 3 each give the records asked for or are
/// refused with the reason; once it aborted and initiated again it fetches
/// records 2-3 with success, closes, and opens the module again. 0, or the
/// step that failed.
int fafChildOfAHeldFetch(uint64_t h, const qvtest::SimulatedModule& module, int64_t length) {
    bool refused = false;
    if (const int failed = fafRightOrRefused(h, 2, 2, length, 1, refused))
        return failed;
    if (const int failed = fafRightOrRefused(h, 1, 1, length, 2, refused))
        return failed;
    if (const int failed = fafRightOrRefused(h, 3, 1, length, 3, refused))
        return failed;
    // Every other call works meanwhile; an initiate makes fetches work again.
    const int32_t aborted = qvK47API_Abort(h, nullptr);
    const int32_t initiated = aborted >= 0 ? qvK47API_Initiate(h, nullptr) : aborted;
    if (initiated < 0) {
        std::fprintf(stderr, "the initiate again (abort %d): %s\n", aborted,
                     testing_api::lastError(h).c_str());
        return 4;
    }
    const FafFetched again = fafFetch(h, 2, 2, length);
    if (again.status < 0 || !again.wrongRecord.empty()) {
        std::fprintf(stderr, "records 2-3 after the initiate: %d %s%s\n", again.status,
                     again.error.c_str(), again.wrongRecord.c_str());
        return 5;
    }
    if (qvK47API_CloseSession(h, nullptr) != 0)
        return 6;
    // The module opens again and acquires.
    uint64_t reopened = 0;
    if (!fafOpensAgain(module, reopened))
        return 7;
    int64_t reopenedLength = 0;
    if (const ::testing::AssertionResult acquired = fafAcquire(reopened, reopenedLength);
        !acquired) {
        std::fprintf(stderr, "the module opened again: %s\n", acquired.message());
        return 8;
    }
    return qvK47API_CloseSession(reopened, nullptr) == 0 ? 0 : 9;
}

/// A fetch of record 0 on a session with every record acquired, held by HOLD
/// (which returns the held call's result once let go), then a fork: the
/// child is checked as above, the parent's fetch gives record 0.
void fafForkWhileAFetchIsHeld(
    const std::function<std::function<int32_t()>(const qvtest::SimulatedModule&,
                                                  std::function<int32_t()>)>& hold) {
    qvtest::SimulatedModule module;
    uint64_t h = 0;
    ASSERT_EQ(fafOpen(module, h), 0) << testing_api::lastError(0);
    int64_t length = 0;
    ASSERT_TRUE(fafAcquire(h, length));
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFafFetchRecordNumber, 0, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFafFetchNumRecords, 1, nullptr), 0);

    FafFetched parent;
    const std::function<int32_t()> letGo = hold(module, [&] {
        parent = fafFetch(h, 0, 1, length);
        return parent.status;
    });
    qvtest::step();
    EXPECT_TRUE(testing_fork::forkAndWait(
        kFafChildBound, [&] { return fafChildOfAHeldFetch(h, module, length); }));
    EXPECT_EQ(letGo(), 0) << parent.error;
    EXPECT_EQ(parent.wrongRecord, "");
    EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
}

} // namespace

// The parent's thread fetches record 0 and is inside its FIFO read at the
// fork (held in the module), or just past the FIFO's acquire or release of
// its elements with the engine's count of them not yet updated.
TEST_F(FetchAtFork, AChildNeverTakesAVanishedFetchsRecord) {
    inAFreshProcess("ForksInsideAFifoRead");
}

TEST_F(FetchAtFork, AChildOfAFetchBetweenTheFifoAndItsCountInitiatesAgain) {
    inAFreshProcess("ForksBetweenTheFifoAndItsCount");
}

TEST_F(FetchAtFork, DISABLED_ForksInsideAFifoRead) {
    fafForkWhileAFetchIsHeld([](const qvtest::SimulatedModule& module,
                                std::function<int32_t()> fetch) -> std::function<int32_t()> {
        std::shared_ptr<qvtest::HeldCall> held =
            qvtest::heldInModule(module.resource(), qvtest::kModuleFifoRead, std::move(fetch));
        return [held] { return held->result(); };
    });
}

TEST_F(FetchAtFork, DISABLED_ForksBetweenTheFifoAndItsCount) {
    for (const char* where : {"fetch FIFO release", "fetch FIFO acquire"}) {
        SCOPED_TRACE(where);
        fafForkWhileAFetchIsHeld([where](const qvtest::SimulatedModule&,
                                         std::function<int32_t()> fetch)
                                     -> std::function<int32_t()> {
            auto held = std::make_shared<testing_reader_write::HeldInReaderWrite>(
                where, std::move(fetch));
            return [held] { return held->result(); };
        });
    }
}

namespace {

constexpr int32_t kFafRecordsDone = 1150083;   // int64
constexpr int32_t kFafBacklog = 1150084;       // double
constexpr int32_t kFafTemperature = 1150086;   // double
// Children per kind of parent call; a measuring run sets more.
constexpr const char* kFafChildrenVariable = "QV_TEST_FETCH_FORK_CHILDREN";

/// The fetch settings' records, fetched without changing the settings, as
/// elements of BYTES bytes (the fetch data type's).
int32_t fafFetchAsSet(uint64_t h, int64_t records, int64_t length, size_t bytes = 1) {
    const size_t waveforms = static_cast<size_t>(records) * kFafChannels;
    const size_t room = bytes * static_cast<size_t>(length);
    std::vector<int8_t> data(waveforms * room);
    std::vector<qvK47API_WaveformInfo> infos(waveforms);
    std::vector<uint64_t> buffers;
    std::vector<void*> pointers;
    for (size_t w = 0; w < waveforms; ++w) {
        buffers.push_back(reinterpret_cast<uint64_t>(data.data() + w * room));
        pointers.push_back(&infos[w]);
    }
    return qvK47API_Fetch(h, buffers.data(), pointers.data(), 5.0, nullptr);
}

/// The fetch settings of one record of the fetch data type TYPE.
std::function<void(uint64_t)> fafRecord0As(int32_t type) {
    return [type](uint64_t h) {
        qvK47API_SetAttributeInt32(h, "", kFafFetchDataType, type, nullptr);
        qvK47API_SetAttributeInt64(h, "", kFafFetchRecordNumber, 0, nullptr);
        qvK47API_SetAttributeInt64(h, "", kFafFetchNumRecords, 1, nullptr);
    };
}

/// A calibration session on a module of its own while the campaign runs: a
/// module's committed scope session keeps calibration sessions off its module.
struct FafCalibration {
    qvtest::SimulatedModule module;
    uint32_t fpga = 0;
    uint64_t session = 0;
};
FafCalibration* gFafCalibration = nullptr;

/// One kind of call a thread of the parent loops on the session (its
/// settings made once before, by PREPARE where given). CHILD_TOO, where
/// given, checks in each child what the loop used besides the session.
struct FafParentCall {
    const char* name;
    std::function<void(uint64_t)> prepare;
    std::function<int32_t(uint64_t, int64_t)> call;
    int (*childToo)() = nullptr;
};

int fafCalibrationChild();

const FafParentCall kFafParentCalls[] = {
    {"fetch of record 0",
     [](uint64_t h) {
         qvK47API_SetAttributeInt64(h, "", kFafFetchRecordNumber, 0, nullptr);
         qvK47API_SetAttributeInt64(h, "", kFafFetchNumRecords, 1, nullptr);
     },
     [](uint64_t h, int64_t length) { return fafFetchAsSet(h, 1, length); }},
    {"fetch of every record",
     [](uint64_t h) {
         qvK47API_SetAttributeInt64(h, "", kFafFetchRecordNumber, 0, nullptr);
         qvK47API_SetAttributeInt64(h, "", kFafFetchNumRecords, kFafRecords, nullptr);
     },
     [](uint64_t h, int64_t length) { return fafFetchAsSet(h, kFafRecords, length); }},
    {"attribute read", nullptr,
     [](uint64_t h, int64_t) {
         int64_t value = 0;
         return qvK47API_GetAttributeInt64(h, "", kFafActualRecordLength, &value, nullptr);
     }},
    {"records done", nullptr,
     [](uint64_t h, int64_t) {
         int64_t value = 0;
         return qvK47API_GetAttributeInt64(h, "", kFafRecordsDone, &value, nullptr);
     }},
    {"backlog", nullptr,
     [](uint64_t h, int64_t) {
         double value = 0;
         return qvK47API_GetAttributeDouble(h, "", kFafBacklog, &value, nullptr);
     }},
    {"state", nullptr,
     [](uint64_t h, int64_t) {
         int32_t state = 0;
         return qvK47API_GetSessionState(h, &state, nullptr);
     }},
    {"start timestamp", nullptr,
     [](uint64_t h, int64_t) {
         uint32_t a = 0, b = 0, c = 0, d = 0;
         double t = 0;
         return qvK47API_GetStartTimestampInformation(h, &a, &b, &c, &d, &t, nullptr);
     }},
    {"module temperature", nullptr,
     [](uint64_t h, int64_t) {
         double value = 0;
         return qvK47API_GetAttributeDouble(h, "", kFafTemperature, &value, nullptr);
     }},
    {"fetch of record 0 as int16", fafRecord0As(kFafInt16),
     [](uint64_t h, int64_t length) { return fafFetchAsSet(h, 1, length, sizeof(int16_t)); }},
    {"fetch of record 0 as int32", fafRecord0As(kFafInt32),
     [](uint64_t h, int64_t length) { return fafFetchAsSet(h, 1, length, sizeof(int32_t)); }},
    {"fetch of record 0 scaled", fafRecord0As(kFafScaled),
     [](uint64_t h, int64_t length) { return fafFetchAsSet(h, 1, length, sizeof(double)); }},
    {"fetch moving record and offset", fafRecord0As(kFafInt8),
     [](uint64_t h, int64_t length) {
         static thread_local int64_t n = 0;
         ++n;
         qvK47API_SetAttributeInt64(h, "", kFafFetchRecordNumber, n % kFafRecords, nullptr);
         qvK47API_SetAttributeInt64(h, "", kFafFetchOffset, (n % 3) * 64, nullptr);
         return fafFetchAsSet(h, 1, length);
     }},
    {"calibration reads", nullptr,
     [](uint64_t, int64_t) {
         const uint64_t cal = gFafCalibration->session;
         double value = 0;
         int32_t channels = 0;
         uint64_t msb = 0, lsb = 0;
         uint16_t impedance = 0, coupling = 0, compensation = 0, attenuation = 0, dac = 0,
                  gain = 0;
         uint8_t bandwidth = 0;
         bool acPath = false;
         const int32_t each[] = {
             qvK47Cal_ReadTempSensor(cal, 0, &value, nullptr),
             qvK47Cal_ReadPowerSensor(cal, 0, &value, nullptr),
             qvK47Cal_ReadAfeChannelSettings(cal, 0, &impedance, &coupling, &bandwidth,
                                             &compensation, &attenuation, &acPath, &dac, &gain,
                                             nullptr),
             qvK47Cal_GetNumberOfChannels(cal, &channels, nullptr),
             qvK47Cal_GetSelfCalAdjustmentDateAndTemperature(cal, &msb, &lsb, &value, nullptr)};
         return *std::min_element(std::begin(each), std::end(each));
     },
     fafCalibrationChild},
    {"commit", nullptr, [](uint64_t h, int64_t) { return qvK47API_Commit(h, nullptr); }},
    {"abort and initiate", nullptr,
     [](uint64_t h, int64_t) {
         const int32_t aborted = qvK47API_Abort(h, nullptr);
         return aborted < 0 ? aborted : qvK47API_Initiate(h, nullptr);
     }},
};

// What a child of the campaign found, as its exit code.
enum FafOutcome : int {
    kFafUsed = 0,          // every fetch gave its records
    kFafRefusedFetch = 10, // fetches refused with the reason until the initiate
    kFafRefusedSession = 11, // the session refused with a reason; it closed
    // The simulated module was set aside (a thread of the parent was inside one of its
    // driver requests at the fork): its device file is gone, "resource not found".
    kFafModuleSetAside = 12,
    kFafWrongRecord = 1,   // a fetch gave another record with success
    kFafSilentRefusal = 2, // a refusal without a readable reason
    kFafNotUsable = 3,     // not usable after an initiate, without a refusal of the session
    kFafCloseFailed = 4,
    kFafNoReopen = 5,      // the module did not open again
};

/// A refusal a user can read: the library's record names its error.
bool fafSaysWhy(const std::string& error) {
    return error.find("error_constant") != std::string::npos;
}

constexpr int32_t kFafResourceNotFound = -52006;

int32_t fafOpenCalibration(uint32_t fpga, uint64_t& session) {
    session = 0;
    return qvK47Cal_OpenHardwareSession(static_cast<int32_t>(fpga), 3, &session, nullptr);
}

/// In a child of the calibration reads: a read of the calibration session
/// gives a temperature or says why; the session closes, and opens again on
/// the module (made anew where the stand-in set it aside).
int fafCalibrationChild() {
    FafCalibration& c = *gFafCalibration;
    double temperature = 0;
    testing_status::Record record;
    const int32_t read = qvK47Cal_ReadTempSensor(c.session, 0, &temperature, &record);
    if (read < 0 && !fafSaysWhy(record.text())) {
        std::fprintf(stderr, "a silent refusal of a calibration read: %d [%s] [%s] [%s]\n", read,
                     record.text().c_str(), testing_api::lastError(c.session).c_str(),
                     testing_api::lastError(0).c_str());
        return kFafSilentRefusal;
    }
    if (qvK47Cal_CloseSession(c.session, nullptr) != 0) {
        std::fprintf(stderr, "the calibration session's close: %s\n",
                     testing_api::lastError(0).c_str());
        return kFafCloseFailed;
    }
    uint64_t again = 0;
    if (fafOpenCalibration(c.fpga, again) != 0) {
        const std::string first = testing_api::lastError(0);
        uint32_t fpga = 0;
        if (qvsim_createModule(c.module.resource(), QVK47_PRODUCT_ID_K47,
                               c.module.imageDirectory().c_str()) != 0 ||
            QvFpgaDll_Open(c.module.bitfile().c_str(), nullptr, c.module.resource(),
                           QVFPGADLL_OPEN_ATTRIBUTE, &fpga) != 0 ||
            fafOpenCalibration(fpga, again) != 0) {
            std::fprintf(stderr, "the calibration session did not open again: %s\n",
                         first.c_str());
            return kFafNoReopen;
        }
    }
    if (qvK47Cal_CloseSession(again, nullptr) != 0)
        return kFafCloseFailed;
    return read < 0 ? kFafRefusedSession : kFafUsed;
}

int fafChild(uint64_t h, int64_t length, const qvtest::SimulatedModule& module,
             int (*childToo)()) {
    int outcome = kFafUsed;
    if (childToo != nullptr) {
        outcome = childToo();
        if (outcome != kFafUsed && outcome != kFafRefusedSession)
            return outcome;
    }
    const int64_t asked[][2] = {{2, 2}, {1, 1}, {3, 1}};
    std::string earlier; // the statuses of the fetches before the initiate
    for (const auto& a : asked) {
        const FafFetched f = fafFetch(h, a[0], a[1], length);
        earlier += " " + std::to_string(f.status);
        if (f.status >= 0 && !f.wrongRecord.empty()) {
            std::fprintf(stderr, "records %lld+%lld: %s\n", static_cast<long long>(a[0]),
                         static_cast<long long>(a[1]), f.wrongRecord.c_str());
            return kFafWrongRecord;
        }
        if (f.status == kFafResourceNotFound) {
            outcome = kFafModuleSetAside;
            break;
        }
        if (f.status < 0) {
            if (!fafSaysWhy(f.error)) {
                std::fprintf(stderr, "a silent refusal: %d %s\n", f.status, f.error.c_str());
                return kFafSilentRefusal;
            }
            if (f.error.find("kAuxTermSessionLeftHalfChangedAtFork") != std::string::npos)
                outcome = kFafRefusedSession;
            else if (outcome == kFafUsed)
                outcome = kFafRefusedFetch;
        }
    }
    if (outcome != kFafRefusedSession && outcome != kFafModuleSetAside) {
        // Initiated again, the session fetches what it acquires.
        const int32_t aborted = qvK47API_Abort(h, nullptr);
        const int32_t initiated = aborted >= 0 ? qvK47API_Initiate(h, nullptr) : aborted;
        const FafFetched f = initiated >= 0 ? fafFetch(h, 2, 2, length)
                                            : FafFetched{initiated, testing_api::lastError(h), ""};
        if (f.status < 0 || !f.wrongRecord.empty()) {
            if (f.status >= 0)
                return kFafWrongRecord;
            if (f.error.find("kAuxTermSessionLeftHalfChangedAtFork") != std::string::npos)
                outcome = kFafRefusedSession;
            else {
                std::fprintf(stderr,
                             "not usable after an initiate (fetches before it:%s; abort %d, "
                             "initiate %d): %s\n",
                             earlier.c_str(), aborted, initiated, f.error.c_str());
                return kFafNotUsable;
            }
        }
    }
    if (qvK47API_CloseSession(h, nullptr) != 0)
        return kFafCloseFailed;
    uint64_t again = 0;
    if (!fafOpensAgain(module, again))
        return kFafNoReopen;
    return qvK47API_CloseSession(again, nullptr) == 0 ? outcome : kFafCloseFailed;
}

int fafChildren() {
    if (const char* n = std::getenv(kFafChildrenVariable))
        return std::atoi(n);
    return qvtest::rounds(3, 1);
}

} // namespace

// For each kind of call, a thread of the parent loops it on a module session
// while the process forks children, one at a time: none gets a record it did
// not ask for with success, every refusal says why, every close succeeds and
// the module opens again.
TEST_F(FetchAtFork, ChildrenOfAParentLoopingEachKindOfCall) {
    inAFreshProcess("ChildrenOfBusyParents");
}

TEST_F(FetchAtFork, DISABLED_ChildrenOfBusyParents) {
    qvtest::SimulatedModule module;
    FafCalibration calibration;
    calibration.fpga = calibration.module.openSession();
    ASSERT_EQ(fafOpenCalibration(calibration.fpga, calibration.session), 0)
        << testing_api::lastError(0);
    // A self-calibration date to read back (seconds since 1904 in the first half).
    ASSERT_EQ(qvK47Cal_SetSelfCalAdjustmentDateAndTemperature(calibration.session, 3870000000u, 0,
                                                              24.5, nullptr),
              0);
    gFafCalibration = &calibration;
    const int children = fafChildren();
    for (const FafParentCall& kind : kFafParentCalls) {
        SCOPED_TRACE(kind.name);
        uint64_t h = 0;
        ASSERT_EQ(fafOpen(module, h), 0) << testing_api::lastError(0);
        int64_t length = 0;
        ASSERT_TRUE(fafAcquire(h, length));
        if (kind.prepare)
            kind.prepare(h);
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::atomic<int> succeeded{0};
        std::thread looping([&] {
            while (!stop.load()) {
                if (kind.call(h, length) >= 0)
                    ++succeeded;
                ++calls;
            }
        });
        int tally[16] = {};
        for (int i = 0; i < children; ++i) {
            const int before = calls.load();
            qvtest::waitForThreads("the parent's thread to count another call",
                                   [&] { return calls.load() != before; });
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0)
                ::_exit(fafChild(h, length, module, kind.childToo));
            ASSERT_GT(pid, 0) << "the fork failed";
            qvtest::step();
            std::string how;
            const int code = testing_fork::waitForChild(pid, kFafChildBound, nullptr, &how);
            qvtest::step();
            EXPECT_GE(code, 0) << "child " << i << ": " << how;
            if (code >= 0 && code < 16)
                ++tally[code];
        }
        stop = true;
        looping.join();
        std::printf("%-22s children %d: used %d, fetches refused until initiate %d, session "
                    "refused %d, module set aside %d; wrong %d, silent %d, unusable %d, close "
                    "failed %d, no reopen %d\n",
                    kind.name, children, tally[kFafUsed], tally[kFafRefusedFetch],
                    tally[kFafRefusedSession], tally[kFafModuleSetAside], tally[kFafWrongRecord],
                    tally[kFafSilentRefusal],
                    tally[kFafNotUsable], tally[kFafCloseFailed], tally[kFafNoReopen]);
        std::printf("%-22s the parent's calls %d, succeeded %d\n", "", calls.load(),
                    succeeded.load());
        // A call that never succeeds would leave its kind untried.
        EXPECT_GT(succeeded.load(), 0);
        EXPECT_EQ(tally[kFafWrongRecord], 0);
        EXPECT_EQ(tally[kFafSilentRefusal], 0);
        EXPECT_EQ(tally[kFafNotUsable], 0);
        EXPECT_EQ(tally[kFafCloseFailed], 0);
        EXPECT_EQ(tally[kFafNoReopen], 0);
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
    }
    gFafCalibration = nullptr;
    EXPECT_EQ(qvK47Cal_CloseSession(calibration.session, nullptr), 0);
    EXPECT_EQ(QvFpgaDll_Close(calibration.fpga, QVFPGADLL_CLOSE_ATTRIBUTE), 0);
}
