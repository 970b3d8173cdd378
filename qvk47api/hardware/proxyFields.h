// Field access of the generated requests' blocks at offsets fixed when the
// method is compiled: a field that would not fit its block does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "hardware/proxyRequest.h"

namespace qvK47API::codegen {

template <std::size_t Offset, std::size_t N, class T>
void putField(tBlock<N>& block, const T& value) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(Offset + sizeof(T) <= N, "field outside its block");
    std::memcpy(block.bytes + Offset, &value, sizeof(T));
}

/// Count bytes of a caller's record; a null record leaves them zero.
template <std::size_t Offset, std::size_t Count, std::size_t N>
void putBytes(tBlock<N>& block, const void* record) noexcept {
    static_assert(Offset + Count <= N, "field outside its block");
    if (record != nullptr) {
        std::memcpy(block.bytes + Offset, record, Count);
    }
}

/// The value an in/out argument leads to (zero for null).
template <std::size_t Offset, std::size_t N, class T>
void putPointee(tBlock<N>& block, const T* value) noexcept {
    putField<Offset>(block, value != nullptr ? *value : T{});
}

template <std::size_t Offset, class T, std::size_t N> T getField(const tBlock<N>& block) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(Offset + sizeof(T) <= N, "field outside its block");
    T value;
    std::memcpy(&value, block.bytes + Offset, sizeof(T));
    return value;
}

/// Copies an output field to the caller; a null pointer asks for nothing.
template <std::size_t Offset, std::size_t N, class T>
void getInto(const tBlock<N>& block, T* destination) noexcept {
    if (destination != nullptr) {
        *destination = getField<Offset, T>(block);
    }
}

template <std::size_t Offset, std::size_t Count, std::size_t N>
void getBytes(const tBlock<N>& block, void* destination) noexcept {
    static_assert(Offset + Count <= N, "field outside its block");
    if (destination != nullptr) {
        std::memcpy(destination, block.bytes + Offset, Count);
    }
}

} // namespace qvK47API::codegen
