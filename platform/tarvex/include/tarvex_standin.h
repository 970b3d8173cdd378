/* Control interface of the main driver library stand-in (libtarvex.so).
 *
 * The stand-in exports every function of TarvexFunctions.h. The remote-session
 * hooks answer what the test set and log their calls. The functions the
 * automatic setup calls (and the 64-bit attribute get and set) run the
 * plug-in's TarvexK47_ export of the same suffix, found in the running
 * process, so they act on the same IVI session; they log their calls too. The
 * others log their call and answer 0xBFFA0011. Tests load the copy the code
 * under test loads (dlopen "libtarvex.so"), look these functions up with
 * dlsym, set the hooks' answers, script acquisitions and read the log. None of
 * this exists in the real main driver library. */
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
/* Every later call of the named function ("Tarvex_FreeServer", ...) answers
 * code; a function that runs in the plug-in then no longer does. */
typedef void (*tarvex_standin_setResult_fn)(const char* function, int32_t code);
/* Call log: one line per call, in call order, for example
 * "Tarvex_AllocateServer(\"PXI1Slot2\", 1, ptr)",
 * "Tarvex_RevokeControl(1, &0, 0)"; a null pointer prints as null. Other
 * calls print texts quoted, reals with %g and other pointers as ptr:
 * "Tarvex_ConfigureVertical(1, \"1\", 40, 0, 1, 1, 1)". */
typedef size_t (*tarvex_standin_logSize_fn)(void);
typedef const char* (*tarvex_standin_logLine_fn)(size_t index);

/* Scripted mode: one entry per channel, channel 1 first. A channel with a
 * signal measures amplitude as its maximum (6) and spectral amplitude (1009),
 * -amplitude as its minimum (7) and frequency as its spectral frequency
 * (1008); a channel without one measures 0 everywhere. Acquisitions are
 * counted from 1 as they are initiated: one is complete (status 1, points
 * done 1e9) at once, unless its number is one of the untriggeredCount
 * numbers from untriggeredFirst, whose trigger never comes: those stay at 0
 * points until a software trigger edge. The sample mode (1250106) reads
 * sampleMode. Every other call still runs in the plug-in. Reset ends the
 * mode. */
typedef struct tarvex_standin_ScriptChannel {
    int32_t signal;
    double amplitude;
    double frequency;
} tarvex_standin_ScriptChannel;
typedef void (*tarvex_standin_script_fn)(const tarvex_standin_ScriptChannel* channels,
                                         int32_t count, int32_t untriggeredFirst,
                                         int32_t untriggeredCount, int32_t sampleMode);

#ifdef __cplusplus
}
#endif

#endif /* QV_TARVEX_STANDIN_H */
