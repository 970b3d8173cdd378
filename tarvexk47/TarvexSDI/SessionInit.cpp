// Session initialisation: from the resource name and option string to a
// complete driver session, or to none.
#include "TarvexSDI/SessionInit.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "TarvexCommon/DriverUtilities.h"
#include "TarvexCommon/RemoteSessionManager.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"
#include "TarvexSDI/ErrorConversion.h"
#include "TarvexSDI/ErrorReporting.h"
#include "TarvexSDI/SessionErrors.h"
#include "TarvexSDI/SessionObject.h"
#include "TarvexSDI/SessionObjectTable.h"
#include "qvsidl/ProductTable.h"
#include "qvsidl/SessionCreation.h"
#include "qvslid/DeviceInformation.h"
#include "qvslid/ProcessChecker.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "qvslid/SlidErrors.h"
#include "qvslid/ValueConverters.h"
#include "support/errorCodes.h"
#include "support/exception.h"
#include "support/libraryCalls.h"
#include "support/utf8.h"

namespace tarvexk47 {

namespace {

using tarvexsdi::kErrorBadOptionValue;
using tarvexsdi::kErrorOutOfMemory;

constexpr ViAttr kAttrIviSimulated = 1100140;
constexpr ViAttr kAttrSerialNumber = 1150104;
constexpr ViAttr kAttrDriverVersion = 1150513;
constexpr ViAttr kAttrSupportedModels = 1050327;
constexpr ViAttr kAttrGroupCapabilities = 1050401;
constexpr ViAttr kAttrDriverDescription = 1050514;
constexpr ViAttr kAttrDriverVendor = 1050513;
constexpr ViAttr kAttrClassMajor = 1050515;
constexpr ViAttr kAttrClassMinor = 1050516;
constexpr ViAttr kAttrEngineRevision = 1050553;
constexpr ViAttr kAttrDriverRevision = 1050551;
constexpr ViAttr kAttrManufacturer = 1050511;
constexpr ViAttr kAttrDriverMajor = 1050503;
constexpr ViAttr kAttrDriverMinor = 1050504;
constexpr ViAttr kAttrSimulate = 1050005;
// Used for the two attributes that initSession adds to the new session, the remote-session pointer
// and the record of IVI's own simulation state.
constexpr IviAttrFlags kHidden = 0x18;
// The option argument of the driver's own attribute writes, here and in initSession. The driver's
// major and minor version numbers are written with 0 instead.
constexpr ViInt32 kNotUserSet = 4;
// Size of the buffer handed to the option reader, in bytes and with the terminating NUL counted.
constexpr std::int32_t kOptionSize = 256;

// Offered to qvsidl_newSession together with the caller's language variable when the session is
// made.
constexpr std::int32_t kSupportedLanguages[] = {0, 3, 1, 2, 6};
constexpr const char* kGroupCapabilities =
    "IviScopeBase,IviScopeWaveformMeasurement,IviScopeSampleMode,IviScopeAutoSetup,"
    "IviScopeTVTrigger,IviScopeGlitchTrigger,IviScopeWidthTrigger,IviScopeRuntTrigger";
constexpr const char* kDriverDescription =
    "Quorvane High Speed Digitizers Oscilloscope Instrument Driver. [Compiled for 64-bit.]";
constexpr const char* kVendor = "Quorvane";
constexpr ViInt32 kClassMajorVersion = 4;
constexpr ViInt32 kClassMinorVersion = 1;
constexpr ViInt32 kDriverMajorVersion = 23;
constexpr ViInt32 kDriverMinorVersion = 800;

// Automatic close works without the application naming a close function:
// the driver's own close is the default until one is set.
std::atomic<CloseFunction> g_closeFunction{&TarvexK47_close};


// One value from the DriverSetup text. It starts zeroed, so it is a valid empty string before a
// read, and initSession takes an empty value to mean that the option was not given.
struct Option {
    char value[kOptionSize] = {};
};

ViStatus readOption(ViSession vi, const char* key, Option& option) noexcept {
    return tarvexcommon::getDriverSetupOption(vi, key, kOptionSize, option.value);
}

// The record of one registration in progress: removes the session from the
// table again unless the initialisation succeeded.
struct SessionRegistration {
    // The manager and the lock are borrowed. While either is null the destructor does nothing, so
    // a record that has not been filled in is harmless.
    qvslid::SessionInformationManagerInterface* manager = nullptr;
    const qvslid::tScopedLock* lock = nullptr;
    ViSession vi = 0;
    // Must be the same identity that registerSession was given, since the removal passes it
    // together with the session number.
    qvslid::ProcessIdentity process;
    // Means that the whole initialisation succeeded, not merely that registerSession did.
    // initSession sets it after its last step that can fail.
    bool registered = false;

