/*
 * Derives range and offset limits from the device capabilities, decides on time interleaving, and
 * checks the trigger source and the record count. The interleaving factor is the central value:
 * TimeInterleavedSamplingBuilder writes 1 or 2, and other builders take such a factor to work out
 * the converter rate, the samples per clock cycle and the Synx increment, and to judge the trigger
 * channel. The builders share no mutable state of their own; values pass through the nodes handed
 * to their constructors. The trigger and record checks write no output and act just by raising an
 * error.
 */
#include "expert/GarnelBuilders.h"

#include "expert/ExpertErrors.h"
#include "qvsdo/builders/RuleErrors.h"

namespace qvK47API {

namespace {

// Absolute slack in the unit of the rate, so that a rate a rounding error above the highest one
// still counts as within it. Both comparisons in TimeInterleavedSamplingBuilder must use the same
// slack, else a rate could pass the refusal in mode 2 and still get factor 2.
constexpr double kRateSlack = 1e-8;

/// The trigger types that read an analog channel, in the order they are checked.
constexpr qvsdo::TriggerType kAnalogTriggerTypes[] = {
    qvsdo::TriggerType::Window, qvsdo::TriggerType::Hysteresis, qvsdo::TriggerType::Edge,
    qvsdo::TriggerType::Glitch, qvsdo::TriggerType::Width,      qvsdo::TriggerType::Runt};

// A type absent from the array gives false, which exempts it from the trigger channel check. A new
// analog type has to be added to the array to be checked.
bool isAnalogTrigger(qvsdo::TriggerType type) {
    for (qvsdo::TriggerType analog : kAnalogTriggerTypes)
        if (type == analog)
            return true;
    return false;
}

} // namespace

// The capabilities pointer is kept without taking ownership, and resolve uses it without a null
// test, so it must stay valid for as long as the builder may resolve. The same holds for the other
// builders here that take one.
MaximumOffsetBuilder::MaximumOffsetBuilder(
    midt::Dependency& root, const DevCapsInterface* capabilities_,
    midt::CoercedReaderRecruiterInterface<double>& rangeObject,
    midt::CoercedReaderRecruiterInterface<double>& impedanceObject,
    midt::CoercedWriterRecruiterInterface<double>& outputObject)
    : BuilderBase(&root, "MaximumOffsetBuilder"), capabilities(capabilities_),
      range(getDependencyEnabled(), rangeObject),
      impedance(getDependencyEnabled(), impedanceObject),
      output(getDependencyEnabled(), outputObject) {}

// The limit depends on the range as well as the impedance, and is handed on as the capabilities
// give it, without scaling by a probe attenuation.
void MaximumOffsetBuilder::resolve() {
    const double r = range.read();
    const double z = impedance.read();
    output.write(capabilities->getMaximumOffset(r, z));
}

AllowedRangesBuilder::AllowedRangesBuilder(
    midt::Dependency& root, const DevCapsInterface* capabilities_,
    midt::CoercedReaderRecruiterInterface<double>& impedanceObject,
    midt::CoercedWriterRecruiterInterface<std::vector<double>>& outputObject)
    : BuilderBase(&root, "AllowedRangesBuilder"), capabilities(capabilities_),
      impedance(getDependencyEnabled(), impedanceObject),
      output(getDependencyEnabled(), outputObject) {}

// An empty list is passed on as it is, so its reader has to deal with it, as VerticalRangeBuilder
// does by raising an error.
void AllowedRangesBuilder::resolve() {
    output.write(capabilities->getAllowedVerticalRanges(impedance.read()));
}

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

// With a highest rate of 250e6, a rate of 250e6 gives factor 1 and 500e6 gives factor 2, or the
// error when the mode is 2.
void TimeInterleavedSamplingBuilder::resolve() {
    const unsigned int n = mode.read();
    const double f = rate.read();
    const double highest = capabilities->getMaximumRealTimeSampleRate();
    // Has to come before the write, which looks at the rate alone and would give factor 2 even in
    // mode 2. A mode other than 2 leaves interleaving open.
    if (n == 2 && f > highest + kRateSlack) {
        qvsdo::raiseRuleError(
            kRuleRateNeedsInterleaving,
            QVSDO_RULE_SITE("qvK47API/expert/GarnelBuilders", 108, kRuleRateNeedsInterleaving),
            [&](const qverr::ErrorPayload& p) {
                // The report quotes the desired rate, which may differ from the coerced f that
                // failed the test.
                return p.addUsageAttribute(rateAttribute)
                    .addUsageFloat(qverr::kUsageTypeInvalidValue, rateAttribute.readDesired())
                    .addUsageFloat(qverr::kUsageTypeMaxValue, highest);
            });
    }
    // A NaN rate fails the comparison and selects interleaving.
    output.write(f <= highest + kRateSlack ? 1u : 2u);
}

ValidateTisTriggerSource::ValidateTisTriggerSource(
    midt::Dependency& root,
    midt::CoercedReaderRecruiterInterface<qvsdo::TriggerType>& triggerTypeObject,
    midt::CoercedReaderRecruiterInterface<unsigned int>& triggerChannelObject,
    midt::CoercedReaderRecruiterInterface<qvsdo::ChannelSet>& enabledChannelsObject,
    midt::CoercedReaderRecruiterInterface<unsigned int>& tisFactorObject)
    : BuilderBase(&root, "ValidateTisTriggerSource"),
      triggerType(getDependencyEnabled(), triggerTypeObject),
      triggerChannel(getDependencyEnabled(), triggerChannelObject),
      enabledChannels(getDependencyEnabled(), enabledChannelsObject),
      tisFactor(getDependencyEnabled(), tisFactorObject) {}

// Refuses one combination: an analog trigger type, factor 2 and a trigger channel outside the
// enabled set. With channel 0 alone enabled, an Edge trigger on channel 1 passes at factor 1 and
// is refused at factor 2.
void ValidateTisTriggerSource::resolve() {
    const unsigned int factor = tisFactor.read();
    const unsigned int channel = triggerChannel.read();
    const qvsdo::ChannelSet enabled = enabledChannels.read();
    // A channel beyond the set is not enabled (bitset::test would throw).
    const bool channelEnabled = channel < enabled.size() && enabled.test(channel);
    if (!isAnalogTrigger(triggerType.read()))
        return;
    // At factor 1 a disabled trigger channel is let through here. The empty lambda adds no
    // attribute or value to the report.
    if (!channelEnabled && factor == 2) {
        qvsdo::raiseRuleError(kErrorTriggerChannelMustBeEnabled,
                              QVSDO_RULE_SITE(kGarnelBuildersSource, kTriggerChannelDisabledLine,
                                              kErrorTriggerChannelMustBeEnabled),
                              [](const qverr::ErrorPayload&) {});
    }
}

AdcSampleRateBuilder::AdcSampleRateBuilder(
    midt::Dependency& root, midt::CoercedReaderRecruiterInterface<double>& sampleClockRateObject,
    midt::CoercedReaderRecruiterInterface<unsigned int>& tisFactorObject,
    midt::CoercedWriterRecruiterInterface<double>& outputObject)
    : BuilderBase(&root, "AdcSampleRateBuilder"),
      sampleClockRate(getDependencyEnabled(), sampleClockRateObject),
      tisFactor(getDependencyEnabled(), tisFactorObject),
      output(getDependencyEnabled(), outputObject) {}

// Factor 1 leaves the rate unchanged; factor 2 turns a sample clock of 250e6 into 500e6. The
// factor converts to double exactly.
void AdcSampleRateBuilder::resolve() {
    const double rate = sampleClockRate.read();
    output.write(rate * static_cast<double>(tisFactor.read()));
}

SamplesPerFpgaClockCyclePerChannelBuilder::SamplesPerFpgaClockCyclePerChannelBuilder(
    midt::Dependency& root, const DevCapsInterface* capabilities_,
    midt::CoercedReaderRecruiterInterface<unsigned int>& tisFactorObject,
    midt::CoercedWriterRecruiterInterface<int>& outputObject)
    : BuilderBase(&root, "SamplesPerFpgaClockCyclePerChannelBuilder"), capabilities(capabilities_),
      tisFactor(getDependencyEnabled(), tisFactorObject),
      output(getDependencyEnabled(), outputObject) {}

void SamplesPerFpgaClockCyclePerChannelBuilder::resolve() {
    // 32-bit product of small constants (ratio 4 or 8, factor 1 or 2).
    const std::uint32_t product = capabilities->getSampleClockToFpgaClockRatio() * tisFactor.read();
    // The largest product, 8 times 2, is 16, so the cast to the node's signed type loses nothing.
    output.write(static_cast<int>(product));
}

SynxDivisorIncrementBuilder::SynxDivisorIncrementBuilder(
    midt::Dependency& root, midt::CoercedReaderRecruiterInterface<unsigned int>& tisFactorObject,
    midt::CoercedWriterAttributeRecruiterInterface<unsigned int>& incrementObject)
    : BuilderBase(&root, "SynxDivisorIncrementBuilder"),
      tisFactor(getDependencyEnabled(), tisFactorObject),
      increment(getDependencyEnabled(), incrementObject) {}

// Increment times factor is 2 in both cases: 2 times 1 and 1 times 2. A factor other than 1 is
// taken as interleaving. The desired increment is not read, so it has no influence on the result.
void SynxDivisorIncrementBuilder::resolve() {
    increment.writeCoerced(tisFactor.read() == 1 ? 2u : 1u);
}

// records carries the count that is checked; recordsAttribute supplies the count the user asked
// for and serves the error report.
MaxRecordsBuilder::MaxRecordsBuilder(
    midt::Dependency& root, const DevCapsInterface* capabilities_,
    midt::DesiredReaderAttributeRecruiterInterface<long>& recordsAttributeObject,
    midt::CoercedReaderRecruiterInterface<std::uint64_t>& recordsObject,
    midt::CoercedReaderAttributeRecruiterInterface<bool>& beyondMemoryObject)
    : BuilderBase(&root, "MaxRecordsBuilder"), capabilities(capabilities_),
      recordsAttribute(getDependencyEnabled(), recordsAttributeObject),
      records(getDependencyEnabled(), recordsObject),
      beyondMemory(getDependencyEnabled(), beyondMemoryObject) {}

void MaxRecordsBuilder::resolve() {
    const std::uint64_t n = records.read();
    const std::uint32_t limit = capabilities->getMaximumNumberOfRecords();
    const bool allowed = beyondMemory.readCoerced();
    // The 32-bit limit is widened to 64 bits for the comparison, so a count above 4294967295 is
    // not cut down before the test. A count equal to the limit passes.
    if (limit >= n || allowed)
        return;
    // The desired count as the report shows it: 64-bit unsigned.
    const auto desired = static_cast<std::uint64_t>(recordsAttribute.readDesired());
    // Tells a count the user asked for from one that coercion changed. With a limit of 1000, a
    // desired 2000 and n = 2000 is reported here with one value, while a desired 1500 coerced to
    // 2000 goes to the report below, which names both.
    if (desired == n) {
        qvsdo::raiseRuleError(qvsdo::kRuleRecordsDoNotFit,
                              QVSDO_RULE_SITE(kGarnelBuildersSource, kRecordsBeyondModuleLine,
                                              qvsdo::kRuleRecordsDoNotFit),
                              [&](const qverr::ErrorPayload& p) {
                                  return p.addUsageAttribute(recordsAttribute)
                                      .addUsageUint64(qverr::kUsageTypeValue, desired)
                                      .addUsageUint32(qverr::kUsageTypeMaxValue, limit);
                              });
    }
    qvsdo::raiseRuleError(qvsdo::kRuleRecordsDoNotFit,
                          QVSDO_RULE_SITE(kGarnelBuildersSource, kCoercedRecordsBeyondModuleLine,
                                          qvsdo::kRuleRecordsDoNotFit),
                          [&](const qverr::ErrorPayload& p) {
                              return p.addUsageAttribute(recordsAttribute)
                                  .addUsageUint64(qverr::kUsageTypeRequestedValue, desired)
                                  .addUsageUint64(qverr::kUsageTypeCoercedValue, n)
                                  .addUsageUint32(qverr::kUsageTypeMaxValue, limit);
                          });
}

} // namespace qvK47API
