/*
 * Answers three questions about a device by its resource name, with no IVI session open. Each
 * query looks the name up in the device information to get a key, then asks the
 * session-information table about that key under its lock. One status record runs through the
 * device and table calls, and recordProcessError turns it into the returned code and the error
 * information of session 0. The readiness query first resolves the name and then relies on the
 * reservation query, so a device counts as ready once that query succeeds, even when it is in use.
 */
#include "TarvexSDI/DeviceQueries.h"

#include <cstring>

#include "TarvexSDI/ErrorConversion.h"
#include "TarvexSDI/ErrorReporting.h"
#include "TarvexSDI/SessionErrors.h"
#include "qvsidl/SessionCreation.h"
#include "qvsidl/errorMessages.h"
#include "qvslid/DeviceInformation.h"
#include "qvslid/SessionInformationJSONEncoder.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "qvslid/SlidErrors.h"
#include "qvxlatorclient/languages.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/errorPayload.h"
#include "support/exception.h"

namespace tarvexsdi {

namespace {

ViStatus invalidParameter() noexcept {
    Ivi_SetErrorInfo(0, VI_FALSE, IVI_ERROR_INVALID_PARAMETER, 0, VI_NULL);
    return IVI_ERROR_INVALID_PARAMETER;
}

// The process's error information (session 0): the code in its IVI form and
// the record's text in the global language. No session means no device part
// and no session attribute to read, so convertStatus does not serve here.
ViStatus recordProcessError(qverr_Status* status) noexcept {
    // Code 0 leaves the earlier error information as it was. Positive codes go on and are recorded
    // like errors, so a warning also reaches the caller.
    if (status->code == 0)
        return 0;
    // Rewrites the code in place, so the translation, the recorded code and the return value below
    // all use the mapped one.
    mapStatusCode(status);
    qvhtl::String text;
    // A separate record for the translation: if it fails, only the text is dropped and the code
    // being reported stays intact.
    qverr::ScopedStatus failure;
    qvmxlate_translateStatus(
        status, qvmxlate_clampLanguage(static_cast<std::uint32_t>(tarvexk47::globalLanguage())),
        qvmxlate_kDynamicAndNested, text, failure.get());
    Ivi_SetErrorInfo(0, VI_FALSE, status->code, 0,
                     failure.code() >= 0 && !text.empty() ? text.c_str() : VI_NULL);
    return status->code;
}

// A null pointer counts as empty, so callers may pass either null or "" for the reserved argument.
bool isEmpty(ViConstString text) noexcept { return text == nullptr || *text == '\0'; }

// The code is that of a null pointer; the text says which argument it was.
ViStatus reservedNotEmpty() noexcept {
    qvhtl::String text;
    qverr::ScopedStatus status;
    qvsidl::messageText(
        kMessageReservedNotEmpty,
        qvmxlate_clampLanguage(static_cast<std::uint32_t>(tarvexk47::globalLanguage())),
        QVERR_SITE(kMessageReservedNotEmpty), text, status.get());
    Ivi_SetErrorInfo(0, VI_FALSE, kErrorNullPointer, 0,
                     status.code() >= 0 && !text.empty() ? text.c_str() : VI_NULL);
    return kErrorNullPointer;
}

// The table's key of the device named resourceName. Resource names reach the
// retriever as they are: they are ASCII aliases.
qvslid::DeviceKey lookUpDevice(ViConstRsrc resourceName, std::uint32_t* productCode,
                               qverr_Status* status) noexcept {
    const qvslid::DeviceInformation info =
        qvslid::processDeviceInformationRetriever().getDeviceInformation(resourceName, status);
    if (status->code < 0 && resourceName != nullptr)
        // Named as the initialisation names it: a misspelt name is seen at once.
        static_cast<void>(qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status)
                              .addUsageString(qvslid::kUsageTypeDevice, resourceName));
    // Left untouched when the lookup failed. The key is returned even then, so callers must check
    // the status before using it.
    if (productCode != nullptr && status->code >= 0)
        *productCode = info.productCode;
    qvslid::DeviceKey key;
    static_assert(sizeof info.deviceId == sizeof key);
    std::memcpy(key.data(), &info.deviceId, key.size());
    return key;
}

} // namespace