    // Takes the session out of the table under the lock the initialisation still holds. It must
    // therefore run before that lock is released: initSession resets this record first, and
    // declares it after the lock so that automatic destruction follows the same order.
    ~SessionRegistration() {
        if (registered || manager == nullptr || lock == nullptr)
            return;
        // A destructor has no way to return a failure, so the removal gets a record of its own
        // that is dropped. The error that ended the initialisation stays as it was.
        qverr::ScopedStatus status;
        manager->unregisterSession(*lock, static_cast<std::uint32_t>(vi), process,
                                   &status.record);
    }
};

ViStatus setString(ViSession vi, ViAttr id, const char* value) noexcept {
    return Ivi_SetAttributeViString(vi, VI_NULL, id, kNotUserSet, value);
}

// The identity attributes the IVI standard asks of a specific driver.
ViStatus setIdentity(ViSession vi, std::uint32_t serialNumber) noexcept {
    // Each step's status goes into add, which answers false when the method has to stop; status()
    // is then the code to return.
    tarvexcommon::StatusRule r;
    char serial[32];
    // Upper-case hexadecimal with no prefix or padding: 0x01A2B3C4 becomes "1A2B3C4", and 0
    // becomes "0". Even a 64-bit value needs just 16 digits, well within the buffer.
    std::snprintf(serial, sizeof serial, "%lX", static_cast<unsigned long>(serialNumber));
    if (!r.add(setString(vi, kAttrSerialNumber, serial)))
        return r.status();
    {
        qverr::ScopedStatus status;
        qvhtl::String models;
        qvsidl_listModelNames(models, &status.record);
        // The list is taken only if the call did not fail. A positive code is a warning and leaves
        // the list usable.
        std::string list = status.record.code < 0 ? std::string() : std::string(models.c_str());
        if (status.record.code < 0) {
            // A failed listing is reported as out of memory whatever code the record holds, and
            // the attributes after this one are not written.
            Ivi_SetErrorInfo(vi, VI_FALSE, kErrorOutOfMemory, 0, VI_NULL);
            return kErrorOutOfMemory;
        }
        // The names may come with a comma after the last one as well: "A,B," is stored as "A,B".
        if (!list.empty() && list.back() == ',')
            list.pop_back();
        if (!r.add(setString(vi, kAttrSupportedModels, list.c_str())))
            return r.status();
    }
    if (!r.add(setString(vi, kAttrGroupCapabilities, kGroupCapabilities)) ||
        !r.add(setString(vi, kAttrDriverDescription, kDriverDescription)) ||
        !r.add(setString(vi, kAttrDriverVendor, kVendor)) ||
        !r.add(Ivi_SetAttributeViInt32(vi, VI_NULL, kAttrClassMajor, kNotUserSet,
                                       kClassMajorVersion)) ||
        !r.add(Ivi_SetAttributeViInt32(vi, VI_NULL, kAttrClassMinor, kNotUserSet,
                                       kClassMinorVersion)))
        return r.status();
    // The model is read back from the session, so initSession has to store
    // IVI_ATTR_INSTRUMENT_MODEL before it calls this method. Without that the revision text below
    // would lack the right name.
    char model[256] = "";
    char engine[256] = "";
    if (!r.add(Ivi_GetAttributeViString(vi, VI_NULL, IVI_ATTR_INSTRUMENT_MODEL, 0, sizeof model,
                                        model)) ||
        !r.add(Ivi_GetAttributeViString(vi, VI_NULL, kAttrEngineRevision, 0, sizeof engine,
                                        engine)))
        return r.status();
    qvhtl::String version;
    if (!r.add(tarvexcommon::getAttributeString(vi, "", kAttrDriverVersion, 0, version,
                                                TarvexK47_GetAttributeWithOptionsViString)))
        return r.status();
    // With version "1.2", model "M" and engine "E" the text is "Driver: TARVEX 1.2, Model: M,
    // Compiler: Unknown 1.00, E". The blanks and the last comma around the compiler part come from
    // its own format string.
    std::string revision;
    try {
        char compiler[64];
        std::snprintf(compiler, sizeof compiler, " %s %3.2f, ", "Unknown", 1.0);
        revision = std::string("Driver:") + " TARVEX " + version.c_str() + ", " + "Model:" + " " +
                   model + ", " + "Compiler:" + compiler + engine;
    } catch (...) {
        // The text is informative, so running out of memory while joining it does not fail the
        // session; the attribute is then set to an empty string.
        revision.clear();
    }
    if (!r.add(setString(vi, kAttrDriverRevision, revision.c_str())) ||
        !r.add(setString(vi, kAttrManufacturer, kVendor)) ||
        !r.add(Ivi_SetAttributeViInt32(vi, VI_NULL, kAttrDriverMajor, 0, kDriverMajorVersion)))
        return r.status();
    // The answer of add is not needed here, as the collected status is returned either way.
    r.add(Ivi_SetAttributeViInt32(vi, VI_NULL, kAttrDriverMinor, 0, kDriverMinorVersion));
    return r.status();
}

// The code goes in by pointer and may come back changed by the conversion to IVI error
// information. Callers must return this result and not the code still in the record.
ViStatus reportRecord(ViSession vi, const qverr_Status* status, std::int32_t language) noexcept {
    ViStatus code = status->code;
    tarvexcommon::setIviErrorFromStatus(vi, status, language, &code);
    return code;
}

// 0xBFFA402F for a simulated model the product table does not have: the
// entries as the caller wrote them, and the models this driver simulates, as
// VI's error information in LANGUAGE. A BoardType without its Model says so.
ViStatus refuseSimulatedModel(ViSession vi, const char* model, const char* boardType,
                              std::int32_t language) noexcept {
    const bool withModel = model[0] != '\0';
    const bool withBoardType = boardType[0] != '\0';
    // Repeats the entries in DriverSetup form. Model "X" with board type "Y" gives
    // "Model:X;BoardType:Y"; the board type alone gives "BoardType:Y" without a leading semicolon.
    std::string asked;
    std::vector<std::string> models;
    try {
        if (withModel)
            asked = std::string("Model:") + model;
        if (withBoardType)
            asked += std::string(withModel ? ";" : "") + "BoardType:" + boardType;
        // The valid entries are written in the same form as the caller's, with a board type only
        // if the caller gave one, so that the two can be compared directly.
        for (const qvsidl::ProductRow& row : qvsidl::familyProducts()) {
            models.push_back(std::string("Model:") + row.model);
            if (withBoardType)
                models.back() += std::string(";BoardType:") + row.boardType;
        }
    } catch (...) {
        // If the strings cannot be built, the bare error code is still recorded and returned. An
        // exception leaving this noexcept method would end the process.
        Ivi_SetErrorInfo(vi, VI_FALSE, tarvexsdi::kErrorUnknownSimulatedModel, 0, VI_NULL);
        return tarvexsdi::kErrorUnknownSimulatedModel;
    }
    qverr::ScopedStatus refusal;
    // The explaining parts are attached only if the record took the code. The report below is made
    // in either case.
    if (qverr_Status_setCodeWithConstant(refusal.get(), tarvexsdi::kErrorUnknownSimulatedModel,
                                         QVERR_SITE(tarvexsdi::kErrorUnknownSimulatedModel),
                                         nullptr)) {
        const qverr::ErrorPayload p =
            qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, refusal.get());
        // A board type without a model gets an extra sentence ahead of the two usage entries; with
        // a model the payload goes straight to them.
        static_cast<void>((withModel ? p : p.addElaboration(qvslid::kSidlBoardTypeWithoutModel))
                              .addUsageString(qverr::kUsageTypeInvalidValue, asked)
                              .addUsageStringList(qverr::kUsageTypeValidValues, models));
    }
    return reportRecord(vi, refusal.get(), language);
}

} // namespace

