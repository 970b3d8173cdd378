#include <gtest/gtest.h>

#include <boost/function.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qvsdo/expert/DestinationRoutes.h"
#include "qvsdo/expert/ImportedTriggerRoutes.h"
#include "rocout/session/RoCoSession.h"
#include "rocout/standIn.h"
#include "support/exception.h"

using Log = std::vector<std::string>;
using qvsdo::DestinationRoutes;
using qvsdo::ImportedTriggerRoutes;
using qvsdo::TerminalNameSet;
using rocotest::StandIn;

namespace {

// A translation that changes nothing, so driver constants reach the mapping as written.
std::string identity(std::string s) {
    return s;
}

// Marks the dependency after the write, so that the next verifyRoot.resolve() works from the new
// value.
template <class T> void routesPut(midt::IntermediateNode<T>& node, const T& value) {
    node.recruitCoercedWriter()->writeCoerced(value);
    node.getDependency()->markResolveRequired();
}

/// The seventeen output-terminal settings (all "VAL_NO_SOURCE"), the verify
/// root their resolvers hang under and the destination routes of "Dev1" over
/// the route controller stand-in.
struct DestinationFixture {
    // Member order matters: routes is declared last and so destroyed first, while the session,
    // verify root and terminals it was given are still alive.
    StandIn standIn;
    rocout::RoCoSession session;
    midt::Dependency verifyRoot{"Verify Root Node"};
    std::vector<std::unique_ptr<midt::IntermediateNode<std::string>>> terminals;
    std::unique_ptr<DestinationRoutes> routes;

    explicit DestinationFixture(qvsdo::TerminalTranslation translation = identity) {
        // Takes raw pointers to the nodes. They stay valid while terminals grows, because the
        // vector moves the unique_ptrs and not the nodes.
        DestinationRoutes::OutputTerminals list{};
        for (size_t i = 0; i < qvsdo::kExportableSignals; ++i) {
            terminals.push_back(std::make_unique<midt::IntermediateNode<std::string>>("terminal"));
            routesPut(*terminals.back(), std::string("VAL_NO_SOURCE"));
            list[i] = terminals.back().get();
        }
        routes = std::make_unique<DestinationRoutes>(list, verifyRoot, &session, "Dev1",
                                                     std::move(translation));
    }

    void exportTo(size_t signal, const std::string& text) { routesPut(*terminals[signal], text); }

    /// What the expert's commit does with these routes.
    void commit() {
        // Resolving comes first because the route nodes work from the wanted sets. All removals
        // precede the additions, so a terminal moved from one signal to another is free before its
        // new route is calculated.
        verifyRoot.resolve();
        for (qvsdo::DestinationRouteNode* node : routes->getNodes())
            node->removeUnwantedRoutes();
        for (qvsdo::DestinationRouteNode* node : routes->getNodes())
            node->addWantedRoutes();
    }
};

} // namespace

TEST(TerminalResolver, TranslatesThenMapsEveryRequestedName) {
    // The text is split at commas without trimming, so " VAL_PFI_1" with its leading blank matches
    // no constant and stays as written. Empty parts and VAL_IMMEDIATE drop out, and PFI1, pfi1 and
    // VAL_PFI_1 collapse into one name because the set ignores case. VAL_PXI_CLK has no mapping
    // and passes through. Results come in set order, not text order.
    struct Case {
        const char* text;
        Log wanted;
    } cases[] = {
        {"VAL_NO_SOURCE", {}},
        {"", {}},
        {"VAL_PFI_0,VAL_VORT_3", {"PFI0", "PXI_Trig3"}},
        {"VAL_TTL3,VAL_ECL1,VAL_PXI_CLK", {"PXI_Trig3", "PXI_Trig6", "VAL_PXI_CLK"}},
        {"PFI1,,pfi1,VAL_PFI_1", {"PFI1"}},
        {"VAL_PFI_0, VAL_PFI_1", {" VAL_PFI_1", "PFI0"}},
        {"VAL_IMMEDIATE,PXI_Star", {"PXI_Star"}},
        {"VAL_AUX_0_PFI_4", {"AUX0/PFI4"}},
        {"Alias", {"PFI7"}}, // translation first: a spelling can become a driver constant
    };
    auto translate = [](std::string s) { return s == "Alias" ? std::string("VAL_PFI_7") : s; };
    for (const Case& c : cases) {
        DestinationFixture f(translate);
        f.exportTo(0, c.text);
        f.verifyRoot.resolve();
        const TerminalNameSet& wanted = f.routes->getNodes()[0]->getWanted();
        EXPECT_EQ(Log(wanted.begin(), wanted.end()), c.wanted) << c.text;
    }
}

