// Stand-in for the outside route controller libqvrocoapi.so.1.
//
// Keeps sessions, routes, route attributes and terminal containers in memory,
// logs every call, and lets tests inject a failure or a warning into any
// function that reports a status (see include/qvrocoapi_standin.h). Handles
// are checked against the live objects before use, so a stale or foreign
// handle is reported as an error instead of being dereferenced.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <strings.h>

#include "qvrocoapi_standin.h"
#include "standin_adopt.h"
#include "standin_injection.h"
#include "standin_log.h"
#include "support/forkAware.h"

// Gives a function an unmangled C name and default visibility, so it can be found with dlsym even
// if the library is built with hidden symbols. Helpers without it stay internal to this file.
#define QVROCO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Same layout as the callers' status record: code, capacity, reallocation
// callback, JSON payload.
struct Status {
    int32_t code;
    // Size in bytes of the json buffer. report() reads it again after the callback has run,
    // because the callback may have changed it.
    uint32_t capacity;
    // Called with the record and the number of bytes needed. On true, report() expects json and
    // capacity to describe the buffer to write into.
    bool (*reallocate)(Status*, int32_t);
    char* json;
};

// A session handle is the address of this object. The serial exists only for the log, where a
// session with serial 1 prints as s1.
struct Session {
    int serial;
};
struct Attributes {
    int serial;
    // Stored unchecked by the setter and judged only in qvrocoapi_calculateRoute: 0 leaves a new
    // route calculated, 1 reserved, 2 programmed, anything higher fails the calculation.
    uint32_t targetState;
};
struct Terminal {
    std::string name;
    std::map<std::string, std::string> attributes;
};
// Snapshot of one device's terminals, taken when the container is created. Terminals or attributes
// added to the device later do not show up in it.
struct Container {
    int serial;
    std::vector<Terminal> terminals;
};
struct Route {
    // Not owned. Compared with the caller's session to decide whether it may touch the route;
    // qvrocoapi_destroySession removes the routes before it deletes the object, so this does not
    // dangle.
    Session* session;
    std::string source;
    std::string destination;
    int32_t state; // 1 calculated, 2 reserved, 3 programmed
};
// Parts of the state changed in place (standin::Changes).
enum Part : unsigned { kLog = 1, kInjections = 2, kDevices = 4, kRouteTable = 8 };

struct State {
    static void adopt(void* owner, bool heldAtFork) noexcept;

    // Given the address of this State, so that adopt() can repair the right object when the lock
    // is taken over in a forked child.
    qvsupport::ForkAwareMutex mutex{&adopt, this};
    // Below: under mutex. The tables of live objects are replaced whole.
    standin::Changes changes;
    standin::CallLog log;
    standin::Injections injections;
    std::map<std::string, std::vector<Terminal>> devices;
    standin::Published<std::set<Session*>> sessions;
    standin::Published<std::set<Attributes*>> attributes;
    standin::Published<std::set<Container*>> containers;
    standin::Published<std::map<uint32_t, Route>> routes;
    // Starts at 1 because qvrocoapi_calculateRoute returns 0 for failure and destinationDriven()
    // takes 0 as "exclude no route".
    uint32_t nextRoute = 1;
    uint32_t resetCounter = 0;
    // Shared by sessions, route attributes and containers, so numbers do not repeat across kinds:
    // a session, then attributes, then a container print as s1, a2 and c3.
    int nextSerial = 1;
    bool exclusiveDestinations = false;
    // Backing store for the text returned by qvrocoapi_standin_programmedRoutes; it lives here so
    // the returned pointer outlasts that call.
    std::string routeTable;

    // Also restarts the counters, so after a reset the first session logs as s1 again and the
    // first route gets id 1. Handles from before the reset must not be used any more. The caller
    // holds the mutex, except in the destructor.
    void clear() {
        for (Session* s : sessions.get())
            delete s;
        for (Attributes* a : attributes.get())
            delete a;
        for (Container* c : containers.get())
            delete c;
        sessions.replace({});
        attributes.replace({});
        containers.replace({});
        routes.replace({});
        {
            // Marks the four parts as being changed in place. If the process forks during this
            // block, a child can tell that their contents may be half written and must be made
            // anew.
            const standin::Changes::Mark mark(changes, kLog | kInjections | kDevices | kRouteTable);
            log.clear();
            injections.clear();
            devices.clear();
            routeTable.clear();
        }
        nextRoute = 1;
        resetCounter = 0;
        nextSerial = 1;
        exclusiveDestinations = false;
    }
    ~State() { clear(); }
};