// Maps the record's code in place before reporting it, so the record is changed for the caller
// too. With no session the process's error information is cleared first, so that an error left by
// an earlier call does not hide this one.
ViStatus reportTableFailure(ViSession vi, qverr_Status* status, std::int32_t language) noexcept {
    tarvexsdi::mapStatusCode(status);
    if (vi == VI_NULL)
        Ivi_ClearErrorInfo(VI_NULL);
    return reportRecord(vi, status, language);
}

// Copies a session's error information to session 0. It has to run before the session is disposed,
// because the codes and the elaboration are read from the session itself.
void handErrorToProcess(ViSession vi, ViStatus code) noexcept {
    std::unique_ptr<ViChar[]> elaboration;
    // A zero size with no buffer asks for the length needed, which comes back as a positive
    // status. The elaboration is read ahead of Ivi_GetErrorInfo because that call also clears what
    // it reads.
    const ViStatus size =
        Ivi_GetAttributeViString(vi, VI_NULL, IVI_ATTR_ERROR_ELABORATION, 0, 0, VI_NULL);
    if (size > 0) {
        // If the memory is not there or the second read gives anything but success, the pointer
        // stays or becomes null and the codes are passed on without text.
        elaboration.reset(new (std::nothrow) ViChar[static_cast<std::size_t>(size)]);
        if (elaboration && Ivi_GetAttributeViString(vi, VI_NULL, IVI_ATTR_ERROR_ELABORATION, 0,
                                                    size, elaboration.get()) != VI_SUCCESS)
            elaboration.reset();
    }
    ViStatus primary = 0, secondary = 0;
    Ivi_GetErrorInfo(vi, &primary, &secondary, VI_NULL);
    // A step can fail without recording anything in the session. Its return code then serves as
    // the primary error, so that the process does not end up with no reason at all. A warning in
    // code is not used this way.
    if (primary == 0 && code < 0)
        primary = code;
    // Written with the overwrite flag, so this error replaces what the process already held. If
    // there is nothing to report, the process's information is left alone.
    if (primary != 0)
        Ivi_SetErrorInfo(VI_NULL, VI_TRUE, primary, secondary, elaboration.get());
}

CloseFunction closeFunction() noexcept { return g_closeFunction.load(); }

// The session object of 1100111 without the session lock; a null one is
// 0xBFFA1190, recorded.
ViStatus sessionObjectOf(ViSession vi, tarvexcommon::cTarvexBasicImpl*& object) noexcept {
    // The caller's pointer is assigned only when the result is not negative. A warning from the
    // read is returned along with a usable object, so callers test for less than zero and not for
    // non-zero.
    ViAddr address = VI_NULL;
    const ViStatus read =
        Ivi_GetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 0, &address);
    if (read < 0)
        return tarvexsdi::refusedWhereRecordsLost(vi, read);
    if (address == VI_NULL) {
        Ivi_SetErrorInfo(vi, VI_FALSE, tarvexsdi::kErrorNoSessionObject, 0, VI_NULL);
        return tarvexsdi::kErrorNoSessionObject;
    }
    object = static_cast<tarvexcommon::cTarvexBasicImpl*>(address);
    return read;
}

