/*
 * Checks which records a fetch asks the device for, and what it does to the session's state. A
 * fetch needs an initiated session. With timeout 0 it cuts the request down to what the
 * acquisition has so far, and it fails if nothing is left. Device flags then become warnings of
 * the call, whereas a stalled fetch aborts the acquisition and makes the session forget its
 * commit. The scripted hardware supplies progress and faults and logs the requests for the tests
 * to compare.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "helpers/PayloadJson.h"
#include "qvsdo/attributes/FetchCacheInvalidAttribute.h"
#include "qvsdo/session/OperationsSession.h"

namespace {

using qvsdo::FetchRelativeTo;
using testing_operations::FetchBuffers;
using testing_operations::kFetchRelativeTo;
using testing_operations::kHorzNumRecords;
using testing_operations::OperationsSession;
using testing_payload::catchStatus;
using testing_payload::Payload;

constexpr int32_t kHorzMinNumPts = 1250009;
constexpr int32_t kFetchOffset = 1150078;
constexpr int32_t kFetchRecordNumber = 1150079;

/// A session acquiring five records of 1000 points, started.
struct FiveRecords : OperationsSession {
    // The settings come before initiate, so the acquisition starts with them; both channels are
    // selected for fetching.
    explicit FiveRecords(FetchRelativeTo relativeTo = FetchRelativeTo::Pretrigger) {
        set<long>(kHorzNumRecords, "", 5);
        set<long>(kHorzMinNumPts, "", 1000);
        set<int>(kFetchRelativeTo, "", static_cast<int>(relativeTo));
        selectBothChannels();
        session->initiate();
    }
    void fetch(double timeout) {
        // Built anew for each call, so the buffers match the current fetch settings.
        FetchBuffers b(*session);
        b.fetch(*session, timeout);
        // Reached only when the fetch returns; after an exception the member keeps its old value.
        samplesPerRecord = b.samplesPerRecord;
    }
    /// Points fetched per record (the requests of one record cover its channels).
    std::map<uint64_t, uint64_t> fetched() const {
        // Requests for the same record overwrite each other, so the map's size counts distinct
        // records and not requests.
        std::map<uint64_t, uint64_t> points;
        for (const auto& [record, n] : hardware->fetches)
            points[record] = n;
        return points;
    }
    uint64_t samplesPerRecord = 0;
};

TEST(ScopeSessionFetch, IsRefusedBeforeAnyInitiateAndAfterAnUncommit) {
    OperationsSession s;
    s.selectBothChannels();
    // The fetch settings can be verified, and the buffers sized, before the session was ever
    // started.
    FetchBuffers b(*s.session);
    auto fetch = [&] { b.fetch(*s.session, 1.0); };
    auto [code, json] = catchStatus(fetch);
    EXPECT_EQ(static_cast<uint32_t>(code), 0xBFFA402Au);
    const Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"),
              "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 42L)");
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");

    s.session->initiate();
    EXPECT_NO_THROW(fetch());
    s.session->uncommit();
    // The same buffers were accepted a moment ago, so the refusal comes from the uncommitted state
    // alone.
    EXPECT_EQ(static_cast<uint32_t>(catchStatus(fetch).first), 0xBFFA402Au);
    EXPECT_TRUE(s.mutexIsFree());
}

struct TrimCase {
    const char* name;
    FetchRelativeTo relativeTo;
    uint64_t available;
    bool hasData;
    std::map<uint64_t, uint64_t> expected; ///< record -> points; 0 stands for the whole record
};

TEST(ScopeSessionFetch, WithoutWaitingOnlyRecordsStartedAreFetchedAndTheLastIsCapped) {
    // Records 0 and 1 are complete, 2 is the first incomplete one, and 3 and 4 are never expected.
    // Record 2 is cut to its 10 available points. With none available it is dropped for trigger
    // and pretrigger but kept for start, and without data it is dropped even though 10 points are
    // reported.
    const TrimCase cases[] = {
        {"record 2 has points", FetchRelativeTo::Pretrigger, 10, true, {{0, 0}, {1, 0}, {2, 10}}},
        {"trigger-relative, record 2 empty", FetchRelativeTo::Trigger, 0, true, {{0, 0}, {1, 0}}},
        {"pretrigger-relative, record 2 empty", FetchRelativeTo::Pretrigger, 0, true,
         {{0, 0}, {1, 0}}},
        {"start-relative, record 2 empty", FetchRelativeTo::Start, 0, true,
         {{0, 0}, {1, 0}, {2, 0}}},
        {"record 2 without data", FetchRelativeTo::Start, 10, false, {{0, 0}, {1, 0}}},
    };
    for (const TrimCase& c : cases) {
        FiveRecords s(c.relativeTo);
        s.hardware->acquired = 2;
        s.hardware->pointsAvailable = c.available;
        s.hardware->recordHasData = c.hasData;
        s.fetch(0.0);
        // Makes sure that a record cut to 10 points can be told from a whole one.
        ASSERT_GT(s.samplesPerRecord, 10u);
        std::map<uint64_t, uint64_t> expected = c.expected;
        // Only the complete records get the full length filled in. The number for record 2 is
        // taken literally, so its 0 in the start-relative case means a request for 0 points.
        for (auto& [record, points] : expected)
            if (record < 2)
                points = s.samplesPerRecord;
        EXPECT_EQ(s.fetched(), expected) << c.name;
        // The points of the first incomplete record were asked for.
        ASSERT_EQ(s.hardware->availableQueries.size(), 1u) << c.name;
        EXPECT_EQ(std::get<0>(s.hardware->availableQueries[0]), 2u) << c.name;
        // The availability query carries the fetch's own reference, as its number.
        EXPECT_EQ(std::get<1>(s.hardware->availableQueries[0]),
                  static_cast<uint32_t>(c.relativeTo))
            << c.name;
    }
}

TEST(ScopeSessionFetch, NothingIsTrimmedWhenEveryRecordIsCompleteOrTheFetchWaits) {
    // In the first pair all five records are complete, so timeout 0 has nothing to cut. In the
    // second only two are, but a timeout of 1.0 allows waiting for the rest.
    for (const auto& [acquired, timeout] : {std::pair<uint64_t, double>{5, 0.0}, {2, 1.0}}) {
        FiveRecords s;
        s.hardware->acquired = acquired;
        s.fetch(timeout);
        EXPECT_EQ(s.fetched().size(), 5u) << acquired;
        // The last record is requested at full length, also when only two records are complete.
        EXPECT_EQ(s.fetched().at(4), s.samplesPerRecord);
        EXPECT_TRUE(s.hardware->availableQueries.empty());
    }
}

TEST(ScopeSessionFetch, AllTrimmedFailsBeforeTheStatusCheck) {
    FiveRecords s(FetchRelativeTo::Trigger);
    qvsdo::ThreadWarningRecord record;
    // No record is complete, and the fetch does not wait, so every record is cut from the request.
    s.hardware->acquired = 0;
    s.hardware->status.frontEndNotAlive = true;
    // Reset after the start, so that only reads made by the fetch count.
    s.hardware->statusReads = 0;
    s.session->resetThreadWarnings(record);
    const auto [code, json] = catchStatus([&] { s.fetch(0.0); });
    EXPECT_EQ(static_cast<uint32_t>(code), 0xBFFA4016u);
    EXPECT_EQ(Payload(json.c_str()).member("error_constant"),
              "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 22L)");
    // The raised flag must leave no trace: the status is not read and the call has no warning.
    EXPECT_EQ(s.hardware->statusReads, 0);
    EXPECT_EQ(s.session->takeThreadWarnings(record, nullptr), 0);
    EXPECT_TRUE(s.hardware->fetches.empty());
}

TEST(ScopeSessionFetch, DeviceStatusBecomesTheCallsWarningAndTheFetchCacheIsValid) {
    FiveRecords s;
    qvsdo::ThreadWarningRecord record;
    s.hardware->acquired = 5;
    // Set to true by hand, so the false read at the end shows that the fetch cleared it.
    s.set<bool>(qvsdo::kFetchCacheInvalidId, "", true);
    s.hardware->status.recommitRequired = true; // an error flag: still only a warning here
    s.session->resetThreadWarnings(record);
    s.fetch(0.0);
    // The code keeps its negative error form, yet the fetch returned normally with all five
    // records.
    EXPECT_EQ(static_cast<uint32_t>(s.session->takeThreadWarnings(record, nullptr)), 0xBFFA830Du);
    EXPECT_EQ(s.fetched().size(), 5u);
    EXPECT_FALSE(s.get<bool>(qvsdo::kFetchCacheInvalidId));
}

TEST(ScopeSessionFetch, AStallStopsTheAcquisitionDropsToVerifiedAndPropagates) {
    FiveRecords s;
    s.hardware->acquired = 5;
    s.hardware->stallAtRecord = 1;
    // Emptied after the start, so the first entry is the first thing the failing fetch did to the
    // device.
    s.hardware->control.clear();
    const int programmed = s.hardware->channelCommits;
    EXPECT_THROW(s.fetch(1.0), qvsdo::FetchStalledException);
    EXPECT_EQ(s.fetched().size(), 1u); // record 0 went through
    // Stopped at once (the uncommit of a running session stops it again).
    ASSERT_FALSE(s.hardware->control.empty());
    EXPECT_EQ(s.hardware->control[0], "abort");
    // State 2 is below the 4 that a successful commit leaves.
    EXPECT_EQ(s.state(), 2);
    EXPECT_TRUE(s.mutexIsFree());

    // The committed state was forgotten: the next commit programs every channel again.
    s.session->commit();
    // One programming from the start and one from this commit. Had the committed state been kept,
    // an unchanged session would program nothing and the count would stay the same.
    EXPECT_EQ(s.hardware->channelCommits, 2 * programmed);
}

TEST(ScopeSessionFetch, PointsDoneAskTheFirstFetchedRecordFromTheReadPointerAsFromTheStart) {
    OperationsSession s;
    s.hardware->pointsAvailable = 123;
    // The device would report 123 points, but before the start the getter answers 0 without asking
    // it.
    EXPECT_EQ(s.get<double>(qvsdo::kPointsDoneId), 0.0); // not initiated
    EXPECT_TRUE(s.hardware->availableQueries.empty());

    s.set<long>(kHorzNumRecords, "", 5);
    s.set<long>(kFetchRecordNumber, "", 2);
    s.set<long>(kFetchOffset, "", 7);
    s.set<int>(kFetchRelativeTo, "", static_cast<int>(FetchRelativeTo::ReadPointer));
    s.session->initiate();
    EXPECT_EQ(s.get<double>(qvsdo::kPointsDoneId), 123.0);
    // Read positions start at 0 after an initiate.
    using Query = std::tuple<uint64_t, uint32_t, uint64_t>;
    // A query holds the record, the reference number and the offset. With the read position at 0,
    // the offset of 7 arrives unchanged.
    EXPECT_EQ(s.hardware->availableQueries, (std::vector<Query>{{2, 482, 7}}));
}

} // namespace
