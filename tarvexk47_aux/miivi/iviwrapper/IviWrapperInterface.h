// The auxiliary library reaches the IVI engine only through this interface:
// one virtual operation per engine function it binds, in the order of the
// engine header's function table (IVI_ENGINE_FUNCTIONS), so that the rest of
// the library works with exceptions and can be handed another implementation.
//
// The operations are written at build time from that table
// (scripts/gen-ivi-wrapper). Each is named like its engine function without
// "Ivi_", the leading capitals lower-cased (Ivi_GetAttributeViString gives
// getAttributeViString, Ivi_IOSession gives ioSession, IviScope_InterchangeCheck
// gives iviScope_InterchangeCheck) and takes the engine function's parameters
// after the session (all of them for a function without a session), then
// `ViInt32 noThrow`. Non-zero noThrow hands every status back unchanged.
// Otherwise a negative status throws qverr::Exception (component
// "tarvexk47_aux", translator "mxlator_Tarvex") and a positive one is recorded
// once with Ivi_SetErrorInfo against the wrapped session and returned.
//
// Exceptions to that shape:
// - size queries (getAttributeViString, getNextCoercionString,
//   getAttributeName, getNthLogicalName, getNextInterchangeCheckString,
//   getErrorMessageLocalized) return a positive size unrecorded;
// - pass-through operations (the flag and availability queries, the
//   set-by-user queries, the list disposals, getPtrToSpecialViReal64Value and
//   the class-driver functions) take no noThrow and return the engine's result
//   as it is, whatever its type.
#pragma once

#include "IviEngine.h"

namespace miivi {

class IviWrapperInterface {
public:
    virtual ~IviWrapperInterface() = default;
    /// The wrapped session.
    virtual ViSession getSession() const = 0;

#define QV_IVI_OP(kind, result, operation, engine, params, arguments)                            \
    virtual result operation params = 0;
#include "miivi/iviwrapper/IviWrapperOperations.inc"
#undef QV_IVI_OP

protected:
    IviWrapperInterface() = default;
    IviWrapperInterface(const IviWrapperInterface&) = default;
    IviWrapperInterface& operator=(const IviWrapperInterface&) = default;
};

class IviWrapperFactoryInterface {
public:
    virtual ~IviWrapperFactoryInterface() = default;
    /// A new wrapper of the session, owned by the caller.
    virtual IviWrapperInterface* create(ViSession session) = 0;
};

} // namespace miivi
