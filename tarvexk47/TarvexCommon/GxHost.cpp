// The graphical host's handle functions, looked up in the running program.
#include "TarvexCommon/GxHost.h"


#include "TarvexCommon/driverErrors.h"
#include "support/dynlib.h"
#include "support/errorCodes.h"

namespace tarvexcommon {
namespace {

// Nothing compares F with the function that is found, so F has to carry the signature the program
// gives that name; a call through the result uses F's arguments as they stand.
template <class F> F lookUp(const char* name) {
    return reinterpret_cast<F>(qvdynlib_findInProgram(name));
}

// The positions the host fixes in its objects' tables, and what sits there.
constexpr std::size_t kCompletePosition = 2;
constexpr std::size_t kResizeSamplesPosition = 3;
constexpr std::size_t kDescribeSamplesPosition = 18;
constexpr std::size_t kSetTimingPosition = 19;
// These two count in the array object's table, which is numbered apart from the waveform's table
// above.
constexpr std::size_t kElementPosition = 4;
constexpr std::size_t kResizeArrayPosition = 6;
using CompleteOperation = void (*)(void* waveform);
using ResizeSamplesOperation = ViStatus (*)(void* waveform, ViInt64 count);
using DescribeSamplesOperation = ViStatus (*)(void* waveform, ViInt32 kind,
                                              HostSampleDescriptor* descriptor);
using SetTimingOperation = ViStatus (*)(void* waveform, const HostSampleDescriptor* descriptor,
                                        ViReal64 dt);
using ElementOperation = ViStatus (*)(void* array, ViInt32 index, void** waveform);
using ResizeArrayOperation = ViStatus (*)(void* array, ViInt32 elementType, ViInt32 count,
                                          ViInt64 samples);

// The entry at POSITION of the object's table as the function it is; null
// when the object, its table or the entry is missing.
template <class Operation, class Object>
Operation operationAt(const Object* object, std::size_t position) noexcept {
    // The table carries no length to test against, so POSITION must be one the host fills.
    // Positions count entries, not bytes: with 8-byte pointers, position 18 is read 144 bytes into
    // the table.
    if (object == nullptr || object->operations == nullptr)
        return nullptr;
    return reinterpret_cast<Operation>(object->operations[position]);
}

} // namespace

// Tests only the two operations needed before samples arrive. Complete and setTiming are looked up
// by their own calls later, so a waveform that passes here can still get kErrorNullPointer from
// those.
ViStatus checkHostWaveform(const HostWaveform* waveform) noexcept {
    if (operationAt<ResizeSamplesOperation>(waveform, kResizeSamplesPosition) == nullptr ||
        operationAt<DescribeSamplesOperation>(waveform, kDescribeSamplesPosition) == nullptr)
        return kErrorNullPointer;
    return VI_SUCCESS;
}

// Looks at the array's own table and calls nothing, so it tells nothing about the elements; each
// element needs checkHostWaveform once it has been obtained.
ViStatus checkHostWaveformArray(const HostWaveformArray* array) noexcept {
    if (operationAt<ResizeArrayOperation>(array, kResizeArrayPosition) == nullptr ||
        operationAt<ElementOperation>(array, kElementPosition) == nullptr)
        return kErrorNullPointer;
    return VI_SUCCESS;
}

ViStatus completeHostWaveform(HostWaveform* waveform) noexcept {
    // The host's operation returns nothing, so VI_SUCCESS here means only that it was called.
    auto complete = operationAt<CompleteOperation>(waveform, kCompletePosition);
    if (complete == nullptr)
        return kErrorNullPointer;
    complete(waveform);
    return VI_SUCCESS;
}

// The host's status goes back unchanged, warnings included; kErrorNullPointer is added only when
// there is no operation to call.
ViStatus resizeHostSamples(HostWaveform* waveform, ViInt64 count) noexcept {
    auto resize = operationAt<ResizeSamplesOperation>(waveform, kResizeSamplesPosition);
    return resize != nullptr ? resize(waveform, count) : kErrorNullPointer;
}

ViStatus describeHostSamples(HostWaveform* waveform, ViInt32 kind,
                             HostSampleDescriptor* descriptor) noexcept {
    auto describe = operationAt<DescribeSamplesOperation>(waveform, kDescribeSamplesPosition);
    return describe != nullptr ? describe(waveform, kind, descriptor) : kErrorNullPointer;
}

ViStatus setHostTiming(HostWaveform* waveform, const HostSampleDescriptor* descriptor,
                       ViReal64 dt) noexcept {
    // dt travels by value beside the descriptor, which has a dt field of its own; both are handed
    // on as given, and keeping them equal is up to the caller.
    auto setTiming = operationAt<SetTimingOperation>(waveform, kSetTimingPosition);
    return setTiming != nullptr ? setTiming(waveform, descriptor, dt) : kErrorNullPointer;
}

ViStatus hostWaveformElement(HostWaveformArray* array, ViInt32 index,
                             HostWaveform** waveform) noexcept {
    // When the operation is missing, *waveform is left untouched, so the status has to be read
    // before the pointer.
    auto element = operationAt<ElementOperation>(array, kElementPosition);
    if (element == nullptr)
        return kErrorNullPointer;
    // The operation writes through a void**, which a HostWaveform** does not convert to, hence the
    // local. Starting it at null means a host that stores nothing yields a null element, on
    // failure too.
    void* object = nullptr;
    const ViStatus status = element(array, index, &object);
    *waveform = static_cast<HostWaveform*>(object);
    return status;
}

ViStatus resizeHostWaveformArray(HostWaveformArray* array, ViInt32 elementType, ViInt32 count,
                                 ViInt64 samples) noexcept {
    auto resize = operationAt<ResizeArrayOperation>(array, kResizeArrayPosition);
    return resize != nullptr ? resize(array, elementType, count, samples) : kErrorNullPointer;
}

// The static local is initialised once, even with several threads calling, so a null entry stays
// null for the rest of the process. The initialisers follow the member order of GxHandleFunctions.
const GxHandleFunctions& gxHandleFunctions() noexcept {
    static const GxHandleFunctions functions{
        lookUp<decltype(GxHandleFunctions::newHandle)>("DSNewHandle"),
        lookUp<decltype(GxHandleFunctions::setHandleSize)>("DSSetHandleSize"),
        lookUp<decltype(GxHandleFunctions::getHandleSize)>("DSGetHandleSize"),
        lookUp<decltype(GxHandleFunctions::disposeHandle)>("DSDisposeHandle"),
    };
    return functions;
}

ViStatus requireGxHandleFunctions(ViSession vi, unsigned needed,
                                  const GxHandleFunctions& f) noexcept {
    const struct {
        unsigned bit;
        bool present;
        const char* name;
    } functions[] = {
        {kGxNewHandle, f.newHandle != nullptr, "DSNewHandle"},
        {kGxSetHandleSize, f.setHandleSize != nullptr, "DSSetHandleSize"},
        {kGxGetHandleSize, f.getHandleSize != nullptr, "DSGetHandleSize"},
        {kGxDisposeHandle, f.disposeHandle != nullptr, "DSDisposeHandle"},
    };
    // Stops at the first missing function in table order, so one name is reported even when
    // several are absent. With needed = kGxResizeHandles (0x2 | 0x4 = 0x6), a missing DSNewHandle
    // (0x1) is passed over, while a missing DSGetHandleSize (0x4) is recorded and refused.
    for (const auto& function : functions)
        if ((needed & function.bit) && !function.present) {
            Ivi_SetErrorInfo(vi, VI_FALSE, qverr::kErrorPlatformLoad, 0, function.name);
            return qverr::kErrorPlatformLoad;
        }
    return VI_SUCCESS;
}

} // namespace tarvexcommon