ViStatus isDeviceReserved(ViConstRsrc resourceName, ViConstString reserved, ViBoolean* isReserved,
                          std::uint32_t* productCode) noexcept {
    qverr::ScopedStatus status;
    // The lookup precedes the argument checks: an unknown name is reported ahead of a null
    // isReserved, and productCode may be filled although the call then fails.
    const qvslid::DeviceKey device = lookUpDevice(resourceName, productCode, status.get());
    if (status.code() < 0)
        return recordProcessError(status.get());
    if (isReserved == nullptr)
        return invalidParameter();
    if (!isEmpty(reserved))
        return reservedNotEmpty();
    bool inUse = false;
    qvslid::SessionInformationManagerInterface* manager =
        qvslid::SessionInformationManagerSingleton::getManager(status.get());
    if (manager != nullptr) {
        // Held only for the table query; the block ends before the error text is translated and
        // recorded.
        const qvslid::tScopedLock lock(*manager, status.get());
        inUse = manager->isDeviceInUse(lock, device, status.get());
    }
    const ViStatus result = recordProcessError(status.get());
    // A warning passes this test, so the answer is still written; after an error *isReserved keeps
    // its old value.
    if (result < 0)
        return result;
    *isReserved = inUse ? VI_TRUE : VI_FALSE;
    return result;
}

ViStatus isDeviceReady(ViConstRsrc resourceName, ViConstString reserved, ViBoolean* ready) noexcept {
    if (ready == nullptr)
        return invalidParameter();
    // Not ready, as after any other failure.
    *ready = VI_FALSE;
    if (!isEmpty(reserved))
        return reservedNotEmpty();
    std::uint32_t flags = 0;
    // The name resolved as an initialisation resolves it, and refused where
    // the initialisation refuses it.
    qvhtl::String resolved, options;
    ViBoolean isLogicalName = VI_FALSE;
    ViStatus result = qvsidl_resolveResourceName(
        resourceName, "", resolved, options, isLogicalName,
        qvmxlate_clampLanguage(static_cast<std::uint32_t>(tarvexk47::globalLanguage())));
    if (result >= 0) {
        ViBoolean inUse = VI_FALSE;
        result = isDeviceReserved(resolved.c_str(), reserved, &inUse, nullptr);
        if (result >= 0) {
            if (inUse)
                flags |= kDeviceReservedFlag;
            // Set whether or not the device is in use. For one in use flags is 0x100 | 0x10 =
            // 0x110, and the mask below leaves 0x10, so *ready becomes 16. Callers must test for
            // non-zero, not compare with VI_TRUE.
            flags |= kDeviceReadyFlag;
        }
    }
    *ready = static_cast<ViBoolean>(flags & kDeviceReadyFlag);
    return result;
}

ViStatus getOpenSessionsInformation(ViConstRsrc resourceName, ViChar buffer[], ViInt64 bufferSize,
                                    ViUInt64* requiredSize) noexcept {
    // Refusing a negative size here keeps the later unsigned cast sound: -1 would turn into 2^64 -
    // 1 and pass for a huge buffer.
    if (resourceName == nullptr || buffer == nullptr || requiredSize == nullptr || bufferSize < 0)
        return invalidParameter();
    qverr::ScopedStatus status;
    qvslid::SessionInformationManagerInterface* manager =
        qvslid::SessionInformationManagerSingleton::getManager(status.get());
    const qvslid::DeviceKey device = lookUpDevice(resourceName, nullptr, status.get());
    if (manager != nullptr && status.code() >= 0) {
        // Spans both reading the sessions and encoding them, so the lock is released only once the
        // text has been produced.
        const qvslid::tScopedLock lock(*manager, status.get());
        qvhtl::Vector<qvslid::SessionInfoView> sessions;
        manager->getSessions(lock, device, sessions, status.get());
        // Copied to requiredSize whatever the encoder's status, so a caller whose buffer was too
        // short still learns the length. If the manager or the lookup fails, requiredSize is not
        // written.
        std::uint64_t length = 0;
        qvslid::SessionInformationJSONEncoder().encode(sessions.begin(), sessions.end(), buffer,
                                                       static_cast<std::uint64_t>(bufferSize),
                                                       &length, status.get());
        *requiredSize = length;
    }
    return recordProcessError(status.get());
}

} // namespace tarvexsdi
