// Call log and result injection of the IVI engine stand-in.
#include "CallLog.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "Engine.h"
#include "standin_adopt.h"
#include "standin_injection.h"
#include "standin_log.h"
#include "support/forkAware.h"

namespace ivistandin {
namespace {

enum LogPart : unsigned { kLogLines = 1, kLogInjections = 2 };

struct LogState {
    static void adopt(void* owner, bool heldAtFork) noexcept;

    qvsupport::ForkAwareMutex mutex{&adopt, this};
    // Below: under mutex.
    standin::Changes changes;
    standin::CallLog log;
    standin::Injections injections;
};

// In a forked child whose first user took the lock over: a log or a table of
// injections that the vanished holder was changing starts anew.
void LogState::adopt(void* owner, bool heldAtFork) noexcept {
    if (!heldAtFork)
        return;
    LogState& st = *static_cast<LogState*>(owner);
    const unsigned left = st.changes.takeLeft();
    if (left & kLogLines)
        standin::setAsideAndRemake(st.log);
    if (left & kLogInjections)
        standin::setAsideAndRemake(st.injections);
}

// Never destroyed, as the engine (Engine::get).
LogState& logState() {
    static LogState& state = *new LogState;
    return state;
}

// Built while the library loads, before a thread of the program can call in:
// a child forked while another thread built it at a first call would find its
// guard taken for ever.
const bool gLogBuiltAtLoad = (static_cast<void>(logState()), true);

std::string printed(const char* format, unsigned long long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

std::string format(Text v) {
    if (!v.value)
        return "null";
    std::string out(1, '"');
    out += v.value;
    out += '"';
    return out;
}
std::string format(Code v) {
    return v.value == 0 ? "0" : printed("0x%08llX", static_cast<uint32_t>(v.value));
}
std::string format(Flags v) {
    return printed("0x%llX", static_cast<uint32_t>(v.value));
}
std::string format(Out v) {
    return v.value ? "out" : "null";
}
std::string format(Ptr v) {
    return v.value ? "ptr" : "null";
}
std::string format(BoolPtr v) {
    if (!v.value)
        return "null";
    std::string out(1, '&');
    out += format(*v.value);
    return out;
}
std::string format(ViReal64 v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}
std::string format(long long v) {
    return std::to_string(v);
}
std::string format(unsigned long long v) {
    return std::to_string(v);
}

namespace {
std::atomic<bool> logging{true};
} // namespace

bool loggingOn() {
    return logging.load(std::memory_order_relaxed);
}

void setLogging(bool on) {
    logging.store(on, std::memory_order_relaxed);
}

namespace {
// Whether any injection was made since the last reset: without one, a call
// with the log off skips the table and its lock (a benchmark's engine calls).
std::atomic<bool> injecting{false};
} // namespace

ViStatus injectionFor(const char* function) {
    if (!injecting.load(std::memory_order_acquire))
        return 0;
    LogState& st = logState();
    std::lock_guard<qvsupport::ForkAwareMutex> lock(st.mutex);
    return standin::takeInjection(st.injections, function);
}

ViStatus logCall(const char* function, const std::string& arguments) {
    if (!loggingOn())
        return injectionFor(function);
    std::string line = std::string(function) + "(" + arguments + ")";
    LogState& st = logState();
    std::lock_guard<qvsupport::ForkAwareMutex> lock(st.mutex);
    {
        const standin::Changes::Mark mark(st.changes, kLogLines);
        st.log.add(std::move(line));
    }
    return standin::takeInjection(st.injections, function);
}

void resetLog() {
    LogState& st = logState();
    std::lock_guard<qvsupport::ForkAwareMutex> lock(st.mutex);
    const standin::Changes::Mark mark(st.changes, kLogLines | kLogInjections);
    st.log.clear();
    st.injections.clear();
    injecting.store(false, std::memory_order_release);
}

std::size_t logSize() {
    LogState& st = logState();
    std::lock_guard<qvsupport::ForkAwareMutex> lock(st.mutex);
    return st.log.size();
}

const char* logLine(std::size_t index) {
    LogState& st = logState();
    std::lock_guard<qvsupport::ForkAwareMutex> lock(st.mutex);
    const std::string* line = st.log.line(index);
    return line != nullptr ? line->c_str() : nullptr;
}

void clearLog() {
    LogState& st = logState();
    std::lock_guard<qvsupport::ForkAwareMutex> lock(st.mutex);
    const standin::Changes::Mark mark(st.changes, kLogLines);
    st.log.clear();
}

void inject(const char* function, ViStatus code, int32_t skip, int32_t times) {
    LogState& st = logState();
    std::lock_guard<qvsupport::ForkAwareMutex> lock(st.mutex);
    const standin::Changes::Mark mark(st.changes, kLogInjections);
    st.injections[function ? function : ""] = standin::Injection{code, skip, times};
    injecting.store(true, std::memory_order_release);
}

ViStatus Call::finish(ViStatus status) {
    if (status < 0 && m_record)
        Engine::get().setErrorInfo(m_session, false, status, 0, nullptr);
    return status;
}

} // namespace ivistandin
