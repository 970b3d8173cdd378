#include "expert/GarnelBuilders.h"

#include "qvsdo/builders/RuleErrors.h"

namespace qvK47API {

namespace {
constexpr double kRateSlack = 1e-8;
/// A rate above the highest real-time rate while interleaving is not possible.
constexpr qvsdo::RuleError kRuleRateNeedsInterleaving{
    qverr::code(0xBFFA40B5), "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 181L)"};
} // namespace

TimeInterleavedSamplingBuilder::TimeInterleavedSamplingBuilder(
    midt::Dependency& root, const DevCapsInterface* capabilities_,
    midt::DesiredReaderAttributeRecruiterInterface<double>& rateAttributeObject,
    midt::CoercedReaderRecruiterInterface<unsigned int>& modeObject,
    midt::CoercedReaderRecruiterInterface<double>& rateObject,
    midt::CoercedWriterRecruiterInterface<unsigned int>& outputObject)
    : BuilderBase(&root, "TimeInterleavedSamplingBuilder"), capabilities(capabilities_),
      rateAttribute(getDependencyEnabled(), rateAttributeObject),
      mode(getDependencyEnabled(), modeObject), rate(getDependencyEnabled(), rateObject),
      output(getDependencyEnabled(), outputObject) {}

void TimeInterleavedSamplingBuilder::resolve() {
    const unsigned int n = mode.read();
    const double f = rate.read();
    const double highest = capabilities->getMaximumRealTimeSampleRate();
    if (n == 2 && f > highest + kRateSlack) {
        qvsdo::raiseRuleError(
            kRuleRateNeedsInterleaving,
            QVSDO_RULE_SITE("qvK47API/expert/GarnelBuilders", 108, kRuleRateNeedsInterleaving),
            [&](const qverr::ErrorPayload& p) {
                return p.addUsageAttribute(rateAttribute)
                    .addUsageFloat(qverr::kUsageTypeInvalidValue, rateAttribute.readDesired())
                    .addUsageFloat(qverr::kUsageTypeMaxValue, highest);
            });
    }
    // A NaN rate fails the comparison and selects interleaving.
    output.write(f <= highest + kRateSlack ? 1u : 2u);
}

} // namespace qvK47API
