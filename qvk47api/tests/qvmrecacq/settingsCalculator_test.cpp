// The settings calculator: checks, rounding to whole clocks, derived settings
// and the memory layout, with hand-computed expectations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmrecacq/SettingsCalculator.h"
#include "qvmrecacq/simulatedEngine.h"

using qvmrecacq::AcquisitionConfiguration;
using qvmrecacq::AcquisitionSettings;
using qvmrecacq::EngineError;
using qvmrecacq::HardwareTraits;
using qvmrecacq::SettingsCalculator;

namespace {

// Source name expected in the calculator's own refusals. The grant time errors are checked
// separately because they carry a payload for the translator.
constexpr const char* kCalculatorSource = "qvmrecacq/SettingsCalculator";

/// 64-bit memory words of 4 samples of 16 bits; 1000 words unless given.
HardwareTraits traitsOf(std::uint32_t samplesPerClock, std::uint64_t words = 1000) {
    // Every capability is switched on, so a test that needs a missing one clears just that field.
    // A word count of 1000 gives 8000 bytes of memory.
    HardwareTraits t{};
    t.inputSamplesPerClock = samplesPerClock;
    t.memoryWordBits = 64;
    t.sampleBits = 16;
    t.memorySizeBytes = words * 8;
    t.variableSizedRecordsCapable = 1;
    t.immediateStartCapable = 1;
    t.immediateAdvanceCapable = 1;
    t.immediateReferenceCapable = 1;
    return t;
}

AcquisitionConfiguration configuration(bool finiteRecords, std::uint64_t records,
                                       bool finiteSamples, std::uint64_t samples,
                                       std::uint64_t pretrigger = 0) {
    // Value initialisation leaves the other fields at zero or false: no immediate triggers, no
    // variable-sized records, no demand that the records fit, and grant times of 0, which the
    // calculator accepts.
    AcquisitionConfiguration c{};
    c.finiteRecords = finiteRecords;
    c.numberOfRecords = records;
    c.finiteSamples = finiteSamples;
    c.numberOfSamples = samples;
    c.pretriggerSamples = pretrigger;
    return c;
}

// The calculator has two outputs. The configuration reports the counts rounded to whole clocks and
// the fit, while the settings are what the module gets and keep the counts as configured.
struct Result {
    AcquisitionConfiguration output;
    AcquisitionSettings settings;
};

// Passing false for validate skips the checks of counts, capabilities and fit. Refusals that
// prevent a division by zero remain, as the last test shows.
Result calculate(const HardwareTraits& traits, const AcquisitionConfiguration& c,
                 bool validate = true) {
    Result r{};
    SettingsCalculator(traits).calculate(c, validate, r.output, r.settings);
    return r;
}

// Expects one particular error with the calculator as its source. The debug text is compared as
// well, because several checks share an error code and differ in their text alone.
void expectRefused(const HardwareTraits& traits, const AcquisitionConfiguration& c,
                   const EngineError& error, const char* debugText, bool validate = true) {
    qvtest::expectEngineError([&] { calculate(traits, c, validate); }, error, kCalculatorSource, debugText);
}

} // namespace

