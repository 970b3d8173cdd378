// Exported functions for the graphical programming environment: the host's
// handles, clusters and waveform objects as fetch destinations.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "TarvexCommon/FetchDestination.h"
#include "TarvexCommon/messageText.h"
#include "TarvexK47.h"
#include "TarvexSDI/ExportFrame.h"
#include "support/libraryCalls.h"

namespace {

using tarvexcommon::ConfigureWrites;
using tarvexcommon::cTarvexBasicImpl;
using tarvexcommon::GxHandle;
using tarvexcommon::iFetchDestination;
using tarvexcommon::recordError;
using tarvexk47::callSessionObject;
using tarvexk47::ExportFrame;

// Outputs of a refused call (QV_LIBRARY_CALL) in the caller's own memory: an
// information record cleared as after a failure (its padding left alone), a
// cluster's t0 and dt 0. The host's handles and objects are left as they are:
// only the host's functions, looked up by the library, may size or change them.
struct RefusedInfo {
    // May be null, since callers may leave the record out. The guard passes the pointer on
    // unchecked, so the test has to be made here.
    GxWaveformInfo* info;
    void writeRefused() const noexcept {
        if (info != nullptr)
            tarvexcommon::clearGxWaveformInfo(*info);
    }
};
struct RefusedCluster {
    tarvexcommon::GxWaveformCluster* cluster;
    void writeRefused() const noexcept {
        if (cluster != nullptr) {
            // Just these two numbers are written. The samples inside the cluster belong to a host
            // handle, which a refused call must not size or change.
            cluster->x0 = 0.0;
            cluster->dx = 0.0;
        }
    }
};

// A data type with this bit cannot be fetched into a cluster or waveform.
constexpr FetchDataType kUnfetchableTypeBit = 0x10000;
// This status goes into the frame as it is, without recordError, unlike the other refusals in this
// code that pass a kError code through recordError first.
constexpr ViStatus kUnfetchableType = -1;
// The timestamp mode that the exports without a timestampMode parameter hand to their _TS
// counterparts.
constexpr ViInt32 kAbsoluteTimestamps = 1;
// Bytes in front of the first element of a one-dimensional array of 32-bit integers: the 32-bit
// count alone. Arrays of GxWaveformInfo start at byte 8 instead, so the two offsets must not be
// mixed up.
constexpr std::size_t kValuesHeader = 4;
// A read enables channels, acquires and puts the enables back: a child forked
// meanwhile refuses the session.
constexpr unsigned kReadSteps = ExportFrame::kCommon | ExportFrame::kMarkChange;

// Either pointer may be null independently of the other. Just one value is written through each,
// so for a caller's array this clears element 0 and no more.
void zeroWhereGiven(ViReal64* a, ViReal64* b) {
    if (a != nullptr)
        *a = 0.0;
    if (b != nullptr)
        *b = 0.0;
}

// -1 becomes the actual record length; a length still negative is refused.
bool resolveNumSamples(ExportFrame& frame, ViSession vi, ViInt32& numSamples) {
    // numSamples is changed in place, so the caller's later steps see the resolved length: with a
    // record of 1000 samples, -1 becomes 1000. Without a session object the result is false and
    // nothing is added, because the frame already carries its own status.
    cTarvexBasicImpl* object = frame.sessionObject();
    return object != nullptr && frame.add(object->resolveSampleCount(vi, numSamples));
}

// Preparation, the record length, and the fetch into the destination.
void fetchIntoDestination(ExportFrame& frame, ViSession vi, ViConstString channelList,
                          ViInt32 numSamples, FetchDataType dataType, ViReal64 timeout,
                          iFetchDestination& destination) {
    // The preparation gets the count as the caller gave it, possibly still -1, while the fetch
    // below gets the resolved one. The three conditions run left to right, so a failed preparation
    // skips the length query, and either failure leaves the destination without a fetch.
    cTarvexBasicImpl* object = frame.sessionObject();
    if (object == nullptr ||
        !frame.add(object->beforeFetchIntoTarget(vi, channelList, numSamples, dataType, timeout)) ||
        !resolveNumSamples(frame, vi, numSamples))
        return;
    // The object is asked for again instead of being reused, so the fetch goes to what the frame
    // yields after the two steps above, and is skipped when that is null.
    if ((object = frame.sessionObject()) != nullptr)
        frame.add(
            object->fetchIntoTarget(vi, channelList, numSamples, dataType, &destination, timeout));
}

// The same for the cluster and waveform destinations, which refuse some types.
void fetchTypedIntoDestination(ExportFrame& frame, ViSession vi, ViConstString channelList,
                               ViInt32 numSamples, FetchDataType dataType, ViReal64 timeout,
                               iFetchDestination& destination) {
    // An earlier failure, such as a refused read, ends here with the frame's status unchanged.
    // Callers rely on this: they call this function without a test of their own and then hand the
    // same status to the destination's finish.
    if (frame.failed())
        return;
    // The type is tested before the session is used, so a refused type causes neither a
    // preparation nor a length query. Any type value with this bit set is refused, whatever its
    // other bits are.
    if (dataType & kUnfetchableTypeBit)
        frame.add(kUnfetchableType);
    else
        fetchIntoDestination(frame, vi, channelList, numSamples, dataType, timeout, destination);
}

// What the fetch of a read would refuse, refused before the read enables a
// channel or starts an acquisition; false when refused.
bool readAllowed(ExportFrame& frame, ViSession vi, ViConstString channelList, ViInt32 numSamples,
                 FetchDataType dataType, ViReal64 timeout) {
    // Keeps the first failure: a session that could not be entered, or missing host functions, is
    // reported instead of a complaint about the arguments.
    if (frame.failed())
        return false;
    // Adding a negative status makes add return false, so this line both stores the refusal and
    // tells the caller to stop.
    if (dataType & kUnfetchableTypeBit)
        return frame.add(kUnfetchableType);
    cTarvexBasicImpl* object = frame.sessionObject();
    // numSamples is passed by value and stays unresolved here. The check sees the caller's count,
    // and the record length is worked out later, when the read has started or when the fetch runs.
    return object != nullptr &&
           frame.add(object->checkReadRequest(vi, channelList, timeout, numSamples, dataType));
}

// The same for a read into host waveform objects, which take scaled values
// only and must be given.
bool waveformReadAllowed(ExportFrame& frame, ViSession vi, ViConstString channelList,
                         ViInt32 numSamples, FetchDataType dataType, const void* waveforms,
                         ViReal64 timeout) {
    // The general checks come first, so where several arguments are bad, the error reported is
    // that of the channel list, count, timeout or type, ahead of the two tests below.
    if (!readAllowed(frame, vi, channelList, numSamples, dataType, timeout))
        return false;
    // Integer types can pass the general check but not this one. The two accepted types are the
    // real and the complex form of 64-bit floating point values.
    if (dataType != TARVEXK47_VAL_FETCH_REAL64 && dataType != TARVEXK47_VAL_FETCH_COMPLEX_REAL64)
        return frame.add(recordError(vi, tarvexcommon::kErrorInvalidDataType));
    // Tested before the acquisition is started, so that a read without a place for its result does
    // not touch the device settings first.
    if (waveforms == nullptr)
        return frame.add(recordError(vi, tarvexcommon::kErrorNullPointer));
    return true;
}

// The same for a read into one cluster, which holds one waveform.
bool clusterReadAllowed(ExportFrame& frame, ViSession vi, ViConstString channelList,
                        ViInt32 numSamples, FetchDataType dataType, const void* cluster,
                        ViReal64 timeout) {
    if (!readAllowed(frame, vi, channelList, numSamples, dataType, timeout))
        return false;
    // The null test comes before the waveform count is asked for, so a missing cluster is reported
    // even when the channel list also names too many waveforms.
    if (cluster == nullptr)
        return frame.add(recordError(vi, tarvexcommon::kErrorNullPointer));
    ViInt32 waveforms = 0;
    if (!frame.add(TarvexK47_ActualNumWfms(vi, channelList, &waveforms)))
        return false;
    // Counts of 0 and 1 pass; a count of 2 records the single-waveform error, and add turns that
    // into false. Refusing here means that no acquisition runs for a result the cluster could not
    // hold.
    return waveforms <= 1 || frame.add(recordError(vi, tarvexcommon::kErrorSingleWaveformOnly));
}

// What a read runs before it fetches: the channels enabled and an
// acquisition started.
void startRead(ExportFrame& frame, ViSession vi, ViConstString channelList, ViInt32* numSamples) {
    // A null object means that the frame already holds the reason, so nothing is added. The step
    // after this one sees the failed frame and does not fetch.
    cTarvexBasicImpl* object = frame.sessionObject();
    if (object == nullptr)
        return;
    // The callback lets the object's startRead resolve the record length as part of the start,
    // writing it through numSamples into the caller's variable. With a null numSamples the
    // callback just reports success, and the length is left for fetchIntoDestination to resolve.
    frame.add(object->startRead(vi, channelList, [&] {
        return numSamples != nullptr ? object->resolveSampleCount(vi, *numSamples) : VI_SUCCESS;
    }));
}

// A result the completion gave after a fetch that succeeded: its failure, or
// its warning where the fetch had none (recorded when it was met).
ViStatus withCompletion(ViSession vi, ViStatus status, ViStatus completion) {
    // A failed fetch keeps its own error, whatever the completion says. A failed completion
    // replaces both success and a warning: status 3 with completion -5 gives -5, while status -1
    // with completion -5 stays -1.
    if (completion < 0 && status >= 0)
        return recordError(vi, completion);
    // A warning of the completion counts only when the fetch ended with plain success: status 0
    // with completion 7 gives 7, but status 3 with completion 7 stays 3.
    if (completion > 0 && status == VI_SUCCESS)
        return completion;
    return status;
}

// Picks the destination whose elements are double. The complex type belongs here too, as its
// samples are made of doubles.
bool isDoubleType(FetchDataType type) {
    return type == TARVEXK47_VAL_FETCH_REAL64 || type == TARVEXK47_VAL_FETCH_COMPLEX_REAL64;
}

// Integer samples of 8, 16 and 32 bits, real or complex, share the destination built on signed
// char. That destination also receives the data type, so the true sample type is not lost. A type
// missing from both this list and isDoubleType ends as an internal error in selfAllocatingFetch.
bool isByteType(FetchDataType type) {
    switch (type) {
    case TARVEXK47_VAL_FETCH_INT8:
    case TARVEXK47_VAL_FETCH_INT16:
    case TARVEXK47_VAL_FETCH_INT32:
    case TARVEXK47_VAL_FETCH_COMPLEX_INT8:
    case TARVEXK47_VAL_FETCH_COMPLEX_INT16:
    case TARVEXK47_VAL_FETCH_COMPLEX_INT32:
        return true;
    default:
        return false;
    }
}

// One self-allocating fetch into a destination of the element type: finished
// whatever happened, and failed when the caller cannot be given its records.
template <class Destination, class Output>
ViStatus fetchSelfAllocating(ExportFrame& frame, ViSession vi, ViConstString channelList,
                             ViInt32 numSamples, FetchDataType dataType, Output info,
                             GxHandle samples, ViReal64 timeout) {
    // The nothrow form gives a null pointer when memory is short, which can be reported as a
    // status; an exception must not reach the C caller. The unique_ptr frees the destination on
    // both ways out.
    std::unique_ptr<Destination> destination(new (std::nothrow)
                                                 Destination(vi, dataType, samples, info));
    if (!destination)
        return recordError(vi, tarvexcommon::kErrorOutOfMemory);
    fetchIntoDestination(frame, vi, channelList, numSamples, dataType, timeout, *destination);
    // finish runs after a failed fetch as well, with the failed status, so the destination can
    // settle the host's outputs. completionStatus is read after it, because finish may itself meet
    // an error that the frame does not know.
    destination->finish(frame.status());
    return withCompletion(vi, frame.status(), destination->completionStatus());
}

// The self-allocating fetches: the destination by element type, built after
// lock and check.
template <class DoubleDestination, class ByteDestination, class Output>
ViStatus selfAllocatingFetch(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                             FetchDataType dataType, Output info, GxHandle samples,
                             ViReal64 timeout) {
    // The session is entered first, then the host's handle functions are required. If either
    // fails, no destination is built, so the caller's info and samples handles are not touched by
    // this function.
    ExportFrame frame(vi);
    if (frame.failed() ||
        !frame.add(tarvexcommon::requireGxHandleFunctions(vi, tarvexcommon::kGxResizeHandles)))
        return frame.status();
    // The run-time data type selects one of the two template arguments here; everything after this
    // point is the same code for both destinations.
    if (isDoubleType(dataType))
        return fetchSelfAllocating<DoubleDestination>(frame, vi, channelList, numSamples, dataType,
                                                      info, samples, timeout);
    if (isByteType(dataType))
        return fetchSelfAllocating<ByteDestination>(frame, vi, channelList, numSamples, dataType,
                                                    info, samples, timeout);
    // a data type outside the list
    return recordError(vi, tarvexcommon::kErrorInternal);
}

// Serves both the fetch and the read of one cluster; the read flag adds the checks, the enables
// and the start of an acquisition in front of the same fetch. Failures do not return early but
// travel in the frame, so that finish is reached on each path.
ViStatus clusterFetch(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                      FetchDataType dataType, GxWaveformInfo* info,
                      tarvexcommon::GxWaveformCluster* cluster, ViReal64 timeout, bool read) {
    // Built before the frame, so it exists even when the session cannot be entered, and finish
    // below can still settle info and cluster for that failure. It also outlives the frame, since
    // locals are destroyed in reverse order.
    tarvexcommon::tClusterBuffer destination(vi, dataType, cluster, info);
    ExportFrame frame(vi, read ? kReadSteps : ExportFrame::kCommon);
    // A read refused wherever puts back what it wrote (the enables).
    std::optional<ConfigureWrites> writes;
    // Left empty for a plain fetch, which changes no enables. It must be set up before startRead,
    // because it has to cover what that step writes.
    if (read)
        writes.emplace(vi, frame.sessionObject());
    if (!frame.failed())
        frame.add(tarvexcommon::requireGxHandleFunctions(vi, tarvexcommon::kGxResizeHandles));
    // numSamples is handed over by address: after the start it holds the real record length
    // instead of -1, and the fetch below uses that value. If the check refuses, startRead is
    // skipped and the failed frame makes the fetch a no-op.
    if (read && clusterReadAllowed(frame, vi, channelList, numSamples, dataType, cluster, timeout))
        startRead(frame, vi, channelList, &numSamples);
    fetchTypedIntoDestination(frame, vi, channelList, numSamples, dataType, timeout, destination);
    // The destination is finished with the status of the fetch before the configure writes are.
    // The status returned for a read is the one that writes->finish gives back, not the frame's
    // own.
    destination.finish(frame.status());
    return writes ? writes->finish(frame.status()) : frame.status();
}

// The multi-cluster fetch locks twice: the fetch runs under an inner lock of
// its own, and an outer warning outlives a fetch that succeeded.
ViStatus multiClusterFetch(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                           FetchDataType dataType, GxHandle info, GxHandle clusters,
                           ViReal64 timeout, bool read) {
    // Built ahead of both frames, so that it can be finished after a refusal by the outer one and
    // after the inner one has ended.
    tarvexcommon::tClusterArrayBuffer destination(vi, dataType, clusters, info);
    ExportFrame outer(vi, read ? kReadSteps : ExportFrame::kCommon);
    // A read refused wherever puts back what it wrote (the enables).
    std::optional<ConfigureWrites> writes;
    if (read)
        writes.emplace(vi, outer.sessionObject());
    if (!outer.failed())
        outer.add(tarvexcommon::requireGxHandleFunctions(vi, tarvexcommon::kGxAllHandleFunctions));
    // For a read, a missing cluster handle is refused before the acquisition is started. A handle
    // is a pointer to a pointer, so both levels are tested. The start gets no count to resolve:
    // the length is resolved by the fetch under the inner frame.
    if (read && readAllowed(outer, vi, channelList, numSamples, dataType, timeout)) {
        if (clusters == nullptr || *clusters == nullptr)
            outer.add(recordError(vi, tarvexcommon::kErrorNullPointer));
        else
            startRead(outer, vi, channelList, nullptr);
    }
    // Both returns below go through this, so that a read's configure writes are finished on each
    // path. For a plain fetch it hands the status back unchanged.
    const auto result = [&](ViStatus status) { return writes ? writes->finish(status) : status; };
    // The inner frame would start with a status of its own and would not know of this failure, so
    // the function has to stop here instead of relying on the test in fetchTypedIntoDestination.
    if (outer.failed()) {
        destination.finish(outer.status());
        return result(outer.status());
    }
    // Declared outside the block because the inner frame ends with it, while its status is still
    // needed for the destination and the outer frame.
    ViStatus inner = VI_SUCCESS;
    {
        // Starts without the outer status, so an outer warning does not mix with the result of the
        // fetch. The session is entered a second time here while the outer frame still holds it.
        ExportFrame frame(vi);
        fetchTypedIntoDestination(frame, vi, channelList, numSamples, dataType, timeout,
                                  destination);
        inner = frame.status();
    }
    // The destination gets the result of the fetch alone, without an outer warning. Only
    // afterwards is that result merged into the outer status, and a completion result is weighed
    // against the merged one.
    destination.finish(inner);
    outer.add(inner);
    return result(withCompletion(vi, outer.status(), destination.completionStatus()));
}

// Common path of the waveform-object fetches for one waveform. Completion results are taken into
// account here, and the frame uses its default steps because no acquisition is started.
ViStatus wdtInfo(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                 FetchDataType dataType, ViInt32 timestampMode, GxWaveformInfo* info,
                 void* waveform, ViReal64 timeout) {
    // Done before the session is entered, so a caller with a bad session still reads 0 samples.
    // The other fields of the record are left to the destination.
    if (info != nullptr)
        info->actualSamples = 0;
    // The exports take the object as void*, so the cast to the host's type happens here. As in the
    // cluster fetches, the destination precedes the frame so that finish can run after a failed
    // entry.
    tarvexcommon::tWDTBuffer destination(vi, dataType, timestampMode,
                                         static_cast<tarvexcommon::HostWaveform*>(waveform), info);
    ExportFrame frame(vi);
    fetchTypedIntoDestination(frame, vi, channelList, numSamples, dataType, timeout, destination);
    destination.finish(frame.status());
    return withCompletion(vi, frame.status(), destination.completionStatus());
}

// The record's values into the caller's outputs, where given.
void copyWaveformValues(const GxWaveformInfo& record, std::size_t i, ViInt32 actualSamples[],
                        ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[],
                        ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[]) {
    // Outputs are independent: a null one is skipped and the rest are still written. Single-value
    // callers pass index 0; array callers pass the waveform's index, and their arrays must reach
    // at least that far.
    if (actualSamples != nullptr)
        actualSamples[i] = record.actualSamples;
    if (absoluteInitialX != nullptr)
        absoluteInitialX[i] = record.absoluteInitialX;
    if (relativeInitialX != nullptr)
        relativeInitialX[i] = record.relativeInitialX;
    if (xIncrement != nullptr)
        xIncrement[i] = record.xIncrement;
    if (offset != nullptr)
        offset[i] = record.offset;
    if (gain != nullptr)
        gain[i] = record.gain;
}

} // namespace

