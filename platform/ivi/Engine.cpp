// State of the IVI engine stand-in.
#include "Engine.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>

#include "support/utf8.h"

namespace ivistandin {

ViInt32 typeCode(const Value& value) {
    static constexpr ViInt32 codes[] = {IVI_VAL_INT32,  IVI_VAL_INT64,   IVI_VAL_REAL64,
                                        IVI_VAL_STRING, IVI_VAL_BOOLEAN, IVI_VAL_SESSION,
                                        IVI_VAL_ADDR};
    return codes[value.index()];
}

// ---- session lock -----------------------------------------------------------

namespace {

std::uint64_t sessionHolderHere() noexcept {
    return static_cast<std::uint64_t>(qvsupport::forkGeneration()) << 32 |
           qvsupport::forkAwareThreadNumber();
}

std::uint32_t sessionHolderThread(std::uint64_t holder) noexcept {
    return static_cast<std::uint32_t>(holder);
}

std::uint32_t sessionHolderGeneration(std::uint64_t holder) noexcept {
    return static_cast<std::uint32_t>(holder >> 32);
}

// The thread that forked this process and the fork generation it lives on in
// (as sessionHolderHere): a session it held at the fork is still its own in
// the child, also when another thread of the child asks first. The engine's
// own fork handlers only note it; a program's child handler that runs before
// them runs on that same thread.
std::atomic<std::uint64_t> gForkingThread{0};

void noteForkingThread(std::uint32_t generation) noexcept {
    gForkingThread.store(static_cast<std::uint64_t>(generation) << 32 |
                             qvsupport::forkAwareThreadNumber(),
                         std::memory_order_relaxed);
}

void noteForkingThreadBeforeFork() noexcept {
    noteForkingThread(qvsupport::forkGeneration() + 1);
}

void noteForkingThreadInChild() noexcept {
    noteForkingThread(qvsupport::forkGeneration());
}

// Registered while the library loads, before anything can fork past it.
const int gForkingThreadHandlers =
    ::pthread_atfork(&noteForkingThreadBeforeFork, nullptr, &noteForkingThreadInChild);

// Whether the holder is a thread of this process: a thread of a process this
// one was forked from is here only as the thread that forked.
bool sessionHolderIsHere(std::uint64_t holder) noexcept {
    static_cast<void>(gForkingThreadHandlers);
    const std::uint32_t generation = qvsupport::forkGeneration();
    if (sessionHolderGeneration(holder) == generation)
        return true;
    const std::uint64_t forking = gForkingThread.load(std::memory_order_relaxed);
    return sessionHolderGeneration(forking) == generation &&
           sessionHolderThread(forking) == sessionHolderThread(holder);
}

} // namespace

void SessionLock::dropHoldOfVanishedThread() {
    const std::uint64_t owner = m_owner.load(std::memory_order_relaxed);
    // The caller's own hold is alive whatever process it was taken in.
    if (m_count.load(std::memory_order_relaxed) == 0 ||
        sessionHolderThread(owner) == qvsupport::forkAwareThreadNumber() ||
        sessionHolderIsHere(owner))
        return;
    m_count.store(0, std::memory_order_relaxed);
    m_owner.store(0, std::memory_order_relaxed);
    if (m_records.takeLeft() != 0)
        m_recordsLost.store(true, std::memory_order_relaxed);
}

// Only its holder names itself the owner, and it clears the name before it
// lets go: a thread that reads its own name holds the lock.
bool SessionLock::heldHere() const noexcept {
    return m_owner.load(std::memory_order_relaxed) == sessionHolderHere() &&
           !m_disposed.load(std::memory_order_relaxed);
}

// How long a waiter lets running threads take the lock before it.
constexpr std::chrono::microseconds kWaiterTurn{500};

void SessionLock::forgetWaitsOfAnotherProcess() {
    // A forked child has none of its parent's waiters: none of them is woken
    // or can be the heir.
    const std::uint32_t generation = qvsupport::forkGeneration();
    if (m_waits.generation != generation)
        m_waits = Waits{generation, 0, false, 0};
}

ViStatus SessionLock::acquire() {
    if (heldHere()) {
        m_count.store(m_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return VI_SUCCESS;
    }
    std::unique_lock<qvsupport::ForkAwareMutex> lock(m_mutex);
    const std::uint64_t me = sessionHolderHere();
    const std::uint32_t self = sessionHolderThread(me);
    dropHoldOfVanishedThread();
    forgetWaitsOfAnotherProcess();
    if (!m_disposed.load(std::memory_order_relaxed) && m_count.load(std::memory_order_relaxed) > 0 &&
        sessionHolderThread(m_owner.load(std::memory_order_relaxed)) == self) {
        // The forking thread's own hold, taken in its parent.
        m_owner.store(me, std::memory_order_relaxed);
        m_count.fetch_add(1, std::memory_order_relaxed);
        return VI_SUCCESS;
    }
    std::chrono::steady_clock::time_point waitingSince{};
    bool waited = false;
    for (;;) {
        dropHoldOfVanishedThread();
        if (m_disposed.load(std::memory_order_relaxed)) {
            if (m_waits.heir == self)
                m_waits.heir = 0;
            return IVI_ERROR_INVALID_SESSION_HANDLE;
        }
        if (m_count.load(std::memory_order_relaxed) == 0 &&
            (m_waits.heir == 0 || m_waits.heir == self))
            break;
        if (!waited) {
            waitingSince = std::chrono::steady_clock::now();
            waited = true;
        } else if (m_waits.heir == 0 &&
                   std::chrono::steady_clock::now() - waitingSince >= kWaiterTurn) {
            m_waits.heir = self;
        }
        ++m_waits.sleepers;
        m_free.wait(lock);
        --m_waits.sleepers;
        m_waits.wakePending = false;
    }
    if (m_waits.heir == self)
        m_waits.heir = 0;
    m_owner.store(me, std::memory_order_relaxed);
    m_count.store(1, std::memory_order_relaxed);
    return VI_SUCCESS;
}

ViStatus SessionLock::release() {
    const int32_t held = m_count.load(std::memory_order_relaxed);
    if (held > 1 && m_owner.load(std::memory_order_relaxed) == sessionHolderHere()) {
        m_count.store(held - 1, std::memory_order_relaxed);
        return VI_SUCCESS;
    }
    bool wakeHeir = false, wakeOne = false;
    {
        std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
        dropHoldOfVanishedThread();
        forgetWaitsOfAnotherProcess();
        const int32_t count = m_count.load(std::memory_order_relaxed);
        if (count == 0 || sessionHolderThread(m_owner.load(std::memory_order_relaxed)) !=
                              qvsupport::forkAwareThreadNumber())
            return IVI_ERROR_LOCK_NOT_HELD;
        m_count.store(count - 1, std::memory_order_relaxed);
        if (count != 1)
            return VI_SUCCESS;
        m_owner.store(0, std::memory_order_relaxed);
        if (m_waits.sleepers > 0 && (m_waits.heir != 0 || !m_waits.wakePending)) {
            m_waits.wakePending = true;
            // Only the heir may take it: which sleeper a single wake-up
            // reaches is the kernel's choice.
            (m_waits.heir != 0 ? wakeHeir : wakeOne) = true;
        }
    }
    // Woken outside the mutex, which the sleeper takes first thing.
    if (wakeHeir)
        m_free.notify_all();
    else if (wakeOne)
        m_free.notify_one();
    return VI_SUCCESS;
}

void SessionLock::dispose() {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    m_disposed.store(true, std::memory_order_relaxed);
    m_free.notify_all();
}

int32_t SessionLock::count() {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    dropHoldOfVanishedThread();
    return m_count.load(std::memory_order_relaxed);
}

bool SessionLock::recordsWhole() {
    // The holder's records cannot be lost under it: only a hold of a vanished
    // thread is dropped.
    if (m_owner.load(std::memory_order_relaxed) == sessionHolderHere())
        return !m_recordsLost.load(std::memory_order_relaxed);
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    dropHoldOfVanishedThread();
    return !m_recordsLost.load(std::memory_order_relaxed);
}

// ---- session ----------------------------------------------------------------

namespace {
std::atomic<RecordWriteHook> gRecordWriteHook{nullptr};
std::atomic<void*> gRecordWriteContext{nullptr};
} // namespace

void setRecordWriteHook(RecordWriteHook hook, void* context) noexcept {
    gRecordWriteHook.store(nullptr);
    gRecordWriteContext.store(context);
    gRecordWriteHook.store(hook);
}

RecordsChange::RecordsChange(standin::Changes& records, ViSession vi) noexcept
    : m_mark(records, 1) {
    if (const RecordWriteHook hook = gRecordWriteHook.load(std::memory_order_acquire))
        hook(vi, gRecordWriteContext.load(std::memory_order_relaxed));
}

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

// Never destroyed: a host's own threads (a driver's automatic-close watcher)
// may still call in while the process exits, as they may into the C engine
// this stands in for.
Engine& Engine::get() {
    static Engine& engine = *new Engine;
    return engine;
}

namespace {
// Built while the library loads, before a thread of the program can call in:
// a child forked while another thread built it at a first call would find its
// guard taken for ever.
const bool gEngineBuiltAtLoad = (static_cast<void>(Engine::get()), true);
} // namespace

template <class Change> void Engine::changeSessions(Change&& change) {
    auto next = std::make_unique<SessionMap>(sessions());
    change(*next);
    const SessionMap* replaced = m_sessions.exchange(next.release(), std::memory_order_seq_cst);
    m_readers.waitForReaders();
    delete replaced;
}

ViSession Engine::add(std::shared_ptr<Session> session) {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    const ViSession handle = m_next++;
    session->handle = handle;
    changeSessions([&](SessionMap& changed) { changed[handle] = std::move(session); });
    return handle;
}

std::shared_ptr<Session> Engine::find(ViSession vi) {
    const qvsupport::ForkAwareReaders::Section reading(m_readers);
    const SessionMap& now = *m_sessions.load(std::memory_order_seq_cst);
    auto it = now.find(vi);
    return it == now.end() ? nullptr : it->second;
}

std::shared_ptr<Session> Engine::remove(ViSession vi) {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    if (m_errors.get().count(vi) != 0)
        m_errors.change([&](auto& errors) { errors.erase(vi); });
    auto it = sessions().find(vi);
    if (it == sessions().end())
        return nullptr;
    std::shared_ptr<Session> removed = it->second;
    changeSessions([&](SessionMap& changed) { changed.erase(vi); });
    return removed;
}

int32_t Engine::sessionCount() {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    return static_cast<int32_t>(sessions().size());
}

void Engine::reset() {
    SessionMap disposed;
    {
        std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
        disposed = sessions();
        changeSessions([](SessionMap& changed) { changed.clear(); });
        m_errors.replace({});
        m_logicalNames.replace({});
    }
    for (auto& entry : disposed)
        entry.second->lock.dispose();
}

ViSession Engine::errorKey(ViSession vi) {
    return sessions().count(vi) ? vi : 0;
}

void Engine::setErrorInfo(ViSession vi, bool overwrite, ViStatus primary, ViStatus secondary,
                          const char* elaboration) {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    const ViSession key = errorKey(vi);
    const auto& errors = m_errors.get();
    const auto it = errors.find(key);
    const ViStatus held = it != errors.end() ? it->second.primary : 0;
    // The first error stays unless overwritten; an error replaces a warning.
    const bool replace = overwrite || held == 0 || (held > 0 && primary < 0);
    if (!replace)
        return;
    ErrorInfo info;
    info.primary = primary;
    info.secondary = secondary;
    // The elaboration holds at most 1023 bytes (1024 with the NUL), up to
    // the last character that fits whole.
    info.elaboration = elaboration ? elaboration : "";
    info.elaboration.resize(
        qvsstutf8::boundedPrefixLength(info.elaboration.data(), info.elaboration.size(), 1023));
    m_errors.change([&](auto& changed) { changed[key] = std::move(info); });
}

ErrorInfo Engine::errorInfo(ViSession vi, bool clear) {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    const ViSession key = errorKey(vi);
    const auto& errors = m_errors.get();
    auto it = errors.find(key);
    if (it == errors.end())
        return ErrorInfo();
    ErrorInfo info = it->second;
    if (clear)
        m_errors.change([&](auto& changed) { changed.erase(key); });
    return info;
}

void Engine::clearErrorInfo(ViSession vi) {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    const ViSession key = errorKey(vi);
    if (m_errors.get().count(key) != 0)
        m_errors.change([&](auto& changed) { changed.erase(key); });
}

void Engine::addLogicalName(const std::string& name, const std::string& resource,
                            const std::string& options) {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    m_logicalNames.change([&](auto& names) { names[name] = {resource, options}; });
}

bool Engine::logicalName(const std::string& name, std::string& resource, std::string& options) {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(m_mutex);
    const auto& names = m_logicalNames.get();
    auto it = names.find(name);
    if (it == names.end())
        return false;
    resource = it->second.first;
    options = it->second.second;
    return true;
}

// ---- locked look-up ---------------------------------------------------------

Locked::Locked(ViSession vi, Records records) : m_session(Engine::get().find(vi)) {
    m_status = m_session ? m_session->lock.acquire() : IVI_ERROR_INVALID_SESSION_HANDLE;
    if (m_status == VI_SUCCESS && records == kWhole && !m_session->lock.recordsWhole()) {
        m_session->lock.release();
        m_status = IVI_ERROR_INVALID_SESSION_HANDLE;
    }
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
