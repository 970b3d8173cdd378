// Exceptions that carry one status record, the raise helpers, the end-of-scope
// guard and the translation of the exception in flight at a C boundary.
//
// Raising an error:
//
//     QVERR_RAISE(qverr::kErrorBusy);
//
//     QVERR_RAISE_DETAILS(qverr::kErrorInvalidValue, qverr::kTranslatorQvK47API,
//                         [&](qverr::ErrorPayload p) {
//                             p.addUsageUint32(qverr::kUsageTypeAttributeIdentifier, id)
//                                 .addUsageString(qverr::kUsageTypeChannelName, channel);
//                         });
//
// Writing into a caller's record without throwing:
//
//     if (qverr_Status_setCodeWithConstant(status, code, QVERR_SITE(code), nullptr))
//         qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, status)
//             .addUsageUint32(...);
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "support/errorCodes.h"
#include "support/errorPayload.h"
#include "support/status.h"

#ifndef QV_COMPONENT_NAME
#define QV_COMPONENT_NAME "qvk47api"
#endif

/// Pointer to the static error site of this source line; `constant` is the
/// status-code expression, quoted as "error_constant".
#define QVERR_SITE(constant)                                                                        \
    ([]() noexcept -> const qverr_ErrorSite* {                                                      \
        static const qverr_ErrorSite qverrSite_{__FILE__, __LINE__, QV_COMPONENT_NAME, #constant}; \
        return &qverrSite_;                                                                         \
    }())

/// Throws qverr::Exception with the code and this line's site.
#define QVERR_RAISE(code) ::qverr::raise((code), QVERR_SITE(code))

/// As QVERR_RAISE, then (when the code was taken) names the translator and
/// calls fill(qverr::ErrorPayload) to add the entries.
#define QVERR_RAISE_DETAILS(code, translator, fill)                                                \
    ::qverr::raiseWith((code), QVERR_SITE(code), (translator), fill)

namespace qverr {

/// Holds one status record; catching it catches every exception of the system.
class ExceptionBase {
public:
    ExceptionBase() noexcept { qverr_Status_init(&status); }
    /// Takes the other's code and payload buffer; the other keeps no buffer.
    ExceptionBase(ExceptionBase&& other) noexcept;
    /// Copies code and payload (payload dropped when memory is short).
    ExceptionBase(const ExceptionBase& other) noexcept;
    ExceptionBase& operator=(const ExceptionBase&) = delete;
    virtual ~ExceptionBase();

    /// The payload text, "" without buffer.
    virtual const char* what() const noexcept;

    int32_t code() const noexcept { return status.code; }

    qverr_Status status;
};

/// The exception thrown everywhere: what() of both bases is the payload.
class Exception : public virtual ExceptionBase, public virtual std::exception {
public:
    Exception() noexcept = default;
    /// Raises code at site into the fresh status (with its payload).
    Exception(int32_t code, const qverr_ErrorSite* site) noexcept;
    Exception(Exception&& other) noexcept : ExceptionBase(std::move(other)), std::exception() {}
    Exception(const Exception& other) noexcept : ExceptionBase(other), std::exception() {}
    /// Takes over the record's code and payload; the record keeps no buffer.
    explicit Exception(qverr_Status* status) noexcept;
    ~Exception() override;

    const char* what() const noexcept override;
};

/// Raises code at site and throws. A code of 0 throws an exception without code.
[[noreturn]] void raise(int32_t code, const qverr_ErrorSite* site);

/// Raises code at site; when taken, attaches translator and calls fill(payload).
template <class Fill>
[[noreturn]] void raiseWith(int32_t code, const qverr_ErrorSite* site, const char* translator,
                            Fill&& fill) {
    Exception e;
    if (qverr_Status_setCodeWithConstant(&e.status, code, site, nullptr)) {
        std::forward<Fill>(fill)(qvxlator_attachTranslatorName(translator, &e.status));
    }
    throw e;
}

/// Raises code at site with one top-level string member key: text (the fixed
/// debug text of engine and fetch errors, such as "qvsdo_debug") and throws.
[[noreturn]] void raiseWithDebugText(int32_t code, const qverr_ErrorSite* site, const char* key,
                                     const char* text);

/// End-of-scope check: throws the record's error as qverr::Exception unless an
/// exception is already propagating. Always releases the record's buffer.
void throwIfError(qverr_Status* status);

/// A local status record whose scope end calls throwIfError: it only releases
/// the record while any exception propagates.
class ScopeStatus {
public:
    ScopeStatus() noexcept;
    ScopeStatus(const ScopeStatus&) = delete;
    ScopeStatus& operator=(const ScopeStatus&) = delete;
    ~ScopeStatus() noexcept(false);

    qverr_Status* get() noexcept { return &status; }
    operator qverr_Status*() noexcept { return &status; }

    qverr_Status status;
};

} // namespace qverr

namespace atat {

/// Codes and sites of one C API's boundary translation.
struct ExceptionCodes {
    int32_t outOfMemory;
    const qverr_ErrorSite* outOfMemorySite;
    int32_t internalError;
    const qverr_ErrorSite* internalErrorSite;
};

/// Device C API: out of memory 0xBFFF003C, other exceptions 0xBFFA4001.
const ExceptionCodes& deviceApiExceptionCodes() noexcept;
/// Calibration C API: -52000 and -52003.
const ExceptionCodes& calibrationApiExceptionCodes() noexcept;

/// Call inside a catch (...) at a C boundary: converts the exception in flight
/// into the caller's record (which keeps an error it already holds).
void translateException(qverr_Status* status, const ExceptionCodes& codes) noexcept;
/// The device C API's instance.
void translateException(qverr_Status* status) noexcept;

} // namespace atat
