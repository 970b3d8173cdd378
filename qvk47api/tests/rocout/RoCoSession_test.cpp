#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rocout/session/RoCoSession.h"
#include "standIn.h"
#include "support/exception.h"

using rocotest::payloadMember;
using rocotest::StandIn;
using rocout::RoCoSession;
using Log = std::vector<std::string>;

namespace {

// Runs f and returns the code and payload of the qverr::Exception it throws.
template <class F> qverr::Exception thrownBy(F&& f) {
    try {
        f();
    } catch (qverr::Exception& e) {
        // Caught by non-const reference, so the exception can be moved out to the caller together
        // with its payload.
        return std::move(e);
    }
    // Marks the test as failed but does not stop it, so a default exception is returned for the
    // caller's checks to read.
    ADD_FAILURE() << "no qverr::Exception thrown";
    return qverr::Exception();
}

class RoCoSessionTest : public ::testing::Test {
protected:
    StandIn standIn;
};

} // namespace

TEST(RoCoSessionWithoutLibrary, OpensAndFailsTheFirstRouteOperationWithTheLoaderText) {
    // Construction must succeed although the library cannot be loaded; the error waits in
    // loadStatus() until an operation needs the controller.
    RoCoSession session("libqvrocoapi-absent.so.1");
    EXPECT_EQ(session.loadStatus().code, -52005);

    for (int attempt = 0; attempt < 2; ++attempt) { // the load status stays
        qverr::Exception e = thrownBy([&] { session.calculateRoute("/D/A", "/D/B", nullptr); });
        EXPECT_EQ(e.code(), -52005);
        EXPECT_EQ(payloadMember(e.status, "qvdynlib_debug", "path"), "libqvrocoapi-absent.so.1");
        EXPECT_NE(
            payloadMember(e.status, "internal_error", "string").find("libqvrocoapi-absent.so.1"),
            std::string::npos)
            << e.what();
    }
    // Operations without a controller session test the load status too.
    EXPECT_EQ(thrownBy([&] { session.terminalContainerBegin(nullptr); }).code(), -52005);
    EXPECT_EQ(thrownBy([&] { session.routeAttributesNew(); }).code(), -52005);
    EXPECT_EQ(thrownBy([&] { session.initiateDeviceReset("D"); }).code(), -52005);
    EXPECT_EQ(session.loadStatus().code, -52005);
}

TEST_F(RoCoSessionTest, MissingSymbolFailsEveryRouteOperationAndCallsNothing) {
    // The variant library keeps a log of its own, so both logs are checked at the end.
    StandIn variant(rocotest::kMissingShowRoutePath);
    {
        // The inner scope ends the session before the logs are read, so a destroy call from its
        // destructor would show up too.
        RoCoSession session(rocotest::kMissingShowRoutePath.c_str());
        // The entry for reserveRoute exists in this library, yet the call fails: one missing
        // symbol makes the whole table unusable.
        qverr::Exception e = thrownBy([&] { session.reserveRoute(1); });
        EXPECT_EQ(e.code(), -52005);
        EXPECT_EQ(payloadMember(e.status, "qvdynlib_debug", "qvdynlib_symbol"),
                  "qvrocoapi_showRoute");
        EXPECT_EQ(thrownBy([&] { session.terminalIteratorNext(nullptr); }).code(), -52005);
    }
    EXPECT_EQ(variant.log(), Log{});
    EXPECT_EQ(standIn.log(), Log{});
}

TEST_F(RoCoSessionTest, DefaultConstructionLoadsTheControllerByName) {
    RoCoSession session;
    EXPECT_EQ(session.loadStatus().code, 0);
    session.calculateRoute("/D/A", "/D/B", nullptr);
    EXPECT_EQ(standIn.log(),
              (Log{"qvrocoapi_createSession()", "qvrocoapi_calculateRoute(s1, /D/A, /D/B, null)"}));
}

TEST_F(RoCoSessionTest, FirstCalculationCreatesOneSessionThatLaterCallsReuse) {
    {
        RoCoSession session;
        EXPECT_EQ(standIn.log(), Log{}); // nothing before the first need
        const auto first = session.calculateRoute("/D/A", "/D/B", nullptr);
        const auto second = session.calculateRoute("/D/A", "/D/C", nullptr);
        session.reserveRoute(first);
        session.destroyRoute(second);
        // takeLog also empties the log, which leaves just the destructor's entry for the check
        // after the scope.
        EXPECT_EQ(
            standIn.takeLog(),
            (Log{"qvrocoapi_createSession()", "qvrocoapi_calculateRoute(s1, /D/A, /D/B, null)",
                 "qvrocoapi_calculateRoute(s1, /D/A, /D/C, null)", "qvrocoapi_reserveRoute(s1, 1)",
                 "qvrocoapi_destroyRoute(s1, 2)"}));
    }
    EXPECT_EQ(standIn.log(), Log{"qvrocoapi_destroySession(s1)"});
    EXPECT_EQ(standIn.live("sessions"), 0);
}

