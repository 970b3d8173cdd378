// Sessions of the IVI engine stand-in: creation from an option string,
// logical names, disposal, the counted session lock and the session flags.
#include <cstring>
#include <memory>
#include <optional>

#include "Attributes.h"
#include "CallLog.h"
#include "Engine.h"

using namespace ivistandin;

namespace {

// Starting values for a new session, kept for each name the option string leaves out. parseOptions
// overwrites them and Ivi_SpecificDriverNew passes them on to addInherentAttributes, so a null
// option string gives a session with range checking and caching on and the other flags off.
struct Options {
    bool rangeCheck = true;
    bool queryInstrStatus = false;
    bool cache = true;
    bool simulate = false;
    bool recordCoercions = false;
    bool interchangeCheck = false;
    std::string driverSetup;
};

// Three outcomes: true, false, or nullopt for text that is neither. The empty value of "Cache="
// matches no word, so parseOptions answers it with IVI_ERROR_BAD_OPTION_VALUE instead of taking it
// as false.
std::optional<bool> parseBoolean(const std::string& value) {
    for (const char* word : {"1", "true", "VI_TRUE"})
        if (equalNoCase(value, word))
            return true;
    for (const char* word : {"0", "false", "VI_FALSE"})
        if (equalNoCase(value, word))
            return false;
    return std::nullopt;
}

// Comma-separated Name=Value entries; a DriverSetup value runs to the next ','.
ViStatus parseOptions(const char* text, Options& options) {
    const std::string all = text ? text : "";
    std::size_t start = 0;
    // The test is <= because start moves one past each comma or past the end. "Cache=0," has size
    // 8: the first entry ends at 7 and start becomes 8, the second is empty, and start 9 ends the
    // loop.
    while (start <= all.size()) {
        std::size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string entry = trim(all.substr(start, end - start));
        start = end + 1;
        // Empty entries are skipped, so an empty option string, a trailing comma or two commas in
        // a row are no error.
        if (entry.empty())
            continue;
        // Only the first '=' splits the entry; "DriverSetup=a=b" gives the value "a=b".
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos)
            return IVI_ERROR_BAD_OPTION_VALUE;
        const std::string name = trim(entry.substr(0, eq));
        const std::string value = trim(entry.substr(eq + 1));
        // Handled ahead of the flags because its value is free text that parseBoolean would
        // refuse.
        if (equalNoCase(name, "DriverSetup")) {
            options.driverSetup = value;
            continue;
        }
        // Points at the field to set, so one parse and one assignment serve every flag, and a
        // repeated name simply overwrites the earlier value. A new flag needs a field in Options,
        // a line here and an argument to addInherentAttributes.
        bool* target = equalNoCase(name, "Simulate")           ? &options.simulate
                       : equalNoCase(name, "RangeCheck")       ? &options.rangeCheck
                       : equalNoCase(name, "QueryInstrStatus") ? &options.queryInstrStatus
                       : equalNoCase(name, "Cache")            ? &options.cache
                       : equalNoCase(name, "RecordCoercions")  ? &options.recordCoercions
                       : equalNoCase(name, "InterchangeCheck") ? &options.interchangeCheck
                                                               : nullptr;
        if (!target)
            return IVI_ERROR_BAD_OPTION_NAME;
        // Entries before a bad one are already stored in options by now, so a caller must drop the
        // whole struct on failure, as Ivi_SpecificDriverNew does.
        const auto flag = parseBoolean(value);
        if (!flag)
            return IVI_ERROR_BAD_OPTION_VALUE;
        *target = *flag;
    }
    return VI_SUCCESS;
}

// The buffer must have room for 256 bytes: a text of 300 bytes is cut to its first 255, with the
// NUL at index 255.
void copyTruncated(const std::string& text, ViChar* buffer) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// A session flag read without a status (VI_FALSE for an unknown session).
ViBoolean sessionFlag(const char* function, ViSession vi, ViAttr attribute) {
    logCallOf(function, vi);
    Locked session(vi);
    // The status test must come first: && then keeps the flag from being read through a session
    // that could not be locked.
    return session.status() == VI_SUCCESS && session->flag(attribute) ? VI_TRUE : VI_FALSE;
}

} // namespace

// ---- creation and disposal --------------------------------------------------------

