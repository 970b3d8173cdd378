// State of the IVI engine stand-in.
#include "Engine.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "standin_fork.h"
#include "support/utf8.h"

namespace ivistandin {

ViInt32 typeCode(const Value& value) {
    static constexpr ViInt32 codes[] = {IVI_VAL_INT32,  IVI_VAL_INT64,   IVI_VAL_REAL64,
                                        IVI_VAL_STRING, IVI_VAL_BOOLEAN, IVI_VAL_SESSION,
                                        IVI_VAL_ADDR};
    return codes[value.index()];
}

// ---- session lock -----------------------------------------------------------

ViStatus SessionLock::acquire() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto me = std::this_thread::get_id();
    if (!m_disposed && m_count > 0 && m_owner == me) {
        ++m_count;
        return VI_SUCCESS;
    }
    m_free.wait(lock, [&] { return m_count == 0 || m_disposed; });
    if (m_disposed)
        return IVI_ERROR_INVALID_SESSION_HANDLE;
    m_owner = me;
    m_count = 1;
    return VI_SUCCESS;
}

ViStatus SessionLock::release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count == 0 || m_owner != std::this_thread::get_id())
        return IVI_ERROR_LOCK_NOT_HELD;
    if (--m_count == 0) {
        m_owner = std::thread::id();
        m_free.notify_all();
    }
    return VI_SUCCESS;
}

void SessionLock::dispose() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_disposed = true;
    m_free.notify_all();
}

void SessionLock::resetInForkedChild() {
    new (&m_mutex) std::mutex;
    new (&m_free) std::condition_variable;
    if (m_count > 0 && m_owner != std::this_thread::get_id()) {
        m_count = 0;
        m_owner = std::thread::id();
    }
}

int32_t SessionLock::count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

// ---- session ----------------------------------------------------------------

Attribute* Session::find(ViAttr id) {
    auto it = attributes.find(id);
    return it == attributes.end() ? nullptr : it->second.get();
}

RepCap* Session::findRepCap(const std::string& identifier) {
    for (RepCap& r : repCaps)
        if (equalNoCase(r.identifier, identifier))
            return &r;
    return nullptr;
}

bool Session::flag(ViAttr booleanAttribute) {
    Attribute* a = find(booleanAttribute);
    return a && std::get<ViBoolean>(a->whole.value) != VI_FALSE;
}

// ---- engine -----------------------------------------------------------------

// The engine's lock across forks; in the child every session's lock is freed
// of the parent's other threads as well, so that the child may close its
// copies of the sessions they were using.
class Engine::HeldAcrossForks {
public:
    HeldAcrossForks() noexcept {
        standin::holdLockAcrossForks({&Engine::get().m_mutex, &take, &giveBack, &inChild});
    }
    ~HeldAcrossForks() { standin::forgetForkHeldLock(&Engine::get().m_mutex); }
    HeldAcrossForks(const HeldAcrossForks&) = delete;
    HeldAcrossForks& operator=(const HeldAcrossForks&) = delete;

private:
    static void take() { Engine::get().m_mutex.lock(); }
    static void giveBack() { Engine::get().m_mutex.unlock(); }
    static void inChild() {
        Engine& engine = Engine::get();
        standin::freeInChild(engine.m_mutex);
        for (auto& entry : engine.m_sessions)
            entry.second->lock.resetInForkedChild();
    }
};

namespace {
// Registered while the library loads, before anything can fork past it.
const Engine::HeldAcrossForks g_engineForkHandlers;
} // namespace

// Never destroyed: a host's own threads (a driver's automatic-close watcher)
// may still call in while the process exits, as they may into the C engine
// this stands in for.
Engine& Engine::get() {
    static_cast<void>(g_engineForkHandlers);
    static Engine& engine = *new Engine;
    return engine;
}

std::shared_ptr<Session> Engine::create() {
    auto session = std::make_shared<Session>();
    std::lock_guard<standin::ForkHeldMutex> lock(m_mutex);
    session->handle = m_next++;
    m_sessions[session->handle] = session;
    return session;
}

