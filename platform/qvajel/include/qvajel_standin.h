/* Control interface of the synchronisation library stand-in (libqvajel.so).
 *
 * Tests load the stand-in (dlopen, the same copy the code under test loads by
 * name), look these functions up with dlsym and use them to serve reference
 * timestamps, inject failures or warnings, read the call log and reach the
 * function blocks a session registered, to call its tables as the real
 * library would. None of this exists in the real library.
 *
 * Call log: one line per library call, in call order, for example
 *   qvajel_registerSession(9, 0x01000000, 0x01000000, null)
 *   qvajel_registerSessionGetKey(0x01000000, 0x01000000, null) -> 7
 *   qvajel_unregisterSession(9)
 *   qvajel_getRefTimestamp(5, 0)
 * The last argument before the status (reserved, null in every call of the
 * device library) prints as null or ptr. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every registration, timestamp, injection and log line; the next
 * key handed out is 1. */
typedef void (*qvajel_standin_reset_fn)(void);
/* The next `skip` calls of the function pass, the `times` calls after them
 * (negative: all later calls) report `code`. A negative code fails the call
 * without effect (a registration is not kept; registerSessionGetKey still
 * returns the key it would have given); a positive code is a warning reported
 * after the call did its work. */
typedef void (*qvajel_standin_inject_fn)(const char* function, int32_t code, int32_t skip,
                                         int32_t times);
typedef size_t (*qvajel_standin_logSize_fn)(void);
typedef const char* (*qvajel_standin_logLine_fn)(size_t index);
typedef void (*qvajel_standin_clearLog_fn)(void);
/* qvajel_getRefTimestamp(key, record) then writes the two 64-bit values into
 * its two outputs and returns 1 (without an entry it returns 0). */
typedef void (*qvajel_standin_setRefTimestamp_fn)(uint32_t key, uint32_t record,
                                                  uint64_t numerator, uint64_t denominator);
/* Number of registered sessions. */
typedef int32_t (*qvajel_standin_sessionCount_fn)(void);
/* Copies of the 80-byte session block and the 48-byte extension block the
 * session registered under `key`; 0 (and nulls) when none is registered. The
 * pointers stay valid until the session is unregistered or the stand-in reset. */
typedef int32_t (*qvajel_standin_sessionBlocks_fn)(uint32_t key, const void** block,
                                                   const void** extension);

#ifdef __cplusplus
}
#endif
