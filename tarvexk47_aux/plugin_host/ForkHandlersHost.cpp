// A program that loads the plug-in, opens, reads and closes a session and
// unloads it ROUNDS times (case LoadUnload): exit 0 when what the libraries
// took with operator new and kept did not grow, else 7 (the growth is
// printed). The loader's own records (a
// slot of thread-local storage for each load, taken with malloc) are the C
// library's and not counted. Under AddressSanitizer the leak check at the
// program's end counts instead.
//
// A program that registers its own fork handlers and then loads the plug-in
// with dlopen (so that the plug-in's prepare handlers run before the
// program's, and its child handlers after them), while its threads open and
// close sessions, build error texts and use a session, and forks again and
// again. Usage: host CASE ROUNDS PLUGIN, a step (qvtest::step) at each fork
// that returned and each child that ended. Exit 0 when every round ended; 2
// when a call in a handler failed; 3 when a child hung (where it waits is
// printed); other codes for what could not be set up.
//
// A program that registers its exit handlers and then loads the plug-in with
// dlopen (case ExitAfterLoad), so that what the plug-in and the libraries it
// brings build while they load is torn down before those handlers run: its
// handler exports a session's configuration, builds error texts, closes the
// session and opens, reads and closes new ones, of the plug-in and of the
// device library. Exit 0 when every call succeeded and the handler
// registered first ran after it; 2 when a call failed (each is printed).
//
// A program whose threads are inside calls of the plug-in when it forks
// (case ChildUnloadsBusyPlugin: they open devices of the system
// configuration while the configuration's start is held, so that they wait
// inside their opens): the child builds an error text on a thread of its
// own, unloads the plug-in, lets that thread end and exits. Exit 0 when the
// child did all that and ended with 0; 3 when it hung, 5 when it died (a
// thread's end ran code the unload took away), 20 to 22 when a step of the
// child failed, 18 when the parent's opens failed once let go (each printed).
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DirectoryDevices.h"
#include "PluginLibrary.h"
#include "TarvexK47.h"
#include "helpers/BoundedWait.h"
#include "helpers/Sanitizers.h"
#include "include/qvK47ProductIds.h"
#include "support/sanitizerBuild.h"

#if !defined(QV_UNDER_ASAN) && !defined(QV_UNDER_TSAN)
// Bytes the process's operator new gave out and operator delete has not
// taken back: this program's replacement of them serves every library.
std::atomic<long long> gNewBytes{0};

// This operator new takes its blocks with malloc: its operator delete gives
// them back with free, which GCC takes for a mismatch once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    gNewBytes += static_cast<long long>(::malloc_usable_size(block));
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr)
        gNewBytes += static_cast<long long>(::malloc_usable_size(block));
    return block;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block) noexcept {
    if (block != nullptr)
        gNewBytes -= static_cast<long long>(::malloc_usable_size(block));
    std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define QV_HOST_COUNTS_NEW 1
#endif

namespace {

using plugin_host::bind;

using InitFn = ViStatus (*)(ViRsrc, ViBoolean, ViBoolean, ViConstString, ViSession*);
using CloseFn = ViStatus (*)(ViSession);
using GetErrorFn = ViStatus (*)(ViSession, ViStatus*, ViInt32, ViChar*);
using GetRealFn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViReal64*);
using SetRealFn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViReal64);
using InitiateFn = ViStatus (*)(ViSession);
using ExportFn = ViStatus (*)(ViSession, ViConstString);
using MessageFn = ViStatus (*)(ViSession, ViStatus, ViChar*);
using DeviceOpenFn = int32_t (*)(const char*, const char*, int32_t, uint64_t*, int32_t, void*);
using DeviceCloseFn = int32_t (*)(uint64_t, void*);
using DeviceOpenRealFn = int32_t (*)(const char*, const char*, const char*, const char*, bool,
                                     int32_t, uint64_t*, uint32_t, void*);
using DeviceLastErrorFn = int64_t (*)(uint64_t, char*, uint64_t);
using ModuleFn = int32_t (*)(const char*, uint32_t, const char*);
using ModuleGoneFn = int32_t (*)(const char*);

