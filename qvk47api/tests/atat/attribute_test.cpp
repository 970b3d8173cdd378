/*
 * Checks how one attribute keeps a desired value, the coerced value its range makes of it, the
 * last author and a dirty flag. A public set or reset runs the setter's before-hook, stores and
 * coerces if value or author changes, then runs the after-hook; writeDesired() skips the hooks,
 * and writeCoerced() touches the coerced value alone. A failure after the before-hook restores the
 * earlier values and author but leaves the attribute dirty. Recording doubles for setter and range
 * show which steps ran, and the later tests cover NaN, infinities, null ranges and strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "atat/Attribute.h"
#include "helpers/PayloadJson.h"
#include "qvsdo/ActuallyNullRange.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;

const qverr_ErrorSite kRangeSite{"test/range", 1, "qvk47api", "kRangeError"};
constexpr int32_t kRangeError = -52005;

/// Records its hooks; throws from the one named in `failAt`.
template <class T>
struct RecordingSetter : atat::Setter<T> {
    std::vector<std::string> calls;
    std::string failAt;
    void hook(const char* name) {
        // Recorded before the check, so a hook that throws is listed too.
        calls.push_back(name);
        if (failAt == name) {
            throw std::runtime_error(name);
        }
    }
    void beforeSet(iattr::AttributeInterface<T>&) override { hook("beforeSet"); }
    void beforeReset(iattr::AttributeInterface<T>&) override { hook("beforeReset"); }
    void afterSet(iattr::AttributeInterface<T>&) override { hook("afterSet"); }
    void afterReset(iattr::AttributeInterface<T>&) override { hook("afterReset"); }
};

/// Doubles the value; can refuse a value with a status or fail otherwise.
struct DoublingRange : atat::Range<int> {
    int coerceCalls = 0;
    int refuse = -1;       // value refused with kRangeError
    int refuseOther = -1;  // value that throws something that is no std::exception
    int coerce(const int& value) override {
        ++coerceCalls;
        if (value == refuse) {
            qverr::raise(kRangeError, &kRangeSite);
        }
        if (value == refuseOther) {
            throw 42;
        }
        return 2 * value;
    }
    bool isEqual(const int& a, const int& b) override { return a == b; }
};

// Passes values through unchanged and counts the calls, so a test can tell whether a set was
// treated as a change; unlike the null range it lets NaN through.
struct CountingRange : atat::Range<double> {
    int coerceCalls = 0;
    double coerce(const double& v) override {
        ++coerceCalls;
        return v;
    }
    bool isEqual(const double& a, const double& b) override { return a == b; }
};

class IntAttribute : public ::testing::Test {
protected:
    DoublingRange range;
    RecordingSetter<int> setter;
    // With default 3 and a doubling range, a coerced value of 3 means that the range has not run
    // yet, and 6 means that the default went through it.
    atat::Attribute<int> attr{1150001, nullptr, false, 3, &range, nullptr, &setter};

    void expectValues(int desired, int coerced, int32_t author) {
        EXPECT_EQ(attr.readDesired(), desired);
        EXPECT_EQ(attr.readCoerced(), coerced);
        EXPECT_EQ(attr.getAuthor(), author);
    }
};

TEST_F(IntAttribute, StartsAtItsDefaultWithoutApplyingTheRange) {
    expectValues(3, 3, atat::kAuthorDefault);
    EXPECT_EQ(attr.readDefault(), 3);
    EXPECT_FALSE(attr.isDirty());
    EXPECT_STREQ(attr.getChannelName(), "");
    EXPECT_EQ(range.coerceCalls, 0);
}

TEST_F(IntAttribute, SetStoresCoercesTakesAuthorshipAndMarksDirty) {
    attr.setValue(5);
    expectValues(5, 10, atat::kAuthorApi);
    EXPECT_TRUE(attr.isDirty());
    EXPECT_TRUE(attr.isAuthorApi());
    EXPECT_FALSE(attr.isAuthorDesiredWriter());
    EXPECT_EQ(setter.calls, (std::vector<std::string>{"beforeSet", "afterSet"}));
}

TEST_F(IntAttribute, SettingTheSameValueAgainStoresNothingButRunsBothHooks) {
    attr.setValue(5);
    attr.setDirty(false);
    attr.setValue(5);
    EXPECT_FALSE(attr.isDirty());
    EXPECT_EQ(range.coerceCalls, 1);
    // Two hooks per set, and both sets run them: 2 x 2 = 4.
    EXPECT_EQ(setter.calls.size(), 4u);
}

TEST_F(IntAttribute, PublicSetOfTheValueARuleWroteIsAChangeOfAuthor) {
    attr.writeDesired(5);
    EXPECT_TRUE(attr.isAuthorDesiredWriter());
    attr.setDirty(false);
    // Same value, different author: the change test covers both, so the value is coerced a second
    // time and the API takes over from the writer.
    attr.setValue(5);
    EXPECT_EQ(range.coerceCalls, 2);
    EXPECT_TRUE(attr.isAuthorApi());
    EXPECT_TRUE(attr.isDirty());
}

TEST_F(IntAttribute, WriteDesiredRunsTheRangeButNoHook) {
    attr.writeDesired(4);
    expectValues(4, 8, atat::kAuthorDesiredWriter);
    EXPECT_TRUE(attr.isDirty());
    EXPECT_TRUE(setter.calls.empty());
}

TEST_F(IntAttribute, WriteCoercedTouchesOnlyTheCoercedValue) {
    attr.writeCoerced(77);
    EXPECT_EQ(attr.getValue(), 77);  // null getter
    expectValues(3, 77, atat::kAuthorDefault);
    EXPECT_FALSE(attr.isDirty());
    EXPECT_EQ(range.coerceCalls, 0);
    EXPECT_TRUE(setter.calls.empty());
}

TEST_F(IntAttribute, ResetReturnsToTheDefaultWithItsOwnHooks) {
    attr.setValue(5);
    setter.calls.clear();
    attr.reset();
    // Reset sends the default through the range, so the coerced value becomes 2 x 3 = 6, not the 3
    // it had after construction.
    expectValues(3, 6, atat::kAuthorDefault);
    EXPECT_FALSE(attr.isAuthorApi());
    EXPECT_FALSE(attr.isAuthorDesiredWriter());
    EXPECT_EQ(setter.calls, (std::vector<std::string>{"beforeReset", "afterReset"}));
}

TEST_F(IntAttribute, ResetAtTheDefaultChangesNothingButRunsItsHooks) {
    attr.reset();
    EXPECT_FALSE(attr.isDirty());
    EXPECT_EQ(range.coerceCalls, 0);
    EXPECT_EQ(setter.calls, (std::vector<std::string>{"beforeReset", "afterReset"}));
}

TEST_F(IntAttribute, RefusedBeforeHookLeavesEverythingAlone) {
    setter.failAt = "beforeSet";
    // The before-hook throws before the attribute is touched, so there is nothing to roll back and
    // the dirty flag stays clear, unlike failures later in the set.
    EXPECT_THROW(attr.setValue(9), std::runtime_error);
    expectValues(3, 3, atat::kAuthorDefault);
    EXPECT_FALSE(attr.isDirty());
    EXPECT_EQ(range.coerceCalls, 0);
}

TEST_F(IntAttribute, FailuresAfterTheBeforeHookRollBackAndMarkDirty) {
    // Starts from values other than the default, so that a rollback to 4 and 8 cannot be confused
    // with a completed reset, which would give 3 and 6.
    attr.writeDesired(4);  // desired 4, coerced 8, author 2
    attr.setDirty(false);
    struct Case {
        const char* what;
        std::function<void()> fail;
    };
    // Each case fails at another point after the before-hook: the range with a status, the range
    // with a plain int, the after-hooks of set and reset, and the range under writeDesired(),
    // which has no hooks. A completed setValue(9) would leave 9 and 18; the rollback must bring
    // back 4, 8 and the writer as author.
    const Case cases[] = {
        {"range status", [&] { range.refuse = 6; attr.setValue(6); }},
        {"range other", [&] { range.refuseOther = 7; attr.setValue(7); }},
        {"after-hook", [&] { setter.failAt = "afterSet"; attr.setValue(9); }},
        {"after-reset", [&] { setter.failAt = "afterReset"; attr.reset(); }},
        {"writeDesired", [&] { range.refuse = 11; attr.writeDesired(11); }},
    };
    for (const Case& c : cases) {
        // Undoes the failure set up by the previous case, since the cases share the doubles.
        range.refuse = range.refuseOther = -1;
        setter.failAt.clear();
        // Cleared each round, so the flag checked below was set by the failing call itself.
        attr.setDirty(false);
        EXPECT_ANY_THROW(c.fail()) << c.what;
        expectValues(4, 8, atat::kAuthorDesiredWriter);
        EXPECT_TRUE(attr.isAuthorDesiredWriter()) << c.what;
        EXPECT_TRUE(attr.isDirty()) << c.what;
    }
}

TEST(Attribute, RangeErrorCarriesTranslatorAndAttributeUsages) {
    for (const char* channel : {"", "ch1"}) {
        DoublingRange range;
        range.refuse = 6;
        atat::Attribute<int> attr(1250001, channel, false, 3, &range, nullptr, nullptr);
        const auto [code, json] = catchStatus([&] { attr.setValue(6); });
        EXPECT_EQ(code, kRangeError);
        const Payload payload(json.c_str());
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
        const auto entries = payload.entries();
        // The identifier is added in both rounds, the channel only when its name is not empty.
        ASSERT_EQ(entries.size(), *channel ? 2u : 1u) << channel;
        EXPECT_EQ(entries[0].usage, "kUsageTypeAttributeIdentifier");
        EXPECT_EQ(entries[0].value, "1250001");
        EXPECT_EQ(entries[0].valueType, "uint32_t");
        if (*channel) {
            EXPECT_EQ(entries[1].usage, "kUsageTypeChannelName");
            EXPECT_EQ(entries[1].value, "ch1");
        }
    }
}

TEST(DoubleAttribute, NanAlwaysCountsAsAChangeAndMinusZeroEqualsZero) {
    CountingRange range;
    atat::Attribute<double> attr(1250001, nullptr, false, 0.0, &range, nullptr, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    attr.setValue(0.0);  // author change only
    EXPECT_EQ(range.coerceCalls, 1);
    attr.setDirty(false);
    // -0.0 == 0.0 and the author is already the API, so this set is no change and the range count
    // stays at 1.
    attr.setValue(-0.0);
    EXPECT_EQ(range.coerceCalls, 1);
    EXPECT_FALSE(attr.isDirty());

    // NaN is unequal to itself, so this set and the next both count as changes: the range count
    // goes from 1 to 2 and then to 3, although the second one repeats value and author.
    attr.setValue(nan);
    attr.setDirty(false);
    attr.setValue(nan);
    EXPECT_EQ(range.coerceCalls, 3);
    EXPECT_TRUE(attr.isDirty());
    EXPECT_TRUE(std::isnan(attr.readCoerced()));
}

TEST(DoubleAttribute, NullRangeRefusesNanWithItsDocumentedPayload) {
    for (const char* channel : {"", "0"}) {
        atat::Attribute<double> attr(1250001, channel, false, 1.5, nullptr, nullptr, nullptr);
        attr.setDirty(false);
        const auto [code, json] =
            catchStatus([&] { attr.setValue(std::numeric_limits<double>::quiet_NaN()); });
        EXPECT_EQ(code, static_cast<int32_t>(0xBFFA9126));
        EXPECT_EQ(attr.readDesired(), 1.5);
        EXPECT_EQ(attr.readCoerced(), 1.5);
        EXPECT_EQ(attr.getAuthor(), atat::kAuthorDefault);
        // The flag was cleared before the set, and the refusal raises it although both values are
        // as before.
        EXPECT_TRUE(attr.isDirty());

        const Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "errorCode");
        EXPECT_EQ(payload.member("file"), "atat/ranges/NullRange");
        EXPECT_EQ(payload.member("line"), "78");
        EXPECT_EQ(payload.member("component"), "qvk47api");
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
        // The range's own entries come first, the offending input and a comment; the attribute
        // then adds its identifier and, if it has one, its channel: 3 or 4 in all.
        const auto entries = payload.entries();
        ASSERT_EQ(entries.size(), *channel ? 4u : 3u);
        EXPECT_EQ(entries[0].usage, "kUsageTypeInvalidInput");
        EXPECT_EQ(entries[0].value, "NaN");
        EXPECT_EQ(entries[0].valueType, "float");
        EXPECT_EQ(entries[1].type, "comment");
        EXPECT_EQ(entries[1].comment, "The input value is not a number.");
        EXPECT_EQ(entries[2].usage, "kUsageTypeAttributeIdentifier");
        if (*channel) {
            EXPECT_EQ(entries[3].usage, "kUsageTypeChannelName");
            EXPECT_EQ(entries[3].value, "0");
        }
    }
}

TEST(DoubleAttribute, InfinitiesPassBothRangesAndNanPassesTheAcceptAllRange) {
    const double inf = std::numeric_limits<double>::infinity();
    atat::Attribute<double> plain(1, nullptr, false, 0.0, nullptr, nullptr, nullptr);
    // A null range pointer still means a range that refuses NaN, as the attribute above has; this
    // shared range object accepts NaN as well.
    atat::Attribute<double> open(2, nullptr, false, 0.0, &qvsdo::sharedActuallyNullRange<double>,
                                 nullptr, nullptr);
    for (double v : {inf, -inf}) {
        plain.setValue(v);
        open.setValue(v);
        EXPECT_EQ(plain.getValue(), v);
        EXPECT_EQ(open.getValue(), v);
    }
    open.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(open.getValue()));
}

TEST(StringAttribute, ChangeTestIsByteExactAndDefaultsStayIndependent) {
    atat::Attribute<std::string> attr(1150053, nullptr, false, "VAL_IMMEDIATE", nullptr, nullptr,
                                      nullptr);
    // Same text as the default, but it makes the API the author, so the next set differs in its
    // value alone.
    attr.setValue("VAL_IMMEDIATE");
    attr.setDirty(false);
    attr.setValue("val_immediate");  // different bytes: a change, although equal by the range
    EXPECT_TRUE(attr.isDirty());
    EXPECT_EQ(attr.getDesiredValue(), "val_immediate");
    iattr::PublicAPIAttributeInterface<std::string>& face = attr;
    EXPECT_EQ(face.getDesired(), "val_immediate");
    attr.reset();
    // The default survived both sets, so it is kept apart from the desired value.
    EXPECT_EQ(face.get(), "VAL_IMMEDIATE");
}

} // namespace
