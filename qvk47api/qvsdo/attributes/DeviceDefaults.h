// Device-capability values that seed the defaults of a scope session's attributes.
#pragma once

#include <cstdint>
#include <optional>

namespace qvsdo {

/// Filled by the device session from the device capabilities before the attribute
/// set is built; read only while the set is being constructed. Every field may be
/// absent; the groups that use a field need it present (a missing one throws
/// std::bad_optional_access rather than seeding a default from nothing).
struct DeviceDefaults {
    std::optional<int32_t> deviceCapability;           ///< read by no attribute group
    std::optional<double> inputImpedance;              ///< channel Input Impedance
    std::optional<double> maxVerticalRange;            ///< channel Vertical Range
    std::optional<int32_t> binarySampleWidth;          ///< Binary Sample Width
    std::optional<int32_t> resolution;                 ///< Resolution
    std::optional<double> sampleClockTimebaseRate;     ///< clock and synchronisation groups
    std::optional<double> maxRealTimeSampleRate;       ///< Actual / Maximum Real Time Sample Rate
    std::optional<double> maxRisRate;                  ///< Maximum RIS Rate
    std::optional<bool> interleavingOffsetCorrection;  ///< false for this family
    std::optional<int32_t> referenceClockCode;         ///< clock-terminal code, 3 for this family
};

/// The clock group's name for the same record.
using InitialAttributeValues = DeviceDefaults;

} // namespace qvsdo
