// The stand-ins hold nothing across fork: a child takes over, at its first
// use, a lock that a thread it does not have held, and drops what that thread
// was changing. Children forked while their parent's threads are inside a
// stand-in complete the same calls; a program's own fork handlers, registered
// before a stand-in loads, call it around every fork while other threads are
// inside it. Through the stand-ins' exported functions only.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IviEngine.h"
#include "hardware/QvFpgaDll.h"
#include "hardware/simulatedModule.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "helpers/StatusRecord.h"
#include "helpers/TestPaths.h"
#include "ivi_standin.h"
#include "qvajel_standin.h"
#include "qvrocoapi_standin.h"
#include "qvsim.h"
#include "qvsysapi.h"
#include "qvsysapi_standin.h"
#include "qvxlator_standin.h"
#include "qvxlatormgr.h"

namespace {

constexpr std::chrono::seconds kChildBound{60};
// The threads of the parent that call a stand-in while it forks.
constexpr int kBusyThreads = 3;
// Which world a round of calls works on: a busy thread's own, or the child's.
constexpr int kChildsWorld = kBusyThreads;

void* openStandIn(const char* file) {
    const std::string path = std::string(qvtest::platformLibDir()) + "/" + file;
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        ADD_FAILURE() << "cannot load " << path << ": " << ::dlerror();
    return library;
}

bool standInLoaded(const char* file) {
    const std::string path = std::string(qvtest::platformLibDir()) + "/" + file;
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr)
        ::dlclose(library);
    return library != nullptr;
}

template <class F> F symbolOf(void* library, const char* name) {
    void* symbol = library != nullptr ? ::dlsym(library, name) : nullptr;
    if (symbol == nullptr)
        ADD_FAILURE() << "no " << name;
    return reinterpret_cast<F>(symbol);
}

#define QV_BIND(library, name) name = symbolOf<decltype(name)>(library, #name)

// ---- a status callback that blocks inside a stand-in's lock -------------------------

std::atomic<bool> gInsideCallback{false};
std::atomic<bool> gLetCallbackGo{false};
qverr_ReallocateFn gPlainReallocate = nullptr;

bool blockingReallocate(qverr_Status* status, int32_t capacity) {
    if (capacity > 0 && !gLetCallbackGo.load()) {
        gInsideCallback = true;
        qvtest::waitForThreads("the test to let a blocked callback go",
                               [&] { return gLetCallbackGo.load(); });
    }
    return gPlainReallocate(status, capacity);
}

/// A thread blocked inside a stand-in's call until let go.
class BlockedCall {
public:
    template <class Call> explicit BlockedCall(Call call) {
        gInsideCallback = false;
        gLetCallbackGo = false;
        thread_ = std::thread([call] {
            testing_status::Record status;
            gPlainReallocate = status.s.reallocate;
            status.s.reallocate = &blockingReallocate;
            call(&status);
        });
        qvtest::waitForThreads("a stand-in's call to reach the blocking callback",
                               [&] { return gInsideCallback.load(); });
    }
    ~BlockedCall() {
        gLetCallbackGo = true;
        thread_.join();
    }
    BlockedCall(const BlockedCall&) = delete;
    BlockedCall& operator=(const BlockedCall&) = delete;

private:
    std::thread thread_;
};

// ---- the IVI engine -------------------------------------------------------------------