TEST(TerminalResolver, EmptyTranslationFailsOnlyWithARequestedName) {
    DestinationFixture f{qvsdo::TerminalTranslation()};
    // No terminal asks for a name yet, so the empty function is not called.
    EXPECT_NO_THROW(f.verifyRoot.resolve());
    f.exportTo(2, "VAL_PFI_2");
    EXPECT_THROW(f.verifyRoot.resolve(), boost::bad_function_call);
    EXPECT_TRUE(f.routes->getNodes()[2]->getWanted().empty());
}

TEST(DestinationRoutes, SeventeenSignalsInOrder) {
    DestinationFixture f;
    ASSERT_EQ(f.routes->getNodes().size(), 17u);
    EXPECT_EQ(f.routes->getNodes()[0]->getSignal(), "ExportedStartTrigger");
    EXPECT_EQ(f.routes->getNodes()[15]->getSignal(), "ExportedSyncPulse");
    EXPECT_EQ(f.routes->getNodes()[16]->getSignal(), "SynxClock");
}

TEST(DestinationRoutes, NothingExportedMakesNoControllerCall) {
    DestinationFixture f;
    f.commit();
    f.commit();
    EXPECT_EQ(f.standIn.log(), Log{});
}

TEST(DestinationRoutes, MovingAnExportRemovesResetsThenRoutesTheNewTerminal) {
    DestinationFixture f;
    f.exportTo(0, "VAL_PFI_0");
    f.commit();
    EXPECT_EQ(f.routes->getNodes()[0]->getRoutedTerminals(), Log{"PFI0"});
    // Drops the calls of the first routing, which used a1 for the attributes, s2 for the session
    // and 1 for the route. Attributes and session share a counter, so the next attributes are a3.
    f.standIn.clearLog();

    f.exportTo(0, "VAL_PFI_1");
    f.commit();
    EXPECT_EQ(
        f.standIn.takeLog(),
        (Log{"qvrocoapi_destroyRoute(s2, 1)", "qvrocoapi_RouteAttributes_destroy(a1)",
             "qvrocoapi_resetTerminal(s2, /Dev1/PFI0, default)", "qvrocoapi_RouteAttributes_new()",
             "qvrocoapi_RouteAttributes_setCalculationTargetState(a3, 2)",
             "qvrocoapi_calculateRoute(s2, /Dev1/ExportedStartTrigger, /Dev1/PFI1, a3)"}));
    EXPECT_EQ(f.routes->getNodes()[0]->getRoutedTerminals(), Log{"PFI1"});
}

TEST(DestinationRoutes, QualifiedNamesAreResetAsWrittenAndCaseChangesKeepTheRoute) {
    DestinationFixture f;
    // A slash sorts before P, so the qualified name is routed first and becomes route 1.
    f.exportTo(3, "/Other/PXI_Trig0,PFI2");
    f.commit();
    f.standIn.clearLog();

    f.exportTo(3, "pfi2"); // same terminal without regard to case
    f.commit();
    EXPECT_EQ(f.standIn.takeLog(),
              (Log{"qvrocoapi_destroyRoute(s2, 1)", "qvrocoapi_RouteAttributes_destroy(a1)",
                   "qvrocoapi_resetTerminal(s2, /Other/PXI_Trig0, default)"}));
    // The route was left alone, so it keeps its first spelling PFI2 and not pfi2.
    EXPECT_EQ(f.routes->getNodes()[3]->getRoutedTerminals(), Log{"PFI2"});
}

