/*
 * Checks the attributes whose values are computed from the hardware on each read.
 * FunctorAttributes creates them in a registry, and the tests reach them through that registry by
 * identifier while changing the fields of a fake hardware object. Failures are caught as a status
 * code and a JSON payload whose entries name the attribute concerned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <boost/numeric/conversion/cast.hpp>

#include "atat/AttributeRegistry.h"
#include "helpers/FakeHardwareInterface.h"
#include "helpers/PayloadJson.h"
#include "qvsdo/FunctorAttributes.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;

constexpr int32_t kInternal = static_cast<int32_t>(0xBFFA4001);

// The group is declared last and so destroyed first, while the registry and the hardware it was
// created with still exist.
class Computed : public ::testing::Test {
protected:
    atat::AttributeRegistry registry{static_cast<int32_t>(0xBFFA000C),
                                     static_cast<int32_t>(0xBFFA0014), kInternal};
    testing_hardware::FakeHardwareInterface hardware;
    qvsdo::FunctorAttributes attributes;

    void SetUp() override { attributes.create(registry, &hardware); }

    template <class U>
    iattr::PublicAPIAttributeInterface<U>& face(int32_t id) {
        // The cast succeeds only if the attribute has the value type U, so a bare call of face, as
        // in the first test, already checks the type.
        auto* f = dynamic_cast<iattr::PublicAPIAttributeInterface<U>*>(registry.get(id, nullptr));
        EXPECT_NE(f, nullptr) << id;
        return *f;
    }
};

TEST_F(Computed, SixSessionWideAttributesOfTheirTypes) {
    EXPECT_EQ(registry.size(), 6u);
    face<double>(1150086);
    face<long>(1150069);
    face<long>(1150511);
    face<bool>(1151303);
    face<std::string>(1050510);
    face<bool>(1100146);
}

TEST_F(Computed, EveryReadAsksTheHardwareAgain) {
    auto& temperature = face<double>(1150086);
    EXPECT_EQ(temperature.get(), 25.0);
    hardware.temperature = 31.5;
    EXPECT_EQ(temperature.get(), 31.5);
    // Two reads made two queries, so no value is cached between them.
    EXPECT_EQ(hardware.queries.load(), 2);

    // All 64 bits set read as -1 in a signed long.
    hardware.deviceTimestamp = 0xFFFFFFFFFFFFFFFFull;  // converted without a check
    EXPECT_EQ(face<long>(1150511).get(), -1);
    hardware.lmkPllLocked = false;
    EXPECT_FALSE(face<bool>(1151303).get());
    hardware.synxAdjustment = false;
    EXPECT_FALSE(face<bool>(1100146).get());
}

TEST_F(Computed, ReadsWriteTheCoercedValueNeverTheDesired) {
    auto& revision = face<std::string>(1050510);
    EXPECT_EQ(revision.get(), "Product code: x7A1");
    // The computed text goes only into the coerced value; the desired one keeps its empty default.
    EXPECT_EQ(revision.getDesired(), "");
}

TEST_F(Computed, MemorySizeBeyondTheSignedRangeIsAnOverflow) {
    auto& memory = face<long>(1150069);
    // 2^63 - 1 is the largest value a 64-bit long can hold. One more throws instead of wrapping,
    // unlike the timestamp above.
    hardware.memorySize = 9223372036854775807ull;
    EXPECT_EQ(memory.get(), 9223372036854775807l);
    hardware.memorySize = 9223372036854775808ull;
    EXPECT_THROW(memory.get(), boost::numeric::positive_overflow);
}

TEST_F(Computed, AreReadOnlyButCanBeReset) {
    const auto [code, json] = catchStatus([&] { face<double>(1150086).set(1.0); });
    EXPECT_EQ(code, static_cast<int32_t>(0xBFFA000D));
    const auto entries = Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value, "1150086");
    // Reset is allowed although set is refused, so resetting a whole registry need not skip these
    // attributes.
    EXPECT_NO_THROW(registry.get(1150086, nullptr)->reset());
}

TEST_F(Computed, HardwareFailureReachesTheReaderWithTheAttributeUsage) {
    auto& temperature = face<double>(1150086);
    // The first read succeeds, which shows that a later hardware failure is reported and not
    // hidden by the earlier value.
    temperature.get();
    hardware.failWith = -52003;
    const auto [code, json] = catchStatus([&] { temperature.get(); });
    EXPECT_EQ(code, -52003);
    const Payload payload(json.c_str());
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    ASSERT_EQ(payload.entries().size(), 1u);
    EXPECT_EQ(payload.entries()[0].value, "1150086");
}

TEST_F(Computed, ASecondGroupOnTheSameRegistryFailsAtTheFirstIdentifier) {
    qvsdo::FunctorAttributes second;
    // Creation stops at 1150086, the first identifier, before the second group has added anything;
    // its cleanup must not remove entries belonging to the first group.
    const auto [code, json] = catchStatus([&] { second.create(registry, &hardware); });
    EXPECT_EQ(code, kInternal);
    const auto entries = Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, "1150086");
    EXPECT_EQ(entries[1].comment, "The attribute id was already added to the attribute registry.");
    // The first group stays registered and usable.
    EXPECT_EQ(registry.size(), 6u);
    EXPECT_EQ(face<double>(1150086).get(), 25.0);
}

TEST(ComputedPartly, AFailureMidwayUnregistersWhatThisCallBuilt) {
    atat::AttributeRegistry registry(static_cast<int32_t>(0xBFFA000C),
                                     static_cast<int32_t>(0xBFFA0014), kInternal);
    // Occupies an identifier from the middle of the group, so creation fails after 1150086 has
    // been registered. That entry has to be withdrawn again, leaving only this foreign attribute
    // in the registry.
    atat::Attribute<bool> taken(1151303, nullptr, false, false, nullptr, nullptr, nullptr);
    registry.add(&taken);
    testing_hardware::FakeHardwareInterface hardware;
    qvsdo::FunctorAttributes attributes;
    const auto [code, json] = catchStatus([&] { attributes.create(registry, &hardware); });
    EXPECT_EQ(code, kInternal);
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.get(1151303, nullptr), &taken);
    EXPECT_FALSE(registry.contains(1150086, nullptr));
}

} // namespace
