// Stand-in for the outside translator manager libqvxlator.so.1.
//
// A translator name is served by the library that exports it: the stand-in
// loads that library and calls its qvxlator_exported_create. Sessions and the
// translators they handed out are tracked, so a stale handle is reported
// instead of being used, and a destroyed session takes its translators along.
// Failures go into the caller's status record through our own copy of the
// status functions (compiled in, not exported).
//
// Like a real manager, the stand-in tears its state down among the exit
// handlers of the process; a call after that would use freed state, so the
// stand-in says which call came too late and aborts, every time.
// QVXLATOR_STANDIN_TEARDOWN_DELAY_MS keeps the exiting thread that long in
// the teardown, so that a client's threads that still call in are caught.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qvxlator_standin.h"
#include "qvxlatormgr.h"
#include "standin_adopt.h"
#include "standin_injection.h"
#include "standin_log.h"
#include "support/forkAware.h"
#include "support/json.h"
#include "support/status.h"

#define QVXLATOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Translator name -> library (by soname) that exports it.
struct Provider {
    const char* name;
    const char* library;
};
const Provider kProviders[] = {
    {"mxlator_qvK47API", "libqvk47api.so"},
};

using ExportedCreateFn = qvxlator_Translator* (*)(const char* name, const char* registrationInfo,
                                                  qverr_Status* status);

using Translators = std::map<qvxlator_Translator*, int>; // -> serial

struct Session {
    int serial;
    // Below: changed in place under the stand-in's lock, marked in changes
    // (never across a call out of the stand-in).
    standin::Changes changes;
    Translators translators;
    std::vector<void*> libraries;
};

// Parts of the state changed in place (standin::Changes).
enum Part : unsigned { kLog = 1, kInjections = 2 };

using Lock = std::lock_guard<qvsupport::ForkAwareMutex>;

// Constant-initialised and never destroyed: set once the state is gone.
std::atomic<bool> gStateGone{false};

// The planted delay of the teardown, read while the library loads.
unsigned teardownDelayMs() {
    const char* value = std::getenv("QVXLATOR_STANDIN_TEARDOWN_DELAY_MS");
    return value != nullptr ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : 0;
}
const unsigned gTeardownDelayMs = teardownDelayMs();

struct State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        gStateGone.store(true);
        if (gTeardownDelayMs != 0)
            ::usleep(gTeardownDelayMs * 1000);
    }

    static void adopt(void* owner, bool heldAtFork) noexcept;

    // Held across the calls into translator libraries and the loader, which
    // may call the manager again.
    qvsupport::ForkAwareMutex mutex{&adopt, this};
    // Below: under mutex. The table of sessions is replaced whole.
    standin::Changes changes;
    standin::CallLog log;
    standin::Injections injections;
    standin::Published<std::map<uint64_t, std::shared_ptr<Session>>> sessions;
    uint64_t nextSession = 1;
    int nextTranslator = 1;

    // Destroys what SESSION holds, taken out of it first: a thread that stops
    // half-way leaves nothing behind to be destroyed twice.
    static void close(Session& session) {
        Translators translators;
        std::vector<void*> libraries;
        {
            const standin::Changes::Mark mark(session.changes, 1);
            translators.swap(session.translators);
            libraries.swap(session.libraries);
        }
        for (auto& [translator, serial] : translators)
            translator->destroy(translator);
        for (void* library : libraries)
            dlclose(library);
    }
};

// In a forked child whose first user took the lock over: the log and the
// injections the vanished holder was changing start anew, and a session it
// was changing is set aside for ever (its handle is unknown from then on).
void State::adopt(void* owner, bool heldAtFork) noexcept {
    if (!heldAtFork)
        return;
    State& st = *static_cast<State*>(owner);
    const unsigned left = st.changes.takeLeft();
    if (left & kLog)
        standin::setAsideAndRemake(st.log);
    if (left & kInjections)
        standin::setAsideAndRemake(st.injections);
    std::vector<uint64_t> lost;
    for (const auto& [handle, session] : st.sessions.get())
        if (session->changes.takeLeft() != 0)
            lost.push_back(handle);
    if (lost.empty())
        return;
    st.sessions.change([&](auto& sessions) {
        for (uint64_t handle : lost) {
            standin::keepValueForEver(sessions.at(handle));
            sessions.erase(handle);
        }
    });
}

