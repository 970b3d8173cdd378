// Every engine function of the name table, as a weak definition that only
// logs its call and answers "not supported" (or VI_FALSE, 0, null by its
// result type). The functions the driver stack relies on are defined in the
// other sources of this library, and the linker takes those instead.
#include <type_traits>

#include "CallLog.h"
#include "Engine.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

// Stands for a session where a stub has no parameter `vi`: inside a stub,
// `vi` names its session parameter when it has one, else this.
struct NoSession {};
[[maybe_unused]] constexpr NoSession vi{};

ViSession sessionOf(ViSession session) {
    return session;
}
ViSession sessionOf(NoSession) {
    return 0; // the process
}

template <class R> R unsupported(const char* function, ViSession session) {
    ivistandin::logCall(function, "...");
    if constexpr (std::is_same_v<R, ViStatus>) {
        // A failure like any other: its error information is recorded.
        ivistandin::Engine::get().setErrorInfo(session, false, IVI_ERROR_FUNCTION_NOT_SUPPORTED, 0,
                                               nullptr);
        return IVI_ERROR_FUNCTION_NOT_SUPPORTED;
    } else {
        return R();
    }
}

} // namespace

#define IVI_STUB(result, name, params, args)                                                       \
    extern "C" __attribute__((weak)) result name params {                                          \
        return unsupported<result>(#name, sessionOf(vi));                                          \
    }
IVI_ENGINE_FUNCTIONS(IVI_STUB)
#undef IVI_STUB
