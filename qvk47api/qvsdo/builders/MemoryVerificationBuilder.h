// Accepts the requested number of records only when the records fit the onboard memory.
#pragma once

#include "midt/Accessors.h"
#include "midt/Dependency.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/HardwareInterface.h"

namespace qvsdo {

class MemoryVerificationBuilder : public midt::BuilderBase {
public:
    /// The hardware is not owned.
    MemoryVerificationBuilder(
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
        midt::CoercedWriterRecruiterInterface<unsigned long>& synxPosttriggerSamples);

    /// Refuses a number of records below 1 (nothing written) and records that do not fit
    /// (after the coerced number of records was written).
    void resolve() override;

private:
    HardwareInterface* hardware;
    midt::AttributeCoercedReaderAccessor<long> actualRecordLength;
    midt::CoercedReaderAccessor<unsigned long> pretriggerSamples;
    midt::CoercedReaderAccessor<bool> recordsMayExceedMemory;
    midt::CoercedReaderAccessor<unsigned long> recordPadding;
    midt::CoercedReaderAccessor<unsigned int> interleaveFactor;
    midt::CoercedReaderAccessor<int> binarySampleWidth;
    midt::AttributeCoercedWriterAccessor<long> numberOfRecords;
    midt::CoercedWriterAccessor<unsigned long> records;
    midt::CoercedWriterAccessor<unsigned long> synxPretriggerSamples;
    midt::CoercedWriterAccessor<unsigned long> synxPosttriggerSamples;
};

} // namespace qvsdo
