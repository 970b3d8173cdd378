#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rocout/route/RouteSetting.h"
#include "rocout/session/RoCoSession.h"
#include "rocout/session/RoCoSessionNull.h"
#include "standIn.h"
#include "support/exception.h"

using rocotest::StandIn;
using rocout::Route;
using rocout::RouteSetting;
using Log = std::vector<std::string>;

namespace {

// Parses a list without any update(), so a null session is enough and no route is made. The map is
// returned by value because the setting it comes from ends with this function.
std::map<std::string, std::string> destinationsOf(const std::string& list,
                                                  const std::string& device = "MyScope") {
    rocout::RoCoSessionNull session;
    RouteSetting setting(session, device);
    setting.setDestinations(list);
    return setting.desiredDestinations();
}

// The names come out in the order of the folded keys, not in the order of the list, so expected
// values must be sorted by lower-case full name.
std::vector<std::string> destinationNames(const std::string& list) {
    std::vector<std::string> names;
    for (const auto& [key, name] : destinationsOf(list))
        names.push_back(name);
    return names;
}

// The calls of the source change from X (routes 1 and 2 to A and B) to Y: X's routes
// released, then Y's calculated programmed.
const Log kXtoAandBBecomesY = {
    "qvrocoapi_unprogramRoute(s2, 1)",
    "qvrocoapi_unreserveRoute(s2, 1)",
    "qvrocoapi_resetTerminal(s2, /MyScope/A, default)",
    "qvrocoapi_unprogramRoute(s2, 2)",
    "qvrocoapi_unreserveRoute(s2, 2)",
    "qvrocoapi_resetTerminal(s2, /MyScope/B, default)",
    "qvrocoapi_RouteAttributes_new()",
    "qvrocoapi_RouteAttributes_setCalculationTargetState(a4, 2)",
    "qvrocoapi_calculateRoute(s2, /MyScope/Y, /MyScope/A, a4)",
    "qvrocoapi_RouteAttributes_new()",
    "qvrocoapi_RouteAttributes_setCalculationTargetState(a5, 2)",
    "qvrocoapi_calculateRoute(s2, /MyScope/Y, /MyScope/B, a5)",
};

// A route setting on device "MyScope" over the route controller stand-in.
struct Routing {
    StandIn standIn;
    rocout::RoCoSession session;
    std::unique_ptr<RouteSetting> setting = std::make_unique<RouteSetting>(session, "MyScope");

    // Both names are set before the single update(), so a change of source and destinations
    // reaches the controller as one step, with no intermediate routes from the new source to the
    // old destinations.
    void route(const char* source, const char* destinations) {
        setting->setSource(source);
        setting->setDestinations(destinations);
        setting->update();
    }

    // "source>destination" of every route the controller holds programmed, in the order
    // of the setting's map; the controller holds no route the map does not know.
    std::vector<std::string> programmed() const {
        // Comparing the two counts catches a route that was dropped from the map but not destroyed
        // in the controller, which the loop below could not see.
        EXPECT_EQ(standIn.live("routes"), static_cast<int32_t>(setting->routes().size()));
        // Keeps what follows the last slash: "/MyScope/A" gives "A". A name without a slash stays
        // whole, because npos + 1 wraps to 0.
        const auto bare = [](const std::string& name) { return name.substr(name.rfind('/') + 1); };
        std::vector<std::string> out;
        // State 3 is a programmed route. A route that was released but kept in the map is in state
        // 1 and is left out of the result.
        for (const auto& [key, route] : setting->routes())
            if (standIn.routeState(route->id()) == 3)
                out.push_back(bare(route->source()) + ">" + bare(route->destination()));
        return out;
    }
};

class RouteSettingTest : public ::testing::Test, protected Routing {
protected:
    // Source X programmed to A and B; the log is cleared afterwards.
    void programXtoAandB() {
        route("X", "A,B");
        // One counter numbers attributes and sessions together: a1 is made first, the session
        // becomes s2 when the first route needs it, and the next attributes are a3. Routes have
        // ids of their own, here 1 for X to A and 2 for X to B. Later tests rely on these numbers
        // in their expected logs.
        ASSERT_EQ(standIn.takeLog(),
                  (Log{"qvrocoapi_RouteAttributes_new()",
                       "qvrocoapi_RouteAttributes_setCalculationTargetState(a1, 2)",
                       "qvrocoapi_createSession()",
                       "qvrocoapi_calculateRoute(s2, /MyScope/X, /MyScope/A, a1)",
                       "qvrocoapi_RouteAttributes_new()",
                       "qvrocoapi_RouteAttributes_setCalculationTargetState(a3, 2)",
                       "qvrocoapi_calculateRoute(s2, /MyScope/X, /MyScope/B, a3)"}));
        ASSERT_EQ(standIn.routeState(1), 3);
        ASSERT_EQ(standIn.routeState(2), 3);
    }
};

} // namespace