extern "C" ViStatus Ivi_SpecificDriverNew(ViConstString specificPrefix, ViConstString optionString,
                                          ViSession* newVi) {
    Call call("Ivi_SpecificDriverNew", 0, Text{specificPrefix}, Text{optionString}, Out{newVi});
    return call.run([&]() -> ViStatus {
        if (!newVi)
            return IVI_ERROR_INVALID_PARAMETER;
        *newVi = 0;
        Options options;
        // Parsed before the session is made, so a bad option string adds nothing to the engine and
        // leaves the caller's handle at 0.
        if (const ViStatus status = parseOptions(optionString, options); status != VI_SUCCESS)
            return status;
        // Made whole before any other thread can reach it.
        auto session = std::make_shared<Session>();
        // The six flags are adjacent arguments of the same type, so the compiler would accept two
        // swapped ones; keep them in the order of the callee's parameters.
        addInherentAttributes(*session, specificPrefix ? specificPrefix : "", options.rangeCheck,
                              options.queryInstrStatus, options.cache, options.simulate,
                              options.recordCoercions, options.interchangeCheck,
                              options.driverSetup);
        *newVi = Engine::get().add(std::move(session));
        return VI_SUCCESS;
    });
}

extern "C" ViStatus Ivi_ApplyDefaultSetup(ViSession vi) {
    Call call("Ivi_ApplyDefaultSetup", vi, vi);
    // Logical names carry no default set-up in this engine.
    return call.run([&] { return Locked(vi).status(); });
}

extern "C" ViStatus Ivi_ValidateSession(ViSession vi) {
    Call call("Ivi_ValidateSession", vi, vi);
    // Looks the handle up without a Locked, unlike Ivi_ApplyDefaultSetup, so this check does not
    // itself take the session lock.
    return call.run(
        [&] { return Engine::get().find(vi) ? VI_SUCCESS : IVI_ERROR_INVALID_SESSION_HANDLE; });
}

extern "C" ViBoolean Ivi_SessionIsAvailable(ViSession vi) {
    logCallOf("Ivi_SessionIsAvailable", vi);
    return Engine::get().find(vi) ? VI_TRUE : VI_FALSE;
}

extern "C" ViStatus Ivi_Dispose(ViSession vi) {
    Call call("Ivi_Dispose", vi, vi);
    return call.run([&]() -> ViStatus {
        // Also a session whose records a thread that did not survive a fork
        // may have left half-changed: kept for ever then, never destroyed.
        Locked session(vi, Locked::kAsTheyAre);
        if (session.status() != VI_SUCCESS)
            return session.status();
        // Removed before the lock is disposed, so a thread woken by that can no longer find the
        // handle. The steps below still reach the object through the local session.
        Engine::get().remove(vi);
        // Threads waiting for the lock wake up and find the session gone.
        session->lock.dispose();
        if (!session->lock.recordsWhole())
            standin::keepValueForEver(session.shared());
        return VI_SUCCESS;
    });
}

extern "C" ViStatus Ivi_GetInfoFromResourceName(ViConstRsrc resourceName,
                                                ViConstString optionString,
                                                ViChar newResourceName[], ViChar newOptionString[],
                                                ViBoolean* isLogicalName) {
    Call call("Ivi_GetInfoFromResourceName", 0, Text{resourceName}, Text{optionString},
              Out{newResourceName}, Out{newOptionString}, Out{isLogicalName});
    return call.run([&]() -> ViStatus {
        // optionString is not tested here: null counts as no options.
        if (!resourceName || !newResourceName || !newOptionString || !isLogicalName)
            return IVI_ERROR_INVALID_PARAMETER;
        const std::string callerOptions = optionString ? optionString : "";
        std::string resource, options;
        if (Engine::get().logicalName(resourceName, resource, options)) {
            // The caller's options go last because parseOptions lets a later entry win: stored
            // "Simulate=1,Cache=0" with caller "Simulate=0" becomes
            // "Simulate=1,Cache=0,Simulate=0", which ends with Simulate off and Cache off.
            if (!callerOptions.empty())
                options = options.empty() ? callerOptions : options + "," + callerOptions;
            *isLogicalName = VI_TRUE;
        } else {
            // A name the engine does not know is no error; it is taken as the resource itself.
            resource = resourceName;
            options = callerOptions;
            *isLogicalName = VI_FALSE;
        }
        copyTruncated(resource, newResourceName);
        copyTruncated(options, newOptionString);
        return VI_SUCCESS;
    });
}

// ---- session lock -------------------------------------------------------------------

extern "C" ViStatus Ivi_LockSession(ViSession vi, ViBoolean* callerHasLock) {
    Call call("Ivi_LockSession", vi, vi, BoolPtr{callerHasLock});
    return call.run([&]() -> ViStatus {
        // A flag already true returns before the handle is looked up, and adds no hold. Two locks
        // with the same flag therefore need one unlock, while two locks with a null flag need two.
        if (callerHasLock && *callerHasLock)
            return VI_SUCCESS;
        // Uses find and acquire, not Locked, because the hold has to outlast this call until
        // Ivi_UnlockSession gives it back.
        auto session = Engine::get().find(vi);
        const ViStatus status =
            session ? session->lock.acquire() : IVI_ERROR_INVALID_SESSION_HANDLE;
        // Set only on success, so after a failed lock the matching unlock sees VI_FALSE and
        // releases nothing.
        if (status == VI_SUCCESS && callerHasLock)
            *callerHasLock = VI_TRUE;
        return status;
    });
}

