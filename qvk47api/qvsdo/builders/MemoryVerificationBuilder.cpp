/*
 * Settles the number of records and has the hardware work out how records of the coerced length
 * lie in onboard memory. The constructor binds the inputs and outputs to the settings graph.
 * resolve() then goes through three stages: refuse a count below 1, write the count, and compare
 * the request with the limits the hardware returns. The sample totals from the hardware are passed
 * on only when the records fit. A refusal leaves by exception, so outputs of the later stages keep
 * what they held.
 */
#include "qvsdo/builders/MemoryVerificationBuilder.h"

#include <cstdint>

#include <boost/numeric/conversion/cast.hpp>

#include "qvsdo/builders/RuleErrors.h"

namespace qvsdo {

// Inside the parentheses of each initializer the name means the parameter, not the member of the
// same name. The base comes first because the accessors are built on its getDependencyEnabled().
MemoryVerificationBuilder::MemoryVerificationBuilder(
    midt::Dependency& root, HardwareInterface* hardware,
    midt::CoercedReaderAttributeRecruiterInterface<long>& actualRecordLength,
    midt::CoercedReaderRecruiterInterface<unsigned long>& pretriggerSamples,
    midt::CoercedReaderRecruiterInterface<bool>& recordsMayExceedMemory,
    midt::CoercedReaderRecruiterInterface<unsigned long>& recordPadding,
    midt::CoercedReaderRecruiterInterface<unsigned int>& interleaveFactor,
    midt::CoercedReaderRecruiterInterface<int>& binarySampleWidth,
    midt::CoercedWriterAttributeRecruiterInterface<long>& numberOfRecords,
    midt::CoercedWriterRecruiterInterface<unsigned long>& records,
    midt::CoercedWriterRecruiterInterface<unsigned long>& synxPretriggerSamples,
    midt::CoercedWriterRecruiterInterface<unsigned long>& synxPosttriggerSamples)
    : BuilderBase(&root, "MemoryVerificationBuilder"), hardware(hardware),
      actualRecordLength(getDependencyEnabled(), actualRecordLength),
      pretriggerSamples(getDependencyEnabled(), pretriggerSamples),
      recordsMayExceedMemory(getDependencyEnabled(), recordsMayExceedMemory),
      recordPadding(getDependencyEnabled(), recordPadding),
      interleaveFactor(getDependencyEnabled(), interleaveFactor),
      binarySampleWidth(getDependencyEnabled(), binarySampleWidth),
      numberOfRecords(getDependencyEnabled(), numberOfRecords),
      records(getDependencyEnabled(), records),
      synxPretriggerSamples(getDependencyEnabled(), synxPretriggerSamples),
      synxPosttriggerSamples(getDependencyEnabled(), synxPosttriggerSamples) {}

void MemoryVerificationBuilder::resolve() {
    // The value is tested while still signed, so 0 and negative counts are refused before the
    // unsigned conversion below.
    const long desired = numberOfRecords.readDesired();
    if (desired <= 0) {
        raiseRuleError(
            kRuleInvalidValue,
            QVSDO_RULE_SITE("qvsdo/builders/MemoryVerificationBuilder", 31, kRuleInvalidValue),
            [&](const qverr::ErrorPayload& p) {
                return p.addUsageAttribute(numberOfRecords)
                    .addUsageInt64(qverr::kUsageTypeInvalidValue, desired)
                    .addUsageInt32(qverr::kUsageTypeValMustBeGreaterThan, 0);
            });
    }
    numberOfRecords.writeCoerced(desired);
    // The count is read back, and the rest works with what the attribute now holds; desired is
    // kept for the error entries.
    const long coercedRecords = numberOfRecords.readCoerced();
    // Throws on a negative value instead of wrapping it to a huge count.
    const unsigned long n = boost::numeric_cast<unsigned long>(coercedRecords);
    records.write(n);

    const long recordLength = actualRecordLength.readCoerced();
    uint64_t maxSamplesPerChannel = 0;
    uint64_t maxRecords = 0;
    uint64_t samples = 0;
    uint64_t pretrigger = 0;
    // The last four arguments are results: two limits for the check below, then the sample totals
    // written at the end.
    hardware->configureAcquisition(n, pretriggerSamples.read(), static_cast<uint64_t>(recordLength),
                                   interleaveFactor.read(), recordPadding.read(),
                                   binarySampleWidth.read(), maxSamplesPerChannel, maxRecords,
                                   samples, pretrigger);

    // With limits of 1000 samples and 4 records, 1000 samples in 4 records fit, while 1001 samples
    // or 5 records do not. If records may exceed memory, 5 records pass too, because one record
    // fitting is enough.
    const bool fits = recordsMayExceedMemory.read()
                          ? maxRecords != 0
                          : static_cast<uint64_t>(recordLength) <= maxSamplesPerChannel &&
                                static_cast<uint64_t>(coercedRecords) <= maxRecords;
    if (!fits) {
        raiseRuleError(
            kRuleRecordsDoNotFit,
            QVSDO_RULE_SITE("qvsdo/builders/MemoryVerificationBuilder", 62, kRuleRecordsDoNotFit),
            [&](const qverr::ErrorPayload& p) {
                // Order matters to the translator: first the record length with its limit, then
                // the record count with its own.
                return p.addEmpty()
                    .addUsageAttribute(actualRecordLength)
                    .addUsageInt64(qverr::kUsageTypeCoercedValue, recordLength)
                    .addUsageUint64(qverr::kUsageTypeMaxSampsPerChanGivenNumRecs,
                                    maxSamplesPerChannel)
                    .addEmpty()
                    .addUsageAttribute(numberOfRecords)
                    .addUsageInt64(qverr::kUsageTypeInvalidValue, desired)
                    .addUsageInt64(qverr::kUsageTypeCoercedValue, coercedRecords)
                    .addUsageUint64(qverr::kUsageTypeMaxNumRecsGivenRecSize, maxRecords);
            });
    }
    synxPretriggerSamples.write(pretrigger);
    // The rest after the pretrigger part: 1200 samples with 200 pretrigger give 1000. The
    // subtraction is unsigned, so it relies on pretrigger not exceeding samples.
    synxPosttriggerSamples.write(samples - pretrigger);
}

} // namespace qvsdo
