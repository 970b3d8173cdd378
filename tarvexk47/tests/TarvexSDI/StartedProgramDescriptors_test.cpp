// A program started while threads of the driver use its files (error texts,
// session state and its locks and semaphores, a module's calibration flash
// and EEPROM images, an exported configuration) holds none of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TarvexK47.h"
#include "common/PluginTest.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "qvsim.h"
#include "qvslid/SysapiDirectory.h"

extern char** environ;

namespace {

// Programs started, one after another, while the threads work: a text file
// opened without close-on-exec reached the first to fourth of them (30 runs).
constexpr int kSpdPrograms = 12;

/// The descriptors of this process that a program it starts would keep.
std::set<int> spdInheritable() {
    std::set<int> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            out.insert(fd);
    }
    return out;
}

/// What a program started now holds besides its standard streams, its own
/// listing and the descriptors in KEPT: "fd -> target" lines; "no listing"
/// when it could not be started or read.
std::vector<std::string> spdHeldByStartedProgram(const std::set<int>& kept) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {"no listing"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>("/bin/ls"), const_cast<char*>("-ln"),
                    const_cast<char*>("/proc/self/fd"), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string listing;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        listing.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {"no listing"};
    const std::string own = "/proc/" + std::to_string(pid) + "/fd";
    std::vector<std::string> held;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        const std::size_t blank = line.rfind(' ', arrow - 1);
        const int fd = std::atoi(line.c_str() + blank + 1);
        const std::string target = line.substr(arrow + 4);
        if (fd <= STDERR_FILENO || target == own || kept.count(fd) != 0)
            continue;
#if defined(QV_UNDER_ASAN)
        // UBSan reads an object's type through a pipe of its own.
        if (target.rfind("pipe:", 0) == 0)
            continue;
#endif
        held.push_back(std::to_string(fd) + " -> " + target);
    }
    return held;
}

sysapitest::Device spdDevice() {
    return sysapitest::Device()
        .key("key-dev1")
        .entry({"tarvexk47", "PXI1Slot2", "Dev1", "dev1"})
        .number(qvsys::kPropertyProductCode, QVK47_PRODUCT_ID_K47)
        .number(qvsys::kPropertySimulated, 1)
        .text(qvsys::kPropertySerialNumber, "5C6d")
        .bytes(qvsys::kPropertyIdentifier, {7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1});
}

ViStatus spdOpen(const char* resource, const char* options, ViSession& vi) {
    vi = 0;
    return TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE, options,
                                     &vi);
}

} // namespace

// In a process of its own, over a copy of the error texts whose folders its
// threads mark changed, so that every look-up reads them again.
TEST(StartedProgram, HoldsNoDescriptorOfTheDriver) {
    const std::filesystem::path texts = std::filesystem::temp_directory_path() /
                                        ("QvTest" + std::to_string(::getpid()) + "StartedTexts");
    std::filesystem::remove_all(texts);
    std::filesystem::copy(plugintest::sharedDir(), texts, std::filesystem::copy_options::recursive);
    EXPECT_EQ(testing_process::runDisabledTest(
                  "StartedProgram", "WhileThreadsUseTheDriversFiles",
                  {std::string(plugintest::kSharedDirVariable) + "=" + texts.string()}),
              0);
    std::filesystem::remove_all(texts);
}

TEST(StartedProgram, DISABLED_WhileThreadsUseTheDriversFiles) {
    // Inherited from whoever started this process, not the driver's.
    const std::set<int> kept = spdInheritable();
    qvsysapi_standin_reset();
    sysapitest::setDirectory({spdDevice()});
    const std::filesystem::path shared = plugintest::sharedDir();
    const std::filesystem::path documents =
        shared / ("documents" + std::to_string(::getpid()));
    std::filesystem::create_directory(documents);
    const std::string bitfile = (documents / "default.gxbitx").string();
    std::ofstream(bitfile) << "bitfile";

    std::atomic<bool> stop{false};
    std::mutex failedMutex;
    std::vector<std::string> failed;
    auto check = [&](const char* step, ViStatus code) {
        if (code < 0) {
            const std::lock_guard<std::mutex> guard(failedMutex);
            failed.push_back(std::string(step) + " " + std::to_string(code));
        }
        return code >= 0;
    };
    std::vector<std::thread> threads;
    // Error texts, read again at every look-up.
    threads.emplace_back([&] {
        for (long round = 1; !stop.load(); ++round) {
            for (const char* folder : {"errors/English", "mierrors/Tarvex/English"}) {
                const timespec times[2] = {{0, UTIME_OMIT}, {round, 0}};
                ::utimensat(AT_FDCWD, (shared / folder).c_str(), times, 0);
            }
            char text[1024];
            check("text", TarvexK47_GetErrorMessage(VI_NULL, static_cast<ViStatus>(0xBFFA402E),
                                                    sizeof text, text));
        }
    });
    // Session state, its lock files and a watcher's semaphores.
    threads.emplace_back([&] {
        while (!stop.load()) {
            ViSession vi = 0;
            if (check("open Dev1", spdOpen("Dev1", "DriverSetup=AutoCloseBehavior:AnyProcess", vi)))
                check("close Dev1", TarvexK47_close(vi));
        }
    });
    // A simulated session's calibration and its configuration, exported to a
    // file (this program cannot import: the auxiliary library finds no
    // plug-in library here).
    threads.emplace_back([&] {
        const std::string document = (documents / "settings.json").string();
        while (!stop.load()) {
            ViSession vi = 0;
            if (!check("open simulated", spdOpen("SimStarted", "Simulate=1,DriverSetup=Model:K47", vi)))
                continue;
            ViInt32 year = 0, month = 0, day = 0;
            check("calibration date", TarvexK47_CalFetchDate(vi, 0, &year, &month, &day));
            check("export", TarvexK47_ExportAttributeConfigurationFile(vi, document.c_str()));
            check("close simulated", TarvexK47_close(vi));
        }
    });

    // A module of the FPGA library's stand-in, its calibration flash and
    // EEPROM in image files, opened through the device library.
    threads.emplace_back([&] {
        const std::string resource = "PXI9Slot" + std::to_string(::getpid()) + "-started";
        while (!stop.load()) {
            if (!check("module", qvsim_createModule(resource.c_str(), QVK47_PRODUCT_ID_K47,
                                                    documents.c_str())))
                continue;
            std::uint64_t session = 0;
            if (check("device session", qvK47API_OpenSession("", resource.c_str(), "Dev9",
                                                             bitfile.c_str(), true, 0, &session,
                                                             0, nullptr)))
                check("device session close", qvK47API_CloseSession(session, nullptr));
            qvsim_destroyModule(resource.c_str());
        }
    });

    std::vector<std::string> held;
    int started = 0;
    for (; started < kSpdPrograms && held.empty(); ++started)
        held = spdHeldByStartedProgram(kept);
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
    EXPECT_TRUE(held.empty()) << "program " << started << " of " << kSpdPrograms << " holds "
                              << ::testing::PrintToString(held);
    std::filesystem::remove_all(documents);
    qvsysapi_standin_reset();
}
