// The running bitfile of an FPGA session: look-up of its resources by name.
#pragma once

#include <cstdint>

namespace qvisl {

class BitfileInterface {
public:
    virtual ~BitfileInterface() = default;
    /// Index of the FIFO or register `name` of resource `kind`; failures throw.
    virtual std::uint32_t findResource(const char* name, std::int32_t kind) = 0;
};

} // namespace qvisl
