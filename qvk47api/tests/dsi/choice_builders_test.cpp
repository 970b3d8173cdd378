/*
 * Checks two rules that pass a desired value on to a target only if a list of allowed values holds
 * it, one fed by an attribute and the other by a plain text node. Each fixture wires desired
 * value, list, target and builder under one root dependency. A test sets the desired value,
 * resolves the root and then either reads the target or examines the thrown error with its JSON
 * payload. The value has to be set before the resolve, since that is when the builder compares it
 * and writes the target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../helpers/PayloadJson.h"
#include "../midt/GraphTestSupport.h"
#include "dsi/builders/VectorChoiceBuilder.h"
#include "qvsdo/ActuallyNullRange.h"
#include "qvsdo/ScopeTypes.h"

namespace {

using graph_test::BoundAttribute;
using qvsdo::TriggerCoupling;

// Reads through a freshly recruited reader, so it gives what the node holds at the time of the
// call. Call it after the resolve whose result is wanted.
template <class T> T value(midt::CoercedReaderRecruiterInterface<T>& node) {
    return node.recruitCoercedReader()->readCoerced();
}

// The constant expression is part of the expected text and is not evaluated here. Worked out, it
// is 0x80000000 + 0x3FFA0000 + 0x10 = 0xBFFA0010, the code the refusal tests expect.
const std::string kHeader =
    "{\"error_constant\":\"(((-2147483647L-1) + 0x3FFA0000L) + 0x10)\",\"file\":\"dsi/builders/"
    "VectorChoiceBuilder\",";
// Ends inside the open ordered_data array. A test appends its entries and then "]}}", which closes
// the array, translator_info and the whole object.
const std::string kInfo =
    "\"component\":\"qvk47api\",\"translator\":\"mxlator_qvK47API\","
    "\"translator_info\":{\"is_debug\":\"0\",\"version\":1,\"ordered_data\":[";

// The payload after the site's line number.
std::string afterLine(const std::string& json) {
    // Cutting at "component" drops the line number, so the expected texts survive edits to the
    // builder's source. If the key is absent the whole payload is returned, and the caller's
    // comparison then shows it in full.
    const size_t at = json.find("\"component\"");
    EXPECT_EQ(json.compare(0, kHeader.size(), kHeader), 0) << json;
    return at == std::string::npos ? json : json.substr(at);
}

// Members are initialised in the order they are declared, whatever the initialiser list says. The
// builder is given references to root, attribute, allowed and target, so it must stay last; it is
// then also the first to be destroyed.
template <class T> struct ChoiceFixture {
    ChoiceFixture(std::int32_t id, const char* channel, const T& initial,
                  std::vector<T> allowedValues)
        : attribute(registry, id, channel, initial, &qvsdo::sharedActuallyNullRange<T>),
          allowed("Allowed", std::move(allowedValues)), target("target"),
          builder(root, attribute, allowed, target) {}

    atat::AttributeRegistry registry = graph_test::makeRegistry();
    midt::Dependency root{"Verify Root Node"};
    BoundAttribute<T> attribute;
    midt::ConstNode<std::vector<T>> allowed;
    midt::IntermediateNode<T> target;
    dsi::VectorChoiceBuilder<T> builder;
};

TEST(VectorChoiceBuilder, EnumerationNotAllowedNamesValueListAndAttribute) {
    ChoiceFixture<TriggerCoupling> f(1250014, "", TriggerCoupling::Dc,
                                     {TriggerCoupling::Ac, TriggerCoupling::Dc});
    EXPECT_EQ(f.builder.getName(), "VectorChoiceBuilder");
    f.root.resolve();
    EXPECT_EQ(value(f.target), TriggerCoupling::Dc);

    // HfReject is outside the list {Ac, Dc}. The payload shows enumerators as numbers: 3 for the
    // refused value and [0,1] for the list in its given order.
    f.attribute.wrapper().setValue(TriggerCoupling::HfReject);
    auto [code, json] = testing_payload::catchStatus([&] { f.root.resolve(); });
    EXPECT_EQ(code, qverr::code(0xBFFA0010));
    const std::string descriptor = "{\"type\":\"enum\",\"id\":1250014,\"value_type\":\"int32_t\"}";
    EXPECT_EQ(afterLine(json),
              kInfo +
                  "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":"
                  "1250014,\"value_type\":\"uint32_t\"},{\"type\":\"usage\",\"usage\":"
                  "\"kUsageTypeInvalidValue\",\"value\":3,\"value_type\":" +
                  descriptor +
                  "},{\"type\":\"usage\",\"usage\":\"kUsageTypeValidValues\",\"value\":[0,1],"
                  "\"value_type\":" +
                  descriptor + "}]}}");
    // The target still holds Dc from the first resolve, so a refusal does not overwrite the last
    // accepted value. The builder also stays flagged after it has thrown.
    EXPECT_EQ(value(f.target), TriggerCoupling::Dc);
    EXPECT_TRUE(graph_test::flagged(f.builder));
}

// An empty list means no restriction, not that nothing is allowed. Even NaN passes, although a
// list that itself contains NaN refuses it.
TEST(VectorChoiceBuilder, EmptyListLetsEveryValueThrough) {
    ChoiceFixture<TriggerCoupling> f(1250014, "", TriggerCoupling::AcPlusHfReject, {});
    f.root.resolve();
    EXPECT_EQ(value(f.target), TriggerCoupling::AcPlusHfReject);

    ChoiceFixture<double> d(1250103, "0", std::nan(""), {});
    d.root.resolve();
    EXPECT_TRUE(std::isnan(value(d.target)));
}

TEST(VectorChoiceBuilder, DoublesMatchWithinToleranceAndWriteTheDesiredValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double desired;
        std::vector<double> allowed;
        bool accepted;
    };
    // 1000000.0000001 is off by about 1e-13 of its size and matches; 1000000.01 is off by 1e-8 and
    // does not. 0 matches 5e-13, so near zero a small absolute difference is enough. NaN matches
    // nothing, not even NaN.
    const Case cases[] = {
        {1000000.0000001, {50, 1000000}, true},
        {1000000.01, {50, 1000000}, false},
        {50, {50, 1000000}, true},
        {0, {5e-13}, true},
        {nan, {nan}, false},
        {nan, {50, 1000000}, false},
    };
    for (const Case& c : cases) {
        // The initial 50.0 is replaced before the first resolve, so it need not be in the case's
        // list.
        ChoiceFixture<double> f(1250103, "0", 50.0, c.allowed);
        f.attribute.wrapper().setValue(c.desired);
        if (c.accepted) {
            f.root.resolve();
            // An exact comparison: the target must receive the desired value itself, for example
            // 1000000.0000001 and not the list's 1000000.
            EXPECT_EQ(value(f.target), c.desired);
        } else {
            EXPECT_THROW(f.root.resolve(), qverr::Exception) << c.desired;
        }
    }
}

TEST(VectorChoiceBuilder, PerChannelRefusalNamesTheChannelAndListsDoubles) {
    ChoiceFixture<double> f(1250103, "1", 75.0, {50, 1000000});
    auto [code, json] = testing_payload::catchStatus([&] { f.root.resolve(); });
    const auto entries = testing_payload::Payload(json.c_str()).entries();
    // Has to be an ASSERT, because the lines below index into the entries. The channel name is the
    // second of the four, between the attribute identifier and the refused value.
    ASSERT_EQ(entries.size(), 4u) << json;
    EXPECT_EQ(entries[0].value, "1250103");
    EXPECT_EQ(entries[1].usage, "kUsageTypeChannelName");
    EXPECT_EQ(entries[1].value, "1");
    EXPECT_EQ(entries[2].value, "75.0");
    EXPECT_EQ(entries[2].valueType, "float");
    // Doubles are listed as quoted text, 1000000 as "1.0e6", under the value type "float".
    EXPECT_NE(json.find("\"value\":[\"50.0\",\"1.0e6\"],\"value_type\":\"float\""),
              std::string::npos)
        << json;
}

// Counterpart of ChoiceFixture with a plain node as source, so there is no attribute or channel
// for a refusal to name. The builder is last here too, because it refers to the members above it.
struct TextChoice {
    explicit TextChoice(std::vector<std::string> allowedValues)
        : allowed("Allowed Trigger Sources", std::move(allowedValues)),
          builder(root, source, allowed, target) {}
    void set(const std::string& text) {
        // Writes the text first and then marks the node's dependency, so that the next root
        // resolve runs the builder again on the new text.
        source.recruitCoercedWriter()->writeCoerced(text);
        source.getDependency()->markResolveRequired();
    }

    midt::Dependency root{"Verify Root Node"};
    midt::IntermediateNode<std::string> source{"Unqualified Trigger Source"};
    midt::ConstNode<std::vector<std::string>> allowed;
    midt::IntermediateNode<std::string> target{"Trigger Source"};
    dsi::NonAttributeVectorChoiceBuilder<std::string> builder;
};

// "pfi0" is accepted because of the entry "PFI0", yet the target gets "pfi0" as it was set, not
// the list's spelling.
TEST(NonAttributeVectorChoiceBuilder, TextsCompareWithoutCaseAndKeepTheirSpelling) {
    TextChoice c({"0", "1", "PFI0"});
    EXPECT_EQ(c.builder.getName(), "NonAttributeVectorChoiceBuilder");
    c.set("0");
    c.root.resolve();
    EXPECT_EQ(value(c.target), "0");
    c.set("pfi0");
    c.root.resolve();
    EXPECT_EQ(value(c.target), "pfi0");
}

// The payload starts directly with the invalid value, without an identifier or channel entry, and
// both remaining entries have the value type "string".
TEST(NonAttributeVectorChoiceBuilder, RefusalListsTheTextsWithoutAttribute) {
    TextChoice c({"0", "1"});
    c.set("ch0");
    auto [code, json] = testing_payload::catchStatus([&] { c.root.resolve(); });
    EXPECT_EQ(code, qverr::code(0xBFFA0010));
    EXPECT_EQ(
        afterLine(json),
        kInfo + "{\"type\":\"usage\",\"usage\":\"kUsageTypeInvalidValue\",\"value\":\"ch0\","
                "\"value_type\":\"string\"},{\"type\":\"usage\",\"usage\":"
                "\"kUsageTypeValidValues\",\"value\":[\"0\",\"1\"],\"value_type\":\"string\"}]}}");
    EXPECT_EQ(value(c.target), "");
}

TEST(NonAttributeVectorChoiceBuilder, EmptyListLetsEveryTextThrough) {
    TextChoice c({});
    c.set("anything");
    c.root.resolve();
    EXPECT_EQ(value(c.target), "anything");
}

} // namespace
