// A program with a fork-safe mutex of its own, made so as the C library
// documents it (pthread_atfork(lock, unlock, unlock), registered at the top of
// main, before it loads the driver with dlopen): one of its threads calls the
// driver under that mutex again and again, another uses the driver without
// it, and the main thread forks. Every fork returns and every child uses the
// driver and ends.
//
// Usage: host CASE ROUNDS PLUGIN, a step (qvtest::step) at each fork that
// returned and each child that ended. Exit 0 when every round ended; 2 when a
// call under the mutex failed; 3 when a child hung or failed; other codes for
// what could not be set up.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "DirectoryDevices.h"
#include "PluginLibrary.h"
#include "TarvexK47.h"
#include "helpers/BoundedWait.h"
#include "helpers/Sanitizers.h"
#include "include/qvK47ProductIds.h"

namespace {

using plugin_host::bind;

using InitFn = ViStatus (*)(ViRsrc, ViBoolean, ViBoolean, ViConstString, ViSession*);
using CloseFn = ViStatus (*)(ViSession);
using GetRealFn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViReal64*);
using DeviceOpenFn = int32_t (*)(const char*, const char*, int32_t, uint64_t*, uint32_t, void*);
using DeviceCloseFn = int32_t (*)(uint64_t, void*);
using DeviceGetStringFn = int32_t (*)(uint64_t, const char*, int32_t, char*, uint64_t, void*);
using CalOpenFn = int32_t (*)(uint64_t*, void*);
using CalCloseFn = int32_t (*)(uint64_t, void*);
using CalTemperatureFn = int32_t (*)(uint64_t, uint8_t, double*, void*);

InitFn gInit;
CloseFn gClose;
GetRealFn gGetReal;
DeviceOpenFn gDeviceOpen;
DeviceCloseFn gDeviceClose;
DeviceGetStringFn gDeviceGetString;
CalOpenFn gCalOpen;
CalCloseFn gCalClose;
CalTemperatureFn gCalTemperature;

constexpr ViAttr kVerticalRange = 1250001;
constexpr int32_t kTriggerSource = 1150053; // string, session-wide
constexpr const char* kSimulated = "Simulate=1,DriverSetup=Model:K47";
constexpr const char* kAnyProcess = "DriverSetup=AutoCloseBehavior:AnyProcess";
// A child that takes no processor time for this long waits for something
// that does not come.
constexpr std::chrono::seconds kChildStall{30};

// The program's own mutex, fork-safe as the C library documents it.
pthread_mutex_t gProgramsMutex = PTHREAD_MUTEX_INITIALIZER;
void lockProgramsMutex() {
    pthread_mutex_lock(&gProgramsMutex);
}
void unlockProgramsMutex() {
    pthread_mutex_unlock(&gProgramsMutex);
}

enum class Case {
    PluginInitClose,
    PluginDeviceInitClose,
    DeviceRead,
    CalibrationRead,
    DeviceOpenClose
};

bool pluginOpenClose(const char* resource, const char* options) {
    ViSession vi = 0;
    const ViStatus opened = gInit(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE, options, &vi);
    return opened == VI_SUCCESS && gClose(vi) == VI_SUCCESS;
}

bool deviceOpenClose(const char* name) {
    uint64_t session = 0;
    return gDeviceOpen("", name, QVK47_PRODUCT_ID_K47, &session, 0, nullptr) == 0 &&
           gDeviceClose(session, nullptr) == 0;
}

bool calibrationRead() {
    uint64_t session = 0;
    double temperature = 0;
    if (gCalOpen(&session, nullptr) != 0)
        return false;
    const bool read = gCalTemperature(session, 0, &temperature, nullptr) == 0;
    return gCalClose(session, nullptr) == 0 && read;
}

} // namespace

