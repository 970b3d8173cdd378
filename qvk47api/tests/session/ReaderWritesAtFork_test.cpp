// A child forked while a thread of its parent is inside a write that an
// operation which only reads makes of its session: the record timestamp
// cache's insert half done refuses the session with the reason, and it
// closes; a fetch's read positions moved are put back, and the child fetches
// on from where its parent's last finished fetch stopped. The thread is held
// there through the library's seam of those writes, so that the fork
// certainly meets it inside. Each case runs in a process of its own, bounded
// by its steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
#include "qvsdo/ScopeTypes.h"
#include "qvsdo/attributes/FetchParameterAttributes.h"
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

// A fetch from the read pointer moves the read positions of the channels it
// fetched; held there, its positions moved and the fetch not ended.
TEST_F(ReaderWritesAtFork, AChildPutsBackTheReadPositionsItsParentsFetchWasMoving) {
    inAFreshProcess("ForksInsideTheReadPositions");
}

TEST_F(ReaderWritesAtFork, DISABLED_ForksInsideTheReadPositions) {
    constexpr int32_t kRelativeTo = qvsdo::kFetchRelativeToId;
    constexpr auto kReadPointer = static_cast<int32_t>(qvsdo::FetchRelativeTo::ReadPointer);
    constexpr auto kStart = static_cast<int32_t>(qvsdo::FetchRelativeTo::Start);
    constexpr int32_t kNumSamples = qvsdo::kFetchNumSamplesId; // int64, -1: the whole record
    constexpr int64_t kStep = 100;
    constexpr const char* kName = "ReaderWritesPositions";
    testing_api::SimulatedSession open(kName);
    const uint64_t h = open.handle;
    int64_t length = 0;
    ASSERT_TRUE(acquireOneRecord(h, length));
    ASSERT_GE(length, 3 * kStep);
    // Every fetch moves the read positions: the whole record from its start
    // is fetched last, and each step of the read pointer compared with it.
    const auto readPointer = [h](int64_t samples) {
        return qvK47API_SetAttributeInt32(h, "", kRelativeTo, samples < 0 ? kStart : kReadPointer,
                                          nullptr) == 0 &&
               qvK47API_SetAttributeInt64(h, "", kNumSamples, samples, nullptr) == 0;
    };
    const auto isStep = [&](const Fetched& fetched, const Fetched& whole, int64_t from) {
        std::vector<double> values(static_cast<size_t>(length), 0.0);
        std::copy_n(whole.values.begin() + from, kStep, values.begin());
        values.push_back(static_cast<double>(kStep));
        return fetched.status == 0 && whole.status == 0 && fetched.values == values;
    };
    ASSERT_TRUE(readPointer(kStep));
    const Fetched first = fetchChannel0(h, length);
    ASSERT_EQ(first.status, 0) << testing_api::lastError(h);

    HeldInReaderWrite held("read positions", [&] { return fetchChannel0(h, length).status; });
    qvtest::step();
    EXPECT_TRUE(testing_fork::forkAndWait(kRwChildBound, [&]() -> int {
        const Fetched next = fetchChannel0(h, length);
        if (next.status != 0) {
            std::fprintf(stderr, "refused: %s\n", testing_api::lastError(h).c_str());
            return 1;
        }
        const Fetched after = fetchChannel0(h, length);
        const Fetched whole = readPointer(-1) ? fetchChannel0(h, length) : Fetched{};
        if (!isStep(next, whole, kStep) || !isStep(after, whole, 2 * kStep)) {
            std::fprintf(stderr, "the fetches did not go on from sample %lld\n",
                         static_cast<long long>(kStep));
            return 2;
        }
        if (qvK47API_CloseSession(h, nullptr) != 0)
            return 3;
        uint64_t again = 0;
        if (qvK47API_OpenSimulatedSession("", kName, QVK47_PRODUCT_ID_K47, &again, 0, nullptr) != 0) {
            std::fprintf(stderr, "reopen: %s\n", testing_api::lastError(0).c_str());
            return 4;
        }
        return qvK47API_CloseSession(again, nullptr) == 0 ? 0 : 5;
    }));
    EXPECT_EQ(held.result(), 0);
    const Fetched next = fetchChannel0(h, length);
    ASSERT_TRUE(readPointer(-1));
    const Fetched whole = fetchChannel0(h, length);
    EXPECT_TRUE(isStep(first, whole, 0));
    EXPECT_TRUE(isStep(next, whole, 2 * kStep));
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
