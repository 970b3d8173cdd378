// The standard method of the generated kernel-driver proxy: skip on an earlier
// error, one request with the packed input block, merge a failed system call,
// else record the driver's status with the method's own site.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/deviceInterfaceProxy.h"
#include "support/qvapal_status.h"

namespace qvK47API::codegen {

/// Source file the generated proxy's sites name.
inline constexpr const char* kProxySource = "qvgarnelk_codegen/tInterfaceProxy_garnel";

/// An input or output block: fields at fixed offsets, padding zero.
template <size_t N> struct tBlock {
    alignas(8) uint8_t bytes[N] = {};

    template <class T> void put(size_t offset, T value) noexcept {
        static_assert(sizeof(T) <= N);
        std::memcpy(bytes + offset, &value, sizeof value);
    }
    template <class T> T get(size_t offset) const noexcept {
        T value;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
    static constexpr uint32_t size() noexcept { return N; }
};

/// Address of a caller's buffer as a 64-bit block field.
inline uint64_t address(const void* pointer) noexcept {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

/// Issues one request. Returns true when the system call succeeded: the output
/// block is then filled and the driver's status (the int32 at `driverStatusAt`
/// of the output) has been set into `status` with the site (kProxySource,
/// line). Returns false, with nothing delivered, when `status` already held an
/// error or the system call failed (its status is then merged into `status`).
template <size_t In, size_t Out>
bool issueRequest(nQVAPAL000::iInterfaceProxy& proxy, uint32_t request, const tBlock<In>& input,
                  tBlock<Out>& output, size_t driverStatusAt, nQVAPALS100::tStatus& status,
                  int64_t line);

bool issueRequestBytes(nQVAPAL000::iInterfaceProxy& proxy, uint32_t request, const void* input,
                       uint32_t inputSize, void* output, uint32_t outputSize,
                       size_t driverStatusAt, nQVAPALS100::tStatus& status, int64_t line);

template <size_t In, size_t Out>
bool issueRequest(nQVAPAL000::iInterfaceProxy& proxy, uint32_t request, const tBlock<In>& input,
                  tBlock<Out>& output, size_t driverStatusAt, nQVAPALS100::tStatus& status,
                  int64_t line) {
    static_assert(Out >= 4);
    return issueRequestBytes(proxy, request, input.bytes, In, output.bytes, Out, driverStatusAt,
                             status, line);
}

} // namespace qvK47API::codegen
