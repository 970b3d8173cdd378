// Puts device timestamps on the system clock: at every start of an acquisition
// the device time and the system time of the same moment are recorded.
#pragma once

#include <cstdint>
#include <utility>

#include "atat/AttributeRegistry.h"
#include "support/qvapal_clock.h"

namespace qvsdo {

/// The device time in seconds and the system time (seconds since 1904-01-01
/// and a fraction in units of 2^-64 s) of the last coordination.
struct CoordinatedTimes {
    double deviceTime;
    uint64_t fraction;
    uint64_t seconds;
};

/// Starts not coordinated; the first successful coordination makes it so for
/// good, each later one overwrites the times. No lock of its own.
class TimeCoordinator {
public:
    /// The registry is the session's and must outlive the coordinator.
    explicit TimeCoordinator(atat::AttributeRegistry& registry);

    /// Reads the device time scale (1150512) and the device timestamp counter
    /// (1150511), then the system clock; a failed read leaves everything as it was.
    void coordinate();
    /// Before the first coordination: 0xBFFA9178.
    CoordinatedTimes getCoordinatedTimes() const;
    /// The stored system time as (fraction, seconds).
    std::pair<uint64_t, uint64_t> unpackSystemTime() const;

private:
    atat::AttributeRegistry& registry;
    double deviceTime = 0.0;
    qvK47API::nQVAPAL000::tAbsoluteTime systemTime{0, 0};
    bool coordinated = false;
};

} // namespace qvsdo
