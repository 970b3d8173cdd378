/*
 * Answers for the library-backed client with one fixed load error from each call that would need
 * the library. Only the key is kept, so it can still be read back.
 */
#include "ajelch/AJELClientWithoutLibrary.h"

#include "support/errorCodes.h"
#include "support/exception.h"
#include "support/xlator/payloadWriter.h"

namespace ajelch {

// Also defined in AJELClientImpl.cpp, so a program links one of the two files, not both.
AJELClient::~AJELClient() = default;

namespace {

// What a failed load of the library reports.
[[noreturn]] void raiseLibraryMissing() {
    static const qverr_ErrorSite site{"ajelch/AJELClientWithoutLibrary", __LINE__,
                                      QV_COMPONENT_NAME, "qvapalerr_invalidParameter"};
    qverr::Exception e;
    qvxlator::PayloadWriter::raise(&e.status, qverr::kErrorPlatformLoad, &site)
        .beginObject("qvdynlib_debug")
        .string("debug", "synchronisation library not available")
        .string("path", AJELClientWithoutLibrary::kLibraryName)
        .endObject();
    throw e;
}

} // namespace

AJELClientWithoutLibrary::~AJELClientWithoutLibrary() = default;

void AJELClientWithoutLibrary::registerSession(uint32_t newKey) {
    // Stored before the throw: after a failed registration under 7, getSessionKey still gives 7
    // until unregisterSession sets it to 0.
    key = newKey;
    raiseLibraryMissing();
}

void AJELClientWithoutLibrary::unregisterSession() {
    key = 0;
}

uint32_t AJELClientWithoutLibrary::registerSessionGetKey() {
    // The library returns no key when it is not there.
    key = 0;
    raiseLibraryMissing();
}

uint32_t AJELClientWithoutLibrary::getSessionKey() {
    return key;
}

uint32_t AJELClientWithoutLibrary::getRefTimestamp(uint32_t, uint32_t, void*, void*) {
    raiseLibraryMissing();
}

} // namespace ajelch
