/*
 * Checks that writing the start trigger source string also sets the trigger kind held by a second
 * attribute, and that a failed write leaves both as they were. Most of the fixture's work is one
 * full attribute set: tests write the source through the registry's public interface, then read
 * the kind from the set. The last two tests drop that set and register hand-made attributes
 * instead, so that the kind can be absent, of the wrong type or unable to invalidate anything.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScopeAttributeFixture.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"

namespace {

using namespace scope_fixture;

class StartTriggerSource : public ::testing::Test, protected SessionParts {
protected:
    // SessionParts is a base class, so it is constructed before this member and destroyed after
    // it.
    std::unique_ptr<qvsdo::ScopeSessionAttributes> set = std::make_unique<qvsdo::ScopeSessionAttributes>(
        &registry, &strategies, &triggerSourcePair, 1, k47Defaults(), &hardware);

    // Looks the attribute up by id on each call, so it also finds a lone attribute registered
    // after the set is gone.
    iattr::PublicAPIAttributeInterface<std::string>& source() {
        return dynamic_cast<iattr::PublicAPIAttributeInterface<std::string>&>(
            *registry.get(qvsdo::kStartTriggerSourceId, ""));
    }
    // Reads through the set, so it must not be called once a test has reset that pointer.
    int startTriggerKind() {
        return static_cast<int>(set->synx.internal5011.getAttributeObject().readDesired());
    }
};

TEST_F(StartTriggerSource, ASetMirrorsTheKindIntoTheSynchronisationAttribute) {
    struct Case {
        const char* source;
        int kind;
    };
    // The match is exact: the lower-case spelling falls to 2 like the PFI and RTSI names, while
    // the empty string gives 4 like VAL_IMMEDIATE.
    const Case cases[] = {
        {"VAL_SW_TRIG_FUNC", 5}, {"VAL_IMMEDIATE", 4}, {"VAL_PFI_0", 2}, {"VAL_NO_SOURCE", 4},
        {"VAL_RTSI_3", 2},       {"", 4},              {"val_sw_trig_func", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        source().set(c.source);
        EXPECT_EQ(source().getDesired(), c.source);
        EXPECT_EQ(startTriggerKind(), c.kind);
        EXPECT_EQ(machine.getState(), 1);
    }
    // The kind is written as a public write (authored by the API).
    EXPECT_TRUE(set->synx.internal5011.getAttributeObject().isAuthorApi());
}

TEST_F(StartTriggerSource, AResetMirrorsTheDefaultKindToo) {
    source().set("VAL_SW_TRIG_FUNC");
    ASSERT_EQ(startTriggerKind(), 5);
    machine.commit();
    delegate.takeCalls();

    // A reset that skipped the mirror would leave kind 5 beside VAL_IMMEDIATE.
    set->startTriggerSource.getAttributeObject().reset();
    EXPECT_EQ(source().getDesired(), "VAL_IMMEDIATE");
    EXPECT_EQ(startTriggerKind(), 4);
    EXPECT_EQ(machine.getState(), 1);
}

TEST_F(StartTriggerSource, ARefusedChangeLeavesBothAlone) {
    source().set("VAL_PFI_1");
    // While the acquisition runs, a set and a reset both throw kBusy and leave VAL_PFI_1 with kind
    // 2.
    startAcquisition(true);
    EXPECT_EQ(codeOf([&] { source().set("VAL_SW_TRIG_FUNC"); }), kBusy);
    EXPECT_EQ(codeOf([&] { set->startTriggerSource.getAttributeObject().reset(); }), kBusy);
    EXPECT_EQ(source().getDesired(), "VAL_PFI_1");
    EXPECT_EQ(startTriggerKind(), 2);
    EXPECT_EQ(machine.getState(), 8);

    hardwareDone.done = true;
    source().set("VAL_SW_TRIG_FUNC");
    EXPECT_EQ(startTriggerKind(), 5);
    EXPECT_EQ(machine.getState(), 1);
}

TEST_F(StartTriggerSource, OtherStringAttributesOfThePairMirrorNothing) {
    // Shares the getter and setter of the pair under another id; a mirror here would turn the kind
    // from 4 into 5.
    qvsdo::MappedAttribute other(4242, nullptr, &registry, "VAL_NO_SOURCE",
                                 triggerSourcePair.stringGetter(), triggerSourcePair.mappedSetter());
    dynamic_cast<iattr::PublicAPIAttributeInterface<std::string>&>(*registry.get(4242, ""))
        .set("VAL_SW_TRIG_FUNC");
    EXPECT_EQ(startTriggerKind(), 4);
    EXPECT_EQ(machine.getState(), 1);
}

TEST_F(StartTriggerSource, WithoutTheSynchronisationAttributeTheSetFailsAndRollsBack) {
    set.reset();
    ASSERT_EQ(registry.size(), 0u);
    qvsdo::MappedAttribute alone({&registry, &triggerSourcePair, nullptr}, 1150053, "VAL_IMMEDIATE");
    EXPECT_EQ(codeOf([&] { source().set("VAL_PFI_0"); }), kNotFound);
    EXPECT_EQ(source().getDesired(), "VAL_IMMEDIATE");

    // Has the id of the kind attribute but holds a double, so the attribute is found and its type
    // refused; the payload names id 5011.
    atat::Attribute<double> wrongType(qvsdo::kSynxStartTriggerTypeId, nullptr, false, 0.0, nullptr,
                                      nullptr, nullptr);
    registry.add(&wrongType);
    auto [code, payload] = testing_payload::catchStatus([&] { source().set("VAL_PFI_0"); });
    EXPECT_EQ(code, kTypeMismatch);
    EXPECT_EQ(usages(payload), (std::vector<std::string>{"kUsageTypeAttributeIdentifier=5011"}));
    EXPECT_EQ(source().getDesired(), "VAL_IMMEDIATE");
    // The registry was given the address of a local, so the entry must go before the local does.
    registry.remove(&wrongType);
}

TEST_F(StartTriggerSource, AFailedInvalidationRollsTheKindBackWithTheSource) {
    // A kind attribute whose own write does not invalidate: only the source's
    // setter drops the state, and that step fails.
    set.reset();
    qvsdo::MappedAttribute source({&registry, &triggerSourcePair, nullptr}, 1150053, "VAL_PFI_1");
    atat::Attribute<qvajel_TriggerType> kind(qvsdo::kSynxStartTriggerTypeId, nullptr, false,
                                             qvajel_TriggerType_Immediate, nullptr, nullptr,
                                             nullptr);
    registry.add(&kind);
    // The local named source hides the fixture's source(), hence the lookup by hand.
    auto& face = dynamic_cast<iattr::PublicAPIAttributeInterface<std::string>&>(
        *registry.get(qvsdo::kStartTriggerSourceId, ""));
    machine.verify();
    delegate.failOn({"invalidate"});

    EXPECT_THROW(face.set("VAL_SW_TRIG_FUNC"), std::runtime_error);
    EXPECT_EQ(face.getDesired(), "VAL_PFI_1");
    // Desired value, coerced value and author must all return; undoing the change with another
    // public write would leave the API as author.
    EXPECT_EQ(kind.readDesired(), qvajel_TriggerType_Immediate);
    EXPECT_EQ(kind.readCoerced(), qvajel_TriggerType_Immediate);
    EXPECT_EQ(kind.getAuthor(), atat::kAuthorDefault);

    machine.verify();
    EXPECT_THROW(source.getAttributeObject().reset(), std::runtime_error);
    EXPECT_EQ(kind.readDesired(), qvajel_TriggerType_Immediate);

    delegate.failOn({});
    face.set("VAL_SW_TRIG_FUNC");
    EXPECT_EQ(kind.readDesired(), qvajel_TriggerType_Software);
    EXPECT_TRUE(kind.isAuthorApi());
    registry.remove(&kind);
}

} // namespace
