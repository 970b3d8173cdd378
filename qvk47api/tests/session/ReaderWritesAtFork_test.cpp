// A child forked while a thread of its parent is inside a write that an
// operation which only reads makes of its session (a fetch's read positions,
// the record timestamp cache) finds that write half done: the session is
// refused with the reason, and closes. The thread is held there through the
// library's seam of those writes, so that the fork certainly meets it
// inside. Each case runs in a process of its own, bounded by its steps.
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
#include "hardware/simulatedModule.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/HeldCall.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "qvsdo/session/ScopeSession.h"
#include "session/ApiSessions.h"
#include "session/HeldReaderWrite.h"
#include "session/DeviceApi.h"

namespace {

using namespace testing_reader_write;

constexpr std::chrono::seconds kRwStageBound{60};
constexpr std::chrono::seconds kRwChildBound{30};

/// The record time of record 0, asked of the session itself (the synchronisation
/// library's road to it).
int32_t rwRecordTime(uint64_t h) {
    qvsdo::ScopeSession* session = nullptr;
    qvK47API::deviceSessions().findSession(h, session);
    if (session == nullptr)
        return -1;
    const qvK47API::ScopeSessionPtr held(session);
    uint64_t numerator = 0, denominator = 0;
    try {
        return session->getRecordTimestamp(0, &numerator, &denominator, 5.0) ? 0 : -2;
    } catch (...) {
        return -3;
    }
}

class ReaderWritesAtFork : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(QV_UNDER_TSAN)
        GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
    }
    static void inAFreshProcess(const char* name) {
        EXPECT_EQ(testing_process::runDisabledTest("ReaderWritesAtFork", name, {}, kRwStageBound),
                  0);
    }

    /// Holds CALL inside the reader's write WHAT of session H and forks: the
    /// child must find H refused with the reason and close it; CALL, let go,
    /// succeeds.
    static void forkInside(const char* what, uint64_t h, std::function<int32_t()> call) {
        HeldInReaderWrite held(what, std::move(call));
        qvtest::step();
        EXPECT_TRUE(testing_fork::forkAndWait(kRwChildBound, [&] {
            int64_t length = 0;
            if (qvK47API_GetAttributeInt64(h, "", kActualRecordLength, &length, nullptr) >= 0) {
                std::fprintf(stderr, "the session was used after a half-done %s\n", what);
                return 1;
            }
            const std::string error = testing_api::lastError(h);
            if (error.find("kAuxTermSessionLeftHalfChangedAtFork") == std::string::npos) {
                std::fprintf(stderr, "refused without the reason: %s\n", error.c_str());
                return 2;
            }
            return qvK47API_CloseSession(h, nullptr) == 0 ? 0 : 3;
        }));
        EXPECT_EQ(held.result(), 0);
    }
};

} // namespace

// A fetch writes the read positions of the channels it fetched.
TEST_F(ReaderWritesAtFork, AFetchsReadPositionsHalfWrittenRefuseTheSession) {
    inAFreshProcess("ForksInsideTheReadPositions");
}

TEST_F(ReaderWritesAtFork, DISABLED_ForksInsideTheReadPositions) {
    testing_api::SimulatedSession open("ReaderWritesPositions");
    int64_t length = 0;
    ASSERT_TRUE(acquireOneRecord(open.handle, length));
    forkInside("read positions", open.handle, [&] { return fetchChannel0(open.handle, length).status; });
}

// A record's time, read from the module's timestamps once, is kept in the
// session's cache.
TEST_F(ReaderWritesAtFork, ATimestampCacheInsertHalfDoneRefusesTheSession) {
    inAFreshProcess("ForksInsideTheTimestampCache");
}

TEST_F(ReaderWritesAtFork, DISABLED_ForksInsideTheTimestampCache) {
    qvtest::SimulatedModule module;
    uint64_t h = 0;
    ASSERT_EQ(qvK47API_OpenSession("", module.resource(), "ReaderWritesTimes",
                                   module.bitfile().c_str(), true, 0, &h, 0, nullptr),
              0)
        << testing_api::lastError(0);
    int64_t length = 0;
    ASSERT_TRUE(acquireOneRecord(h, length));
    ASSERT_EQ(fetchChannel0(h, length).status, 0) << testing_api::lastError(h);
    forkInside("timestamp cache", h, [h] { return rwRecordTime(h); });
    EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
}
