/* Entry points for the graphical programming environment.
 *
 * Plain C; include TarvexK47.h, which includes this header.
 *
 * The host owns its data as resizable memory handles, clusters and waveform
 * objects; these functions size the host's handles, write the waveform
 * information in the host's field order and convert times into the host's
 * 128-bit time format. Every function holds the session lock, checks the
 * remote-session privilege and takes the driver session object, as the plain
 * exports do; the time-out (seconds) is always the last argument.
 *
 * Host handles are resized only through the host's DSSetHandleSize and read
 * through DSGetHandleSize; DSNewHandle and DSDisposeHandle create and free the
 * handles the functions own. They are found in the running program; a
 * function that needs one the program lacks fails with -52005 naming it.
 *
 * Host handle block layouts: one 32-bit element count per dimension, then the
 * elements. Arrays of GxWaveformInfo and of TarvexK47_GxWaveformCluster
 * start their elements at offset 8 (counts padded to 8 bytes). */
#ifndef TARVEXK47_GX_H
#define TARVEXK47_GX_H

#include <stddef.h>

#include "IviEngine.h"
#include "TarvexK47FetchTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A host handle: a pointer to the host's pointer to a block. */
typedef void** TarvexK47_GxHandle;

/* The host's form of WaveformInfo (64 bytes): the count comes first. */
typedef struct GxWaveformInfo {
    ViInt32 actualSamples;
    ViInt32 padding; /* never written */
    ViReal64 absoluteInitialX;
    ViReal64 relativeInitialX;
    ViReal64 xIncrement;
    ViReal64 offset;
    ViReal64 gain;
    ViReal64 reserved1;
    ViReal64 reserved2;
} GxWaveformInfo;

/* A waveform cluster: t0, dt and a 1-D sample handle (elements at offset 8). */
typedef struct TarvexK47_GxWaveformCluster {
    ViReal64 x0;
    ViReal64 dx;
    TarvexK47_GxHandle samples;
} TarvexK47_GxWaveformCluster;