// In a forked child whose first user took the lock over: the log and each
// table the vanished holder was changing in place start anew; the live
// objects and routes are those last published.
void State::adopt(void* owner, bool heldAtFork) noexcept {
    // When nobody held the lock at the fork, no change was under way and the copied state can be
    // used as it is.
    if (!heldAtFork)
        return;
    State& st = *static_cast<State*>(owner);
    const unsigned left = st.changes.takeLeft();
    // Each bit is tested by itself, since marks can be combined: a value of 5 means log and
    // devices were being changed, so those two are remade while the injections and the route table
    // are kept.
    if (left & kLog)
        standin::setAsideAndRemake(st.log);
    if (left & kInjections)
        standin::setAsideAndRemake(st.injections);
    if (left & kDevices)
        standin::setAsideAndRemake(st.devices);
    if (left & kRouteTable)
        standin::setAsideAndRemake(st.routeTable);
}

State& state() {
    static State s;
    return s;
}

// Built while the library loads, before a thread of the program can call in:
// a child forked while another thread built it at a first call would find its
// guard taken for ever.
const bool gStateBuiltAtLoad = (static_cast<void>(state()), true);

// Makes null printable and usable as a map key, since building a std::string from a null pointer
// is undefined. A null argument and the string "null" therefore give the same text.
std::string text(const char* s) {
    return s ? std::string(s) : std::string("null");
}

std::string tagged(char tag, int serial) {
    std::string out(1, tag);
    out += std::to_string(serial);
    return out;
}

// Log text for a handle. The pointer is only compared with the live sets and is dereferenced after
// a hit, so a handle already destroyed prints as "stale" instead of being read. The caller must
// hold the mutex, and must call this before the object is deleted if the log is to show its
// number.
std::string handle(void* h) {
    State& st = state();
    if (!h)
        return "null";
    if (st.sessions.get().count(static_cast<Session*>(h)))
        return tagged('s', static_cast<Session*>(h)->serial);
    if (st.attributes.get().count(static_cast<Attributes*>(h)))
        return tagged('a', static_cast<Attributes*>(h)->serial);
    if (st.containers.get().count(static_cast<Container*>(h)))
        return tagged('c', static_cast<Container*>(h)->serial);
    return "stale";
}

