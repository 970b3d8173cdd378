#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/json.h"
#include "support/status.h"

namespace {

// A record that is released at the end of each test.
struct Record {
    qverr_Status s;
    Record() { qverr_Status_init(&s); }
    ~Record() { qverr_Status_release(&s); }
    qverr_Status* operator&() { return &s; }
    std::string text() const { return s.json ? s.json : ""; }
};

const qverr_ErrorSite kSite{"dir/source.cpp", 42, "qvk47api", "qvmxl::kErrorNULLPtr"};
const qverr_ErrorSite kSiteNoComponent{"a.cpp", 7, nullptr, "status.getCode()"};

TEST(StatusPrecedence, TableHolds) {
    struct Case {
        int32_t old, offered;
        bool taken;
        int32_t result;
    };
    const Case cases[] = {
        {0, 0, false, 0},           {0, 5, true, 5},
        {0, -52000, true, -52000},  {1, 2, false, 1},
        {1, 0, false, 1},           {1, -52000, true, -52000},
        {-52000, -52003, false, -52000}, {-52000, 3, false, -52000},
        {-52000, 0, false, -52000},
    };
    for (const Case& c : cases) {
        Record r;
        r.s.code = c.old;
        EXPECT_EQ(qverr_Status_setCode(&r, c.offered), c.taken) << c.old << " <- " << c.offered;
        EXPECT_EQ(r.s.code, c.result);
    }
}

TEST(StatusPrecedence, SuccessAllocatesNothing) {
    Record r;
    EXPECT_FALSE(qverr_Status_setCode(&r, 0));
    EXPECT_TRUE(qverr_Status_setCode(&r, 1));
    EXPECT_EQ(r.s.json, nullptr);
    EXPECT_EQ(r.s.capacity, 0u);
}

TEST(StatusPrecedence, TakenCodeResetsPayloadAndStickyErrorKeepsIt) {
    Record r;
    r.s.code = 1;
    qverr_Status_setJson(&r, "{\"a\":1}");
    EXPECT_TRUE(qverr_Status_setCode(&r, -52000));
    EXPECT_EQ(r.text(), "{}");
    qverr_Status_setJson(&r, "{\"kept\":true}");
    EXPECT_FALSE(qverr_Status_setCodeWithConstant(&r, -52003, &kSite, nullptr));
    EXPECT_EQ(r.s.code, -52000);
    EXPECT_EQ(r.text(), "{\"kept\":true}");
}

TEST(StatusRecord, SetCodeWithConstantWritesSiteMembersInOrder) {
    Record r;
    EXPECT_TRUE(qverr_Status_setCodeWithConstant(&r, -52000, &kSite, nullptr));
    EXPECT_EQ(r.s.capacity, 512u);
    EXPECT_EQ(r.text(), "{\"error_constant\":\"qvmxl::kErrorNULLPtr\",\"file\":\"dir/source.cpp\","
                        "\"line\":42,\"component\":\"qvk47api\"}");
    Record n;
    bool ok = false;
    EXPECT_TRUE(qverr_Status_setCodeWithConstant(&n, 3, &kSiteNoComponent, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(n.text(), "{\"error_constant\":\"status.getCode()\",\"file\":\"a.cpp\",\"line\":7}");
}

} // namespace
