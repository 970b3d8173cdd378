/* Control interface of the IVI engine stand-in (libivi.so).
 *
 * Tests link the stand-in (or find these functions with dlsym in the copy
 * that is already loaded) to steer the logical-name table, inject failures or
 * warnings into single engine functions and read the log of every engine
 * call. None of this exists in a real IVI engine.
 *
 * The stand-in implements the engine functions the driver stack relies on as
 * IviEngine.h describes them; every other engine function only logs its call
 * and answers IVI_ERROR_FUNCTION_NOT_SUPPORTED (0xBFFA0011), VI_FALSE, 0 or a
 * null pointer, by its result type; a failure is recorded as error
 * information of its session parameter vi (the process when it has none).
 *
 * Call log: one line per engine call, in call order, written when the call
 * starts, for example
 *   Ivi_SpecificDriverNew("Tarvex", "Simulate=1", out)
 *   Ivi_SetAttributeViInt32(1, "0", 1250003, 0x1, 5)
 *   Ivi_SetErrorInfo(1, 0, 0xBFFA0011, 0, null)
 *   Ivi_LockSession(1, &0)
 * Sessions, attribute ids and integers print in decimal, statuses and the
 * primary and secondary codes as 0x%08X (0 as 0), flags as 0x%X, reals with
 * 17 significant digits, texts in double quotes, null pointers as null,
 * output pointers as out, other pointers as ptr, a ViBoolean pointer as &
 * followed by the value it points to. Calls that the engine makes itself
 * (callbacks, its own error recording) are not logged; functions that only
 * log print (...) as their arguments. The log keeps the most recent lines,
 * about 1 MiB of text: older lines are dropped first, so a long-running host
 * stays in flat memory.
 */
#ifndef QV_IVI_STANDIN_H
#define QV_IVI_STANDIN_H

#include <stddef.h>
#include <stdint.h>

#include "IviEngine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Disposes of every session and forgets the logical names, the process's
 * error information, every injection and the log. */
IVI_ENGINE_API void ivi_standin_reset(void);

/* The next `skip` calls of the named engine function pass, the `times` calls
 * after them (negative: all later calls) report `code`. A negative code fails
 * the call before it does anything (the failure is recorded as error
 * information like any other); a positive code is a warning returned after
 * the call did its work. A later injection for the same function replaces
 * the earlier one. Functions whose result is not a status ignore injections. */
IVI_ENGINE_API void ivi_standin_inject(const char* function, ViStatus code, int32_t skip,
                                       int32_t times);

/* The call log (see above). A line stays valid until the log is cleared or
 * the line is dropped. */
IVI_ENGINE_API size_t ivi_standin_logSize(void);
IVI_ENGINE_API const char* ivi_standin_logLine(size_t index);
IVI_ENGINE_API void ivi_standin_clearLog(void);
/* Turns the call log off (0) or on again; injections apply either way. For
 * benchmarks: the log is the stand-in's own cost, no part of an engine's. */
IVI_ENGINE_API void ivi_standin_setLogging(int on);

/* Adds or replaces a logical name: Ivi_GetInfoFromResourceName resolves it to
 * `resourceName` and to `optionString` followed by "," and the caller's
 * option string (the caller's entries come later and so win). */
IVI_ENGINE_API void ivi_standin_addLogicalName(const char* logicalName, const char* resourceName,
                                               const char* optionString);

/* Number of sessions that exist (created and not disposed). */
IVI_ENGINE_API int32_t ivi_standin_sessionCount(void);

/* How many times the session's lock is held (by whichever thread); -1 for a
 * handle that names no session. */
IVI_ENGINE_API int32_t ivi_standin_lockCount(ViSession vi);

/* Calls `hook(vi, context)` on each thread that writes the attribute records
 * of session vi (values, caches, flags, callbacks, repeated capabilities),
 * once they are marked as being changed and before they change; null: none.
 * A hook that waits keeps its thread inside the write: a process forked
 * meanwhile finds the session's records left half changed. */
IVI_ENGINE_API void ivi_standin_setRecordWriteHook(void (*hook)(ViSession vi, void* context),
                                                   void* context);

#ifdef __cplusplus
}
#endif

#endif /* QV_IVI_STANDIN_H */
