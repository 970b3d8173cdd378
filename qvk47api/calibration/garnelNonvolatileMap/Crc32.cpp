/*
 * Computes the CRC-32 one byte at a time through a 256-entry table built at compile time.
 */
#include "calibration/garnelNonvolatileMap/Crc32.h"

#include <array>

namespace garnelNonvolatileMap {
namespace {

// Entry i is the register i after eight shifts: 0x80 reaches 1 after seven, and the eighth gives
// 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[i] = r;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = makeTable();

} // namespace

// Zero length gives 0.
std::uint32_t crc32(const void* data, std::size_t length) noexcept {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t r = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
        r = (r >> 8) ^ kTable[(r ^ bytes[i]) & 0xFF];
    return ~r;
}

} // namespace garnelNonvolatileMap
