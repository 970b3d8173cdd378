/*
 * Maps a product identifier to its display name and reports an unknown one through the caller's
 * status instead of throwing.
 */
#include "devcaps/GarnelConstants.h"

#include "devcaps/DevCapsErrors.h"
#include "qvK47ProductIds.h"

namespace qvK47API {

std::string getProductName(std::int32_t productId, nQVAPALS100::tStatus& status) {
    // Leaving before the switch keeps this call from adding its own code to an earlier error.
    if (status.isFatal()) {
        return std::string();
    }
    switch (productId) {
    case QVK47_PRODUCT_ID_K47:
        return "QV PXIe-K47";
    case QVK47_PRODUCT_ID_K48:
        return "QV PXIe-K48";
    case QVK47_PRODUCT_ID_K49:
        return "QV PXIe-K49";
    default:
        status.setCode(kErrorUnknownProductName, QV_COMPONENT_NAME, kProductNameSource,
                       kProductNameUnknownLine);
        return std::string();
    }
}

} // namespace qvK47API