TEST(RouteSettingNames, DestinationListExample) {
    // The entries are trimmed, the blank one is dropped and "pfi0" folds to the key of "PFI0", so
    // the first spelling is kept. "/Other/PFI1" already names its device and stays as it is.
    EXPECT_EQ(destinationNames(" PFI0 , ,/Other/PFI1,pfi0"),
              (std::vector<std::string>{"/MyScope/PFI0", "/Other/PFI1"}));
    EXPECT_EQ(destinationNames(""), std::vector<std::string>{});
    EXPECT_EQ(destinationNames(" ,\t,"), std::vector<std::string>{});
}

TEST(RouteSettingNames, ShortNamesAreQualifiedWithTheDevice) {
    // A name counts as complete when it starts with a slash and has a second slash anywhere after
    // it. So "/a/b", "/ab/" and "//ab" pass unchanged, while "/ab" has just the one slash and
    // "a/b" does not start with one, and both get the "/MyScope/" prefix. The backspace \x08 is
    // not white space and survives trimming.
    const std::pair<const char*, const char*> cases[] = {
        {"PFI3", "/MyScope/PFI3"},
        {"/ab", "/MyScope//ab"},
        {"/abc", "/MyScope//abc"},
        {"/a/b", "/a/b"},
        {"/ab/", "/ab/"},
        {"//ab", "//ab"},
        {" \t\nPFI1\v\f\r ", "/MyScope/PFI1"},
        {"\x08PFI1", "/MyScope/\x08PFI1"},
        {"a/b", "/MyScope/a/b"},
    };
    for (const auto& [input, expected] : cases) {
        rocout::RoCoSessionNull session;
        RouteSetting setting(session, "MyScope");
        setting.setSource(input);
        EXPECT_EQ(setting.desiredSource(), expected) << input;
    }
}

TEST(RouteSettingNames, KeysFoldCase) {
    using rocout::terminalKey;
    EXPECT_EQ(terminalKey("/MyScope/PFI0"), "/myscope/pfi0");
    // The sharp s folds to two letters, so both spellings give the key "/dev/strasse". The literal
    // is split before the "e" because a hex escape takes every hex digit that follows it and would
    // swallow that letter.
    EXPECT_EQ(terminalKey("/Dev/STRASSE"), terminalKey("/Dev/stra\xC3\x9F"
                                                       "e"));
    EXPECT_EQ(terminalKey("/Dev/\xEF\xAC\x81le"), "/dev/file");       // U+FB01 ligature
    EXPECT_EQ(terminalKey("/Dev/\xCE\xA3"), "/dev/\xCE\xA3");         // Greek is not folded
    EXPECT_EQ(terminalKey("/Dev/\xE2\x85\xAB"), "/dev/\xE2\x85\xBB"); // U+216B -> U+217B
}

