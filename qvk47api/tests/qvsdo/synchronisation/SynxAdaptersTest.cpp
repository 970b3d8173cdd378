/*
 * Checks the adapters through which the synchronisation library drives a session: driver client,
 * timestamp adjuster, adjustment and controller. They share one contract, which the tests go
 * through piece by piece: an error already in the status stops the call, and an exception from
 * below becomes a code in the status instead of leaving the adapter. ThrowingSession and
 * AdjustedHardware log what reaches them and throw on request, while the controller tests run a
 * whole OperationsSession on fake hardware. Since an error blocks later calls on the same record,
 * cases that must not affect each other use separate records.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "amiss/SessionState.h"
#include "helpers/FakeHardwareInterface.h"
#include "helpers/StatusRecord.h"
#include "qvsdo/session/OperationsSession.h"
#include "qvsdo/synchronisation/SynxAdapters.h"

namespace {

using testing_operations::OperationsSession;
using testing_status::Record;

constexpr int32_t kFetchCacheInvalid = 1100148;
constexpr int32_t kAdapterDeviceTimeScale = 1150512;
constexpr int32_t kSampleClockOffset = 1150374;
constexpr int32_t kTimebasePeriod = 12380;
constexpr int32_t kCurrentDivisor = 10706;

/// A session stand-in whose operations throw what the test chooses.
struct ThrowingSession {
    enum Throw { Nothing, BadAlloc, Standard, Status };
    // Stays in force for later calls too, until a test changes it.
    Throw next = Nothing;
    std::vector<std::string> calls;
    bool available = true;

    // The name is logged before anything is thrown, so calls also lists operations that failed.
    void act(const char* name) {
        calls.emplace_back(name);
        switch (next) {
        case BadAlloc:
            throw std::bad_alloc();
        case Standard:
            throw std::runtime_error("refused");
        case Status: {
            // The code is written straight into the exception's own status, so the adapter can
            // hand on exactly this code rather than a general one.
            qverr::Exception e;
            qverr_Status_setCode(&e.status, qverr::code(0xBFFA4009));
            throw e;
        }
        case Nothing:
            break;
        }
    }
    void enableTdc() { act("enableTdc"); }
    void disableTdc() { act("disableTdc"); }
    void sendTdcSyncPulse() { act("sendTdcSyncPulse"); }
    void fetchTdcMeasurement(double* m) {
        // Throws before the assignment below, so a failed fetch leaves the caller's value as it
        // was.
        act("fetchTdcMeasurement");
        *m = 12.5;
    }
    // Delivers the time as a fraction, record * 10 over 3, so record 2 gives 20/3. When act
    // throws, neither part is written.
    bool getRecordTimestamp(int32_t record, uint64_t* n, uint64_t* d, double timeout) {
        act("getRecordTimestamp");
        // The adjuster has to ask without waiting; any other timeout fails the test.
        EXPECT_EQ(timeout, 0.0);
        *n = static_cast<uint64_t>(record) * 10;
        *d = 3;
        return available;
    }
};

TEST(SynxDriverClient, ForwardsToTheSessionAndTurnsWhatWasThrownIntoTheStatus) {
    struct Case {
        ThrowingSession::Throw thrown;
        int32_t code;
    };
    // Running out of memory and other standard exceptions have a code each, while a
    // qverr::Exception keeps the code it carries.
    const Case cases[] = {{ThrowingSession::Nothing, 0},
                          {ThrowingSession::BadAlloc, -52000},
                          {ThrowingSession::Standard, -52003},
                          {ThrowingSession::Status, qverr::code(0xBFFA4009)}};
    for (const Case& k : cases) {
        ThrowingSession session;
        session.next = k.thrown;
        qvsdo::SynxDriverClientImpl<ThrowingSession> client(&session);
        // One record per call: with a shared one, the first error would make the remaining calls
        // return at once and the log below would be short.
        Record a, b, c, d;
        // The return value stays 0 even when the session throws, so here the failure shows only in
        // the status.
        EXPECT_EQ(client.enableTdc(5, &a), 0u);
        EXPECT_EQ(client.disableTdc(5, &b), 0u);
        EXPECT_EQ(client.sendTdcSyncPulse(5, &c), 0u);
        // A failed fetch returns 0.0, which could also be a measurement, so the caller has to look
        // at the status.
        EXPECT_EQ(client.fetchTdcMeasurement(0, 0, 0, &d), k.code == 0 ? 12.5 : 0.0);
        for (qverr_Status* r : {&a, &b, &c, &d})
            EXPECT_EQ(r->code, k.code);
        if (k.thrown == ThrowingSession::Standard) {
            // The text of what() travels along in the status's JSON.
            EXPECT_NE(a.text().find("\"std_exception_what\":\"refused\""), std::string::npos);
        }
        EXPECT_EQ(session.calls, (std::vector<std::string>{"enableTdc", "disableTdc",
                                                           "sendTdcSyncPulse",
                                                           "fetchTdcMeasurement"}));
    }
}

TEST(SynxDriverClient, AnErrorOnEntryReturnsTheIncomingCodeAndTouchesNothing) {
    ThrowingSession session;
    qvsdo::SynxDriverClientImpl<ThrowingSession> client(&session);
    qvsdo::SynxTimestampAdjusterImpl<ThrowingSession> timestamps(&session);
    Record s;
    qverr_Status_setCode(&s, -52005);
    // The code comes back as unsigned, so -52005 is returned as 4294915291.
    EXPECT_EQ(client.enableTdc(1, &s), static_cast<uint32_t>(-52005));
    EXPECT_EQ(client.sendTdcSyncPulse(1, &s), static_cast<uint32_t>(-52005));
    EXPECT_EQ(client.fetchTdcMeasurement(0, 0, 0, &s), 0.0);
    uint64_t n = 1, d = 1;
    // Returns 1 without touching n, so 1 alone does not mean that a timestamp was delivered.
    EXPECT_EQ(timestamps.getRecordTimestamp(2, &n, &d, &s), 1);
    EXPECT_EQ(n, 1u);
    EXPECT_TRUE(session.calls.empty());
    EXPECT_EQ(s.s.code, -52005);
}

TEST(SynxTimestampAdjuster, OneWhenDeliveredOrFailedZeroWhenNotYetAcquired) {
    OperationsSession s;
    s.session->initiate();
    auto& adjuster = s.session->getSynxTimestampAdjuster();
    uint64_t n = 0, d = 0;
    Record early;
    // Record 3 has no time in the fake hardware yet. That is reported as 0 with a clean status,
    // not as an error.
    EXPECT_EQ(adjuster.getRecordTimestamp(3, &n, &d, &early), 0);
    EXPECT_EQ(early.s.code, 0);
    EXPECT_EQ(s.hardware->timestampTimeouts, std::vector<uint32_t>{0}); // did not wait

    // 2.5 us at 125 MHz with one tick per period: 2.5e9 / 8e6 = 625 / 2.
    s.hardware->recordTimes[3] = 2.5e-6;
    Record done;
    EXPECT_EQ(adjuster.getRecordTimestamp(3, &n, &d, &done), 1);
    EXPECT_EQ(done.s.code, 0);
    EXPECT_EQ(n, 625u);
    EXPECT_EQ(d, 2u);

    ThrowingSession failing;
    failing.next = ThrowingSession::Standard;
    qvsdo::SynxTimestampAdjusterImpl<ThrowingSession> throwing(&failing);
    Record failed;
    // A failure gives 1 just like a delivered record; only 0 means that asking again later makes
    // sense.
    EXPECT_EQ(throwing.getRecordTimestamp(1, &n, &d, &failed), 1);
    EXPECT_EQ(failed.s.code, -52003);
}

/// Records the adjustments; `failWith` makes each of them throw.
struct AdjustedHardware : testing_hardware::FakeHardwareInterface {
    std::vector<std::string> adjustments;
    bool throwNext = false;
    // Throws before storing, so a refused adjustment leaves no line behind.
    void record(std::string line) {
        if (throwNext)
            throw std::runtime_error("device refused");
        adjustments.push_back(std::move(line));
    }
    void makeSynxCoarseAdjustment(uint32_t a, uint32_t b) override {
        record("coarse " + std::to_string(a) + " " + std::to_string(b));
    }
    void commitPhaseDacAdjustment(bool absolute, double offset) override {
        // std::to_string prints the bool as 0 or 1 and the double with six decimals, which gives
        // lines such as "phase 0 1.500000".
        record("phase " + std::to_string(absolute) + " " + std::to_string(offset));
    }
    void commitDigitalSclkAdjustment(uint32_t n) override { record("sclk " + std::to_string(n)); }
};

// The base is constructed first, so the session's registry exists when adjustment takes its
// address, and device must stay declared before adjustment. Adjustments go to this device, while
// attributes are read from the session.
struct Adjusting : OperationsSession {
    AdjustedHardware device;
    qvsdo::SynxAdjustmentImpl adjustment{&device, &session->getRegistry()};
};

TEST(SynxAdjustment, CoarseAdjustmentsPassTheValueWith1000AndReturn0) {
    Adjusting s;
    Record ok;
    // The first argument, 99, does not show up at the device; the second arrives together with a
    // fixed 1000.
    EXPECT_EQ(s.adjustment.makeCoarseAdjustment(99, 17, &ok), 0);
    EXPECT_EQ(ok.s.code, 0);
    s.device.throwNext = true;
    Record failed;
    // A refusal by the device still returns 0 and is seen in the status, whereas an error on
    // entry, as with 19 below, is returned itself.
    EXPECT_EQ(s.adjustment.makeCoarseAdjustment(99, 18, &failed), 0);
    EXPECT_EQ(failed.s.code, -52003);
    Record entry;
    qverr_Status_setCode(&entry, -7);
    EXPECT_EQ(s.adjustment.makeCoarseAdjustment(99, 19, &entry), -7);
    EXPECT_EQ(s.device.adjustments, std::vector<std::string>{"coarse 17 1000"});
}

TEST(SynxAdjustment, SampleClockCountIsSentOnlyWhenItChangesAndIsNotZero) {
    Adjusting s;
    // Both values are read from the session, so the cases hold for whatever period and divisor it
    // starts with.
    const double period = s.get<double>(kTimebasePeriod);
    const double current = s.get<double>(kCurrentDivisor);
    ASSERT_GT(period, 0.0);
    ASSERT_GE(current, 1.0);
    struct Case {
        double x;
        const char* sent; ///< nullptr: nothing
    };
    const std::string next = "sclk " + std::to_string(static_cast<int>(current) + 1);
    // The count is x divided by the period, rounded to the nearest integer. With a current divisor
    // of 4, both 5.4 and 4.6 periods give 5, which is sent, while 4 periods give the current 4 and
    // send nothing. The same new count is expected three times running, so a count just sent is
    // not what the next one is compared with.
    const Case cases[] = {
        {current * period, nullptr},
        {period * 0.49, nullptr},            // rounds to 0
        {(current + 1) * period, next.c_str()},
        {(current + 1.4) * period, next.c_str()}, // rounds down
        {(current + 0.6) * period, next.c_str()}, // rounds up
    };
    for (const Case& k : cases) {
        s.device.adjustments.clear();
        Record r;
        s.adjustment.adjustSampleClock(&r, k.x);
        EXPECT_EQ(r.s.code, 0) << k.x;
        EXPECT_EQ(s.device.adjustments,
                  k.sent ? std::vector<std::string>{k.sent} : std::vector<std::string>{})
            << k.x;
    }
    // A count no integer can hold is refused, not sent.
    Record huge;
    s.adjustment.adjustSampleClock(&huge, 1e300);
    EXPECT_EQ(static_cast<uint32_t>(huge.s.code), 0xBFFA0010u);
}

TEST(SynxAdjustment, PhaseIsLeftAloneWhileTheUserOwnsTheSampleClockOffset) {
    Adjusting s;
    Record r;
    s.adjustment.adjustPhase(&r, 1.5);
    EXPECT_EQ(s.device.adjustments, std::vector<std::string>{"phase 0 1.500000"});

    // Setting the offset is what makes it the user's, even with the value 0.0; the phase request
    // is then dropped without an error.
    s.set<double>(kSampleClockOffset, "", 0.0);
    s.adjustment.adjustPhase(&r, 2.5);
    EXPECT_EQ(s.device.adjustments.size(), 1u);

    // Resetting the attribute hands the offset back, and phase adjustments reach the device again.
    s.session->resetAttribute(kSampleClockOffset, "");
    s.adjustment.adjustPhase(&r, 3.5);
    EXPECT_EQ(s.device.adjustments.back(), "phase 0 3.500000");
    EXPECT_EQ(r.s.code, 0);

    Record entry;
    qverr_Status_setCode(&entry, -1);
    s.adjustment.adjustPhase(&entry, 4.5);
    s.adjustment.adjustSampleClock(&entry, 1e-3);
    // The two lines are those for 1.5 and 3.5; with an error on entry neither the phase nor the
    // sample clock call added one.
    EXPECT_EQ(s.device.adjustments.size(), 2u);
}

TEST(SynxController, InitiateMarksTheFetchCacheStartsAndCoordinatesTheTimes) {
    OperationsSession s;
    s.hardware->deviceTimestamp = 4000;
    auto& controller = s.session->getSynxController();
    Record r;
    controller.initiate(&r);
    ASSERT_EQ(r.s.code, 0) << r.text();
    EXPECT_TRUE(s.session->getRegistry().getPublicAPIAttribute<bool>(kFetchCacheInvalid, "").get());
    EXPECT_EQ(s.state(), amiss::kSessionStateRunning);
    // The raw device timestamp is multiplied by the scale attribute before it is stored as the
    // coordinated device time.
    EXPECT_EQ(s.session->getTimeCoordinator().getCoordinatedTimes().deviceTime,
              s.get<double>(kAdapterDeviceTimeScale) * 4000.0);

    s.hardware->acquisitionDone = false;
    EXPECT_FALSE(controller.isDone(&r));
    s.hardware->acquisitionDone = true;
    EXPECT_TRUE(controller.isDone(&r));
    EXPECT_EQ(r.s.code, 0);

    Record entry;
    qverr_Status_setCode(&entry, -1);
    // The acquisition is done at this point, so the false comes from the error on entry alone.
    EXPECT_FALSE(controller.isDone(&entry));
    s.session->abort();
    // Counted after abort, so anything abort itself adds does not disturb the comparison.
    const auto started = s.hardware->control.size();
    controller.initiate(&entry);
    EXPECT_EQ(s.hardware->control.size(), started);
}

TEST(SynxController, CommitCommitsAndAFailedStepSkipsTheTimeCoordination) {
    OperationsSession s;
    Record r;
    s.session->getSynxController().commit(&r);
    EXPECT_EQ(r.s.code, 0);
    EXPECT_EQ(s.state(), amiss::kSessionStateCommitted);

    // The device timestamp cannot be read: initiate fails, nothing coordinated.
    OperationsSession failing;
    failing.hardware->deviceTimestampFails = true;
    Record f;
    failing.session->getSynxController().initiate(&f);
    EXPECT_LT(f.s.code, 0);
    // With no coordinated times stored, reading them throws instead of returning zeros.
    EXPECT_THROW(failing.session->getTimeCoordinator().getCoordinatedTimes(), qverr::Exception);
}

} // namespace
