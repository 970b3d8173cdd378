// Function and action builders, the default enforcer and the constant builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphTestSupport.h"
#include "midt/builders/DefaultEnforcer.h"
#include "midt/builders/FunctionBuilders.h"
#include "qvsdo/ConstBuilder.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/ScopeTypes.h"

namespace {

using graph_test::BoundAttribute;
using graph_test::CountingSource;
using graph_test::flagged;

TEST(FunctionBuilders, InputsArriveInDeclarationOrder) {
    midt::Dependency root{"root"};
    // The two values differ so that swapped arguments would show up as an interval from 5 to 1.
    midt::ConstNode<double> lower{"lower", 1.0}, upper{"upper", 5.0};
    midt::IntermediateNode<qvsdo::Interval> out{"Actual Range Inode"};
    // The rule is declared after its nodes because it keeps edges to them and has to be destroyed
    // first.
    midt::BinaryFunctionBuilder<double, double, qvsdo::Interval> rule{
        root,
        [](double a, double b) {
            return qvsdo::Interval{a, b};
        },
        lower, upper, out};
    root.resolve();
    EXPECT_EQ(out.recruitCoercedReader()->readCoerced().lower, 1.0);
    EXPECT_EQ(out.recruitCoercedReader()->readCoerced().upper, 5.0);

    std::vector<int> calls;
    midt::ConstNode<unsigned int> first{"first", 3}, second{"second", 4};
    // An action has inputs but no output node, so its effect is seen through the captured vector.
    midt::BinaryActionBuilder<unsigned int, unsigned int> action{
        root,
        [&](unsigned int a, unsigned int b) {
            calls.push_back(static_cast<int>(a));
            calls.push_back(static_cast<int>(b));
        },
        first, second};
    // Asks for the action directly, without going through the root.
    action.resolveNode();
    EXPECT_EQ(calls, (std::vector<int>{3, 4}));
}

TEST(FunctionBuilders, RulesRunAfterTheirInputsAndNotAgainWithoutAChange) {
    midt::Dependency root{"root"};
    midt::ConstNode<int> source{"source", 20};
    midt::IntermediateNode<double> middle{"middle"};
    midt::IntermediateNode<double> out1{"out1"}, out2{"out2"};
    std::vector<std::string> order;
    // Created reader-first: the root still runs the writer before the readers.
    midt::UnaryFunctionBuilder<double, double> reader1{root,
                                                       [&](double x) {
                                                           order.push_back("reader1");
                                                           return x * 2;
                                                       },
                                                       middle, out1};
    // Reads the same node as reader1. That node is already resolved when this rule's turn comes,
    // so the writer does not run a second time.
    midt::UnaryFunctionBuilder<double, double> reader2{root,
                                                       [&](double x) {
                                                           order.push_back("reader2");
                                                           return x + 1;
                                                       },
                                                       middle, out2};
    // The root comes to reader1 first, finds its input flagged and runs this rule before it. The
    // value 20 becomes 20 / 4.0 = 5.0, from which reader1 makes 5 * 2 = 10 and reader2 makes 5 + 1
    // = 6.
    midt::UnaryFunctionBuilder<int, double> writer{root,
                                                   [&](int x) {
                                                       order.push_back("writer");
                                                       return x / 4.0;
                                                   },
                                                   source, middle};
    root.resolve();
    EXPECT_EQ(order, (std::vector<std::string>{"writer", "reader1", "reader2"}));
    EXPECT_EQ(out1.recruitCoercedReader()->readCoerced(), 10.0);
    EXPECT_EQ(out2.recruitCoercedReader()->readCoerced(), 6.0);
    order.clear();
    root.resolve();
    EXPECT_TRUE(order.empty());
}

TEST(FunctionBuilders, AnEmptyFunctionThrowsAfterReadingItsInputsAndWritesNothing) {
    midt::Dependency root{"root"};
    CountingSource<int> a{"a", 1}, b{"b", 2};
    midt::IntermediateNode<qvsdo::Interval> out{"out"};
    // Puts a recognisable value in the output first, so that a write by the failing rule would be
    // noticed.
    out.recruitCoercedWriter()->writeCoerced(qvsdo::Interval{-1.0, -1.0});
    // The braces give an empty function. Construction accepts it, and the error comes up when the
    // rule is resolved.
    midt::BinaryFunctionBuilder<int, int, qvsdo::Interval> rule{root, {}, a, b, out};
    try {
        root.resolve();
        FAIL() << "no exception";
    } catch (const boost::bad_function_call& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
    // Both inputs are read once before the call is attempted, so the exception does not save the
    // reads.
    EXPECT_EQ(a.reads(), 1);
    EXPECT_EQ(b.reads(), 1);
    EXPECT_EQ(out.recruitCoercedReader()->readCoerced().lower, -1.0);
    // The flag survives the exception, so the rule would be tried again on the next request.
    EXPECT_TRUE(flagged(rule));

    CountingSource<unsigned long> c{"c", 1};
    midt::UnaryActionBuilder<unsigned long> action{root, {}, c};
    // Resolves the action alone. The rule above is still flagged and precedes it under the root,
    // so root.resolve() would throw there and c would never be read.
    EXPECT_THROW(action.resolveNode(), boost::bad_function_call);
    EXPECT_EQ(c.reads(), 1);
}

TEST(FunctionBuilders, ActionErrorsPropagateAndLeaveTheRuleFlagged) {
    midt::Dependency root{"root"};
    midt::ConstNode<int> source{"source", 7};
    // Captured by reference, so changing it later changes what the existing rule does.
    bool fail = true;
    midt::UnaryActionBuilder<int> action{root,
                                         [&](int) {
                                             if (fail)
                                                 throw std::range_error("bad");
                                         },
                                         source};
    EXPECT_THROW(root.resolve(), std::range_error);
    EXPECT_TRUE(flagged(action));
    fail = false;
    // No mark is needed here: the rule kept its flag when it threw, so the root runs it again.
    root.resolve();
    EXPECT_FALSE(flagged(action));
}

TEST(ConstBuilder, WritesItsConstantOnEveryResolution) {
    midt::Dependency root{"root"};
    std::vector<qvsdo::ClockingTerminal> target;
    // The node refers to the vector instead of holding its own copy, so what the rule writes can
    // be checked in target directly, and target must outlive the node.
    midt::ReferenceNode<std::vector<qvsdo::ClockingTerminal>> node{"Allowed", &target};
    const std::vector<qvsdo::ClockingTerminal> sources{qvsdo::ClockingTerminal::NoSource,
                                                       qvsdo::ClockingTerminal::PxiClk};
    qvsdo::ConstBuilder<std::vector<qvsdo::ClockingTerminal>> rule{root, sources, node};
    root.resolve();
    EXPECT_EQ(target, sources);
    // Emptying the vector goes past the node and marks nothing. Without the explicit mark below,
    // the root would find nothing to do and target would stay empty.
    target.clear();
    rule.getDependency()->markResolveRequired();
    root.resolve();
    EXPECT_EQ(target, sources);
}

TEST(BuilderBase, DestroyingARuleDetachesItFromItsRootAndNodes) {
    midt::Dependency root{"root"};
    midt::ConstNode<int> source{"source", 1};
    midt::IntermediateNode<int> out{"out"};
    {
        // The inner scope ends the rule's life while the root and both nodes remain to be
        // inspected.
        midt::UnaryFunctionBuilder<int, int> rule{root, [](int x) { return x; }, source, out};
        EXPECT_EQ(root.getDependencies().size(), 1u);
        EXPECT_EQ(rule.getName(), "Unary Function Builder");
    }
    EXPECT_TRUE(root.getDependencies().empty());
    // The rule was a dependent of its input and a dependency of its output, so the two nodes are
    // checked on opposite lists.
    EXPECT_TRUE(static_cast<midt::Dependency*>(source.getDependency())->getDependents().empty());
    EXPECT_TRUE(static_cast<midt::Dependency*>(out.getDependency())->getDependencies().empty());
}

// --- default enforcer -------------------------------------------------------------------

const std::string kHead24 = "{\"error_constant\":\"errorCode\",\"file\":\"midt/builders/"
                            "DefaultEnforcer\",\"line\":24,\"component\":\"qvk47api\","
                            "\"translator\":\"mxlator_qvK47API\",\"translator_info\":{"
                            "\"is_debug\":\"0\",\"version\":1,\"ordered_data\":[";

// Only the name is quoted here. The value and type go in as they are, so callers supply their own
// quotes for text, pass numbers bare, and can pass a whole object as the type.
std::string genericUsage(const std::string& name, const std::string& value, const std::string& type) {
    return "{\"type\":\"usage\",\"usage\":\"" + name + "\",\"value\":" + value +
           ",\"value_type\":" + type + "}";
}

// The declaration order is binding: the attribute unregisters itself from the registry when
// destroyed, and the rule is bound to the attribute and the root, so each must go before what it
// uses.
template <class T> struct Enforced {
    atat::AttributeRegistry registry = graph_test::makeRegistry();
    midt::Dependency root{"Verify Root Node"};
    BoundAttribute<T> attr;
    midt::DefaultEnforcerBuilder<T> rule;
    // The rule is given the attribute and the error code but no separate default, so the default
    // it compares with has to come from the attribute.
    Enforced(std::int32_t id, const char* channel, T defaultValue, std::int32_t code)
        : attr(registry, id, channel, defaultValue), rule(root, attr, code) {}
    /// Resolves with the given desired value; the payload text, "" when accepted.
    std::string check(const T& desired, std::int32_t* code = nullptr) {
        // Setting the value must flag the rule again, because several tests have one value
        // accepted and then expect a different one to be refused by the same object.
        attr.wrapper().setValue(desired);
        try {
            root.resolve();
            return "";
        } catch (const qverr::Exception& e) {
            // The code is written only when an exception arrives; after an accepted value the
            // caller's variable keeps what it held.
            if (code)
                *code = e.code();
            // The text is copied into the returned string before the exception object goes away.
            // An exception without text also gives "", so such a case has to be told apart by its
            // code.
            return e.what();
        }
    }
};

TEST(DefaultEnforcer, TextsDifferingOnlyInCaseAreTheDefault) {
    Enforced<std::string> e(1150129, nullptr, "VAL_IMMEDIATE", qverr::kErrorInvalidValue);
    EXPECT_EQ(e.check("val_Immediate"), "");
    std::int32_t code = 0;
    // The usages come in a fixed order: attribute, refused value, valid value. With a null channel
    // there is no channel entry.
    EXPECT_EQ(e.check("VAL_PXI_CLK", &code),
              kHead24 + genericUsage("kUsageTypeAttributeIdentifier", "1150129", "\"uint32_t\"") + "," +
                  genericUsage("kUsageTypeInvalidValue", "\"VAL_PXI_CLK\"", "\"string\"") + "," +
                  genericUsage("kUsageTypeValidValues", "\"VAL_IMMEDIATE\"", "\"string\"") + "]}}");
    EXPECT_EQ(code, qverr::kErrorInvalidValue);
    // A refusal is an exception, so the rule remains flagged and checks again on the next request.
    EXPECT_TRUE(flagged(e.rule));
}

TEST(DefaultEnforcer, DoublesWithinTheRelativeToleranceAreTheDefault) {
    Enforced<double> e(1150321, nullptr, 0.0, qverr::kErrorInvalidValue);
    // A small deviation is accepted even when the default is zero, where a limit scaled by the
    // default alone would shrink to nothing.
    EXPECT_EQ(e.check(1e-13), "");
    // Doubles are written as quoted text with a decimal place, although their type is given as
    // float.
    EXPECT_EQ(e.check(10.0),
              kHead24 + genericUsage("kUsageTypeAttributeIdentifier", "1150321", "\"uint32_t\"") + "," +
                  genericUsage("kUsageTypeInvalidValue", "\"10.0\"", "\"float\"") + "," +
                  genericUsage("kUsageTypeValidValues", "\"0.0\"", "\"float\"") + "]}}");
    Enforced<double> big(1150279, nullptr, 1000000.0, qverr::kErrorInvalidValue);
    // The difference is 1e-7, which is 1e-13 of the default and accepted. In the next check it is
    // 0.01, or 1e-8 of the default, and refused.
    EXPECT_EQ(big.check(1000000.0000001), "");
    EXPECT_NE(big.check(1000000.01), "");
}

TEST(DefaultEnforcer, AnIntegerDifferenceNamesAttributeChannelAndBothValues) {
    // A channel that is not null adds its own usage between the attribute and the refused value.
    Enforced<int> e(1150005, "1", 16, qverr::kErrorInvalidValue);
    EXPECT_EQ(e.check(16), "");
    EXPECT_EQ(e.check(8), kHead24 +
                              genericUsage("kUsageTypeAttributeIdentifier", "1150005", "\"uint32_t\"") +
                              "," + genericUsage("kUsageTypeChannelName", "\"1\"", "\"string\"") + "," +
                              genericUsage("kUsageTypeInvalidValue", "8", "\"int32_t\"") + "," +
                              genericUsage("kUsageTypeValidValues", "16", "\"int32_t\"") + "]}}");
}

TEST(DefaultEnforcer, BooleansUseTheBooleanForm) {
    Enforced<bool> e(1150300, nullptr, false, qverr::kErrorInvalidValue);
    // Truth values appear as bare true and false, not as quoted text or as 1 and 0.
    EXPECT_EQ(e.check(true), kHead24 +
                                 genericUsage("kUsageTypeAttributeIdentifier", "1150300", "\"uint32_t\"") +
                                 "," + genericUsage("kUsageTypeInvalidValue", "true", "\"bool\"") + "," +
                                 genericUsage("kUsageTypeValidValues", "false", "\"bool\"") + "]}}");
}

TEST(DefaultEnforcer, EnumerationsNameTheirAttributeAndRaiseAtLine40) {
    using qvsdo::ChannelTerminalConfiguration;
    Enforced<ChannelTerminalConfiguration> e(
        1150107, "0", ChannelTerminalConfiguration::SingleEnded, qverr::kErrorInvalidValue);
    // For enumerations the type is an object that carries the attribute's id, where other values
    // have a plain quoted type name.
    const std::string descriptor = "{\"type\":\"enum\",\"id\":1150107,\"value_type\":\"int32_t\"}";
    std::string head40 = kHead24;
    // The text being replaced is nine characters long, and so is its replacement; the rest of the
    // header stays the same.
    head40.replace(head40.find("\"line\":24"), 9, "\"line\":40");
    // The enumerators are reported by number, 2 for the refused one and 0 for the default.
    EXPECT_EQ(e.check(ChannelTerminalConfiguration::Differential),
              head40 + genericUsage("kUsageTypeAttributeIdentifier", "1150107", "\"uint32_t\"") + "," +
                  genericUsage("kUsageTypeChannelName", "\"0\"", "\"string\"") + "," +
                  genericUsage("kUsageTypeInvalidValue", "2", descriptor) + "," +
                  genericUsage("kUsageTypeValidValues", "0", descriptor) + "]}}");
}

TEST(DefaultEnforcer, CodeZeroThrowsAnExceptionWithoutCode) {
    Enforced<int> e(1150322, nullptr, 0, 0);
    // Starts at -1 so that the 0 seen afterwards proves an exception was caught. The returned text
    // is empty here just as it is for an accepted value.
    std::int32_t code = -1;
    EXPECT_EQ(e.check(5, &code), "");
    EXPECT_EQ(code, 0);
}

} // namespace