extern "C" ViStatus Ivi_UnlockSession(ViSession vi, ViBoolean* callerHasLock) {
    Call call("Ivi_UnlockSession", vi, vi, BoolPtr{callerHasLock});
    return call.run([&]() -> ViStatus {
        if (callerHasLock && !*callerHasLock)
            return VI_SUCCESS;
        auto session = Engine::get().find(vi);
        const ViStatus status =
            session ? session->lock.release() : IVI_ERROR_INVALID_SESSION_HANDLE;
        // Cleared only when a hold was really given back; after a failed release the flag still
        // says VI_TRUE.
        if (status == VI_SUCCESS && callerHasLock)
            *callerHasLock = VI_FALSE;
        return status;
    });
}

// ---- session flags ------------------------------------------------------------------

extern "C" ViSession Ivi_IOSession(ViSession vi) {
    logCallOf("Ivi_IOSession", vi);
    return 0; // no instrument I/O in this engine
}

// Like the other flag queries, reads the session's attribute at each call, not the Options it was
// created from, which are gone once Ivi_SpecificDriverNew returns.
extern "C" ViBoolean Ivi_RangeChecking(ViSession vi) {
    return sessionFlag("Ivi_RangeChecking", vi, IVI_ATTR_RANGE_CHECK);
}

extern "C" ViBoolean Ivi_QueryInstrStatus(ViSession vi) {
    return sessionFlag("Ivi_QueryInstrStatus", vi, IVI_ATTR_QUERY_INSTRUMENT_STATUS);
}

extern "C" ViBoolean Ivi_Simulating(ViSession vi) {
    return sessionFlag("Ivi_Simulating", vi, IVI_ATTR_SIMULATE);
}

extern "C" ViBoolean Ivi_InterchangeCheck(ViSession vi) {
    return sessionFlag("Ivi_InterchangeCheck", vi, IVI_ATTR_INTERCHANGE_CHECK);
}

// ---- coercion and interchange records (this engine keeps none) ---------------------

namespace {

ViStatus emptyRecord(const char* function, ViSession vi, ViInt32 bufferSize, ViChar* buffer) {
    Call call(function, vi, vi, bufferSize, Out{buffer});
    return call.run([&]() -> ViStatus {
        // A null buffer is accepted only with size 0. This test precedes the session's, so a bad
        // buffer with a bad handle reports the parameter.
        if (bufferSize != 0 && !buffer)
            return IVI_ERROR_INVALID_PARAMETER;
        const ViStatus status = Locked(vi).status();
        // One byte is enough for the empty text. A negative size writes it too, and an invalid
        // session leaves the buffer untouched.
        if (status == VI_SUCCESS && bufferSize != 0)
            buffer[0] = '\0';
        return status;
    });
}

// For calls that have no records to clear: takes the session lock just long enough to learn
// whether the session is usable.
ViStatus sessionOnly(const char* function, ViSession vi) {
    Call call(function, vi, vi);
    return call.run([&] { return Locked(vi).status(); });
}

} // namespace

extern "C" ViStatus Ivi_GetNextCoercionString(ViSession vi, ViInt32 bufferSize,
                                              ViChar coercionRecord[]) {
    return emptyRecord("Ivi_GetNextCoercionString", vi, bufferSize, coercionRecord);
}

extern "C" ViStatus Ivi_GetNextInterchangeCheckString(ViSession vi, ViInt32 bufferSize,
                                                      ViChar interchangeWarning[]) {
    return emptyRecord("Ivi_GetNextInterchangeCheckString", vi, bufferSize, interchangeWarning);
}

extern "C" ViStatus Ivi_ClearInterchangeWarnings(ViSession vi) {
    return sessionOnly("Ivi_ClearInterchangeWarnings", vi);
}

extern "C" ViStatus Ivi_ResetInterchangeCheck(ViSession vi) {
    return sessionOnly("Ivi_ResetInterchangeCheck", vi);
}

// Takes the place of the weak definition that Stubs.cpp generates for this name, which would
// answer IVI_ERROR_FUNCTION_NOT_SUPPORTED and record it as the session's error.
extern "C" ViStatus IviScope_InterchangeCheck(ViSession vi, ViConstString functionName) {
    // The class check finds nothing to report; its callers ignore the result.
    logCallOf("IviScope_InterchangeCheck", vi, Text{functionName});
    return Engine::get().find(vi) ? VI_SUCCESS : IVI_ERROR_INVALID_SESSION_HANDLE;
}
