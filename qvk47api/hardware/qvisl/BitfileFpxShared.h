// The running bitfile of an FPGA session the library does not own.
#pragma once

#include <cstdint>

#include "hardware/qvisl/BitfileInterface.h"
#include "hardware/qvisl/QvislErrors.h"

namespace qvisl {

/// Reads the bitfile's signature once and looks FIFOs (kinds 36 to 71) and
/// registers (every other kind) up by name. The session stays its owner's.
class BitfileFpxShared : public BitfileInterface {
public:
    /// Throws qverr::Exception -52 ("reason:" "Invalid FPX handle!") for a
    /// handle with bit 0x2000 set, before any library call; a failed
    /// signature read is thrown with the library's code.
    explicit BitfileFpxShared(std::uint32_t session);

    /// Throws the library's code when the name is not found.
    std::uint32_t findResource(const char* name, std::int32_t kind) override;

    const std::uint32_t* signature() const noexcept { return signature_; }

private:
    std::uint32_t signature_[kSignatureWords] = {};
    std::uint32_t session_;
};

} // namespace qvisl