TEST(RouteSettingNames, Utf8RoundTrip) {
    // The rows cover encodings of one to four bytes. 0x7FF is the largest code point that fits
    // two: its eleven one-bits fill 110xxxxx and 10xxxxxx, giving DF BF.
    const std::pair<std::uint32_t, std::string> cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x7FF, "\xDF\xBF"},
    };
    for (const auto& [cp, bytes] : cases) {
        std::string out;
        rocout::utf8Append(out, cp);
        EXPECT_EQ(out, bytes);
        // utf8Decode moves the cursor past the bytes it used, so after one whole character the
        // cursor must stand exactly at the end.
        const char* cursor = bytes.data();
        EXPECT_EQ(rocout::utf8Decode(cursor, bytes.data() + bytes.size()), cp);
        EXPECT_EQ(cursor, bytes.data() + bytes.size());
    }
}

TEST(RouteSettingNames, CutOffSequenceIsNeverReadPastTheEnd) {
    // Exactly sized heap buffers: a read past the end shows under the sanitizer.
    for (const std::string text : {"\xE2", "\xE2\x82", "\xF0\x9F\x98", "ab\xC3"}) {
        // The copy leaves out the terminating zero that a std::string keeps after its text; with
        // that zero in place a read one byte too far would go unnoticed.
        std::vector<char> bytes(text.begin(), text.end());
        const char* cursor = bytes.data();
        const char* end = bytes.data() + bytes.size();
        std::string decoded;
        // The loop ends only if each call to utf8Decode uses at least one byte, even for a
        // sequence that is cut off, and does not step beyond the end.
        while (cursor < end)
            rocout::utf8Append(decoded, rocout::utf8Decode(cursor, end));
        EXPECT_EQ(cursor, end);
        EXPECT_EQ(rocout::terminalKey(text), rocout::terminalKey(text));
    }
}

// Wanted and existing routes are compared by folded key, so "x" and "a" match the routes made for
// "X" and "A". Nothing is released or programmed for a mere change of spelling.
TEST_F(RouteSettingTest, CaseOnlySourceChangeMakesNoControllerCall) {
    programXtoAandB();
    setting->setSource("x");
    setting->setDestinations("a, B");
    setting->update();
    EXPECT_EQ(standIn.log(), Log{});
}

// Dropping a destination releases its route but keeps the route object, which goes back from
// programmed to calculated. When the destination returns, the same route 1 needs just reserve and
// program, and route 2 to B is not touched in either update.
TEST_F(RouteSettingTest, DroppedDestinationIsReleasedAloneAndReprogrammedWithoutRecalculation) {
    programXtoAandB();
    setting->setDestinations("B");
    setting->update();
    EXPECT_EQ(standIn.takeLog(),
              (Log{"qvrocoapi_unprogramRoute(s2, 1)", "qvrocoapi_unreserveRoute(s2, 1)",
                   "qvrocoapi_resetTerminal(s2, /MyScope/A, default)"}));
    EXPECT_EQ(standIn.routeState(1), 1); // still calculated
    EXPECT_EQ(standIn.routeState(2), 3);

    setting->setDestinations("B,A");
    setting->update();
    EXPECT_EQ(standIn.takeLog(),
              (Log{"qvrocoapi_reserveRoute(s2, 1)", "qvrocoapi_programRoute(s2, 1)"}));
    EXPECT_EQ(standIn.routeState(1), 3);
}

// The routes to A and B from Y get the ids 3 and 4. Going back to X finds routes 1 and 2 still
// calculated and programs them again, while 3 and 4 drop to state 1 and wait in the map in their
// turn.
TEST_F(RouteSettingTest, SourceChangeReleasesTheOldRoutesAndKeepsThemForLater) {
    programXtoAandB();
    setting->setSource("Y");
    setting->update();
    EXPECT_EQ(standIn.takeLog(), kXtoAandBBecomesY);
    EXPECT_EQ(setting->currentSource(), "/MyScope/Y");

    setting->setSource("X");
    setting->update();
    const Log log = standIn.takeLog();
    // The search is for the route calculation itself; the attribute call is spelled
    // "setCalculationTargetState" and does not match.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.find("calculateRoute") != std::string::npos;
                            }),
              0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "qvrocoapi_programRoute(s2, 1)"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "qvrocoapi_programRoute(s2, 2)"), 1);
    EXPECT_EQ(standIn.routeState(3), 1);
    EXPECT_EQ(standIn.routeState(4), 1);
}

