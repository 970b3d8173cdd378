// The private flag that tells the driver plug-in its cached fetch data is stale.
#pragma once

#include <memory>

#include "atat/Attribute.h"
#include "atat/AttributeRegistry.h"

namespace qvsdo {

/// TARVEX_ATTR_FETCH_CACHE_INVALID.
inline constexpr int32_t kFetchCacheInvalidId = 1100148;

/// Builds the session-wide attribute (false, not dirty) and adds it to the
/// registry. A refused registration leaves `storage` empty and propagates.
void initFetchCacheInvalidAttribute(std::unique_ptr<atat::Attribute<bool>>& storage,
                                    atat::AttributeRegistry& registry);

} // namespace qvsdo
