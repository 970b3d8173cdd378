/*
 * Checks the errors raised when a desired attribute value falls outside its limits, and the
 * general function that raises such errors with a code and a JSON payload. A test sets a value,
 * runs the check inside catchStatus, and gets back the status code and the payload text. Some
 * tests compare the whole text, which fixes key order, entry order and number format; others parse
 * it and look entries up by position. Those positions depend on the channel: an attribute with an
 * empty channel name has no channel entry, so the later entries move up by one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../../helpers/PayloadJson.h"
#include "../../midt/GraphTestSupport.h"
#include "qvsdo/ActuallyNullRange.h"
#include "qvsdo/ScopeTypes.h"
#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/builders/utilities.h"

namespace {

using graph_test::BoundAttribute;

constexpr double kRuleErrorNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRuleErrorInf = std::numeric_limits<double>::infinity();

// Common start of the range refusals. It ends inside the open ordered_data array, so an expected
// text appends its entries and closes with "]}}". The line number 28 is part of the compared text.
const std::string kRangeHeader =
    "{\"error_constant\":\"(((-2147483647L-1) + 0x3FFA0000L) + 0x10)\","
    "\"file\":\"qvsdo/builders/utilities\",\"line\":28,\"component\":\"qvk47api\","
    "\"translator\":\"mxlator_qvK47API\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
    "\"ordered_data\":[";

// Value and type are inserted as they are, so the caller supplies the quotes. That allows bare
// numbers, arrays, and an object in place of a type name.
std::string ruleErrorUsage(const char* name, const std::string& value, const char* type) {
    return std::string("{\"type\":\"usage\",\"usage\":\"") + name + "\",\"value\":" + value +
           ",\"value_type\":" + type + "}";
}
// Floats travel as quoted strings, which also gives NaN and Infinity a form, as JSON has no number
// for them.
std::string floatUsage(const char* name, const char* text) {
    return ruleErrorUsage(name, std::string("\"") + text + "\"", "\"float\"");
}

// An attribute and a desired-value accessor over it, owned by a stand-in rule node.
struct RangeFixture {
    explicit RangeFixture(const char* channel = "0")
        : registry(graph_test::makeRegistry()),
          attribute(registry, 1250001, channel, 0.0, &qvsdo::sharedActuallyNullRange<double>),
          rule("rule"), accessor(&rule, attribute) {}
    void set(double v) { attribute.wrapper().setValue(v); }

    // The order of these members matters: attribute is built on registry, and accessor on rule and
    // attribute. Members are initialised in declaration order and destroyed in reverse, so
    // accessor goes first.
    atat::AttributeRegistry registry;
    BoundAttribute<double> attribute;
    midt::IntermediateNode<int> rule;
    midt::AttributeDesiredReaderAccessor<double> accessor;
};

TEST(RuleErrors, RangeRefusalPayloadIsByteExact) {
    RangeFixture f;
    // Far above the maximum of 12.5, so the check refuses it. The payload must list identifier,
    // channel, offending value, minimum and maximum in that order.
    f.set(1500000);
    auto [code, json] =
        testing_payload::catchStatus([&] { qvsdo::checkDesiredInRange(f.accessor, 2, 12.5); });
    EXPECT_EQ(code, qverr::code(0xBFFA0010));
    EXPECT_EQ(json, kRangeHeader +
                        ruleErrorUsage("kUsageTypeAttributeIdentifier", "1250001", "\"uint32_t\"") + "," +
                        ruleErrorUsage("kUsageTypeChannelName", "\"0\"", "\"string\"") + "," +
                        floatUsage("kUsageTypeInvalidValue", "1.500000e6") + "," +
                        floatUsage("kUsageTypeMinValue", "2.0") + "," +
                        floatUsage("kUsageTypeMaxValue", "12.500000") + "]}}");
}

TEST(RuleErrors, SessionWideAttributeHasNoChannelEntry) {
    RangeFixture f("");
    // Below the minimum of 0.001. The limits are reported just as passed, even though the maximum
    // of 0 is smaller than the minimum, and the empty channel name leaves four entries instead of
    // five.
    f.set(-0.25);
    auto [code, json] =
        testing_payload::catchStatus([&] { qvsdo::checkDesiredInRange(f.accessor, 0.001, 0); });
    EXPECT_EQ(json, kRangeHeader +
                        ruleErrorUsage("kUsageTypeAttributeIdentifier", "1250001", "\"uint32_t\"") + "," +
                        floatUsage("kUsageTypeInvalidValue", "-250.0e-3") + "," +
                        floatUsage("kUsageTypeMinValue", "1.0e-3") + "," +
                        floatUsage("kUsageTypeMaxValue", "0.0") + "]}}");
}

TEST(RuleErrors, RangeCheckToleranceNaNAndInfinity) {
    struct Case {
        double v, min, max;
        const char* refusedAs; // nullptr: passes
    };
    // The limits have a small tolerance: a deviation of 1e-13 passes and one of 1e-11 is refused,
    // relative to limits of 10 and 20 and also at a limit of 0. A NaN maximum means no upper
    // limit, so 1e300 passes while -1 still fails the minimum. NaN and infinite values are refused
    // even when the limit itself is NaN or the same infinity. The text "10.000000" is 9.9999999999
    // rounded to six decimals.
    const Case cases[] = {
        {10, 10, 20, nullptr},
        {20, 10, 20, nullptr},
        {10 * (1 - 1e-13), 10, 20, nullptr},
        {20 * (1 + 1e-13), 10, 20, nullptr},
        {10 * (1 - 1e-11), 10, 20, "10.000000"},
        {20 * (1 + 1e-11), 10, 20, "20.000000"},
        {-1e-13, 0, 1, nullptr},
        {-1e-11, 0, 1, "-10.0e-12"},
        {kRuleErrorNaN, 0, 1, "NaN"},
        {kRuleErrorNaN, 0, kRuleErrorNaN, "NaN"},
        {1e300, 0, kRuleErrorNaN, nullptr},
        {-1, 0, kRuleErrorNaN, "-1.0"},
        {kRuleErrorInf, 0, kRuleErrorInf, "Infinity"},
        {-kRuleErrorInf, -kRuleErrorInf, 0, "-Infinity"},
        {kRuleErrorInf, 0, kRuleErrorNaN, "Infinity"},
    };
    for (const Case& c : cases) {
        RangeFixture f;
        f.set(c.v);
        // Rows without a text expect no exception, so there is no payload to examine.
        if (!c.refusedAs) {
            EXPECT_NO_THROW(qvsdo::checkDesiredInRange(f.accessor, c.min, c.max)) << c.v;
            continue;
        }
        auto [code, json] = testing_payload::catchStatus(
            [&] { qvsdo::checkDesiredInRange(f.accessor, c.min, c.max); });
        EXPECT_EQ(code, qverr::code(0xBFFA0010)) << c.v;
        const auto entries = testing_payload::Payload(json.c_str()).entries();
        // The fixture's default channel "0" adds a channel entry, so there are five and the
        // offending value is at index 2. The assertion stops the test before a shorter list is
        // indexed.
        ASSERT_EQ(entries.size(), 5u) << json;
        EXPECT_EQ(entries[2].usage, "kUsageTypeInvalidValue");
        EXPECT_EQ(entries[2].value, c.refusedAs) << c.v;
    }
}

TEST(RuleErrors, CoercedWriterInstanceChecksTheDesiredValue) {
    auto registry = graph_test::makeRegistry();
    BoundAttribute<double> attribute(registry, 1150009, "", 0.0);
    midt::IntermediateNode<int> rule("rule");
    midt::AttributeCoercedWriterAccessor<double> accessor(&rule, attribute);
    attribute.wrapper().setValue(5);
    accessor.writeCoerced(50); // the coerced value plays no part
    EXPECT_NO_THROW(qvsdo::checkDesiredInRange(accessor, 0, 10));
    attribute.wrapper().setValue(11);
    // The reverse of the first half: the coerced 5 lies within 0 to 10 but the desired 11 does
    // not, so the check must refuse and report 11.0.
    accessor.writeCoerced(5);
    auto [code, json] =
        testing_payload::catchStatus([&] { qvsdo::checkDesiredInRange(accessor, 0, 10); });
    const auto entries = testing_payload::Payload(json.c_str()).entries();
    // No channel entry here, so the value follows the identifier at index 1.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].value, "1150009");
    EXPECT_EQ(entries[1].value, "11.0");
}

TEST(RuleErrors, IntervalCheckUsesLowerAndUpperBound) {
    RangeFixture f;
    midt::ConstNode<qvsdo::Interval> interval("interval", qvsdo::Interval{-1, 1});
    // The limits come from a node, read through an accessor that belongs to the same rule as the
    // attribute accessor.
    midt::CoercedReaderAccessor<qvsdo::Interval> reader(&f.rule, interval);
    // Equal to the upper bound, which is inclusive; 1.5 below is refused and both bounds show up
    // as the last two entries.
    f.set(1);
    EXPECT_NO_THROW(qvsdo::checkDesiredInInterval(reader, f.accessor));
    f.set(1.5);
    auto [code, json] =
        testing_payload::catchStatus([&] { qvsdo::checkDesiredInInterval(reader, f.accessor); });
    const auto entries = testing_payload::Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[3].value, "-1.0");
    EXPECT_EQ(entries[4].value, "1.0");
}

TEST(RuleErrors, EngineeringNotationOfUsageValues) {
    // Exponents are multiples of three and are left out when zero. A whole mantissa prints with
    // one decimal and others with six: 0.001 becomes 1.0e-3, -0.25 becomes -250.0e-3, 12.5 becomes
    // 12.500000.
    const std::pair<double, const char*> table[] = {
        {1500000, "1.500000e6"}, {2, "2.0"},          {0.001, "1.0e-3"},
        {-0.25, "-250.0e-3"},    {12.5, "12.500000"}, {0, "0.0"},
        {kRuleErrorNaN, "NaN"},           {kRuleErrorInf, "Infinity"},  {-kRuleErrorInf, "-Infinity"},
    };
    for (const auto& [value, text] : table) {
        // The init-capture makes a copy because a structured binding cannot be captured directly
        // before C++20.
        auto [code, json] = testing_payload::catchStatus([&, value = value] {
            qvsdo::raiseRuleError(qvsdo::kRuleInvalidValue,
                                  QVSDO_RULE_SITE("x", 1, qvsdo::kRuleInvalidValue),
                                  [&](const qverr::ErrorPayload& p) {
                                      // The same number is added as a single value and as a
                                      // one-element list, so both ways of writing it are held to
                                      // the same text.
                                      return p.addUsageFloat(qverr::kUsageTypeValue, value)
                                          .addUsageFloatList(qverr::kUsageTypeValidValues, {value});
                                  });
        });
        const testing_payload::Payload payload(json.c_str());
        ASSERT_TRUE(payload.valid) << json;
        EXPECT_EQ(payload.entries()[0].value, text);
        EXPECT_EQ(payload.doc["translator_info"]["ordered_data"][1]["value"][0].GetString(),
                  std::string(text));
    }
}

TEST(RuleErrors, EntryKindsAndEnumDescriptor) {
    auto [code, json] = testing_payload::catchStatus([] {
        qvsdo::raiseRuleError(
            qvsdo::kRuleSoftwareFault,
            QVSDO_RULE_SITE("qvsdo/builders/TriggerBuilders", 7, qvsdo::kRuleSoftwareFault),
            [](const qverr::ErrorPayload& p) {
                // The int32 value is written as a bare 5 but the int64 value as a quoted "5". The
                // enum entries carry the underlying number, 3 for HfReject and 0 and 1 for Ac and
                // Dc, and an empty list must come out as [] instead of being dropped.
                return p.addUsageInt32(qverr::kUsageTypeMinValue, 5)
                    .addUsageInt64(qverr::kUsageTypeMaxValue, 5)
                    .addUsage(qverr::kUsageTypeInvalidValue, 1250014,
                              qvsdo::TriggerCoupling::HfReject)
                    .addUsageList(qverr::kUsageTypeValidValues, 1250014,
                                  std::vector<qvsdo::TriggerCoupling>{qvsdo::TriggerCoupling::Ac,
                                                                      qvsdo::TriggerCoupling::Dc})
                    .addUsageList(qverr::kUsageTypeValidValues, 1250014,
                                  std::vector<qvsdo::TriggerCoupling>{})
                    .addComment(qvsdo::kCommentVectorSizesDoNotMatch);
            });
    });
    EXPECT_EQ(code, qverr::code(0xBFFA9178));
    // For enum entries the type is this object, which holds the attribute id and the underlying
    // type, so a reader can tell which enumeration the number belongs to.
    const std::string descriptor = "{\"type\":\"enum\",\"id\":1250014,\"value_type\":\"int32_t\"}";
    EXPECT_EQ(
        json,
        "{\"error_constant\":\"qvmxl::kErrorSoftwareFault\",\"file\":\"qvsdo/builders/"
        "TriggerBuilders\",\"line\":7,\"component\":\"qvk47api\",\"translator\":\"mxlator_"
        "qvK47API\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,\"ordered_data\":[" +
            ruleErrorUsage("kUsageTypeMinValue", "5", "\"int32_t\"") + "," +
            ruleErrorUsage("kUsageTypeMaxValue", "\"5\"", "\"int64_t\"") + "," +
            ruleErrorUsage("kUsageTypeInvalidValue", "3", descriptor.c_str()) + "," +
            ruleErrorUsage("kUsageTypeValidValues", "[0,1]", descriptor.c_str()) + "," +
            ruleErrorUsage("kUsageTypeValidValues", "[]", descriptor.c_str()) +
            ",{\"type\":\"comment\",\"comment\":\"Vector sizes do not match in "
            "mapDesired\"}]}}");
}

TEST(RuleErrors, CodeZeroThrowsWithoutCodeOrPayload) {
    // Set by the callback that would add entries. It must stay false: with code 0 the exception
    // carries a null json, so there is no payload to fill.
    bool filled = false;
    try {
        qvsdo::raiseRuleError(0, QVSDO_RULE_SITE("x", 1, qvsdo::kRuleInvalidValue),
                              [&](const qverr::ErrorPayload&) { filled = true; });
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.status.code, 0);
        EXPECT_EQ(e.status.json, nullptr);
    }
    EXPECT_FALSE(filled);
}

TEST(RuleErrors, ConstantTextsOfTheCatalogue) {
    // The constant is the source expression as text, not its result. The first one works out as
    // 0x80000000 + 0x3FFA0000 + 0x10 = 0xBFFA0010, the code expected in the range tests above.
    const std::pair<qvsdo::RuleError, const char*> table[] = {
        {qvsdo::kRuleInvalidValue, "(((-2147483647L-1) + 0x3FFA0000L) + 0x10)"},
        {qvsdo::kRuleRecordsDoNotFit, "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 3L)"},
        {qvsdo::kRuleVerticalRangeTooLarge, "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 116L)"},
        {qvsdo::kRuleVerticalOffsetTooLarge,
         "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 117L)"},
        {qvsdo::kRuleInvalidSynxSetting, "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 184L)"},
        {qvsdo::kRuleBadSelector, "(((-2147483647L-1) + 0x3FFA0000L) + 0x0F)"},
    };
    // Each spelled-out expression is the code it stands for.
    const int32_t values[] = {
        static_cast<int32_t>((((-2147483647L - 1) + 0x3FFA0000L) + 0x10)),
        static_cast<int32_t>(((((-2147483647L - 1) + 0x3FFA0000L) + 0x4000) + 3L)),
        static_cast<int32_t>(((((-2147483647L - 1) + 0x3FFA0000L) + 0x4000) + 116L)),
        static_cast<int32_t>(((((-2147483647L - 1) + 0x3FFA0000L) + 0x4000) + 117L)),
        static_cast<int32_t>(((((-2147483647L - 1) + 0x3FFA0000L) + 0x4000) + 184L)),
        static_cast<int32_t>((((-2147483647L - 1) + 0x3FFA0000L) + 0x0F)),
    };
    // The two arrays are matched by index and the loop length comes from table, so a new row needs
    // its value at the same position; otherwise values would be read past its end.
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_STREQ(table[i].first.constant, table[i].second);
        EXPECT_EQ(table[i].first.code, values[i]) << table[i].second;
    }
}

} // namespace