extern "C" {

// ---- measurements --------------------------------------------------------------

TARVEXK47_EXPORT ViStatus TarvexK47_GxSingleReadMeasurement(ViSession vi, ViConstString channel,
                                                            ViInt32 measFunction, ViReal64* result,
                                                            ViReal64 timeout) {
    // The guard stands first in each exported function, ahead of any frame or destination. Where
    // more arguments follow the status, they are the outputs to reset when the call is refused;
    // here there are none, so result is left alone.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return callSessionObject(
        vi,
        [&](cTarvexBasicImpl& object) {
            // The timeout is last in the exported signature but comes before the measurement
            // function in the operation's. This one runs with kReadSteps because it acquires; the
            // two fetch forms below use the default steps.
            return object.gxSingleReadMeasurement(vi, channel, timeout, measFunction, result);
        },
        kReadSteps);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxSingleFetchMeasurement(ViSession vi, ViConstString channel,
                                                             ViInt32 measFunction, ViReal64* result,
                                                             ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // callSessionObject enters the session, runs the lambda on its object and gives back the
    // status. The lambda captures by reference, which is fine as it is used within this call.
    return callSessionObject(vi, [&](cTarvexBasicImpl& object) {
        return object.gxSingleFetchMeasurement(vi, channel, timeout, measFunction, result);
    });
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxSingleFetchMeasurementStats(
    ViSession vi, ViConstString channel, ViInt32 measFunction, ViReal64* result, ViReal64* mean,
    ViReal64* stdev, ViReal64* min, ViReal64* max, ViInt32* count, ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return callSessionObject(vi, [&](cTarvexBasicImpl& object) {
        // The six outputs are passed on untested, so how a null one is treated is up to the
        // operation.
        return object.gxSingleFetchMeasurementStats(vi, channel, timeout, measFunction, result,
                                                    mean, stdev, min, max, count);
    });
}

// ---- generic fetch and read: the host's order (offset before gain, two
// reserved values) becomes the operation's ----------------------------------------

#define TARVEXK47_GX_GENERIC(name, operation, first, second, actualType, realType, dataType)       \
    TARVEXK47_EXPORT ViStatus TarvexK47_##name(                                                    \
        ViSession vi, ViConstString channelList, ViInt32 first, ViInt32 second,                    \
        actualType actualSamples, realType absoluteInitialX, realType relativeInitialX,            \
        realType xIncrement, realType offset, realType gain, ViReal64* reserved1,                  \
        ViReal64* reserved2, dataType data, ViReal64 timeout) {                                    \
        QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);                                        \
        ExportFrame frame(vi);                                                                     \
        if (!frame.failed())                                                                       \
            zeroWhereGiven(reserved1, reserved2);                                                  \
        if (cTarvexBasicImpl* object = frame.sessionObject())                                      \
            frame.add(object->operation(vi, channelList, timeout, first, second, actualSamples,    \
                                        absoluteInitialX, relativeInitialX, xIncrement, gain,      \
                                        offset, data));                                            \
        return frame.status();                                                                     \
    }
