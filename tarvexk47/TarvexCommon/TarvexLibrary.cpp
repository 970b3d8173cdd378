/*
 * Expands the single list TARVEX_FUNCTIONS into the name table and into the members of
 * TarvexLibrary, so that a function's place among the names, its Function value and its slot in
 * m_functions are the same number. bindFunctions must have filled the slots before a forwarding
 * call can reach the driver.
 */
#include "TarvexCommon/TarvexLibrary.h"

#include "TarvexCommon/FunctionBinding.h"

namespace tarvex_wrapper {

const char* const kFunctionNames[kFunctionCount + 1] = {
#define TARVEX_WRAPPER_NAME(result, name, params, args) #name,
    TARVEX_FUNCTIONS(TARVEX_WRAPPER_NAME)
#undef TARVEX_WRAPPER_NAME
        nullptr};

// Fn{} is a null pointer of the function's exact type, which gives boundOrRefusing the signature
// behind the untyped slot; the trailing args then call whatever it returns.
#define TARVEX_WRAPPER_DEFINE(result, name, params, args)                                          \
    bool TarvexLibrary::name##_isBound() const noexcept {                                          \
        return m_functions[static_cast<std::size_t>(Function::name)] != nullptr;                   \
    }                                                                                              \
    result TarvexLibrary::name params {                                                            \
        using Fn = result(*) params;                                                               \
        return tarvexcommon::boundOrRefusing(                                                      \
            m_functions[static_cast<std::size_t>(Function::name)], Fn{}) args;                     \
    }
TARVEX_FUNCTIONS(TARVEX_WRAPPER_DEFINE)
#undef TARVEX_WRAPPER_DEFINE

void bindFunctions(void* library, void** functions, qverr_Status* status, const char* prefix,
                   const char* suffix) noexcept {
    tarvexcommon::bindFunctionTable(library, kFunctionNames, functions, status, prefix, suffix);
}

} // namespace tarvex_wrapper
