// State checks of an acquisition engine and the push of new traits.
#pragma once

#include <cstdint>

#include "hsaiMrecacq/HardwareTraits.h"

namespace qvmrecacq {

/// Engine states.
enum AcquisitionState : std::uint32_t {
    kUnconfigured = 0,
    kConfigured = 1,
    kPrepared = 2,
    kInitiated = 3,
};

/// Kinds of checkState: what the engine must be at least.
enum StateCheck : std::uint32_t {
    kCheckNothing = 0,
    kCheckConfigured = 1,
    kCheckPrepared = 2,
    kCheckInitiated = 3,
};

class StateManagerInterface {
public:
    /// Throws when the engine's state does not pass the check of `kind`.
    virtual void checkState(std::uint32_t kind) = 0;
    virtual ~StateManagerInterface() = default;
    /// Hands the traits to every trait receiver, in order.
    virtual void broadcastTraits(const HardwareTraits& traits) = 0;
};

} // namespace qvmrecacq
