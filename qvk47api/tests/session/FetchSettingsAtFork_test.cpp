// A child forked while a thread of its parent is inside the write of a fetch
// setting (here the fetch offset), or inside the run of the fetch rules that
// follows one, keeps the session: the write is put back (the call had not
// returned), the rules run again, and the child's fetches give what a fetch
// with those settings gives, also after the child changes the setting
// itself. The thread is held there through the library's seam of those
// writes, so that the fork certainly meets it inside. Each case runs in a
// process of its own, bounded by its steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "atat/ReaderWrites.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/HeldCall.h"
#include "qvK47API.h"
#include "session/ApiSessions.h"

namespace {

constexpr std::chrono::seconds kFsStageBound{60};
constexpr std::chrono::seconds kFsChildBound{30};
constexpr int32_t kFsNumberOfRecords = 1150001;   // int64
constexpr int32_t kFsMinNumberOfPoints = 1250009; // int64
constexpr int32_t kFsMinSampleRate = 1150009;     // double
constexpr int32_t kFsActualRecordLength = 1250008;
constexpr int32_t kFsFetchDataType = 1150502; // 8: scaled
constexpr int32_t kFsChannelEnabled = 1250005;
constexpr int32_t kFsFetchSelected = 1150501;
constexpr int32_t kFsFetchOffset = 1150078; // int64
// The offset the session holds, and the one the parent's thread writes.
constexpr int64_t kFsBefore = 0;
constexpr int64_t kFsWritten = 100;

std::atomic<const char*> gFsHeldAt{nullptr};
std::atomic<qvtest::HeldCall*> gFsHeld{nullptr};

void fsSeam(const char* what) {
    const char* wanted = gFsHeldAt.load();
    if (wanted == nullptr || std::strcmp(what, wanted) != 0)
        return;
    gFsHeldAt = nullptr; // once
    if (qvtest::HeldCall* held = gFsHeld.load())
        held->pause();
}

::testing::AssertionResult fsAcquire(uint64_t h, int64_t& length) {
    const bool done =
        qvK47API_SetAttributeInt64(h, "", kFsNumberOfRecords, 1, nullptr) == 0 &&
        qvK47API_SetAttributeInt64(h, "", kFsMinNumberOfPoints, 600, nullptr) == 0 &&
        qvK47API_SetAttributeDouble(h, "", kFsMinSampleRate, 1.0e8, nullptr) == 0 &&
        qvK47API_SetAttributeBoolean(h, "0", kFsChannelEnabled, true, nullptr) == 0 &&
        qvK47API_SetAttributeBoolean(h, "1", kFsChannelEnabled, false, nullptr) == 0 &&
        qvK47API_SetAttributeBoolean(h, "0", kFsFetchSelected, true, nullptr) == 0 &&
        qvK47API_SetAttributeInt32(h, "", kFsFetchDataType, 8, nullptr) == 0 &&
        qvK47API_Commit(h, nullptr) == 0 && qvK47API_Initiate(h, nullptr) == 0 &&
        qvK47API_GetAttributeInt64(h, "", kFsActualRecordLength, &length, nullptr) == 0;
    return done ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << testing_api::lastError(h);
}

// What a fetch of channel 0 gives: its samples and, last, the count.
struct FsFetched {
    int32_t status = -1;
    std::vector<double> values;
};

FsFetched fsFetch(uint64_t h, int64_t length) {
    FsFetched out;
    out.values.assign(static_cast<size_t>(length), 0.0);
    qvK47API_WaveformInfo info{};
    uint64_t buffers[1] = {reinterpret_cast<uint64_t>(out.values.data())};
    void* infos[1] = {&info};
    out.status = qvK47API_Fetch(h, buffers, infos, 5.0, nullptr);
    out.values.push_back(static_cast<double>(info.actualSamples));
    return out;
}

int32_t fsSetOffset(uint64_t h, int64_t offset) {
    return qvK47API_SetAttributeInt64(h, "", kFsFetchOffset, offset, nullptr);
}

class FetchSettingsAtFork : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(QV_UNDER_TSAN)
        GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
    }
    static void inAFreshProcess(const char* name) {
        EXPECT_EQ(testing_process::runDisabledTest("FetchSettingsAtFork", name, {}, kFsStageBound),
                  0);
    }

    /// Holds CALL inside WHAT on a simulated session whose record was fetched
    /// at both offsets, and forks: the child must read the offset EXPECTED,
    /// fetch what a fetch at it gives, write the other offset and fetch what
    /// a fetch at that one gives, and close. CALL, let go, succeeds.
    static void forkInside(const char* what, bool offsetWrittenFirst,
                           std::function<int32_t(uint64_t, int64_t)> call, int64_t expected) {
        testing_api::SimulatedSession open("FetchSettingsAtFork");
        const uint64_t h = open.handle;
        int64_t length = 0;
        ASSERT_TRUE(fsAcquire(h, length));
        ASSERT_EQ(fsSetOffset(h, kFsWritten), 0);
        const FsFetched atWritten = fsFetch(h, length);
        ASSERT_EQ(fsSetOffset(h, kFsBefore), 0);
        const FsFetched atBefore = fsFetch(h, length);
        ASSERT_EQ(atWritten.status, 0) << testing_api::lastError(h);
        ASSERT_EQ(atBefore.status, 0) << testing_api::lastError(h);
        ASSERT_NE(atWritten.values, atBefore.values);
        if (offsetWrittenFirst) {
            ASSERT_EQ(fsSetOffset(h, kFsWritten), 0);
        }

        atat::detail::readerWriteSeam = &fsSeam;
        auto held = std::make_unique<qvtest::HeldCall>([&, what](qvtest::HeldCall& self) {
            gFsHeld = &self;
            gFsHeldAt = what;
            return call(h, length);
        });
        held->waitUntilHeld();
        qvtest::step();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const FsFetched& first = expected == kFsBefore ? atBefore : atWritten;
            const FsFetched& second = expected == kFsBefore ? atWritten : atBefore;
            int64_t offset = -1;
            if (qvK47API_GetAttributeInt64(h, "", kFsFetchOffset, &offset, nullptr) != 0) {
                std::fprintf(stderr, "refused: %s\n", testing_api::lastError(h).c_str());
                ::_exit(1);
            }
            if (offset != expected) {
                std::fprintf(stderr, "the offset read %lld\n", static_cast<long long>(offset));
                ::_exit(2);
            }
            const FsFetched fetched = fsFetch(h, length);
            if (fetched.status != 0 || fetched.values != first.values) {
                std::fprintf(stderr, "the fetch at the offset: %d %s\n", fetched.status,
                             testing_api::lastError(h).c_str());
                ::_exit(3);
            }
            const int64_t other = expected == kFsBefore ? kFsWritten : kFsBefore;
            const FsFetched again = fsSetOffset(h, other) == 0 ? fsFetch(h, length) : FsFetched{};
            if (again.status != 0 || again.values != second.values) {
                std::fprintf(stderr, "the fetch at the child's offset: %d %s\n", again.status,
                             testing_api::lastError(h).c_str());
                ::_exit(4);
            }
            ::_exit(qvK47API_CloseSession(h, nullptr) == 0 ? 0 : 5);
        }
        ASSERT_GT(pid, 0) << "the fork failed";
        std::string how;
        const int code = testing_fork::waitForChild(pid, kFsChildBound, nullptr, &how);
        qvtest::step();
        EXPECT_EQ(code, 0) << (code < 0 ? how : "the child failed at step " + std::to_string(code));
        EXPECT_EQ(held->result(), 0);
        gFsHeld = nullptr;
        atat::detail::readerWriteSeam = nullptr;
    }
};

} // namespace

// The write of the offset stored, the call not yet returned: the child has
// the offset as it was.
TEST_F(FetchSettingsAtFork, AChildPutsBackAFetchSettingItsParentsThreadWasWriting) {
    inAFreshProcess("ForksInsideAFetchSettingsWrite");
}

TEST_F(FetchSettingsAtFork, DISABLED_ForksInsideAFetchSettingsWrite) {
    forkInside(
        "fetch setting", false, [](uint64_t h, int64_t) { return fsSetOffset(h, kFsWritten); },
        kFsBefore);
}

// The offset written with success, a fetch inside the rules computed from it.
TEST_F(FetchSettingsAtFork, AChildRunsAgainTheFetchRulesItsParentsThreadWasRunning) {
    inAFreshProcess("ForksInsideTheFetchRules");
}

TEST_F(FetchSettingsAtFork, DISABLED_ForksInsideTheFetchRules) {
    forkInside(
        "fetch rules", true, [](uint64_t h, int64_t length) { return fsFetch(h, length).status; },
        kFsWritten);
}
