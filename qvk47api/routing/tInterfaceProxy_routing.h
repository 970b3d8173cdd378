// The routing proxy: the module's device file and the eleven routing requests
// of its kernel driver, nothing else.
#pragma once

#include "hardware/iInterfaceProxy_garnel.h"
#include "support/deviceInterfaceProxy.h"

namespace qvK47API {

#define QV_DECLARE_REQUEST(kind, name, code, R, params, ...) R name params override;

/// Requests as the family proxy issues them (rows in garnelRequests.h). Open
/// and close must not overlap requests.
class tInterfaceProxy_routing : public nQVAPAL000::tDeviceInterfaceProxy,
                                public iInterfaceProxy_routing {
public:
    /// Closed until opened; `calls` must outlive the proxy.
    explicit tInterfaceProxy_routing(
        nQVAPAL000::iDeviceSystemCalls& calls = nQVAPAL000::systemDeviceCalls()) noexcept
        : tDeviceInterfaceProxy(calls) {}
    /// Closes the device file when it is still open.
    ~tInterfaceProxy_routing() override;

    QV_ROUTING_REQUESTS(QV_DECLARE_REQUEST)
};

#undef QV_DECLARE_REQUEST

} // namespace qvK47API
