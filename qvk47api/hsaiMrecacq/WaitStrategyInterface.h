// One wait step between two polls of the acquisition engine.
#pragma once

#include <cstdint>

namespace qvmrecacq {

/// Kinds of wait step.
enum WaitKind : std::int32_t {
    kWaitYield = 0, ///< give up the processor once
    kWaitSleep = 1, ///< sleep 1 ms
    kWaitSpin = 2,  ///< return at once
    kWaitReserved = 3,
};

class WaitStrategyInterface {
public:
    virtual void setStrategy(std::int32_t kind) = 0;
    virtual void wait() = 0;
    virtual ~WaitStrategyInterface() = default;
};

} // namespace qvmrecacq
