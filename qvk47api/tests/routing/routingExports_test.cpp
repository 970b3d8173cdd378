/*
 * Exercises the C entry points of the routing adaptor in two ways. The RoutingExports fixture
 * swaps the session factory for one that hands out stubs sharing one RaFault, so a test can make
 * any stub operation throw and then look at the entry's return value, the status record and the
 * call count. The RoutingExportsOverModule tests open a simulated module instead and check real
 * answers, refusals and the module's log. A record that already holds an error stops the entries
 * that take one, so a check that expects a failure normally gets a record of its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "hardware/simulatedModule.h"
#include "helpers/FreshProcess.h"
#include "routing/ARKRoutingAdaptor.h"
#include "routing/routingAdaptorExports.h"
#include "support/exception.h"

namespace {

// Growing the previous block through realloc lets one output pointer serve several calls in a row.
// The pointer must start as null, and the test releases it once at the end with std::free.
void* raExportAllocate(void* previous, size_t size) {
    return std::realloc(previous, size);
}

// Every operation of the stand-ins below first calls hit(): it counts the
// call and throws what the test chose. Results are never the entries'
// fallbacks, so a fallback shows that the operation did not finish.
struct RaFault {
    // Left empty, hit() only counts and the operation goes on to return its normal result.
    std::function<void()> raise;
    int calls = 0;
    void hit() {
        // Counting comes before raising, so an operation that throws still shows up as one call.
        ++calls;
        if (raise) {
            raise();
        }
    }
};

// Holds a reference to the fixture's RaFault, so the session and the iterator add to the same
// count and raise the same exception. The fault must outlive it.
class RaFaultyIterator : public qvroco::TerminalIteratorInterface {
public:
    explicit RaFaultyIterator(RaFault& fault) : fault_(fault) {}
    void next() override { fault_.hit(); }
    // False is the opposite of what the isEnd entry answers on failure, so a true seen by the test
    // can't have come from here. The const method may still change the count because the fault is
    // held by reference.
    bool isEnd() const override {
        fault_.hit();
        return false;
    }
    const char* getStringAttribute(const char*, qverr_Status*) override {
        fault_.hit();
        return "x";
    }
    bool getBoolAttribute(const char*, qverr_Status*) override {
        fault_.hit();
        return true;
    }
    uint32_t getU32Attribute(const char*, qverr_Status*) override {
        fault_.hit();
        // Any nonzero number would do here, since 0 is the fallback of the entries that return a
        // number.
        return 9;
    }
    void resetTerminal(const char*, qverr_Status*) override { fault_.hit(); }

private:
    RaFault& fault_;
};

// Session counterpart of the iterator stub. None of its methods writes to an output pointer, so
// the tests over it judge only return values, counts and the record.
class RaFaultySession : public qvroco::RoutingAdaptorSessionInterface {
public:
    RaFaultySession(RaFault& fault, RaFaultyIterator& iterator)
        : fault_(fault), iterator_(iterator) {}
    void getHandledConstraints(char**) override { fault_.hit(); }
    uint32_t calculateRoute(const char*, const char*, const char*, char**) override {
        fault_.hit();
        return 9;
    }
    void reserveRoute(uint32_t, char**) override { fault_.hit(); }
    void programRoute(uint32_t) override { fault_.hit(); }
    void unprogramRoute(uint32_t) override { fault_.hit(); }
    void unreserveRoute(uint32_t) override { fault_.hit(); }
    void beginExceptionalRouteDestruction(uint32_t) override { fault_.hit(); }
    void destroyRoute(uint32_t) override { fault_.hit(); }
    void getRouteTerminalPath(uint32_t, char**) override { fault_.hit(); }
    qvroco::TerminalIteratorInterface* getAllTerminals() override {
        fault_.hit();
        // The iterator belongs to the fixture, and the session only lends its address.
        return &iterator_;
    }
    uint32_t calculateResetTerminal(qvroco::TerminalIteratorInterface&, const char*) override {
        fault_.hit();
        return 9;
    }

private:
    RaFault& fault_;
    RaFaultyIterator& iterator_;
};

// The factory is a plain function and can't capture the fixture, so SetUp leaves the current
// test's objects here for it to find.
RaFault* gRaFactoryFault = nullptr;
RaFaultySession* gRaFactorySession = nullptr;

qvroco::RoutingAdaptorSessionInterface* raFaultyFactory(const char*, qvroco_ra_AllocateFunc,
                                                        qvroco_ra_DemotionFunc, void*) {
    // Creation goes through the same fault as the other operations, which lets the two create
    // entries share the table and the count of one call with the rest.
    gRaFactoryFault->hit();
    return gRaFactorySession;
}

// The status-taking entries over the stand-ins; each answers whether its
// result is its fallback (null, 0, false or nothing).
class RoutingExports : public ::testing::Test {
protected:
    // The globals are filled before the factory is exchanged, so the factory can't run with null
    // pointers or with those of an earlier test.
    void SetUp() override {
        gRaFactoryFault = &fault;
        gRaFactorySession = &session;
        previousFactory = qvark::exchangeSessionFactory(&raFaultyFactory);
    }
    // Runs before the fixture's members are destroyed, so the previous factory is back in place
    // while the stubs still exist. Freeing a null output does nothing.
    void TearDown() override {
        qvark::exchangeSessionFactory(previousFactory);
        std::free(output);
    }

    struct Entry {
        const char* name;
        // Answers true when the entry gave its fallback. Entries that return nothing always answer
        // true, so for them the call count and the record carry the check.
        std::function<bool(qverr_Status*)> call;
    };
    // Builds one uniform call for each entry that takes a status. The lambdas copy pointers to the
    // fixture's members, so the list is valid only while the fixture lives, and a later change to
    // fault.raise affects calls already built.
    std::vector<Entry> statusEntries() {
        auto* s = &session;
        auto* it = &iterator;
        char** out = &output;
        return {
            {"createSessionWithDemotionFunc",
             [](qverr_Status* st) {
                 // The path is never opened here, because the exchanged factory ignores its
                 // arguments.
                 return qvroco_ra_qvk47api_createSessionWithDemotionFunc(
                            "/dev/qvsim/none", &raExportAllocate, nullptr, nullptr, st) == nullptr;
             }},
            {"createSession",
             [](qverr_Status* st) {
                 return qvroco_ra_qvk47api_createSession("/dev/qvsim/none", &raExportAllocate,
                                                         st) == nullptr;
             }},
            {"getHandledConstraints",
             [=](qverr_Status* st) {
                 qvroco_ra_qvk47api_getHandledConstraints(s, out, st);
                 return true;
             }},
            {"calculateRoute",
             [=](qverr_Status* st) {
                 return qvroco_ra_qvk47api_calculateRoute(s, "[]", "[]", "{}", out, st) == 0;
             }},
            {"reserveRoute",
             [=](qverr_Status* st) {
                 qvroco_ra_qvk47api_reserveRoute(s, 1, out, st);
                 return true;
             }},
            {"programRoute",
             [=](qverr_Status* st) {
                 qvroco_ra_qvk47api_programRoute(s, 1, st);
                 return true;
             }},
            {"getRouteTerminalPath",
             [=](qverr_Status* st) {
                 qvroco_ra_qvk47api_getRouteTerminalPath(s, 1, out, st);
                 return true;
             }},
            {"getAllTerminals",
             [=](qverr_Status* st) {
                 return qvroco_ra_qvk47api_getAllTerminals(s, st) == nullptr;
             }},
            {"next",
             [=](qverr_Status* st) {
                 qvroco_ra_qvk47api_TerminalIterator_next(it, st);
                 return true;
             }},
            {"getBoolAttribute",
             [=](qverr_Status* st) {
                 return !qvroco_ra_qvk47api_TerminalIterator_getBoolAttribute(it, "isAlias", st);
             }},
            {"getStringAttribute",
             [=](qverr_Status* st) {
                 return qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(it, "name", st) ==
                        nullptr;
             }},
            {"getU32Attribute",
             [=](qverr_Status* st) {
                 return qvroco_ra_qvk47api_TerminalIterator_getU32Attribute(it, "id", st) == 0;
             }},
            {"resetTerminal",
             [=](qverr_Status* st) {
                 qvroco_ra_qvk47api_TerminalIterator_resetTerminal(it, "default", st);
                 return true;
             }},
            {"calculateResetTerminal",
             [=](qverr_Status* st) {
                 return qvroco_ra_qvk47api_TerminalIterator_calculateResetTerminal(s, it, "default",
                                                                                   st) == 0;
             }},
        };
    }

    // The order of these members matters: the iterator binds to the fault, and the session to
    // both, so each must be declared after what it refers to.
    RaFault fault;
    RaFaultyIterator iterator{fault};
    RaFaultySession session{fault, iterator};
    char* output = nullptr;
    qvark::SessionFactory previousFactory = nullptr;
};

} // namespace

TEST_F(RoutingExports, VersionIsThree) {
    EXPECT_EQ(qvroco_ra_qvk47api_getAPIVersion(), 3);
}

TEST_F(RoutingExports, RecordHoldingAnErrorStopsEveryEntry) {
    const std::vector<Entry> entries = statusEntries();
    // Keeps the table from shrinking unnoticed, since a missing entry would otherwise simply go
    // untested.
    ASSERT_EQ(entries.size(), 14u);
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        qverr::ScopedStatus status;
        // A record with a negative code counts as holding an error, and the payload set next gives
        // the entries something they must preserve.
        qverr_Status_setCode(status.get(), -1);
        ASSERT_NE(qverr_Status_setJson(status.get(), R"({"kept":1})"), nullptr);
        // Keeping the address as well as the text shows that the payload was neither replaced nor
        // rebuilt with equal content.
        const char* payload = status.get()->json;
        EXPECT_TRUE(entry.call(status.get()));
        // Zero calls means the entry returned before reaching the stub. With no raise set, a stub
        // that was reached would also betray itself through its result: getU32Attribute, for
        // instance, would return 9 and the entry's lambda would answer false.
        EXPECT_EQ(fault.calls, 0);
        EXPECT_EQ(status.code(), -1);
        EXPECT_EQ(status.get()->json, payload);
        EXPECT_STREQ(status.get()->json, R"({"kept":1})");
    }
    EXPECT_EQ(output, nullptr);
}

TEST_F(RoutingExports, NoExceptionLeavesAnEntry) {
    // Static storage lets the captureless lambda below use its address. The constant in this site
    // is the one expected back in the payload.
    static const qverr_ErrorSite driverSite{"driver", 1, "qvk47api", "qvapalerr_ioError"};
    struct Kind {
        const char* what;
        std::function<void()> raise;
        int32_t code;
        const char* constant;
    };
    // Each row pairs a thrown value with the code and constant it must become. An error raised
    // with its own code keeps it, as -52024 does, while out_of_range and a thrown int both end as
    // -52003. The int doesn't derive from std::exception, so a handler for that class alone would
    // let it through.
    const Kind kinds[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, -52000, "nQVAPALS100::tStatus::kMemoryFull"},
        {"qverr", [] { qverr::raise(-52024, &driverSite); }, -52024, "qvapalerr_ioError"},
        {"other", [] { throw std::out_of_range("slot"); }, -52003,
         "qvapalerr_softwareFaultAPALInternalUseOnly"},
        {"not an exception class", [] { throw 7; }, -52003,
         "qvapalerr_softwareFaultAPALInternalUseOnly"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        fault.raise = kind.raise;
        for (const Entry& entry : statusEntries()) {
            SCOPED_TRACE(entry.name);
            // Reset for each entry, so the count of 1 below proves that this entry reached its
            // stub exactly once and did not retry.
            fault.calls = 0;
            // A new record each time, since the error left by one entry would stop the next before
            // it reached the stub.
            qverr::ScopedStatus status;
            EXPECT_TRUE(entry.call(status.get()));
            EXPECT_EQ(fault.calls, 1);
            EXPECT_EQ(status.code(), kind.code);
            rapidjson::Document payload;
            payload.Parse(status.get()->json);
            ASSERT_FALSE(payload.HasParseError());
            EXPECT_STREQ(payload["error_constant"].GetString(), kind.constant);
            EXPECT_STREQ(payload["component"].GetString(), "qvk47api");
        }
        // The entries without a record drop every failure.
        fault.calls = 0;
        // The fault still raises the current kind, so these four calls each throw inside the stub.
        // The count of 4 shows that all were reached, and getting to the next line shows that
        // nothing escaped.
        qvroco_ra_qvk47api_unprogramRoute(&session, 1);
        qvroco_ra_qvk47api_unreserveRoute(&session, 1);
        qvroco_ra_qvk47api_beginExceptionalRouteDestruction(&session, 1);
        qvroco_ra_qvk47api_destroyRoute(&session, 1);
        EXPECT_EQ(fault.calls, 4);
        // On failure the answer is true although the stub would say false, so a caller looping
        // until the end stops instead of spinning.
        EXPECT_TRUE(qvroco_ra_qvk47api_TerminalIterator_isEnd(&iterator));
    }
    // Destroying null is accepted for both handles.
    qvroco_ra_qvk47api_destroySession(nullptr);
    qvroco_ra_qvk47api_TerminalIterator_destroy(nullptr);
}

// Run in a fresh process by the test below: a record without its reallocate
// callback, on calls that fail, is left as it was.
TEST(RoutingExportsOverModule, DISABLED_ARecordWithoutItsReallocateCallbackIsLeftUntouched) {
    const auto untouched = [](const qverr_Status& record) {
        return record.code == 0 && record.capacity == 0 && record.reallocate == nullptr &&
               record.json == nullptr;
    };
    qvtest::SimulatedModule module;
    // Zero initialisation gives exactly the state that untouched() compares with. The same record
    // is used for all three failing calls, so a change made by any of them would show.
    qverr_Status bare{};
    EXPECT_EQ(qvroco_ra_qvk47api_createSession("nope", &raExportAllocate, &bare), nullptr);
    EXPECT_TRUE(untouched(bare));

    // A second, complete record serves the calls that must succeed, because the failing calls need
    // a real session and iterator to work on.
    qverr::ScopedStatus status;
    qvroco_ra_Session* session = qvroco_ra_qvk47api_createSession(module.devicePath().c_str(),
                                                                  &raExportAllocate, status.get());
    ASSERT_NE(session, nullptr);
    char* output = nullptr;
    // The unclosed bracket is not valid JSON, so the calculation fails and returns 0, but the
    // error has nowhere to be written.
    EXPECT_EQ(qvroco_ra_qvk47api_calculateRoute(session, "[", "[]", "{}", &output, &bare), 0u);
    EXPECT_TRUE(untouched(bare));
    qvroco_ra_TerminalIterator* it = qvroco_ra_qvk47api_getAllTerminals(session, status.get());
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(it, "nope", &bare), nullptr);
    EXPECT_TRUE(untouched(bare));
    // The same calls still answer a complete record.
    EXPECT_STREQ(qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(it, "name", status.get()),
                 "FLOAT");
    EXPECT_EQ(status.code(), 0);
    qvroco_ra_qvk47api_TerminalIterator_destroy(it);
    qvroco_ra_qvk47api_destroySession(session);
    std::free(output);
}

TEST(RoutingExportsOverModule, ARecordWithoutItsReallocateCallbackIsLeftUntouched) {
    // The test is named without its DISABLED_ prefix, and a result of 0 means that it passed in
    // the other process.
    EXPECT_EQ(testing_process::runDisabledTest(
                  "RoutingExportsOverModule", "ARecordWithoutItsReallocateCallbackIsLeftUntouched"),
              0);
}

// A null pointer the entry needs is refused with -52005 and a text naming it;
// the same call with the pointer given works afterwards.
TEST(RoutingExportsOverModule, NullPointersAreRefusedWithATextNamingThem) {
    qvtest::SimulatedModule module;
    // The ASSERT lines return only from this lambda, so after a failed one the calling test still
    // goes on to its next step.
    const auto refused = [](qverr::ScopedStatus& status, const char* text) {
        EXPECT_EQ(status.code(), -52005);
        rapidjson::Document payload;
        // Parse needs a string, so a record that never received a payload must not pass its null
        // pointer on.
        payload.Parse(status.get()->json != nullptr ? status.get()->json : "");
        ASSERT_FALSE(payload.HasParseError());
        ASSERT_TRUE(payload.HasMember("qvark_debug"));
        EXPECT_STREQ(payload["qvark_debug"].GetString(), text);
    };
    {
        qverr::ScopedStatus status;
        EXPECT_EQ(qvroco_ra_qvk47api_createSession(module.devicePath().c_str(), nullptr,
                                                   status.get()),
                  nullptr);
        refused(status, "allocate is null");
    }
    // Kept apart for the calls that succeed. Each refusal below has its own scoped record, as one
    // refusal would otherwise block the calls after it.
    qverr::ScopedStatus opened;
    qvroco_ra_Session* session = qvroco_ra_qvk47api_createSession(module.devicePath().c_str(),
                                                                  &raExportAllocate, opened.get());
    ASSERT_NE(session, nullptr);
    char* output = nullptr;
    {
        qverr::ScopedStatus status;
        qvroco_ra_qvk47api_getHandledConstraints(session, nullptr, status.get());
        refused(status, "output is null");
    }
    {
        qverr::ScopedStatus status;
        qvroco_ra_qvk47api_getHandledConstraints(nullptr, &output, status.get());
        refused(status, "session is null");
        EXPECT_EQ(output, nullptr);
    }
    {
        qverr::ScopedStatus status;
        // The terminals and the JSON are well formed, leaving the null output as the only reason
        // for a refusal.
        EXPECT_EQ(qvroco_ra_qvk47api_calculateRoute(
                      session, R"([{"terminal":"PFI0","cost":0,"constraints":{}}])",
                      R"(["PXI_Trig0"])", "{}", nullptr, status.get()),
                  0u);
        refused(status, "output is null");
    }
    qvroco_ra_TerminalIterator* it = qvroco_ra_qvk47api_getAllTerminals(session, opened.get());
    ASSERT_NE(it, nullptr);
    {
        qverr::ScopedStatus status;
        EXPECT_EQ(qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(it, nullptr, status.get()),
                  nullptr);
        refused(status, "name is null");
    }
    {
        qverr::ScopedStatus status;
        qvroco_ra_qvk47api_TerminalIterator_next(nullptr, status.get());
        refused(status, "iterator is null");
    }
    // With the pointers given, the same calls answer.
    qverr::ScopedStatus status;
    // Uses the same session and iterator as the refused calls, which shows that a refusal leaves
    // both usable.
    qvroco_ra_qvk47api_getHandledConstraints(session, &output, status.get());
    EXPECT_STREQ(output, R"(["inversionNeeded"])");
    EXPECT_STREQ(qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(it, "name", status.get()),
                 "FLOAT");
    EXPECT_EQ(status.code(), 0);
    qvroco_ra_qvk47api_TerminalIterator_destroy(it);
    qvroco_ra_qvk47api_destroySession(session);
    std::free(output);
}

// The controller's whole use of one route, read back from the module's log.
TEST(RoutingExportsOverModule, ScriptedRouteFromCreationToDestruction) {
    qvtest::SimulatedModule module;
    // The values reappear in the answer to calculateRoute: 0x2A as ticket 42 and 3 as the cost.
    qvark::RouteCandidate candidate[1] = {{0x2A, 2, 3, 0, 0, {}}};
    ASSERT_EQ(qvsim_setRoutingCandidates(module.resource(), candidate, 1, 1), 0);
    // Read back further down as terminal names in the same order, 10 as PFI0 and 2 as PXI_Trig0.
    const uint32_t path[] = {10, 2};
    ASSERT_EQ(qvsim_setRoutingPath(module.resource(), path, 2), 0);

    qverr::ScopedStatus status;
    qvroco_ra_Session* session = qvroco_ra_qvk47api_createSession(module.devicePath().c_str(),
                                                                  &raExportAllocate, status.get());
    ASSERT_NE(session, nullptr);
    char* output = nullptr;
    qvroco_ra_qvk47api_getHandledConstraints(session, &output, status.get());
    EXPECT_STREQ(output, R"(["inversionNeeded"])");
    // The return value 1 matches the single candidate set above and the single element in the
    // output.
    EXPECT_EQ(qvroco_ra_qvk47api_calculateRoute(
                  session, R"([{"terminal":"PFI0","cost":0,"constraints":{}}])", R"(["PXI_Trig0"])",
                  "{}", &output, status.get()),
              1u);
    EXPECT_STREQ(output, R"([{"ticket":42,"destination":"PXI_Trig0","cost":3,)"
                         R"("indexOfStartingSeed":0,"constraints":{}}])");
    // From here on the route is known only by ticket 42. The steps undo each other in reverse:
    // reserve, program, then unprogram, unreserve and destroy.
    qvroco_ra_qvk47api_reserveRoute(session, 42, &output, status.get());
    qvroco_ra_qvk47api_programRoute(session, 42, status.get());
    qvroco_ra_qvk47api_getRouteTerminalPath(session, 42, &output, status.get());
    EXPECT_STREQ(output, R"(["PFI0","PXI_Trig0"])");
    qvroco_ra_qvk47api_unprogramRoute(session, 42);
    qvroco_ra_qvk47api_unreserveRoute(session, 42);
    // A ticket the driver refuses to destroy: nothing reaches the caller.
    ASSERT_EQ(qvsim_injectRequest(module.resource(), 0x00208002, -52024, 0, 0, 1), 0);
    qvroco_ra_qvk47api_destroyRoute(session, 42);
    // Also confirms that no earlier call left an error in this shared record.
    EXPECT_EQ(status.code(), 0);

    qvroco_ra_TerminalIterator* it = qvroco_ra_qvk47api_getAllTerminals(session, status.get());
    ASSERT_NE(it, nullptr);
    EXPECT_FALSE(qvroco_ra_qvk47api_TerminalIterator_isEnd(it));
    EXPECT_STREQ(qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(it, "name", status.get()),
                 "FLOAT");
    // Asking for id as a string fails with -50003. This has to be the last use of the record,
    // since it now holds an error; the two destroy calls after it take no record and still work.
    EXPECT_EQ(qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(it, "id", status.get()),
              nullptr);
    EXPECT_EQ(status.code(), -50003);
    qvroco_ra_qvk47api_TerminalIterator_destroy(it);
    qvroco_ra_qvk47api_destroySession(session);
    std::free(output);

    // Each route step from calculateRoute to destroyRoute appears as one request, in call order.
    // Reading the terminals adds no line, as disarmNotification directly follows the refused
    // request 02. The log is read after the session is destroyed so that it includes disarm and
    // close.
    const std::vector<std::string> expected = {
        "open",
        "ioctl routingRequest08",
        "ioctl armNotification",
        "ioctl routingRequest01",
        "ioctl routingRequest03",
        "ioctl routingRequest04",
        "ioctl routingRequest07",
        "ioctl routingRequest06",
        "ioctl routingRequest05",
        "ioctl routingRequest02 -> D -52024",
        "ioctl disarmNotification",
        "close",
    };
    EXPECT_EQ(module.log(), expected);
    // Covers the six requests that act on an existing route. Request 01 is left out because it is
    // the calculation, which produces the ticket.
    for (uint32_t request :
         {0x00208002u, 0x00208003u, 0x00208004u, 0x00208005u, 0x00208006u, 0x00208007u}) {
        // Starting from 0 keeps a value from the previous round from passing for this one. At
        // least four bytes must come back, the size of the ticket at the start of the input.
        uint32_t ticket = 0;
        ASSERT_GE(qvsim_lastRequestInput(module.resource(), request, &ticket, sizeof ticket), 4u);
        EXPECT_EQ(ticket, 42u) << std::hex << request;
    }

    // A module that does not exist: no session, the open's error in the record.
    qverr::ScopedStatus missing;
    EXPECT_EQ(qvroco_ra_qvk47api_createSession("/dev/qvsim/no-such-module", &raExportAllocate,
                                               missing.get()),
              nullptr);
    EXPECT_LT(missing.code(), 0);
}
