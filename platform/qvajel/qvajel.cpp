// Stand-in for the outside synchronisation library libqvajel.so.
//
// Keeps a copy of the function blocks each session registers (so that tests
// can call a session's tables as the real library would), serves reference
// timestamps set by tests, logs every call, and lets tests inject a failure or
// a warning into any of its functions (see include/qvajel_standin.h).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qvajel_standin.h"
#include "standin_adopt.h"
#include "standin_injection.h"
#include "standin_log.h"
#include "support/forkAware.h"
#include "support/neverDestroyed.h"

#define QVAJEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Same layout as the callers' status record: code, capacity, reallocation
// callback, JSON payload.
struct Status {
    int32_t code;
    uint32_t capacity;
    bool (*reallocate)(Status*, int32_t);
    char* json;
};

// Pointer arrays, so that callers can read the pairs in place.
struct Registration {
    void* block[10];
    void* extension[6];
};
static_assert(sizeof(Registration::block) == 80 && sizeof(Registration::extension) == 48);

using Lock = std::lock_guard<qvsupport::ForkAwareMutex>;

// Parts of the state changed in place (standin::Changes).
enum Part : unsigned { kLog = 1, kInjections = 2, kTimestamps = 4 };

struct State {
    static void adopt(void* owner, bool heldAtFork) noexcept;

    qvsupport::ForkAwareMutex mutex{&adopt, this};
    // Below: under mutex.
    standin::Changes changes;
    standin::CallLog log;
    standin::Injections injections;
    // Replaced whole; a registration stays in place while it is in the table.
    standin::Published<std::map<uint32_t, std::shared_ptr<Registration>>> sessions;
    std::map<std::pair<uint32_t, uint32_t>, std::pair<uint64_t, uint64_t>> timestamps;
    uint32_t nextKey = 1;
};

// In a forked child whose first user took the lock over: the log and each
// table the vanished holder was changing start anew; the registrations are
// those last published.
void State::adopt(void* owner, bool heldAtFork) noexcept {
    if (!heldAtFork)
        return;
    State& s = *static_cast<State*>(owner);
    const unsigned left = s.changes.takeLeft();
    if (left & kLog)
        standin::setAsideAndRemake(s.log);
    if (left & kInjections)
        standin::setAsideAndRemake(s.injections);
    if (left & kTimestamps)
        standin::setAsideAndRemake(s.timestamps);
}

// Never destroyed at exit: a program's exit handler, registered before this
// library was loaded, may open a session that registers here.
State& state() {
    static qvsupport::NeverDestroyed<State> s;
    return s.get();
}

// Built while the library loads, before a thread of the program can call in:
// a child forked while another thread built it at a first call would find its
// guard taken for ever.
const bool gStateBuiltAtLoad = (static_cast<void>(state()), true);

// What the state holds is given back when the library unloads (at the end of
// the process, after every exit handler).
__attribute__((destructor)) void releaseState() {
    State& s = state();
    const Lock lock(s.mutex);
    const standin::Changes::Mark mark(s.changes, kLog | kInjections | kTimestamps);
    s.log.clear();
    s.injections.clear();
    s.sessions.replace({});
    s.timestamps.clear();
}

/// Code precedence of the callers' records: 0 takes anything, a warning only
/// an error, an error stays.
void setCode(Status* status, int32_t code) {
    if (status == nullptr || code == 0)
        return;
    if (status->code == 0 || (status->code > 0 && code < 0))
        status->code = code;
}

const char* pointer(const void* p) {
    return p ? "ptr" : "null";
}

void logLine(State& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logLine(State& s, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const standin::Changes::Mark mark(s.changes, kLog);
    s.log.add(line);
}

void store(State& s, uint32_t key, const void* block, const void* extension) {
    Registration r{};
    if (block)
        std::memcpy(r.block, block, sizeof r.block);
    if (extension)
        std::memcpy(r.extension, extension, sizeof r.extension);
    // A key registered again keeps its place: only its bytes change.
    const auto& sessions = s.sessions.get();
    if (auto it = sessions.find(key); it != sessions.end())
        *it->second = r;
    else
        s.sessions.change([&](auto& changed) { changed[key] = std::make_shared<Registration>(r); });
}

} // namespace

QVAJEL_EXPORT uint32_t qvajel_registerSession(uint32_t key, uint32_t version,
                                              uint32_t minVersion, void* block, void* extension,
                                              void* reserved, Status* status) {
    State& s = state();
    const Lock lock(s.mutex);
    logLine(s, "qvajel_registerSession(%u, 0x%08X, 0x%08X, %s)", key, version, minVersion,
            pointer(reserved));
    const int32_t injected = standin::takeInjection(s.injections, "qvajel_registerSession");
    if (injected < 0) {
        setCode(status, injected);
        return 0;
    }
    store(s, key, block, extension);
    setCode(status, injected);
    return 0;
}

QVAJEL_EXPORT uint32_t qvajel_registerSessionGetKey(uint32_t version, uint32_t minVersion,
                                                    void* block, void* extension, void* reserved,
                                                    Status* status) {
    State& s = state();
    const Lock lock(s.mutex);
    const uint32_t key = s.nextKey++;
    logLine(s, "qvajel_registerSessionGetKey(0x%08X, 0x%08X, %s) -> %u", version, minVersion,
            pointer(reserved), key);
    const int32_t injected = standin::takeInjection(s.injections, "qvajel_registerSessionGetKey");
    if (injected >= 0)
        store(s, key, block, extension);
    setCode(status, injected);
    return key;
}

