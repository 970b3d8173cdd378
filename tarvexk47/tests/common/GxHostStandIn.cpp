/*
 * Plays the memory manager and the waveform objects of a graphical host, so that tests can see
 * what a plug-in does with them. The handle functions share one mutex-guarded heap that records
 * live and disposed handles, counts misuse and can be told to refuse resizes. The waveform side
 * fills tables of plain functions whose entries log most calls in the object they are given and
 * return answers the test has set there. A test calls resetHeap to start from a clean count, lets
 * the plug-in run, then reads heapReport and the objects' fields.
 */
#include "common/GxHostStandIn.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>

namespace gxhost {
namespace {

// A handle is in live or in disposed, not in both. The live field of report is not kept up to date
// here; heapReport fills it in from the map.
struct Heap {
    std::mutex mutex;
    std::map<Handle, std::size_t> live; // handle -> block size
    std::set<Handle> disposed;
    HeapReport report{};
    int failingResizes = 0;
};

Heap& heap() {
    static Heap* h = new Heap; // lives as long as the program
    return *h;
}

// A host's memory is finite: it refuses a block or a waveform beyond this
// (as a fetch of INT32_MAX samples asks), where the process would give it
// lazily and die writing zeros into it, or a sanitizer would end it.
constexpr std::size_t kMostBytes = std::size_t{1} << 30;

// A handle is a pointer to the block's pointer, so the block can move in a resize while the handle
// stays the same. Returns null, with nothing recorded, when the block is refused.
Handle makeHandle(std::size_t bytes) {
    if (bytes > kMostBytes)
        return nullptr;
    Heap& h = heap();
    std::lock_guard<std::mutex> lock(h.mutex);
    // An empty block still gets one byte, since calloc may answer a zero size with null, which
    // would read as a failure. The map keeps the size asked for, 0.
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (block == nullptr)
        return nullptr;
    Handle handle = new void*(block);
    // The allocator may hand out the address of a handle deleted earlier; it counts as live again
    // from here.
    h.disposed.erase(handle);
    h.live[handle] = bytes;
    return handle;
}

} // namespace

HeapReport heapReport() {
    Heap& h = heap();
    std::lock_guard<std::mutex> lock(h.mutex);
    HeapReport r = h.report;
    r.live = h.live.size();
    return r;
}

// Handles a test still holds dangle after this, and disposing of one then counts as foreign,
// because the disposed set is emptied too.
void resetHeap() {
    Heap& h = heap();
    std::lock_guard<std::mutex> lock(h.mutex);
    for (auto& [handle, size] : h.live) {
        std::free(*handle);
        delete handle;
    }
    h.live.clear();
    h.disposed.clear();
    h.report = {};
    h.failingResizes = 0;
}

void failSetHandleSize(int count) {
    Heap& h = heap();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.failingResizes = count;
}

// The counts are written from the start of the block, 4 bytes each, so bytes must cover them as
// well as the elements: two counts and six doubles need 8 + 48 = 56. The size must also stay
// within kMostBytes, as the handle is used at once.
Handle newArray(std::initializer_list<std::int32_t> counts, std::size_t bytes) {
    Handle handle = makeHandle(bytes);
    char* block = static_cast<char*>(*handle);
    for (std::int32_t c : counts) {
        std::memcpy(block, &c, sizeof c);
        block += sizeof c;
    }
    return handle;
}

std::int32_t count(Handle handle, int dimension) {
    std::int32_t c = 0;
    std::memcpy(&c, static_cast<char*>(*handle) + 4 * dimension, sizeof c);
    return c;
}

// Gives 0 for an unknown handle as well as for an empty block, and unlike DSGetHandleSize leaves
// the foreign counter alone.
std::size_t blockSize(Handle handle) {
    Heap& h = heap();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.live.find(handle);
    return it == h.live.end() ? 0 : it->second;
}

void dispose(Handle handle) {
    Heap& h = heap();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.live.find(handle);
    if (it == h.live.end()) {
        // A handle not live is only looked up by address, never followed, as its memory may be
        // gone. Null counts as foreign.
        ++(h.disposed.count(handle) ? h.report.doubleDisposed : h.report.foreign);
        return;
    }
    h.live.erase(it);
    h.disposed.insert(handle);
    std::free(*handle);
    delete handle;
}

namespace {

TestWaveform& waveformOf(void* object) {
    return *static_cast<TestWaveform*>(object);
}
TestWaveformArray& arrayOf(void* object) {
    return *static_cast<TestWaveformArray*>(object);
}

// An entry of the host's own: the plug-in never calls one.
void hostOwnFunction(void* object) {
    waveformOf(object).calls.push_back("host's own function");
}
void hostOwnArrayFunction(void* object) {
    arrayOf(object).calls.push_back("host's own function");
}

void complete(void* object) {
    waveformOf(object).calls.push_back("complete");
}

ViStatus resizeSamples(void* object, ViInt64 count) {
    TestWaveform& w = waveformOf(object);
    w.calls.push_back("resizeSamples(" + std::to_string(count) + ")");
    // A negative answer set by the test leaves the samples as they were; zero or a positive one
    // lets the resize happen and is then returned.
    if (w.resizeAnswer < 0)
        return w.resizeAnswer;
    // Dividing the limit avoids an overflow in count * 16: at most 2^30 / 16 = 67108864 samples
    // pass, so INT32_MAX is refused.
    if (count < 0 || static_cast<std::uint64_t>(count) > kMostBytes / (2 * sizeof(double)))
        return IVI_ERROR_OUT_OF_MEMORY;
    w.sampleCount = count;
    w.samples.assign(static_cast<std::size_t>(count) * 2, 0.0);
    return w.resizeAnswer;
}

// Fills in only the samples pointer, which holds until the next resizeSamples replaces the
// contents of the vector.
ViStatus describeSamples(void* object, ViInt32 kind, tarvexcommon::HostSampleDescriptor* d) {
    TestWaveform& w = waveformOf(object);
    w.calls.push_back("describeSamples(" + std::to_string(kind) + ")");
    d->samples = w.samples.empty() ? nullptr : w.samples.data();
    return 0;
}

// The values are stored even when timingAnswer is a failure.
ViStatus setTiming(void* object, const tarvexcommon::HostSampleDescriptor* d, ViReal64 timeStep) {
    TestWaveform& w = waveformOf(object);
    w.calls.push_back("setTiming");
    w.t0 = d->t0;
    w.dt = timeStep;
    return w.timingAnswer;
}

// The array keeps ownership of the waveform it hands out. An index out of range leaves the output
// untouched, and no call is logged.
ViStatus element(void* object, ViInt32 index, void** waveform) {
    TestWaveformArray& a = arrayOf(object);
    if (index < 0 || static_cast<std::size_t>(index) >= a.waveforms.size())
        return -1;
    *waveform = a.waveforms[static_cast<std::size_t>(index)].get();
    return 0;
}

ViStatus resize(void* object, ViInt32 elementType, ViInt32 count, ViInt64 samples) {
    TestWaveformArray& a = arrayOf(object);
    a.calls.push_back("resize(" + std::to_string(elementType) + ", " + std::to_string(count) +
                      ", " + std::to_string(samples) + ")");
    // Waveforms already present survive a growth, and those beyond a smaller count are destroyed.
    // New ones start without samples; the samples argument is only logged.
    a.waveforms.resize(static_cast<std::size_t>(count));
    for (auto& w : a.waveforms)
        if (!w)
            w = std::make_unique<TestWaveform>();
    return 0;
}

// A function pointer may be cast to another function type and back, but must be called as the type
// it really has.
template <class F> HostFunction entry(F function) {
    return reinterpret_cast<HostFunction>(function);
}

const HostFunction* waveformFunctions() {
    static const auto table = [] {
        std::array<HostFunction, 24> t;
        // Filling every slot first leaves no null entry; the known positions are then overwritten.
        t.fill(entry(&hostOwnFunction));
        t[2] = entry(&complete);
        t[3] = entry(&resizeSamples);
        t[18] = entry(&describeSamples);
        t[19] = entry(&setTiming);
        return t;
    }();
    return table.data();
}

const HostFunction* arrayFunctions() {
    static const auto table = [] {
        std::array<HostFunction, 8> t;
        t.fill(entry(&hostOwnArrayFunction));
        t[4] = entry(&element);
        t[6] = entry(&resize);
        return t;
    }();
    return table.data();
}

} // namespace

TestWaveform::TestWaveform() : functions(waveformFunctions()) {}
TestWaveformArray::TestWaveformArray() : functions(arrayFunctions()) {}

// The plug-in reads the table from the object's first word.
static_assert(std::is_standard_layout_v<TestWaveform>);
// Standard layout puts the first member at the object's own address, so functions must stay
// declared first; the assertion does not check that order.
static_assert(std::is_standard_layout_v<TestWaveformArray>);

} // namespace gxhost

