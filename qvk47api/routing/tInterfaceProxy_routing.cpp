/*
 * Expands the list of routing requests into member definitions and closes the device on
 * destruction.
 */
#include "routing/tInterfaceProxy_routing.h"

#include "hardware/proxyMethods.h"

namespace qvK47API {

tInterfaceProxy_routing::~tInterfaceProxy_routing() {
    tInterfaceProxy_routing::close();
}

#define QV_PROXY_CLASS tInterfaceProxy_routing

QV_ROUTING_REQUESTS(QV_DEFINE_REQUEST)

} // namespace qvK47API
