// The framework is instantiated once per process and its outcome is kept, so
// each of these runs in a fresh process of this binary.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/BoundedWait.h"
#include "helpers/FreshProcess.h"
#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "qvslid/DeviceInformation.h"
#include "qvslid/SlidErrors.h"
#include "qvslid/FrameworkStartup.h"
#include "qvsidl/ProductTable.h"
#include "qvslid/SysapiDirectory.h"

using sysapitest::Device;
using StartupStatus = testing_status::Record;

namespace {

// The same list of drivers stands inside kInstantiation, the log text expected for the one
// instantiation, so the two constants have to change together.
constexpr const char* kStartupSupportedDrivers = "tarvexk47,qv-fpx";
constexpr const char* kInstantiation = "qvsysInstantiateFramework3(1, 0, 2, \"tarvexk47,qv-fpx\")";

/// Names of this process's threads.
std::vector<std::string> threadNames() {
    // Each entry of /proc/self/task is one thread, and its comm file holds that thread's name. A
    // thread that ends before its file is opened is skipped, as is ".", which has no comm file
    // there. ".." leads to /proc/self/comm, so the main thread can be listed twice: look for a
    // name in the result, don't count entries.
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    // A failed opendir ends the loop before any readdir, and the list comes back empty.
    while (dirent* task = tasks != nullptr ? readdir(tasks) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    if (tasks != nullptr)
        closedir(tasks);
    return names;
}

} // namespace

TEST(FrameworkStartup, ConcurrentFirstLookUpsStartTheFrameworkOnce) {
    // Names DISABLED_ConcurrentFirstLookUps below without its prefix. Being disabled, that body is
    // left out of an ordinary run, where an earlier test could already have settled the
    // framework's outcome for the process.
    EXPECT_EQ(testing_process::runDisabledTest("FrameworkStartup", "ConcurrentFirstLookUps"), 0);
}

TEST(FrameworkStartup, FailedInstantiationIsKeptAndNotRetried) {
    EXPECT_EQ(testing_process::runDisabledTest("FrameworkStartup", "FailedInstantiation"), 0);
}

TEST(FrameworkStartup, ChildForkedWhileTheFrameworkStartsDoesNotWait) {
    EXPECT_EQ(testing_process::runDisabledTest("FrameworkStartup", "ForkWhileTheFrameworkStarts"), 0);
}

TEST(FrameworkStartup, NoFrameworkBeforeTheFirstStart) {
    EXPECT_EQ(testing_process::runDisabledTest("FrameworkStartup", "BeforeTheFirstStart"), 0);
}

TEST(FrameworkStartup, DISABLED_ConcurrentFirstLookUps) {
    sysapitest::setDirectory({Device().key("k").entry({"tarvexk47", "PXI1Slot2", "Dev1", "dev1"})
                                  .number(qvsys::kPropertyProductCode, 0x7C47)
                                  .number(qvsys::kPropertySimulated, 0)
                                  .text(qvsys::kPropertySerialNumber, "1")
                                  .bytes(qvsys::kPropertyIdentifier, std::vector<int>(16, 3))});
    // Set before any look-up: the start then stays unfinished until all callers have had time to
    // arrive, instead of ending before the second one asks.
    qvsysapi_standin_holdInstantiation(1);
    // The plug-in's own retriever.
    qvslid::SystemAPIDeviceInformationRetriever& retriever = qvslid::processDeviceInformationRetriever();
    constexpr int kCallers = 4;
    std::vector<std::thread> callers;
    std::atomic<int> found{0};
    for (int i = 0; i < kCallers; ++i)
        callers.emplace_back([&] {
            // Each caller has its own status, and only a look-up that gives both the product code
            // and code 0 is counted, so found reaches 4 only if no caller failed.
            StartupStatus status;
            if (retriever.getDeviceInformation("Dev1", &status.s).productCode == 0x7C47 && status.s.code == 0)
                ++found;
        });
    // The instantiation runs on the plug-in's own thread, named "tarvexk47".
    qvtest::waitForThreads("a thread to start the framework", [&] {
        // The call shows up in the log while it is still held, so this wait can end before the
        // instantiation does.
        return sysapitest::count(sysapitest::log(), "qvsysInstantiateFramework3") != 0;
    });
    // Read while the instantiation is held, when the thread running it must still exist.
    const auto names = threadNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "tarvexk47"), names.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the others queue up
    // Has to come before the joins: the callers wait for the start, and joining them first would
    // hang the test.
    qvsysapi_standin_holdInstantiation(0);
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(found, kCallers);
    const auto log = sysapitest::log();
    // Four look-ups share one start, yet each makes its own search: one instantiation and four
    // findHardware calls are expected.
    EXPECT_EQ(sysapitest::count(log, "qvsysInstantiateFramework3"), 1);
    EXPECT_EQ(sysapitest::count(log, std::string("qvsysInstantiateFramework3(1, 0, 2, \"") +
                                         qvsidl_getSupportedDrivers() + "\")"),
              1);
    EXPECT_EQ(sysapitest::count(log, std::string("findHardware(\"//localhost/") + qvsidl_getSupportedDrivers() +
                                         "\", 2)"),
              kCallers);

    // Once started, the framework is handed out as the same pointer each time.
    StartupStatus first;
    StartupStatus second;
    qvsys::iFramework* framework = qvslid::getFramework(&first.s);
    EXPECT_NE(framework, nullptr);
    EXPECT_EQ(qvslid::getFramework(&second.s), framework);
    EXPECT_EQ(first.s.code + second.s.code, 0);
}

