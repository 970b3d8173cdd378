/*
 * Builds the retriever during static initialisation from the supported-driver table, so other
 * static initialisers must not depend on it.
 */
#include "qvslid/ProcessDeviceInformation.h"

#include "qvsidl/ProductTable.h"
#include "qvslid/DeviceLookupErrors.h"

namespace qvslid {

namespace {
SystemAPIDeviceInformationRetriever g_retriever(qvsidl_getSupportedDrivers(), kErrorAliasNotFound);
}

DeviceInformationRetrieverInterface& processDeviceInformationRetriever() noexcept {
    return g_retriever;
}

} // namespace qvslid
