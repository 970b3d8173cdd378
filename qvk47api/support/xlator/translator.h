// Error translators: plain objects that explain a status code (static
// description) and render an error payload in a language (dynamic description).
// Created by name through the registration lists; released through `destroy`.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "support/status.h"

struct lua_State;

#ifdef __cplusplus
extern "C" {
#endif

/// Caller-supplied allocator: (previous, size, context, status) -> memory.
/// Translators pass a null previous pointer and the text length plus 1; the
/// returned text belongs to the caller.
typedef void* (*qvxlator_AllocateFn)(void* previous, size_t size, void* context,
                                     qverr_Status* status);

/// Copies LENGTH bytes of text and a terminator into memory from the caller's
/// allocator; null without an allocator or when the allocation fails.
char* qvxlator_copyForCaller(const char* text, size_t length, qvxlator_AllocateFn allocate,
                             void* context, qverr_Status* status);

typedef struct qvxlator_Translator qvxlator_Translator;

struct qvxlator_Translator {
    int32_t version; ///< always qvxlator_kVersion
    void (*destroy)(qvxlator_Translator* translator);
    /// Language-and-ADE: bits 0-7 language index, bits 8-11 ADE index.
    char* (*getStaticDesc)(qvxlator_Translator* translator, int32_t code, uint32_t languageAndAde,
                           qvxlator_AllocateFn allocate, void* allocateContext,
                           qverr_Status* status);
    /// Null in translators that render no payloads.
    char* (*getDynamicDesc)(qvxlator_Translator* translator, const char* payload,
                            uint32_t languageAndAde, const char* format,
                            qvxlator_AllocateFn allocate, void* allocateContext,
                            qverr_Status* status);
    lua_State* luaState; ///< script translators only
};

enum { qvxlator_kVersion = 32 };

/// Creator of a registered translator: (name, registration info JSON, status).
typedef qvxlator_Translator* (*qvxlator_CreateFn)(const char* name, const char* registrationInfo,
                                                  qverr_Status* status);

/// "English", "French", "German", "Japanese", "Korean", "ChineseS" for 0-5; null otherwise.
const char* qvxlator_languageName(uint32_t language);

/// The default translator: one static object that reads error files only.
qvxlator_Translator* qvxlator_createDefaultTranslator(const char* name,
                                                      const char* registrationInfo,
                                                      qverr_Status* status);

char* qvxlator_defaultGetStaticDesc(qvxlator_Translator* translator, int32_t code,
                                    uint32_t languageAndAde, qvxlator_AllocateFn allocate,
                                    void* allocateContext, qverr_Status* status);

#ifdef __cplusplus
} // extern "C"
#endif