// Gives the status its message text in the caller's buffer. On plain success it returns at once
// and leaves that buffer untouched; warnings are given text like errors.
ViStatus gxResult(ViStatus status, ViInt32 errorMessageSize, ViChar errorMessage[],
                  std::int32_t language) noexcept {
    if (status == 0)
        return status;
    // A copy, because the call may write a different code through the pointer and the original is
    // still needed for the comparison at the end.
    ViStatus left = status;
    fillGxErrorCluster(0, &left, errorMessageSize, errorMessage, language);
    // The error information of a session that no longer exists may be gone:
    // a failure must not come back as success.
    return left != 0 ? left : status;
}

// Makes a session in *newVi, or leaves 0 there with the error held by the process. The language is
// both input and output: session creation may change it, and the caller can use the result for its
// message text. An internal session ignores AutoCloseBehavior and asks for no remote server.
ViStatus initSession(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                     ViConstString optionString, ViSession* newVi, std::int32_t& language,
                     bool internal) noexcept {
    qvslid::SessionInformationManagerInterface* manager = nullptr;
    {
        qverr::ScopedStatus status;
        manager = qvslid::SessionInformationManagerSingleton::getManager(&status.record);
        if (status.record.code < 0 || manager == nullptr) {
            // No session yet: the reason goes to the process, which the
            // caller asks with session 0.
            if (newVi != nullptr)
                *newVi = 0;
            // No manager and yet no error in the record: there is nothing to convert, so the
            // internal error is returned directly.
            if (status.record.code >= 0)
                return tarvexcommon::kErrorInternal;
            // Normalised in a copy, so this early return leaves the caller's language as it was.
            std::int32_t textLanguage = language;
            normaliseLanguage(textLanguage);
            return reportTableFailure(VI_NULL, &status.record, textLanguage);
        }
    }
    if (newVi == nullptr) {
        normaliseLanguage(language);
        reportErrorWithMessage(0, VI_FALSE, tarvexsdi::kErrorNullPointer,
                               tarvexsdi::kErrorNullSessionPointer,
                               tarvexsdi::kMessageNullSessionPointer, language);
        return tarvexsdi::kErrorNullPointer;
    }

    // Collects the status of the steps over the whole method, so that a warning from an early step
    // can still reach the caller when the later ones succeed.
    tarvexcommon::StatusRule result;
    // Tells fail whether the session objects exist, and so whether the driver's close step has
    // something to work on.
    bool closeStep = false;
    std::unique_ptr<tarvexcommon::tRemoteSessionManager> remote;
    std::unique_ptr<qvslid::tScopedLock> managerLock;
    // Declared after managerLock on purpose. Locals are destroyed in reverse order, so the table
    // entry is removed while the lock it points to still exists.
    std::unique_ptr<SessionRegistration> registration;
    qverr::ScopedStatus lockStatus;
    ViSession vi = 0;

    // Everything after the IVI session exists: either a complete session or none.
    auto fail = [&](ViStatus code) noexcept {
        // The reason outlives the session: a failed initialisation leaves its
        // error information, the whole text, with the process (session 0),
        // where the caller, who never got a handle, reads it.
        if (*newVi != 0)
            handErrorToProcess(*newVi, code);
        // The server is given back and the close step run while the IVI session is still there,
        // since both belong to that session.
        if (remote)
            remote->freeServerIfAllocated();
        if (closeStep)
            TarvexK47_IviClose(vi);
        Ivi_Dispose(*newVi);
        *newVi = 0;
        // The session's attribute may hold this same pointer, so the object is deleted only after
        // the session has been disposed.
        if (remote) {
            remote->release();
            remote.reset();
        }
        // The table entry goes first and the lock second, because the removal needs the lock to be
        // held.
        registration.reset();
        managerLock.reset();
        return code;
    };

    *newVi = 0;
    qvhtl::String resolvedResource;
    qvhtl::String resolvedOptions;
    // Set by the session creation and used near the end, where a logical name gets its default
    // setup applied.
    ViBoolean isLogicalName = VI_FALSE;
    // From here the name exists in two forms. The resolved one goes to IVI and to the device's
    // initialisation; its UTF-8 copy goes to the device lookup, the session table and the error
    // texts.
    if (!result.add(qvsidl_newSession("Tarvex", resourceName, optionString, resolvedResource,
                                      resolvedOptions, newVi, &isLogicalName, &language,
                                      kSupportedLanguages)))
        return fail(result.status());
    vi = *newVi;
    qvhtl::String utf8Resource;
    {
        qverr::ScopedStatus status;
        qvsstutf8::mbsToUtf8(resolvedResource.c_str(), utf8Resource, &status.record);
        // A name the locale cannot convert is a platform status: in the IVI
        // form, like every other.
        if (status.record.code != 0) {
            tarvexsdi::mapStatusCode(&status.record);
            if (!result.add(reportRecord(vi, &status.record, language)))
                return fail(result.status());
        }
    }
    TarvexK47_setGlobalLanguage(language);
    // The DriverSetup's parse, which takes time with its length, before the
    // table every process waits for.
    const tarvexsdi::PreparedDriverSetup preparedSetup(vi);

    // Held from here to the end of the initialisation, so the device lookup, the closing of
    // conflicting sessions and the registration form one step towards other holders of the table
    // lock.
    managerLock.reset(new (std::nothrow) qvslid::tScopedLock(*manager, &lockStatus.record));
    if (!managerLock)
        return fail(kErrorOutOfMemory);
    if (lockStatus.record.code < 0)
        return fail(reportTableFailure(vi, &lockStatus.record, language));
    // Not negative here, but it may be a warning, which is kept for the final status.
    result.add(lockStatus.record.code);

    // The pointer starts as null and is filled in once a remote-session object exists. Simulated
    // sessions go without one, so readers of the attribute must expect null. The second attribute
    // stores the simulation state at this moment, before a simulated device can switch it on
    // below.
    if (!result.add(Ivi_AddAttributeViAddr(vi, tarvexcommon::TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR,
                                           "TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR", VI_NULL,
                                           kHidden, VI_NULL, VI_NULL)) ||
        !result.add(Ivi_AddAttributeViBoolean(vi, kAttrIviSimulated, "TARVEX_ATTR_IVI_SIMULATED",
                                              Ivi_Simulating(vi), kHidden, VI_NULL, VI_NULL)))
        return fail(result.status());

    std::int32_t productCode = 0;
    std::uint32_t serialNumber = 0;
    if (Ivi_Simulating(vi)) {
        Option model;
        Option boardType;
        if (!result.add(readOption(vi, "Model", model)) ||
            !result.add(readOption(vi, "BoardType", boardType)))
            return fail(result.status());
        // Either text may be empty, or both. A result of 0 means that no product matches, and the
        // session is refused with the list of valid models.
        productCode = qvsidl_lookupProductCode(model.value, boardType.value);
        if (productCode == 0)
            return fail(refuseSimulatedModel(vi, model.value, boardType.value, language));
        if (model.value[0] == '\0' && boardType.value[0] == '\0' && !utf8Resource.empty()) {
            // A simulated session of an existing device takes its identity.
            qverr::ScopedStatus quiet;
            // The status stays local: a name that matches no device is no error for a simulated
            // session, which then keeps the product code from the lookup above.
            const qvslid::DeviceInformation device =
                qvslid::processDeviceInformationRetriever().getDeviceInformation(
                    utf8Resource.c_str(), &quiet.record);
            if (quiet.record.code == 0 && device.productCode != 0)
                productCode = static_cast<std::int32_t>(device.productCode);
            serialNumber = device.serialNumber;
        }
    } else {
        qvslid::DeviceInformation device{};
        {
            qverr::ScopedStatus status;
            device = qvslid::processDeviceInformationRetriever().getDeviceInformation(
                utf8Resource.c_str(), &status.record);
            // Only a failure gets the device name attached. Warnings skip this but are still
            // reported by the next test, which looks for any non-zero code.
            if (status.record.code < 0)
                // The name as the caller wrote it: a misspelt one is seen at once.
                static_cast<void>(
                    qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, &status.record)
                        .addUsageString(qvslid::kUsageTypeDevice, utf8Resource.c_str()));
            if (status.record.code != 0 &&
                !result.add(reportRecord(vi, &status.record, language)))
                return fail(result.status());
        }
        productCode = static_cast<std::int32_t>(device.productCode);
        serialNumber = device.serialNumber;
        // A real session on a simulated device turns simulation on from here. Later calls of
        // Ivi_Simulating then answer true, although the session is registered in the table like
        // one on real hardware.
        if (device.isSimulated &&
            !result.add(Ivi_SetAttributeViBoolean(vi, VI_NULL, kAttrSimulate, kNotUserSet, VI_TRUE)))
            return fail(result.status());

        Option value;
        // One record passes through the option parsing, the process lookup and the table calls,
        // and its failure is reported once, after registerSession. A malformed Priority therefore
        // ends the initialisation there and not at its own line.
        qverr::ScopedStatus status;
        if (!result.add(readOption(vi, "Priority", value)))
            return fail(result.status());
        // Read whole and within the field, as the tokens are: no number
        // that only begins the text, no wrapped value.
        const std::int32_t priority =
            value.value[0] != '\0'
                ? qvslid::parseOptionInt32("Priority", value.value, &status.record)
                : 0;
        // Stays 0 for an internal session, which does not read the option at all.
        std::int32_t autoClose = 0;
        if (!internal) {
            if (!result.add(readOption(vi, "AutoCloseBehavior", value)))
                return fail(result.status());
            autoClose = tarvexcommon::parseAutoCloseBehavior(value.value, &status.record);
        }
        std::uint32_t tokens[4] = {};
        // Reads Token0 to Token3; one that is not given stays 0. The loop stops at the first parse
        // error, including one left by an earlier option, so a bad Token1 leaves Token2 and Token3
        // unread and its error in the record.
        for (int i = 0; i < 4 && status.record.code >= 0; ++i) {
            const std::string key = "Token" + std::to_string(i);
            if (!result.add(readOption(vi, key.c_str(), value)))
                return fail(result.status());
            if (value.value[0] != '\0')
                tokens[i] = qvslid::parseOptionUInt32(key, value.value, &status.record);
        }
        if (!result.add(readOption(vi, "ParentSession", value)))
            return fail(result.status());
        // A session number, signed or unsigned; -1 is none.
        const std::uint32_t parentSession =
            value.value[0] != '\0'
                ? qvslid::parseOptionWord32("ParentSession", value.value, &status.record)
                : qvslid::kNoParentSession;
        // Has a buffer of its own because the text is needed again below, both for the table
        // record and for the decision about a remote server.
        Option parentResource;
        if (!result.add(readOption(vi, "ParentResource", parentResource)))
            return fail(result.status());

        // In place before the table is changed, so that from here on a failure at any step takes
        // the session out again through fail.
        registration.reset(new (std::nothrow) SessionRegistration);
        if (!registration)
            return fail(kErrorOutOfMemory);
        registration->manager = manager;
        registration->lock = managerLock.get();
        registration->vi = vi;
        qvslid::ProcessChecker checker;
        registration->process = checker.readStatFile(&status.record);

        qvslid::DeviceKey key{};
        // The copy below takes the key's size in bytes from the device identifier. If the two
        // types ever differ in size, this stops the build instead of reading past the identifier
        // or cutting it short.
        static_assert(sizeof key == sizeof device.deviceId);
        std::memcpy(key.data(), &device.deviceId, sizeof key);
        // Hands over the close function in force now. TarvexK47_SetCloseFunctionPointer itself
        // only stores a pointer and does not touch the table.
        manager->setCloseFunction(
            *managerLock, reinterpret_cast<qvslid::CloseFunction>(closeFunction()),
            &status.record);
        // Comes before registerSession, so that the new session is not yet in the table and cannot
        // be found to conflict with itself.
        manager->closeConflictingSessions(*managerLock, key, registration->process,
                                          tarvexsdi::kErrorDeviceInUse, 0, qvslid::kAllChannels,
                                          priority, 0, &status.record);
        // The table's own record type, not the local guard of the same name. The priority and
        // channel mask repeat the values used in the conflict check, and the two must stay equal.
        qvslid::SessionRegistration record;
        record.session = static_cast<std::uint32_t>(vi);
        record.parentSession = parentSession;
        record.coexistenceBehavior = 0;
        record.autoCloseBehavior = static_cast<std::uint32_t>(autoClose);
        record.usageClass = 0;
        record.channelMask = qvslid::kAllChannels;
        record.channelCount = 64;
        record.priority = priority;
        for (int i = 0; i < 4; ++i)
            record.tokens[i] = tokens[i];
        record.resourceName = utf8Resource.c_str();
        record.parentResourceName = parentResource.value;
        manager->registerSession(*managerLock, key, registration->process, record,
                                 &status.record);
        if (status.record.code < 0) {
            // The table's refusal, with its full text in the session language.
            return fail(reportTableFailure(vi, &status.record, language));
        }

        qverr::ScopedStatus remoteStatus;
        // Built from the name as the caller passed it, not from the resolved one.
        remote.reset(new (std::nothrow) tarvexcommon::tRemoteSessionManager(
            vi, resourceName, &remoteStatus.record));
        if (!remote)
            return fail(kErrorOutOfMemory);
        // Warnings are reported too; whether one ends the initialisation is left to result.add,
        // given the code after conversion.
        if (remoteStatus.record.code != 0) {
            static_cast<void>(qvxlator_attachTranslatorName("mxlator_Tarvex", &remoteStatus.record)
                                  .addUsageString(qvslid::kUsageTypeDevice,
                                                  utf8Resource.c_str()));
            ViStatus code = remoteStatus.record.code;
            tarvexcommon::setIviErrorFromStatus(vi, &remoteStatus.record, language, &code);
            if (!result.add(code))
                return fail(result.status());
        }
        // The attribute borrows the pointer for now. The local owner keeps it until the
        // initialisation has succeeded, so that fail can still delete the object.
        if (!result.add(Ivi_SetAttributeViAddr(vi, VI_NULL,
                                               tarvexcommon::TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR,
                                               kNotUserSet, remote.get())))
            return fail(result.status());
        // The server request comes last in the condition, so it is made only if the other tests
        // pass. ParentResource together with ParentSession 7 makes no request; ParentResource
        // alone does, as does a session with neither.
        if ((parentResource.value[0] == '\0' || parentSession == qvslid::kNoParentSession) &&
            !internal &&
            !result.add(remote->allocateServerIfEnabled(VI_NULL)))
            return fail(result.status());
    }

    {
        // Simulation is asked again here because a simulated device may have switched it on since
        // the branch above was chosen.
        const ViStatus created = tarvexsdi::createSessionObjects(vi, productCode, Ivi_Simulating(vi));
        if (created != 0)
            Ivi_SetErrorInfo(vi, VI_FALSE, created, 0, VI_NULL);
        if (!result.add(created))
            return fail(result.status());
        // From here on a failure runs the driver's close step, so the session
        // object (and any device session it opened) is not left behind.
        closeStep = true;
    }
    {
        if (!result.add(Ivi_SetAttributeViString(vi, VI_NULL, IVI_ATTR_RESOURCE_DESCRIPTOR,
                                                 kNotUserSet, resolvedResource.c_str())))
            return fail(result.status());
        // The model name has to be stored before the identity attributes are written, since
        // setIdentity reads it back for the revision text.
        qverr::ScopedStatus status;
        qvhtl::String modelName;
        qvsidl_modelNameFromProductCode(productCode, modelName, &status.record);
        if (status.record.code != 0)
            Ivi_SetErrorInfo(vi, VI_FALSE, status.record.code, 0, VI_NULL);
        if (!result.add(status.record.code) ||
            !result.add(Ivi_SetAttributeViString(vi, VI_NULL, IVI_ATTR_INSTRUMENT_MODEL,
                                                 kNotUserSet, modelName.c_str())))
            return fail(result.status());
        // Runs the exported function on the session object just created. The cast is needed
        // because ViRsrc points to non-const characters.
        if (!result.add(TarvexK47_IviInit(const_cast<ViRsrc>(resolvedResource.c_str()), idQuery,
                                          resetDevice, vi)))
            return fail(result.status());
    }
    {
        const ViStatus identity = setIdentity(vi, serialNumber);
        // With the overwrite flag off, a more precise error that a step has already recorded in
        // the session is kept, and the bare code fills in only where there is none.
        if (identity != 0)
            Ivi_SetErrorInfo(vi, VI_FALSE, identity, 0, VI_NULL);
        if (!result.add(identity))
            return fail(result.status());
    }
    // Follows the device's initialisation, which is given resetDevice, so that the default setup
    // is not laid down ahead of a requested reset.
    if (isLogicalName && !result.add(Ivi_ApplyDefaultSetup(vi)))
        return fail(result.status());
    {
        // The last step that can fail. An accessory that does not open takes the whole session
        // down with it, including the close step.
        Option accessory;
        if (!result.add(readOption(vi, "Accessory", accessory)))
            return fail(result.status());
        if (accessory.value[0] != '\0') {
            const ViStatus opened = openAccessorySession(vi, accessory.value);
            if (opened != 0)
                Ivi_SetErrorInfo(vi, VI_FALSE, opened, 0, VI_NULL);
            if (!result.add(opened))
                return fail(result.status());
        }
    }
    // Null for a session that began as simulated, which has no table entry to keep. Otherwise the
    // flag turns the guard's destructor into a no-op, so the entry stays.
    if (registration) {
        registration->registered = true;
        // Its watcher ends before what its close uses is destroyed at exit.
        qvslid::SessionInformationManagerSingleton::endWatchersAtExit();
    }
    registration.reset();
    remote.release(); // owned by 1100131 from here on
    // Released after the registration guard, which points to it, and only once the session is
    // complete.
    managerLock.reset();
    return result.status();
}