/* ---- measurements, passed to the session object unchanged ---- */
TARVEXK47_EXPORT ViStatus TarvexK47_GxSingleReadMeasurement(ViSession vi, ViConstString channel,
                                                            ViInt32 measFunction, ViReal64* result,
                                                            ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxSingleFetchMeasurement(ViSession vi, ViConstString channel,
                                                             ViInt32 measFunction, ViReal64* result,
                                                             ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxSingleFetchMeasurementStats(
    ViSession vi, ViConstString channel, ViInt32 measFunction, ViReal64* result, ViReal64* mean,
    ViReal64* stdev, ViReal64* min, ViReal64* max, ViInt32* count, ViReal64 timeout);

/* ---- generic fetch and read: the waveform values in the order of
   GxWaveformInfo; the two reserved outputs read 0 where not null ---- */
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetch(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX,
    ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1,
    ViReal64* reserved2, ViAddr data, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericRead(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX,
    ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1,
    ViReal64* reserved2, ViAddr data, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetch(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[],
    ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64* reserved1,
    ViReal64* reserved2, ViAddr data, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiRead(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[],
    ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64* reserved1,
    ViReal64* reserved2, ViAddr data, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchArrayMeasurement(
    ViSession vi, ViConstString channel, ViInt32 arrayMeasFunction, ViInt32 capacity,
    ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX,
    ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1,
    ViReal64* reserved2, ViReal64 buffer[], ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchArrayMeasurement(
    ViSession vi, ViConstString channelList, ViInt32 arrayMeasFunction, ViInt32 capacity,
    ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[],
    ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64* reserved1,
    ViReal64* reserved2, ViReal64 buffer[], ViReal64 timeout);

/* ---- self-allocating fetches: the sample handle is grown to the fetch
   (1-D, 2-D: waveforms x samples, 3-D: records x waveforms per record x
   samples); data types 1, 2, 4, 1000, 1001, 1002 (elements after the
   counts) and 8, 1003 (elements aligned for doubles), others 0xBFFA4001.
   numSamples -1 fetches the actual record length. ---- */
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchSelfAlloc(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    GxWaveformInfo* waveformInfo, TarvexK47_GxHandle samples, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchSelfAlloc(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    TarvexK47_GxHandle waveformInfo, TarvexK47_GxHandle samples, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchSelfAlloc3D(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    TarvexK47_GxHandle waveformInfo, TarvexK47_GxHandle samples, ViReal64 timeout);

/* ---- cluster fetches and reads (unused: not read); a data type with bit
   0x10000 set fails with -1 ---- */
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchCluster(ViSession vi, ViConstString channelList,
                                                          ViInt32 numSamples,
                                                          FetchDataType dataType, ViInt32 unused,
                                                          GxWaveformInfo* waveformInfo,
                                                          TarvexK47_GxWaveformCluster* cluster,
                                                          ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchCluster(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 unused, TarvexK47_GxHandle waveformInfo, TarvexK47_GxHandle clusters, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericReadCluster(ViSession vi, ViConstString channelList,
                                                         ViInt32 numSamples, FetchDataType dataType,
                                                         ViInt32 unused,
                                                         GxWaveformInfo* waveformInfo,
                                                         TarvexK47_GxWaveformCluster* cluster,
                                                         ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiReadCluster(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 unused, TarvexK47_GxHandle waveformInfo, TarvexK47_GxHandle clusters, ViReal64 timeout);

/* ---- direct-memory fetches: this family has none (0xBFFA0011) ---- */
TARVEXK47_EXPORT ViStatus TarvexK47_GxDirectDMAFetchBinary(ViSession vi, ViConstString channelList,
                                                           ViInt32 numSamples, ViInt32 value,
                                                           ViAddr samples,
                                                           GxWaveformInfo* waveformInfo,
                                                           ViInt64 reserved, ViReal64 timeout);
/* values: a host array of 32-bit integers (elements at offset 4). */
TARVEXK47_EXPORT ViStatus TarvexK47_GxDirectDMAMultiFetchBinary(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 value, ViAddr samples,
    TarvexK47_GxHandle waveformInfo, TarvexK47_GxHandle values, ViReal64 timeout);

/* ---- host waveform objects: data types 8 and 1003 only (0xBFFA4027).
   timestampMode 0: t0 is the relative initial X; 1: the absolute time of the
   first sample; others leave t0 as the host described it. The variants
   without a mode use mode 1. waveform is the host's waveform object,
   waveforms its waveform array object.

   A host object's first word points at its table of functions; the
   plug-in calls the entries below, each with the object as its first
   argument, and no other entry:
     waveform  2  void     complete(void* object)
               3  ViStatus resizeSamples(void* object, ViInt64 count)
              18  ViStatus describeSamples(void* object, ViInt32 kind (2),
                                           void* descriptor)
              19  ViStatus setTiming(void* object, const void* descriptor,
                                     ViReal64 dt)
     array     4  ViStatus element(void* object, ViInt32 index, void** waveform)
               6  ViStatus resize(void* object, ViInt32 elementType
                                  (6 doubles, 19 complex doubles),
                                  ViInt32 count, ViInt64 samples)
   The 80-byte descriptor holds t0 (host time) at offset 0, dt at 16, and
   the sample storage's address at 48, which describeSamples fills. A
   negative status is a failure, a positive one a warning. An object without
   a table, or a table without one of these entries, gives 0xBFFA000F. ---- */
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchWDT_Info(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, GxWaveformInfo* waveformInfo, void* waveform, ViReal64 timeout);
/* Outputs may be null; the two reserved ones read 0. */
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchWDT_TS(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, ViInt32* actualSamples, ViReal64* absoluteInitialX,
    ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain,
    ViReal64* reserved1, ViReal64* reserved2, void* waveform, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericReadWDT_TS(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, ViInt32* actualSamples, ViReal64* absoluteInitialX,
    ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain,
    ViReal64* reserved1, ViReal64* reserved2, void* waveform, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchWDT_Info(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, TarvexK47_GxHandle waveformInfo, void* waveforms, ViReal64 timeout);
/* Arrays (may be null) of one element per waveform fetched. */
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchWDT_TS(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, ViInt32 actualSamples[], ViReal64 absoluteInitialX[],
    ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[],
    ViReal64 reserved1[], ViReal64 reserved2[], void* waveforms, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiReadWDT_TS(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, ViInt32 actualSamples[], ViReal64 absoluteInitialX[],
    ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[],
    ViReal64 reserved1[], ViReal64 reserved2[], void* waveforms, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchWDT(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX,
    ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1,
    ViReal64* reserved2, void* waveform, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericReadWDT(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX,
    ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1,
    ViReal64* reserved2, void* waveform, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchWDT(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[],
    ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64 reserved1[],
    ViReal64 reserved2[], void* waveforms, ViReal64 timeout);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiReadWDT(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[],
    ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64 reserved1[],
    ViReal64 reserved2[], void* waveforms, ViReal64 timeout);

#ifdef __cplusplus
}
static_assert(sizeof(GxWaveformInfo) == 64, "the host's records are 64 bytes");
static_assert(offsetof(GxWaveformInfo, absoluteInitialX) == 8);
static_assert(offsetof(GxWaveformInfo, reserved2) == 56);
static_assert(sizeof(TarvexK47_GxWaveformCluster) == 24, "the host's clusters are 24 bytes");
#endif

#endif /* TARVEXK47_GX_H */
