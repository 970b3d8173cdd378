#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rocout/dynlib/AutoLib.h"
#include "rocout/dynlib/RoCoLib.h"
#include "standIn.h"
#include "support/dynlib.h"

using namespace qvrocoapi::dynlib;
using rocotest::payloadMember;

namespace {

struct RoCoStatus {
    RoCoStatus() { qverr_Status_init(&s); }
    ~RoCoStatus() { qverr_Status_release(&s); }
    qverr_Status s;
};

// Loads `path` and binds a table from it with the given prefix and suffix.
struct Bound {
    Bound(const std::string& path, const char* prefix = "", const char* suffix = "")
        : library(qvdynlib_load(path.c_str(), qvdynlib_kImmediateGlobal, &status.s)) {
        // Binding shares the status with the load, so after a failed load it looks nothing up and
        // the load error is kept.
        bindRoCoLib(library.handle(), library.interface().table(), &status.s, prefix, suffix);
    }
    int boundCount() const {
        // Counts entry by entry, so a partly filled table can be told from an empty or a full one.
        int n = 0;
        for (std::size_t i = 0; i < kEntryCount; ++i)
            n += library.interface().isBound(Entry(i));
        return n;
    }
    // Must stay above `library`: members are initialised in declaration order, and loading writes
    // to this status.
    RoCoStatus status;
    qvdynlib::AutoLibWithInterface<RoCoLib> library;
};

} // namespace

TEST(RoCoLibBinding, EntryNamesFollowTheTableOrder) {
    EXPECT_STREQ(kEntryNames[0], "qvrocoapi_createSession");
    EXPECT_STREQ(kEntryNames[k_calculateRoute], "qvrocoapi_calculateRoute");
    // Fixed numbers catch an entry inserted or moved in the middle, which would shift the indexes
    // after it.
    EXPECT_EQ(k_calculateRoute, 4u);
    EXPECT_EQ(k_showRoute, 15u);
    EXPECT_EQ(k_getTerminalNamesAndAttributesForDevice, 26u);
    EXPECT_EQ(k_RouteAttributes_setCalculationTargetState, 45u);
    EXPECT_STREQ(kEntryNames[kEntryCount - 1], "qvrocoapi_completeDeviceReset");
}

TEST(RoCoLibBinding, BindsAllEntriesOfACompleteLibrary) {
    Bound bound(rocotest::kStandInPath);
    EXPECT_EQ(bound.status.s.code, 0);
    // Written as a number and not as kEntryCount, so a table that grows or shrinks fails here.
    EXPECT_EQ(bound.boundCount(), 57);
}

TEST(RoCoLibBinding, MissingSymbolIsNamedAndTheOthersAreBound) {
    Bound bound(rocotest::kMissingShowRoutePath);
    EXPECT_EQ(bound.status.s.code, -52005);
    EXPECT_EQ(payloadMember(bound.status.s, "qvdynlib_debug", "qvdynlib_symbol"),
              "qvrocoapi_showRoute");
    EXPECT_NE(payloadMember(bound.status.s, "internal_error", "string").find("qvrocoapi_showRoute"),
              std::string::npos);
    EXPECT_EQ(bound.boundCount(), 56);
    EXPECT_FALSE(bound.library.interface().isBound(k_showRoute));
    EXPECT_TRUE(bound.library.interface().isBound(k_getRouteInfo));
}

TEST(RoCoLibBinding, StatusNamesTheFirstMissingSymbolAndLooksUpTheRest) {
    // With a suffix no symbol exists: the first one in table order is named.
    Bound bound(rocotest::kStandInPath, "", "_absent");
    EXPECT_EQ(bound.status.s.code, -52005);
    EXPECT_EQ(payloadMember(bound.status.s, "qvdynlib_debug", "qvdynlib_symbol"),
              "qvrocoapi_createSession_absent");
    EXPECT_EQ(bound.boundCount(), 0);
}

TEST(RoCoLibBinding, PrefixAndSuffixFrameEveryName) {
    // No symbol starts with "x", so the first lookup fails and the status shows the name as it was
    // framed.
    Bound bound(rocotest::kStandInPath, "x", "");
    EXPECT_EQ(payloadMember(bound.status.s, "qvdynlib_debug", "qvdynlib_symbol"),
              "xqvrocoapi_createSession");
}

TEST(RoCoLibBinding, IncomingErrorLooksNothingUp) {
    RoCoStatus status;
    void* library =
        qvdynlib_load(rocotest::kStandInPath.c_str(), qvdynlib_kImmediateGlobal, &status.s);
    ASSERT_NE(library, nullptr);
    qvdynlib::AutoLib owner(library);
    // Set after the load, so a valid handle is passed in and nothing but the status can stop the
    // binding.
    qverr_Status_setCode(&status.s, -52000);
    RoCoLib table;
    bindRoCoLib(library, table.table(), &status.s, "", "");
    EXPECT_EQ(status.s.code, -52000);
    for (std::size_t i = 0; i < kEntryCount; ++i)
        EXPECT_FALSE(table.isBound(Entry(i))) << kEntryNames[i];
}

TEST(RoCoLibBinding, CallOperationsForwardToTheLibrary) {
    rocotest::StandIn standIn;
    Bound bound(rocotest::kStandInPath);
    RoCoLibInterface& table = bound.library.interface();
    RoCoStatus status;
    void* session = table.createSession(&status.s);
    ASSERT_NE(session, nullptr);
    // The log writes the first session as s1 and the null attributes pointer as null.
    const qvrocoapi::RouteId id = table.calculateRoute(session, "/D/A", "/D/B", nullptr, &status.s);
    table.destroySession(session);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_EQ(standIn.log(),
              (std::vector<std::string>{"qvrocoapi_createSession()",
                                        "qvrocoapi_calculateRoute(s1, /D/A, /D/B, null)",
                                        "qvrocoapi_destroySession(s1)"}));
    EXPECT_EQ(id, 1u);
}
