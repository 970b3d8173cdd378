// Checks a multi-record configuration against the engine's rules and the
// module's memory, and derives the settings the module receives.
#pragma once

#include <cstdint>

#include "hsaiMrecacq/AcquisitionSettings.h"

namespace qvmrecacq {

/// What the engine is asked to acquire; also the calculator's output copy.
struct AcquisitionConfiguration {
    std::uint64_t numberOfRecords;
    /// Samples per record, pretrigger plus posttrigger.
    std::uint64_t numberOfSamples;
    std::uint64_t pretriggerSamples;
    /// Records have a fixed length (false: one endless record).
    bool finiteSamples;
    /// The number of records is fixed (false: records without end).
    bool finiteRecords;
    bool variableSizedRecords;
    /// Samples stored with every record besides its own.
    std::uint64_t extraSamplesPerRecord;
    /// All records of a finite acquisition must fit the memory at once;
    /// otherwise the slots that fit are used as a ring.
    bool recordsMustFit;
    std::uint64_t statusFifoRecordCapacity;
    std::uint64_t maxTimestampsPerRecord;
    /// Set by the engine's initialisation; calculate then skips the grant times.
    bool initializeFlag;
    std::uint32_t memoryReadGrantTime;
    std::uint32_t memoryWriteGrantTime;
    bool immediateStartTrigger;
    bool immediateReferenceTrigger;
    bool immediateAdvanceTrigger;
    // Written into the output copy only.
    std::uint64_t recordsThatFit;
    std::uint64_t longestRecordThatFits;
};

class SettingsCalculatorInterface {
public:
    /// With `validate` clear only the arithmetic runs. Throws on a failed
    /// check; the outputs are then not written.
    virtual void calculate(const AcquisitionConfiguration& configuration, bool validate,
                           AcquisitionConfiguration& output, AcquisitionSettings& settings) = 0;
    /// calculate with the grant times always checked; writes the caller's
    /// initialise flag into both outputs.
    virtual void calculateChecked(const AcquisitionConfiguration& configuration, bool validate,
                                  AcquisitionConfiguration& output,
                                  AcquisitionSettings& settings) = 0;
    virtual ~SettingsCalculatorInterface() = default;
};

} // namespace qvmrecacq
