/*
 * Both functions forward to the header's raising template with a fill callback, and neither
 * returns.
 */
#include "calibration/qvgarnelCalData/CalDataErrors.h"

#include "support/json.h"

namespace garnelCalData {

void raiseCalDataError(const CalDataError& error, const qverr_ErrorSite* site) {
    raiseCalDataError(error, site, [](qverr::ErrorPayload) {});
}

void raiseInvalidParameter(const qverr_ErrorSite* site, const char* message) {
    raiseCalDataError(kErrorInvalidParameter, site, [&](qverr::ErrorPayload p) {
        // An inactive payload gets no message, but the error is still raised.
        if (p.isActive())
            qvjson_addStringMember(p.insertionPoint(), nullptr, message, &p.growCallback());
    });
}

} // namespace garnelCalData