// The fourth argument is the name of a parameter, while the last is the C type of data, although
// the macro calls that one dataType. The two do not clash, because a substituted argument is not
// replaced again by another macro parameter. The reserved values are zeroed only once the session
// has been entered.
TARVEXK47_GX_GENERIC(GxGenericFetch, gxGenericFetch, numSamples, dataType, ViInt32*, ViReal64*,
                     ViAddr)
TARVEXK47_GX_GENERIC(GxGenericRead, gxGenericRead, numSamples, dataType, ViInt32*, ViReal64*,
                     ViAddr)
TARVEXK47_GX_GENERIC(GxGenericMultiFetch, gxGenericMultiFetch, numSamples, dataType, ViInt32*,
                     ViReal64*, ViAddr)
TARVEXK47_GX_GENERIC(GxGenericMultiRead, gxGenericMultiRead, numSamples, dataType, ViInt32*,
                     ViReal64*, ViAddr)
TARVEXK47_GX_GENERIC(GxGenericFetchArrayMeasurement, gxGenericFetchArrayMeasurement,
                     arrayMeasFunction, capacity, ViInt32*, ViReal64*, ViReal64*)
TARVEXK47_GX_GENERIC(GxGenericMultiFetchArrayMeasurement, gxGenericMultiFetchArrayMeasurement,
                     arrayMeasFunction, capacity, ViInt32*, ViReal64*, ViReal64*)
