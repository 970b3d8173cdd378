// Checks a multi-record configuration against the engine's rules and the
// module's memory, rounds record lengths to whole clocks and lays the memory
// out as record slots.
#pragma once

#include <cstdint>

#include "hsaiMrecacq/HardwareTraits.h"
#include "hsaiMrecacq/SettingsCalculatorInterface.h"

namespace qvmrecacq {

/// Immutable: every call works on its arguments and the traits it was built
/// with. Traits with 0 samples per clock, memory word bits or sample bits are
/// refused with -52005 (they would divide by zero), as is an unvalidated
/// finite acquisition of 0 records.
class SettingsCalculator : public SettingsCalculatorInterface {
public:
    explicit SettingsCalculator(const HardwareTraits& traits) noexcept : traits(traits) {}

    void calculate(const AcquisitionConfiguration& configuration, bool validate,
                   AcquisitionConfiguration& output, AcquisitionSettings& settings) override;
    void calculateChecked(const AcquisitionConfiguration& configuration, bool validate,
                          AcquisitionConfiguration& output, AcquisitionSettings& settings) override;

private:
    struct MemoryLayout {
        std::uint64_t records = 0;
        std::uint64_t recordSlots = 0;
        std::uint64_t recordStride = 0;
        std::uint64_t recordsThatFit = 0;
        std::uint64_t longestRecordThatFits = 0;
    };

    void checkCapabilities(const AcquisitionConfiguration& configuration) const;
    void checkCounts(const AcquisitionConfiguration& configuration) const;
    void checkImmediateTriggers(const AcquisitionConfiguration& configuration,
                                std::uint64_t posttriggerSamples) const;
    void checkGrantTimes(const AcquisitionConfiguration& configuration) const;
    MemoryLayout computeMemoryLayout(const AcquisitionConfiguration& configuration,
                                     std::uint64_t records, std::uint64_t samples,
                                     std::uint64_t roundedPretrigger, bool validate) const;

    HardwareTraits traits;
};

} // namespace qvmrecacq