std::string jsonEscape(const std::string& s) {
    std::string out;
    // Unsigned, so bytes from 0x80 up compare as large values and pass through unchanged; as a
    // signed char they would be negative and fall into the control character branch.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // The escape takes six characters plus the terminator, seven bytes in all.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Writes code and payload by the callers' precedence rule: success takes any
// code, a warning gives way only to an error, an error stays.
void report(Status* status, int32_t code, const char* function, const std::string& reason) {
    if (!status || code == 0)
        return;
    // With code 0 a warning of 5 is taken, and a later -52005 replaces it. In the other order the
    // -52005 stays and the 5 is dropped together with its payload.
    const bool taken = status->code == 0 || (status->code > 0 && code < 0);
    if (!taken)
        return;
    // Set before the buffer is touched, so the caller still learns the code when no payload can be
    // stored.
    status->code = code;
    const std::string payload = "{\"qvrocoapi_standin\":{\"function\":\"" + jsonEscape(function) +
                                "\",\"reason\":\"" + jsonEscape(reason) + "\"}}";
    // Two bytes more than the text: one for the terminator and one for the sentinel. A payload of
    // 60 characters needs 62 bytes: text in 0 to 59, terminator in 60, sentinel in 61 or later.
    const auto need = static_cast<uint32_t>(payload.size() + 2);
    // The callback is asked every time, even if the present buffer would do. Its answer is not
    // enough by itself: pointer and capacity are checked again before anything is written.
    if (!status->reallocate || !status->reallocate(status, static_cast<int32_t>(need)) ||
        !status->json || status->capacity < need)
        return;
    // Buffer layout: text, terminator, zero bytes, sentinel 'J' in the last byte.
    std::memset(status->json, 0, static_cast<size_t>(status->capacity));
    std::memcpy(status->json, payload.data(), payload.size());
    status->json[status->capacity - 1] = 'J';
}

// Logs the call and returns the injected code for it (0 when none applies).
int32_t enter(const char* function, const std::string& arguments) {
    State& st = state();
    // The call is logged before the injection is looked up, so a call that an injected failure
    // stops still appears in the log.
    std::string line = std::string(function) + "(" + arguments + ")";
    {
        const standin::Changes::Mark mark(st.changes, kLog);
        st.log.add(std::move(line));
    }
    // The injection is found by this exact name, so the string a function passes here must equal
    // the name tests give to qvrocoapi_standin_inject.
    return standin::takeInjection(st.injections, function);
}

// Common prologue of functions with a status: false when the call must not
// do its work (incoming error or injected failure).
struct Call {
    const char* function;
    Status* status;
    int32_t injected;
    // Depends on the injected code alone; a code already present in the status is not looked at
    // here and matters only in report().
    bool proceed;

    Call(const char* fn, Status* st, const std::string& arguments)
        : function(fn), status(st), injected(enter(fn, arguments)), proceed(true) {
        // Works without a status record too: the work is still skipped, only the report has
        // nowhere to go.
        if (injected < 0) {
            report(status, injected, function, "injected failure");
            proceed = false;
        }
    }
    // Reports a failure found by the function itself. It only records the error and does not end
    // the function, so callers return right after it, often in the form "return call.fail(reason),
    // 0".
    bool fail(const std::string& reason) {
        report(status, -52005, function, reason);
        return false;
    }
    // Runs after the function has done its work, which is what makes an injected warning come
    // last. If the function called fail() meanwhile, the error is already in the status and the
    // warning gives way to it.
    ~Call() {
        if (injected > 0)
            report(status, injected, function, "injected warning");
    }
};

// Checks a handle by address alone, without reading through it. Null is not in the set and so
// gives null; the same holds for the two functions below.
Session* liveSession(void* h) {
    auto* s = static_cast<Session*>(h);
    return state().sessions.get().count(s) ? s : nullptr;
}
Container* liveContainer(void* h) {
    auto* c = static_cast<Container*>(h);
    return state().containers.get().count(c) ? c : nullptr;
}
Attributes* liveAttributes(void* h) {
    auto* a = static_cast<Attributes*>(h);
    return state().attributes.get().count(a) ? a : nullptr;
}

// With the exclusive-destinations switch on, a route that would become programmed
// while another programmed route drives its destination is refused.
bool destinationDriven(const std::string& destination, uint32_t except) {
    State& st = state();
    if (!st.exclusiveDestinations)
        return false;
    for (const auto& [id, route] : st.routes.get())
        if (id != except && route.state == 3 &&
            strcasecmp(route.destination.c_str(), destination.c_str()) == 0)
            return true;
    return false;
}

constexpr const char* kDestinationDriven = "destination is driven by another route";

// Route transition shared by reserve/program/unprogram/unreserve.
void transition(const char* fn, void* session, uint32_t id, int32_t from, int32_t to,
                Status* status) {
    Call call(fn, status, handle(session) + ", " + std::to_string(id));
    if (!call.proceed)
        return;
    State& st = state();
    Session* s = liveSession(session);
    if (!s) {
        call.fail("unknown session");
        return;
    }
    const auto& routes = st.routes.get();
    auto it = routes.find(id);
    // A route that belongs to another session is reported just like one that does not exist.
    if (it == routes.end() || it->second.session != s) {
        call.fail("unknown route");
        return;
    }
    if (it->second.state != from) {
        call.fail("route is in the wrong state");
        return;
    }
    // Only the step to programmed can collide; steps down or to reserved are allowed whatever
    // other routes drive.
    if (to == 3 && destinationDriven(it->second.destination, id)) {
        call.fail(kDestinationDriven);
        return;
    }
    // Looks the route up by id again instead of using `it`, because `it` belongs to the published
    // table while the lambda gets the table to be edited. The lookup cannot miss, as the id was
    // found above under the same lock.
    st.routes.change([&](auto& changed) { changed.at(id).state = to; });
}

// Adds the device's list when it has none.
Terminal* findTerminal(const char* device, const char* terminal) {
    // Needed although this is a search: operator[] inserts an empty list for an unknown device,
    // which changes the map in place.
    const standin::Changes::Mark mark(state().changes, kDevices);
    auto& list = state().devices[text(device)];
    // Exact comparison, unlike the case-blind one for route destinations. The returned pointer
    // leads into the device's vector, so it must be used before another terminal is added to that
    // device.
    for (Terminal& t : list)
        if (t.name == text(terminal))
            return &t;
    return nullptr;
}

// Entries that no caller uses: they only log.
int32_t unused(const char* fn, int arguments) {
    std::lock_guard<qvsupport::ForkAwareMutex> lock(state().mutex);
    enter(fn, std::to_string(arguments) + " arguments");
    return 0;
}

} // namespace

// Holds the state's mutex to the end of the enclosing function. It goes first in a function, ahead
// of any Call, because locals are destroyed in reverse order and the warning in ~Call is then
// still reported under the lock.
#define LOCK std::lock_guard<qvsupport::ForkAwareMutex> lock(state().mutex)

// ---- sessions ------------------------------------------------------------

QVROCO_EXPORT void* qvrocoapi_createSession(Status* status) {
    LOCK;
    Call call("qvrocoapi_createSession", status, "");
    if (!call.proceed)
        return nullptr;
    // The object is complete before its address enters the live set, so whoever finds it there can
    // read its serial.
    auto* s = new Session{state().nextSerial++};
    state().sessions.change([&](auto& sessions) { sessions.insert(s); });
    return s;
}

QVROCO_EXPORT int32_t qvrocoapi_createRemoteSession(void*, void*) {
    return unused("qvrocoapi_createRemoteSession", 2);
}
QVROCO_EXPORT int32_t qvrocoapi_createImmediateSession(void*) {
    return unused("qvrocoapi_createImmediateSession", 1);
}