InitFn gInit;
CloseFn gClose;
GetErrorFn gGetError;
GetRealFn gGetReal;
SetRealFn gSetReal;
InitiateFn gInitiate;
ExportFn gExport;
MessageFn gMessage;
DeviceOpenFn gDeviceOpen;
DeviceCloseFn gDeviceClose;
DeviceOpenRealFn gDeviceOpenReal;
DeviceLastErrorFn gDeviceLastError;

constexpr ViAttr kVerticalRange = 1250001;
constexpr ViAttr kNoSuchAttribute = 1;
// A range the device library refuses at the next commit: its text is built by
// the device library's translator through the translator manager.
constexpr ViReal64 kRefusedRange = -3.0;
constexpr const char* kSimulated = "Simulate=1,DriverSetup=Model:K47";

enum class Case {
    PrepareOpens,
    ChildOpens,
    PrepareBuildsText,
    PrepareReadsError,
    ChildClosesUsed,
    PrepareOpensDevice,
    ChildOpensDevice,
    // Sessions of a device of the system configuration (the plug-in's), the
    // handler's the process's first (no thread of the program opens one).
    PrepareOpensFirstDirectoryDevice,
    ChildOpensFirstDirectoryDevice,
    // Beside a thread that opens and closes sessions of another device of
    // the system configuration, with automatic close for any process.
    PrepareOpensDirectoryDevice,
    PrepareReadsErrorBesideDevices,
    PrepareReadsSharedBesideDevices
};
Case gCase;
// The session a thread of the program uses all the time.
std::atomic<ViSession> gUsed{0};
// The forking thread's own session.
std::atomic<ViSession> gOwn{0};
// What a handler's calls gave: 0 when they succeeded.
std::atomic<int> gHandlerFailed{0};

bool openSimulated(const char* name, ViSession& vi) {
    vi = 0;
    return gInit(const_cast<ViRsrc>(name), VI_FALSE, VI_FALSE, kSimulated, &vi) == VI_SUCCESS;
}

void openAndClose(const char* name) {
    ViSession vi = 0;
    if (!openSimulated(name, vi) || gClose(vi) != VI_SUCCESS)
        gHandlerFailed = 1;
}

// A refused setting's text, built by the device library's translator.
bool refusedText(ViSession vi) {
    ViReal64 range = 0;
    if (gGetReal(vi, "0", kVerticalRange, &range) != VI_SUCCESS ||
        gSetReal(vi, "0", kVerticalRange, kRefusedRange) != VI_SUCCESS)
        return false;
    const ViStatus refused = gInitiate(vi);
    ViStatus code = 0;
    ViChar text[1024] = "";
    const ViStatus read = gGetError(vi, &code, sizeof text, text);
    return gSetReal(vi, "0", kVerticalRange, range) == VI_SUCCESS && refused < 0 &&
           read == VI_SUCCESS && code == refused && text[0] != '\0';
}

// An error of the session, and its text read back.
bool readError(ViSession vi) {
    ViReal64 value = 0;
    if (gGetReal(vi, "0", kNoSuchAttribute, &value) >= 0)
        return false;
    ViStatus code = 0;
    ViChar text[1024] = "";
    return gGetError(vi, &code, sizeof text, text) == VI_SUCCESS && code < 0 && text[0] != '\0';
}

