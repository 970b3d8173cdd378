/* Control interface of the main driver library stand-in (libtarvex.so).
 *
 * The stand-in exports the remote-session hooks the plug-in binds. Tests load
 * the copy the code under test loads (dlopen "libtarvex.so"), look these
 * functions up with dlsym, set the hooks' answers and read the log of every
 * hook call. None of this exists in the real main driver library. */
#ifndef QV_TARVEX_STANDIN_H
#define QV_TARVEX_STANDIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The hooks as the plug-in calls them. */
typedef int32_t (*Tarvex_AllocateServer_fn)(const char* allocationText, uint32_t vi,
                                            void* argument);
typedef int32_t (*Tarvex_FreeServer_fn)(uint32_t vi);
typedef int32_t (*Tarvex_RevokeControl_fn)(uint32_t vi, uint16_t* revoked, int32_t reserved);

/* Forgets the answers and the log: every hook answers 0 again. */
typedef void (*tarvex_standin_reset_fn)(void);
/* Every later call of the named hook ("Tarvex_FreeServer", ...) answers code. */
typedef void (*tarvex_standin_setResult_fn)(const char* function, int32_t code);
/* Call log: one line per hook call, in call order, for example
 * "Tarvex_AllocateServer(\"PXI1Slot2\", 1, ptr)",
 * "Tarvex_RevokeControl(1, &0, 0)"; a null pointer prints as null. */
typedef size_t (*tarvex_standin_logSize_fn)(void);
typedef const char* (*tarvex_standin_logLine_fn)(size_t index);

#ifdef __cplusplus
}
#endif

#endif /* QV_TARVEX_STANDIN_H */