QVROCO_EXPORT void qvrocoapi_destroySession(void* session) {
    LOCK;
    State& st = state();
    // No status here, so the injected code is ignored and the session is destroyed regardless.
    // Logging first lets the handle print as s<n> while it is still live.
    enter("qvrocoapi_destroySession", handle(session));
    Session* s = liveSession(session);
    if (!s)
        return;
    // Routes go first because they point to the session. Attributes and containers are not tied to
    // a session and stay alive until they are destroyed on their own or by a reset.
    st.routes.change([&](auto& routes) {
        for (auto it = routes.begin(); it != routes.end();)
            it = it->second.session == s ? routes.erase(it) : std::next(it);
    });
    // The address leaves the live set before the object is freed, so the published set does not
    // hold a pointer to freed memory.
    st.sessions.change([&](auto& sessions) { sessions.erase(s); });
    delete s;
}

// ---- routes ----------------------------------------------------------------

QVROCO_EXPORT uint32_t qvrocoapi_calculateRoute(void* session, const char* source,
                                                const char* destination, void* attributes,
                                                Status* status) {
    LOCK;
    State& st = state();
    Call call("qvrocoapi_calculateRoute", status,
              handle(session) + ", " + text(source) + ", " + text(destination) + ", " +
                  handle(attributes));
    if (!call.proceed)
        return 0;
    Session* s = liveSession(session);
    if (!s)
        return call.fail("unknown session"), 0;
    if (!source || !*source || !destination || !*destination)
        return call.fail("empty terminal"), 0;
    int32_t routeState = 1;
    if (attributes) {
        Attributes* a = liveAttributes(attributes);
        if (!a)
            return call.fail("unknown route attributes"), 0;
        // The limit keeps the result of the addition below within the known states 1 to 3. Since
        // the value is unsigned, testing the upper end is enough.
        if (a->targetState > 2)
            return call.fail("invalid calculation target state"), 0;
        // Target 0 becomes state 1 (calculated), 1 becomes 2 (reserved), 2 becomes 3 (programmed).
        // The value is copied into the route, so changing or destroying the attributes afterwards
        // does not affect it.
        routeState = static_cast<int32_t>(a->targetState) + 1;
    }
    // A route created as programmed skips transition(), so the exclusive check has to be made here
    // as well. The new route has no id yet; 0 matches no existing one.
    if (routeState == 3 && destinationDriven(destination, 0))
        return call.fail(kDestinationDriven), 0;
    // Taken only once all checks have passed, so failed calls use up no ids. The same pair of
    // terminals calculated twice gives two separate routes.
    const uint32_t id = st.nextRoute++;
    st.routes.change([&](auto& routes) { routes[id] = Route{s, source, destination, routeState}; });
    return id;
}

QVROCO_EXPORT void qvrocoapi_reserveRoute(void* session, uint32_t id, Status* status) {
    LOCK;
    transition("qvrocoapi_reserveRoute", session, id, 1, 2, status);
}
QVROCO_EXPORT void qvrocoapi_programRoute(void* session, uint32_t id, Status* status) {
    LOCK;
    transition("qvrocoapi_programRoute", session, id, 2, 3, status);
}
QVROCO_EXPORT void qvrocoapi_unprogramRoute(void* session, uint32_t id, Status* status) {
    LOCK;
    // Goes back to reserved, not to calculated; a programmed route needs this call and then
    // qvrocoapi_unreserveRoute to return to state 1.
    transition("qvrocoapi_unprogramRoute", session, id, 3, 2, status);
}
QVROCO_EXPORT void qvrocoapi_unreserveRoute(void* session, uint32_t id, Status* status) {
    LOCK;
    transition("qvrocoapi_unreserveRoute", session, id, 2, 1, status);
}

QVROCO_EXPORT void qvrocoapi_destroyRoute(void* session, uint32_t id, Status* status) {
    LOCK;
    State& st = state();
    Call call("qvrocoapi_destroyRoute", status, handle(session) + ", " + std::to_string(id));
    if (!call.proceed)
        return;
    Session* s = liveSession(session);
    if (!s)
        return void(call.fail("unknown session"));
    const auto& routes = st.routes.get();
    auto it = routes.find(id);
    if (it == routes.end() || it->second.session != s)
        return void(call.fail("unknown route"));
    // There is no check of the state: a programmed route can be destroyed directly, and its
    // destination then no longer counts as driven.
    st.routes.change([&](auto& changed) { changed.erase(id); });
}

QVROCO_EXPORT void qvrocoapi_destroyImmediateRoute(void* session, void* first, void* second,
                                                   Status* status) {
    LOCK;
    // The two pointers are logged as plain numbers and never read through; apart from the log and
    // the session check the call has no effect, and no route is removed.
    Call call("qvrocoapi_destroyImmediateRoute", status,
              handle(session) + ", " + std::to_string(reinterpret_cast<uintptr_t>(first)) + ", " +
                  std::to_string(reinterpret_cast<uintptr_t>(second)));
    if (call.proceed && !liveSession(session))
        call.fail("unknown session");
}

