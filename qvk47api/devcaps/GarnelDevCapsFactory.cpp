/*
 * Chooses the model class for a product identifier and returns it behind the abstract interface.
 * An unknown identifier ends in an exception that lists the valid ones.
 */
#include "devcaps/GarnelDevCapsFactory.h"

#include <cstdio>

#include "devcaps/DevCapsErrors.h"
#include "devcaps/GarnelModelDevCaps.h"
#include "qvK47ProductIds.h"

// "0x7C47 (K47)": the identifier as the header spells it.
#define QVK47_TEXT_OF(id) #id
// The extra level expands the argument before # makes it text; with one level the text would be
// the macro's name, not its value.
#define QVK47_TEXT(id) QVK47_TEXT_OF(id)
#define QVK47_MODEL_ENTRY(id, model) QVK47_TEXT(id) " (" model ")"

namespace qvK47API {

namespace {

constexpr const char* kFamily = QVK47_MODEL_ENTRY(QVK47_PRODUCT_ID_K47, "K47") ", " //
    QVK47_MODEL_ENTRY(QVK47_PRODUCT_ID_K48, "K48") ", "                             //
    QVK47_MODEL_ENTRY(QVK47_PRODUCT_ID_K49, "K49");

} // namespace

std::shared_ptr<DevCapsInterface> createDevCaps(std::int32_t productId) {
    switch (productId) {
    case QVK47_PRODUCT_ID_K47:
        return std::make_shared<PXIeK47DevCaps>();
    case QVK47_PRODUCT_ID_K49:
        return std::make_shared<PXIeK49DevCaps>();
    case QVK47_PRODUCT_ID_K48:
        return std::make_shared<PXIeK48DevCaps>();
    default:
        // This call never returns, so the function needs no return after the switch.
        refuseUnknownModel(productId,
                           QVSDO_RULE_SITE(kDevCapsFactorySource, kDevCapsFactoryUnknownLine,
                                           kErrorDeviceEntryNotFound));
    }
}

void refuseUnknownModel(std::int32_t productId, const qverr_ErrorSite* site) {
    char asked[16];
    // "0x", at most eight digits and the terminator take 11 of the 16 bytes. The cast suits %X and
    // shows -1 as 0xFFFFFFFF.
    std::snprintf(asked, sizeof asked, "0x%X", static_cast<unsigned>(productId));
    qvsdo::raiseRuleError(kErrorDeviceEntryNotFound, site, [&](const qverr::ErrorPayload& p) {
        static_cast<void>(p.addUsageString(qverr::kUsageTypeInvalidValue, asked)
                              .addUsageString(qverr::kUsageTypeValidValues, kFamily));
    });
}

} // namespace qvK47API