TEST_F(RoCoSessionTest, FailedSessionCreationIsRetriedByTheNextCall) {
    RoCoSession session;
    // Injected this way, the failure hits one call, and the second createSession succeeds.
    standIn.inject("qvrocoapi_createSession", -52010);
    qverr::Exception e = thrownBy([&] { session.calculateRoute("/D/A", "/D/B", nullptr); });
    EXPECT_EQ(e.code(), -52010);
    EXPECT_EQ(payloadMember(e.status, "qvrocoapi_standin", "function"), "qvrocoapi_createSession");
    // The failed attempt is not remembered, so creation runs again. The route gets id 1 because
    // the first attempt never reached calculateRoute in the controller.
    EXPECT_EQ(session.calculateRoute("/D/A", "/D/B", nullptr), 1u);
    EXPECT_EQ(standIn.log(), (Log{"qvrocoapi_createSession()", "qvrocoapi_createSession()",
                                  "qvrocoapi_calculateRoute(s1, /D/A, /D/B, null)"}));
}

TEST_F(RoCoSessionTest, EveryDeviceResetRunsOnAFreshSession) {
    {
        RoCoSession session;
        session.initiateDeviceReset("Dev");
        session.initiateDeviceReset("Dev");
        session.completeDeviceReset("Dev");
        session.resetTerminal("/Dev/PFI0", "default"); // the main session is separate
        // The second initiation destroys s1 before it creates s2, and the completion runs on s2,
        // the session of the latest initiation. The terminal reset then creates s3 as the main
        // session.
        EXPECT_EQ(
            standIn.takeLog(),
            (Log{"qvrocoapi_createSession()", "qvrocoapi_initiateDeviceReset(s1, Dev)",
                 "qvrocoapi_destroySession(s1)", "qvrocoapi_createSession()",
                 "qvrocoapi_initiateDeviceReset(s2, Dev)", "qvrocoapi_completeDeviceReset(s2, Dev)",
                 "qvrocoapi_createSession()", "qvrocoapi_resetTerminal(s3, /Dev/PFI0, default)"}));
    }
    // Main session first, then the reset session.
    EXPECT_EQ(standIn.log(), (Log{"qvrocoapi_destroySession(s3)", "qvrocoapi_destroySession(s2)"}));
}

TEST_F(RoCoSessionTest, CompletingAResetWithoutInitiatingCreatesTheResetSession) {
    RoCoSession session;
    session.completeDeviceReset("Dev");
    EXPECT_EQ(standIn.log(),
              (Log{"qvrocoapi_createSession()", "qvrocoapi_completeDeviceReset(s1, Dev)"}));
}

TEST_F(RoCoSessionTest, TerminalAndAttributeOperationsCreateNoSession) {
    RoCoSession session;
    auto attributes = session.routeAttributesNew();
    session.routeAttributesSetCalculationTargetState(attributes, 2);
    session.routeAttributesDestroy(attributes);
    void* iterator = session.terminalContainerBegin(nullptr);
    session.terminalIteratorNext(&iterator);
    EXPECT_TRUE(session.terminalIteratorIsEnd(nullptr, iterator));
    // The live count would be 1 if one of the calls above had created the main session.
    EXPECT_EQ(standIn.live("sessions"), 0);
}