QVROCO_EXPORT int32_t qvrocoapi_destroyAllImmediateRoutes(void*, void*) {
    return unused("qvrocoapi_destroyAllImmediateRoutes", 2);
}
QVROCO_EXPORT int32_t qvrocoapi_destroyImmediateRoutesOnDevice(void*, void*, void*) {
    return unused("qvrocoapi_destroyImmediateRoutesOnDevice", 3);
}
QVROCO_EXPORT int32_t qvrocoapi_destroyImmediateRoutesFromSource(void*, void*, void*) {
    return unused("qvrocoapi_destroyImmediateRoutesFromSource", 3);
}
QVROCO_EXPORT int32_t qvrocoapi_destroyImmediateRoutesToDest(void*, void*, void*) {
    return unused("qvrocoapi_destroyImmediateRoutesToDest", 3);
}
#ifndef QVROCOAPI_OMIT_showRoute
// Building with QVROCOAPI_OMIT_showRoute leaves this symbol out of the library, so looking it up
// by name finds nothing.
QVROCO_EXPORT int32_t qvrocoapi_showRoute(void*, uint32_t, void*) {
    return unused("qvrocoapi_showRoute", 3);
}
#endif
QVROCO_EXPORT int32_t qvrocoapi_getRouteInfo(void*, uint32_t, void*) {
    return unused("qvrocoapi_getRouteInfo", 3);
}

// ---- devices (not used by the driver) -------------------------------------------

QVROCO_EXPORT int32_t qvrocoapi_DeviceContainer_begin(void*) {
    return unused("qvrocoapi_DeviceContainer_begin", 1);
}
QVROCO_EXPORT int32_t qvrocoapi_DeviceIterator_next(void*) {
    return unused("qvrocoapi_DeviceIterator_next", 1);
}
QVROCO_EXPORT int32_t qvrocoapi_DeviceIterator_getTerminalContainer(void*, void*) {
    return unused("qvrocoapi_DeviceIterator_getTerminalContainer", 2);
}
QVROCO_EXPORT int32_t qvrocoapi_DeviceIterator_getDeviceName(void*, void*) {
    return unused("qvrocoapi_DeviceIterator_getDeviceName", 2);
}
QVROCO_EXPORT int32_t qvrocoapi_DeviceIterator_isEnd(void*, void*) {
    return unused("qvrocoapi_DeviceIterator_isEnd", 2);
}
QVROCO_EXPORT int32_t qvrocoapi_DeviceContainer_destroy(void*) {
    return unused("qvrocoapi_DeviceContainer_destroy", 1);
}
QVROCO_EXPORT int32_t qvrocoapi_getSystemChangeNumber(void*, void*) {
    return unused("qvrocoapi_getSystemChangeNumber", 2);
}
QVROCO_EXPORT int32_t qvrocoapi_hasTerminalInformationChanged(void*, uint32_t, void*) {
    return unused("qvrocoapi_hasTerminalInformationChanged", 3);
}
QVROCO_EXPORT int32_t qvrocoapi_getRoutableDevices(void*, void*) {
    return unused("qvrocoapi_getRoutableDevices", 2);
}

// ---- terminals ------------------------------------------------------------------

QVROCO_EXPORT void* qvrocoapi_getTerminalNamesAndAttributesForDevice(
    void* session, const char* device, const char* const* attributeNames, Status* status) {
    LOCK;
    State& st = state();
    std::string names;
    // The list ends with a null pointer. The names are joined with spaces for the log and serve no
    // other purpose: the container holds every attribute of a terminal whether it was asked for or
    // not.
    for (const char* const* n = attributeNames; n && *n; ++n)
        names += std::string(names.empty() ? "" : " ") + *n;
    Call call("qvrocoapi_getTerminalNamesAndAttributesForDevice", status,
              handle(session) + ", " + text(device) + ", [" + names + "]");
    if (!call.proceed)
        return nullptr;
    if (!liveSession(session))
        return call.fail("unknown session"), nullptr;
    if (!attributeNames)
        return call.fail("no attribute list"), nullptr;
    auto* c = new Container{st.nextSerial++, {}};
    auto dev = st.devices.find(text(device));
    // An unknown device is no error; it gives an empty container, for which
    // qvrocoapi_TerminalIterator_isEnd is true at once.
    if (dev != st.devices.end())
        c->terminals = dev->second;
    st.containers.change([&](auto& containers) { containers.insert(c); });
    return c;
}

QVROCO_EXPORT int32_t qvrocoapi_destroyStringArray(void*) {
    return unused("qvrocoapi_destroyStringArray", 1);
}
QVROCO_EXPORT int32_t qvrocoapi_destroyString(void*) {
    return unused("qvrocoapi_destroyString", 1);
}

