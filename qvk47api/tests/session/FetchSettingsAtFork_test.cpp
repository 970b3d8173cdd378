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
#include "session/HeldReaderWrite.h"

namespace {

using namespace testing_reader_write;

constexpr std::chrono::seconds kFsStageBound{60};
constexpr std::chrono::seconds kFsChildBound{30};
// The offset the session holds, and the one the parent's thread writes.
constexpr int64_t kFsBefore = 0;
constexpr int64_t kFsWritten = 100;

int32_t fsSetOffset(uint64_t h, int64_t offset) {
    return qvK47API_SetAttributeInt64(h, "", kFetchOffset, offset, nullptr);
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
        ASSERT_TRUE(acquireOneRecord(h, length));
        ASSERT_EQ(fsSetOffset(h, kFsWritten), 0);
        const Fetched atWritten = fetchChannel0(h, length);
        ASSERT_EQ(fsSetOffset(h, kFsBefore), 0);
        const Fetched atBefore = fetchChannel0(h, length);
        ASSERT_EQ(atWritten.status, 0) << testing_api::lastError(h);
        ASSERT_EQ(atBefore.status, 0) << testing_api::lastError(h);
        ASSERT_NE(atWritten.values, atBefore.values);
        if (offsetWrittenFirst) {
            ASSERT_EQ(fsSetOffset(h, kFsWritten), 0);
        }

        HeldInReaderWrite held(what, [&call, h, length] { return call(h, length); });
        qvtest::step();
        EXPECT_TRUE(testing_fork::forkAndWait(kFsChildBound, [&]() -> int {
            const Fetched& first = expected == kFsBefore ? atBefore : atWritten;
            const Fetched& second = expected == kFsBefore ? atWritten : atBefore;
            int64_t offset = -1;
            if (qvK47API_GetAttributeInt64(h, "", kFetchOffset, &offset, nullptr) != 0) {
                std::fprintf(stderr, "refused: %s\n", testing_api::lastError(h).c_str());
                return 1;
            }
            if (offset != expected) {
                std::fprintf(stderr, "the offset read %lld\n", static_cast<long long>(offset));
                return 2;
            }
            const Fetched fetched = fetchChannel0(h, length);
            if (fetched.status != 0 || fetched.values != first.values) {
                std::fprintf(stderr, "the fetch at the offset: %d %s\n", fetched.status,
                             testing_api::lastError(h).c_str());
                return 3;
            }
            const int64_t other = expected == kFsBefore ? kFsWritten : kFsBefore;
            const Fetched again = fsSetOffset(h, other) == 0 ? fetchChannel0(h, length) : Fetched{};
            if (again.status != 0 || again.values != second.values) {
                std::fprintf(stderr, "the fetch at the child's offset: %d %s\n", again.status,
                             testing_api::lastError(h).c_str());
                return 4;
            }
            return qvK47API_CloseSession(h, nullptr) == 0 ? 0 : 5;
        }));
        EXPECT_EQ(held.result(), 0);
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
        "fetch rules", true, [](uint64_t h, int64_t length) { return fetchChannel0(h, length).status; },
        kFsWritten);
}