#undef TARVEXK47_GX_GENERIC

// ---- self-allocating fetches ---------------------------------------------------------

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchSelfAlloc(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    GxWaveformInfo* waveformInfo, TarvexK47_GxHandle samples, ViReal64 timeout) {
    // The record is plain caller memory and can be cleared on refusal. The samples handle is the
    // host's, so it is not named to the guard.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedInfo{waveformInfo});
    // The first destination takes real and complex doubles, the second the integer types;
    // selfAllocatingFetch chooses between them by dataType.
    return selfAllocatingFetch<tarvexcommon::tGx1DBuffer<double>,
                               tarvexcommon::tGx1DBuffer<signed char>>(
        vi, channelList, numSamples, dataType, waveformInfo, samples, timeout);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchSelfAlloc(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    TarvexK47_GxHandle waveformInfo, TarvexK47_GxHandle samples, ViReal64 timeout) {
    // Unlike in the single form, waveformInfo is a host handle here, so there is nothing the guard
    // may write when it refuses the call.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return selfAllocatingFetch<tarvexcommon::tGxMultiBuffer<2, double>,
                               tarvexcommon::tGxMultiBuffer<2, signed char>>(
        vi, channelList, numSamples, dataType, waveformInfo, samples, timeout);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchSelfAlloc3D(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    TarvexK47_GxHandle waveformInfo, TarvexK47_GxHandle samples, ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // Differs from the fetch above in the template number alone, 3 instead of 2. Locking, checks,
    // type choice and completion are shared, so a change in selfAllocatingFetch reaches both.
    return selfAllocatingFetch<tarvexcommon::tGxMultiBuffer<3, double>,
                               tarvexcommon::tGxMultiBuffer<3, signed char>>(
        vi, channelList, numSamples, dataType, waveformInfo, samples, timeout);
}

// ---- clusters ------------------------------------------------------------------------

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchCluster(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType, ViInt32,
    GxWaveformInfo* waveformInfo, TarvexK47_GxWaveformCluster* cluster, ViReal64 timeout) {
    // Both outputs lie in the caller's memory and are reset on refusal. The unnamed ViInt32
    // parameter is part of the exported signature but is not used.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedInfo{waveformInfo},
                    RefusedCluster{cluster});
    return clusterFetch(vi, channelList, numSamples, dataType, waveformInfo, cluster, timeout,
                        false);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchCluster(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType, ViInt32,
    TarvexK47_GxHandle waveformInfo, TarvexK47_GxHandle clusters, ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // The final false selects the plain fetch: no enables are written and no acquisition is
    // started.
    return multiClusterFetch(vi, channelList, numSamples, dataType, waveformInfo, clusters, timeout,
                             false);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericReadCluster(ViSession vi, ViConstString channelList,
                                                         ViInt32 numSamples, FetchDataType dataType,
                                                         ViInt32, GxWaveformInfo* waveformInfo,
                                                         TarvexK47_GxWaveformCluster* cluster,
                                                         ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedInfo{waveformInfo},
                    RefusedCluster{cluster});
    // The final true adds the read's checks and start. Because the signature matches the fetch
    // form, this flag is the whole difference between the two exports.
    return clusterFetch(vi, channelList, numSamples, dataType, waveformInfo, cluster, timeout,
                        true);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiReadCluster(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType, ViInt32,
    TarvexK47_GxHandle waveformInfo, TarvexK47_GxHandle clusters, ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // As a read, this refuses a null clusters handle before the device is touched; the plain fetch
    // has no such test in multiClusterFetch and passes the handle to the destination.
    return multiClusterFetch(vi, channelList, numSamples, dataType, waveformInfo, clusters, timeout,
                             true);
}

// ---- direct-memory fetches ----------------------------------------------------------

TARVEXK47_EXPORT ViStatus TarvexK47_GxDirectDMAFetchBinary(ViSession vi, ViConstString channelList,
                                                           ViInt32 numSamples, ViInt32, ViAddr,
                                                           GxWaveformInfo* waveformInfo, ViInt64,
                                                           ViReal64) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi);
    if (frame.failed())
        return frame.status();
    // The waveform count is checked ahead of numSamples, so a channel list that yields 2 waveforms
    // gives the single-waveform error even if the count is negative as well. A count of 0 is let
    // through.
    ViInt32 waveforms = 0;
    if (!frame.add(TarvexK47_ActualNumWfms(vi, channelList, &waveforms)))
        return frame.status();
    if (waveforms > 1)
        return recordError(vi, tarvexcommon::kErrorSingleWaveformOnly);
    // Here -1 does not stand for the actual record length: any negative count is refused. The code
    // is the null-pointer one, and the separate message tells the caller that the capacity was the
    // cause.
    if (numSamples < 0)
        return tarvexcommon::errorWithMessage(vi, tarvexcommon::kErrorNullPointer,
                                              tarvexcommon::kMessageNegativeCapacity);
    WaveformInfo record{};
    // waveformInfo is optional and is written only after the operation succeeded; after a failure
    // it keeps what the caller had in it.
    if (cTarvexBasicImpl* object = frame.sessionObject())
        if (frame.add(object->directDMAFetchBinary(vi)) && waveformInfo != nullptr)
            tarvexcommon::toGxWaveformInfo(record, *waveformInfo);
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxDirectDMAMultiFetchBinary(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32, ViAddr,
    TarvexK47_GxHandle waveformInfo, TarvexK47_GxHandle values, ViReal64) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi);
    if (frame.failed() ||
        !frame.add(tarvexcommon::requireGxHandleFunctions(vi, tarvexcommon::kGxResizeHandles)))
        return frame.status();
    // Makes both host arrays read as empty by setting their counts to 0. The handles keep their
    // size, so this needs no memory.
    auto noResults = [&] {
        tarvexcommon::setGxCounts(waveformInfo, {0});
        tarvexcommon::setGxCounts(values, {0});
    };
    // Run ahead of the argument checks, so that an early return for a negative count, a failed
    // waveform query or 0 waveforms leaves empty arrays instead of results from an earlier call.
    noResults();
    if (numSamples < 0)
        return tarvexcommon::errorWithMessage(vi, tarvexcommon::kErrorNullPointer,
                                              tarvexcommon::kMessageNegativeCapacity);
    ViInt32 waveforms = 0;
    // With 0 waveforms this returns the frame's status, which need not be an error: an empty
    // result is valid.
    if (!frame.add(TarvexK47_ActualNumWfms(vi, channelList, &waveforms)) || waveforms <= 0)
        return frame.status();
    void* infoElements = nullptr;
    void* valueElements = nullptr;
    // The info array is resized first, and the values array is grown only if that worked,
    // otherwise the first failure is carried over. With 3 waveforms the first gets room for 3
    // records and the second for 3 integers behind its 4-byte count.
    const ViStatus grown = tarvexcommon::resizeGxArrayHandle(waveformInfo, waveforms,
                                                             sizeof(GxWaveformInfo), infoElements);
    const ViStatus grownValues =
        grown < 0 ? grown
                  : tarvexcommon::growGxHandle(values, 1, kValuesHeader, waveforms, sizeof(ViInt32),
                                               valueElements);
    // One of the two handles may have been resized already, so both counts are put back to 0.
    // Whatever the resize reported, the caller gets the out-of-memory error.
    if (grownValues < 0) {
        noResults();
        return recordError(vi, tarvexcommon::kErrorOutOfMemory);
    }
    std::vector<WaveformInfo> records;
    std::vector<ViInt32> integers;
    // The vectors throw when memory is short. The exception is caught here because this function
    // has C linkage and answers its callers with a status.
    try {
        records.resize(static_cast<std::size_t>(waveforms));
        integers.resize(static_cast<std::size_t>(waveforms));
    } catch (...) {
        return recordError(vi, tarvexcommon::kErrorOutOfMemory);
    }
    cTarvexBasicImpl* object = frame.sessionObject();
    // After a failed operation the handles stay at their new size, but their counts go to 0, so
    // the host does not read elements that were not filled.
    if (object == nullptr || !frame.add(object->directDMAFetchBinary(vi))) {
        noResults();
        return frame.status();
    }
    // These addresses come from the resizes above. A handle's block can move when it is resized,
    // so no further resize may be placed between here and the end of the loop.
    auto* infos = static_cast<GxWaveformInfo*>(infoElements);
    auto* ints = static_cast<ViInt32*>(valueElements);
    for (std::size_t i = 0; i < records.size(); ++i) {
        tarvexcommon::toGxWaveformInfo(records[i], infos[i]);
        // The reserved fields are set explicitly, because the elements lie in freshly sized host
        // memory and must not show what was there before.
        infos[i].reserved1 = 0.0;
        infos[i].reserved2 = 0.0;
        ints[i] = integers[i];
    }
    // Set after the loop, to the number of elements just filled, so the counts and contents agree:
    // 3 waveforms give a count of 3 in both arrays.
    tarvexcommon::setGxCounts(waveformInfo, {waveforms});
    tarvexcommon::setGxCounts(values, {waveforms});
    return frame.status();
}

