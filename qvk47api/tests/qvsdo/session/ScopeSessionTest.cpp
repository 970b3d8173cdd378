/*
 * Checks how a scope session is assembled, read and destroyed, and how it collects warnings for
 * each thread. The construction tests compare the session's registry with the same attributes
 * built alone, let construction fail at several points, and log the order of destruction.
 * ProgressSession overrides the progress operations, so a read of a computed attribute runs from
 * the registry into an override that answers a set value. The warning tests follow one cycle: a
 * reset installs a record for the calling thread, merge or move adds to it, and take hands the
 * result over and removes the record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/thread/barrier.hpp>

#include "family/FamilySession.h"
#include "hardware/GarnelHardwareFactory.h"
#include "helpers/FakeHardwareInterface.h"
#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "qvK47ProductIds.h"
#include "qvsdo/ScopeAttributeFixture.h"
#include "qvsdo/attributes/FetchCacheInvalidAttribute.h"
#include "qvsdo/session/ScopeSession.h"
#include "rocout/session/RoCoSessionNull.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;

// Makes a new object on each call, so no two sessions share a route session and its lifetime
// follows its session.
std::shared_ptr<rocout::RoCoSessionInterface> nullRoutes() {
    return std::make_shared<rocout::RoCoSessionNull>();
}

/// A scope session over the scriptable device whose progress operations answer
/// settable values and tell whether the session mutex was held while they ran.
class ProgressSession : public qvsdo::ScopeSession {
public:
    // The default argument is evaluated per call, which gives each session its own device. A test
    // passes one in when it has to script the device or watch its lifetime.
    explicit ProgressSession(std::shared_ptr<testing_hardware::FakeHardwareInterface> hardware =
                                 std::make_shared<testing_hardware::FakeHardwareInterface>())
        : ScopeSession(hardware, nullRoutes(), scope_fixture::k47Defaults(), "PXI1Slot2", "Dev1",
                       9) {}

    double points = 0.0;
    uint64_t records = 0;
    qvsdo::AcquisitionStatus status = qvsdo::AcquisitionStatus::InProgress;
    bool autoTriggered = false;
    // Written by getPointsDone alone; the other overrides leave it as it is. A test has to clear
    // it before a read, or a true from an earlier read would pass for a new one.
    bool mutexHeld = false;

    double getPointsDone() override {
        noteMutex();
        return points;
    }
    uint64_t getRecordsDone() override { return records; }
    qvsdo::AcquisitionStatus getAcquisitionStatus() override { return status; }
    bool getAutoTriggered() override { return autoTriggered; }

    bool mutexIsFree() {
        // The mutex is recursive: a hold of this thread counts too.
        if (getMutex().heldByThisThread() || !getMutex().try_lock())
            return false;
        // Gives back the hold the probe has just taken. Without this the session would stay locked
        // and the next call of this method would answer false.
        getMutex().unlock();
        return true;
    }

private:
    // Runs inside the override, on the thread that reads the attribute, so a lock taken by the
    // attribute read shows up as a hold of this thread.
    void noteMutex() { mutexHeld = !mutexIsFree(); }
};

TEST(ScopeSession, ASimulatedK48SessionRegistersTheScopeAttributesAndItsOwn) {
    auto hardware = qvK47API::createSimulated(QVK47_PRODUCT_ID_K48);
    // The defaults are taken from this device's own capabilities, and the same record feeds the
    // set built alone below; different defaults or channel counts could make the two registries
    // disagree for reasons unrelated to the session.
    const qvsdo::DeviceDefaults defaults = testing_family::modelDefaults(*hardware->getDevCaps());
    qvsdo::ScopeSession session(hardware, nullRoutes(), defaults, "PXI1Slot2", "Dev1", 3);
    EXPECT_STREQ(session.getName(), "PXI1Slot2");
    EXPECT_EQ(session.getDeviceName(), "Dev1");
    EXPECT_EQ(session.getSynxKey(), 3u);
    EXPECT_EQ(session.getStateTransition().getState(), 1);

    // The same attribute set and computed attributes, built alone into a registry.
    scope_fixture::SessionParts parts;
    qvsdo::ScopeSessionAttributes alone(
        &parts.registry, &parts.strategies, &parts.triggerSourcePair,
        static_cast<int>(hardware->getNumberOfChannels()), defaults, hardware.get());
    qvsdo::FunctorAttributes computed;
    computed.create(parts.registry, hardware.get());

    // The identifiers the session adds itself, on top of the shared attribute set and the computed
    // attributes.
    const std::vector<int32_t> own = {qvsdo::kPointsDoneId,    qvsdo::kRecordsDoneId,
                                      qvsdo::kFetchBacklogId,  qvsdo::kAcquisitionStatusId,
                                      qvsdo::kAutoTriggeredId, qvsdo::kFetchCacheInvalidId};
    atat::AttributeRegistry& registry = session.getRegistry();
    // Together with the two loops below, the equal size shows that the session holds exactly both
    // groups: its own identifiers are absent from the registry built alone, and each entry of that
    // registry is found in the session.
    EXPECT_EQ(registry.size(), parts.registry.size() + own.size());
    for (int32_t id : own) {
        EXPECT_FALSE(parts.registry.contains(id, "")) << id;
        EXPECT_TRUE(registry.contains(id, nullptr)) << id;
    }
    for (size_t i = 0; i < parts.registry.size(); ++i) {
        const auto& entry = parts.registry.entryAt(i);
        // The channel name is empty for a session-wide attribute here, while the loop above passes
        // null; both forms find the entry.
        EXPECT_TRUE(registry.contains(static_cast<int32_t>(entry.id), entry.channelName.c_str()))
            << entry.id << "/" << entry.channelName;
    }
    // The private fetch-cache flag starts false.
    bool stale = true;
    // The variable starts as true, so a false can come only from the read.
    session.getAttribute<bool>(qvsdo::kFetchCacheInvalidId, nullptr, &stale);
    EXPECT_FALSE(stale);
}

TEST(ScopeSession, ComputedProgressAttributesReadTheSessionOperationsUnderItsMutex) {
    ProgressSession s;
    // 7.5 shows that the value stays a double on its way out and is not cut to a whole number of
    // points.
    for (double points : {0.0, 1024.0, 7.5}) {
        s.points = points;
        // The two start values differ, so the comparison of backlog and done further down cannot
        // pass on untouched variables.
        double done = -1.0, backlog = -2.0;
        s.mutexHeld = false;
        s.getAttribute<double>(qvsdo::kPointsDoneId, nullptr, &done);
        EXPECT_TRUE(s.mutexHeld);
        s.getAttribute<double>(qvsdo::kFetchBacklogId, "", &backlog);
        EXPECT_EQ(done, points);
        EXPECT_EQ(backlog, done);
    }
    s.records = 12;
    s.status = qvsdo::AcquisitionStatus::Complete;
    s.autoTriggered = true;
    long records = 0;
    int status = -5;
    bool autoTriggered = false;
    s.getAttribute<long>(qvsdo::kRecordsDoneId, nullptr, &records);
    s.getAttribute<int>(qvsdo::kAcquisitionStatusId, nullptr, &status);
    s.getAttribute<bool>(qvsdo::kAutoTriggeredId, nullptr, &autoTriggered);
    EXPECT_EQ(records, 12);
    // The status enumeration is read as an Int32, where Complete is 1.
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(autoTriggered);

    // Read-only; a refused write leaves the mutex free.
    for (int32_t id : {qvsdo::kPointsDoneId, qvsdo::kFetchBacklogId})
        EXPECT_EQ(catchStatus([&] { s.setAttribute<double>(id, nullptr, 1.0); }).first,
                  qverr::kErrorAttributeReadOnly);
    EXPECT_EQ(
        catchStatus([&] { s.setAttribute<int>(qvsdo::kAcquisitionStatusId, nullptr, 0); }).first,
        qverr::kErrorAttributeReadOnly);
    EXPECT_TRUE(s.mutexIsFree());
}

/// A family-like session that registers one more attribute after the scope
/// session was built, under an identifier the scope session already uses.
class DuplicateSession : public ProgressSession {
public:
    // ProgressSession is complete when this member registers itself, so the identifier is already
    // taken and the constructor throws. C++ then destroys the finished base but runs no destructor
    // for the member or for DuplicateSession, so the registry must not keep the refused attribute.
    DuplicateSession() : again(qvsdo::kPointsDoneId, getRegistry(), [] { return 0.0; }) {}
    atat::FunctorAttribute<double> again;
};

TEST(ScopeSession, AFailedConstructionFailsWholeAndLeavesNothingBehind) {
    // The sanitizer build checks that every failure below frees all it built
    // and that no registry touches a destroyed attribute.
    const auto [code, json] = catchStatus([] { DuplicateSession s; });
    EXPECT_EQ(code, qverr::kErrorInternal);
    const auto entries = Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 2u);
    // The first entry names the identifier in conflict and the second explains the refusal.
    EXPECT_EQ(entries[0].value, "1150082");
    EXPECT_EQ(entries[1].comment, "The attribute id was already added to the attribute registry.");

    // The channel count query fails before any attribute exists.
    struct CountFails : testing_hardware::FakeHardwareInterface {
        uint32_t getNumberOfChannels() override { throw std::runtime_error("no channel count"); }
    };
    // The exception must come out as the std::runtime_error it was and not be turned into a
    // status.
    EXPECT_THROW(ProgressSession(std::make_shared<CountFails>()), std::runtime_error);

    // A defaults record without a field fails in the middle of the attribute set
    // (the last one in the first channel group, after every session-wide attribute).
    const std::function<void(qvsdo::DeviceDefaults&)> drops[] = {
        [](qvsdo::DeviceDefaults& d) { d.binarySampleWidth.reset(); },
        [](qvsdo::DeviceDefaults& d) { d.maxRisRate.reset(); },
        [](qvsdo::DeviceDefaults& d) { d.inputImpedance.reset(); },
    };
    for (const auto& drop : drops) {
        // Starts from a complete record in each round, so that one field is empty at a time.
        qvsdo::DeviceDefaults defaults = scope_fixture::k47Defaults();
        drop(defaults);
        EXPECT_THROW(
            qvsdo::ScopeSession(std::make_shared<testing_hardware::FakeHardwareInterface>(),
                                nullRoutes(), defaults, "PXI1Slot2", "Dev1", 9),
            std::bad_optional_access);
    }
}

TEST(ScopeSession, DestructionGoesFromTheFamilyPartToTheRouteSessionToTheHardware) {
    // Declared ahead of the shared pointers whose deleters write to it, so it outlives them if the
    // test ends early.
    std::vector<std::string> log;
    struct FamilyPart : qvsdo::ScopeSession {
        using ScopeSession::ScopeSession;
        std::vector<std::string>* log = nullptr;
        // A derived destructor runs its body before the base and its members are destroyed, hence
        // the first place in the log. It dereferences the log pointer, which has to be set before
        // the session is released.
        ~FamilyPart() override { log->push_back("family session"); }
    };
    // The deleter logs at the moment the last owner lets go, which makes the order in which the
    // session drops its members visible.
    std::shared_ptr<testing_hardware::FakeHardwareInterface> hardware(
        new testing_hardware::FakeHardwareInterface, [&log](auto* h) {
            log.push_back("hardware");
            delete h;
        });
    std::shared_ptr<rocout::RoCoSessionInterface> routes(new rocout::RoCoSessionNull,
                                                         [&log](auto* r) {
                                                             log.push_back("route session");
                                                             delete r;
                                                         });
    auto* session =
        new FamilyPart(hardware, routes, scope_fixture::k47Defaults(), "PXI1Slot2", "Dev1", 9);
    session->log = &log;
    // The session is the last owner of both.
    hardware.reset();
    routes.reset();

    // The session is reference counted. Returning the one reference taken here destroys it, so the
    // test does not delete it.
    session->addReference();
    atat::Session::releaseReference(session);
    EXPECT_EQ(log, (std::vector<std::string>{"family session", "route session", "hardware"}));
}

// Builds a status that carries a warning and the name of its error site. The status is returned by
// value with its JSON, so the caller owns it and has to release it.
qverr_Status warning(int32_t code) {
    static const qverr_ErrorSite site{"tests/ScopeSession", 1, "qvk47api", "warningOfTheTest"};
    qverr_Status s;
    qverr_Status_init(&s);
    qverr_Status_setCodeWithConstant(&s, code, &site, nullptr);
    return s;
}

TEST(ScopeSessionWarnings, TakeMergesTheCallsWarningAndKeepsNoRecord) {
    ProgressSession s;
    testing_status::Record caller;
    qvsdo::ThreadWarningRecord record;
    // Not installed: nothing to take, a warning is dropped.
    EXPECT_EQ(s.takeThreadWarnings(record, &caller), 0);
    // 0x3FFA9000 is positive as a signed 32-bit number, which marks a warning; error codes such as
    // 0xBFFA0010 are negative.
    qverr_Status w = warning(qverr::code(0x3FFA9000));
    s.mergeThreadWarning(w);
    EXPECT_EQ(s.takeThreadWarnings(record, &caller), 0);

    s.resetThreadWarnings(record);
    // Merging leaves the given status intact, which is why the same w can be merged again later in
    // this test.
    s.mergeThreadWarning(w);
    EXPECT_EQ(s.takeThreadWarnings(record, &caller), qverr::code(0x3FFA9000));
    EXPECT_EQ(caller.s.code, qverr::code(0x3FFA9000));
    EXPECT_EQ(Payload(caller.s).member("error_constant"), "warningOfTheTest");
    EXPECT_EQ(s.takeThreadWarnings(record, &caller), 0); // the record went with the take
    s.mergeThreadWarning(w);                             // and no longer collects
    // A null caller status is allowed: the code is still returned, there is just nowhere to merge
    // the details.
    EXPECT_EQ(s.takeThreadWarnings(record, nullptr), 0);

    // A reset starts the record over; a moved warning leaves the local status empty.
    s.resetThreadWarnings(record);
    s.mergeThreadWarning(w);
    // The second reset drops the warning merged just before it, so the take below returns 0.
    s.resetThreadWarnings(record);
    EXPECT_EQ(s.takeThreadWarnings(record, nullptr), 0);
    s.resetThreadWarnings(record);
    s.moveThreadWarning(w);
    EXPECT_EQ(w.json, nullptr);
    EXPECT_EQ(s.takeThreadWarnings(record, nullptr), qverr::code(0x3FFA9000));
    qverr_Status_release(&w);
}

TEST(ScopeSessionWarnings, NestedCallsOnTwoSessionsKeepTheirOwnRecords) {
    ProgressSession outerSession, innerSession;
    qvsdo::ThreadWarningRecord outer;
    // Installed first and left in place while the inner record comes and goes on the same thread.
    // Each merge has to reach the record of its own session, not simply the newest one.
    outerSession.resetThreadWarnings(outer);
    qverr_Status w = warning(qverr::code(0x3FFA830B));
    {
        qvsdo::ThreadWarningRecord inner;
        innerSession.resetThreadWarnings(inner);
        innerSession.mergeThreadWarning(w);
        // Left installed: its frame's end takes it out of the chain.
    }
    // The outer record must still be installed after the inner one has been taken out of the
    // chain.
    outerSession.mergeThreadWarning(w);
    innerSession.mergeThreadWarning(w); // its record is gone: dropped
    qverr_Status_release(&w);
    testing_status::Record caller;
    EXPECT_EQ(outerSession.takeThreadWarnings(outer, &caller), qverr::code(0x3FFA830B));
    EXPECT_EQ(Payload(caller.s).member("error_constant"), "warningOfTheTest");
}

TEST(ScopeSessionWarnings, EachThreadSeesOnlyItsOwnRecord) {
    ProgressSession s;
    const int32_t codes[2] = {qverr::code(0x3FFA9000), qverr::code(0x3FFA830B)};
    int32_t taken[2] = {0, 0};
    int32_t callerCodes[2] = {0, 0};
    // Without the barrier one thread could finish before the other starts, and the test would pass
    // without two records ever existing together.
    boost::barrier bothHoldRecords(2);
    auto call = [&](int i) {
        qvsdo::ThreadWarningRecord record;
        s.resetThreadWarnings(record);
        qverr_Status w = warning(codes[i]);
        s.mergeThreadWarning(w);
        qverr_Status_release(&w);
        bothHoldRecords.wait(); // both records exist at once
        testing_status::Record caller;
        // Each thread writes to its own index and the main thread reads after both joins, so the
        // arrays need no lock.
        taken[i] = s.takeThreadWarnings(record, &caller);
        callerCodes[i] = caller.s.code;
    };
    std::thread a(call, 0), b(call, 1);
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(taken[i], codes[i]);
        EXPECT_EQ(callerCodes[i], codes[i]);
    }
}

} // namespace
