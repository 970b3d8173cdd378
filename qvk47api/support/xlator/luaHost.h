// The script translator: a translator object that runs the library's embedded
// Lua 5.1 scripts in an interpreter of its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "support/status.h"
#include "support/xlator/translator.h"

/// One embedded script: file name ("mxlator.lua") and its text.
struct qvxlatorlua_EmbeddedScript {
    const char* fileName;
    const char* text;
    size_t size;
};

/// Sets the scripts that every script translator of this library preloads, in
/// preload order. Called once by the library's registrations at load time.
void qvxlatorlua_setEmbeddedScripts(const qvxlatorlua_EmbeddedScript* scripts, size_t count);

/// Fills the object and builds its interpreter: libraries, preloaded scripts
/// and the glue's set-up with (name, registration info). On failure the status
/// holds the error and the object has no interpreter.
void qvxlatorlua_initTranslator(qvxlator_Translator* translator, const char* name,
                                const char* registrationInfo, qverr_Status* status);

/// Closes the interpreter and frees the object; null is ignored.
extern "C" void qvxlatorlua_destroyTranslator(qvxlator_Translator* translator);

extern "C" char* qvxlatorlua_getStaticDesc(qvxlator_Translator* translator, int32_t code,
                                           uint32_t languageAndAde, qvxlator_AllocateFn allocate,
                                           void* allocateContext, qverr_Status* status);

extern "C" char* qvxlatorlua_getDynamicDesc(qvxlator_Translator* translator, const char* payload,
                                            uint32_t languageAndAde, const char* format,
                                            qvxlator_AllocateFn allocate, void* allocateContext,
                                            qverr_Status* status);

/// Compiles every embedded script into package.preload under its file name less
/// the extension. A script that does not compile is reported on standard error
/// and skipped; the step then fails with -52003.
void qvxlatorlua_preloadEmbeddedModules(lua_State* L, qverr_Status* status);

/// A Lua number as a signed 64-bit integer: truncated toward zero, saturating
/// at the ends of the range; NaN is 0.
int64_t qvxlatorlua_toInt64(double n);

/// Opener of the "stdint" module (u64 and i64 values).
extern "C" int qvxlatorlua_openStdint(lua_State* L);

/// Opener of the native library "qvxlatorluautils" for the scripts.
extern "C" int qvxlatorlua_openUtils(lua_State* L);

/// The translator created for "mxlator_..." names: the script translator whose
/// interpreter also knows `qvmxl_unmapErrorCode`.
extern "C" qvxlator_Translator*
qvmxl_createTranslator(const char* name, const char* registrationInfo, qverr_Status* status);

void qvmxl_initTranslator(qvxlator_Translator* translator, const char* name,
                          const char* registrationInfo, qverr_Status* status);

/// The inverse of a library's status-code mapping: gives back the code an
/// error was raised with, so that the scripts look up the original code.
typedef int32_t (*qvmxl_UnmapErrorCodeFn)(int32_t code);

/// Binds `qvmxl_unmapErrorCode` of the translators this library creates from
/// then on; null restores the identity, which is the binding of every library
/// that maps no codes. Called at load by the library that maps codes.
void qvmxl_setUnmapErrorCode(qvmxl_UnmapErrorCodeFn unmap);
