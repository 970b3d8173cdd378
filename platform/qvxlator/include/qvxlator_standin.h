/* Control interface of the translator manager stand-in (libqvxlator.so.1).
 *
 * The stand-in hands out the translators that other libraries of the process
 * export by name: "mxlator_qvK47API" through qvxlator_exported_create of
 * libqvk47api.so. Tests load the stand-in themselves (dlopen, which also keeps
 * its state while clients load and unload it), look these functions up with
 * dlsym, inject failures and read the call log. None of this exists in a real
 * translator manager. */
#ifndef QV_XLATOR_STANDIN_H
#define QV_XLATOR_STANDIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every session (destroying its translators), injection and log line;
 * numbering starts again at m1 and t1. */
typedef void (*qvxlator_standin_reset_fn)(void);
/* The next `skip` calls of the function ("qvxlatormgr_createSession" or
 * "qvxlatormgr_createXlator") pass, the `times` calls after them (negative:
 * all later calls) fail with `code`, which must be negative. */
typedef void (*qvxlator_standin_inject_fn)(const char* function, int32_t code, int32_t skip,
                                           int32_t times);
/* Call log, one line per call, for example "qvxlatormgr_createXlator(m1,
 * \"mxlator_qvK47API\", 0)"; sessions print as m<n>, translators as t<n>. */
typedef size_t (*qvxlator_standin_logSize_fn)(void);
typedef const char* (*qvxlator_standin_logLine_fn)(size_t index);
/* Live manager sessions, and translators handed out and not yet destroyed. */
typedef int32_t (*qvxlator_standin_liveSessions_fn)(void);
typedef int32_t (*qvxlator_standin_liveTranslators_fn)(void);

#ifdef __cplusplus
}
#endif

#endif /* QV_XLATOR_STANDIN_H */