QVAJEL_EXPORT uint32_t qvajel_unregisterSession(uint32_t key, Status* status) {
    State& s = state();
    const Lock lock(s.mutex);
    logLine(s, "qvajel_unregisterSession(%u)", key);
    const int32_t injected = standin::takeInjection(s.injections, "qvajel_unregisterSession");
    if (injected >= 0 && s.sessions.get().count(key) != 0)
        s.sessions.change([&](auto& sessions) { sessions.erase(key); });
    setCode(status, injected);
    return 0;
}

QVAJEL_EXPORT uint32_t qvajel_getRefTimestamp(uint32_t key, uint32_t record, void* numerator,
                                              void* denominator, Status* status) {
    State& s = state();
    const Lock lock(s.mutex);
    logLine(s, "qvajel_getRefTimestamp(%u, %u)", key, record);
    const int32_t injected = standin::takeInjection(s.injections, "qvajel_getRefTimestamp");
    setCode(status, injected);
    if (injected < 0)
        return 0;
    auto it = s.timestamps.find({key, record});
    if (it == s.timestamps.end())
        return 0;
    if (numerator)
        std::memcpy(numerator, &it->second.first, sizeof(uint64_t));
    if (denominator)
        std::memcpy(denominator, &it->second.second, sizeof(uint64_t));
    return 1;
}

// Remote sessions: bound by the device library, never called by it.
QVAJEL_EXPORT uint32_t qvajel_registerRemoteSession(uint32_t, uint32_t, uint32_t, uint32_t, void*,
                                                    void*, Status* status) {
    State& s = state();
    const Lock lock(s.mutex);
    logLine(s, "qvajel_registerRemoteSession(...)");
    setCode(status, standin::takeInjection(s.injections, "qvajel_registerRemoteSession"));
    return 0;
}

QVAJEL_EXPORT uint32_t qvajel_unregisterRemoteSession(uint32_t, Status* status) {
    State& s = state();
    const Lock lock(s.mutex);
    logLine(s, "qvajel_unregisterRemoteSession(...)");
    setCode(status, standin::takeInjection(s.injections, "qvajel_unregisterRemoteSession"));
    return 0;
}

QVAJEL_EXPORT uint32_t qvajel_getServerSessionFromRemoteClientSession(uint32_t, void*,
                                                                      Status* status) {
    State& s = state();
    const Lock lock(s.mutex);
    logLine(s, "qvajel_getServerSessionFromRemoteClientSession(...)");
    setCode(status, standin::takeInjection(s.injections,
                                           "qvajel_getServerSessionFromRemoteClientSession"));
    return 0;
}

QVAJEL_EXPORT uint32_t qvajel_getRemoteClientSessionFromServerSession(uint32_t, void*,
                                                                      Status* status) {
    State& s = state();
    const Lock lock(s.mutex);
    logLine(s, "qvajel_getRemoteClientSessionFromServerSession(...)");
    setCode(status, standin::takeInjection(s.injections,
                                           "qvajel_getRemoteClientSessionFromServerSession"));
    return 0;
}

// ---- control interface ----------------------------------------------------------------

QVAJEL_EXPORT void qvajel_standin_reset(void) {
    State& s = state();
    const Lock lock(s.mutex);
    const standin::Changes::Mark mark(s.changes, kLog | kInjections | kTimestamps);
    s.log.clear();
    s.injections.clear();
    s.sessions.replace({});
    s.timestamps.clear();
    s.nextKey = 1;
}

QVAJEL_EXPORT void qvajel_standin_inject(const char* function, int32_t code, int32_t skip,
                                         int32_t times) {
    State& s = state();
    const Lock lock(s.mutex);
    const standin::Changes::Mark mark(s.changes, kInjections);
    s.injections[function ? function : ""] = standin::Injection{code, skip, times};
}

QVAJEL_EXPORT size_t qvajel_standin_logSize(void) {
    State& s = state();
    const Lock lock(s.mutex);
    return s.log.size();
}

QVAJEL_EXPORT const char* qvajel_standin_logLine(size_t index) {
    State& s = state();
    const Lock lock(s.mutex);
    const std::string* line = s.log.line(index);
    return line != nullptr ? line->c_str() : "";
}

QVAJEL_EXPORT void qvajel_standin_clearLog(void) {
    State& s = state();
    const Lock lock(s.mutex);
    const standin::Changes::Mark mark(s.changes, kLog);
    s.log.clear();
}

QVAJEL_EXPORT void qvajel_standin_setRefTimestamp(uint32_t key, uint32_t record,
                                                  uint64_t numerator, uint64_t denominator) {
    State& s = state();
    const Lock lock(s.mutex);
    const standin::Changes::Mark mark(s.changes, kTimestamps);
    s.timestamps[{key, record}] = {numerator, denominator};
}

QVAJEL_EXPORT int32_t qvajel_standin_sessionCount(void) {
    State& s = state();
    const Lock lock(s.mutex);
    return static_cast<int32_t>(s.sessions.get().size());
}

QVAJEL_EXPORT int32_t qvajel_standin_sessionBlocks(uint32_t key, const void** block,
                                                   const void** extension) {
    State& s = state();
    const Lock lock(s.mutex);
    const auto& sessions = s.sessions.get();
    auto it = sessions.find(key);
    const bool found = it != sessions.end();
    if (block)
        *block = found ? it->second->block : nullptr;
    if (extension)
        *extension = found ? it->second->extension : nullptr;
    return found ? 1 : 0;
}
