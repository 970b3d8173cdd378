/*
 * Creates the stale-cache flag, registers it and hands ownership to the caller.
 */
#include "qvsdo/attributes/FetchCacheInvalidAttribute.h"

namespace qvsdo {

void initFetchCacheInvalidAttribute(std::unique_ptr<atat::Attribute<bool>>& storage,
                                    atat::AttributeRegistry& registry) {
    auto attribute = std::make_unique<atat::Attribute<bool>>(kFetchCacheInvalidId, "", false, false,
                                                             nullptr, nullptr, nullptr);
    // Registration precedes the move, so a throw leaves storage untouched; moving keeps the
    // registered address valid.
    registry.add(attribute.get());
    storage = std::move(attribute);
}

} // namespace qvsdo