// A source of blanks trims to an empty name: the routes are released, but the current source is
// not replaced. Asking for X again therefore needs just reserve and program for the two kept
// routes.
TEST_F(RouteSettingTest, EmptySourceReleasesAndKeepsTheCurrentSource) {
    programXtoAandB();
    setting->setSource(" \t ");
    setting->update();
    EXPECT_EQ(standIn.takeLog().size(), 6u); // two releases of three calls
    EXPECT_EQ(setting->currentSource(), "/MyScope/X");
    setting->setSource("X");
    setting->update();
    EXPECT_EQ(standIn.takeLog(),
              (Log{"qvrocoapi_reserveRoute(s2, 1)", "qvrocoapi_programRoute(s2, 1)",
                   "qvrocoapi_reserveRoute(s2, 2)", "qvrocoapi_programRoute(s2, 2)"}));
}

// Dropping A first leaves route 1 calculated, so the next update takes the path that reserves a
// kept route. When that reserve fails, the kept route is given up: it is destroyed with its
// attributes a1 and a new one is calculated as route 3 with a4. The caller sees no error, and the
// map still holds one route per destination.
TEST_F(RouteSettingTest, ReserveFailureIsRepairedByRecalculationInTheSameUpdate) {
    programXtoAandB();
    setting->setDestinations("B");
    setting->update();
    standIn.clearLog();
    // With the default arguments the very next reserve fails, and just that one.
    standIn.inject("qvrocoapi_reserveRoute", -52011);
    setting->setDestinations("A,B");
    EXPECT_NO_THROW(setting->update());
    EXPECT_EQ(standIn.takeLog(),
              (Log{"qvrocoapi_reserveRoute(s2, 1)", "qvrocoapi_destroyRoute(s2, 1)",
                   "qvrocoapi_RouteAttributes_destroy(a1)", "qvrocoapi_RouteAttributes_new()",
                   "qvrocoapi_RouteAttributes_setCalculationTargetState(a4, 2)",
                   "qvrocoapi_calculateRoute(s2, /MyScope/X, /MyScope/A, a4)"}));
    EXPECT_EQ(standIn.routeState(1), 0);
    EXPECT_EQ(standIn.routeState(3), 3);
    EXPECT_EQ(setting->routes().size(), 2u);
}

// A source change that fails halfway must undo its own work before the exception leaves update().
// The log shows the order: the attributes a5 of the failed calculation go first, then route 3 from
// Y to A is unprogrammed, unreserved, its terminal reset, and the route destroyed before its
// attributes a4.
TEST_F(RouteSettingTest, CalculationFailureThrowsAndReleasesWhatTheUpdateProgrammed) {
    programXtoAandB();
    setting->setSource("Y");
    // The first new route is made, the second fails.
    standIn.inject("qvrocoapi_calculateRoute", -52011, 1);
    try {
        setting->update();
        FAIL() << "no exception";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), -52011);
    }
    // Y->A is released and destroyed again: A is not left driven by Y while X stays current.
    Log expected = kXtoAandBBecomesY;
    expected.insert(expected.end(),
                    {"qvrocoapi_RouteAttributes_destroy(a5)", "qvrocoapi_unprogramRoute(s2, 3)",
                     "qvrocoapi_unreserveRoute(s2, 3)",
                     "qvrocoapi_resetTerminal(s2, /MyScope/A, default)",
                     "qvrocoapi_destroyRoute(s2, 3)", "qvrocoapi_RouteAttributes_destroy(a4)"});
    EXPECT_EQ(standIn.takeLog(), expected);
    EXPECT_EQ(setting->currentSource(), "/MyScope/X");
    EXPECT_EQ(setting->routes().size(), 2u); // X->A, X->B, both released
    EXPECT_EQ(standIn.live("routes"), 2);
    // The two left are a1 and a3, which belong to the kept routes of X.
    EXPECT_EQ(standIn.live("attributes"), 2);

    setting->update(); // the source still differs: X is already released, Y starts afresh
    const Log log = standIn.takeLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.find("calculateRoute") != std::string::npos;
                            }),
              2);
    // The failed attempt used up a4 and a5, so the retry makes a6 for A and a7 for B; handle
    // numbers are not given out twice.
    EXPECT_EQ(log.back(), "qvrocoapi_calculateRoute(s2, /MyScope/Y, /MyScope/B, a7)");
    EXPECT_EQ(setting->currentSource(), "/MyScope/Y");
    EXPECT_EQ(programmed(), (std::vector<std::string>{"Y>A", "Y>B"}));
}

