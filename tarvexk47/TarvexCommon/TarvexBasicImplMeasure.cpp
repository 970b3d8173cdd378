// Generic measurement operations: until their bodies are written they answer 0xBFFA0011
// without error information.
#include "TarvexCommon/TarvexBasicImpl.h"

namespace tarvexcommon {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define TARVEX_BODY_MEASURE(result, name, params)                                                  \
    result cTarvexBasicImpl::name params {                                                         \
        return IVI_ERROR_FUNCTION_NOT_SUPPORTED;                                                   \
    }
#include "TarvexCommon/scopeOperationBodies.h"
TARVEX_SCOPE_OPERATIONS(TARVEX_DEFINE_BODIES)
#pragma GCC diagnostic pop

} // namespace tarvexcommon
