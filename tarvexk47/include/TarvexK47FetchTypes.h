/* Sample types of a fetch and the record that describes each fetched waveform.
 *
 * Plain C: callers pass a data-type code with every fetch and allocate one
 * WaveformInfo per waveform they fetch. */
#ifndef TARVEXK47_FETCH_TYPES_H
#define TARVEXK47_FETCH_TYPES_H

#include <stddef.h>

#include "IviEngine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sample type of a fetch: decides the element size of the caller's sample
 * memory. Waveform i of a fetch of n samples starts at byte i * n * size. */
typedef ViInt32 FetchDataType;

#define TARVEXK47_VAL_FETCH_INT8 1              /* 1 byte per sample */
#define TARVEXK47_VAL_FETCH_INT16 2             /* 2 bytes */
#define TARVEXK47_VAL_FETCH_INT32 4             /* 4 bytes */
#define TARVEXK47_VAL_FETCH_REAL64 8            /* scaled to volts, 8 bytes */
#define TARVEXK47_VAL_FETCH_COMPLEX_INT8 1000   /* I/Q pair of 8-bit integers, 2 bytes */
#define TARVEXK47_VAL_FETCH_COMPLEX_INT16 1001  /* I/Q pair of 16-bit integers, 4 bytes */
#define TARVEXK47_VAL_FETCH_COMPLEX_INT32 1002  /* I/Q pair of 32-bit integers, 8 bytes */
#define TARVEXK47_VAL_FETCH_COMPLEX_REAL64 1003 /* I/Q pair of doubles, 16 bytes */

/* One fetched waveform; the layout is fixed (64 bytes). */
typedef struct WaveformInfo {
    ViReal64 absoluteInitialX; /* first sample on the device's time base, s */
    ViReal64 relativeInitialX; /* first sample relative to the trigger, s */
    ViReal64 xIncrement;       /* time between samples, s */
    ViInt32 actualSamples;     /* samples delivered for this waveform */
    ViInt32 padding;
    ViReal64 offset;    /* volts = raw * gain + offset for integer data */
    ViReal64 gain;      /* volts per code for integer data */
    ViReal64 reserved1; /* passed through unchanged */
    ViReal64 reserved2; /* passed through unchanged */
} WaveformInfo;

#ifdef __cplusplus
}
static_assert(sizeof(WaveformInfo) == 64, "callers allocate 64 bytes per waveform");
static_assert(offsetof(WaveformInfo, absoluteInitialX) == 0);
static_assert(offsetof(WaveformInfo, relativeInitialX) == 8);
static_assert(offsetof(WaveformInfo, xIncrement) == 16);
static_assert(offsetof(WaveformInfo, actualSamples) == 24);
static_assert(offsetof(WaveformInfo, offset) == 32);
static_assert(offsetof(WaveformInfo, gain) == 40);
static_assert(offsetof(WaveformInfo, reserved1) == 48);
static_assert(offsetof(WaveformInfo, reserved2) == 56);
#endif

#endif /* TARVEXK47_FETCH_TYPES_H */
