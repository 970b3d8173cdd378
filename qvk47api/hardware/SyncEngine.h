// Software side of the Synx synchronisation of a module: the Synx divisor and trigger flag
// the hardware object last programmed, the Synx period they give, and the time-to-digital
// converter's measurement in seconds. Recreated with the acquisition engine on a device
// reset, so a new engine knows no divisor and no Synx trigger.
#pragma once

#include <cstdint>

#include "qvftdc/FTDCMeasurementComputer.h"

namespace qvK47API {

class iInterfaceProxy_garnel;

class SyncEngine {
public:
    /// The proxy is not owned and must outlive the engine.
    SyncEngine(iInterfaceProxy_garnel& proxy, double defaultFpgaClockRate);
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    /// Seconds: divisor x FPGA clock period.
    double getSynxPeriod() const { return static_cast<double>(synxDivisor) * fpgaClockPeriod; }
    bool isSynxTriggerEnabled() const { return synxTriggerEnabled; }
    double getFpgaClockPeriod() const { return fpgaClockPeriod; }
    std::uint32_t getSynxDivisor() const { return synxDivisor; }
    const qvftdc::FTDCMeasurementComputer& getComputer() const { return computer; }

    /// Sum of the two dividers the device took.
    void setSynxDivisor(std::uint32_t divisor) { synxDivisor = divisor; }
    void setSynxTriggerEnabled(bool enabled) { synxTriggerEnabled = enabled; }

    /// The converter's reading for `value`, in seconds. Without a divisor -52005 and no
    /// request; a failed request is thrown.
    double fetchTdcMeasurement(std::uint32_t value);

private:
    iInterfaceProxy_garnel* proxy;
    double fpgaClockPeriod;
    qvftdc::FTDCMeasurementComputer computer;
    std::uint32_t synxDivisor = 0;
    bool synxTriggerEnabled = false;
};

/// Milliseconds an initiate waits for the Synx period: 0 while the Synx trigger is off, else
/// the period rounded up to whole milliseconds. A count outside uint32 raises
/// boost::numeric's overflow errors.
std::uint32_t synxWaitMilliseconds(const SyncEngine& engine);

/// Sleeps synxWaitMilliseconds of the engine.
void waitSynxPeriod(const SyncEngine& engine);

} // namespace qvK47API
