/*
 * Expands the IVI_ENGINE_FUNCTIONS list into a name table and into forwarding methods that call
 * through the pointers bindFunctions has stored.
 */
#include "TarvexCommon/IVILibrary.h"

#include "TarvexCommon/FunctionBinding.h"

namespace ivi_wrapper {

const char* const kFunctionNames[kFunctionCount + 1] = {
#define IVI_WRAPPER_NAME(result, name, params, args) #name,
    IVI_ENGINE_FUNCTIONS(IVI_WRAPPER_NAME)
#undef IVI_WRAPPER_NAME
        nullptr};

// Function's enumerators come from the same list as the names and these methods, so index, name
// and signature stay in step when the list changes. The _isBound test reads the very entry the
// call uses.
#define IVI_WRAPPER_DEFINE(result, name, params, args)                                             \
    bool IVILibrary::name##_isBound() const noexcept {                                             \
        return m_functions[static_cast<std::size_t>(Function::name)] != nullptr;                   \
    }                                                                                              \
    result IVILibrary::name params {                                                               \
        using Fn = result(*) params;                                                               \
        return tarvexcommon::boundOrRefusing(                                                      \
            m_functions[static_cast<std::size_t>(Function::name)], Fn{}) args;                     \
    }
IVI_ENGINE_FUNCTIONS(IVI_WRAPPER_DEFINE)
#undef IVI_WRAPPER_DEFINE

void bindFunctions(void* library, void** functions, qverr_Status* status, const char* prefix,
                   const char* suffix) noexcept {
    // The array must have room for kFunctionCount entries, as IVILibrary::functions() has.
    tarvexcommon::bindFunctionTable(library, kFunctionNames, functions, status, prefix, suffix);
}

} // namespace ivi_wrapper
