// Call log and result injection of the IVI engine stand-in.
#include "CallLog.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "Engine.h"
#include "standin_fork.h"
#include "standin_injection.h"
#include "standin_log.h"

namespace ivistandin {
namespace {

struct LogState {
    standin::ForkHeldMutex mutex;
    standin::CallLog log;
    standin::Injections injections;
};

// Never destroyed, as the engine (Engine::get).
LogState& logState() {
    static LogState& state = *new LogState;
    return state;
}

// Registered while the library loads, before anything can fork past it.
const standin::HeldAcrossForks<&logState, &LogState::mutex> g_logForkHandlers;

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
    std::lock_guard<standin::ForkHeldMutex> lock(st.mutex);
    return standin::takeInjection(st.injections, function);
}

ViStatus logCall(const char* function, const std::string& arguments) {
    static_cast<void>(g_logForkHandlers);
    if (!loggingOn())
        return injectionFor(function);
    LogState& st = logState();
    std::lock_guard<standin::ForkHeldMutex> lock(st.mutex);
    st.log.add(std::string(function) + "(" + arguments + ")");
    return standin::takeInjection(st.injections, function);
}

void resetLog() {
    LogState& st = logState();
    std::lock_guard<standin::ForkHeldMutex> lock(st.mutex);
    st.log.clear();
    st.injections.clear();
    injecting.store(false, std::memory_order_release);
}

std::size_t logSize() {
    LogState& st = logState();
    std::lock_guard<standin::ForkHeldMutex> lock(st.mutex);
    return st.log.size();
}

const char* logLine(std::size_t index) {
    LogState& st = logState();
    std::lock_guard<standin::ForkHeldMutex> lock(st.mutex);
    const std::string* line = st.log.line(index);
    return line != nullptr ? line->c_str() : nullptr;
}

void clearLog() {
    LogState& st = logState();
    std::lock_guard<standin::ForkHeldMutex> lock(st.mutex);
    st.log.clear();
}

void inject(const char* function, ViStatus code, int32_t skip, int32_t times) {
    LogState& st = logState();
    std::lock_guard<standin::ForkHeldMutex> lock(st.mutex);
    st.injections[function ? function : ""] = standin::Injection{code, skip, times};
    injecting.store(true, std::memory_order_release);
}

ViStatus Call::finish(ViStatus status) {
    if (status < 0 && m_record)
        Engine::get().setErrorInfo(m_session, false, status, 0, nullptr);
    return status;
}

} // namespace ivistandin
