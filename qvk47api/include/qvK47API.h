/// Device C API of libqvk47api.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QVK47API_EXPORT __attribute__((visibility("default")))
#else
#define QVK47API_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct qverr_Status;

/// Buffer callback of a status record: (record, requested capacity) -> success.
/// Capacity 0 frees the buffer. A request not above the capacity changes
/// nothing; a larger one moves the text into a buffer of at least that many
/// bytes laid out as text, terminator, zero bytes and 'J' in the last byte.
typedef bool (*qverr_ReallocateFn)(struct qverr_Status* status, int32_t capacity);

/// The status record every function reports through: a code and a JSON
/// payload that says what failed, where, and what the translator needs.
/// The owner initialises it (code 0, capacity 0, its reallocate callback, no
/// buffer) and frees the payload through reallocate with capacity 0.
typedef struct qverr_Status {
    int32_t code;       ///< 0 success, > 0 warning, < 0 error
    uint32_t capacity;  ///< bytes in json, 0 when there is no buffer
    qverr_ReallocateFn reallocate;
    char* json;         ///< the payload ("{}" when empty) or null
} qverr_Status;

/// Caller-supplied allocator: (previous, size, context, status) -> memory.
/// Translators pass a null previous pointer and the text length plus 1; the
/// returned text belongs to the caller.
typedef void* (*qvxlator_AllocateFn)(void* previous, size_t size, void* context,
                                     qverr_Status* status);

/// An error translator: explains status codes and renders error payloads.
typedef struct qvxlator_Translator qvxlator_Translator;

struct qvxlator_Translator {
    int32_t version; ///< always qvxlator_kVersion
    void (*destroy)(qvxlator_Translator* translator);
    /// The description of a code. Language-and-ADE: bits 0-7 language index
    /// (0 English, 1 French, 2 German, 3 Japanese, 4 Korean, 5 Simplified
    /// Chinese), bits 8-11 ADE index.
    char* (*getStaticDesc)(qvxlator_Translator* translator, int32_t code, uint32_t languageAndAde,
                           qvxlator_AllocateFn allocate, void* allocateContext,
                           qverr_Status* status);
    /// The payload rendered as JSON ("json1"): {"dynamic":[...],"debug":[...]},
    /// entries {"type","key","value"}. Null in translators that render no payloads.
    char* (*getDynamicDesc)(qvxlator_Translator* translator, const char* payload,
                            uint32_t languageAndAde, const char* format,
                            qvxlator_AllocateFn allocate, void* allocateContext,
                            qverr_Status* status);
    struct lua_State* luaState; ///< script translators only; not for callers
};

enum { qvxlator_kVersion = 32 };

/// Creates the library's translator of that exact name ("mxlator_qvK47API");
/// release it through its destroy. The library chooses the translator's
/// settings; registrationInfo is only quoted in the error. Null with -52005
/// when no translator has that name; null at once when the status holds an
/// error or is null.
QVK47API_EXPORT qvxlator_Translator* qvxlator_exported_create(const char* name,
                                                              const char* registrationInfo,
                                                              qverr_Status* status);

#ifdef __cplusplus
} // extern "C"
#endif
