// Generic measurement operations: until their bodies are written they answer 0xBFFA0011
// without error information; the measurement attributes are none yet, so
// adding them succeeds (a session's attribute table registers without them).
#include <string_view>

#include "TarvexCommon/TarvexBasicImpl.h"

namespace tarvexcommon {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define TARVEX_BODY_MEASURE(result, name, params)                                                  \
    result cTarvexBasicImpl::name params {                                                         \
        return std::string_view(#name) == "addMeasurementAttributes"                               \
                   ? VI_SUCCESS                                                                    \
                   : IVI_ERROR_FUNCTION_NOT_SUPPORTED;                                             \
    }
#include "TarvexCommon/scopeOperationBodies.h"
TARVEX_SCOPE_OPERATIONS(TARVEX_DEFINE_BODIES)
#pragma GCC diagnostic pop

} // namespace tarvexcommon