namespace engine {

constexpr ViAttr kText = 1000001;
constexpr ViAttr kNumber = 1000002;
constexpr ViAttr kBlockingNumber = 1000003;

void* library = nullptr;
decltype(&Ivi_SpecificDriverNew) Ivi_SpecificDriverNew = nullptr;
decltype(&Ivi_Dispose) Ivi_Dispose = nullptr;
decltype(&Ivi_AddAttributeViString) Ivi_AddAttributeViString = nullptr;
decltype(&Ivi_SetAttributeViString) Ivi_SetAttributeViString = nullptr;
decltype(&Ivi_GetAttributeViString) Ivi_GetAttributeViString = nullptr;
decltype(&Ivi_AddAttributeViInt32) Ivi_AddAttributeViInt32 = nullptr;
decltype(&Ivi_SetAttributeViInt32) Ivi_SetAttributeViInt32 = nullptr;
decltype(&Ivi_GetAttributeViInt32) Ivi_GetAttributeViInt32 = nullptr;
decltype(&Ivi_LockSession) Ivi_LockSession = nullptr;
decltype(&Ivi_UnlockSession) Ivi_UnlockSession = nullptr;
decltype(&Ivi_SetErrorInfo) Ivi_SetErrorInfo = nullptr;
decltype(&Ivi_GetErrorInfo) Ivi_GetErrorInfo = nullptr;
decltype(&ivi_standin_reset) ivi_standin_reset = nullptr;
decltype(&ivi_standin_lockCount) ivi_standin_lockCount = nullptr;
decltype(&ivi_standin_sessionCount) ivi_standin_sessionCount = nullptr;
decltype(&ivi_standin_logSize) ivi_standin_logSize = nullptr;
decltype(&ivi_standin_clearLog) ivi_standin_clearLog = nullptr;

// Sessions the busy threads keep, one each.
ViSession kept[kBusyThreads] = {};

void load() {
    if (library != nullptr)
        return;
    library = openStandIn("libivi.so");
    QV_BIND(library, Ivi_SpecificDriverNew);
    QV_BIND(library, Ivi_Dispose);
    QV_BIND(library, Ivi_AddAttributeViString);
    QV_BIND(library, Ivi_SetAttributeViString);
    QV_BIND(library, Ivi_GetAttributeViString);
    QV_BIND(library, Ivi_AddAttributeViInt32);
    QV_BIND(library, Ivi_SetAttributeViInt32);
    QV_BIND(library, Ivi_GetAttributeViInt32);
    QV_BIND(library, Ivi_LockSession);
    QV_BIND(library, Ivi_UnlockSession);
    QV_BIND(library, Ivi_SetErrorInfo);
    QV_BIND(library, Ivi_GetErrorInfo);
    QV_BIND(library, ivi_standin_reset);
    QV_BIND(library, ivi_standin_lockCount);
    QV_BIND(library, ivi_standin_sessionCount);
    QV_BIND(library, ivi_standin_logSize);
    QV_BIND(library, ivi_standin_clearLog);
}

ViSession newSession() {
    ViSession vi = 0;
    if (Ivi_SpecificDriverNew("StandInForks", "Cache=0", &vi) != VI_SUCCESS)
        return 0;
    const bool added =
        Ivi_AddAttributeViString(vi, kText, "TEXT", "", 0, nullptr, nullptr) == VI_SUCCESS &&
        Ivi_AddAttributeViInt32(vi, kNumber, "NUMBER", 0, 0, nullptr, nullptr, nullptr) ==
            VI_SUCCESS;
    return added ? vi : 0;
}

// Writes and reads back a text long enough to be allocated.
int writeAndRead(ViSession vi, int salt) {
    const std::string text = std::string(300, 'x') + std::to_string(salt);
    if (Ivi_SetAttributeViString(vi, "", kText, 0, text.c_str()) != VI_SUCCESS)
        return 1;
    char read[512] = {};
    if (Ivi_GetAttributeViString(vi, "", kText, 0, sizeof read, read) != VI_SUCCESS || text != read)
        return 2;
    return 0;
}

void setUp() {
    load();
    for (ViSession& vi : kept)
        vi = newSession();
}

int round(int who) {
    if (who < kBusyThreads && writeAndRead(kept[who], who) != 0)
        return 1;
    const ViSession vi = newSession();
    if (vi == 0)
        return 2;
    if (writeAndRead(vi, who) != 0)
        return 3;
    if (Ivi_LockSession(vi, nullptr) != VI_SUCCESS || Ivi_UnlockSession(vi, nullptr) != VI_SUCCESS)
        return 4;
    ViStatus primary = 0;
    if (Ivi_SetErrorInfo(vi, VI_TRUE, IVI_ERROR_INVALID_VALUE, 0, "refused") != VI_SUCCESS ||
        Ivi_GetErrorInfo(vi, &primary, nullptr, nullptr) != VI_SUCCESS ||
        primary != IVI_ERROR_INVALID_VALUE)
        return 5;
    if (Ivi_Dispose(vi) != VI_SUCCESS)
        return 6;
    return 0;
}

// A session a busy thread kept: whole, or refused when that thread was
// changing its records; closed either way.
int probe(int who) {
    const ViSession vi = kept[who];
    char read[512] = {};
    const ViStatus got = Ivi_GetAttributeViString(vi, "", kText, 0, sizeof read, read);
    if (got != VI_SUCCESS && got != IVI_ERROR_INVALID_SESSION_HANDLE)
        return 1;
    if (Ivi_Dispose(vi) != VI_SUCCESS)
        return 2;
    return 0;
}

void tearDown() {
    ivi_standin_reset();
}

// A read callback that waits, under the session's lock, until let go.
std::atomic<bool> gInsideRead{false};
std::atomic<bool> gLetReadGo{false};
ViStatus blockingRead(ViSession, ViSession, ViConstString, ViAttr, ViInt32* value) {
    gInsideRead = true;
    qvtest::waitForThreads("the test to let a blocked read go", [&] { return gLetReadGo.load(); });
    *value = 7;
    return VI_SUCCESS;
}

} // namespace engine

// ---- the system configuration library ----------------------------------------------

