/*
 * Exercises the scope attribute classes on a working registry, state machine and access
 * strategies, with doubles for the state delegate, the fetch side and the hardware. Constructing
 * an attribute enters it in the registry under its identifier and channel; the tests then look it
 * up there and read or write it as a client would. The outcome is judged by the desired and
 * coerced values, the session state number, the usage entries of an error and the delegate calls.
 * Taking the delegate's calls also empties its log, so a later check covers only what happened
 * since.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ScopeAttributeFixture.h"
#include "atat/Attribute.h"
#include "qvsdo/attributes/ScopeAttributes.h"

namespace {

using namespace scope_fixture;
using Calls = std::vector<std::string>;
using qvsdo::AttributeContext;

// SessionParts is a base class and not a member so that the registry and strategies exist before
// the contexts below take their addresses. Attributes are locals of the test bodies, so they are
// destroyed while the registry they unregister from is still alive.
class ScopeAttributeClasses : public ::testing::Test, protected SessionParts {
protected:
    // A null channel makes a session-wide attribute, which is then found under the empty channel
    // name.
    AttributeContext sessionWide{&registry, &strategies, nullptr};
    AttributeContext channel1{&registry, &strategies, "1"};

    // T is the type the attribute was built with, and PublicForm turns it into the type clients
    // pass, so an enum attribute is written with a plain number here. An unknown key makes
    // registry.get throw before the cast is reached.
    template <class T>
    iattr::PublicAPIAttributeInterface<iattr::PublicForm<T>>& publicFace(int32_t id,
                                                                        const char* channel = "") {
        auto* face = dynamic_cast<iattr::PublicAPIAttributeInterface<iattr::PublicForm<T>>*>(
            registry.get(id, channel));
        EXPECT_NE(face, nullptr);
        return *face;
    }
};

TEST_F(ScopeAttributeClasses, NewAttributeIsRegisteredDirtyAndAtItsDefault) {
    qvsdo::StandardAttribute<double> attr(sessionWide, 1250007, 0.001);
    iattr::AttributeBaseInterface* entry = registry.get(1250007, "");
    // Null and the empty text are the same channel key, so both lookups must give one entry.
    EXPECT_EQ(entry, registry.get(1250007, nullptr));
    EXPECT_EQ(entry, attr.getRegistryEntry());
    EXPECT_EQ(attr.getRegistry(), &registry);

    // The cast to a reference throws std::bad_cast if the entry has another value type, which
    // fails the test at once.
    auto& object = dynamic_cast<atat::Attribute<double>&>(*entry);
    EXPECT_EQ(object.getAuthor(), 0);
    EXPECT_TRUE(object.isDirty());
    EXPECT_STREQ(object.getChannelName(), "");
    // Default, desired and coerced value all start at 0.001, so a read before anything is resolved
    // already has a defined result.
    EXPECT_EQ(object.readDefault(), 0.001);
    EXPECT_EQ(object.readDesired(), 0.001);
    EXPECT_EQ(object.readCoerced(), 0.001);
    // The attribute object is the node's: its desired node is the one it marks.
    EXPECT_EQ(&attr.getAttributeObject(), dynamic_cast<iattr::AttributeInterface<double>*>(entry));
    EXPECT_EQ(dynamic_cast<midt::internal::AttributeWrapper<double>&>(*entry).getDesiredDependency(),
              &attr.getDesiredNode());
}

TEST_F(ScopeAttributeClasses, AChangeMarksTheDesiredNodeAndResolvingCleansIt) {
    qvsdo::StandardAttribute<int> attr(channel1, 1150070, 4);
    auto& object = attr.getAttributeObject();
    // A new attribute starts dirty, so it is resolved first; otherwise the checks after the write
    // would hold even if the write marked nothing.
    attr.getDesiredNode().resolveNode();
    EXPECT_FALSE(object.isDirty());
    EXPECT_FALSE(attr.getDesiredNode().isResolveRequired());

    publicFace<int>(1150070, "1").set(8);
    EXPECT_TRUE(object.isDirty());
    EXPECT_TRUE(attr.getDesiredNode().isResolveRequired());
    EXPECT_TRUE(attr.getCoercedNode().isResolveRequired());
}

TEST_F(ScopeAttributeClasses, DuplicateKeyFailsAndTheFirstStaysUsable) {
    qvsdo::StandardAttribute<bool> first(channel1, 1250005, false);
    // Size taken before the failing construction, to show that the attempt leaves no entry behind.
    const size_t before = registry.size();
    AttributeContext sameKey{&registry, &strategies, "1"};
    // The second attribute has another class and another context object, yet collides: only
    // identifier and channel form the key.
    auto [code, payload] = testing_payload::catchStatus(
        [&] { qvsdo::ReadOnlyAttribute<bool> second(sameKey, 1250005, true); });
    EXPECT_EQ(code, kInternal);
    EXPECT_EQ(usages(payload), (std::vector<std::string>{"kUsageTypeAttributeIdentifier=1250005",
                                                         "kUsageTypeChannelName=1"}));
    EXPECT_EQ(registry.size(), before);
    // The failed constructor must not remove the entry of the first attribute while it unwinds,
    // although both have the same key.
    EXPECT_EQ(registry.get(1250005, "1"), first.getRegistryEntry());
    publicFace<bool>(1250005, "1").set(true);
    EXPECT_TRUE(first.getAttributeObject().readDesired());
}

TEST_F(ScopeAttributeClasses, DestroyingAnAttributeTakesItOutOfTheRegistry) {
    {
        // The inner block ends the attribute's life before the registry is examined.
        qvsdo::FetchAttribute<long> attr(sessionWide, 1150078, 0L);
        EXPECT_TRUE(registry.contains(1150078, ""));
    }
    // A missing key makes get throw, while contains merely answers false.
    EXPECT_EQ(codeOf([&] { registry.get(1150078, ""); }), kNotFound);
    EXPECT_EQ(registry.size(), 0u);
}

TEST_F(ScopeAttributeClasses, DestructionIgnoresAnEntryRemovedBehindItsBack) {
    auto attr = std::make_unique<qvsdo::StandardAttribute<double>>(sessionWide, 1250017, 0.0);
    // The registry holds a pointer without owning it, so the attribute object survives the removal
    // and its destructor later finds no entry to take out.
    registry.remove(attr->getRegistryEntry());
    EXPECT_NO_THROW(attr.reset());
}

TEST_F(ScopeAttributeClasses, StateAwareReadVerifiesOnceFetchReadNever) {
    qvsdo::StandardAttribute<long> records(sessionWide, 1150001, 1L);
    qvsdo::ReadOnlyAttribute<long> length(sessionWide, 1250008, 0L);
    qvsdo::FetchAttribute<long> offset(sessionWide, 1150078, 0L);

    // The order of the three reads matters. This one comes while the session is still unverified,
    // so an empty call log proves that a fetch read starts no verification.
    EXPECT_EQ(publicFace<long>(1150078).get(), 0L);
    EXPECT_TRUE(delegate.takeCalls().empty());
    // The first state-aware read verifies the session and takes it to state 2.
    EXPECT_EQ(publicFace<long>(1250008).get(), 0L);
    EXPECT_EQ(delegate.takeCalls(), (Calls{"verify"}));
    // The session is already in state 2, so a second state-aware read, of another attribute,
    // triggers no further call.
    EXPECT_EQ(publicFace<long>(1150001).get(), 1L);
    EXPECT_TRUE(delegate.takeCalls().empty());
    EXPECT_EQ(machine.getState(), 2);
}

TEST_F(ScopeAttributeClasses, WriteWhileRunningIsRefusedUntilTheHardwareIsDone) {
    qvsdo::StandardAttribute<double> range(channel1, 1250001, 5.0);
    startAcquisition(true);

    auto [code, payload] = testing_payload::catchStatus([&] { publicFace<double>(1250001, "1").set(2.0); });
    EXPECT_EQ(code, kBusy);
    // The identifier only, also for a channel attribute.
    EXPECT_EQ(usages(payload), (std::vector<std::string>{"kUsageTypeAttributeIdentifier=1250001"}));
    // A refused write leaves both the desired value and state 8 untouched.
    EXPECT_EQ(range.getAttributeObject().readDesired(), 5.0);
    EXPECT_EQ(machine.getState(), 8);
    // Resetting to the default counts as a write and is refused in the same way.
    EXPECT_EQ(codeOf([&] { range.getAttributeObject().reset(); }), kBusy);

    // Once the hardware reports done, the same write is accepted, and it first takes the session
    // from state 8 back to state 1.
    hardwareDone.done = true;
    publicFace<double>(1250001, "1").set(2.0);
    EXPECT_EQ(range.getAttributeObject().readDesired(), 2.0);
    EXPECT_EQ(machine.getState(), 1);
    // startAcquisition emptied the log, so these are just the steps down caused by the write, in
    // the order they must happen.
    EXPECT_EQ(delegate.takeCalls(), (Calls{"abort", "uncommit", "invalidate"}));
}

TEST_F(ScopeAttributeClasses, ReadOnlyRefusesEveryWriteWithItsUsages) {
    qvsdo::ReadOnlyAttribute<double> gain(channel1, 1150507, 1.0);
    qvsdo::ReadOnlyAttribute<std::string> names(sessionWide, 1150140, "");
    // The states build on each other: each pass advances the one machine from where the previous
    // pass left it, so the values must stay in ascending order.
    for (int state : {1, 2, 4, 8}) {
        SCOPED_TRACE(state);
        if (state == 2) machine.verify();
        if (state == 4) machine.commit();
        if (state == 8) startAcquisition(true);
        auto [code, payload] =
            testing_payload::catchStatus([&] { publicFace<double>(1150507, "1").set(2.0); });
        // The read-only error adds the channel for a channel attribute, unlike the busy error,
        // which gives the identifier alone.
        EXPECT_EQ(code, kReadOnly);
        EXPECT_EQ(usages(payload), (std::vector<std::string>{"kUsageTypeAttributeIdentifier=1150507",
                                                             "kUsageTypeChannelName=1"}));
        auto [code2, payload2] =
            testing_payload::catchStatus([&] { publicFace<std::string>(1150140).set("0,1"); });
        EXPECT_EQ(code2, kReadOnly);
        EXPECT_EQ(usages(payload2),
                  (std::vector<std::string>{"kUsageTypeAttributeIdentifier=1150140"}));
        // The refusal comes without any transition, so even in state 8 the acquisition is not
        // disturbed.
        EXPECT_EQ(machine.getState(), state);
    }
    EXPECT_EQ(gain.getAttributeObject().readDesired(), 1.0);
    EXPECT_EQ(names.getAttributeObject().readDesired(), "");
    // Rules still deliver their values.
    gain.getAttributeObject().writeCoerced(0.5);
    // A public read returns the coerced value, 0.5, while the desired value stays 1.0.
    EXPECT_EQ(publicFace<double>(1150507, "1").get(), 0.5);
}

TEST_F(ScopeAttributeClasses, FetchAttributesAreWritableWhileRunningWithoutInvalidating) {
    qvsdo::FetchAttribute<qvsdo::FetchRelativeTo> relativeTo(sessionWide, 1150077,
                                                              qvsdo::FetchRelativeTo::Pretrigger);
    qvsdo::FetchAttribute<bool> selected(channel1, 1150501, false);
    qvsdo::FetchVerifyAttribute<long> waveforms(sessionWide, 1150503, 0L);
    startAcquisition(true);

    publicFace<qvsdo::FetchRelativeTo>(1150077).set(483);
    publicFace<bool>(1150501, "1").set(true);
    publicFace<long>(1150503).set(7);
    // Reset is allowed as well while running, where a standard attribute would answer busy.
    relativeTo.getAttributeObject().reset();
    EXPECT_EQ(machine.getState(), 8);
    EXPECT_TRUE(delegate.takeCalls().empty());
    EXPECT_TRUE(selected.getAttributeObject().readDesired());
    EXPECT_EQ(relativeTo.getAttributeObject().readDesired(), qvsdo::FetchRelativeTo::Pretrigger);
}

TEST_F(ScopeAttributeClasses, EveryReadOfAFetchVerifiedAttributeResolvesTheFetchSettings) {
    qvsdo::FetchVerifyAttribute<long> waveforms(sessionWide, 1150503, 0L);
    qvsdo::FetchVerifyAttribute<int> components(sessionWide, 1100122, 1);
    for (int state : {1, 8}) {
        if (state == 8) startAcquisition(true);
        // The counter runs on across both passes, so only the difference is compared. Three reads
        // must give three resolutions, also when the same attribute is read again.
        const int before = fetchVerify.calls;
        EXPECT_EQ(publicFace<long>(1150503).get(), 0L);
        EXPECT_EQ(publicFace<int>(1100122).get(), 1);
        EXPECT_EQ(publicFace<long>(1150503).get(), 0L);
        EXPECT_EQ(fetchVerify.calls - before, 3);
        EXPECT_TRUE(delegate.takeCalls().empty());  // the session is not verified by them
    }
    // The value is whatever the fetch resolution wrote.
    waveforms.getAttributeObject().writeCoerced(4L);
    EXPECT_EQ(publicFace<long>(1150503).get(), 4L);

    // An error raised by the fetch resolution must reach the reader with its code unchanged,
    // instead of an old value being returned.
    fetchVerify.failWith = qverr::kErrorInvalidValue;
    EXPECT_EQ(codeOf([&] { publicFace<long>(1150503).get(); }), qverr::kErrorInvalidValue);
}

TEST_F(ScopeAttributeClasses, ReadOnTheFlyQueriesOnEveryReadAndRefusesNaN) {
    int calls = 0;
    double value = 1.5e-9;
    // The lambda captures by reference, so changing value later changes what the next read
    // returns.
    boost::function<double()> query = [&] {
        ++calls;
        return value;
    };
    // The attribute receives only the address of the getter, so the getter is declared first and
    // outlives it.
    qvsdo::ReadOnTheFlyAttribute<double>::FunctorGetter getter(query);
    qvsdo::ReadOnTheFlyAttribute<double> offset(sessionWide, 1150374, 0.0, &getter);
    qvsdo::StandardAttribute<double> level(sessionWide, 1250017, 0.0);

    EXPECT_EQ(publicFace<double>(1150374).get(), 1.5e-9);
    value = -2e-9;
    EXPECT_EQ(publicFace<double>(1150374).get(), -2e-9);
    EXPECT_EQ(calls, 2);
    // Queried values are handed to the reader and never stored as the desired value.
    EXPECT_EQ(offset.getAttributeObject().readDesired(), 0.0);
    EXPECT_TRUE(delegate.takeCalls().empty());  // nothing verified

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The standard attribute serves as contrast: it accepts NaN. The check uses isnan because NaN
    // compares unequal even to itself.
    publicFace<double>(1250017).set(nan);
    EXPECT_TRUE(std::isnan(level.getAttributeObject().readDesired()));
    EXPECT_EQ(codeOf([&] { publicFace<double>(1150374).set(nan); }), kNotANumber);
    EXPECT_EQ(offset.getAttributeObject().readDesired(), 0.0);

    // Writes otherwise follow the session state.
    startAcquisition(true);
    EXPECT_EQ(codeOf([&] { publicFace<double>(1150374).set(1e-9); }), kBusy);
}

TEST_F(ScopeAttributeClasses, AReadOnTheFlyErrorNamesTheAttribute) {
    hardware.offsetFailsWith = qverr::code(0xBFFA835B);
    boost::function<double()> query = [&] { return hardware.getAbsoluteSampleClockOffset(); };
    qvsdo::ReadOnTheFlyAttribute<double>::FunctorGetter getter(query);
    qvsdo::ReadOnTheFlyAttribute<double> offset(sessionWide, 1150374, 0.0, &getter);
    auto [code, payload] = testing_payload::catchStatus([&] { publicFace<double>(1150374).get(); });
    EXPECT_EQ(code, qverr::code(0xBFFA835B));
    // The hardware double raises a bare code, so the identifier in the payload must have been
    // added on the way out through the attribute's read.
    EXPECT_EQ(usages(payload), (std::vector<std::string>{"kUsageTypeAttributeIdentifier=1150374"}));
}

TEST_F(ScopeAttributeClasses, AdoptedObjectIsBoundLikeABuiltOne) {
    std::unique_ptr<iattr::AttributeInterface<qvajel_TriggerType>> object(
        atat::makeAttribute<qvajel_TriggerType>(12235, nullptr, true, registry,
                                                qvajel_TriggerType_Immediate, nullptr,
                                                strategies.getterAjelTriggerType(),
                                                strategies.notSettableAjelTriggerType()));
    // Kept because the move below empties object; the comparison then proves that the very same
    // object was adopted and not a copy.
    auto* raw = object.get();
    qvsdo::ReadOnlyAttribute<qvajel_TriggerType> attr(std::move(object), &registry, 12235, nullptr);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(&attr.getAttributeObject(), raw);
    EXPECT_EQ(attr.getRegistryEntry(), registry.get(12235, ""));
    EXPECT_EQ(codeOf([&] { publicFace<qvajel_TriggerType>(12235).set(5); }), kReadOnly);
    attr.getDesiredNode().resolveNode();
    // Writing the desired value on the object itself works although the public set is refused. The
    // node was resolved just before, so the mark can only come from this write.
    attr.getAttributeObject().writeDesired(qvajel_TriggerType_Software);
    EXPECT_TRUE(attr.getDesiredNode().isResolveRequired());
}

TEST_F(ScopeAttributeClasses, AnObjectThatCannotBeBoundIsTakenOutAgain) {
    // A plain attribute is no graph wrapper: binding fails and nothing stays registered.
    auto plain = std::make_unique<atat::Attribute<qvajel_TriggerType>>(
        12235, nullptr, true, qvajel_TriggerType_Immediate, nullptr, nullptr, nullptr);
    // Registered by hand so that the failing constructor has an entry to take out again.
    registry.add(plain.get());
    std::unique_ptr<iattr::AttributeInterface<qvajel_TriggerType>> object(std::move(plain));
    EXPECT_THROW(qvsdo::ReadOnlyAttribute<qvajel_TriggerType>(std::move(object), &registry, 12235,
                                                               nullptr),
                 std::bad_cast);
    EXPECT_FALSE(registry.contains(12235, ""));
}

TEST_F(ScopeAttributeClasses, ConstantAttributeReadsItsValueAndRefusesWrites) {
    {
        qvsdo::ConstantAttribute<std::string> timebase(&registry, 6226, "OnboardClock");
        auto& object = timebase.get();
        EXPECT_FALSE(object.isDirty());
        // A constant never changes, so it is no graph wrapper and has no node to mark or resolve.
        EXPECT_EQ(dynamic_cast<midt::internal::AttributeWrapper<std::string>*>(&object), nullptr);
        // State 8 with the hardware done is where a standard attribute would accept a write and
        // step the session down; the constant must still refuse.
        startAcquisition(false);
        EXPECT_EQ(publicFace<std::string>(6226).get(), "OnboardClock");
        EXPECT_EQ(codeOf([&] { publicFace<std::string>(6226).set("PXI_Clk"); }), kReadOnly);
        EXPECT_EQ(publicFace<std::string>(6226).getDesired(), "OnboardClock");
        EXPECT_TRUE(delegate.takeCalls().empty());
        EXPECT_EQ(codeOf([&] { qvsdo::ConstantAttribute<int> twice(&registry, 6226, 1); }), kInternal);
    }
    // Also shows that the failed duplicate left nothing behind and that the first constant removed
    // its own entry.
    EXPECT_EQ(registry.size(), 0u);
}

} // namespace
