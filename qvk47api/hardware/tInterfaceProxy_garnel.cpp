/*
 * Generates the proxy's request methods from a macro table; the destructor closes the device file.
 */
#include "hardware/tInterfaceProxy_garnel.h"

#include "hardware/proxyMethods.h"

namespace qvK47API {
tInterfaceProxy_garnel::~tInterfaceProxy_garnel() { tInterfaceProxy_garnel::close(); }

#define QV_PROXY_CLASS tInterfaceProxy_garnel

QV_GARNEL_PROXY_REQUESTS(QV_DEFINE_REQUEST)

} // namespace qvK47API