int main(int argc, char** argv) {
    // Before anything else, as the C library documents it.
    if (::pthread_atfork(&lockProgramsMutex, &unlockProgramsMutex, &unlockProgramsMutex) != 0)
        return 12;
    if (argc != 4)
        return 10;
    const std::string name = argv[1];
    const int rounds = std::atoi(argv[2]);
    Case which;
    if (name == "PluginInitClose")
        which = Case::PluginInitClose;
    else if (name == "PluginDeviceInitClose")
        which = Case::PluginDeviceInitClose;
    else if (name == "DeviceRead")
        which = Case::DeviceRead;
    else if (name == "CalibrationRead")
        which = Case::CalibrationRead;
    else if (name == "DeviceOpenClose")
        which = Case::DeviceOpenClose;
    else
        return 11;
    // Ends with the test that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t host = ::getpid();
    void* plugin = plugin_host::loadPlugin(argv[3]);
    if (plugin == nullptr)
        return 13;
    gInit = bind<InitFn>(plugin, "TarvexK47_InitWithOptions");
    gClose = bind<CloseFn>(plugin, "TarvexK47_close");
    gGetReal = bind<GetRealFn>(plugin, "TarvexK47_GetAttributeViReal64");
    // The device library, loaded with the plug-in.
    gDeviceOpen = bind<DeviceOpenFn>(plugin, "qvK47API_OpenSimulatedSession");
    gDeviceClose = bind<DeviceCloseFn>(plugin, "qvK47API_CloseSession");
    gDeviceGetString = bind<DeviceGetStringFn>(plugin, "qvK47API_GetAttributeString");
    gCalOpen = bind<CalOpenFn>(plugin, "qvK47Cal_OpenSimulatedSession");
    gCalClose = bind<CalCloseFn>(plugin, "qvK47Cal_CloseSession");
    gCalTemperature = bind<CalTemperatureFn>(plugin, "qvK47Cal_ReadTempSensor");
    if (!gInit || !gClose || !gGetReal || !gDeviceOpen || !gDeviceClose || !gDeviceGetString ||
        !gCalOpen || !gCalClose || !gCalTemperature)
        return 14;
    if (which == Case::PluginDeviceInitClose &&
        !plugin_host::setDirectory(plugin_host::simulatedK47Directory(1)))
        return 15;
    uint64_t device = 0;
    uint64_t calibration = 0;
    ViSession used = 0;
    if (gDeviceOpen("", "ForkSafeRead", QVK47_PRODUCT_ID_K47, &device, 0, nullptr) != 0 ||
        gCalOpen(&calibration, nullptr) != 0 ||
        gInit(const_cast<ViRsrc>("SimForkSafeUsed"), VI_FALSE, VI_FALSE, kSimulated, &used) !=
            VI_SUCCESS)
        return 16;

    std::atomic<bool> stop{false};
    // Set while the main thread forks. A mutex is not fair: a thread that
    // takes it again at once can keep a waiting fork out for ever, whatever
    // it calls. Once a fork waits, the calls under the mutex make room after
    // the one under way (which the fork waits for, inside the driver).
    std::atomic<bool> forking{false};
    // Set from a fork's return until its child ended, and before the first
    // round: the threads wait between two calls. What a child inherits is
    // fixed when the fork returns; calls of its parent meanwhile only compete
    // with it for the processors and the session table and copy the pages
    // both still share (under the sanitizers, seconds a round).
    std::atomic<bool> held{true};
    std::atomic<int> waiting{0};
    // False once the host stops.
    const auto waitWhileHeld = [&] {
        if (held.load()) {
            ++waiting;
            waiting.notify_all();
            held.wait(true);
            --waiting;
        }
        return !stop.load();
    };
    std::atomic<int> underMutex{0};
    std::atomic<int> besideCalls{0};
    std::atomic<int> failed{0};
    // The program's calls under its own mutex.
    std::thread underTheMutex([&] {
        while (waitWhileHeld()) {
            bool ok = true;
            pthread_mutex_lock(&gProgramsMutex);
            switch (which) {
            case Case::PluginInitClose:
                ok = pluginOpenClose("SimForkSafe", kSimulated);
                break;
            case Case::PluginDeviceInitClose:
                ok = pluginOpenClose("Dev1", kAnyProcess);
                break;
            case Case::DeviceRead: {
                char text[64] = "";
                ok = gDeviceGetString(device, "", kTriggerSource, text, sizeof text, nullptr) == 0;
                break;
            }
            case Case::CalibrationRead: {
                double temperature = 0;
                ok = gCalTemperature(calibration, 0, &temperature, nullptr) == 0;
                break;
            }
            case Case::DeviceOpenClose:
                ok = deviceOpenClose("ForkSafeOpen");
                break;
            }
            pthread_mutex_unlock(&gProgramsMutex);
            if (!ok)
                ++failed;
            ++underMutex;
            underMutex.notify_all();
            forking.wait(true);
        }
    });
    // The driver used beside it, without the mutex.
    std::thread beside([&] {
        while (waitWhileHeld()) {
            ViReal64 range = 0;
            gGetReal(used, "0", kVerticalRange, &range);
            deviceOpenClose("ForkSafeBeside");
            ++besideCalls;
            besideCalls.notify_all();
        }
    });

    int result = 0;
    // The same fork again: the rounds past the first two run within the time
    // budget.
    qvtest::Budget forks(name + " forks under the program's mutex", rounds, 2);
    while (result == 0 && forks.next()) {
        const int round = forks.index();
        // Both threads wait: each call counted from here on started after
        // they were let go, and at the fork they are inside their next ones.
        // (Waits sleep: a spinning waiter takes a loaded machine's processor
        // from the threads it waits for.)
        for (int now = waiting.load(); now != 2; now = waiting.load())
            waiting.wait(now);
        const int before = underMutex.load();
        const int besideBefore = besideCalls.load();
        held = false;
        held.notify_all();
        for (int now = underMutex.load(); now < before + 1; now = underMutex.load())
            underMutex.wait(now);
        for (int now = besideCalls.load(); now < besideBefore + 1; now = besideCalls.load())
            besideCalls.wait(now);
        std::fflush(nullptr);
        forking = true;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != host)
                ::_exit(7);
            // The child uses the driver as its parent did, with sessions of
            // its own.
            const bool ok = pluginOpenClose("SimForkSafeChild", kSimulated) &&
                            deviceOpenClose("ForkSafeChild") && calibrationRead();
            ::_exit(ok ? 0 : 4);
        }
        held = true;
        forking = false;
        forking.notify_all();
        if (pid < 0)
            return 17;
        // One step: the fork returned.
        qvtest::step();
        const qvtest::ChildEnd end =
            qvtest::waitForChildJudged(pid, {}, kChildStall, qvtest::kChildJudgedBound, true);
        qvtest::step();
        if (!end.hang.empty()) {
            std::printf("round %d: the child %d hung, %s\n", round, pid, end.hang.c_str());
            result = 3;
        } else if (end.code != 0) {
            std::printf("round %d: the child ended with %d\n", round, end.code);
            result = 3;
        }
    }
    stop = true;
    held = false;
    held.notify_all();
    forking = false;
    forking.notify_all();
    underTheMutex.join();
    beside.join();
    if (failed.load() != 0 && result == 0) {
        std::printf("%d calls under the program's mutex failed\n", failed.load());
        result = 2;
    }
    if ((gClose(used) != VI_SUCCESS || gDeviceClose(device, nullptr) != 0 ||
         gCalClose(calibration, nullptr) != 0) &&
        result == 0)
        result = 6;
    std::fflush(stdout);
    return result;
}
