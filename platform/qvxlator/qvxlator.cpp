// Stand-in for the outside translator manager libqvxlator.so.1.
//
// A translator name is served by the library that exports it: the stand-in
// loads that library and calls its qvxlator_exported_create. Sessions and the
// translators they handed out are tracked, so a stale handle is reported
// instead of being used, and a destroyed session takes its translators along.
// Failures go into the caller's status record through our own copy of the
// status functions (compiled in, not exported).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qvxlator_standin.h"
#include "standin_injection.h"
#include "standin_log.h"
#include "qvxlatormgr.h"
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

struct Session {
    int serial;
    std::map<qvxlator_Translator*, int> translators; // -> serial
    std::vector<void*> libraries;
};

struct State {
    std::recursive_mutex mutex;
    standin::CallLog log;
    standin::Injections injections;
    std::map<uint64_t, Session> sessions;
    uint64_t nextSession = 1;
    int nextTranslator = 1;

    void close(Session& session) {
        for (auto& [translator, serial] : session.translators)
            translator->destroy(translator);
        for (void* library : session.libraries)
            dlclose(library);
        session.translators.clear();
        session.libraries.clear();
    }
};

State& state() {
    static State instance;
    return instance;
}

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
    st.log.add(std::string(function) + "(" + arguments + ")");
    return standin::takeInjection(st.injections, function);
}

// "m<n>" for a session, "t<n>" for a translator.
std::string tagged(char tag, uint64_t serial) {
    char text[24];
    std::snprintf(text, sizeof text, "%c%llu", tag, static_cast<unsigned long long>(serial));
    return text;
}

std::string sessionText(uint64_t session) { return tagged('m', session); }

Session* liveSession(uint64_t handle) {
    auto it = state().sessions.find(handle);
    return it != state().sessions.end() ? &it->second : nullptr;
}

} // namespace

QVXLATOR_EXPORT uint64_t qvxlatormgr_createSession(qverr_Status* status) {
    State& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    const char* function = "qvxlatormgr_createSession";
    if (const int32_t injected = enter(function, "")) {
        report(status, injected, function, "injected failure");
        return 0;
    }
    if (status != nullptr && status->code < 0)
        return 0;
    const uint64_t handle = st.nextSession++;
    st.sessions[handle] = Session{static_cast<int>(handle), {}, {}};
    return handle;
}

QVXLATOR_EXPORT void qvxlatormgr_destroySession(uint64_t handle) {
    State& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    enter("qvxlatormgr_destroySession", sessionText(handle));
    if (Session* session = liveSession(handle)) {
        st.close(*session);
        st.sessions.erase(handle);
    }
}

QVXLATOR_EXPORT qvxlator_Translator* qvxlatormgr_createXlator(uint64_t handle, const char* name,
                                                              qverr_Status* status,
                                                              uint32_t flags) {
    State& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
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
    Session* session = liveSession(handle);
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
    session->libraries.push_back(library);
    qvxlator_Translator* translator = create(name, "{}", status);
    if (translator != nullptr)
        session->translators[translator] = st.nextTranslator++;
    return translator;
}

QVXLATOR_EXPORT void qvxlatormgr_destroyXlator(uint64_t handle, qvxlator_Translator* translator) {
    State& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    Session* session = liveSession(handle);
    auto it = session != nullptr ? session->translators.find(translator)
                                 : std::map<qvxlator_Translator*, int>::iterator{};
    const bool known = session != nullptr && it != session->translators.end();
    enter("qvxlatormgr_destroyXlator",
          sessionText(handle) + ", " + (known ? tagged('t', static_cast<uint64_t>(it->second)) : "stale"));
    if (known) {
        translator->destroy(translator);
        session->translators.erase(it);
    }
}

QVXLATOR_EXPORT void qvxlator_standin_reset() {
    State& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    for (auto& [handle, session] : st.sessions)
        st.close(session);
    st.sessions.clear();
    st.injections.clear();
    st.log.clear();
    st.nextSession = 1;
    st.nextTranslator = 1;
}

QVXLATOR_EXPORT void qvxlator_standin_inject(const char* function, int32_t code, int32_t skip,
                                             int32_t times) {
    State& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    st.injections[function] = standin::Injection{code, skip, times};
}

QVXLATOR_EXPORT size_t qvxlator_standin_logSize() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().log.size();
}

QVXLATOR_EXPORT const char* qvxlator_standin_logLine(size_t index) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    const std::string* line = state().log.line(index);
    return line != nullptr ? line->c_str() : nullptr;
}

QVXLATOR_EXPORT int32_t qvxlator_standin_liveSessions() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return static_cast<int32_t>(state().sessions.size());
}

QVXLATOR_EXPORT int32_t qvxlator_standin_liveTranslators() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    int32_t count = 0;
    for (const auto& [handle, session] : state().sessions)
        count += static_cast<int32_t>(session.translators.size());
    return count;
}