// Every controller call with a status: a failure is thrown with the
// controller's code and payload unchanged, a warning never throws.
TEST_F(RoCoSessionTest, FailuresThrowUnchangedAndWarningsNever) {
    // The two attribute cases read from this terminal through a null iterator, so it must exist
    // before the container is fetched.
    standIn.addTerminal("Dev", "PFI0");
    struct Case {
        const char* function;
        std::function<void(RoCoSession&, void* container)> call;
    };
    // Each row first makes the calls its function depends on. To unprogram a route, for example,
    // it calculates, reserves and programs one, so that the named function is the one that fails.
    const std::vector<Case> cases = {
        {"qvrocoapi_calculateRoute",
         [](RoCoSession& s, void*) { s.calculateRoute("/Dev/A", "/Dev/B", nullptr); }},
        {"qvrocoapi_reserveRoute",
         [](RoCoSession& s, void*) {
             s.reserveRoute(s.calculateRoute("/Dev/A", "/Dev/B", nullptr));
         }},
        {"qvrocoapi_programRoute",
         [](RoCoSession& s, void*) {
             auto r = s.calculateRoute("/Dev/A", "/Dev/B", nullptr);
             s.reserveRoute(r);
             s.programRoute(r);
         }},
        {"qvrocoapi_unprogramRoute",
         [](RoCoSession& s, void*) {
             auto r = s.calculateRoute("/Dev/A", "/Dev/B", nullptr);
             s.reserveRoute(r);
             s.programRoute(r);
             s.unprogramRoute(r);
         }},
        {"qvrocoapi_unreserveRoute",
         [](RoCoSession& s, void*) {
             auto r = s.calculateRoute("/Dev/A", "/Dev/B", nullptr);
             s.reserveRoute(r);
             s.unreserveRoute(r);
         }},
        {"qvrocoapi_destroyRoute",
         [](RoCoSession& s, void*) {
             s.destroyRoute(s.calculateRoute("/Dev/A", "/Dev/B", nullptr));
         }},
        {"qvrocoapi_resetTerminal",
         [](RoCoSession& s, void*) { s.resetTerminal("/Dev/A", "default"); }},
        {"qvrocoapi_calculateResetTerminal",
         [](RoCoSession& s, void*) { s.calculateResetTerminal(nullptr, nullptr); }},
        {"qvrocoapi_destroyImmediateRoute",
         [](RoCoSession& s, void*) { s.destroyImmediateRoute(nullptr, nullptr); }},
        {"qvrocoapi_initiateDeviceReset",
         [](RoCoSession& s, void*) { s.initiateDeviceReset("Dev"); }},
        {"qvrocoapi_completeDeviceReset",
         [](RoCoSession& s, void*) { s.completeDeviceReset("Dev"); }},
        {"qvrocoapi_getTerminalNamesAndAttributesForDevice",
         [](RoCoSession& s, void*) {
             // In the warning run the container is valid and gets released here; in the failing
             // run the exception comes before the destroy call.
             s.terminalContainerDestroy(s.getTerminalNamesAndAttributesForDevice("Dev", {}));
         }},
        {"qvrocoapi_TerminalIterator_getStringAttribute",
         [](RoCoSession& s, void* c) { s.terminalIteratorGetStringAttribute(c, nullptr, "name"); }},
        {"qvrocoapi_TerminalIterator_getBoolAttribute",
         [](RoCoSession& s, void* c) { s.terminalIteratorGetBoolAttribute(c, nullptr, "name"); }},
        {"qvrocoapi_RouteAttributes_new",
         [](RoCoSession& s, void*) { s.routeAttributesDestroy(s.routeAttributesNew()); }},
        {"qvrocoapi_RouteAttributes_setCalculationTargetState",
         [](RoCoSession& s, void*) {
             auto a = s.routeAttributesNew();
             s.routeAttributesSetCalculationTargetState(a, 2);
             s.routeAttributesDestroy(a);
         }},
        {"qvrocoapi_validateTerminalURI",
         [](RoCoSession& s, void*) { s.validateTerminalURI("/Dev/A"); }},
        {"qvrocoapi_areTerminalURIsEqual",
         [](RoCoSession& s, void*) { s.areTerminalURIsEqual("/Dev/A", "/dev/a"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // A new session for each row keeps routes and reset sessions of one row out of the next.
        RoCoSession session;
        // Fetched before the injection, since the function that supplies it is itself one of the
        // rows.
        void* container = session.getTerminalNamesAndAttributesForDevice("Dev", {});

        // A positive code is a warning. This run uses it up, so the negative code below can be
        // injected for the same function.
        standIn.inject(c.function, 1077);
        EXPECT_NO_THROW(c.call(session, container));

        standIn.inject(c.function, -52011);
        qverr::Exception e = thrownBy([&] { c.call(session, container); });
        EXPECT_EQ(e.code(), -52011);
        EXPECT_EQ(payloadMember(e.status, "qvrocoapi_standin", "function"), c.function);
        EXPECT_EQ(payloadMember(e.status, "qvrocoapi_standin", "reason"), "injected failure");
        session.terminalContainerDestroy(container);
    }
}

TEST_F(RoCoSessionTest, FailureWhileUnwindingIsDroppedAndReturnsTheControllerResult) {
    RoCoSession session;
    session.validateTerminalURI("/D/A"); // creates the main session
    // An exception that leaves a destructor during unwinding ends the program through
    // std::terminate, so the session has to drop the failure and return normally.
    struct Unwinder {
        RoCoSession& session;
        std::int32_t& result;
        ~Unwinder() { result = session.validateTerminalURI("/D/A"); }
    };
    // The call does not return -1, so the 0 below shows that the assignment took place.
    std::int32_t result = -1;
    standIn.inject("qvrocoapi_validateTerminalURI", -52011);
    try {
        // Lives inside the try block, so its destructor runs before the handler is entered.
        Unwinder unwinder{session, result};
        throw std::runtime_error("first");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_EQ(result, 0); // what the failed call returned
    // The call did reach the controller: during unwinding the throw is left out, not the
    // operation.
    EXPECT_EQ(standIn.log().back(), "qvrocoapi_validateTerminalURI(s1, /D/A)");
}

// A load error or a failed session creation that cannot be thrown calls
// nothing: no null entry and no null session reach the controller.
TEST_F(RoCoSessionTest, UnthrowableSetupFailuresWhileUnwindingCallNothing) {
    RoCoSession withoutLibrary("libqvrocoapi-absent.so.1");
    RoCoSession session;
    // With these extra arguments the failure holds for both creation attempts below, while the
    // two-argument form hits a single call.
    standIn.inject("qvrocoapi_createSession", -52011, 0, -1);
    struct Unwinder {
        RoCoSession& withoutLibrary;
        RoCoSession& session;
        std::vector<std::uint32_t>& results;
        ~Unwinder() {
            results.push_back(withoutLibrary.calculateRoute("/D/A", "/D/B", nullptr));
            // Answers true when the library is absent, so a loop over terminals would end instead
            // of running on.
            results.push_back(withoutLibrary.terminalIteratorIsEnd(nullptr, nullptr));
            withoutLibrary.reserveRoute(1);
            results.push_back(session.calculateRoute("/D/A", "/D/B", nullptr));
            // Needs the reset session, which accounts for the second createSession in the log.
            session.initiateDeviceReset("D");
        }
    };
    std::vector<std::uint32_t> results;
    try {
        Unwinder unwinder{withoutLibrary, session, results};
        throw std::runtime_error("first");
    } catch (const std::runtime_error&) {
    }
    // The zeros are the route ids of the two calculations and the 1 is the end mark. The other two
    // calls store no result.
    EXPECT_EQ(results, (std::vector<std::uint32_t>{0, 1, 0}));
    // One attempt comes from calculateRoute and one from initiateDeviceReset. Neither goes on to
    // its own controller function, and the session without a library adds no entry.
    EXPECT_EQ(standIn.log(), (Log{"qvrocoapi_createSession()", "qvrocoapi_createSession()"}));
}

TEST_F(RoCoSessionTest, PassesValuesThroughUnchanged) {
    standIn.addTerminal("Dev", "PFI0");
    standIn.setTerminalAttribute("Dev", "PFI0", "isSource", "true");
    RoCoSession session;
    EXPECT_EQ(session.validateTerminalURI("/Dev/PFI0"), 1);
    // Without the device part the same terminal gives 0, which is an ordinary result and raises no
    // exception.
    EXPECT_EQ(session.validateTerminalURI("PFI0"), 0);
    EXPECT_EQ(session.areTerminalURIsEqual("/Dev/PFI0", "/dev/pfi0"), 1);
    // The pointer value 7 is made up; it is handed on as it is and must appear unchanged in the
    // log.
    EXPECT_EQ(session.calculateResetTerminal(reinterpret_cast<void*>(7), nullptr), 1u);
    void* container =
        session.getTerminalNamesAndAttributesForDevice("Dev", {"isSource", "isDestination"});
    EXPECT_STREQ(session.terminalIteratorGetStringAttribute(container, nullptr, "name"), "PFI0");
    EXPECT_TRUE(session.terminalIteratorGetBoolAttribute(container, nullptr, "isSource"));
    session.terminalContainerDestroy(container);
    // Entry 0 is createSession and entries 1 to 3 are the URI calls, so the reset calculation
    // stands at 4 and the terminal query at 5.
    EXPECT_EQ(standIn.log()[4], "qvrocoapi_calculateResetTerminal(s1, 7, 0)");
    EXPECT_EQ(
        standIn.log()[5],
        "qvrocoapi_getTerminalNamesAndAttributesForDevice(s1, Dev, [isSource isDestination])");
}