// Runs a source change from X to Y that fails at different depths and checks the same result each
// time: the exception is passed on, X stays the current source, no route is programmed, and the
// routes of Y are gone from the map even when they had been kept from an earlier use.
TEST(RouteSettingFailedUpdate, LeavesNoRouteOfTheNewSourceProgrammed) {
    struct Case {
        const char* what;
        bool yRoutedBefore; // Y's routes kept from earlier: the update re-programs them first
        std::vector<std::pair<const char*, int32_t>> failures; // function, calls let through
    };
    // The second number counts calls let through: with 1, the route to A succeeds and the one to B
    // fails; with 2, C fails. Rows that start from kept routes of Y need two failures, because a
    // failed reserve or program is otherwise repaired by a new calculation and the update would
    // succeed.
    const Case cases[] = {
        {"calculation of the second", false, {{"qvrocoapi_calculateRoute", 1}}},
        {"calculation of the last", false, {{"qvrocoapi_calculateRoute", 2}}},
        {"route attributes of the last",
         false,
         {{"qvrocoapi_RouteAttributes_setCalculationTargetState", 2}}},
        {"reserve of the second, then its recalculation",
         true,
         {{"qvrocoapi_reserveRoute", 1}, {"qvrocoapi_calculateRoute", 0}}},
        {"reserve of the last, then its recalculation",
         true,
         {{"qvrocoapi_reserveRoute", 2}, {"qvrocoapi_calculateRoute", 0}}},
        {"program of the second, then its recalculation",
         true,
         {{"qvrocoapi_programRoute", 1}, {"qvrocoapi_calculateRoute", 0}}},
        {"program of the last, then its recalculation",
         true,
         {{"qvrocoapi_programRoute", 2}, {"qvrocoapi_calculateRoute", 0}}},
    };
    using Names = std::vector<std::string>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Routing r;
        // Routing Y before X leaves the routes of Y calculated but released, so the change under
        // test tries to reserve and program them instead of calculating.
        if (c.yRoutedBefore)
            r.route("Y", "A,B,C");
        r.route("X", "A,B,C");
        ASSERT_EQ(r.programmed(), (Names{"X>A", "X>B", "X>C"}));

        // Set after the starting routes are programmed, so the calls made for them do not use up
        // the let-through counts.
        for (const auto& [function, through] : c.failures)
            r.standIn.inject(function, -52011, through);
        r.setting->setSource("Y");
        EXPECT_THROW(r.setting->update(), qverr::Exception);
        EXPECT_EQ(r.setting->currentSource(), "/MyScope/X");
        // The routes of X were released before those of Y were tried and are not programmed again
        // here, so after this failure nothing drives the terminals.
        EXPECT_EQ(r.programmed(), Names{});
        EXPECT_EQ(r.setting->routes().size(), 3u); // X's, released by the source change

        // Back to X: X alone drives the terminals; then Y again, from a clean state.
        r.route("X", "A,B,C");
        EXPECT_EQ(r.programmed(), (Names{"X>A", "X>B", "X>C"}));
        r.route("Y", "A,B,C");
        EXPECT_EQ(r.programmed(), (Names{"Y>A", "Y>B", "Y>C"}));
    }
}

