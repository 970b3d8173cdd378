// A call held inside the simulated module by a pause planted in its log, so
// that a fork certainly meets the call's thread there, under the stand-in's
// lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "helpers/HeldCall.h"
#include "qvsim.h"

namespace qvtest {

/// The log line of the module's FIFO read, where a fetch reads its samples.
inline constexpr const char* kModuleFifoRead = "QvFpgaDll_AcquireFifoReadElementsU";

/// CALL on a thread of its own, held inside the module at the next log line of
/// RESOURCE that starts with LINE; returns once it is held there. A hook the
/// module refuses is the call's result, and CALL is not made.
inline std::unique_ptr<HeldCall> heldInModule(const char* resource, const char* line,
                                              std::function<std::int32_t()> call) {
    auto held = std::make_unique<HeldCall>([=](HeldCall& self) -> std::int32_t {
        const std::int32_t hooked = qvsim_setLogHook(resource, line, &HeldCall::pauseHook, &self);
        if (hooked != 0) {
            self.pause();
            return hooked;
        }
        return call();
    });
    held->waitUntilHeld();
    return held;
}

} // namespace qvtest