TEST(DestinationRoutes, InvalidationResetsEveryRouteAndTheNextCommitRoutesAfresh) {
    DestinationFixture f;
    f.exportTo(0, "VAL_PFI_0");
    f.exportTo(6, "VAL_PFI_1");
    f.commit();
    f.standIn.clearLog();

    for (qvsdo::DestinationRouteNode* node : f.routes->getNodes())
        node->removeAllRoutes();
    EXPECT_EQ(f.standIn.takeLog(),
              (Log{"qvrocoapi_destroyRoute(s2, 1)", "qvrocoapi_RouteAttributes_destroy(a1)",
                   "qvrocoapi_resetTerminal(s2, /Dev1/PFI0, default)",
                   "qvrocoapi_destroyRoute(s2, 2)", "qvrocoapi_RouteAttributes_destroy(a3)",
                   "qvrocoapi_resetTerminal(s2, /Dev1/PFI1, default)"}));
    f.commit();
    const Log log = f.standIn.takeLog();
    // A route takes three calls: new attributes, target state and calculation. The two
    // calculations therefore stand at indexes 2 and 5.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[2], "qvrocoapi_calculateRoute(s2, /Dev1/ExportedStartTrigger, /Dev1/PFI0, a4)");
    EXPECT_EQ(log[5], "qvrocoapi_calculateRoute(s2, /Dev1/EndOfRecord, /Dev1/PFI1, a5)");
}

TEST(DestinationRoutes, FailingResetIsIgnored) {
    DestinationFixture f;
    f.exportTo(1, "VAL_PFI_3");
    f.commit();
    f.standIn.inject("qvrocoapi_resetTerminal", -50001);
    f.exportTo(1, "VAL_NO_SOURCE");
    // The route is destroyed before its terminal is reset, so the entry can be dropped even though
    // the reset reports an error.
    EXPECT_NO_THROW(f.commit());
    EXPECT_TRUE(f.routes->getNodes()[1]->getRoutedTerminals().empty());
}

TEST(DestinationRoutes, FailureAtTheFifthSignalKeepsTheFirstFourAndRetriesTheRest) {
    DestinationFixture f;
    for (size_t i = 0; i < 7; ++i)
        f.exportTo(i, "VAL_PFI_" + std::to_string(i));
    // The 4 lets four calls through and the fifth fails, which is signal 4. The error fires once,
    // so the second commit succeeds.
    f.standIn.inject("qvrocoapi_calculateRoute", -50002, 4);
    try {
        f.commit();
        FAIL() << "the controller failure was swallowed";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), -50002);
    }
    const auto& nodes = f.routes->getNodes();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(nodes[i]->getRoutedTerminals(), Log{"PFI" + std::to_string(i)}) << i;
    // Signals 5 and 6 stay empty because the exception ends the adding pass at signal 4.
    for (size_t i = 4; i < 7; ++i)
        EXPECT_TRUE(nodes[i]->getRoutedTerminals().empty()) << i;

    f.standIn.clearLog();
    // Signals 0 to 3 already have what they want; 4, 5 and 6 are calculated, hence the count of 3
    // below.
    f.commit();
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(nodes[i]->getRoutedTerminals(), Log{"PFI" + std::to_string(i)}) << i;
    const Log log = f.standIn.takeLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.find("calculateRoute") != std::string::npos;
                            }),
              3);
}

namespace {

// The controller's programmed routes as "signal>terminal" with bare names; fails
// the test when a terminal is driven by two routes.
Log drivenTerminals(const StandIn& standIn) {
    Log out;
    std::map<std::string, std::string> drivers;
    std::istringstream table(standIn.programmedRoutes());
    for (std::string route; table >> route;) {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
        const auto bare = [](const std::string& name) { return name.substr(name.rfind('/') + 1); };
        const auto arrow = route.find('>');
        const std::string signal = bare(route.substr(0, arrow));
        const std::string terminal = bare(route.substr(arrow + 1));
        // emplace leaves an existing entry alone and returns false, so drivers[terminal] in the
        // message still names the first signal.
        EXPECT_TRUE(drivers.emplace(terminal, signal).second)
            << terminal << " driven by " << drivers[terminal] << " and " << signal;
        out.push_back(signal + ">" + terminal);
    }
    return out;
}

} // namespace

