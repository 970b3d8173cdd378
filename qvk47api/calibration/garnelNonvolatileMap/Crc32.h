// CRC-32 of IEEE 802.3 (the CRC of ZIP and PNG) over the calibration flash records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace garnelNonvolatileMap {

/// Reflected polynomial 0xEDB88320, register 0xFFFFFFFF, result complemented:
/// crc32("123456789") is 0xCBF43926.
std::uint32_t crc32(const void* data, std::size_t length) noexcept;

} // namespace garnelNonvolatileMap