/// A module of the simulated device (the device library's FPGA library,
/// loaded with the plug-in): a resource and a folder of its own for its
/// images and its bitfile, given back when the program ends.
class Module {
public:
    bool make(void* fpga, const char* resource) {
        const auto create = bind<ModuleFn>(fpga, "qvsim_createModule");
        destroy_ = bind<ModuleGoneFn>(fpga, "qvsim_destroyModule");
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                             "/qvForkHost-XXXXXX";
        if (create == nullptr || destroy_ == nullptr || ::mkdtemp(folder.data()) == nullptr)
            return false;
        folder_ = folder;
        resource_ = resource + std::to_string(::getpid());
        bitfile_ = folder_ + "/default.gxbitx";
        std::FILE* file = std::fopen(bitfile_.c_str(), "wb");
        if (file == nullptr)
            return false;
        std::fputs("bitfile", file);
        std::fclose(file);
        return create(resource_.c_str(), QVK47_PRODUCT_ID_K47, folder_.c_str()) == 0;
    }
    /// Forgets the module, while the library is there.
    void forget() {
        if (destroy_ != nullptr)
            destroy_(resource_.c_str());
        destroy_ = nullptr;
    }
    // Its files only: the library's state may be gone by then.
    ~Module() {
        for (const char* file : {"/eepromWindow.img", "/calFlash.img", "/default.gxbitx"})
            std::remove((folder_ + file).c_str());
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
    }
    /// Opens and closes a session of the module: true when both succeeded.
    bool openAndClose(const char* name) const {
        uint64_t session = 0;
        const int32_t opened = gDeviceOpenReal("", resource_.c_str(), name, bitfile_.c_str(),
                                               true, 0, &session, 0, nullptr);
        const int32_t closed = opened == 0 ? gDeviceClose(session, nullptr) : 0;
        if (opened != 0 || closed != 0) {
            // What the library stored of the failure, for the test's output.
            char error[1024] = "";
            gDeviceLastError(0, error, sizeof error);
            std::fprintf(stderr, "process %d: a session %s of %s: open gave %d, close %d: %s\n",
                         static_cast<int>(::getpid()), name, resource_.c_str(), opened, closed,
                         error);
        }
        return opened == 0 && closed == 0;
    }

private:
    ModuleGoneFn destroy_ = nullptr;
    std::string folder_, resource_, bitfile_;
};

// The module the handlers open, and the one a thread of the program opens.
Module gHandlersModule, gProgramsModule;

constexpr const char* kAnyProcess = "DriverSetup=AutoCloseBehavior:AnyProcess";

// A session of a device of the system configuration opened and closed.
void openAndCloseDirectoryDevice(const char* resource) {
    ViSession vi = 0;
    if (gInit(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE, kAnyProcess, &vi) != VI_SUCCESS ||
        gClose(vi) != VI_SUCCESS)
        gHandlerFailed = 1;
}

thread_local bool tForking = false;

void programsPrepare() {
    if (!tForking)
        return;
    switch (gCase) {
    case Case::PrepareOpens:
        openAndClose("SimProgramsPrepare");
        break;
    case Case::PrepareBuildsText: {
        ViSession vi = 0;
        if (!openSimulated("SimProgramsPrepareText", vi) || !refusedText(vi))
            gHandlerFailed = 1;
        if (vi != 0)
            gClose(vi);
        break;
    }
    case Case::PrepareReadsError:
        if (!readError(gOwn.load()))
            gHandlerFailed = 1;
        break;
    case Case::PrepareOpensDevice:
        if (!gHandlersModule.openAndClose("ProgramsPrepareDevice"))
            gHandlerFailed = 1;
        break;
    case Case::PrepareOpensFirstDirectoryDevice:
    case Case::PrepareOpensDirectoryDevice:
        openAndCloseDirectoryDevice("Dev1");
        break;
    case Case::PrepareReadsErrorBesideDevices:
        // Of the session another thread uses all the time.
        if (!readError(gUsed.load()))
            gHandlerFailed = 1;
        break;
    case Case::PrepareReadsSharedBesideDevices: {
        ViReal64 range = 0;
        if (gGetReal(gUsed.load(), "0", kVerticalRange, &range) != VI_SUCCESS)
            gHandlerFailed = 1;
        break;
    }
    default:
        break;
    }
}

void programsChild() {
    if (gCase == Case::ChildOpens)
        openAndClose("SimProgramsChild");
    if (gCase == Case::ChildOpensDevice && !gHandlersModule.openAndClose("ProgramsChildDevice"))
        gHandlerFailed = 1;
    if (gCase == Case::ChildOpensFirstDirectoryDevice)
        openAndCloseDirectoryDevice("Dev1");
}

// A child that takes no processor time while it sleeps for this long is
// waiting for something that does not come (a slow child runs).
constexpr std::chrono::seconds kChildStall{60};

std::atomic<uint64_t> gDeviceSession{0};
std::atomic<bool> gExitCallFailed{false};

void exitCall(const char* what, long result) {
    if (result != 0) {
        std::printf("exit handler: %s gave %ld\n", what, result);
        gExitCallFailed = true;
    }
}

// Registered first, so it runs last.
void earlierExitHandler() {
    std::fflush(stdout);
    if (gExitCallFailed.load())
        ::_exit(2);
}

