// Error translators: plain objects that explain a status code (static
// description) and render an error payload in a language (dynamic description).
// Created by name through the registration lists; released through `destroy`.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The translator object and the caller's allocator are public (qvK47API.h).
#include "support/status.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Copies LENGTH bytes of text and a terminator into memory from the caller's
/// allocator; null when the allocation fails, and null with -52005 in the status
/// without an allocator.
char* qvxlator_copyForCaller(const char* text, size_t length, qvxlator_AllocateFn allocate,
                             void* context, qverr_Status* status);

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
