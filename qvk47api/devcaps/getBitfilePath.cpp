/*
 * Turns a product identifier into an installation path, converting the name lookup's status error
 * into an exception.
 */
#include "devcaps/getBitfilePath.h"

#include "devcaps/DevCapsErrors.h"
#include "devcaps/GarnelConstants.h"
#include "support/installPaths.h"

namespace qvK47API {

namespace {
const qverr_ErrorSite kLookupSite{kBitfilePathSource, kBitfilePathLookupLine, QV_COMPONENT_NAME,
                                  kBitfilePathLookupConstant};
} // namespace

std::string getBitfilePath(std::int32_t productId) {
    nQVAPALS100::tStatus status;
    const std::string productName = getProductName(productId, status);
    // Must come before the path is built: the name is empty after an error, and the result would
    // be the bare bitfile directory.
    if (status.isFatal()) {
        qverr::raiseWith(static_cast<std::int32_t>(status.getCode()), &kLookupSite,
                         qverr::kTranslatorQvK47API, [](const qverr::ErrorPayload&) {});
    }
    return qvsysq::SysqWrapper_Linux().getDataRootDir() + "/tarvex/bitfiles/" + productName;
}

} // namespace qvK47API