// Opens an internal session with a reset and no options, then starts calibration on it with the
// password. If that second part fails the finished session is taken apart again, so the caller
// gets either a started session or 0.
ViStatus openInternalSession(ViRsrc resourceName, ViConstString password, ViSession* newVi,
                             std::int32_t language) noexcept {
    const ViStatus opened = initSession(resourceName, VI_FALSE, VI_TRUE, "", newVi, language, true);
    if (opened < 0)
        return opened;
    // Reading through newVi needs no test: initSession refuses a null pointer, and that failure
    // has already returned.
    const ViSession vi = *newVi;
    ViStatus result = opened;
    {
        const ViStatus lock = Ivi_LockSession(vi, VI_NULL);
        ViStatus call = lock;
        if (lock >= 0) {
            tarvexcommon::cTarvexBasicImpl* object = nullptr;
            call = sessionObjectOf(vi, object);
            if (call >= 0) {
                call = object->calStart(vi, password);
                // A warning from the lock shows only if calStart has none of its own: lock 5 with
                // calStart 0 gives 5, and lock 5 with calStart 7 gives 7.
                if (call == 0 && lock > 0)
                    call = lock;
            }
            // Reached only if the lock was obtained, whatever calStart returned, so lock and
            // unlock stay paired.
            Ivi_UnlockSession(vi, VI_NULL);
        }
        // A failure replaces an earlier warning, but a warning does not replace another: opening 3
        // and calStart 7 gives 3, opening 0 and calStart 7 gives 7, and a negative calStart wins
        // over both.
        if (call < 0)
            result = call;
        else if (result == 0)
            result = call;
    }
    if (result < 0) {
        // First of all, while the session still holds the reason; the rest of this block takes the
        // session apart.
        handErrorToProcess(vi, result);
        TarvexK47_IviClose(vi);
        qverr::ScopedStatus status;
        // The guard in initSession has already let the table entry stay, and its lock is gone. The
        // entry must be removed explicitly here, under a new lock that ends with this block.
        if (qvslid::SessionInformationManagerInterface* manager =
                qvslid::SessionInformationManagerSingleton::getManager(&status.record)) {
            qvslid::tScopedLock lock(*manager, &status.record);
            manager->unregisterSessionInThisProcess(lock, static_cast<std::uint32_t>(vi),
                                                    &status.record);
        }
        // The remote-session object goes with the session.
        ViAddr remote = VI_NULL;
        // After a successful initSession the session attribute is the sole holder of the object,
        // so the pointer has to be fetched and deleted before the session is disposed. A null
        // means there was none, as in a simulated session.
        if (Ivi_GetAttributeViAddr(vi, VI_NULL,
                                   tarvexcommon::TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR, 0,
                                   &remote) >= 0 &&
            remote != VI_NULL) {
            auto* manager = static_cast<tarvexcommon::tRemoteSessionManager*>(remote);
            manager->release();
            delete manager;
        }
        Ivi_Dispose(vi);
        *newVi = 0;
    }
    return result;
}

} // namespace tarvexk47