QVROCO_EXPORT void qvrocoapi_resetTerminal(void* session, const char* terminal, const char* kind,
                                           Status* status) {
    LOCK;
    Call call("qvrocoapi_resetTerminal", status,
              handle(session) + ", " + text(terminal) + ", " + text(kind));
    if (call.proceed && !liveSession(session))
        call.fail("unknown session");
}

QVROCO_EXPORT uint32_t qvrocoapi_calculateResetTerminal(void* session, void* first, void* second,
                                                        Status* status) {
    LOCK;
    Call call("qvrocoapi_calculateResetTerminal", status,
              handle(session) + ", " + std::to_string(reinterpret_cast<uintptr_t>(first)) + ", " +
                  std::to_string(reinterpret_cast<uintptr_t>(second)));
    if (!call.proceed)
        return 0;
    if (!liveSession(session))
        return call.fail("unknown session"), 0;
    // A running number from 1 up, separate from route ids. No route is stored for it, so the
    // "routes" count does not change and the number is not meant for the route functions.
    return ++state().resetCounter;
}

QVROCO_EXPORT int32_t qvrocoapi_validateTerminalURI(void* session, const char* terminal,
                                                    Status* status) {
    LOCK;
    Call call("qvrocoapi_validateTerminalURI", status, handle(session) + ", " + text(terminal));
    if (!call.proceed)
        return 0;
    if (!liveSession(session))
        return call.fail("unknown session"), 0;
    // Looks only at the first character; whether such a terminal was ever added plays no part. A
    // null or empty name gives 0 without an error in the status.
    return terminal && terminal[0] == '/' ? 1 : 0;
}

QVROCO_EXPORT int32_t qvrocoapi_areTerminalURIsEqual(void* session, const char* first,
                                                     const char* second, Status* status) {
    LOCK;
    Call call("qvrocoapi_areTerminalURIsEqual", status,
              handle(session) + ", " + text(first) + ", " + text(second));
    if (!call.proceed)
        return 0;
    if (!liveSession(session))
        return call.fail("unknown session"), 0;
    // Two null names do not count as equal, and a null here is no error.
    if (!first || !second)
        return 0;
    return strcasecmp(first, second) == 0 ? 1 : 0;
}

QVROCO_EXPORT void* qvrocoapi_TerminalContainer_begin(void* container) {
    LOCK;
    enter("qvrocoapi_TerminalContainer_begin", handle(container));
    // Iterators own nothing: the pointer value itself is the index into the container's terminals,
    // so there is nothing to free and a null iterator is a valid one.
    return nullptr; // iterator: index 0
}

QVROCO_EXPORT void qvrocoapi_TerminalIterator_next(void** iterator) {
    LOCK;
    enter("qvrocoapi_TerminalIterator_next",
          iterator ? std::to_string(reinterpret_cast<uintptr_t>(*iterator)) : "null");
    // Adds one to the index and does not know the container, so it can step past the end. Callers
    // test with isEnd before reading: with two terminals the values 0 and 1 are readable, and 2 is
    // the end.
    if (iterator)
        *iterator = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(*iterator) + 1);
}

QVROCO_EXPORT bool qvrocoapi_TerminalIterator_isEnd(void* container, void* iterator) {
    LOCK;
    const auto index = reinterpret_cast<uintptr_t>(iterator);
    enter("qvrocoapi_TerminalIterator_isEnd", handle(container) + ", " + std::to_string(index));
    Container* c = liveContainer(container);
    // A container that is not live counts as finished, so a loop over it stops instead of running
    // on.
    return !c || index >= c->terminals.size();
}

QVROCO_EXPORT void qvrocoapi_TerminalContainer_destroy(void* container) {
    LOCK;
    enter("qvrocoapi_TerminalContainer_destroy", handle(container));
    if (Container* c = liveContainer(container)) {
        state().containers.change([&](auto& containers) { containers.erase(c); });
        delete c;
    }
}

namespace {
// Shared lookup of the two attribute getters. On failure it reports through the caller's Call and
// returns null; otherwise the result points into the container and is valid as long as that
// container lives.
const std::string* terminalAttribute(Call& call, void* container, void* iterator,
                                     const char* name) {
    Container* c = liveContainer(container);
    const auto index = reinterpret_cast<uintptr_t>(iterator);
    if (!c)
        return call.fail("unknown terminal container"), nullptr;
    if (index >= c->terminals.size())
        return call.fail("iterator at end"), nullptr;
    Terminal& t = c->terminals[index];
    // Answered from the terminal's own name before the map is searched, so an attribute stored
    // under "name" does not override it.
    if (text(name) == "name")
        return &t.name;
    auto it = t.attributes.find(text(name));
    if (it == t.attributes.end())
        return call.fail("unknown terminal attribute"), nullptr;
    return &it->second;
}
} // namespace

