// The family's kernel-driver proxy: one device file and every request of every
// interface of iInterfaceProxy_garnel. Holds nothing but the device file.
#pragma once

#include "hardware/iInterfaceProxy_deviceWindow.h"
#include "hardware/iInterfaceProxy_garnel.h"
#include "support/deviceInterfaceProxy.h"

namespace qvK47API {

#define QV_DECLARE_REQUEST(kind, name, code, R, params, ...) R name params override;

/// The device-window requests are those of tInterfaceProxy_deviceWindow; every
/// other request is defined from its row in garnelRequests.h. Used on the
/// caller's thread only; open and close must not overlap requests.
class tInterfaceProxy_garnel : public nQVAPAL000::tDeviceInterfaceProxy,
                               public iInterfaceProxy_garnel,
                               public tInterfaceProxy_deviceWindow {
public:
    /// Closed until opened; `calls` (the kernel's by default) must outlive the proxy.
    explicit tInterfaceProxy_garnel(
        nQVAPAL000::iDeviceSystemCalls& calls = nQVAPAL000::systemDeviceCalls()) noexcept
        : tDeviceInterfaceProxy(calls) {}
    /// Closes the device file when it is still open.
    ~tInterfaceProxy_garnel() override;

    QV_GARNEL_PROXY_REQUESTS(QV_DECLARE_REQUEST)
};

#undef QV_DECLARE_REQUEST

} // namespace qvK47API

namespace atut {

/// The class that is instantiated for a proxy.
template <class Proxy> class ProxyHelper : public Proxy {
public:
    using Proxy::Proxy;
};

} // namespace atut