void exitHandler() {
    const ViSession vi = gUsed.load();
    const char* folder = std::getenv("TMPDIR");
    const std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/qvExitAfterLoad" +
                             std::to_string(::getpid()) + ".json";
    exitCall("export", gExport(vi, path.c_str()));
    std::FILE* exported = std::fopen(path.c_str(), "r");
    exitCall("the exported file", exported != nullptr && std::fgetc(exported) == '{' ? 0 : 1);
    if (exported != nullptr)
        std::fclose(exported);
    std::remove(path.c_str());
    ViChar message[256] = "";
    exitCall("error_message", gMessage(VI_NULL, static_cast<ViStatus>(0xBFFA1190), message));
    exitCall("its text", message[0] != '\0' ? 0 : 1);
    exitCall("an error's text", readError(vi) ? 0 : 1);
    exitCall("close", gClose(vi));
    ViSession again = 0;
    exitCall("a new session", openSimulated("SimExitAfterLoadAgain", again) ? 0 : 1);
    ViReal64 range = 0;
    exitCall("its range", gGetReal(again, "0", kVerticalRange, &range));
    exitCall("its close", gClose(again));
    exitCall("the device session's close", gDeviceClose(gDeviceSession.load(), nullptr));
    uint64_t device = 0;
    exitCall("a new device session",
             gDeviceOpen("", "SimExitAfterLoadDeviceAgain", QVK47_PRODUCT_ID_K47, &device, 0, nullptr));
    exitCall("its close", gDeviceClose(device, nullptr));
}

} // namespace

constexpr const char* kUnloadingChildSession = "SimChildUnloads";