std::shared_ptr<Session> Engine::find(ViSession vi) {
    std::lock_guard<standin::ForkHeldMutex> lock(m_mutex);
    auto it = m_sessions.find(vi);
    return it == m_sessions.end() ? nullptr : it->second;
}

bool Engine::remove(ViSession vi) {
    std::lock_guard<standin::ForkHeldMutex> lock(m_mutex);
    m_errors.erase(vi);
    return m_sessions.erase(vi) > 0;
}

int32_t Engine::sessionCount() {
    std::lock_guard<standin::ForkHeldMutex> lock(m_mutex);
    return static_cast<int32_t>(m_sessions.size());
}

void Engine::reset() {
    std::map<ViSession, std::shared_ptr<Session>> sessions;
    {
        std::lock_guard<standin::ForkHeldMutex> lock(m_mutex);
        sessions.swap(m_sessions);
        m_errors.clear();
        m_logicalNames.clear();
    }
    for (auto& entry : sessions)
        entry.second->lock.dispose();
}

ViSession Engine::errorKey(ViSession vi) {
    return m_sessions.count(vi) ? vi : 0;
}

void Engine::setErrorInfo(ViSession vi, bool overwrite, ViStatus primary, ViStatus secondary,
                          const char* elaboration) {
    std::lock_guard<standin::ForkHeldMutex> lock(m_mutex);
    ErrorInfo& info = m_errors[errorKey(vi)];
    // The first error stays unless overwritten; an error replaces a warning.
    const bool replace = overwrite || info.primary == 0 || (info.primary > 0 && primary < 0);
    if (!replace)
        return;
    info.primary = primary;
    info.secondary = secondary;
    // The elaboration holds at most 1023 bytes (1024 with the NUL), up to
    // the last character that fits whole.
    info.elaboration = elaboration ? elaboration : "";
    info.elaboration.resize(
        qvsstutf8::boundedPrefixLength(info.elaboration.data(), info.elaboration.size(), 1023));
}

ErrorInfo Engine::errorInfo(ViSession vi, bool clear) {
    std::lock_guard<standin::ForkHeldMutex> lock(m_mutex);
    auto it = m_errors.find(errorKey(vi));
    if (it == m_errors.end())
        return ErrorInfo();
    ErrorInfo info = it->second;
    if (clear)
        m_errors.erase(it);
    return info;
}

void Engine::clearErrorInfo(ViSession vi) {
    std::lock_guard<standin::ForkHeldMutex> lock(m_mutex);
    m_errors.erase(errorKey(vi));
}

void Engine::addLogicalName(const std::string& name, const std::string& resource,
                            const std::string& options) {
    std::lock_guard<standin::ForkHeldMutex> lock(m_mutex);
    m_logicalNames[name] = {resource, options};
}

bool Engine::logicalName(const std::string& name, std::string& resource, std::string& options) {
    std::lock_guard<standin::ForkHeldMutex> lock(m_mutex);
    auto it = m_logicalNames.find(name);
    if (it == m_logicalNames.end())
        return false;
    resource = it->second.first;
    options = it->second.second;
    return true;
}

// ---- locked look-up ---------------------------------------------------------

Locked::Locked(ViSession vi) : m_session(Engine::get().find(vi)) {
    m_status = m_session ? m_session->lock.acquire() : IVI_ERROR_INVALID_SESSION_HANDLE;
    if (m_status != VI_SUCCESS)
        m_session.reset();
}

Locked::~Locked() {
    if (m_session)
        m_session->lock.release();
}

// ---- text helpers -----------------------------------------------------------

bool equalNoCase(std::string_view a, std::string_view b) {
    // Equal bytes need no folding: names are mostly given as the table spells them.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return x == y || std::tolower(x) == std::tolower(y);
           });
}

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

ViStatus copyOut(const std::string& text, ViInt32 bufferSize, ViChar* buffer) {
    const auto needed = static_cast<ViInt32>(text.size() + 1);
    if (bufferSize == 0)
        return needed;
    if (bufferSize < 0 || bufferSize >= needed) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return VI_SUCCESS;
    }
    std::memcpy(buffer, text.data(), static_cast<size_t>(bufferSize - 1));
    buffer[bufferSize - 1] = '\0';
    return needed;
}

} // namespace ivistandin
