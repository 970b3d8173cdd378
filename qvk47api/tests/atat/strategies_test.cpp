/*
 * Tests the strategy objects that an atat::Attribute calls while it is read or set: NotSettable
 * refuses sets, FunctorGetter and FetchGetter supply reads, and shared null objects stand in where
 * a strategy pointer is null. Each test builds a strategy, passes its address to an attribute and
 * drives it mostly through setValue and getValue. Failures are checked by code and JSON payload
 * through catchStatus, or by exception type where the error is no status. The strategies are
 * declared before their attributes, so they outlive them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include <boost/function.hpp>

#include "amiss/SmartStateStrategies.h"
#include "atat/Attribute.h"
#include "atat/FunctorGetter.h"
#include "helpers/PayloadJson.h"
#include "qvsdo/FetchGetter.h"

// The session keeps read-only and state-aware strategies of void* as well.
template class atat::NotSettable<void*>;
// Explicit instantiation compiles all the members for void*, so one that does not suit a pointer
// type fails the build even though no test here calls it.
template class amiss::SmartStateGetter<void*>;
template class amiss::SmartStateSetter<void*>;

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;

TEST(NotSettable, RefusesSetsWithTheAttributeUsagesButAllowsResetAndRuleWrites) {
    atat::NotSettable<long> readOnly(atat::kReadOnlyCode);
    // The empty channel must add no usage entry of its own: "" gives one entry, the attribute's
    // number, while "3" gives a second one holding the channel.
    for (const char* channel : {"", "3"}) {
        atat::Attribute<long> attr(1250008, channel, false, 0, nullptr, nullptr, &readOnly);
        const auto [code, json] = catchStatus([&] { attr.setValue(5); });
        EXPECT_EQ(code, static_cast<int32_t>(0xBFFA000D));
        // A refused set leaves no trace: the attribute stays clean and its desired value is still
        // the default 0.
        EXPECT_FALSE(attr.isDirty());
        EXPECT_EQ(attr.readDesired(), 0);

        const Payload payload(json.c_str());
        EXPECT_EQ(payload.member("file"), "atat/attributes/NotSettable");
        // The payload carries the line of the raise, so moving that statement in NotSettable
        // changes this value. A set through setValue reports 62, a direct call of afterSet 70.
        EXPECT_EQ(payload.member("line"), "62");
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
        const auto entries = payload.entries();
        ASSERT_EQ(entries.size(), *channel ? 2u : 1u);
        EXPECT_EQ(entries[0].usage, "kUsageTypeAttributeIdentifier");
        EXPECT_EQ(entries[0].value, "1250008");
        if (*channel) {
            EXPECT_EQ(entries[1].value, "3");
        }

        attr.writeDesired(7);  // no hook runs for a rule's write
        EXPECT_EQ(attr.readDesired(), 7);
        attr.reset();
        EXPECT_EQ(attr.readDesired(), 0);
        EXPECT_EQ(attr.getAuthor(), atat::kAuthorDefault);
    }
}

TEST(NotSettable, DirectAfterSetRaisesFromItsOwnLineAndCodeZeroRaisesNothingButAnException) {
    atat::NotSettable<int> readOnly(atat::kReadOnlyCode);
    atat::Attribute<int> attr(12237, nullptr, false, 1, nullptr, nullptr, &readOnly);
    // The hook is called directly because setValue is already refused at the earlier raise and
    // would not show this one.
    const auto [code, json] = catchStatus([&] { readOnly.afterSet(attr); });
    EXPECT_EQ(code, static_cast<int32_t>(0xBFFA000D));
    EXPECT_EQ(Payload(json.c_str()).member("line"), "70");

    atat::NotSettable<int> silent(0);
    atat::Attribute<int> other(1, nullptr, false, 1, nullptr, nullptr, &silent);
    const auto [zero, text] = catchStatus([&] { other.setValue(2); });
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(text, "");
}

TEST(SharedNullObjects, AttributesWithoutStrategiesShareThemAndOutliveEachOther) {
    // Lives on the heap so that it can be destroyed while the second attribute is still in use. If
    // an attribute deleted the null objects it was given, the later calls on the second would
    // reach freed memory.
    auto* first = new atat::Attribute<double>(1, nullptr, false, 0.0, nullptr, nullptr, nullptr);
    atat::Attribute<double> second(2, nullptr, false, 0.0, nullptr, nullptr, nullptr);
    delete first;
    // Being refused with the shared range's own errorCode shows that the second attribute still
    // consults that object after the first is gone.
    const auto [code, json] =
        catchStatus([&] { second.setValue(std::numeric_limits<double>::quiet_NaN()); });
    EXPECT_EQ(code, static_cast<int32_t>(0xBFFA9126));
    EXPECT_EQ(code, atat::sharedNullRange<double>.errorCode);
    second.setValue(2.0);
    EXPECT_EQ(second.getValue(), 2.0);
    // The same of a type the library instantiates itself.
    auto* firstEdge = new atat::Attribute<qvajel_Edge>(3, nullptr, false, qvajel_Edge_Rising,
                                                       nullptr, nullptr, nullptr);
    atat::Attribute<qvajel_Edge> secondEdge(4, nullptr, false, qvajel_Edge_Rising, nullptr,
                                            nullptr, nullptr);
    delete firstEdge;
    secondEdge.setValue(qvajel_Edge_Falling);
    EXPECT_EQ(secondEdge.getValue(), qvajel_Edge_Falling);
}

TEST(FunctorGetter, ReadWritesTheCoercedValueOnly) {
    int calls = 0;
    // Numbering the results exposes caching: a getter that kept its first result would return
    // "report 1" twice.
    boost::function<std::string()> f = [&calls] { return "report " + std::to_string(++calls); };
    atat::FunctorGetter<std::string> getter(f);
    atat::Attribute<std::string> attr(1050510, nullptr, true, "", nullptr, &getter, nullptr);
    EXPECT_EQ(attr.getValue(), "report 1");
    EXPECT_EQ(attr.getValue(), "report 2");
    // The function's result lands in the coerced value; the desired value keeps the default it was
    // built with.
    EXPECT_EQ(attr.getDesiredValue(), "");
    EXPECT_EQ(attr.readCoerced(), "report 2");
}

TEST(FunctorGetter, EmptyFunctionThrowsTheFunctionLibrarysErrorUnchanged) {
    boost::function<double()> empty;
    atat::FunctorGetter<double> getter(empty);
    atat::Attribute<double> attr(1150086, "0", true, 0.0, nullptr, &getter, nullptr);
    try {
        attr.getValue();
        FAIL() << "no exception";
    } catch (const boost::bad_function_call& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
}

TEST(FunctorGetter, StatusErrorsOfTheFunctionGetTheAttributeUsages) {
    // Static, so that the lambda can name it without a capture and its address stays valid after
    // the raise has left the function.
    static const qverr_ErrorSite site{"test/device", 9, "qvk47api", "kDeviceError"};
    boost::function<long()> failing = []() -> long { qverr::raise(-52003, &site); };
    atat::FunctorGetter<long> getter(failing);
    atat::Attribute<long> attr(1150069, "1", true, 0, nullptr, &getter, nullptr);
    // Puts a known value in place first, so that a failed read overwriting it would show.
    attr.writeCoerced(12);
    const auto [code, json] = catchStatus([&] { attr.getValue(); });
    EXPECT_EQ(code, -52003);
    const auto entries = Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, "1150069");
    EXPECT_EQ(entries[1].value, "1");
    EXPECT_EQ(attr.readCoerced(), 12);  // keeps what the last good read wrote
}

// Counts before it may throw, so a failing call is counted too: two good reads and one failed read
// give 3.
struct CountingFetchVerify : qvsdo::FetchVerifyInterface {
    int calls = 0;
    bool fail = false;
    qvsdo::FetchSettings verifyFetch() override {
        ++calls;
        if (fail) {
            throw std::runtime_error("fetch rule failed");
        }
        return qvsdo::FetchSettings{};
    }
};

TEST(FetchGetter, EveryReadResolvesTheFetchSettingsAndFailsAsTheyDo) {
    CountingFetchVerify verify;
    qvsdo::FetchGetter<long> getter(&verify);
    atat::Attribute<long> attr(1150503, nullptr, true, 4, nullptr, &getter, nullptr);
    // The getter is given no value of its own; the 4 is the attribute's default, and the fetch
    // settings only decide whether the read succeeds.
    EXPECT_EQ(attr.getValue(), 4);
    EXPECT_EQ(attr.getValue(), 4);
    EXPECT_EQ(verify.calls, 2);
    verify.fail = true;
    EXPECT_THROW(attr.getValue(), std::runtime_error);
    EXPECT_EQ(attr.getDesiredValue(), 4);
    EXPECT_EQ(verify.calls, 3);
}

} // namespace
