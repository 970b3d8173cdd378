/*
 * Generates the wrapper's engine operations from the list in IviWrapperOperations.inc. An entry's
 * kind selects the body that calls the engine and decides what becomes of its result: checked as a
 * status, checked as a size, or returned untouched. Negative results turn into exceptions through
 * one shared function, unless noThrow is set.
 */
#include "miivi/iviwrapper/IviWrapper.h"

#include "support/errorCodes.h"
#include "support/exception.h"

namespace miivi {
namespace {

constexpr char kWrapperSource[] = "miivi/iviwrapper/IviWrapper";

[[noreturn]] void raiseEngineError(ViStatus status, const qverr_ErrorSite* site) {
    // The engine's code as it is: no mapping, no ordered data.
    qverr::raiseWith(status, site, qverr::kTranslatorTarvex, [](qverr::ErrorPayload) {});
}

} // namespace

// A warning counts against the wrapped session also for functions that take
// none; its recording is not looked at.
#define QV_IVI_RULE_STANDARD                                                                       \
    if (noThrow == 0) {                                                                            \
        if (status < 0)                                                                            \
            raiseEngineError(status, &site);                                                       \
        if (status > 0)                                                                            \
            static_cast<void>(::Ivi_SetErrorInfo(vi_, VI_FALSE, status, 0, VI_NULL));              \
    }                                                                                              \
    return status;

// A positive result is a size, never recorded.
#define QV_IVI_RULE_SIZE                                                                           \
    if (noThrow == 0 && status < 0)                                                                \
        raiseEngineError(status, &site);                                                           \
    return status;

// The site is static because its address goes into the raise, which leaves the function. __LINE__
// is taken where the operation expands, so it counts lines of the .inc list, not of this file.
// With noThrow 0, status 5 is recorded and returned, and -5 throws; with noThrow 1 both are just
// returned.
#define QV_IVI_BODY_STANDARD(result, engine, arguments)                                            \
    static constexpr qverr_ErrorSite site{kWrapperSource, __LINE__, QV_COMPONENT_NAME, "error"};   \
    const ViStatus status = ::engine arguments;                                                    \
    QV_IVI_RULE_STANDARD
// A result of 4 means four bytes needed; under the standard rule it would be recorded as a
// warning.
#define QV_IVI_BODY_SIZE(result, engine, arguments)                                                \
    static constexpr qverr_ErrorSite site{kWrapperSource, __LINE__, QV_COMPONENT_NAME, "error"};   \
    const ViStatus status = ::engine arguments;                                                    \
    QV_IVI_RULE_SIZE
// Uses neither status nor noThrow, so it also fits results that are not a ViStatus.
#define QV_IVI_BODY_PASS(result, engine, arguments) return ::engine arguments;

// The kind is pasted into the macro name, so an entry with an unknown kind does not compile.
#define QV_IVI_OP(kind, result, operation, engine, params, arguments)                            \
    result IviWrapper::operation params { QV_IVI_BODY_##kind(result, engine, arguments) }
#include "miivi/iviwrapper/IviWrapperOperations.inc"
#undef QV_IVI_OP

// The caller deletes the result through the interface, whose destructor is virtual; the session
// itself stays open.
IviWrapperInterface* IviWrapperFactory::create(ViSession session) { return new IviWrapper(session); }

} // namespace miivi
