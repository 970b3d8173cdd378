// What the hardware layer asks of calibration data when it synchronises modules.
#pragma once

#include <cstdint>

namespace hsaiCommon {

/// Operations in this order; the hardware object holds the implementation through a shared
/// pointer.
class iHsaiSyncCalData {
public:
    virtual ~iHsaiSyncCalData() = default;

    /// A query the data does not answer: always throws.
    virtual void unsupportedSyncCalQuery() const = 0;
    /// Phase DAC code of the phase OFFSET already applied plus ADJUSTMENT, wrapped into the
    /// PERIOD centred on 0. Writes the adjustment actually applied (wrapped phase minus
    /// OFFSET) to APPLIEDADJUSTMENT when not null, also when the code then fails.
    virtual std::uint32_t computePhaseDacCode(double* appliedAdjustment, double offset,
                                              double adjustment, double period) const = 0;
    /// The timebase offset when it is valid; throws otherwise.
    virtual std::uint32_t getValidTimebaseOffset() const = 0;
};

} // namespace hsaiCommon
