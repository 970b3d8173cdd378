/*
 * Checks a routing session that works without a controller. Route and reset operations are
 * accepted without an exception, calculations hand out increasing ids, and terminal queries give
 * null or an end mark, so walks stop at once. Reading a terminal attribute or comparing two
 * terminal names throws instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rocout/session/RoCoSessionNull.h"
#include "support/exception.h"
#include "support/json.h"

using rocout::RoCoSessionNull;

namespace {
std::string member(const qverr_Status& status, const char* name) {
    size_t length = 0;
    // The text is copied by its returned length, so a zero byte inside it would not cut it. A null
    // body gives "<missing>".
    const char* body =
        qvjson_getString(qvjson_findMember(status.json, name), nullptr, &length, nullptr);
    return body ? std::string(body, length) : std::string("<missing>");
}
} // namespace

TEST(RoCoSessionNull, CalculationsShareOneIncreasingCounter) {
    RoCoSessionNull session;
    EXPECT_EQ(session.calculateRoute("/D/A", "/D/B", nullptr), 1u);
    EXPECT_EQ(session.calculateRoute("/D/A", "/D/C", nullptr), 2u);
    EXPECT_EQ(session.calculateResetTerminal(nullptr, nullptr), 3u);
    // The same pair as in the first call gets id 4 and not 1 again, so ids are not looked up by
    // terminal names.
    EXPECT_EQ(session.calculateRoute("/D/A", "/D/B", nullptr), 4u);
}

TEST(RoCoSessionNull, RoutesNothingAndEndsEveryTerminalWalkAtOnce) {
    RoCoSessionNull session;
    EXPECT_NO_THROW({
        session.reserveRoute(1);
        session.programRoute(1);
        session.unprogramRoute(1);
        session.unreserveRoute(1);
        session.destroyRoute(1);
        session.resetTerminal("/D/A", "default");
        session.destroyImmediateRoute(nullptr, nullptr);
        session.initiateDeviceReset("D");
        session.completeDeviceReset("D");
        session.routeAttributesSetCalculationTargetState(nullptr, 2);
        session.routeAttributesDestroy(nullptr);
        session.terminalContainerDestroy(nullptr);
    });
    EXPECT_EQ(session.getTerminalNamesAndAttributesForDevice("D", {"name"}), nullptr);
    EXPECT_EQ(session.terminalContainerBegin(nullptr), nullptr);
    EXPECT_EQ(session.routeAttributesNew(), nullptr);
    // Starts as a non-null pointer, so the null seen afterwards must come from
    // terminalIteratorNext.
    void* iterator = &session;
    session.terminalIteratorNext(&iterator);
    EXPECT_EQ(iterator, nullptr);
    EXPECT_TRUE(session.terminalIteratorIsEnd(nullptr, nullptr));
    EXPECT_EQ(session.validateTerminalURI("/D/A"), 0);
}

TEST(RoCoSessionNull, TerminalAttributesAndUriComparisonFail) {
    RoCoSessionNull session;
    struct Case {
        int line;
        std::function<void()> call;
    };
    // The three failures share code, file and component, and the line number in the payload tells
    // them apart. These numbers must change together with the ones the session reports.
    const Case cases[] = {
        {148, [&] { session.terminalIteratorGetStringAttribute(nullptr, nullptr, "name"); }},
        {153, [&] { session.terminalIteratorGetBoolAttribute(nullptr, nullptr, "name"); }},
        {173, [&] { session.areTerminalURIsEqual("/D/A", "/D/A"); }},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // This failure is not fatal, so the remaining cases still run.
            ADD_FAILURE() << "no exception for line " << c.line;
        } catch (const qverr::Exception& e) {
            EXPECT_EQ(e.code(), -52005);
            EXPECT_EQ(member(e.status, "error_constant"), "-52005");
            EXPECT_EQ(member(e.status, "file"), "rocout/session/RoCoSessionNull");
            EXPECT_EQ(member(e.status, "component"), "qvk47api");
            EXPECT_EQ(qvjson_getInt32(qvjson_findMember(e.status.json, "line"), 0, nullptr),
                      c.line);
        }
    }
}