namespace sysconfig {

void* library = nullptr;
decltype(&qvsysInstantiateFramework3) qvsysInstantiateFramework3 = nullptr;
decltype(&qvsysapi_standin_setDirectory) qvsysapi_standin_setDirectory = nullptr;
decltype(&qvsysapi_standin_reset) qvsysapi_standin_reset = nullptr;
decltype(&qvsysapi_standin_holdInstantiation) qvsysapi_standin_holdInstantiation = nullptr;

// Objects every thread uses: their locks are shared.
qvsys::iFramework* sharedFramework = nullptr;
qvsys::iDevice* sharedDevice = nullptr;

constexpr const char* kDirectory =
    R"({"devices":[{"properties":{"1000000":"Dev1","1007000":"01ABCDEF"}}]})";

void load() {
    if (library != nullptr)
        return;
    library = openStandIn("libqvsysapi.so.1");
    QV_BIND(library, qvsysInstantiateFramework3);
    QV_BIND(library, qvsysapi_standin_setDirectory);
    QV_BIND(library, qvsysapi_standin_reset);
    QV_BIND(library, qvsysapi_standin_holdInstantiation);
}

void setUp() {
    load();
    EXPECT_EQ(qvsysapi_standin_setDirectory(kDirectory), 0);
    EXPECT_EQ(qvsysInstantiateFramework3(1, 0, 1, L"StandInForks", &sharedFramework), 0);
    if (sharedFramework != nullptr) {
        EXPECT_EQ(sharedFramework->getDeviceByKey(L"Dev1", &sharedDevice), 0);
    }
}

bool serialIsRead(qvsys::iDevice* device) {
    wchar_t* serial = nullptr;
    if (device->getPropertyString(qvsys::kPropertySerialNumber, &serial) != 0 || serial == nullptr)
        return false;
    const bool same = std::wcscmp(serial, L"01ABCDEF") == 0;
    std::free(reinterpret_cast<uint32_t*>(serial) - 1);
    return same;
}

int round(int) {
    if (sharedDevice == nullptr ||
        sharedDevice->refreshProperty(qvsys::kPropertySerialNumber) != 0 ||
        !serialIsRead(sharedDevice))
        return 1;
    qvsys::iFramework* framework = nullptr;
    if (qvsysInstantiateFramework3(1, 0, 1, L"StandInForks", &framework) != 0)
        return 2;
    qvsys::iDevice* device = nullptr;
    const bool found = framework->getDeviceByKey(L"Dev1", &device) == 0;
    const bool read = found && serialIsRead(device);
    if (device != nullptr)
        device->release();
    qvsys::iFilter* filter = nullptr;
    qvsys::iDeviceEnumerator* devices = nullptr;
    qvsys::iDevice* item = nullptr;
    uint32_t fetched = 0;
    const bool enumerated = framework->createFilter(&filter) == 0 &&
                            filter->setProperty(qvsys::kPropertySerialNumber, L"01abcdef") == 0 &&
                            framework->findHardware(L"", 0, filter, &devices) == 0 &&
                            devices->next(1, &item, &fetched) == 0 && fetched == 1;
    for (qvsys::iUnknown* object : std::initializer_list<qvsys::iUnknown*>{item, devices, filter})
        if (object != nullptr)
            object->release();
    framework->release();
    if (!read)
        return 3;
    return enumerated ? 0 : 4;
}

void tearDown() {
    if (sharedDevice != nullptr)
        sharedDevice->release();
    if (sharedFramework != nullptr)
        sharedFramework->release();
    sharedDevice = nullptr;
    sharedFramework = nullptr;
    qvsysapi_standin_reset();
}

} // namespace sysconfig

// ---- the translator manager ----------------------------------------------------------

namespace translators {

void* library = nullptr;
qvxlatormgr_CreateSessionFn qvxlatormgr_createSession = nullptr;
qvxlatormgr_DestroySessionFn qvxlatormgr_destroySession = nullptr;
qvxlator_standin_reset_fn qvxlator_standin_reset = nullptr;
qvxlator_standin_inject_fn qvxlator_standin_inject = nullptr;
qvxlator_standin_logSize_fn qvxlator_standin_logSize = nullptr;

void load() {
    if (library != nullptr)
        return;
    library = openStandIn("qvxlator/libqvxlator.so.1");
    QV_BIND(library, qvxlatormgr_createSession);
    QV_BIND(library, qvxlatormgr_destroySession);
    QV_BIND(library, qvxlator_standin_reset);
    QV_BIND(library, qvxlator_standin_inject);
    QV_BIND(library, qvxlator_standin_logSize);
}

void setUp() {
    load();
}

int round(int) {
    testing_status::Record status;
    const uint64_t session = qvxlatormgr_createSession(&status);
    if (session == 0 || status.s.code != 0)
        return 1;
    qvxlatormgr_destroySession(session);
    return qvxlator_standin_logSize() != 0 ? 0 : 2;
}

void tearDown() {
    qvxlator_standin_reset();
}

// A thread inside the manager's lock, in the status callback of a failed call.
std::unique_ptr<BlockedCall> blockInside() {
    qvxlator_standin_inject("qvxlatormgr_createSession", -52000, 0, 1);
    return std::make_unique<BlockedCall>(
        [](qverr_Status* status) { qvxlatormgr_createSession(status); });
}

} // namespace translators