/// In the child of a parent whose threads are inside calls of the plug-in
/// at PATH (loaded as PLUGIN): a thread of its own builds an error text (the
/// plug-in keeps its translators for that thread until it ends), the plug-in
/// is unloaded, and then the thread ends. 0, or the step that failed.
int unloadInChild(void* plugin, const char* path, pid_t host) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != host)
        return 7;
    std::atomic<int> stage{0};
    bool texted = false;
    std::thread ending([&] {
        ViSession vi = 0;
        texted = openSimulated(kUnloadingChildSession, vi) && readError(vi);
        if (vi != 0 && gClose(vi) != VI_SUCCESS)
            texted = false;
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (stage.load() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qvtest::step();
    const int closed = texted ? ::dlclose(plugin) : -1;
    void* still = texted ? ::dlopen(path, RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (still != nullptr)
        ::dlclose(still);
    qvtest::step();
    // Its end runs whatever the unloaded libraries left registered for it.
    stage = 2;
    ending.join();
    qvtest::step();
    if (!texted)
        return 20;
    if (closed != 0)
        return 21;
    return still == nullptr ? 0 : 22;
}

/// Case ChildUnloadsBusyPlugin (see the top).
int childUnloadsBusyPlugin(void* plugin, const char* path) {
    const pid_t host = ::getpid();
    if (!plugin_host::setDirectory(plugin_host::simulatedK47Directory(2)))
        return 15;
    // The configuration stand-in the plug-in loaded; it stays loaded with it.
    void* sysapi = ::dlopen("libqvsysapi.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (sysapi == nullptr)
        return 15;
    const auto hold = bind<void (*)(int32_t)>(sysapi, "qvsysapi_standin_holdInstantiation");
    const auto logSize = bind<size_t (*)()>(sysapi, "qvsysapi_standin_logSize");
    const auto logLine = bind<const char* (*)(size_t)>(sysapi, "qvsysapi_standin_logLine");
    ::dlclose(sysapi);
    if (hold == nullptr || logSize == nullptr || logLine == nullptr)
        return 15;
    hold(1);
    std::atomic<int> failedOpens{0};
    std::vector<std::thread> opening;
    for (const char* device : {"Dev1", "Dev2"}) {
        opening.emplace_back([&failedOpens, device] {
            ViSession vi = 0;
            const ViStatus opened =
                gInit(const_cast<ViRsrc>(device), VI_FALSE, VI_FALSE, "", &vi);
            if (opened != VI_SUCCESS || gClose(vi) != VI_SUCCESS) {
                std::printf("the open of %s gave 0x%08X\n", device, static_cast<unsigned>(opened));
                ++failedOpens;
            }
        });
    }
    // The first open starts the configuration on the plug-in's own thread
    // and waits, inside its call, until that start ends: held from here on.
    const auto started = [&] {
        for (size_t i = 0; i < logSize(); ++i)
            if (const char* line = logLine(i);
                line != nullptr && std::strncmp(line, "qvsysInstantiateFramework3", 26) == 0)
                return true;
        return false;
    };
    while (!started())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int code = unloadInChild(plugin, path, host);
#if defined(QV_UNDER_ASAN)
        // The leak check at a normal exit would count what the parent's
        // threads held when they vanished with the fork.
        std::fflush(nullptr);
        ::_exit(code);
#else
        std::exit(code);
#endif
    }
    hold(0);
    if (pid < 0)
        return 17;
    qvtest::step();
    const qvtest::Ended ended = qvtest::waitForProcess(pid, kChildStall);
    qvtest::step();
    for (std::thread& thread : opening)
        thread.join();
    std::fflush(stdout);
    if (ended.killed) {
        std::printf("the child %d %s\n", pid, qvtest::howItEnded(ended, kChildStall).c_str());
        return 3;
    }
    if (ended.code < 0) {
        std::printf("the child %d ended by a signal after it unloaded the plug-in\n", pid);
        return 5;
    }
    if (ended.code != 0) {
        std::printf("the child %d ended with %d\n", pid, ended.code);
        return ended.code;
    }
    return failedOpens.load() == 0 ? 0 : 18;
}

constexpr int kLoadsBeforeCounting = 2;

/// Clears the call logs of the stand-ins that stay loaded: each grows to its
/// bound, and is no memory of the plug-in's.
void clearStandInLogs() {
    using ClearFn = void (*)();
    for (const auto& [library, function] :
         {std::pair{"libivi.so", "ivi_standin_clearLog"},
          std::pair{"libqvajel.so", "qvajel_standin_clearLog"}}) {
        void* loaded = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        if (loaded == nullptr)
            continue;
        if (const auto clear = bind<ClearFn>(loaded, function))
            clear();
        ::dlclose(loaded);
    }
}

/// Loads PLUGIN, opens, reads and closes a session, and unloads it: false
/// when a step failed.
bool loadUseAndUnload(const char* plugin) {
    void* library = ::dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    gInit = bind<InitFn>(library, "TarvexK47_InitWithOptions");
    gClose = bind<CloseFn>(library, "TarvexK47_close");
    gGetReal = bind<GetRealFn>(library, "TarvexK47_GetAttributeViReal64");
    ViSession vi = 0;
    ViReal64 range = 0;
    const bool used = gInit && gClose && gGetReal && openSimulated("SimLoadUnload", vi) &&
                      gGetReal(vi, "0", kVerticalRange, &range) == VI_SUCCESS &&
                      gClose(vi) == VI_SUCCESS;
    ::dlclose(library);
    clearStandInLogs();
    return used;
}

/// Loads PLUGIN, uses and unloads it ROUNDS times after a first load: 0 when
/// what operator new gave out and was not given back did not grow.
int loadAndUnload(const char* plugin, int rounds) {
    // What the first loads keep for the process: the loader's own records
    // and the libraries loaded by name, which stay.
    for (int i = 0; i < kLoadsBeforeCounting; ++i)
        if (!loadUseAndUnload(plugin))
            return 13;
#if defined(QV_HOST_COUNTS_NEW)
    const long long before = gNewBytes.load();
#endif
    for (int i = 0; i < rounds; ++i)
        if (!loadUseAndUnload(plugin))
            return 13;
#if defined(QV_HOST_COUNTS_NEW)
    const long long after = gNewBytes.load();
    std::printf("kept from operator new: %lld bytes before, %lld after %d loads\n", before, after,
                rounds);
    return after == before ? 0 : 7;
#else
    return 0;
#endif
}

int main(int argc, char** argv) {
    if (argc != 4)
        return 10;
    const std::string name = argv[1];
    const int rounds = std::atoi(argv[2]);
    if (name == "LoadUnload")
        return loadAndUnload(argv[3], rounds);
    const bool exitAfterLoad = name == "ExitAfterLoad";
    if (exitAfterLoad && (std::atexit(&earlierExitHandler) != 0 || std::atexit(&exitHandler) != 0))
        return 12;
    if (name == "PrepareOpens")
        gCase = Case::PrepareOpens;
    else if (name == "ChildOpens")
        gCase = Case::ChildOpens;
    else if (name == "PrepareBuildsText")
        gCase = Case::PrepareBuildsText;
    else if (name == "PrepareReadsError")
        gCase = Case::PrepareReadsError;
    else if (name == "ChildClosesUsed")
        gCase = Case::ChildClosesUsed;
    else if (name == "PrepareOpensDevice")
        gCase = Case::PrepareOpensDevice;
    else if (name == "ChildOpensDevice")
        gCase = Case::ChildOpensDevice;
    else if (name == "PrepareOpensFirstDirectoryDevice")
        gCase = Case::PrepareOpensFirstDirectoryDevice;
    else if (name == "ChildOpensFirstDirectoryDevice")
        gCase = Case::ChildOpensFirstDirectoryDevice;
    else if (name == "PrepareOpensDirectoryDevice")
        gCase = Case::PrepareOpensDirectoryDevice;
    else if (name == "PrepareReadsErrorBesideDevices")
        gCase = Case::PrepareReadsErrorBesideDevices;
    else if (name == "PrepareReadsSharedBesideDevices")
        gCase = Case::PrepareReadsSharedBesideDevices;
    else if (!exitAfterLoad && name != "ChildUnloadsBusyPlugin")
        return 11;
    // Ends with the test that started it: an orphan would keep the test's
    // output open, and its runner waiting, for ever.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t host = ::getpid();
    // Before the plug-in is loaded: ours prepare last, and see the child first.
    if (::pthread_atfork(&programsPrepare, nullptr, &programsChild) != 0)
        return 12;
    void* plugin = plugin_host::loadPlugin(argv[3]);
    if (plugin == nullptr)
        return 13;
    gInit = bind<InitFn>(plugin, "TarvexK47_InitWithOptions");
    gClose = bind<CloseFn>(plugin, "TarvexK47_close");
    gGetError = bind<GetErrorFn>(plugin, "TarvexK47_GetError");
    gGetReal = bind<GetRealFn>(plugin, "TarvexK47_GetAttributeViReal64");
    gSetReal = bind<SetRealFn>(plugin, "TarvexK47_SetAttributeViReal64");
    gInitiate = bind<InitiateFn>(plugin, "TarvexK47_InitiateAcquisition");
    if (!gInit || !gClose || !gGetError || !gGetReal || !gSetReal || !gInitiate)
        return 14;
    if (name == "ChildUnloadsBusyPlugin")
        return childUnloadsBusyPlugin(plugin, argv[3]);
    if (exitAfterLoad) {
        // The device library, loaded with the plug-in.
        gExport = bind<ExportFn>(plugin, "TarvexK47_ExportAttributeConfigurationFile");
        gMessage = bind<MessageFn>(plugin, "TarvexK47_error_message");
        gDeviceOpen = bind<DeviceOpenFn>(plugin, "qvK47API_OpenSimulatedSession");
        gDeviceClose = bind<DeviceCloseFn>(plugin, "qvK47API_CloseSession");
        if (!gExport || !gMessage || !gDeviceOpen || !gDeviceClose)
            return 14;
        ViSession vi = 0;
        uint64_t device = 0;
        if (!openSimulated("SimExitAfterLoad", vi) ||
            gDeviceOpen("", "SimExitAfterLoadDevice", QVK47_PRODUCT_ID_K47, &device, 0, nullptr) != 0)
            return 16;
        gUsed = vi;
        gDeviceSession = device;
        std::exit(0);
    }

    const bool devices = gCase == Case::PrepareOpensDevice || gCase == Case::ChildOpensDevice;
    if (devices) {
        // Loaded with the plug-in, after the program's handlers were registered.
        void* fpga = ::dlopen("libQvFpga.so.13", RTLD_NOW | RTLD_NOLOAD);
        gDeviceOpenReal = bind<DeviceOpenRealFn>(plugin, "qvK47API_OpenSession");
        gDeviceLastError = bind<DeviceLastErrorFn>(plugin, "qvK47API_getLastErrorJSON");
        gDeviceClose = bind<DeviceCloseFn>(plugin, "qvK47API_CloseSession");
        if (fpga == nullptr || !gDeviceOpenReal || !gDeviceLastError || !gDeviceClose ||
            !gHandlersModule.make(fpga, "PXI9Slot1-") || !gProgramsModule.make(fpga, "PXI9Slot2-"))
            return 15;
    }
    const bool directoryDevices = gCase == Case::PrepareOpensFirstDirectoryDevice ||
                                  gCase == Case::ChildOpensFirstDirectoryDevice ||
                                  gCase == Case::PrepareOpensDirectoryDevice ||
                                  gCase == Case::PrepareReadsErrorBesideDevices ||
                                  gCase == Case::PrepareReadsSharedBesideDevices;
    const bool directoryDeviceThread = directoryDevices &&
                                       gCase != Case::PrepareOpensFirstDirectoryDevice &&
                                       gCase != Case::ChildOpensFirstDirectoryDevice;
    if (directoryDevices && !plugin_host::setDirectory(plugin_host::simulatedK47Directory(2)))
        return 15;
    ViSession used = 0;
    if (!openSimulated("SimProgramUses", used))
        return 16;
    gUsed = used;
    ViSession own = 0;
    if (!openSimulated("SimProgramForks", own))
        return 16;
    gOwn = own;
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    // Sessions opened and closed.
    threads.emplace_back([&] {
        while (!stop.load()) {
            openAndClose("SimProgramOpens");
            ++calls;
        }
    });
    // Texts of refusals, each in a thread of its own (a translator manager
    // session each), and the texts of errors.
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            ViSession vi = 0;
            if (!openSimulated(("SimProgramTexts" + std::to_string(i)).c_str(), vi))
                return;
            while (!stop.load()) {
                std::thread([&] { refusedText(vi); }).join();
                readError(vi);
                ++calls;
            }
            gClose(vi);
        });
    }
    // Sessions of a device opened and closed.
    if (devices) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                gProgramsModule.openAndClose("ProgramOpensDevice");
                ++calls;
            }
        });
    }
    // Sessions of a device of the system configuration opened and closed.
    if (directoryDeviceThread) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                ViSession vi = 0;
                if (gInit(const_cast<ViRsrc>("Dev2"), VI_FALSE, VI_FALSE, kAnyProcess, &vi) ==
                    VI_SUCCESS)
                    gClose(vi);
                ++calls;
            }
        });
    }
    // The session used all the time.
    threads.emplace_back([&] {
        while (!stop.load()) {
            ViReal64 range = 0;
            gGetReal(used, "0", kVerticalRange, &range);
            ++calls;
        }
    });
    gHandlerFailed = 0;

    int result = 0;
    // The same fork again: the rounds past the first two run within the time
    // budget.
    qvtest::Budget forks(name + " forks beside busy threads", rounds, 2);
    while (result == 0 && forks.next()) {
        const int round = forks.index();
        const int before = calls.load();
        while (calls.load() < before + static_cast<int>(threads.size()))
            std::this_thread::yield();
        std::fflush(nullptr);
        tForking = true;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A child ends with the host, as the host with the test.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != host)
                ::_exit(7);
            if (gHandlerFailed.load() != 0)
                ::_exit(2);
            if (gCase == Case::ChildClosesUsed && gClose(gUsed.load()) != VI_SUCCESS)
                ::_exit(4);
            ::_exit(0);
        }
        tForking = false;
        if (pid < 0)
            return 17;
        // One step: the fork returned.
        qvtest::step();
        const qvtest::ChildEnd end =
            qvtest::waitForChildJudged(pid, {}, kChildStall, qvtest::kChildJudgedBound, true);
        const int code = end.code;
        qvtest::step();
        if (gHandlerFailed.load() != 0) {
            std::printf("round %d: a call in the program's handler failed\n", round);
            result = 2;
        } else if (!end.hang.empty()) {
            std::printf("round %d: the child %d hung, %s\n", round, pid, end.hang.c_str());
            result = 3;
        } else if (code != 0) {
            std::printf("round %d: the child ended with %d\n", round, code);
            result = code < 0 ? 5 : code;
        }
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    if ((gClose(used) != VI_SUCCESS || gClose(own) != VI_SUCCESS) && result == 0)
        result = 6;
    gHandlersModule.forget();
    gProgramsModule.forget();
    std::fflush(stdout);
    return result;
}