TEST(DestinationRoutes, InvalidationTriesAKeptRouteAgain) {
    DestinationFixture f;
    f.exportTo(0, "VAL_PFI_1");
    f.commit();
    // Fails from the first call on, with -1 for no limit: both the commit and the invalidation
    // below run into it.
    f.standIn.inject("qvrocoapi_destroyRoute", -52011, 0, -1);
    f.exportTo(0, "VAL_NO_SOURCE");
    f.commit();
    qvsdo::DestinationRouteNode& start = *f.routes->getNodes()[0];
    // The route that could not be destroyed is not forgotten: it is listed here so that a later
    // pass can try again.
    EXPECT_EQ(start.getUndestroyedTerminals(), Log{"PFI1"});
    for (qvsdo::DestinationRouteNode* node : f.routes->getNodes())
        node->removeAllRoutes();
    EXPECT_EQ(drivenTerminals(f.standIn), Log{"ExportedStartTrigger>PFI1"});

    // A count of 0 lifts the injected failure, so the next attempt goes through.
    f.standIn.inject("qvrocoapi_destroyRoute", 0, 0, 0);
    f.standIn.clearLog();
    for (qvsdo::DestinationRouteNode* node : f.routes->getNodes())
        node->removeAllRoutes();
    EXPECT_EQ(f.standIn.takeLog(),
              (Log{"qvrocoapi_destroyRoute(s2, 1)", "qvrocoapi_RouteAttributes_destroy(a1)",
                   "qvrocoapi_resetTerminal(s2, /Dev1/PFI1, default)"}));
    EXPECT_EQ(drivenTerminals(f.standIn), Log{});
    EXPECT_TRUE(start.getUndestroyedTerminals().empty());
}

// The route still drives the terminal the signal wants again: it is taken back
// as it is, without a new calculation.
TEST(DestinationRoutes, AKeptRouteWantedAgainIsTakenBack) {
    DestinationFixture f;
    f.exportTo(0, "VAL_PFI_1");
    f.commit();
    f.standIn.inject("qvrocoapi_destroyRoute", -52011, 0, -1);
    f.exportTo(0, "VAL_NO_SOURCE");
    f.commit();
    f.standIn.clearLog();
    f.exportTo(0, "pfi1");
    f.commit();
    // The failed destroy is followed by neither an attribute release nor a terminal reset, which
    // would disturb the route that still drives PFI1.
    EXPECT_EQ(f.standIn.takeLog(), Log{"qvrocoapi_destroyRoute(s2, 1)"}); // tried once more
    qvsdo::DestinationRouteNode& start = *f.routes->getNodes()[0];
    // The route taken back is listed under the newly requested spelling, unlike one that was kept
    // all along.
    EXPECT_EQ(start.getRoutedTerminals(), Log{"pfi1"});
    EXPECT_TRUE(start.getUndestroyedTerminals().empty());
    EXPECT_EQ(drivenTerminals(f.standIn), Log{"ExportedStartTrigger>PFI1"});
}

TEST(DestinationRoutes, ExportedEventNamesUseTheResourceDescriptorAsIs) {
    // Blanks after the device name stay, while those around the event name are trimmed.
    EXPECT_EQ(qvsdo::qualifiedTerminalName("PXI1Slot2  ", " ExportedStartTrigger\t"),
              "/PXI1Slot2  /ExportedStartTrigger");
    // A leading slash is not enough. /ab/ passes with nothing after its second slash, but the
    // shorter /a/ does not.
    EXPECT_TRUE(qvsdo::isQualifiedTerminalName("/a/b"));
    EXPECT_TRUE(qvsdo::isQualifiedTerminalName("/ab/"));
    EXPECT_FALSE(qvsdo::isQualifiedTerminalName("/a/"));
    EXPECT_FALSE(qvsdo::isQualifiedTerminalName("PFI0"));
    EXPECT_FALSE(qvsdo::isQualifiedTerminalName("/PFI0"));
}

namespace {

struct ImportedFixture {
    StandIn standIn;
    rocout::RoCoSession session;
    ImportedTriggerRoutes routes;

    explicit ImportedFixture(qvsdo::TerminalTranslation t = identity)
        : routes(&session, "Dev1", t) {}

    // No dependency is marked here, because update() reads the source itself and there is no
    // resolve step.
    void setSource(qvsdo::ImportedTriggerRoute& route, const std::string& text) {
        route.getSourceNode().recruitCoercedWriter()->writeCoerced(text);
    }
    // One pass suffices, unlike for the exports: each route has its own input, and update()
    // releases the old route before it makes the new one.
    void commit() {
        for (qvsdo::ImportedTriggerRoute* r : routes.getRoutes())
            r->update();
    }
    void invalidate() {
        for (qvsdo::ImportedTriggerRoute* r : routes.getRoutes())
            r->release();
    }
};

} // namespace