namespace {

// The controller's programmed routes as "source>destination" with bare names; fails
// the test when a destination is driven by two routes.
std::vector<std::string> controllerRoutes(const StandIn& standIn) {
    std::vector<std::string> out;
    std::map<std::string, std::string> drivers;
    std::istringstream table(standIn.programmedRoutes());
    for (std::string route; table >> route;) {
        const auto bare = [](const std::string& name) { return name.substr(name.rfind('/') + 1); };
        const auto arrow = route.find('>');
        const std::string source = bare(route.substr(0, arrow));
        const std::string destination = bare(route.substr(arrow + 1));
        // emplace leaves an existing entry alone and returns false for a destination seen before,
        // so the message can still name the first driver next to the second. Destinations are
        // compared as spelled here, without folding case.
        EXPECT_TRUE(drivers.emplace(destination, source).second)
            << destination << " driven by " << drivers[destination] << " and " << source;
        out.push_back(source + ">" + destination);
    }
    return out;
}

} // namespace

// A source change waits for the old routes to let go of the destinations it wants. If an unprogram
// fails, update() throws and X is fully in place again, including a route that had already been
// released: when the second unprogram fails, A has been let go and must be programmed once more. A
// failed unreserve or reset does not stop the change, since the terminal is no longer driven by
// then.
TEST(RouteSettingFailedRelease, SourceChangeHappensOnlyWhenNoOldRouteStillDrivesADestination) {
    using Names = std::vector<std::string>;
    const Names x{"X>A", "X>B", "X>C"};
    const Names y{"Y>A", "Y>B", "Y>C"};
    struct Case {
        const char* what;
        const char* function;
        int32_t through; // calls let through before the failures
        int32_t times;   // failing calls, -1: until the injection ends
        bool changes;
    };
    const Case cases[] = {
        {"unprogram of the first", "qvrocoapi_unprogramRoute", 0, 1, false},
        {"unprogram of the second", "qvrocoapi_unprogramRoute", 1, 1, false},
        {"unprogram of the last", "qvrocoapi_unprogramRoute", 2, 1, false},
        {"every unprogram", "qvrocoapi_unprogramRoute", 0, -1, false},
        // A route that is unprogrammed drives nothing, whatever fails after that.
        {"unreserve of the second", "qvrocoapi_unreserveRoute", 1, 1, true},
        {"reset of the last", "qvrocoapi_resetTerminal", 2, 1, true},
    };
    // Both kinds of controller must give the same result. The exclusive one would refuse a second
    // driver by itself; the other accepts it, so there the setting alone has to prevent it.
    for (const bool exclusive : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (exclusive ? ", exclusive controller" : ""));
            Routing r;
            r.standIn.exclusiveDestinations(exclusive);
            r.route("X", "A,B,C");
            ASSERT_EQ(controllerRoutes(r.standIn), x);

            // Armed once X is programmed, so the let-through count applies to the releases that
            // the change to Y causes.
            r.standIn.inject(c.function, -52011, c.through, c.times);
            r.setting->setSource("Y");
            if (c.changes) {
                EXPECT_NO_THROW(r.setting->update());
            } else {
                try {
                    r.setting->update();
                    ADD_FAILURE() << "the change was reported as done";
                } catch (const qverr::Exception& e) {
                    EXPECT_EQ(e.code(), -52011); // the unprogram failure itself
                }
            }
            EXPECT_EQ(r.setting->currentSource(), c.changes ? "/MyScope/Y" : "/MyScope/X");
            EXPECT_EQ(controllerRoutes(r.standIn), c.changes ? y : x);

            r.standIn.inject(c.function, 0, 0, 0); // the injection ends
            // No name is set again: the wanted source is still Y, so a plain update() completes
            // the change after a failure and has nothing left to change after a success.
            EXPECT_NO_THROW(r.setting->update());
            EXPECT_EQ(r.setting->currentSource(), "/MyScope/Y");
            EXPECT_EQ(controllerRoutes(r.standIn), y);
            EXPECT_TRUE(r.setting->unreleasedRoutes().empty());
        }
    }
}

