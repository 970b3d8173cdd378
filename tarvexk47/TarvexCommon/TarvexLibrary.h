// The main driver library as a table of its functions looked up by name in
// "libtarvex.so": the automatic setup drives the session through it. One check
// and one forwarding operation per function, in the order of TARVEX_FUNCTIONS.
#pragma once

#include <cstddef>

#include "TarvexFunctions.h"
#include "support/status.h"

namespace tarvex_wrapper {

enum class Function : std::size_t {
#define TARVEX_WRAPPER_INDEX(result, name, params, args) name,
    TARVEX_FUNCTIONS(TARVEX_WRAPPER_INDEX)
#undef TARVEX_WRAPPER_INDEX
        count
};
inline constexpr std::size_t kFunctionCount = static_cast<std::size_t>(Function::count);
static_assert(kFunctionCount == 187);

/// The main driver's function names in binding order, closed by null.
extern const char* const kFunctionNames[kFunctionCount + 1];

class TarvexLibraryInterface {
public:
    virtual ~TarvexLibraryInterface() = default;
#define TARVEX_WRAPPER_PURE(result, name, params, args)                                            \
    virtual bool name##_isBound() const noexcept = 0;                                              \
    virtual result name params = 0;
    TARVEX_FUNCTIONS(TARVEX_WRAPPER_PURE)
#undef TARVEX_WRAPPER_PURE
};

/// Entries start empty; bindFunctions fills them. The library itself is not
/// kept. An empty entry's forwarding operation calls nothing and answers
/// -52005 (or zero); callers check _isBound first.
class TarvexLibrary final : public TarvexLibraryInterface {
public:
    TarvexLibrary() noexcept = default;
    TarvexLibrary(const TarvexLibrary&) = delete;
    TarvexLibrary& operator=(const TarvexLibrary&) = delete;

    void** functions() noexcept { return m_functions; }

#define TARVEX_WRAPPER_OVERRIDE(result, name, params, args)                                        \
    bool name##_isBound() const noexcept override;                                                 \
    result name params override;
    TARVEX_FUNCTIONS(TARVEX_WRAPPER_OVERRIDE)
#undef TARVEX_WRAPPER_OVERRIDE

private:
    void* m_functions[kFunctionCount] = {};
};

/// Binds every main-driver name (prefix + name + suffix) of the library into
/// functions; see tarvexcommon::bindFunctionTable.
void bindFunctions(void* library, void** functions, qverr_Status* status, const char* prefix,
                   const char* suffix) noexcept;

} // namespace tarvex_wrapper
