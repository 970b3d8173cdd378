// Every engine function of the name table, as a weak definition that only
// logs its call and answers "not supported" (or VI_FALSE, 0, null by its
// result type). The functions the driver stack relies on are defined in the
// other sources of this library, and the linker takes those instead.
#include <type_traits>

#include "CallLog.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

template <class R> R unsupported(const char* function) {
    ivistandin::logCall(function, "...");
    if constexpr (std::is_same_v<R, ViStatus>)
        return IVI_ERROR_FUNCTION_NOT_SUPPORTED;
    else
        return R();
}

} // namespace

#define IVI_STUB(result, name, params)                                                             \
    extern "C" __attribute__((weak)) result name params {                                          \
        return unsupported<result>(#name);                                                         \
    }
IVI_ENGINE_FUNCTIONS(IVI_STUB)
#undef IVI_STUB
