// The IVI engine as a table of its functions looked up by name in "libivi.so":
// the automatic setup calls the engine through it. One check and one
// forwarding operation per engine function, in the order of
// IVI_ENGINE_FUNCTIONS.
#pragma once

#include <cstddef>

#include "IviEngine.h"
#include "support/status.h"

namespace ivi_wrapper {

enum class Function : std::size_t {
#define IVI_WRAPPER_INDEX(result, name, params, args) name,
    IVI_ENGINE_FUNCTIONS(IVI_WRAPPER_INDEX)
#undef IVI_WRAPPER_INDEX
        count
};
inline constexpr std::size_t kFunctionCount = static_cast<std::size_t>(Function::count);
static_assert(kFunctionCount == 234);

/// The engine's function names in binding order, closed by null.
extern const char* const kFunctionNames[kFunctionCount + 1];

class IVILibraryInterface {
public:
    virtual ~IVILibraryInterface() = default;
#define IVI_WRAPPER_PURE(result, name, params, args)                                               \
    virtual bool name##_isBound() const noexcept = 0;                                              \
    virtual result name params = 0;
    IVI_ENGINE_FUNCTIONS(IVI_WRAPPER_PURE)
#undef IVI_WRAPPER_PURE
};

/// Entries start empty; bindFunctions fills them. The library itself is not
/// kept. An empty entry's forwarding operation calls nothing and answers
/// -52005 (or zero); callers check _isBound first.
class IVILibrary final : public IVILibraryInterface {
public:
    IVILibrary() noexcept = default;
    IVILibrary(const IVILibrary&) = delete;
    IVILibrary& operator=(const IVILibrary&) = delete;

    void** functions() noexcept { return m_functions; }

#define IVI_WRAPPER_OVERRIDE(result, name, params, args)                                           \
    bool name##_isBound() const noexcept override;                                                 \
    result name params override;
    IVI_ENGINE_FUNCTIONS(IVI_WRAPPER_OVERRIDE)
#undef IVI_WRAPPER_OVERRIDE

private:
    void* m_functions[kFunctionCount] = {};
};

/// Binds every engine name (prefix + name + suffix) of the library into
/// functions; see tarvexcommon::bindFunctionTable.
void bindFunctions(void* library, void** functions, qverr_Status* status, const char* prefix,
                   const char* suffix) noexcept;

} // namespace ivi_wrapper