QVROCO_EXPORT const char* qvrocoapi_TerminalIterator_getStringAttribute(void* container,
                                                                        void* iterator,
                                                                        const char* name,
                                                                        Status* status) {
    LOCK;
    Call call("qvrocoapi_TerminalIterator_getStringAttribute", status,
              handle(container) + ", " + std::to_string(reinterpret_cast<uintptr_t>(iterator)) +
                  ", " + text(name));
    if (!call.proceed)
        return nullptr;
    const std::string* value = terminalAttribute(call, container, iterator, name);
    return value ? value->c_str() : nullptr;
}

QVROCO_EXPORT bool qvrocoapi_TerminalIterator_getBoolAttribute(void* container, void* iterator,
                                                               const char* name, Status* status) {
    LOCK;
    Call call("qvrocoapi_TerminalIterator_getBoolAttribute", status,
              handle(container) + ", " + std::to_string(reinterpret_cast<uintptr_t>(iterator)) +
                  ", " + text(name));
    if (!call.proceed)
        return false;
    const std::string* value = terminalAttribute(call, container, iterator, name);
    // Only the exact text "true" counts; "True" or "1" give false without an error. A missing
    // attribute gives false as well, but with an error in the status.
    return value && *value == "true";
}

// ---- route attributes -------------------------------------------------------

QVROCO_EXPORT void* qvrocoapi_RouteAttributes_new(Status* status) {
    LOCK;
    Call call("qvrocoapi_RouteAttributes_new", status, "");
    if (!call.proceed)
        return nullptr;
    // Target state 0 means that a route calculated with untouched attributes ends up calculated
    // only, the same as when no attributes are passed.
    auto* a = new Attributes{state().nextSerial++, 0};
    state().attributes.change([&](auto& attributes) { attributes.insert(a); });
    return a;
}

QVROCO_EXPORT void qvrocoapi_RouteAttributes_destroy(void* attributes) {
    LOCK;
    enter("qvrocoapi_RouteAttributes_destroy", handle(attributes));
    // A null or already destroyed handle is logged and otherwise ignored.
    if (Attributes* a = liveAttributes(attributes)) {
        state().attributes.change([&](auto& attributes) { attributes.erase(a); });
        delete a;
    }
}