// Follows routes that could not be unprogrammed after the source has moved on. They leave the
// normal map for unreleasedRoutes(), are tried again by later updates, and block only those
// destinations that they still drive.
TEST(RouteSettingFailedRelease, UnreleasedRouteOfAnEarlierSourceIsTriedAgain) {
    using Names = std::vector<std::string>;
    Routing r;
    r.route("X", "A,B");
    r.standIn.inject("qvrocoapi_unprogramRoute", -52011, 0, -1);

    // D is driven by nothing: the change to Y happens; X->A and X->B stay programmed.
    r.route("Y", "D");
    EXPECT_EQ(r.setting->currentSource(), "/MyScope/Y");
    EXPECT_EQ(controllerRoutes(r.standIn), (Names{"X>A", "X>B", "Y>D"}));
    EXPECT_EQ(r.setting->unreleasedRoutes().size(), 2u);

    // The next update tries both again.
    r.standIn.clearLog();
    // Nothing wanted has changed, yet both leftovers are tried. Each attempt ends at its failing
    // unprogram, so the log holds no unreserve and no terminal reset.
    r.setting->update();
    EXPECT_EQ(r.standIn.takeLog(),
              (Log{"qvrocoapi_unprogramRoute(s2, 1)", "qvrocoapi_unprogramRoute(s2, 2)"}));

    // Wanting A from Y is refused with the unprogram failure while X->A drives it.
    r.setting->setDestinations("A,D");
    try {
        r.setting->update();
        ADD_FAILURE() << "A was routed from Y while X drives it";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), -52011);
    }
    EXPECT_EQ(r.setting->currentSource(), "/MyScope/Y");
    EXPECT_EQ(controllerRoutes(r.standIn), (Names{"X>A", "X>B", "Y>D"}));

    // releaseAllRoutes tries them again too; once they are gone A is routed from Y.
    r.standIn.inject("qvrocoapi_unprogramRoute", 0, 0, 0);
    r.standIn.clearLog();
    r.setting->releaseAllRoutes();
    const Log released = r.standIn.takeLog();
    // Ids 1 and 2 are the leftovers from X, and 3 is the current route from Y to D. Each must be
    // unprogrammed exactly once, whichever collection holds it.
    for (const char* id : {"1", "2", "3"})
        EXPECT_EQ(std::count(released.begin(), released.end(),
                             std::string("qvrocoapi_unprogramRoute(s2, ") + id + ")"),
                  1)
            << id;
    EXPECT_EQ(controllerRoutes(r.standIn), Names{});
    EXPECT_TRUE(r.setting->unreleasedRoutes().empty());
    r.setting->update();
    // D comes first because the list is in route id order and its route kept the id 3, while the
    // route to A was made later.
    EXPECT_EQ(controllerRoutes(r.standIn), (Names{"Y>D", "Y>A"}));

    // An empty source programs nothing, so failed releases hold nothing up.
    r.standIn.inject("qvrocoapi_unprogramRoute", -52011, 0, -1);
    r.setting->setSource(" ");
    EXPECT_NO_THROW(r.setting->update());
    // The two are now Y to D and Y to A, whose releases have just failed.
    EXPECT_EQ(r.setting->unreleasedRoutes().size(), 2u);
}

TEST(RouteSettingFailedRelease, ExclusiveControllerRefusesASecondDriver) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive);
        Routing r;
        r.standIn.exclusiveDestinations(exclusive);
        r.route("X", "A");
        RouteSetting other(r.session, "MyScope"); // another owner routes to the same terminal
        other.setSource("Y");
        other.setDestinations("a");
        if (exclusive) {
            try {
                other.update();
                ADD_FAILURE() << "no refusal";
            } catch (const qverr::Exception& e) {
                EXPECT_EQ(e.code(), -52005);
                EXPECT_EQ(rocotest::payloadMember(e.status, "qvrocoapi_standin", "reason"),
                          "destination is driven by another route");
            }
            EXPECT_EQ(r.standIn.programmedRoutes(), "/MyScope/X>/MyScope/A");
        } else {
            other.update();
            EXPECT_EQ(r.standIn.programmedRoutes(), "/MyScope/X>/MyScope/A /MyScope/Y>/MyScope/a");
        }
    }
}

