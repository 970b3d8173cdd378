/*
 * Carries an error record through C++ code as a thrown exception and turns whatever is in flight
 * back into a record at a C boundary. Moves hand the payload buffer on from record to exception
 * and from exception to the caller's record, leaving the source without one. ScopeStatus covers
 * the opposite direction: calls fill its record, and the end of the scope throws the error found
 * there.
 */
#include "support/exception.h"

#include <new>

#include "support/json.h"
#include "support/xlator/payloadWriter.h"

namespace qverr {

ExceptionBase::ExceptionBase(ExceptionBase&& other) noexcept {
    qverr_Status_init(&status);
    qverr_Status_mergeMove(&status, &other.status, nullptr);
}

ExceptionBase::ExceptionBase(const ExceptionBase& other) noexcept {
    qverr_Status_init(&status);
    // When the payload cannot be copied, the code alone is kept, so a handler still sees which
    // error it was.
    if (!qverr_Status_copy(&status, &other.status))
        status.code = other.status.code;
}

ExceptionBase::~ExceptionBase() { qverr_Status_release(&status); }

const char* ExceptionBase::what() const noexcept { return status.json ? status.json : ""; }

// The virtual base's default constructor has already initialized status when this body runs, so
// the code is raised into an empty record.
Exception::Exception(int32_t code, const qverr_ErrorSite* site) noexcept {
    qverr_Status_setCodeWithConstant(&status, code, site, nullptr);
}

Exception::Exception(qverr_Status* other) noexcept {
    qverr_Status_mergeMove(&status, other, nullptr);
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return ExceptionBase::what(); }

void raise(int32_t code, const qverr_ErrorSite* site) { throw Exception(code, site); }

void raiseWithDebugText(int32_t code, const qverr_ErrorSite* site, const char* key,
                        const char* text) {
    Exception e;
    qvxlator::PayloadWriter::raise(&e.status, code, site).string(key, text);
    // Throwing a local moves it, so the payload buffer passes to the exception object without a
    // copy.
    throw e;
}

void throwIfError(qverr_Status* status) {
    // Only negative codes throw: 0xBFFF003C as int32_t is -1073807300 and qualifies, while 0 falls
    // through to the release.
    if (status->code < 0 && std::uncaught_exceptions() == 0) {
        // Constructed before the throw so the record no longer owns the buffer.
        Exception e(status);
        qverr_Status_release(status);
        throw e;
    }
    qverr_Status_release(status);
}

ScopeStatus::ScopeStatus() noexcept {
    qverr_Status_init(&status);
}

// A destructor is noexcept by default; without noexcept(false) the throw would end the process.
ScopeStatus::~ScopeStatus() noexcept(false) {
    // Any exception in flight, also one that was already propagating when the
    // guard was built inside a destructor: a throw here would leave that
    // destructor and end the process.
    throwIfError(&status);
}

} // namespace qverr

namespace atat {
namespace {

// Sites of the translation routine itself; the component is always the
// device library's.
const qverr_ErrorSite kDeviceOutOfMemory{__FILE__, __LINE__, "qvk47api",
                                         "Errors::outOfMemoryError"};
const qverr_ErrorSite kDeviceInternal{__FILE__, __LINE__, "qvk47api",
                                      "Errors::internalSoftwareError"};
const qverr_ErrorSite kCalibrationOutOfMemory{__FILE__, __LINE__, "qvk47api",
                                              "Errors::outOfMemoryError"};
const qverr_ErrorSite kCalibrationInternal{__FILE__, __LINE__, "qvk47api",
                                           "Errors::internalSoftwareError"};

const ExceptionCodes kDeviceCodes{qverr::kErrorOutOfMemory, &kDeviceOutOfMemory,
                                  qverr::kErrorInternal, &kDeviceInternal};
const ExceptionCodes kCalibrationCodes{Errors::outOfMemoryError, &kCalibrationOutOfMemory,
                                       Errors::internalSoftwareError, &kCalibrationInternal};

void setWithWhat(qverr_Status* status, int32_t code, const qverr_ErrorSite* site,
                 const char* what) noexcept {
    // A refused code means the record keeps what it held, so this exception's text must not be
    // added to it.
    if (!qverr_Status_setCodeWithConstant(status, code, site, nullptr))
        return;
    if (char* top = qverr_Status_reserveJson(status, 2))
        qverr_Status_addStringMember(status, top, "std_exception_what", what ? what : "");
}

} // namespace

const ExceptionCodes& deviceApiExceptionCodes() noexcept { return kDeviceCodes; }
const ExceptionCodes& calibrationApiExceptionCodes() noexcept { return kCalibrationCodes; }

void translateException(qverr_Status* status, const ExceptionCodes& codes) noexcept {
    // A bare throw with no exception in flight would call std::terminate.
    if (!std::current_exception())
        return;
    qverr_Status scratch;
    qverr_Status_init(&scratch);
    if (!status)
        status = &scratch;
    try {
        throw;
    } catch (qverr::ExceptionBase& e) {
        // Must precede the std::exception handler, which would also match qverr::Exception and
        // replace its code with internalError. The merge empties the caught object's payload,
        // hence the non-const reference.
        qverr_Status_mergeMove(status, &e.status, nullptr);
    } catch (const std::bad_alloc& e) {
        setWithWhat(status, codes.outOfMemory, codes.outOfMemorySite, e.what());
    } catch (const std::exception& e) {
        setWithWhat(status, codes.internalError, codes.internalErrorSite, e.what());
    } catch (...) {
        // Nothing may cross a C boundary, whatever was thrown.
        qverr_Status_setCodeWithConstant(status, codes.internalError, codes.internalErrorSite,
                                         nullptr);
    }
    qverr_Status_release(&scratch);
}

void translateException(qverr_Status* status) noexcept { translateException(status, kDeviceCodes); }

} // namespace atat
