#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "family/FamilySession.h"
#include "rocout/session/RoCoSession.h"
#include "rocout/standIn.h"
#include "support/exception.h"

using Log = std::vector<std::string>;
using testing_family::FamilySession;

namespace {

/// A session whose routes go to the route controller stand-in.
struct RoutedSession {
    rocotest::StandIn standIn;
    std::shared_ptr<rocout::RoCoSession> routes = std::make_shared<rocout::RoCoSession>();
    FamilySession s{testing_family::kChannels, routes};

    void commit() {
        s.expert.verify();
        s.expert.commit();
    }
    // Matches by substring, so a bare "calculateRoute" counts every calculation, whatever its
    // terminals.
    size_t count(const Log& log, const std::string& part) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        });
    }
};

} // namespace

TEST(ScopeExpertRoutes, NothingExportedMakesNoControllerCall) {
    RoutedSession r;
    r.commit();
    r.commit();
    // Reads the log without having emptied it, so it covers both commits.
    EXPECT_EQ(r.standIn.log(), Log{});
}

TEST(ScopeExpertRoutes, MovingTheStartTriggerExportGivesTheExactCalls) {
    RoutedSession r;
    auto& terminal = r.s.attributes.signalExport.exportedStartTriggerOutputTerminal;
    r.s.set(terminal, std::string("VAL_PFI_0"));
    r.commit();
    EXPECT_EQ(r.standIn.takeLog(),
              (Log{"qvrocoapi_RouteAttributes_new()",
                   "qvrocoapi_RouteAttributes_setCalculationTargetState(a1, 2)",
                   "qvrocoapi_createSession()",
                   "qvrocoapi_calculateRoute(s2, /Dev1/ExportedStartTrigger, /Dev1/PFI0, a1)"}));

    r.s.set(terminal, std::string("VAL_PFI_1"));
    r.commit();
    // The old route is destroyed and its terminal reset before the new one is calculated.
    // Controller session s2 is reused, so no second createSession appears.
    EXPECT_EQ(
        r.standIn.takeLog(),
        (Log{"qvrocoapi_destroyRoute(s2, 1)", "qvrocoapi_RouteAttributes_destroy(a1)",
             "qvrocoapi_resetTerminal(s2, /Dev1/PFI0, default)", "qvrocoapi_RouteAttributes_new()",
             "qvrocoapi_RouteAttributes_setCalculationTargetState(a3, 2)",
             "qvrocoapi_calculateRoute(s2, /Dev1/ExportedStartTrigger, /Dev1/PFI1, a3)"}));
}