// ---- the main driver library -----------------------------------------------------------

namespace maindriver {

void* library = nullptr;
ViStatus (*Tarvex_FreeServer)(ViSession) = nullptr;
size_t (*tarvex_standin_logSize)() = nullptr;
void (*tarvex_standin_reset)() = nullptr;

void load() {
    if (library != nullptr)
        return;
    library = openStandIn("libtarvex.so");
    QV_BIND(library, Tarvex_FreeServer);
    QV_BIND(library, tarvex_standin_logSize);
    QV_BIND(library, tarvex_standin_reset);
}

void setUp() {
    load();
}

int round(int who) {
    if (Tarvex_FreeServer(static_cast<ViSession>(who + 1)) != VI_SUCCESS)
        return 1;
    return tarvex_standin_logSize() != 0 ? 0 : 2;
}

void tearDown() {
    tarvex_standin_reset();
}

} // namespace maindriver

// ---- the synchronisation library -----------------------------------------------------

namespace synchronisation {

void* library = nullptr;
uint32_t (*qvajel_registerSessionGetKey)(uint32_t, uint32_t, void*, void*, void*,
                                         qverr_Status*) = nullptr;
uint32_t (*qvajel_unregisterSession)(uint32_t, qverr_Status*) = nullptr;
qvajel_standin_sessionBlocks_fn qvajel_standin_sessionBlocks = nullptr;
qvajel_standin_reset_fn qvajel_standin_reset = nullptr;

void load() {
    if (library != nullptr)
        return;
    library = openStandIn("libqvajel.so");
    QV_BIND(library, qvajel_registerSessionGetKey);
    QV_BIND(library, qvajel_unregisterSession);
    QV_BIND(library, qvajel_standin_sessionBlocks);
    QV_BIND(library, qvajel_standin_reset);
}

void setUp() {
    load();
}

int round(int who) {
    testing_status::Record status;
    void* block[10] = {&who};
    void* extension[6] = {};
    const uint32_t key =
        qvajel_registerSessionGetKey(0x00010000, 0x00010000, block, extension, nullptr, &status);
    const void* kept = nullptr;
    if (status.s.code != 0 || qvajel_standin_sessionBlocks(key, &kept, nullptr) != 1 ||
        std::memcmp(kept, block, sizeof block) != 0)
        return 1;
    qvajel_unregisterSession(key, &status);
    if (status.s.code != 0 || qvajel_standin_sessionBlocks(key, nullptr, nullptr) != 0)
        return 2;
    return 0;
}

void tearDown() {
    qvajel_standin_reset();
}

} // namespace synchronisation

// ---- the route controller --------------------------------------------------------------

namespace routes {

void* library = nullptr;
void* (*qvrocoapi_createSession)(qverr_Status*) = nullptr;
void (*qvrocoapi_destroySession)(void*) = nullptr;
uint32_t (*qvrocoapi_calculateRoute)(void*, const char*, const char*, void*,
                                     qverr_Status*) = nullptr;
void (*qvrocoapi_reserveRoute)(void*, uint32_t, qverr_Status*) = nullptr;
void (*qvrocoapi_destroyRoute)(void*, uint32_t, qverr_Status*) = nullptr;
qvrocoapi_standin_reset_fn qvrocoapi_standin_reset = nullptr;
qvrocoapi_standin_inject_fn qvrocoapi_standin_inject = nullptr;
qvrocoapi_standin_routeState_fn qvrocoapi_standin_routeState = nullptr;

void load() {
    if (library != nullptr)
        return;
    library = openStandIn("libqvrocoapi.so.1");
    QV_BIND(library, qvrocoapi_createSession);
    QV_BIND(library, qvrocoapi_destroySession);
    QV_BIND(library, qvrocoapi_calculateRoute);
    QV_BIND(library, qvrocoapi_reserveRoute);
    QV_BIND(library, qvrocoapi_destroyRoute);
    QV_BIND(library, qvrocoapi_standin_reset);
    QV_BIND(library, qvrocoapi_standin_inject);
    QV_BIND(library, qvrocoapi_standin_routeState);
}

void setUp() {
    load();
}

int round(int) {
    testing_status::Record status;
    void* session = qvrocoapi_createSession(&status);
    if (session == nullptr)
        return 1;
    const uint32_t route =
        qvrocoapi_calculateRoute(session, "/Dev1/a", "/Dev1/b", nullptr, &status);
    if (route == 0)
        return 2;
    qvrocoapi_reserveRoute(session, route, &status);
    if (status.s.code != 0 || qvrocoapi_standin_routeState(route) != 2)
        return 3;
    qvrocoapi_destroyRoute(session, route, &status);
    qvrocoapi_destroySession(session);
    return status.s.code == 0 && qvrocoapi_standin_routeState(route) == 0 ? 0 : 4;
}

void tearDown() {
    qvrocoapi_standin_reset();
}

// A thread inside the controller's lock, in the status callback of a failed call.
std::unique_ptr<BlockedCall> blockInside() {
    qvrocoapi_standin_inject("qvrocoapi_createSession", -52000, 0, 1);
    return std::make_unique<BlockedCall>(
        [](qverr_Status* status) { qvrocoapi_createSession(status); });
}

} // namespace routes

