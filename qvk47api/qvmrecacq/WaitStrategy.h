// The wait step of the engine's polling loops: yield, sleep 1 ms or spin.
#pragma once

#include <cstdint>

#include "hsaiMrecacq/WaitStrategyInterface.h"

namespace qvmrecacq {

/// Belongs to one engine object; nothing is shared.
class WaitStrategy : public WaitStrategyInterface {
public:
    /// Throws as setStrategy for a kind it does not take.
    explicit WaitStrategy(std::int32_t kind);

    /// Takes kWaitYield, kWaitSleep or kWaitSpin. kWaitReserved fails with
    /// -52002, every other kind with -52005; the previous kind stays.
    void setStrategy(std::int32_t kind) override;
    /// One step of the kind in force; never fails and never allocates.
    void wait() override;

private:
    std::int32_t strategy = kWaitYield;
};

} // namespace qvmrecacq