TEST(SettingsCalculator, RecordLengthsRoundUpToWholeClocksWhileTheModuleGetsTheConfiguredCounts) {
    AcquisitionConfiguration c = configuration(true, 1, true, 1000, 10);
    // The value is 2^32 + 5, chosen so that cutting it to 32 bits leaves a recognisable 5.
    c.maxTimestampsPerRecord = 0x100000005u;
    c.memoryReadGrantTime = 100;
    c.memoryWriteGrantTime = 200;
    const struct {
        std::uint32_t perClock;
        std::uint64_t pretrigger;
        std::uint64_t samples;
        std::uint32_t remainderBits;
    } cases[] = {{4, 12, 1004, 2 * 16}, {1, 10, 1000, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.perClock);
        // With 4 samples per clock the 10 pretrigger samples become 12 and the 990 after the
        // trigger become 992, in total 1004. The last clock holds 990 mod 4 = 2 valid samples,
        // which is 32 bits. With 1 sample per clock there is nothing to round and the remainder is
        // 0.
        const Result r = calculate(traitsOf(k.perClock, 1 << 20), c);
        EXPECT_EQ(r.output.pretriggerSamples, k.pretrigger);
        EXPECT_EQ(r.output.numberOfSamples, k.samples);
        EXPECT_EQ(r.output.numberOfRecords, 1u);
        EXPECT_EQ(r.settings.pretriggerSamples, 10u);
        EXPECT_EQ(r.settings.posttriggerSamples, 990u);
        EXPECT_EQ(r.settings.posttriggerRemainderBits, k.remainderBits);
        EXPECT_EQ(r.settings.numRecords, 1u);
        EXPECT_TRUE(r.settings.finiteSamples && r.settings.finiteRecords);
        EXPECT_EQ(r.settings.maxTimestampsPerRecord, 5u) << "the low 32 bits";
        EXPECT_EQ(r.settings.memoryReadGrantTime, 100u);
        EXPECT_EQ(r.settings.memoryWriteGrantTime, 200u);
        EXPECT_EQ(r.settings.recordSlots, 1u);
        // A single record gets a single slot, and its stride is the whole memory of 2^20 words.
        EXPECT_EQ(r.settings.recordStride, 1u << 20);
    }
}

