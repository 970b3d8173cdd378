// The plug-in's one device-information retriever, built at load.
#pragma once

#include "qvslid/DeviceInformation.h"

namespace qvslid {

/// Looks devices up for the driver names the plug-in supports; every failed
/// look-up is reported as 0xBFFA0060 ("errorCodeIfAliasNotFound").
DeviceInformationRetrieverInterface& processDeviceInformationRetriever() noexcept;

} // namespace qvslid
