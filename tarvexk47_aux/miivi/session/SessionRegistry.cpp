/*
 * Holds the throw behind getOrThrow in one non-template function that every SessionRegistry<T>
 * shares, outside the reader section.
 */
#include "miivi/session/SessionRegistry.h"

#include "support/errorCodes.h"

namespace miivi::registrydetail {

void raiseInvalidSession() {
    // Static storage keeps the site's address valid after the exception has left this function.
    static constexpr qverr_ErrorSite site{"miivi/session/SessionRegistry", __LINE__,
                                          QV_COMPONENT_NAME,
                                          "ivierrors::ERR_INVALID_SESSION_HANDLE"};
    qverr::raiseWith(IVI_ERROR_INVALID_SESSION_HANDLE, &site, qverr::kTranslatorTarvex,
                     [](qverr::ErrorPayload) {});
}

} // namespace miivi::registrydetail