// A call after the teardown: named, then the process ends.
void refuseAfterTeardown(const char* function) {
    char line[160];
    const int length = std::snprintf(line, sizeof line,
                                     "qvxlator stand-in: %s called after the manager's state was "
                                     "destroyed at the end of the process\n",
                                     function);
    if (length > 0)
        static_cast<void>(::write(2, line, static_cast<size_t>(length) < sizeof line
                                               ? static_cast<size_t>(length)
                                               : sizeof line - 1));
    std::abort();
}

State& state(const char* function = nullptr) {
    if (function != nullptr && gStateGone.load())
        refuseAfterTeardown(function);
    static State instance;
    return instance;
}

// Built while the library loads, before a thread of the program can call in:
// a child forked while another thread built it at a first call would find its
// guard taken for ever.
const bool gStateBuiltAtLoad = (static_cast<void>(state()), true);

void report(qverr_Status* status, int32_t code, const char* function, const std::string& reason) {
    if (status == nullptr || !qverr_Status_setCode(status, code))
        return;
    qvjson_GrowCallback grow{qverr_Status_growCursor, status};
    char* at = qvjson_beginObjectMember(qverr_Status_reserveJson(status, 2), "qvxlator_standin",
                                        &grow);
    at = qvjson_addStringMember(at, "function", function, &grow);
    qvjson_addStringMember(at, "reason", reason.c_str(), &grow);
}

// Logs the call; the injected failure for it, or 0.
int32_t enter(const char* function, const std::string& arguments) {
    State& st = state();
    std::string line = std::string(function) + "(" + arguments + ")";
    {
        const standin::Changes::Mark mark(st.changes, kLog);
        st.log.add(std::move(line));
    }
    return standin::takeInjection(st.injections, function);
}

// "m<n>" for a session, "t<n>" for a translator.
std::string tagged(char tag, uint64_t serial) {
    char text[24];
    std::snprintf(text, sizeof text, "%c%llu", tag, static_cast<unsigned long long>(serial));
    return text;
}

std::string sessionText(uint64_t session) { return tagged('m', session); }

std::shared_ptr<Session> liveSession(uint64_t handle) {
    const auto& sessions = state().sessions.get();
    auto it = sessions.find(handle);
    return it != sessions.end() ? it->second : nullptr;
}

} // namespace

QVXLATOR_EXPORT uint64_t qvxlatormgr_createSession(qverr_Status* status) {
    State& st = state("qvxlatormgr_createSession");
    const Lock lock(st.mutex);
    const char* function = "qvxlatormgr_createSession";
    if (const int32_t injected = enter(function, "")) {
        report(status, injected, function, "injected failure");
        return 0;
    }
    if (status != nullptr && status->code < 0)
        return 0;
    const uint64_t handle = st.nextSession++;
    auto session = std::make_shared<Session>();
    session->serial = static_cast<int>(handle);
    st.sessions.change([&](auto& sessions) { sessions[handle] = std::move(session); });
    return handle;
}

QVXLATOR_EXPORT void qvxlatormgr_destroySession(uint64_t handle) {
    State& st = state("qvxlatormgr_destroySession");
    const Lock lock(st.mutex);
    enter("qvxlatormgr_destroySession", sessionText(handle));
    if (std::shared_ptr<Session> session = liveSession(handle)) {
        st.sessions.change([&](auto& sessions) { sessions.erase(handle); });
        State::close(*session);
    }
}

