/*
 * Checks record timestamps and the alignment of fetched records to a reference session. A record's
 * time is kept as a reduced fraction of timebase periods and cached until the next initiate. It
 * comes from the own device when the reference key is the session's own, and otherwise from the
 * synchronisation client. During a fetch that time, negated and divided by the sample interval,
 * becomes a whole-sample correction given to the device. The scripted hardware logs timeouts,
 * adjustments and fetches, and the tests read those logs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/numeric/conversion/converter_policies.hpp>

#include "ajelch/AJELClient.h"
#include "helpers/PayloadJson.h"
#include "helpers/SynxStandIns.h"
#include "qvsdo/session/OperationsSession.h"

namespace {

using qvsdo::FetchRelativeTo;
using testing_operations::kSynxKey;
using testing_operations::kFetchRelativeTo;
using testing_operations::kHorzNumRecords;
using testing_operations::OperationsSession;
using testing_payload::catchStatus;
using testing_payload::Payload;

constexpr int32_t kTicksPerPeriod = 8546;
constexpr int32_t kTimebaseRate = 10735;
// Holds the key of the session whose times align the records: the session's own key asks its own
// device, another key asks the synchronisation library, and 0 switches alignment off.
constexpr int32_t kReferenceSession = 8634;
constexpr int32_t kAlignRecords = 8637;

/// A started session with c = 1 tick per period; the rules give f = 125 MHz.
struct Started : OperationsSession {
    // The two checks pin the values behind the fractions below: 1 tick at 125 MHz makes a period
    // of 8 ns.
    Started() {
        session->initiate();
        EXPECT_EQ(get<unsigned int>(kTicksPerPeriod), 1u);
        EXPECT_EQ(get<double>(kTimebaseRate), 125e6);
    }
    // Returns false when the record has no time. On success the fraction is in the members below.
    bool timestamp(int32_t record, double timeout = 1.0) {
        return session->getRecordTimestamp(record, &numerator, &denominator, timeout);
    }
    uint64_t numerator = 0;
    uint64_t denominator = 0;
};

TEST(RecordTimestamps, AreReducedFractionsReadOncePerRecordUntilTheNextInitiate) {
    Started s;
    // Maps a record number to its time in seconds; a record not listed has no time.
    s.hardware->recordTimes = {{3, 2.5e-6}};
    // 2.5e-6 s x 10^15 = 2500000000 over (1 / 125e6) x 1 x 10^15 = 8000000, reduced.
    ASSERT_TRUE(s.timestamp(3));
    // 2500000000 / 8000000 is 312.5 periods, or 625 / 2.
    EXPECT_EQ(s.numerator, 625u);
    EXPECT_EQ(s.denominator, 2u);
    // The way back to seconds also flips the sign: 625 / 2 x 8 ns is 2.5 us, returned as -2.5e-6.
    EXPECT_EQ(s.session->recordTimeSeconds(625, 2), -2.5e-6);

    s.hardware->recordTimes[3] = 7.0; // the cache answers
    ASSERT_TRUE(s.timestamp(3));
    EXPECT_EQ(s.numerator, 625u);
    // The device logs one timeout per request, so the log's size counts the reads that got past
    // the cache.
    EXPECT_EQ(s.hardware->timestampTimeouts.size(), 1u);

    // A record without a time is not cached.
    EXPECT_FALSE(s.timestamp(4));
    EXPECT_FALSE(s.timestamp(4));
    EXPECT_EQ(s.hardware->timestampTimeouts.size(), 3u);

    // Starting again drops the cached fraction, so the 7.0 set above is read only now.
    s.session->initiate();
    ASSERT_TRUE(s.timestamp(3));
    EXPECT_EQ(s.hardware->timestampTimeouts.size(), 4u);
    EXPECT_EQ(s.numerator, 875000000u); // 7 s: 7 x 10^15 / 8000000 over 1
    EXPECT_EQ(s.denominator, 1u);
}

TEST(RecordTimestamps, TheTimeOutInMillisecondsMustFitASigned32BitCount) {
    Started s;
    enum Outcome { Passes, PositiveOverflow, NegativeOverflow };
    struct Case {
        double seconds;
        Outcome outcome;
        uint32_t deviceTimeout; ///< what the device is given when it passes
    };
    // Seconds are multiplied by 1000 and rounded up before the range check. That shifts both
    // limits: 2147483646.5 ms still becomes the largest value, and -2147483648.5 ms becomes the
    // smallest. Of the negative counts here, -1 reaches the device as 0xFFFFFFFF and -2147483648
    // as 0.
    const Case cases[] = {
        {2147483.6465, Passes, 2147483647u},  // ceil: 2147483647
        {2147483.6475, PositiveOverflow, 0},  // 2147483648
        {-2147483.6485, Passes, 0},           // -2147483648: does not wait
        {-2147483.6495, NegativeOverflow, 0}, // -2147483649
        {-0.001, Passes, 0xFFFFFFFFu},        // -1: waits for ever
        {0.0101, Passes, 11u},
    };
    for (const Case& c : cases) {
        s.hardware->timestampTimeouts.clear();
        switch (c.outcome) {
        case Passes:
            // Record 1 has no scripted time, so the result is false and nothing is cached. Each
            // passing case therefore reaches the device again.
            EXPECT_FALSE(s.timestamp(1, c.seconds)) << c.seconds;
            EXPECT_EQ(s.hardware->timestampTimeouts, std::vector<uint32_t>{c.deviceTimeout})
                << c.seconds;
            break;
        case PositiveOverflow:
            EXPECT_THROW(s.timestamp(1, c.seconds), boost::numeric::positive_overflow);
            break;
        case NegativeOverflow:
            EXPECT_THROW(s.timestamp(1, c.seconds), boost::numeric::negative_overflow);
            break;
        }
    }
    // The overflow exceptions must have released the session's mutex on their way out.
    EXPECT_TRUE(s.mutexIsFree());
}

TEST(RecordTimestamps, ANegativeTimeIsRefusedAndAZeroOverZeroFractionIsStoredAsZeroOverOne) {
    Started s;
    s.hardware->recordTimes = {{1, -1e-6}, {2, 0.0}};
    const auto [code, json] = catchStatus([&] { s.timestamp(1); });
    EXPECT_EQ(static_cast<uint32_t>(code), 0xBFFA0010u);
    const auto entries = Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, "record time");
    EXPECT_EQ(entries[1].usage, "kUsageTypeInvalidValue");
    // The refused value is reported in scaled form: -1e-6 s x 10^15 is -1e9.
    EXPECT_EQ(std::stod(entries[1].value), -1e9);

    // With 0 ticks per period the period is 0 as well.
    s.set<unsigned int>(kTicksPerPeriod, "", 0u);
    // Record 2 is at time 0, so both sides of the fraction are 0. Storing 0 / 1 keeps the
    // denominator usable as a divisor.
    ASSERT_TRUE(s.timestamp(2));
    EXPECT_EQ(s.numerator, 0u);
    EXPECT_EQ(s.denominator, 1u);
}

/// Another session's reference timestamps as the synchronisation library
/// delivers them after `pollsBeforeAnswer` polls.
class ScriptedClient : public ajelch::AJELClient {
public:
    uint64_t numerator = 0;
    uint64_t denominator = 1;
    int pollsBeforeAnswer = 0;
    int polls = 0;
    std::vector<uint32_t> keys;

    void registerSession(uint32_t) override {}
    void unregisterSession() override {}
    uint32_t registerSessionGetKey() override { return 0; }
    uint32_t getSessionKey() override { return 0; }
    // Returns 0 for not yet and 1 once the fraction is written. The poll count runs over the
    // client's whole life, not per record, so only the first record asked for sees misses. Every
    // poll logs its key, the missed ones too.
    uint32_t getRefTimestamp(uint32_t key, uint32_t, void* n, void* d) override {
        keys.push_back(key);
        if (polls++ < pollsBeforeAnswer)
            return 0;
        *static_cast<uint64_t*>(n) = numerator;
        *static_cast<uint64_t*>(d) = denominator;
        return 1;
    }
};

/// Three records aligned to a reference session, started.
struct Aligned : OperationsSession {
    // By default the session is its own reference. All settings are made before the start, and the
    // buffers come after it because their number follows from the fetch settings: 3 records x 2
    // channels make 6.
    explicit Aligned(FetchRelativeTo relativeTo, uint32_t reference = kSynxKey,
                     bool align = true) {
        set<long>(kHorzNumRecords, "", 3);
        set<int>(kFetchRelativeTo, "", static_cast<int>(relativeTo));
        selectBothChannels();
        set<bool>(kAlignRecords, "", align);
        set<unsigned int>(kReferenceSession, "", reference);
        session->initiate();
        hardware->acquired = 3;
        buffers.emplace(*session);
        interval = buffers->sampleInterval;
    }
    void fetch(double timeout = -1.0) { buffers->fetch(*session, timeout); }
    std::optional<testing_operations::FetchBuffers> buffers;
    double interval = 0.0;
};

TEST(RecordAlignment, TriggerRelativeRecordsMoveByTheReferenceTimeOncePerAcquisition) {
    Aligned s(FetchRelativeTo::Trigger);
    // Record times of 10.5 and 3.25 sample intervals: corrections of -10 and -3.
    s.hardware->recordTimes = {{0, 10.5 * s.interval}, {1, 3.25 * s.interval}, {2, 0.0}};
    s.fetch();
    using Adjustment = std::tuple<uint64_t, int64_t, uint32_t>;
    // Each tuple is the record, the correction in whole samples and a third value that is
    // 0xFFFFFFFF here and 0 for start-relative records. Corrections are rounded up, so -10.5
    // becomes -10 and -3.25 becomes -3. Record 2 is already in place and still gets its correction
    // of 0.
    const std::vector<Adjustment> expected = {
        {0, -10, 0xFFFFFFFFu}, {1, -3, 0xFFFFFFFFu}, {2, 0, 0xFFFFFFFFu}};
    EXPECT_EQ(s.hardware->adjustments, expected);

    s.fetch(); // already applied in this acquisition
    EXPECT_EQ(s.hardware->adjustments, expected);

    s.session->initiate(); // a new acquisition corrects again
    s.fetch();
    // Three from the first acquisition and three from the second; the repeated fetch in between
    // added none.
    EXPECT_EQ(s.hardware->adjustments.size(), 6u);
}

TEST(RecordAlignment, ATriggerRelativeTimeThatDoesNotComeFailsAndOtherRecordsGoOn) {
    {
        Aligned s(FetchRelativeTo::Trigger);
        // Only record 0 has a time. It is corrected, then record 1 ends the fetch, which leaves
        // one adjustment.
        s.hardware->recordTimes = {{0, 0.0}};
        const auto [code, json] = catchStatus([&] { s.fetch(1.0); });
        EXPECT_EQ(static_cast<uint32_t>(code), 0xBFFA2003u);
        EXPECT_EQ(Payload(json.c_str()).member("error_constant"),
                  "((((-2147483647L-1) + 0x3FFA0000L) + 0x2000)+0x0003L)");
        EXPECT_EQ(s.hardware->adjustments.size(), 1u);
    }
    {
        // Relative to the start a missing time changes nothing and is asked without waiting.
        Aligned s(FetchRelativeTo::Start);
        s.hardware->recordTimes = {{1, 2.0 * s.interval}};
        s.fetch();
        ASSERT_EQ(s.hardware->adjustments.size(), 1u);
        EXPECT_EQ(s.hardware->adjustments[0], std::make_tuple(uint64_t{1}, int64_t{-2}, 0u));
        // One request per record, each with timeout 0 although the fetch itself was called with
        // -1.0.
        EXPECT_EQ(s.hardware->timestampTimeouts, (std::vector<uint32_t>{0, 0, 0}));
        // Records 0 and 2 are fetched as well, just without a correction.
        EXPECT_EQ(s.hardware->fetches.size(), 3u);
    }
}

TEST(RecordAlignment, NothingIsAlignedWhenSwitchedOffWithoutReferenceOrOnTheSimulatedDevice) {
    struct Case {
        const char* name;
        bool align;
        uint32_t reference;
        bool simulated;
    };
    // Each case changes one condition from the setup that does align, so each one alone must be
    // enough to prevent it.
    const Case cases[] = {
        {"8637 false", false, kSynxKey, false},
        {"no reference", true, 0, false},
        {"simulated device", true, kSynxKey, true},
    };
    for (const Case& c : cases) {
        Aligned s(FetchRelativeTo::Trigger, c.reference, c.align);
        s.hardware->simulatedAlignment = c.simulated;
        s.fetch();
        EXPECT_TRUE(s.hardware->adjustments.empty()) << c.name;
        // The record times are not even asked for, and the fetch still covers all three records.
        EXPECT_TRUE(s.hardware->timestampTimeouts.empty()) << c.name;
        EXPECT_EQ(s.hardware->fetches.size(), 3u) << c.name;
    }
}

TEST(RecordAlignment, AnotherReferenceSessionIsPolledThroughTheSynchronisationLibrary) {
    {
        // Without the library the time is never available.
        Aligned s(FetchRelativeTo::Trigger, 5);
        EXPECT_EQ(static_cast<uint32_t>(catchStatus([&] { s.fetch(1.0); }).first), 0xBFFA2003u);
        // Starts as true, so a false afterwards must have been written by the call.
        bool ok = true;
        s.session->getSynxRecordTime(0, 0, &ok);
        EXPECT_FALSE(ok);
    }
    Aligned s(FetchRelativeTo::Trigger, 5);
    auto client = std::make_unique<ScriptedClient>();
    // Taken before the move below hands the client to the session, so that the test can still read
    // its log.
    ScriptedClient& polled = *client;
    // 625/2 periods of 8 ns: 2.5 us.
    polled.numerator = 625;
    polled.denominator = 2;
    polled.pollsBeforeAnswer = 2;
    s.session->setSynxClient(std::move(client));
    s.fetch();
    EXPECT_EQ(polled.keys.size(), 3u + 2u); // one answer per record, the first after two misses
    EXPECT_EQ(polled.keys.at(0), 5u);
    EXPECT_TRUE(s.hardware->timestampTimeouts.empty()); // the own device is not asked
    // -2.5 us at 1 MS/s: -2.5 samples, rounded up.
    ASSERT_EQ(s.interval, 1e-6);
    ASSERT_EQ(s.hardware->adjustments.size(), 3u);
    EXPECT_EQ(std::get<1>(s.hardware->adjustments[0]), -2);

    // The answer went into the cache.
    bool ok = false;
    EXPECT_EQ(s.session->getSynxRecordTime(0, 0, &ok), -2.5e-6);
    EXPECT_TRUE(ok);
    // Still the five polls of the fetch: the query above was answered without the client.
    EXPECT_EQ(polled.keys.size(), 5u);
}

TEST(RecordAlignment, TheSynchronisationLibrarysReferenceTimestampsAlignTheRecords) {
    // Declared before the session, so it exists when the session is built and outlives it.
    testing_synx::SynxLibrary library;
    Aligned s(FetchRelativeTo::Trigger, 5);
    ASSERT_EQ(s.session->getSynxClient().getSessionKey(), kSynxKey); // registered
    // 625/2 periods of 8 ns: 2.5 us, at 1 MS/s -2.5 samples, rounded up.
    for (uint32_t record = 0; record < 3; ++record)
        library.setRefTimestamp(5, record, 625, 2);
    s.fetch();
    ASSERT_EQ(s.interval, 1e-6);
    ASSERT_EQ(s.hardware->adjustments.size(), 3u);
    EXPECT_EQ(std::get<1>(s.hardware->adjustments[0]), -2);
    EXPECT_TRUE(s.hardware->timestampTimeouts.empty()); // the own device is not asked
    const auto log = library.log();
    // The log gives the key first and then the record, so this entry shows that the last record
    // was asked for under key 5.
    EXPECT_NE(std::find(log.begin(), log.end(), "qvajel_getRefTimestamp(5, 2)"), log.end());
}

} // namespace