// The host's handle functions, found by the plug-in in the running program.
extern "C" __attribute__((visibility("default"))) gxhost::Handle DSNewHandle(std::size_t bytes) {
    return gxhost::makeHandle(bytes);
}

extern "C" __attribute__((visibility("default"))) std::int32_t
DSSetHandleSize(gxhost::Handle handle, std::size_t bytes) {
    gxhost::Heap& h = gxhost::heap();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Counted before any check, so refused calls are included.
    ++h.report.resizes;
    auto it = h.live.find(handle);
    if (it == h.live.end()) {
        ++h.report.foreign;
        return 1;
    }
    if (bytes > gxhost::kMostBytes)
        return 2;
    // Only a call that passed the checks above uses up one of the planned failures. The block and
    // its recorded size stay unchanged.
    if (h.failingResizes > 0) {
        --h.failingResizes;
        return 2;
    }
    void* block = std::realloc(*handle, bytes == 0 ? 1 : bytes);
    if (block == nullptr)
        return 2;
    // Zeroes only the added part: from 8 to 24 bytes, offsets 8 to 23. It needs the old size, so
    // the map is updated afterwards.
    if (bytes > it->second)
        std::memset(static_cast<char*>(block) + it->second, 0, bytes - it->second);
    *handle = block;
    it->second = bytes;
    return 0;
}

extern "C" __attribute__((visibility("default"))) std::size_t
DSGetHandleSize(gxhost::Handle handle) {
    gxhost::Heap& h = gxhost::heap();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.live.find(handle);
    if (it == h.live.end()) {
        ++h.report.foreign;
        return 0;
    }
    return it->second;
}

extern "C" __attribute__((visibility("default"))) std::int32_t
DSDisposeHandle(gxhost::Handle handle) {
    // Misuse shows only in the heap report, as the answer is 0 either way.
    gxhost::dispose(handle);
    return 0;
}
