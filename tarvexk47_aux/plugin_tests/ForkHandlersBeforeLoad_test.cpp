// A program that registers its own fork handlers and then loads the plug-in
// with dlopen (so that the plug-in's prepare handlers run before the
// program's and its child handlers after them) calls the plug-in from those
// handlers while its other threads open and close sessions, build error
// texts and use a session: every fork returns, and every child ends.
// The same program loading and unloading the plug-in leaves its heap as it
// found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/Sanitizers.h"
#include "helpers/TestPaths.h"
#include "qvslid/SharedStateFolder.h"

extern char** environ;

namespace {

// The host's progress: a step at each fork that returned and each child that
// ended. A host that takes no step for this long is stuck (a child under a
// sanitizer on a loaded machine takes seconds; the host's own watchdog gives
// a child 60 s without processor time).
constexpr std::chrono::seconds kHostStall{180};

/// The stacks of PID's threads, when gdb is there to read them.
std::string fhStacks(pid_t pid) {
    std::string kept;
    if (::access("/usr/bin/gdb", X_OK) != 0)
        return "(no /usr/bin/gdb to read the stacks)\n";
    const std::string command = "/usr/bin/gdb -nx -batch -p " + std::to_string(pid) +
                                " -ex 'thread apply all bt' 2>&1";
    if (std::FILE* stacks = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stacks)) > 0;)
            kept.append(buffer, n);
        ::pclose(stacks);
    }
    return kept;
}

/// Each thread of PID: its state and what it waits in.
std::string fhThreads(pid_t pid) {
    std::string kept;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string wchan, stat;
        std::getline(std::ifstream(task.path().string() + "/wchan"), wchan);
        std::getline(std::ifstream(task.path().string() + "/stat"), stat);
        const std::size_t close = stat.rfind(')');
        kept += "task " + task.path().filename().string() + " state " +
                (close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1)
                                                                         : "?") +
                " wchan " + wchan + "\n";
    }
    return kept;
}

/// Runs the host for CASE over ROUNDS forks: its exit code, or -1 when it
/// died, or -2 when it stopped taking steps (killed, after what its threads
/// wait in was printed).
int fhRunHost(const std::string& which, int rounds) {
    const std::string host = std::string(qvtest::binaryDir()) + "/tarvexk47_aux/qvaux_forkhandlers_host";
    const std::string plugin = std::string(qvtest::binaryDir()) + "/tarvexk47/libtarvexk47.so";
    std::string progress = (std::filesystem::temp_directory_path() / "qvForkHostXXXXXX").string();
    const int descriptor = ::mkstemp(progress.data());
    if (descriptor < 0)
        return -3;
    ::close(descriptor);
    // The translator manager on the library path (the stand-in's folder).
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind("LD_LIBRARY_PATH=", 0) != 0)
            variables.emplace_back(*entry);
    const char* path = std::getenv("LD_LIBRARY_PATH");
    variables.push_back(std::string("LD_LIBRARY_PATH=") +
                        (path != nullptr ? std::string(path) + ":" : "") +
                        qvtest::platformLibDir() + "/qvxlator");
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string count = std::to_string(rounds);
    std::string name = which;
    std::string hostPath = host;
    std::string pluginPath = plugin;
    char* argv[] = {hostPath.data(), name.data(), count.data(), pluginPath.data(), progress.data(),
                    nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        std::filesystem::remove(progress);
        return -3;
    }
    std::uintmax_t seen = 0;
    auto lastStep = std::chrono::steady_clock::now();
    int result = 0;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        std::error_code error;
        const std::uintmax_t now = std::filesystem::file_size(progress, error);
        if (!error && now != seen) {
            seen = now;
            lastStep = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastStep > kHostStall) {
            std::printf("the host took no step for %lld s after %ju; its threads:\n%s%s",
                        static_cast<long long>(kHostStall.count()), seen, fhThreads(pid).c_str(),
                        fhStacks(pid).c_str());
            std::fflush(stdout);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result = -2;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::filesystem::remove(progress);
    return result;
}

struct FhCase {
    const char* name;
    const char* what;
};

const FhCase kFhCases[] = {
    {"PrepareOpens", "a prepare handler opens and closes a session"},
    {"ChildOpens", "a child handler opens and closes a session"},
    {"PrepareBuildsText", "a prepare handler builds a refused setting's text"},
    {"PrepareReadsError", "a prepare handler reads the error of a session"},
    {"ChildClosesUsed", "the child closes its copy of a session a parent's thread uses"},
};

class ForkHandlersBeforeLoad : public ::testing::TestWithParam<FhCase> {};

} // namespace

// The program's handler does what the case says, the other threads busy all
// the while: every fork of the run returns, and each child ends with every
// call of the handler and of the child a success.
TEST_P(ForkHandlersBeforeLoad, CallThePluginWhileOtherThreadsAreBusy) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "ForkHandlers");
    EXPECT_EQ(fhRunHost(GetParam().name, qvtest::rounds(20, 4)), 0)
        << GetParam().what
        << " (exit 2: a call in the handler failed; 3: a child hung; -2: a fork did not return)";
}

INSTANTIATE_TEST_SUITE_P(Cases, ForkHandlersBeforeLoad, ::testing::ValuesIn(kFhCases),
                         [](const ::testing::TestParamInfo<FhCase>& info) {
                             return std::string(info.param.name);
                         });

// A program that loads and unloads the plug-in again and again: the heap in
// use stays where it was (under the sanitizers, their leak check at the
// host's end finds nothing the unloaded copies left).
TEST(PluginUnload, LeavesTheHeapAsItFoundIt) {
    EXPECT_EQ(fhRunHost("LoadUnload", qvtest::rounds(50, 10)), 0);
}