// ---- the simulated module (linked into this binary) --------------------------------------

namespace module {

// One module for each busy thread and one for the child.
std::unique_ptr<qvtest::SimulatedModule> modules[kBusyThreads + 1];

void setUp() {
    for (auto& m : modules)
        m = std::make_unique<qvtest::SimulatedModule>();
}

int round(int who) {
    const qvtest::SimulatedModule& m = *modules[who];
    uint32_t session = 0;
    if (QvFpgaDll_Open(m.bitfile().c_str(), nullptr, m.resource(), QVFPGADLL_OPEN_ATTRIBUTE,
                       &session) != 0)
        return 1;
    uint32_t fifo = 0;
    if (QvFpgaDll_FindFifoPrivate(session, "acq.status fifo 0", 0, &fifo) != 0)
        return 2;
    const uint64_t words[2] = {static_cast<uint64_t>(who), 7};
    if (qvsim_pushStatusMessages(m.resource(), 0, words, 2) != 2)
        return 3;
    uint64_t read[2] = {};
    size_t remaining = 0;
    if (QvFpgaDll_ReadFifoU64(session, fifo, read, 2, 1000, &remaining) != 0 ||
        read[0] != words[0] || read[1] != words[1])
        return 4;
    return QvFpgaDll_Close(session, 0) == 0 ? 0 : 5;
}

// A module a busy thread worked on: whole, or gone when that thread was
// working on it at the fork.
int probe(int who) {
    const qvtest::SimulatedModule& m = *modules[who];
    uint32_t session = 0;
    const int32_t opened = QvFpgaDll_Open(m.bitfile().c_str(), nullptr, m.resource(),
                                          QVFPGADLL_OPEN_ATTRIBUTE, &session);
    if (opened == QVSIM_ERROR_RESOURCE_NOT_FOUND)
        return qvsim_logSize(m.resource()) == 0 ? 0 : 1;
    if (opened != 0 || QvFpgaDll_Close(session, 0) != 0)
        return 2;
    return round(who) == 0 ? 0 : 3;
}

void tearDown() {
    for (auto& m : modules)
        m.reset();
}

// A thread waiting in a read of a FIFO of the child's module, which gives the
// lock up while it waits.
class WaitingRead {
public:
    WaitingRead() {
        const qvtest::SimulatedModule& m = *modules[kChildsWorld];
        EXPECT_EQ(QvFpgaDll_Open(m.bitfile().c_str(), nullptr, m.resource(),
                                 QVFPGADLL_OPEN_ATTRIBUTE, &session_),
                  0);
        EXPECT_EQ(QvFpgaDll_FindFifoPrivate(session_, "acq.status fifo 1", 0, &fifo_), 0);
        thread_ = std::thread([this] {
            uint64_t word = 0;
            QvFpgaDll_ReadFifoU64(session_, fifo_, &word, 1, QVSIM_LONGEST_WAIT_MS, nullptr);
        });
        // Counted under the lock, which the read gives up only to wait (or
        // once it timed out).
        qvtest::waitForThreads("a FIFO read to be counted", [&] {
            return qvsim_count(m.resource(), "QvFpgaDll_ReadFifoU64") != 0;
        });
    }
    ~WaitingRead() {
        const uint64_t word = 1;
        qvsim_pushStatusMessages(modules[kChildsWorld]->resource(), 1, &word, 1);
        thread_.join();
        QvFpgaDll_Close(session_, 0);
    }

private:
    uint32_t session_ = 0;
    uint32_t fifo_ = 0;
    std::thread thread_;
};

std::unique_ptr<WaitingRead> waitInside() {
    return std::make_unique<WaitingRead>();
}

// In the child: the FIFO the parent's thread waited on serves the child.
int readWhatWasWaitedFor() {
    const qvtest::SimulatedModule& m = *modules[kChildsWorld];
    uint32_t session = 0;
    uint32_t fifo = 0;
    if (QvFpgaDll_Open(m.bitfile().c_str(), nullptr, m.resource(), QVFPGADLL_OPEN_ATTRIBUTE,
                       &session) != 0 ||
        QvFpgaDll_FindFifoPrivate(session, "acq.status fifo 1", 0, &fifo) != 0)
        return 11;
    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t word = 42;
        qvsim_pushStatusMessages(m.resource(), 1, &word, 1);
    });
    uint64_t word = 0;
    const int32_t read =
        QvFpgaDll_ReadFifoU64(session, fifo, &word, 1, QVSIM_LONGEST_WAIT_MS, nullptr);
    pusher.join();
    return read == 0 && word == 42 && QvFpgaDll_Close(session, 0) == 0 ? 0 : 12;
}

} // namespace module