TEST(SettingsCalculator, CountChecksRefuseInTheirOrderAndWriteNothing) {
    // 2^32 is the smallest value that no longer fits in 32 bits. As a pretrigger count next to 100
    // samples it also breaks the later rule that pretrigger samples stay below the record length;
    // the "less than" wording, as opposed to "<", shows that the width check comes first.
    const std::uint64_t big = 0x100000000u;
    const struct {
        AcquisitionConfiguration c;
        EngineError error;
        const char* text;
    } cases[] = {
        {configuration(true, 1, true, big), qvmrecacq::kErrorTooManyRecordSamples,
         "configured # of samples too large"},
        {configuration(true, 1, true, 100, big), qvmrecacq::kErrorTooManyPretriggerSamples,
         "pretriggerSamples must be less than numberOfSamples"},
        {configuration(true, 0, true, 100), qvmrecacq::kErrorTooFewRecords,
         "numberOfRecords must be >0 for finite acqisition"},
        {configuration(true, 1, true, 0), qvmrecacq::kErrorInvalidSamplesInFiniteAcquisition,
         "numberOfSamples must be >0 for finite acquisition"},
        {configuration(true, 1, true, 100, 100), qvmrecacq::kErrorTooManyPretriggerSamples,
         "pretriggerSamples must be < numberOfSamples"},
        {configuration(true, 2, false, 0), qvmrecacq::kErrorRecordsInInfiniteRecordAcquisition,
         "numberOfRecords must be set to 1 for infinite acquisition"},
        {configuration(true, 1, false, 0, 1),
         qvmrecacq::kErrorPretriggerSamplesInContinuousAcquisition,
         "pretriggerSamples must be set to 0 for infinite samples"},
        {configuration(false, 2, true, 100), qvmrecacq::kErrorRecordsInInfiniteRecordAcquisition,
         "numberOfRecords must be set to 1 for infinite acquisition"},
        {configuration(false, 1, false, 100), qvmrecacq::kErrorBothSamplesAndRecordsAreUnbounded,
         "one of numberOfSamples or numberOfRecords must be finite"},
        {configuration(false, 1, true, 0),
         qvmrecacq::kErrorTooFewSamplesInInfiniteRecordAcquisition,
         "numberOfSamples must be >0 when acquiring infinite records"},
        {configuration(false, 1, true, 100, 100), qvmrecacq::kErrorTooManyPretriggerSamples,
         "pretriggerSamples must be < numberOfSamples"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        // One sample per clock keeps rounding out of the picture, so each case fails on its raw
        // counts.
        expectRefused(traitsOf(1), k.c, k.error, k.text);
    }
    // The accepted side of the rules: endless samples take a sample count of 0, and 99 pretrigger
    // samples in a record of 100 are the most that pass.
    EXPECT_NO_THROW(calculate(traitsOf(1), configuration(true, 1, false, 0)));
    EXPECT_NO_THROW(calculate(traitsOf(1), configuration(false, 1, true, 100, 99)));

    AcquisitionConfiguration output{};
    // Markers in both outputs. The calculation throws because of the 0 records, and finding 77 in
    // both afterwards shows that a refusal leaves the caller's previous results intact.
    output.numberOfRecords = 77;
    AcquisitionSettings settings{};
    settings.recordSlots = 77;
    EXPECT_THROW(SettingsCalculator(traitsOf(1))
                     .calculate(configuration(true, 0, true, 100), true, output, settings),
                 qverr::Exception);
    EXPECT_EQ(output.numberOfRecords, 77u);
    EXPECT_EQ(settings.recordSlots, 77u);
}

TEST(SettingsCalculator, ImmediateTriggersNeedTheirCapabilityAndFittingSampleCounts) {
    // A single pretrigger sample is enough to be refused, since an immediate reference trigger
    // leaves no room for samples before it.
    AcquisitionConfiguration reference = configuration(true, 1, true, 100, 1);
    reference.immediateReferenceTrigger = true;
    expectRefused(traitsOf(4), reference, qvmrecacq::kErrorNoPretriggerSamplesAllowed,
                  "pretrigger samples not allowed for immediate reference triggering");
    // Three samples do not fill one clock of 4, so the record is refused; with 4, exactly one
    // clock, it passes.
    AcquisitionConfiguration advance = configuration(true, 1, true, 3);
    advance.immediateAdvanceTrigger = true;
    expectRefused(traitsOf(4), advance, qvmrecacq::kErrorTooFewPosttriggerSamples,
                  "posttrigger samples must be greater or equal to input samples per clock for "
                  "immediate advance triggering");
    advance.numberOfSamples = 4;
    EXPECT_TRUE(calculate(traitsOf(4), advance).settings.immediateAdvanceTrigger);

    // Start triggers and variable-sized records are switched off, while the immediate reference
    // capability stays on. The unchecked case at the end needs that mix to tell dropped requests
    // from kept ones.
    HardwareTraits incapable = traitsOf(4);
    incapable.variableSizedRecordsCapable = 0;
    incapable.immediateStartCapable = 0;
    AcquisitionConfiguration variable = configuration(true, 1, true, 100);
    variable.variableSizedRecords = true;
    expectRefused(incapable, variable, qvmrecacq::kErrorFeatureDisabledOnFpga,
                  "Variable sized records capability is disabled");
    AcquisitionConfiguration start = configuration(true, 1, true, 100);
    start.immediateStartTrigger = true;
    expectRefused(incapable, start, qvmrecacq::kErrorFeatureDisabledOnFpga,
                  "Specified immediate trigger(s) are disabled");

    // Unchecked, what the module cannot do is dropped from both outputs.
    start.variableSizedRecords = true;
    start.immediateReferenceTrigger = true;
    // The caller gets no error for the two features that are dropped. It has to read the output
    // configuration to learn that they are off, whereas the reference trigger, which these traits
    // support, survives in both outputs.
    const Result r = calculate(incapable, start, false);
    EXPECT_FALSE(r.output.variableSizedRecords || r.settings.variableSizedRecords);
    EXPECT_FALSE(r.output.immediateStartTrigger || r.settings.immediateStartTrigger);
    EXPECT_TRUE(r.output.immediateReferenceTrigger && r.settings.immediateReferenceTrigger);
}

TEST(SettingsCalculator, GrantTimesAbove65535AreRefusedForTheTranslator) {
    AcquisitionConfiguration c = configuration(true, 1, true, 100);
    // 65535 is the largest value accepted, for reading and writing alike; the cases below go one
    // above it.
    c.memoryReadGrantTime = 65535;
    c.memoryWriteGrantTime = 65535;
    EXPECT_NO_THROW(calculate(traitsOf(1), c));
    const struct {
        // A pointer to member lets one loop set either grant time on a fresh copy, so the other
        // stays at its accepted limit and the error can come from one field alone.
        std::uint32_t AcquisitionConfiguration::*field;
        const char* name;
    } cases[] = {
        {&AcquisitionConfiguration::memoryReadGrantTime, "Memory Read Grant Time (Clocks)"},
        {&AcquisitionConfiguration::memoryWriteGrantTime, "Memory Write Grant Time (Clocks)"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        AcquisitionConfiguration tooLong = c;
        tooLong.*k.field = 65536;
        const auto [code, json] =
            testing_payload::catchStatus([&] { calculate(traitsOf(1), tooLong); });
        // The literal is too large for a signed 32-bit integer, so it is cast to the negative
        // status that the exception carries.
        EXPECT_EQ(code, static_cast<std::int32_t>(0xBFFA9126));
        const testing_payload::Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "qvmxl::kErrorInvalidAttributeValue");
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
        EXPECT_EQ(payload.member(qvmrecacq::kDebugKey), "");
        const auto entries = payload.entries();
        // A fatal check, because the lines below index two entries and would read past the end of
        // a shorter list.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].usage, "kUsageTypeParameterName");
        EXPECT_EQ(entries[0].value, k.name);
        EXPECT_EQ(entries[1].usage, "kUsageTypeValMustBeLessThanOrEqualTo");
        EXPECT_EQ(entries[1].value, "65535");
        EXPECT_EQ(entries[1].valueType, "uint64_t");
    }

    // The engine's initialisation skips the check; the checked form never does.
    c.memoryReadGrantTime = 70000;
    // With the flag set, calculate accepts a grant time of 70000 although validation is on.
    c.initializeFlag = true;
    EXPECT_NO_THROW(calculate(traitsOf(1), c));
    Result r{};
    SettingsCalculator calculator(traitsOf(1));
    // The same configuration and flag as above, but calculateChecked still applies the limit.
    // Callers choose between the two by whether the engine's own initialisation may exceed it.
    EXPECT_THROW(calculator.calculateChecked(c, true, r.output, r.settings), qverr::Exception);
    c.memoryReadGrantTime = 1;
    // With the read grant time back in range the call succeeds, and the flag is carried into both
    // outputs.
    calculator.calculateChecked(c, true, r.output, r.settings);
    EXPECT_TRUE(r.output.initializeFlag);
    EXPECT_TRUE(r.settings.initializeFlag);
}

TEST(SettingsCalculator, MemoryIsLaidOutAsSlotsOfWholeRecordsOrAsARing) {
    // 1000 words of 4 samples; 388 samples take 97 words, 100 with the slot's 3.
    const struct {
        const char* name;
        std::uint32_t perClock;
        AcquisitionConfiguration c;
        bool mustFit;
        // Slots and stride come from the settings, fit and longest from the output configuration.
        // Eight records get 1000 / 8 = 125 words each, of which 122 hold samples: 488. Twenty do
        // not fit, so ten slots of 100 words serve as a ring, while the longest record for twenty
        // comes from 50 - 3 = 47 words: 188.
        std::uint64_t slots, stride, fit, longest;
    } cases[] = {
        {"ten fit", 1, configuration(true, 10, true, 388), false, 10, 100, 10, 388},
        {"eight share", 1, configuration(true, 8, true, 388), false, 8, 125, 10, 488},
        {"twenty ring", 1, configuration(true, 20, true, 388), false, 10, 100, 10, 188},
        {"clock padding", 4, configuration(true, 10, true, 380), false, 10, 100, 10, 384},
        {"one oversized", 1, configuration(true, 1, true, 4000), false, 1, 0, 0, 3988},
        {"endless samples", 1, configuration(true, 1, false, 0), false, 1, 1000, 333, 3988},
        {"endless records", 1, configuration(false, 1, true, 388), false, 10, 100, 10, 3988},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        AcquisitionConfiguration c = k.c;
        c.recordsMustFit = k.mustFit;
        // The oversized record needs 1000 + 3 words, so none fits, yet it is accepted because it
        // need not fit; its stride is then 0. Endless samples count as a record of no words plus
        // the slot's 3, hence 1000 / 3 = 333. At 4 samples per clock the longest record is 384,
        // one clock less than the 388 at 1 per clock.
        const Result r = calculate(traitsOf(k.perClock), c);
        EXPECT_EQ(r.settings.recordSlots, k.slots);
        EXPECT_EQ(r.settings.recordStride, k.stride);
        EXPECT_EQ(r.output.recordsThatFit, k.fit);
        EXPECT_EQ(r.output.longestRecordThatFits, k.longest);
    }
}

TEST(SettingsCalculator, RecordsThatCannotFitAreRefusedOnlyWhenChecked) {
    const struct {
        const char* name;
        AcquisitionConfiguration c;
        bool mustFit;
        EngineError error;
        const char* text;
        // What the same configuration yields without the checks. These are not layouts the memory
        // can hold: two slots at a stride of 1000 would take 2000 words out of 1000.
        std::uint64_t uncheckedSlots, uncheckedStride;
    } cases[] = {
        {"twenty must fit", configuration(true, 20, true, 388), true,
         qvmrecacq::kErrorRequestedSamplesAndRecordsTooLarge,
         "requested number of samples/records don't fit in memory", 20, 0},
        {"one oversized must fit", configuration(true, 1, true, 4000), true,
         qvmrecacq::kErrorRequestedAllocationTooLarge,
         "amount of mem available not enough to store single record", 1, 1000},
        {"two oversized", configuration(true, 2, true, 4000), false,
         qvmrecacq::kErrorRequestedAllocationTooLarge,
         "amount of mem available not enough to store single record", 2, 1000},
        {"endless oversized", configuration(false, 1, true, 4000), false,
         qvmrecacq::kErrorRequestedAllocationTooLarge,
         "amount of mem available not enough to store single record", 1, 1000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        AcquisitionConfiguration c = k.c;
        // The flag decides for twenty small records and for one oversized record, which the layout
        // test above accepts without it. Two oversized records, or endless ones, are refused even
        // with the flag off.
        c.recordsMustFit = k.mustFit;
        expectRefused(traitsOf(1), c, k.error, k.text);
        // Without validation the calculation goes through to the end, so a caller that passes
        // false has to judge the fit itself.
        const Result r = calculate(traitsOf(1), c, false);
        EXPECT_EQ(r.settings.recordSlots, k.uncheckedSlots);
        EXPECT_EQ(r.settings.recordStride, k.uncheckedStride);
    }
}

TEST(SettingsCalculator, ArithmeticThatWouldDivideByZeroIsRefused) {
    const char* const zeroTraits =
        "input samples per clock, memory word bits and sample bits must be >0";
    // Each of the three traits serves as a divisor, so each is set to zero in turn while the
    // others keep usable values.
    for (std::uint32_t HardwareTraits::*field :
         {&HardwareTraits::inputSamplesPerClock, &HardwareTraits::memoryWordBits,
          &HardwareTraits::sampleBits}) {
        HardwareTraits traits = traitsOf(4);
        traits.*field = 0;
        expectRefused(traits, configuration(true, 1, true, 100), qvmrecacq::kErrorInvalidParameter,
                      zeroTraits, false);
    }
    // Checked, 0 records would be refused earlier as too few. With the checks off the layout step
    // has to catch it, because the memory is divided by the number of records, and it reports a
    // different error.
    expectRefused(traitsOf(4), configuration(true, 0, true, 100), qvmrecacq::kErrorInvalidParameter,
                  "no memory layout for a finite acquisition of 0 records", false);
}
