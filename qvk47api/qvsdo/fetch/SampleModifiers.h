// Per-channel modifiers of the fetch conversion: they put the device's sample
// into the top bits of an integer output, or scale it to volts.
#pragma once

#include <cstdint>

#include "qvdatamanip/Deinterleave.h"
#include "qvsdo/FetchSettings.h"

namespace qvsdo {

/// (x << shift) in 32-bit arithmetic, truncated to the output; an 8-byte
/// source contributes its low 32 bits.
struct LeftShiftModifier {
    int32_t shift = 0;
};

/// x >> shift, arithmetic, in 32 bits for sources up to 4 bytes and in 64 bits
/// for 8-byte sources, truncated to the output.
struct RightShiftModifier {
    int32_t shift = 0;
};

// Shift counts wrap at the operand width, as the processor's shifts do.

template <class Out, class Src> inline Out modify(const LeftShiftModifier& m, Src x) {
    const int shift = m.shift & 31;
    if constexpr (sizeof(Out) <= 2 && sizeof(Src) <= 2) {
        // Only the low 16 bits survive: a 16-bit multiplication by 2^shift
        // keeps them and vectorises where a 32-bit shift would not.
        const uint32_t factor = shift < 16 ? uint32_t{1} << shift : 0u;
        return static_cast<Out>(static_cast<uint16_t>(uint32_t{static_cast<uint16_t>(x)} * factor));
    } else {
        const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(x));
        return static_cast<Out>(static_cast<int32_t>(bits << shift));
    }
}

template <class Out, class Src> inline Out modify(const RightShiftModifier& m, Src x) {
    if constexpr (sizeof(Src) == 8) {
        return static_cast<Out>(x >> (m.shift & 63));
    } else if constexpr (sizeof(Src) <= 2) {
        // A 16-bit value shifted by 15 or more is its sign already.
        const int shift = m.shift & 31;
        return static_cast<Out>(static_cast<int16_t>(x) >> (shift < 15 ? shift : 15));
    } else {
        return static_cast<Out>(static_cast<int32_t>(x) >> (m.shift & 31));
    }
}

/// One-byte sources into four-byte outputs take the frame loops' own form
/// of the shift, which has a vector path.
template <class Src, class Out> inline auto loopForm(const LeftShiftModifier& m) {
    if constexpr (sizeof(Src) == 1 && sizeof(Out) == 4)
        return qvdatamanip::ByteToInt32Shift{m.shift & 31};
    else
        return m;
}

/// A right shift of a source of at most 16 bits, its count clamped once before
/// the frame loops: with a count known to stay below 16 the loops shift in
/// 16-bit lanes instead of widening every sample to 32 bits and back.
struct RightShift16 {
    int16_t count = 0;
};

template <class Src, class Out> inline auto loopForm(const RightShiftModifier& m) {
    if constexpr (sizeof(Src) <= 2) {
        const int shift = m.shift & 31;
        return RightShift16{static_cast<int16_t>(shift < 15 ? shift : 15)};
    } else {
        return m;
    }
}

template <class Out, class Src> inline Out modify(const RightShift16& m, Src x) {
    return static_cast<Out>(static_cast<int16_t>(static_cast<int16_t>(x) >> m.count));
}

/// x × gain + offset; the product is rounded before the addition.
template <class Out, class Src> inline Out modify(const ChannelScaling& m, Src x) {
    const Out product = static_cast<Out>(x) * m.gain;
    return product + m.offset;
}

} // namespace qvsdo