// ---- the table -------------------------------------------------------------------------

struct StandIn {
    const char* name;
    /// The file of a stand-in this binary loads only when a test asks; null
    /// for one it links.
    const char* file;
    /// A function of no arguments that answers a size (its call log's).
    const char* logSize;
    void (*setUp)();
    /// One round of ordinary calls in a world (a busy thread's or the
    /// child's): 0, or the step that failed.
    int (*round)(int who);
    /// In a child: what a busy thread's world answers now (null: its round).
    int (*probe)(int who);
    void (*tearDown)();
};

const StandIn kStandIns[] = {
    {"engine", "libivi.so", "ivi_standin_logSize", engine::setUp, engine::round, engine::probe,
     engine::tearDown},
    {"system configuration", "libqvsysapi.so.1", "qvsysapi_standin_logSize", sysconfig::setUp,
     sysconfig::round, nullptr, sysconfig::tearDown},
    {"translator manager", "qvxlator/libqvxlator.so.1", "qvxlator_standin_logSize",
     translators::setUp, translators::round, nullptr, translators::tearDown},
    {"main driver library", "libtarvex.so", "tarvex_standin_logSize", maindriver::setUp,
     maindriver::round, nullptr, maindriver::tearDown},
    {"synchronisation library", "libqvajel.so", "qvajel_standin_logSize", synchronisation::setUp,
     synchronisation::round, nullptr, synchronisation::tearDown},
    {"route controller", "libqvrocoapi.so.1", "qvrocoapi_standin_logSize", routes::setUp,
     routes::round, nullptr, routes::tearDown},
    {"simulated module", nullptr, nullptr, module::setUp, module::round, module::probe,
     module::tearDown},
};

const StandIn* standInNamed(const std::string& name) {
    for (const StandIn& s : kStandIns)
        if (name == s.name)
            return &s;
    return nullptr;
}

/// What a child does: the rounds of its own world, then what each busy
/// thread's world answers. 0, or a code naming the failed step.
int childRounds(const StandIn& s) {
    for (int i = 0; i < 3; ++i)
        if (const int failed = s.round(kChildsWorld))
            return 10 + failed;
    for (int who = 0; who < kBusyThreads; ++who)
        if (const int failed = s.probe != nullptr ? s.probe(who) : s.round(who))
            return 20 + 10 * who + failed;
    return 0;
}

/// Threads that make rounds of calls, each in its own world, until stopped.
class BusyThreads {
public:
    BusyThreads(const StandIn& s, std::mutex* guard = nullptr) {
        for (int who = 0; who < kBusyThreads; ++who)
            threads_.emplace_back([this, &s, guard, who] {
                while (!stop_.load()) {
                    int failed = 0;
                    if (guard != nullptr && who == 0) {
                        const std::lock_guard<std::mutex> held(*guard);
                        failed = s.round(who);
                    } else {
                        failed = s.round(who);
                    }
                    if (failed != 0)
                        failures_.fetch_add(1);
                    ++calls;
                }
            });
    }
    ~BusyThreads() {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }
    int failures() const { return failures_.load(); }

    std::atomic<int> calls{0};

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> failures_{0};
    std::vector<std::thread> threads_;
};

} // namespace

// Children forked while their parent's threads make calls into a stand-in
// complete the same calls; a world a vanished thread was changing answers
// whole or as the stand-in documents (an engine session refused but closed,
// a simulated module gone).
TEST(StandInForks, ChildrenCompleteTheCallsTheirParentsThreadsWereMaking) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork: "
                    "a child forked while another thread allocates may wait for ever";
#endif
    for (const StandIn& s : kStandIns) {
        SCOPED_TRACE(s.name);
        s.setUp();
        std::vector<std::string> failures;
        int parentFailures = 0;
        {
            BusyThreads busy(s);
            failures =
                testing_fork::forkWhileCalling(qvtest::rounds(12, 4), kBusyThreads, busy.calls,
                                               kChildBound, [&](pid_t) { return childRounds(s); });
            parentFailures = busy.failures();
        }
        EXPECT_EQ(failures, std::vector<std::string>{});
        EXPECT_EQ(parentFailures, 0);
        s.tearDown();
    }
}

// A child forked while a thread of its parent is inside a stand-in (in a
// callback under its lock, or waiting with its lock given up while other
// threads take it) completes the same calls.
TEST(StandInForks, AChildCompletesTheCallsWhileItsParentsThreadIsInsideAStandIn) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork: "
                    "a child forked while another thread allocates may wait for ever";