extern "C" {

TARVEXK47_EXPORT ViStatus TarvexK47_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery,
                                                    ViBoolean resetDevice,
                                                    ViConstString optionString, ViSession* newVi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, newVi);
    // Start value for the session creation, which may change it; the result is not passed on to
    // the caller.
    std::int32_t language = 0;
    return tarvexk47::initSession(resourceName, idQuery, resetDevice, optionString, newVi,
                                  language, false);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxInitWithOptions(ViRsrc resourceName, ViBoolean idQuery,
                                                      ViBoolean resetDevice,
                                                      ViConstString optionString,
                                                      ViSession* newVi, ViInt32 errorMessageSize,
                                                      ViChar errorMessage[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, newVi,
                    tarvexk47::RefusedText{errorMessage, errorMessageSize});
    // Clears the process's error information, so that the text filled in at the end belongs to
    // this call and not to an earlier one.
    Ivi_ClearErrorInfo(0);
    // The environment's language is the starting point. initSession may change it through the
    // reference, and the message is then written in the session's language.
    std::int32_t language = tarvexk47::environmentLanguage();
    ViStatus status = tarvexk47::initSession(resourceName, idQuery, resetDevice, optionString,
                                             newVi, language, false);
    return tarvexk47::gxResult(status, errorMessageSize, errorMessage, language);
}