QVROCO_EXPORT int32_t qvrocoapi_RouteAttributes_getConstraints(void*) {
    return unused("qvrocoapi_RouteAttributes_getConstraints", 1);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteAttributes_getSourceConstraints(void*) {
    return unused("qvrocoapi_RouteAttributes_getSourceConstraints", 1);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteAttributes_getDestinationConstraints(void*) {
    return unused("qvrocoapi_RouteAttributes_getDestinationConstraints", 1);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteAttributes_setLifetime(void*, uint32_t, void*) {
    return unused("qvrocoapi_RouteAttributes_setLifetime", 3);
}

QVROCO_EXPORT void qvrocoapi_RouteAttributes_setCalculationTargetState(void* attributes,
                                                                       uint32_t target,
                                                                       Status* status) {
    LOCK;
    Call call("qvrocoapi_RouteAttributes_setCalculationTargetState", status,
              handle(attributes) + ", " + std::to_string(target));
    if (!call.proceed)
        return;
    Attributes* a = liveAttributes(attributes);
    if (!a)
        return void(call.fail("unknown route attributes"));
    // Accepts any number. A value above 2 shows up as an error only when a route is calculated
    // with these attributes.
    a->targetState = target;
}

QVROCO_EXPORT int32_t qvrocoapi_RouteAttributes_setForceMultiDeviceRoute(void*, bool, void*) {
    return unused("qvrocoapi_RouteAttributes_setForceMultiDeviceRoute", 3);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteAttributes_setOwnerName(void*, void*, void*) {
    return unused("qvrocoapi_RouteAttributes_setOwnerName", 3);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteConstraints_setBoolConstraint(void*, void*, bool, void*) {
    return unused("qvrocoapi_RouteConstraints_setBoolConstraint", 4);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteConstraints_setStringConstraint(void*, void*, void*, void*) {
    return unused("qvrocoapi_RouteConstraints_setStringConstraint", 4);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteAttributes_getOptionalModifiers(void*) {
    return unused("qvrocoapi_RouteAttributes_getOptionalModifiers", 1);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteAttributes_getRequiredModifiers(void*) {
    return unused("qvrocoapi_RouteAttributes_getRequiredModifiers", 1);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteAttributes_getDestinationRequiredModifiers(void*) {
    return unused("qvrocoapi_RouteAttributes_getDestinationRequiredModifiers", 1);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteModifiers_setBoolModifier(void*, void*, bool, void*) {
    return unused("qvrocoapi_RouteModifiers_setBoolModifier", 4);
}
QVROCO_EXPORT int32_t qvrocoapi_RouteModifiers_setStringModifier(void*, void*, void*, void*) {
    return unused("qvrocoapi_RouteModifiers_setStringModifier", 4);
}

// ---- device reset ----------------------------------------------------------------

QVROCO_EXPORT void qvrocoapi_initiateDeviceReset(void* session, const char* device,
                                                 Status* status) {
    LOCK;
    Call call("qvrocoapi_initiateDeviceReset", status, handle(session) + ", " + text(device));
    // The device name is only logged and need not be known; routes and terminals are left as they
    // are by both reset calls.
    if (call.proceed && !liveSession(session))
        call.fail("unknown session");
}

QVROCO_EXPORT void qvrocoapi_completeDeviceReset(void* session, const char* device,
                                                 Status* status) {
    LOCK;
    Call call("qvrocoapi_completeDeviceReset", status, handle(session) + ", " + text(device));
    if (call.proceed && !liveSession(session))
        call.fail("unknown session");
}

// ---- control interface for tests ---------------------------------------------------

QVROCO_EXPORT void qvrocoapi_standin_reset(void) {
    // Neither this nor the other control functions write to the call log, so tests see only the
    // controller calls there.
    LOCK;
    state().clear();
}

QVROCO_EXPORT void qvrocoapi_standin_inject(const char* function, int32_t code, int32_t skip,
                                            int32_t times) {
    LOCK;
    const standin::Changes::Mark mark(state().changes, kInjections);
    // The function name is not checked, so a misspelt one is stored but has no effect. For example
    // skip 1 and times 2 let the first call pass, and the second and third report the code.
    state().injections[text(function)] = standin::Injection{code, skip, times};
}

QVROCO_EXPORT size_t qvrocoapi_standin_logSize(void) {
    LOCK;
    return state().log.size();
}

QVROCO_EXPORT const char* qvrocoapi_standin_logLine(size_t index) {
    LOCK;
    // Gives null when the log has no line for the index. Otherwise the pointer leads to the log's
    // string without a copy, so it should be read before the log is cleared.
    const std::string* line = state().log.line(index);
    return line != nullptr ? line->c_str() : nullptr;
}

QVROCO_EXPORT void qvrocoapi_standin_clearLog(void) {
    LOCK;
    const standin::Changes::Mark mark(state().changes, kLog);
    state().log.clear();
}

QVROCO_EXPORT void qvrocoapi_standin_addTerminal(const char* device, const char* terminal) {
    LOCK;
    // Adding a terminal again changes nothing, and attributes already set on it stay.
    if (!findTerminal(device, terminal)) {
        const standin::Changes::Mark mark(state().changes, kDevices);
        state().devices[text(device)].push_back(Terminal{text(terminal), {}});
    }
}

QVROCO_EXPORT void qvrocoapi_standin_setTerminalAttribute(const char* device, const char* terminal,
                                                          const char* attribute,
                                                          const char* value) {
    LOCK;
    // The terminal must have been added before; for an unknown one the value is dropped without
    // notice. Setting an attribute again overwrites it.
    if (Terminal* t = findTerminal(device, terminal)) {
        const standin::Changes::Mark mark(state().changes, kDevices);
        t->attributes[text(attribute)] = text(value);
    }
}

QVROCO_EXPORT int32_t qvrocoapi_standin_liveCount(const char* kind) {
    LOCK;
    State& st = state();
    const std::string k = text(kind);
    if (k == "sessions")
        return static_cast<int32_t>(st.sessions.get().size());
    if (k == "routes")
        return static_cast<int32_t>(st.routes.get().size());
    if (k == "containers")
        return static_cast<int32_t>(st.containers.get().size());
    if (k == "attributes")
        return static_cast<int32_t>(st.attributes.get().size());
    // Tells an unknown kind, or a null one, apart from a kind that has no live objects, which
    // gives 0.
    return -1;
}

QVROCO_EXPORT void qvrocoapi_standin_setExclusiveDestinations(int32_t on) {
    LOCK;
    // Read at the next calculation or programming. Routes already programmed to the same
    // destination when the switch is turned on stay as they are.
    state().exclusiveDestinations = on != 0;
}

QVROCO_EXPORT const char* qvrocoapi_standin_programmedRoutes(void) {
    LOCK;
    State& st = state();
    const standin::Changes::Mark mark(st.changes, kRouteTable);
    // The buffer is rebuilt on each call, which is why an earlier result does not last. With
    // routes a to b and c to d programmed it holds "a>b c>d", and with none it is empty.
    st.routeTable.clear();
    for (const auto& [id, route] : st.routes.get()) {
        if (route.state != 3)
            continue;
        if (!st.routeTable.empty())
            st.routeTable += ' ';
        st.routeTable += route.source + ">" + route.destination;
    }
    return st.routeTable.c_str();
}

QVROCO_EXPORT int32_t qvrocoapi_standin_routeState(uint32_t route) {
    LOCK;
    const auto& routes = state().routes.get();
    auto it = routes.find(route);
    // No session is needed, so tests can look at any route by its id alone.
    return it == routes.end() ? 0 : it->second.state;
}
