/*
 * Turns an acquisition configuration and the hardware traits into the settings for the module and
 * an adjusted configuration that shows what was really applied. calculate rounds the sample counts
 * to whole clocks, runs the checks if asked to, lets computeMemoryLayout divide the memory into
 * record slots, and writes both results at the end. Without validation, features the hardware
 * lacks are switched off and a layout that does not fit gets fallback values instead of an error.
 * calculateChecked wraps calculate so that the initialise flag cannot skip the grant time checks.
 */
#include "qvmrecacq/SettingsCalculator.h"

#include <cmath>
#include <limits>

#include "hsaiMrecacq/RecordStatus.h"
#include "qvmrecacq/EngineErrors.h"

namespace qvmrecacq {
namespace {

constexpr const char* kSource = "qvmrecacq/SettingsCalculator";
constexpr std::uint64_t kMaxCount = 0xFFFFFFFFu;
// Both the limit in checkGrantTimes and the maximum named in the error, so the two cannot drift
// apart.
constexpr std::uint32_t kMaxGrantTime = 0xFFFFu;
// Counted in memory words, so its cost in samples depends on the sample width: 12 samples at 4
// samples per word.
constexpr std::uint64_t kWordsPerSlotOverhead = 3;
constexpr const char* kReadGrantTimeName = "Memory Read Grant Time (Clocks)";
constexpr const char* kWriteGrantTimeName = "Memory Write Grant Time (Clocks)";

// Rounds up: 10 by 8 gives 2, 16 by 8 gives 2 and 0 gives 0. d must not be 0, and x + d - 1 has to
// fit into 64 bits.
std::uint64_t ceilDiv(std::uint64_t x, std::uint64_t d) {
    return (x + d - 1) / d;
}

/// A non-negative double as a count, saturated where it does not fit.
std::uint64_t toCount(double x) {
    constexpr double kLimit = 18446744073709551616.0; // 2^64
    // The comparison has to come before the cast, because converting a double of 2^64 or more to a
    // 64-bit integer is undefined.
    return x >= kLimit ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(x);
}

[[noreturn]] void raiseGrantTime(const qverr_ErrorSite* site, const char* name) {
    qverr::raiseWith(kErrorInvalidAttributeValue.code, site, qverr::kTranslatorQvK47API,
                     [&](const qverr::ErrorPayload& p) {
                         return p.addUsageString(qverr::kUsageTypeParameterName, name)
                             .addUsageUint64(qverr::kUsageTypeValMustBeLessThanOrEqualTo,
                                             kMaxGrantTime);
                     });
}

} // namespace

void SettingsCalculator::calculate(const AcquisitionConfiguration& configuration, bool validate,
                                   AcquisitionConfiguration& output,
                                   AcquisitionSettings& settings) {
    const std::uint64_t perClock = traits.inputSamplesPerClock;
    // All three are used as divisors later on, so this is checked even when validate is false.
    if (perClock == 0 || traits.memoryWordBits == 0 || traits.sampleBits == 0) {
        raiseEngineError(kErrorInvalidParameter, QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                         kDebugZeroTraits);
    }
    const std::uint64_t pretrigger = configuration.pretriggerSamples;
    const std::uint64_t posttrigger = configuration.numberOfSamples - pretrigger;
    std::uint64_t roundedPretrigger = pretrigger;
    std::uint64_t roundedTotal = configuration.numberOfSamples;
    if (perClock > 1) {
        // Each side of the trigger is rounded up separately, so both are whole clocks. With 8
        // samples per clock, 30 samples of which 10 are pretrigger become 16 + 24 = 40; rounding
        // the total alone would give 32.
        roundedPretrigger = perClock * ceilDiv(pretrigger, perClock);
        roundedTotal = roundedPretrigger + perClock * ceilDiv(posttrigger, perClock);
    }

    // The checks look at the configuration as passed, not at the rounded counts. checkCounts runs
    // before checkImmediateTriggers because it refuses a pretrigger count above the total, for
    // which the posttrigger subtraction would have wrapped.
    if (validate) {
        checkCapabilities(configuration);
        checkCounts(configuration);
        checkImmediateTriggers(configuration, posttrigger);
        checkGrantTimes(configuration);
    }

    // From here on 0 stands for an unbounded number of records, and likewise for samples in the
    // next line.
    const std::uint64_t records = configuration.finiteRecords ? configuration.numberOfRecords : 0;
    const std::uint64_t samples = configuration.finiteSamples ? roundedTotal : 0;
    const MemoryLayout layout =
        computeMemoryLayout(configuration, records, samples, roundedPretrigger, validate);

    AcquisitionConfiguration out = configuration;
    out.numberOfRecords = records;
    out.numberOfSamples = samples;
    out.pretriggerSamples = roundedPretrigger;
    // With validate set, checkCapabilities has already refused a missing feature, so this changes
    // nothing. Without it, the feature is switched off here and the caller sees that in the
    // output.
    out.variableSizedRecords =
        configuration.variableSizedRecords && traits.variableSizedRecordsCapable != 0;
    out.immediateStartTrigger =
        configuration.immediateStartTrigger && traits.immediateStartCapable != 0;
    out.immediateReferenceTrigger =
        configuration.immediateReferenceTrigger && traits.immediateReferenceCapable != 0;
    out.immediateAdvanceTrigger =
        configuration.immediateAdvanceTrigger && traits.immediateAdvanceCapable != 0;
    out.recordsThatFit = layout.recordsThatFit;
    out.longestRecordThatFits = layout.longestRecordThatFits;

    AcquisitionSettings derived = settings; // keeps the initialise flag
    derived.recordSlots = layout.recordSlots;
    derived.recordStride = layout.recordStride;
    derived.numRecords = records;
    derived.finiteSamples = configuration.finiteSamples;
    derived.finiteRecords = configuration.finiteRecords;
    derived.variableSizedRecords = out.variableSizedRecords;
    derived.maxTimestampsPerRecord =
        static_cast<std::uint32_t>(configuration.maxTimestampsPerRecord);
    // The settings take the exact counts, while the output configuration carries the rounded ones.
    derived.pretriggerSamples = pretrigger;
    derived.posttriggerSamples = posttrigger;
    // The bits used in the last, partly filled clock: 20 posttrigger samples at 8 per clock leave
    // 4, which at 16 bits each makes 64. The result is 0 when the samples fill whole clocks.
    derived.posttriggerRemainderBits =
        static_cast<std::uint32_t>((posttrigger % perClock) * traits.sampleBits);
    derived.immediateStartTrigger = out.immediateStartTrigger;
    derived.immediateReferenceTrigger = out.immediateReferenceTrigger;
    derived.immediateAdvanceTrigger = out.immediateAdvanceTrigger;
    derived.memoryReadGrantTime = configuration.memoryReadGrantTime;
    derived.memoryWriteGrantTime = configuration.memoryWriteGrantTime;

    // Written only after everything that can raise an error, so a refused configuration leaves
    // both of the caller's structures unchanged.
    output = out;
    settings = derived;
}

void SettingsCalculator::calculateChecked(const AcquisitionConfiguration& configuration,
                                          bool validate, AcquisitionConfiguration& output,
                                          AcquisitionSettings& settings) {
    AcquisitionConfiguration checked = configuration;
    // checkGrantTimes returns early when the flag is set, so it is cleared in a copy to have the
    // grant times checked whenever validate is true. The real flag goes into both results
    // afterwards.
    checked.initializeFlag = false;
    calculate(checked, validate, output, settings);
    output.initializeFlag = configuration.initializeFlag;
    settings.initializeFlag = configuration.initializeFlag;
}

void SettingsCalculator::checkCapabilities(const AcquisitionConfiguration& c) const {
    if (c.variableSizedRecords && traits.variableSizedRecordsCapable == 0) {
        raiseEngineError(kErrorFeatureDisabledOnFpga,
                         QVMRECACQ_SITE(kSource, kErrorFeatureDisabledOnFpga),
                         kDebugVariableSizedRecordsDisabled);
    }
    // The three triggers share one error, so it does not tell which of them is missing.
    if ((c.immediateStartTrigger && traits.immediateStartCapable == 0) ||
        (c.immediateAdvanceTrigger && traits.immediateAdvanceCapable == 0) ||
        (c.immediateReferenceTrigger && traits.immediateReferenceCapable == 0)) {
        raiseEngineError(kErrorFeatureDisabledOnFpga,
                         QVMRECACQ_SITE(kSource, kErrorFeatureDisabledOnFpga),
                         kDebugImmediateTriggersDisabled);
    }
}

void SettingsCalculator::checkCounts(const AcquisitionConfiguration& c) const {
    if (c.numberOfSamples > kLargestRecordSamples) {
        raiseEngineError(kErrorTooManyRecordSamples,
                         QVMRECACQ_SITE(kSource, kErrorTooManyRecordSamples),
                         kDebugTooManyRecordSamples);
    }
    if (c.pretriggerSamples > kMaxCount) {
        raiseEngineError(kErrorTooManyPretriggerSamples,
                         QVMRECACQ_SITE(kSource, kErrorTooManyPretriggerSamples),
                         kDebugPretriggerTooLarge);
    }
    // Four combinations of finite and unbounded records and samples are told apart here. Finite
    // records with finite samples are settled in the inner block, which returns before the rules
    // for continuous samples.
    if (c.finiteRecords) {
        if (c.numberOfRecords == 0) {
            raiseEngineError(kErrorTooFewRecords, QVMRECACQ_SITE(kSource, kErrorTooFewRecords),
                             kDebugTooFewRecords);
        }
        if (c.finiteSamples) {
            // Tested before the pretrigger comparison, which a count of 0 would also fail, so that
            // the caller gets the more fitting error.
            if (c.numberOfSamples == 0) {
                raiseEngineError(kErrorInvalidSamplesInFiniteAcquisition,
                                 QVMRECACQ_SITE(kSource, kErrorInvalidSamplesInFiniteAcquisition),
                                 kDebugNoSamplesInFinite);
            }
            // At least one posttrigger sample must remain: of 100 samples, 99 may be pretrigger
            // but not 100.
            if (c.pretriggerSamples >= c.numberOfSamples) {
                raiseEngineError(kErrorTooManyPretriggerSamples,
                                 QVMRECACQ_SITE(kSource, kErrorTooManyPretriggerSamples),
                                 kDebugPretriggerNotBelowSamples);
            }
            return;
        }
        // Continuous sampling never completes a record by count, so just one record is accepted.
        if (c.numberOfRecords != 1) {
            raiseEngineError(kErrorRecordsInInfiniteRecordAcquisition,
                             QVMRECACQ_SITE(kSource, kErrorRecordsInInfiniteRecordAcquisition),
                             kDebugRecordsInInfinite);
        }
        if (c.pretriggerSamples != 0) {
            raiseEngineError(
                kErrorPretriggerSamplesInContinuousAcquisition,
                QVMRECACQ_SITE(kSource, kErrorPretriggerSamplesInContinuousAcquisition),
                kDebugPretriggerInContinuous);
        }
        return;
    }
    // The record count has to be 1 even though the records are unbounded; calculate then replaces
    // it with 0.
    if (c.numberOfRecords != 1) {
        raiseEngineError(kErrorRecordsInInfiniteRecordAcquisition,
                         QVMRECACQ_SITE(kSource, kErrorRecordsInInfiniteRecordAcquisition),
                         kDebugRecordsInInfinite);
    }
    if (!c.finiteSamples) {
        raiseEngineError(kErrorBothSamplesAndRecordsAreUnbounded,
                         QVMRECACQ_SITE(kSource, kErrorBothSamplesAndRecordsAreUnbounded),
                         kDebugBothUnbounded);
    }
    if (c.numberOfSamples == 0) {
        raiseEngineError(kErrorTooFewSamplesInInfiniteRecordAcquisition,
                         QVMRECACQ_SITE(kSource, kErrorTooFewSamplesInInfiniteRecordAcquisition),
                         kDebugNoSamplesInInfiniteRecords);
    }
    if (c.pretriggerSamples >= c.numberOfSamples) {
        raiseEngineError(kErrorTooManyPretriggerSamples,
                         QVMRECACQ_SITE(kSource, kErrorTooManyPretriggerSamples),
                         kDebugPretriggerNotBelowSamples);
    }
}

void SettingsCalculator::checkImmediateTriggers(const AcquisitionConfiguration& c,
                                                std::uint64_t posttriggerSamples) const {
    if (c.immediateReferenceTrigger && c.pretriggerSamples != 0) {
        raiseEngineError(kErrorNoPretriggerSamplesAllowed,
                         QVMRECACQ_SITE(kSource, kErrorNoPretriggerSamplesAllowed),
                         kDebugNoPretriggerForImmediateReference);
    }
    // At least one full clock of posttrigger samples is needed. At 8 samples per clock, 7 are
    // refused and 8 accepted, and the count tested is the unrounded one.
    if (c.immediateAdvanceTrigger && posttriggerSamples < traits.inputSamplesPerClock) {
        raiseEngineError(kErrorTooFewPosttriggerSamples,
                         QVMRECACQ_SITE(kSource, kErrorTooFewPosttriggerSamples),
                         kDebugTooFewPosttriggerForImmediateAdvance);
    }
}

void SettingsCalculator::checkGrantTimes(const AcquisitionConfiguration& c) const {
    // The grant times go unchecked while the flag is set; calculateChecked clears it beforehand.
    if (c.initializeFlag) {
        return;
    }
    if (c.memoryReadGrantTime > kMaxGrantTime) {
        raiseGrantTime(QVMRECACQ_SITE(kSource, kErrorInvalidAttributeValue), kReadGrantTimeName);
    }
    if (c.memoryWriteGrantTime > kMaxGrantTime) {
        raiseGrantTime(QVMRECACQ_SITE(kSource, kErrorInvalidAttributeValue), kWriteGrantTimeName);
    }
}

SettingsCalculator::MemoryLayout
SettingsCalculator::computeMemoryLayout(const AcquisitionConfiguration& c, std::uint64_t records,
                                        std::uint64_t samples, std::uint64_t roundedPretrigger,
                                        bool validate) const {
    // The memory is divided by the record count below. Validation refuses 0 earlier, so this
    // catches it for calls without validation.
    if (c.finiteRecords && records == 0) {
        raiseEngineError(kErrorInvalidParameter, QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                         kDebugNoRecordsToLayOut);
    }
    const std::uint64_t perClock = traits.inputSamplesPerClock;
    const std::uint64_t clockPadding = perClock >= 2 ? perClock : 0;
    const std::uint64_t wordsInMemory = traits.memorySizeBytes * 8 / traits.memoryWordBits;
    // Kept as a double because it need not be whole: 64-bit words hold 4 samples of 16 bits, but
    // only half a sample of 128 bits.
    const double samplesPerWord =
        static_cast<double>(traits.memoryWordBits) / static_cast<double>(traits.sampleBits);
    const double recordLength =
        static_cast<double>(samples + c.extraSamplesPerRecord + clockPadding);
    // 1000 samples plus 8 of padding at 4 per word take 252 words, and the overhead makes 255. In
    // a memory of 131072 words, 514 such records fit. The overhead also keeps the divisor below
    // from being 0.
    const std::uint64_t wordsPerRecord =
        toCount(std::ceil(recordLength / samplesPerWord)) + kWordsPerSlotOverhead;

    MemoryLayout layout;
    layout.records = records;
    layout.recordsThatFit = wordsInMemory / wordsPerRecord;
    // Unbounded records are measured as if one record had the whole memory.
    const std::uint64_t share = wordsInMemory / (c.finiteRecords ? records : 1);
    const std::uint64_t available =
        toCount(std::floor(static_cast<double>(share) * samplesPerWord));
    // Everything in a share that is not available for requested samples, including what rounding
    // the pretrigger adds. At 4 samples per word and 8 per clock, a pretrigger of 10 gives 12 + 8
    // + 16 - 10 = 26 without extra samples.
    const std::uint64_t overhead =
        toCount(std::floor(static_cast<double>(kWordsPerSlotOverhead) * samplesPerWord)) +
        clockPadding + roundedPretrigger + c.extraSamplesPerRecord - c.pretriggerSamples;
    // Gives 0 where the unsigned subtraction would wrap.
    layout.longestRecordThatFits = available >= overhead ? available - overhead : 0;

    // Equivalent to recordsThatFit being at least 1, so the branches that test it can divide by
    // that count.
    const bool oneFits = wordsInMemory >= wordsPerRecord;
    if (!c.finiteRecords) {
        if (oneFits) {
            // Uses every slot that fits and spreads the leftover words: 1000 words with 255 per
            // record give 3 slots of 333 words each.
            layout.recordSlots = layout.recordsThatFit;
            layout.recordStride = wordsInMemory / layout.recordsThatFit;
        } else if (validate) {
            raiseEngineError(kErrorRequestedAllocationTooLarge,
                             QVMRECACQ_SITE(kSource, kErrorRequestedAllocationTooLarge),
                             kDebugAllocationTooLarge);
        } else {
            layout.recordSlots = 1;
            layout.recordStride = wordsInMemory;
        }
        return layout;
    }
    if (!c.finiteSamples) {
        // samples is 0 here, so the record size says nothing about the need, and the stride is the
        // whole memory.
        layout.recordSlots = records;
        layout.recordStride = wordsInMemory;
    } else if (records <= layout.recordsThatFit) { // records × wordsPerRecord fit
        // Dividing the memory evenly gives each record at least the words it needs, since the
        // count does not exceed recordsThatFit.
        layout.recordSlots = records;
        layout.recordStride = wordsInMemory / records;
    } else if (oneFits) {
        if (!c.recordsMustFit) {
            // Fewer slots than records are allowed here: with 10 records of which 3 fit, there are
            // 3 slots while numRecords stays 10.
            layout.recordSlots = layout.recordsThatFit;
            layout.recordStride = wordsInMemory / layout.recordsThatFit;
        } else if (validate) {
            raiseEngineError(kErrorRequestedSamplesAndRecordsTooLarge,
                             QVMRECACQ_SITE(kSource, kErrorRequestedSamplesAndRecordsTooLarge),
                             kDebugSamplesAndRecordsTooLarge);
        } else {
            layout.recordSlots = records;
            layout.recordStride = 0;
        }
    } else if (records == 1 && !c.recordsMustFit) {
        // A single record larger than the memory is accepted even with validation, as long as it
        // need not fit. It gets one slot and a stride of 0.
        layout.recordSlots = 1;
        layout.recordStride = 0;
    } else if (validate) {
        raiseEngineError(kErrorRequestedAllocationTooLarge,
                         QVMRECACQ_SITE(kSource, kErrorRequestedAllocationTooLarge),
                         kDebugAllocationTooLarge);
    } else {
        layout.recordSlots = records;
        layout.recordStride = wordsInMemory;
    }
    return layout;
}

} // namespace qvmrecacq