TEST(ScopeExpertRoutes, FailureAtTheFifthSignalKeepsTheFirstFourAndRetriesTheRest) {
    RoutedSession r;
    auto& e = r.s.attributes.signalExport;
    r.s.set(e.exportedStartTriggerOutputTerminal, std::string("VAL_PFI_0"));
    r.s.set(e.exportedAdvanceTriggerOutputTerminal, std::string("VAL_PFI_1"));
    r.s.set(e.exportedRefTriggerOutputTerminal, std::string("VAL_PFI_2"));
    r.s.set(e.asyncRefEventOutputTerminal, std::string("VAL_PFI_3"));
    r.s.set(e.startedEventOutputTerminal, std::string("VAL_PFI_4"));
    r.s.set(e.endOfAcquisitionEventOutputTerminal, std::string("VAL_PFI_5"));
    r.s.expert.verify();
    // Four calculations succeed and the fifth fails with this code.
    r.standIn.inject("qvrocoapi_calculateRoute", -50002, 4);
    // Drops the device calls made so far, so that the check below sees only those of the failing
    // commit.
    r.s.device.clear();
    EXPECT_THROW(r.s.expert.commit(), qverr::Exception);
    EXPECT_TRUE(r.s.device.calls.empty()); // nothing programmed after a route failure
    const auto& nodes = r.s.expert.getDestinationRoutes().getNodes();
    // The first six nodes follow the order in which the signals are set above, so nodes 0 to 3
    // hold a terminal and nodes 4 and 5 hold none.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(nodes[i]->getRoutedTerminals().size(), i < 4 ? 1u : 0u) << i;

    r.standIn.clearLog();
    r.s.expert.commit();
    // Only the two signals without a route are calculated, 6 - 4 = 2; the first four keep theirs.
    EXPECT_EQ(r.count(r.standIn.takeLog(), "calculateRoute"), 2u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(nodes[i]->getRoutedTerminals(), Log{"PFI" + std::to_string(i)}) << i;
    EXPECT_FALSE(r.s.device.calls.empty());
}

TEST(ScopeExpertRoutes, ImportedRoutesFollowDigitalTriggerSourcesOnly) {
    RoutedSession r;
    auto& t = r.s.attributes.trigger;
    r.s.set(t.triggerSource, std::string("VAL_PFI_1"));
    r.s.set(t.triggerType, qvsdo::TriggerType::Digital);
    r.s.set(r.s.attributes.startTriggerSource, std::string("VAL_PFI_0"));
    r.commit();
    Log log = r.standIn.takeLog();
    EXPECT_EQ(r.count(log, "calculateRoute(s2, /Dev1/PFI1, /Dev1/ImportedReferenceTrigger"), 1u);
    EXPECT_EQ(r.count(log, "calculateRoute(s2, /Dev1/PFI0, /Dev1/ImportedStartTrigger"), 1u);
    // With the two counts above, this total rules out a route for any other signal.
    EXPECT_EQ(r.count(log, "calculateRoute"), 2u);

    r.commit(); // unchanged: routes stay
    EXPECT_EQ(r.standIn.takeLog(), Log{});

    // An immediate trigger takes no source: the route is released, none is made.
    r.s.set(t.triggerType, qvsdo::TriggerType::Immediate);
    r.commit();
    log = r.standIn.takeLog();
    // Only the reference trigger's route is released. The start trigger import is unchanged, so
    // its route must not show up here.
    EXPECT_EQ(log, (Log{"qvrocoapi_unprogramRoute(s2, 1)", "qvrocoapi_unreserveRoute(s2, 1)",
                        "qvrocoapi_resetTerminal(s2, /Dev1/ImportedReferenceTrigger, default)"}));
}

TEST(ScopeExpertRoutes, InvalidationReleasesEveryRoute) {
    RoutedSession r;
    r.s.set(r.s.attributes.startTriggerSource, std::string("VAL_PFI_0"));
    r.s.set(r.s.attributes.signalExport.endOfRecordEventOutputTerminal, std::string("VAL_PFI_2"));
    r.commit();
    r.standIn.clearLog();

    r.s.expert.invalidateCommitted();
    const Log log = r.standIn.takeLog();
    EXPECT_EQ(r.count(log, "resetTerminal(s2, /Dev1/ImportedStartTrigger, default)"), 1u);
    EXPECT_EQ(r.count(log, "resetTerminal(s2, /Dev1/PFI2, default)"), 1u);
    // Node 6 belongs to the end of record event, the one export set in this test.
    EXPECT_TRUE(r.s.expert.getDestinationRoutes().getNodes()[6]->getRoutedTerminals().empty());

    // No new verify is needed: invalidating took back only what had been committed.
    r.s.expert.commit();
    // Handle a4 follows a1, s2 and a3 from the first commit. Route 2 is the import, which kept its
    // calculated route and is merely reserved and programmed again.
    const Log again = r.standIn.takeLog();
    // The export is routed afresh, the import programmed again without a new calculation.
    EXPECT_EQ(again, (Log{"qvrocoapi_RouteAttributes_new()",
                          "qvrocoapi_RouteAttributes_setCalculationTargetState(a4, 2)",
                          "qvrocoapi_calculateRoute(s2, /Dev1/EndOfRecord, /Dev1/PFI2, a4)",
                          "qvrocoapi_reserveRoute(s2, 2)", "qvrocoapi_programRoute(s2, 2)"}));
}