QVXLATOR_EXPORT qvxlator_Translator* qvxlatormgr_createXlator(uint64_t handle, const char* name,
                                                              qverr_Status* status,
                                                              uint32_t flags) {
    State& st = state("qvxlatormgr_createXlator");
    const Lock lock(st.mutex);
    const char* function = "qvxlatormgr_createXlator";
    std::string shownName = "null";
    if (name != nullptr) {
        shownName.assign(1, '"').append(name).append(1, '"');
    }
    if (const int32_t injected =
            enter(function, sessionText(handle) + ", " + shownName + ", " + std::to_string(flags))) {
        report(status, injected, function, "injected failure");
        return nullptr;
    }
    if (status == nullptr || status->code < 0)
        return nullptr;
    const std::shared_ptr<Session> session = liveSession(handle);
    if (session == nullptr) {
        report(status, -52005, function, "unknown session");
        return nullptr;
    }
    const Provider* provider = nullptr;
    for (const Provider& p : kProviders) {
        if (name != nullptr && std::strcmp(p.name, name) == 0)
            provider = &p;
    }
    if (provider == nullptr) {
        report(status, -52006, function, "no library exports this translator");
        return nullptr;
    }
    void* library = dlopen(provider->library, RTLD_NOW | RTLD_LOCAL);
    const auto create = library != nullptr ? reinterpret_cast<ExportedCreateFn>(
                                                 dlsym(library, "qvxlator_exported_create"))
                                           : nullptr;
    if (create == nullptr) {
        const char* message = dlerror();
        report(status, -52005, function, message != nullptr ? message : "cannot load");
        if (library != nullptr)
            dlclose(library);
        return nullptr;
    }
    {
        const standin::Changes::Mark mark(session->changes, 1);
        session->libraries.push_back(library);
    }
    qvxlator_Translator* translator = create(name, "{}", status);
    if (translator != nullptr) {
        const standin::Changes::Mark mark(session->changes, 1);
        session->translators[translator] = st.nextTranslator++;
    }
    return translator;
}

QVXLATOR_EXPORT void qvxlatormgr_destroyXlator(uint64_t handle, qvxlator_Translator* translator) {
    State& st = state("qvxlatormgr_destroyXlator");
    const Lock lock(st.mutex);
    const std::shared_ptr<Session> session = liveSession(handle);
    auto it = session != nullptr ? session->translators.find(translator) : Translators::iterator{};
    const bool known = session != nullptr && it != session->translators.end();
    enter("qvxlatormgr_destroyXlator",
          sessionText(handle) + ", " + (known ? tagged('t', static_cast<uint64_t>(it->second)) : "stale"));
    if (known) {
        // Out of the table before it goes.
        {
            const standin::Changes::Mark mark(session->changes, 1);
            session->translators.erase(it);
        }
        translator->destroy(translator);
    }
}

QVXLATOR_EXPORT void qvxlator_standin_reset() {
    State& st = state();
    const Lock lock(st.mutex);
    const std::map<uint64_t, std::shared_ptr<Session>> sessions = st.sessions.get();
    st.sessions.replace({});
    for (auto& [handle, session] : sessions)
        State::close(*session);
    {
        const standin::Changes::Mark mark(st.changes, kLog | kInjections);
        st.injections.clear();
        st.log.clear();
    }
    st.nextSession = 1;
    st.nextTranslator = 1;
}

QVXLATOR_EXPORT void qvxlator_standin_inject(const char* function, int32_t code, int32_t skip,
                                             int32_t times) {
    State& st = state();
    const Lock lock(st.mutex);
    const standin::Changes::Mark mark(st.changes, kInjections);
    st.injections[function] = standin::Injection{code, skip, times};
}

QVXLATOR_EXPORT size_t qvxlator_standin_logSize() {
    const Lock lock(state().mutex);
    return state().log.size();
}

QVXLATOR_EXPORT const char* qvxlator_standin_logLine(size_t index) {
    const Lock lock(state().mutex);
    const std::string* line = state().log.line(index);
    return line != nullptr ? line->c_str() : nullptr;
}

QVXLATOR_EXPORT int32_t qvxlator_standin_liveSessions() {
    const Lock lock(state().mutex);
    return static_cast<int32_t>(state().sessions.get().size());
}

QVXLATOR_EXPORT int32_t qvxlator_standin_liveTranslators() {
    const Lock lock(state().mutex);
    int32_t count = 0;
    for (const auto& [handle, session] : state().sessions.get())
        count += static_cast<int32_t>(session->translators.size());
    return count;
}