// When the source stays the same, a failed update undoes just the routes it added: B was made
// before C failed and is released, while the earlier route to A stays programmed. The injection
// covers one failure, so repeating update() adds both.
TEST_F(RouteSettingTest, FailedUpdateOfTheCurrentSourceKeepsItsEarlierRoutes) {
    route("X", "A");
    setting->setDestinations("A,B,C");
    standIn.inject("qvrocoapi_calculateRoute", -52011, 1); // B is made, C fails
    EXPECT_THROW(setting->update(), qverr::Exception);
    EXPECT_EQ(programmed(), std::vector<std::string>{"X>A"});
    setting->update();
    EXPECT_EQ(programmed(), (std::vector<std::string>{"X>A", "X>B", "X>C"}));
}

// An unreserve failure ends the release of that one route but neither reaches the caller nor keeps
// the next route from being released.
TEST_F(RouteSettingTest, ReleaseFailuresAreSwallowed) {
    programXtoAandB();
    standIn.inject("qvrocoapi_unreserveRoute", -52011);
    setting->setDestinations("");
    EXPECT_NO_THROW(setting->update());
    // A stopped after unprogramming (no reset), B was released completely.
    EXPECT_EQ(standIn.takeLog(),
              (Log{"qvrocoapi_unprogramRoute(s2, 1)", "qvrocoapi_unreserveRoute(s2, 1)",
                   "qvrocoapi_unprogramRoute(s2, 2)", "qvrocoapi_unreserveRoute(s2, 2)",
                   "qvrocoapi_resetTerminal(s2, /MyScope/B, default)"}));
    // The first map entry is the route to A. It was unprogrammed but not unreserved, so it rests
    // at reserved, the state its last successful step left it in.
    EXPECT_EQ(setting->routes().begin()->second->state(), Route::kReserved);
}

// Each route is destroyed directly, followed by its attributes, with no unprogram, unreserve or
// reset call. The log is read while the session is alive, so it holds just the calls of the
// setting.
TEST_F(RouteSettingTest, DestructionDestroysTheRoutesWithoutResettingTerminals) {
    programXtoAandB();
    setting.reset();
    EXPECT_EQ(standIn.log(),
              (Log{"qvrocoapi_destroyRoute(s2, 1)", "qvrocoapi_RouteAttributes_destroy(a1)",
                   "qvrocoapi_destroyRoute(s2, 2)", "qvrocoapi_RouteAttributes_destroy(a3)"}));
    EXPECT_EQ(standIn.live("routes"), 0);
    EXPECT_EQ(standIn.live("attributes"), 0);
}

// With a null session the routes pass through the same states and get ids counted from 1, though
// no controller is behind them. The dropped route to A falls back to calculated, and the change to
// PFI1 makes one new route, for B alone, with the id 3.
TEST(RouteSettingSimulated, MovesThroughAllStatesWithoutTouchingAnything) {
    rocout::RoCoSessionNull session;
    RouteSetting setting(session, "Sim");
    setting.setSource("PFI0");
    setting.setDestinations("A,B");
    setting.update();
    ASSERT_EQ(setting.routes().size(), 2u);
    std::vector<rocout::RouteId> ids;
    for (const auto& [key, route] : setting.routes()) {
        EXPECT_TRUE(route->isProgrammed());
        ids.push_back(route->id());
    }
    EXPECT_EQ(ids, (std::vector<rocout::RouteId>{1, 2}));
    setting.setDestinations("B");
    setting.update();
    EXPECT_EQ(setting.routes().begin()->second->state(), Route::kCalculated);
    setting.setSource("PFI1");
    setting.update();
    EXPECT_EQ(setting.routes().rbegin()->second->id(), 3u);
}