TEST(FrameworkStartup, DISABLED_FailedInstantiation) {
    // The alias is in the directory, so the look-up below can fail only because of the framework
    // and not for want of a device.
    sysapitest::setDirectory({Device().entry({"tarvexk47", "PXI1Slot2", "Dev1", "dev1"})});
    // Injected ahead of the first look-up, since the first outcome is the one that is kept.
    qvsysapi_standin_inject("qvsysInstantiateFramework3", -9, 0, 1);
    // The second argument is the code this retriever's failed look-ups report. The framework's own
    // -9 then survives only in the comment of the status payload.
    qvslid::SystemAPIDeviceInformationRetriever retriever(kStartupSupportedDrivers, qvslid::kErrorAliasNotFound.code);
    // The first pass meets the failure as it happens, the second the kept one; both must report it
    // alike.
    for (int i = 0; i < 2; ++i) {
        StartupStatus status;
        retriever.getDeviceInformation("Dev1", &status.s);
        EXPECT_EQ(status.s.code, qvslid::kErrorAliasNotFound.code);
        const auto entries = testing_payload::Payload(status.s).entries();
        // An assertion that stops the test, because entries[0] is read next.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].comment, "Original error: -9");

        // Asked directly, getFramework gives the framework's own code, -9, without the retriever's
        // translation to kErrorAliasNotFound.
        StartupStatus direct;
        EXPECT_EQ(qvslid::getFramework(&direct.s), nullptr);
        EXPECT_EQ(direct.s.code, -9);
        testing_payload::Payload payload(direct.s);
        EXPECT_EQ(payload.member("error_constant"), "error");
        EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
    }
    // Still one instantiation after both passes, and no search, as there was never a framework to
    // search with.
    EXPECT_EQ(sysapitest::count(sysapitest::log(), "qvsysInstantiateFramework3"), 1);
    EXPECT_EQ(sysapitest::count(sysapitest::log(), kInstantiation), 1);
    EXPECT_EQ(sysapitest::count(sysapitest::log(), "findHardware"), 0);
}

TEST(FrameworkStartup, DISABLED_BeforeTheFirstStart) {
    // getFramework and findDeviceResource don't start the framework themselves: both report
    // -52003, and the empty log at the end shows that neither reached the system API. A start
    // comes from a retriever's look-up, as in the other tests.
    StartupStatus status;
    EXPECT_EQ(qvslid::getFramework(&status.s), nullptr);
    EXPECT_EQ(status.s.code, -52003);
    StartupStatus search;
    qvsys::iDevice* device = nullptr;
    qvslid::findDeviceResource(L"Dev1", &device, &search.s);
    EXPECT_EQ(search.s.code, -52003);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(qvsysapi_standin_logSize(), 0u);
}

// A child forked while another thread waits for the framework's start (the
// start-up lock held, the framework's thread the parent's) neither waits for
// the lock nor for a thread it does not have: it has no framework yet.
TEST(FrameworkStartup, DISABLED_ForkWhileTheFrameworkStarts) {
    sysapitest::setDirectory({Device().key("k").entry({"tarvexk47", "PXI1Slot2", "Dev1", "dev1"})
                                  .number(qvsys::kPropertyProductCode, 0x7C47)
                                  .number(qvsys::kPropertySimulated, 0)
                                  .text(qvsys::kPropertySerialNumber, "1")
                                  .bytes(qvsys::kPropertyIdentifier, std::vector<int>(16, 3))});
    // Keeps the start unfinished across the fork, so that the child is born in the middle of it.
    qvsysapi_standin_holdInstantiation(1);
    qvslid::SystemAPIDeviceInformationRetriever& retriever = qvslid::processDeviceInformationRetriever();
    std::thread caller([&] {
        StartupStatus status;
        EXPECT_EQ(retriever.getDeviceInformation("Dev1", &status.s).productCode, 0x7C47);
    });
    qvtest::waitForThreads("a thread to start the framework", [&] {
        return sysapitest::count(sysapitest::log(), "qvsysInstantiateFramework3") != 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the caller waits for it
    // Empties the stdio buffers, so the child doesn't begin with a copy of the parent's pending
    // output.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The parent's framework thread is not in the child: it has none yet.
        StartupStatus status;
        // The verdict travels in the exit code, 0 or 1, because an expectation that fails in the
        // child would not be counted in the parent.
        const bool none = qvslid::getFramework(&status.s) == nullptr && status.s.code < 0;
        // Without exit's destructors: the directory stand-in's condition,
        // which the parent's thread waits on, cannot be destroyed in a child.
        ::_exit(none ? 0 : 1);
    }
    EXPECT_GT(child, 0);
    // A bound only a hang reaches.
    const std::chrono::seconds bound(30);
    // The child is awaited while the instantiation is still held, so it can only end in time if it
    // doesn't depend on the parent's start.
    const qvtest::Ended ended = qvtest::waitForProcess(child, bound);
    EXPECT_EQ(ended.code, 0) << "the child waited, or took its parent's framework: "
                             << qvtest::howItEnded(ended, bound);
    // Released only after the child has ended, and before the join, as the caller can't return
    // until the start completes.
    qvsysapi_standin_holdInstantiation(0);
    caller.join();
}