#endif
    struct Case {
        const char* standIn;
        std::function<std::shared_ptr<void>()> enter;
        // Whether busy threads make their rounds meanwhile.
        bool busy;
        std::function<int()> inChild;
    };
    const Case cases[] = {
        {"translator manager", [] { return std::shared_ptr<void>(translators::blockInside()); },
         false, [] { return childRounds(*standInNamed("translator manager")); }},
        {"route controller", [] { return std::shared_ptr<void>(routes::blockInside()); }, false,
         [] { return childRounds(*standInNamed("route controller")); }},
        {"simulated module", [] { return std::shared_ptr<void>(module::waitInside()); }, true,
         [] {
             if (const int failed = module::readWhatWasWaitedFor())
                 return failed;
             return childRounds(*standInNamed("simulated module"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standIn);
        const StandIn& s = *standInNamed(c.standIn);
        s.setUp();
        std::vector<std::string> failures;
        {
            const std::shared_ptr<void> inside = c.enter();
            std::unique_ptr<BusyThreads> busy(c.busy ? new BusyThreads(s) : nullptr);
            const std::atomic<int> none{0};
            failures = testing_fork::forkWhileCalling(
                qvtest::rounds(4, 2), busy != nullptr ? kBusyThreads : 0,
                busy != nullptr ? busy->calls : none, kChildBound,
                [&](pid_t) { return c.inChild(); });
        }
        EXPECT_EQ(failures, std::vector<std::string>{});
        s.tearDown();
    }
}

// A child forked while one thread of its parent held an engine session's lock
// (inside a callback) and another waited for it locks, uses and closes the
// session: the vanished holder's hold is dropped, the records it was not
// changing are whole.
TEST(StandInForks, AChildClosesAnEngineSessionWhoseLockAVanishedThreadHeld) {
    engine::load();
    const ViSession vi = engine::newSession();
    ASSERT_NE(vi, 0u);
    ASSERT_EQ(engine::Ivi_SetAttributeViInt32(vi, "", engine::kNumber, 0, 5), VI_SUCCESS);
    ASSERT_EQ(engine::Ivi_AddAttributeViInt32(vi, engine::kBlockingNumber, "BLOCKING", 0, 0,
                                              &engine::blockingRead, nullptr, nullptr),
              VI_SUCCESS);
    engine::gInsideRead = false;
    engine::gLetReadGo = false;
    std::thread holder([vi] {
        ViInt32 value = 0;
        engine::Ivi_GetAttributeViInt32(vi, "", engine::kBlockingNumber, 0, &value);
    });
    qvtest::waitForThreads("an attribute read to reach the blocking callback",
                           [&] { return engine::gInsideRead.load(); });
    std::atomic<bool> waiterHasIt{false};
    std::thread waiter([&] {
        engine::Ivi_LockSession(vi, nullptr);
        waiterHasIt = true;
        engine::Ivi_UnlockSession(vi, nullptr);
    });
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int sessions = engine::ivi_standin_sessionCount();
        if (engine::ivi_standin_lockCount(vi) != 0)
            ::_exit(1);
        if (engine::Ivi_LockSession(vi, nullptr) != VI_SUCCESS ||
            engine::ivi_standin_lockCount(vi) != 1)
            ::_exit(2);
        ViInt32 number = 0;
        if (engine::Ivi_GetAttributeViInt32(vi, "", engine::kNumber, 0, &number) != VI_SUCCESS ||
            number != 5)
            ::_exit(3);
        if (engine::writeAndRead(vi, 1) != 0)
            ::_exit(4);
        if (engine::Ivi_UnlockSession(vi, nullptr) != VI_SUCCESS)
            ::_exit(5);
        if (engine::Ivi_Dispose(vi) != VI_SUCCESS ||
            engine::ivi_standin_sessionCount() != sessions - 1)
            ::_exit(6);
        ::_exit(engine::round(kChildsWorld) == 0 ? 0 : 7);
    }
    ASSERT_GT(child, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(child, kChildBound, nullptr, &how), 0) << how;
    EXPECT_FALSE(waiterHasIt.load()) << "the parent's holder lost its hold";
    engine::gLetReadGo = true;
    holder.join();
    waiter.join();
    EXPECT_TRUE(waiterHasIt.load());
    EXPECT_EQ(engine::Ivi_Dispose(vi), VI_SUCCESS);
    engine::tearDown();
}

// The thread that forks keeps the engine session locks it held: another
// thread of the child waits until it lets them go.
TEST(StandInForks, TheForkingThreadKeepsTheEngineSessionLocksItHeld) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime starts no thread in a forked child of a process "
                    "with threads";
#endif
    engine::load();
    const ViSession vi = engine::newSession();
    ASSERT_NE(vi, 0u);
    ASSERT_EQ(engine::Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    ASSERT_EQ(engine::Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (engine::ivi_standin_lockCount(vi) != 2)
            ::_exit(1);
        engine::ivi_standin_clearLog();
        std::atomic<bool> letGo{false};
        std::atomic<bool> tookItAfterLetGo{false};
        std::thread other([&] {
            if (engine::Ivi_LockSession(vi, nullptr) == VI_SUCCESS) {
                tookItAfterLetGo = letGo.load();
                engine::Ivi_UnlockSession(vi, nullptr);
            }
        });
        // Logged as the call starts; a little later it waits, or (wrongly)
        // has the lock.
        qvtest::waitForThreads("the engine's lock call to be logged",
                               [&] { return engine::ivi_standin_logSize() != 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        letGo = true;
        const bool released = engine::Ivi_UnlockSession(vi, nullptr) == VI_SUCCESS &&
                              engine::Ivi_UnlockSession(vi, nullptr) == VI_SUCCESS;
        other.join();
        if (!released)
            ::_exit(2);
        ::_exit(tookItAfterLetGo.load() ? 0 : 3);
    }
    ASSERT_GT(child, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(child, kChildBound, nullptr, &how), 0) << how;
    EXPECT_EQ(engine::ivi_standin_lockCount(vi), 2);
    EXPECT_EQ(engine::Ivi_UnlockSession(vi, nullptr), VI_SUCCESS);
    EXPECT_EQ(engine::Ivi_UnlockSession(vi, nullptr), VI_SUCCESS);
    EXPECT_EQ(engine::Ivi_Dispose(vi), VI_SUCCESS);
    engine::tearDown();
}

// ---- a program's own fork handlers ---------------------------------------------------

namespace {

// The program's fork-safe lock around its calls, held by its handlers across
// each fork, and the stand-in its handlers call.
std::mutex gProgramsLock;
const StandIn* gCalledInHandlers = nullptr;
std::atomic<int> gHandlerFailures{0};

// A call on a thread of its own, waited for: what a handler that opens a
// session does when the library starts a thread for it.
void roundOnAnotherThread() {
    std::thread([] {
        if (gCalledInHandlers->round(kChildsWorld) != 0)
            ++gHandlerFailures;
    }).join();
}

void programsPrepare() {
    gProgramsLock.lock();
    if (gCalledInHandlers != nullptr)
        roundOnAnotherThread();
}

void programsParent() {
    gProgramsLock.unlock();
}

void programsChild() {
    if (gCalledInHandlers != nullptr) {
        if (gCalledInHandlers->round(kChildsWorld) != 0)
            ++gHandlerFailures;
        roundOnAnotherThread();
    }
    gProgramsLock.unlock();
}

} // namespace

// In a fresh process: the program registers the textbook fork-safe lock and
// handlers that call the stand-in, then loads it; threads call it with and
// without that lock while the process forks. Every fork returns, and the
// handlers' and the children's calls succeed.
TEST(StandInForks, DISABLED_ProgramForkHandlersCallAStandIn) {
    const char* name = std::getenv("QV_TEST_STANDIN");
    const StandIn* s = name != nullptr ? standInNamed(name) : nullptr;
    ASSERT_NE(s, nullptr) << "QV_TEST_STANDIN names no stand-in";
    ASSERT_NE(s->file, nullptr) << "this binary links " << s->name;
    ASSERT_FALSE(standInLoaded(s->file)) << s->file << " was loaded before the handlers";
    ASSERT_EQ(::pthread_atfork(&programsPrepare, &programsParent, &programsChild), 0);
    {
        // Children forked while threads make the first calls of the library
        // just loaded.
        const auto logSize = symbolOf<size_t (*)()>(openStandIn(s->file), s->logSize);
        ASSERT_NE(logSize, nullptr);
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&] {
                while (!stop.load()) {
                    logSize();
                    ++calls;
                }
            });
        const std::vector<std::string> failures =
            testing_fork::forkWhileCalling(3, 0, calls, kChildBound, [&](pid_t) {
                logSize();
                return 0;
            });
        stop = true;
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(failures, std::vector<std::string>{}) << "at the first calls";
        qvtest::step();
    }
    s->setUp();
    gCalledInHandlers = s;
    std::vector<std::string> failures;
    {
        BusyThreads busy(*s, &gProgramsLock);
        failures = testing_fork::forkWhileCalling(
            qvtest::rounds(8, 3), kBusyThreads, busy.calls, kChildBound, [&](pid_t) {
                if (gHandlerFailures.load() != 0)
                    return 1;
                {
                    const std::lock_guard<std::mutex> held(gProgramsLock);
                    if (s->round(kChildsWorld) != 0)
                        return 2;
                }
                return childRounds(*s) == 0 ? 0 : 3;
            });
        qvtest::step();
        EXPECT_EQ(busy.failures(), 0);
    }
    gCalledInHandlers = nullptr;
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(gHandlerFailures.load(), 0);
    s->tearDown();
}

TEST(StandInForks, ProgramForkHandlersRegisteredBeforeAStandInLoadsCallItAroundEveryFork) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork: "
                    "a child forked while another thread allocates may wait for ever";
#endif
    for (const StandIn& s : kStandIns) {
        if (s.file == nullptr)
            continue;
        SCOPED_TRACE(s.name);
        EXPECT_EQ(testing_process::runDisabledTest(
                      "StandInForks", "ProgramForkHandlersCallAStandIn",
                      {std::string("QV_TEST_STANDIN=") + s.name}, std::chrono::seconds(90)),
                  0);
    }
}
