/*
 * Checks that cable sensing is used only with a 50 ohm input impedance. The builder reads the two
 * coerced attributes, writes no output, and raises a rule error when they do not fit together.
 */
#include "qvsdo/builders/CableSenseBuilders.h"

#include <cstdint>

#include "atat/Strategies.h"
#include "qvsdo/builders/RuleErrors.h"

namespace qvsdo {

namespace {
constexpr double kCableSenseImpedance = 50.0;
} // namespace

CableSenseModeBuilder::CableSenseModeBuilder(
    midt::Dependency& root,
    midt::CoercedReaderAttributeRecruiterInterface<CableSenseMode>& modeObject,
    midt::CoercedReaderAttributeRecruiterInterface<double>& impedanceObject)
    : BuilderBase(&root, "CableSenseModeBuilder"), mode(getDependencyEnabled(), modeObject),
      impedance(getDependencyEnabled(), impedanceObject) {}

// A disabled mode returns before the impedance is read, so any impedance is then accepted.
void CableSenseModeBuilder::resolve() {
    const CableSenseMode m = mode.readCoerced();
    if (m == CableSenseMode::Disabled)
        return;
    const double z = impedance.readCoerced();
    // Uses the attribute library's own comparison for doubles instead of ==.
    if (atat::DefaultComparison<double>::isEqual(z, kCableSenseImpedance))
        return;
    // The error names both attributes with their current values. With an impedance of 1000000 it
    // lists that as invalid and 50 as the valid value.
    raiseRuleError(kRuleInvalidValue,
                   QVSDO_RULE_SITE("qvsdo/builders/CableSenseBuilders", 39, kRuleInvalidValue),
                   [&](const qverr::ErrorPayload& p) {
                       const auto modeId = static_cast<std::uint32_t>(mode.getAttribute().getId());
                       return p.addUsageAttribute(mode)
                           .addUsage(qverr::kUsageTypeInvalidValue, modeId, m)
                           .addEmpty()
                           .addUsageAttribute(impedance)
                           .addUsageFloat(qverr::kUsageTypeInvalidValue, z)
                           .addUsageFloat(qverr::kUsageTypeValidValues, kCableSenseImpedance);
                   });
}

} // namespace qvsdo
