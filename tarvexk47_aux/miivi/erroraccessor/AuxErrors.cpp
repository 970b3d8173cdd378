/*
 * Supplies the constants by which exceptions become status codes, and throws the null-parameter
 * error. The codes and error sites are objects of static storage duration, so the reference
 * auxExceptionCodes returns needs no owner and no release.
 */
#include "miivi/erroraccessor/AuxErrors.h"

#include "support/errorCodes.h"

namespace miivi {
namespace {

constexpr char kTranslateSource[] = "atat/translateException/translateException";
constexpr qverr_ErrorSite kOutOfMemorySite{kTranslateSource, 52, QV_COMPONENT_NAME,
                                           "Errors::outOfMemoryError"};
constexpr qverr_ErrorSite kInternalSite{kTranslateSource, 60, QV_COMPONENT_NAME,
                                        "Errors::internalSoftwareError"};
// Holds the addresses of the two sites above, which must therefore live as long as it does.
const atat::ExceptionCodes kCodes{kErrorOutOfMemory, &kOutOfMemorySite, kErrorInternal,
                                  &kInternalSite};

} // namespace

const atat::ExceptionCodes& auxExceptionCodes() noexcept { return kCodes; }

void raiseNullParameter(const qverr_ErrorSite* site) {
    qverr::raiseWith(kErrorNullParameter, site, qverr::kTranslatorTarvex,
                     [](qverr::ErrorPayload p) {
                         static_cast<void>(p.addComment("Null parameter received."));
                     });
}

} // namespace miivi
