/*
 * Sends one packed request and keeps two failures apart: a failed system call returns false, while
 * an error reported by the driver lands in the status and still returns true.
 */
#include "hardware/proxyRequest.h"

#include "support/component.h"

namespace qvK47API::codegen {

bool issueRequestBytes(nQVAPAL000::iInterfaceProxy& proxy, uint32_t request, const void* input,
                       uint32_t inputSize, void* output, uint32_t outputSize,
                       size_t driverStatusAt, nQVAPALS100::tStatus& status, int64_t line) {
    if (status.isFatal()) {
        return false;
    }
    nQVAPALS100::tStatus local;
    proxy.ioctl(request, input, inputSize, output, outputSize, local);
    if (local.isFatal()) {
        status.merge(local);
        return false;
    }
    int32_t driverStatus;
    // Copying bytes lets the field sit at any offset without alignment; callers keep
    // driverStatusAt + 4 within outputSize.
    std::memcpy(&driverStatus, static_cast<const uint8_t*>(output) + driverStatusAt,
                sizeof driverStatus);
    status.setCode(driverStatus, qvsupport::componentName(), kProxySource, line);
    return true;
}

} // namespace qvK47API::codegen
