// The operations of a driver session object, without data: one virtual
// operation per exported scope function plus the internal hooks, in the slot
// order of ScopeOperations.h.
#pragma once

#include "TarvexCommon/ScopeOperations.h"

namespace tarvexcommon {

class cTarvexBase {
public:
    virtual ~cTarvexBase() = default;

#define TARVEX_DECLARE_OPERATION(group, result, name, params, args) virtual result name params = 0;
    TARVEX_SCOPE_OPERATIONS(TARVEX_DECLARE_OPERATION)
#undef TARVEX_DECLARE_OPERATION
};

} // namespace tarvexcommon