TARVEXK47_EXPORT ViStatus TarvexK47_CalStart(ViRsrc resourceName, ViConstString password,
                                             ViSession* newVi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, newVi);
    return tarvexk47::openInternalSession(resourceName, password, newVi, 0);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxCalStart(ViRsrc resourceName, ViConstString password,
                                               ViSession* newVi, ViInt32 errorMessageSize,
                                               ViChar errorMessage[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, newVi,
                    tarvexk47::RefusedText{errorMessage, errorMessageSize});
    Ivi_ClearErrorInfo(0);
    // Passed by value, so unlike in TarvexK47_GxInitWithOptions the message text keeps the
    // environment's language whatever the session chose.
    const std::int32_t language = tarvexk47::environmentLanguage();
    const ViStatus status =
        tarvexk47::openInternalSession(resourceName, password, newVi, language);
    return tarvexk47::gxResult(status, errorMessageSize, errorMessage, language);
}

TARVEXK47_EXPORT ViStatus TarvexK47_IviInit(ViRsrc resourceName, ViBoolean idQuery,
                                            ViBoolean resetDevice, ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // The session object must already exist. initSession creates it before calling here; a session
    // without one is refused with the error recorded by sessionObjectOf.
    tarvexcommon::cTarvexBasicImpl* object = nullptr;
    const ViStatus read = tarvexk47::sessionObjectOf(vi, object);
    if (read < 0)
        return read;
    tarvexcommon::StatusRule r;
    r.add(read);
    if (!r.add(object->iviInit(
            resourceName, idQuery, resetDevice, vi)))
        return r.status();
    // Runs only after the object's own initialisation was accepted, and its status is added to the
    // collected one.
    r.add(TarvexK47_aux_Initialize(vi));
    return r.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_IviInitWithExtensions(ViRsrc resourceName, ViBoolean idQuery,
                                                          ViBoolean resetDevice, ViSession vi,
                                                          ViConstString bitfilePath) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    tarvexcommon::cTarvexBasicImpl* object = nullptr;
    const ViStatus read = tarvexk47::sessionObjectOf(vi, object);
    if (read < 0)
        return read;
    // Only the family's object has the extended initialisation.
    auto* family = dynamic_cast<tarvexsdi::tSDIBaseImpl*>(object);
    // The cast gives null if the session's object is of another class. That is recorded in the
    // session as an internal error before anything is called on the object.
    if (family == nullptr)
        return tarvexcommon::recordError(vi, tarvexcommon::kErrorInternal);
    const ViStatus s =
        family->iviInitWithExtensions(resourceName, idQuery, resetDevice, vi, bitfilePath);
    if (s < 0)
        return s;
    // Failures were returned above, so this chooses between warnings, and the one from the object
    // lookup comes first: read 2 with s 5 gives 2, read 0 with s 5 gives 5.
    return read > 0 ? read : s;
}

TARVEXK47_EXPORT ViStatus TarvexK47_SetCloseFunctionPointer(ViStatus (*closeFunction)(ViSession)) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // The parameter hides the function of the same name. The atomic store allows another thread to
    // be initialising a session meanwhile; it picks up either the old pointer or the new one.
    tarvexk47::g_closeFunction = closeFunction;
    return VI_SUCCESS;
}

} // extern "C"
