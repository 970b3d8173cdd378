#include "devcaps/GarnelDevCapsFactory.h"

#include "devcaps/DevCapsErrors.h"
#include "devcaps/GarnelModelDevCaps.h"
#include "qvK47ProductIds.h"

namespace qvK47API {

std::shared_ptr<DevCapsInterface> createDevCaps(std::int32_t productId) {
    switch (productId) {
    case QVK47_PRODUCT_ID_K47:
        return std::make_shared<PXIeK47DevCaps>();
    case QVK47_PRODUCT_ID_K49:
        return std::make_shared<PXIeK49DevCaps>();
    case QVK47_PRODUCT_ID_K48:
        return std::make_shared<PXIeK48DevCaps>();
    default:
        qvsdo::raiseRuleError(kErrorDeviceEntryNotFound,
                              QVSDO_RULE_SITE(kDevCapsFactorySource, kDevCapsFactoryUnknownLine,
                                              kErrorDeviceEntryNotFound),
                              [](const qverr::ErrorPayload&) {});
    }
}

} // namespace qvK47API
