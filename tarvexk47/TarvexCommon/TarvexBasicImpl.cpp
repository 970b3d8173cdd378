/*
 * Ends a generic driver session and gives the answers that need neither attribute traffic nor the
 * device. The destructor releases what the session allocated, while the macros turn the shared
 * operation list into bodies that only refuse. The hand-written operations record a refusal on the
 * session through recordError, so the caller can query it after seeing the status. The self-test
 * answer is a free function that needs just the session handle.
 */
#include "TarvexCommon/TarvexBasicImpl.h"

#include <algorithm>
#include <cstring>

#include "TarvexCommon/AutoSetup.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/messageText.h"
#include "measurement/measArray.h"
#include "measurement/measLib.h"

namespace tarvexcommon {

cTarvexBasicImpl::~cTarvexBasicImpl() {
    if (measLibs) {
        // Two libraries per channel: with 4 channels, indices 0 to 7 are freed. channelCount must
        // therefore still be the value the array was built with.
        for (std::uint32_t i = 0; i < 2 * channelCount; ++i)
            delete measLibs[i];
        delete[] measLibs;
    }
    // Each array is the sample buffer of the library with the same index, so it goes after that
    // library.
    if (measArrays) {
        for (std::uint32_t i = 0; i < 2 * channelCount; ++i)
            delete measArrays[i];
        delete[] measArrays;
    }
    delete[] channelMeasurementRecords;
    delete[] loadedMeasurementSettings;
    // The automatic setup runs on the two function tables, so it is deleted before them.
    delete autoSetupObject;
    delete iviLibrary;
    delete tarvexLibrary;
    // attributeObjects, a member, deletes the attribute objects after this.
}

ViStatus cTarvexBasicImpl::notSupported(ViSession vi) noexcept {
    return recordError(vi, IVI_ERROR_FUNCTION_NOT_SUPPORTED);
}

// The answers that look at nothing but the session.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define TARVEX_BODY_UNSUPPORTED(result, name, params)                                              \
    result cTarvexBasicImpl::name params {                                                         \
        return notSupported(vi);                                                                   \
    }
// Returns the code without recordError, leaving the session's error information as it was.
#define TARVEX_BODY_SILENT(result, name, params)                                                   \
    result cTarvexBasicImpl::name params {                                                         \
        return IVI_ERROR_FUNCTION_NOT_SUPPORTED;                                                   \
    }
#define TARVEX_BODY_CONFIG_LIST(result, name, params)                                              \
    result cTarvexBasicImpl::name params {                                                         \
        return recordError(vi, kErrorConfigurationList);                                           \
    }
#include "TarvexCommon/scopeOperationBodies.h"
TARVEX_SCOPE_OPERATIONS(TARVEX_DEFINE_BODIES)
#pragma GCC diagnostic pop

ViStatus cTarvexBasicImpl::calGetFREeprom(ViSession vi, ViInt32 count, ViReal32 coefficients[]) {
    // The module keeps no frequency-response coefficients: a flat response.
    if (count < 1)
        return recordError(vi, IVI_ERROR_INVALID_VALUE);
    if (!coefficients)
        return recordError(vi, IVI_ERROR_INVALID_PARAMETER);
    for (ViInt32 i = 0; i < count; ++i)
        coefficients[i] = 0.0f;
    // count is at least 1 here, so element 0 exists; a count of 3 yields 1, 0, 0.
    coefficients[0] = 1.0f;
    return VI_SUCCESS;
}

ViStatus cTarvexBasicImpl::addAttributeObject(ViSession vi, iAPIAttributeTypeless* object) {
    // A null object is the caller's failed allocation.
    if (!object)
        return recordError(vi, kErrorOutOfMemory);
    const ViStatus status = attributeObjects.add(object);
    // Warnings are recorded too, and the caller still gets the status of add itself.
    if (status != VI_SUCCESS)
        recordError(vi, status);
    return status;
}

ViStatus getSelfTestResult(ViSession vi, ViBoolean passed, ViInt16* testResult,
                           ViChar testMessage[]) noexcept {
    *testResult = passed ? 0 : 1;
    qvhtl::String text;
    if (getMessageTextStatus(vi, passed ? kMessageSelfTestPassed : kMessageSelfTestFailed, text) <
        0)
        return recordError(vi, kErrorInternal);
    // The caller's buffer holds 256 characters.
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    std::memcpy(testMessage, text.c_str(), length);
    // A text of 300 characters ends at index 255, one of 20 at index 20.
    testMessage[length] = '\0';
    return VI_SUCCESS;
}

} // namespace tarvexcommon
