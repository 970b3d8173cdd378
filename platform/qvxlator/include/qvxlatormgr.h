/* Interface of the translator manager library (libqvxlator.so.1) as the
 * translator client of the driver plug-in uses it: it hands out translators
 * that the process does not register itself, by name, inside a manager
 * session. Our own header; the client loads the library by name and binds the
 * four functions below, so nothing links against it.
 *
 * - qvxlatormgr_createSession: a non-zero session handle, or 0 with the
 *   failure in the status record.
 * - qvxlatormgr_createXlator: the translator of that name (the object layout
 *   of support/xlator/translator.h), or null with the failure in the status.
 *   The flags argument is 0; no flag is defined.
 * - qvxlatormgr_destroyXlator: releases a translator of that session.
 * - qvxlatormgr_destroySession: releases the session and every translator of
 *   it that is still alive.
 */
#ifndef QV_XLATORMGR_H
#define QV_XLATORMGR_H

#include <stdint.h>

#include "support/status.h"
#include "support/xlator/translator.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t (*qvxlatormgr_CreateSessionFn)(qverr_Status* status);
typedef void (*qvxlatormgr_DestroySessionFn)(uint64_t session);
typedef qvxlator_Translator* (*qvxlatormgr_CreateXlatorFn)(uint64_t session, const char* name,
                                                           qverr_Status* status, uint32_t flags);
typedef void (*qvxlatormgr_DestroyXlatorFn)(uint64_t session, qvxlator_Translator* translator);

/* File name under which the client loads the library. */
#define QVXLATORMGR_LIBRARY "libqvxlator.so.1"

#ifdef __cplusplus
}
#endif

#endif /* QV_XLATORMGR_H */