TEST(ImportedTriggerRoutes, FiveRoutesToTheirInputs) {
    ImportedFixture f;
    Log names;
    for (qvsdo::ImportedTriggerRoute* r : f.routes.getRoutes())
        names.push_back(r->getName());
    EXPECT_EQ(names, (Log{"ImportedReferenceTrigger", "ImportedStartTrigger",
                          "ImportedAdvanceTrigger", "ImportedArmTrigger", "ImportedSyncPulse"}));
    EXPECT_EQ(f.routes.reference.getSourceNode().getName(), "Source Route");
    f.commit();
    EXPECT_EQ(f.standIn.log(), Log{}); // no source: nothing routed
}

TEST(ImportedTriggerRoutes, ChangedSourceReleasesTheOldRouteAndRoutesTheNewOne) {
    ImportedFixture f;
    f.setSource(f.routes.start, "VAL_PFI_0");
    f.commit();
    // The session is created when the first route is calculated, not with the fixture.
    EXPECT_EQ(f.standIn.takeLog(),
              (Log{"qvrocoapi_RouteAttributes_new()",
                   "qvrocoapi_RouteAttributes_setCalculationTargetState(a1, 2)",
                   "qvrocoapi_createSession()",
                   "qvrocoapi_calculateRoute(s2, /Dev1/PFI0, /Dev1/ImportedStartTrigger, a1)"}));
    f.commit();
    EXPECT_EQ(f.standIn.takeLog(), Log{}); // unchanged: routes stay

    f.setSource(f.routes.start, "VAL_VORT_2");
    f.commit();
    // An imported route is unprogrammed and unreserved rather than destroyed, and the reset goes
    // to the destination input, not to the source terminal.
    EXPECT_EQ(
        f.standIn.takeLog(),
        (Log{"qvrocoapi_unprogramRoute(s2, 1)", "qvrocoapi_unreserveRoute(s2, 1)",
             "qvrocoapi_resetTerminal(s2, /Dev1/ImportedStartTrigger, default)",
             "qvrocoapi_RouteAttributes_new()",
             "qvrocoapi_RouteAttributes_setCalculationTargetState(a3, 2)",
             "qvrocoapi_calculateRoute(s2, /Dev1/PXI_Trig2, /Dev1/ImportedStartTrigger, a3)"}));

    f.setSource(f.routes.start, "VAL_NO_SOURCE");
    f.commit();
    EXPECT_EQ(f.standIn.takeLog(),
              (Log{"qvrocoapi_unprogramRoute(s2, 2)", "qvrocoapi_unreserveRoute(s2, 2)",
                   "qvrocoapi_resetTerminal(s2, /Dev1/ImportedStartTrigger, default)"}));
}

TEST(ImportedTriggerRoutes, InvalidationReleasesAndTheNextCommitReprograms) {
    ImportedFixture f;
    f.setSource(f.routes.syncPulse, "PFI4");
    f.commit();
    f.standIn.clearLog();
    f.invalidate();
    EXPECT_EQ(f.standIn.takeLog(),
              (Log{"qvrocoapi_unprogramRoute(s2, 1)", "qvrocoapi_unreserveRoute(s2, 1)",
                   "qvrocoapi_resetTerminal(s2, /Dev1/ImportedSyncPulse, default)"}));
    // The released route keeps its calculation, so with the same source it is just reserved and
    // programmed again as route 1.
    f.commit();
    EXPECT_EQ(f.standIn.takeLog(),
              (Log{"qvrocoapi_reserveRoute(s2, 1)", "qvrocoapi_programRoute(s2, 1)"}));
}

TEST(ImportedTriggerRoutes, EmptyTranslationStopsAtTheFirstRoute) {
    // No source is set, and still the translation is called: imports translate before they find
    // that there is nothing to route, unlike the exports above.
    ImportedFixture f{qvsdo::TerminalTranslation()};
    EXPECT_THROW(f.commit(), boost::bad_function_call);
    EXPECT_EQ(f.standIn.log(), Log{});
}