// ---- host waveform objects -------------------------------------------------------------

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchWDT_Info(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, GxWaveformInfo* waveformInfo, void* waveform, ViReal64 timeout) {
    // The caller's record is cleared on refusal; the waveform is the host's object and stays as it
    // was.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedInfo{waveformInfo});
    return wdtInfo(vi, channelList, numSamples, dataType, timestampMode, waveformInfo, waveform,
                   timeout);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchWDT_TS(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, ViInt32* actualSamples, ViReal64* absoluteInitialX,
    ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain,
    ViReal64* reserved1, ViReal64* reserved2, void* waveform, ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, reserved1, reserved2, actualSamples,
                    absoluteInitialX, relativeInitialX, xIncrement, offset, gain);
    zeroWhereGiven(reserved1, reserved2);
    // A local record takes the fetch's results, so the caller may leave out any single output. It
    // starts zeroed, which decides what the caller reads for fields the fetch did not fill.
    GxWaveformInfo record{};
    const ViStatus status = TarvexK47_GxGenericFetchWDT_Info(
        vi, channelList, numSamples, dataType, timestampMode, &record, waveform, timeout);
    // Copied without looking at the status: after a failure the outputs given are still
    // overwritten, with whatever the record then holds, instead of keeping stale values.
    copyWaveformValues(record, 0, actualSamples, absoluteInitialX, relativeInitialX, xIncrement,
                       offset, gain);
    return status;
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericReadWDT_TS(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, ViInt32* actualSamples, ViReal64* absoluteInitialX,
    ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain,
    ViReal64* reserved1, ViReal64* reserved2, void* waveform, ViReal64 timeout) {
    // Only the reserved values are named to the guard, so a refused read leaves the other outputs
    // as they were. The fetch form above names them all.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, reserved1, reserved2);
    zeroWhereGiven(reserved1, reserved2);
    ExportFrame frame(vi, kReadSteps);
    if (frame.failed())
        return frame.status();
    // Cleared after the session is entered but before the checks, so a refused read reports 0
    // samples. The other outputs are first written by the fetch.
    if (actualSamples != nullptr)
        *actualSamples = 0;
    ViInt32 waveforms = 0;
    if (!frame.add(TarvexK47_ActualNumWfms(vi, channelList, &waveforms)))
        return frame.status();
    // One waveform object can hold one waveform. This is settled before the general checks, so it
    // wins over a bad type or timeout.
    if (waveforms > 1)
        return recordError(vi, tarvexcommon::kErrorSingleWaveformOnly);
    if (!waveformReadAllowed(frame, vi, channelList, numSamples, dataType, waveform, timeout))
        return frame.status();
    // What the fetch would refuse of the object, refused before the
    // acquisition runs.
    const ViStatus usable =
        tarvexcommon::checkHostWaveform(static_cast<const tarvexcommon::HostWaveform*>(waveform));
    // The check returns just a status, so the error is recorded here for the session before it is
    // returned.
    if (usable < 0)
        return recordError(vi, usable);
    cTarvexBasicImpl* object = frame.sessionObject();
    // The start and the fetch run inside keepingSettings, so they count as one step for the
    // settings. Moving either out of the lambda would take it out of that cover.
    if (object != nullptr)
        frame.add(object->keepingSettings(vi, [&] {
            tarvexcommon::StatusRule read;
            // The && skips the fetch when the start has failed, and the rule joins both results
            // into one status. The fetch is the exported function, which enters the session again
            // while this frame holds it, so nested entry must keep working.
            read.add(object->startRead(vi, channelList)) &&
                read.add(TarvexK47_GxGenericFetchWDT_TS(
                    vi, channelList, numSamples, dataType, timestampMode, actualSamples,
                    absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1,
                    reserved2, waveform, timeout));
            return read.status();
        }));
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchWDT_Info(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, TarvexK47_GxHandle waveformInfo, void* waveforms, ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // As in wdtInfo, the destination comes before the frame, so finish is reached even when the
    // session could not be entered or the host's handle functions are absent.
    tarvexcommon::tWDCBuffer destination(vi, dataType, timestampMode,
                                         static_cast<tarvexcommon::HostWaveformArray*>(waveforms),
                                         waveformInfo);
    ExportFrame frame(vi);
    if (!frame.failed())
        frame.add(tarvexcommon::requireGxHandleFunctions(vi, tarvexcommon::kGxResizeHandles));
    // Does nothing if the frame has already failed, so the two conditions above need no early
    // return.
    fetchTypedIntoDestination(frame, vi, channelList, numSamples, dataType, timeout, destination);
    destination.finish(frame.status());
    return withCompletion(vi, frame.status(), destination.completionStatus());
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchWDT_TS(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, ViInt32 actualSamples[], ViReal64 absoluteInitialX[],
    ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[],
    ViReal64 reserved1[], ViReal64 reserved2[], void* waveforms, ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // The full set of functions is needed here, not just resizing, because a temporary handle is
    // created and disposed of below. It is tested first since the functions are called directly
    // afterwards.
    const ViStatus available =
        tarvexcommon::requireGxHandleFunctions(vi, tarvexcommon::kGxAllHandleFunctions);
    if (available < 0)
        return available;
    const tarvexcommon::GxHandleFunctions& host = tarvexcommon::gxHandleFunctions();
    // Room for one record behind 8 bytes: a 32-bit count and 4 bytes of padding, which put the
    // record's 64-bit values on an 8-byte boundary. The fetch can resize the handle when more
    // waveforms arrive.
    GxHandle info = host.newHandle(sizeof(GxWaveformInfo) + 8);
    // The handle and the block it points to can each be missing. A handle without a block still
    // has to be disposed of, or it would leak.
    if (info == nullptr || *info == nullptr) {
        if (info != nullptr)
            host.disposeHandle(info);
        return recordError(vi, tarvexcommon::kErrorOutOfMemory);
    }
    // A new block may hold arbitrary bytes, so the count is set before the fetch treats the handle
    // as an array.
    tarvexcommon::setGxCounts(info, {0});
    tarvexcommon::StatusRule rule;
    ViInt32 count = 0;
    // The waveform count is queried only after a successful fetch. If either call fails, the
    // copying is skipped and the caller's arrays keep their contents.
    if (rule.add(TarvexK47_GxGenericMultiFetchWDT_Info(vi, channelList, numSamples, dataType,
                                                       timestampMode, info, waveforms, timeout)) &&
        rule.add(TarvexK47_ActualNumWfms(vi, channelList, &count))) {
        ViInt32 held = 0;
        // held is the number of records the fetch stored, while count is the number of waveforms
        // the channel list stands for; the loop needs both. The block is read through *info only
        // now, because the fetch may have moved it.
        std::memcpy(&held, *info, sizeof held);
        const auto* records =
            reinterpret_cast<const GxWaveformInfo*>(static_cast<char*>(*info) + 8);
        for (ViInt32 i = 0; i < count; ++i) {
            // Waveforms without a stored record get zeros instead of a read past the block: with
            // count 4 and held 3, element 3 is zeroed. The caller's arrays therefore need room for
            // count elements, not held.
            const GxWaveformInfo record = i < held ? records[i] : GxWaveformInfo{};
            const std::size_t at = static_cast<std::size_t>(i);
            copyWaveformValues(record, at, actualSamples, absoluteInitialX, relativeInitialX,
                               xIncrement, offset, gain);
            if (reserved1 != nullptr)
                reserved1[at] = record.reserved1;
            if (reserved2 != nullptr)
                reserved2[at] = record.reserved2;
        }
    }
    // Reached after success and failure alike, so the temporary handle is freed once. records
    // points into its block and must not be used after this.
    host.disposeHandle(info);
    return rule.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiReadWDT_TS(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 timestampMode, ViInt32 actualSamples[], ViReal64 absoluteInitialX[],
    ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[],
    ViReal64 reserved1[], ViReal64 reserved2[], void* waveforms, ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi, kReadSteps);
    // A null object covers the failed entry as well, so no separate test of the frame is made; its
    // status says why.
    cTarvexBasicImpl* object = frame.sessionObject();
    if (object == nullptr)
        return frame.status();
    // Writes element 0 of each reserved array. The remaining elements are written by the fetch,
    // one for each waveform, if it succeeds.
    zeroWhereGiven(reserved1, reserved2);
    // The fetch run below needs the full set of host functions too. Requiring them here refuses
    // the read before an acquisition has been started for nothing.
    if (!frame.add(
            tarvexcommon::requireGxHandleFunctions(vi, tarvexcommon::kGxAllHandleFunctions)) ||
        !waveformReadAllowed(frame, vi, channelList, numSamples, dataType, waveforms, timeout))
        return frame.status();
    // What the fetch would refuse of the array, refused before the
    // acquisition runs.
    const ViStatus usable = tarvexcommon::checkHostWaveformArray(
        static_cast<const tarvexcommon::HostWaveformArray*>(waveforms));
    if (usable < 0)
        return recordError(vi, usable);
    frame.add(object->keepingSettings(vi, [&] {
        tarvexcommon::StatusRule read;
        // The same chain as in the single read: no fetch after a failed start, and one joined
        // status. The record length is not resolved here but in the fetch, which gets numSamples
        // unchanged.
        read.add(object->startRead(vi, channelList)) &&
            read.add(TarvexK47_GxGenericMultiFetchWDT_TS(
                vi, channelList, numSamples, dataType, timestampMode, actualSamples,
                absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2,
                waveforms, timeout));
        return read.status();
    }));
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericFetchWDT(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX,
    ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1,
    ViReal64* reserved2, void* waveform, ViReal64 timeout) {
    // This guard repeats the one in the _TS function, since both are exported and can be called
    // directly. The list of outputs must match there and here, so that a refusal looks the same to
    // both kinds of caller.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, reserved1, reserved2, actualSamples,
                    absoluteInitialX, relativeInitialX, xIncrement, offset, gain);
    return TarvexK47_GxGenericFetchWDT_TS(
        vi, channelList, numSamples, dataType, kAbsoluteTimestamps, actualSamples, absoluteInitialX,
        relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveform, timeout);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericReadWDT(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX,
    ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1,
    ViReal64* reserved2, void* waveform, ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, reserved1, reserved2);
    // Fixes the timestamp mode and adds nothing else: checks, settings and acquisition are handled
    // in the _TS function.
    return TarvexK47_GxGenericReadWDT_TS(
        vi, channelList, numSamples, dataType, kAbsoluteTimestamps, actualSamples, absoluteInitialX,
        relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveform, timeout);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiFetchWDT(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[],
    ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64 reserved1[],
    ViReal64 reserved2[], void* waveforms, ViReal64 timeout) {
    // No outputs are named to the guard: the arrays' lengths depend on the channel list, which a
    // refused call does not look up.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return TarvexK47_GxGenericMultiFetchWDT_TS(
        vi, channelList, numSamples, dataType, kAbsoluteTimestamps, actualSamples, absoluteInitialX,
        relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveforms, timeout);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGenericMultiReadWDT(
    ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType,
    ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[],
    ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64 reserved1[],
    ViReal64 reserved2[], void* waveforms, ViReal64 timeout) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // waveforms and the output arrays go on unchanged, so the _TS function's rule on their size
    // applies here too: one element for each waveform of the channel list.
    return TarvexK47_GxGenericMultiReadWDT_TS(
        vi, channelList, numSamples, dataType, kAbsoluteTimestamps, actualSamples, absoluteInitialX,
        relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveforms, timeout);
}

} // extern "C"
