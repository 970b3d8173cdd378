// Runs tests of state that lives once per process (built at load, or kept
// from the first use on) in a fresh process of this test binary: the parent
// test names a DISABLED_ test, which the child runs alone.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helpers/BoundedWait.h"
#include "helpers/Sanitizers.h"

extern char** environ;

namespace testing_process {

/// How long runDisabledTest waits for its child by default, from its start or
/// its last step (qvtest::step): far longer than any of them takes, even under
/// a sanitizer on a loaded machine, and far shorter than the time-out of the
/// whole test program, so that the other tests still report.
inline constexpr std::chrono::seconds kChildBound{120};

/// Starts the test SUITE.DISABLED_NAME in a new process of this binary with
/// the parent's environment, in which each "NAME=value" of CHANGES replaces
/// the variable NAME; returns its process id, -1 when it could not. With an
/// OUTPUT descriptor, the child's standard output goes there. With a COMMAND
/// (found on the PATH), the binary runs under it ("unshare", "-p", ...): the
/// process id is the command's.
inline pid_t startDisabledTest(const std::string& suite, const std::string& name,
                               const std::vector<std::string>& changes = {}, int output = -1,
                               std::vector<std::string> command = {}) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    self[n] = '\0';
    std::string filter = "--gtest_filter=" + suite + ".DISABLED_" + name;
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    for (char* word : {self, const_cast<char*>("--gtest_also_run_disabled_tests"), filter.data(),
                       const_cast<char*>("--gtest_brief=1"), static_cast<char*>(nullptr)})
        argv.push_back(word);
    std::vector<std::string> variables(changes);
    // The test that starts it judges it (qvtest::waitForProcess), or kills
    // it when done with it: no watch of its own, unless asked for.
    bool watchSet = false;
    for (const std::string& change : changes)
        watchSet = watchSet || change.rfind(std::string(qvtest::kHangWatchVariable) + "=", 0) == 0;
    if (!watchSet)
        variables.push_back(std::string(qvtest::kHangWatchVariable) + "=0");
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string prefix = variable.substr(0, variable.find('='));
        bool replaced = prefix == qvtest::kHangWatchVariable;
        for (const std::string& change : changes)
            replaced = replaced || change.rfind(prefix + "=", 0) == 0;
        if (!replaced)
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    pid_t pid;
    const int spawned = command.empty()
                            ? posix_spawn(&pid, self, &actions, nullptr, argv.data(), envp.data())
                            : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

/// Why the child whose brief output is OUTPUT skipped its test; nullopt when
/// it did not.
inline std::optional<std::string> skipReason(const std::string& output) {
    if (output.find("\n[  SKIPPED ] 1 test.\n") == std::string::npos)
        return std::nullopt;
    // "<file>:<line>: Skipped", the message, then the summary.
    const std::string mark = ": Skipped\n";
    const std::size_t start = output.rfind(mark);
    const std::size_t end = output.find("\n[==========]", start);
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    return output.substr(start + mark.size(), end - start - mark.size());
}

/// Whether NAME matches the GoogleTest filter pattern PATTERN ('*' any text,
/// '?' one character).
inline bool matchesPattern(const char* pattern, const char* name) {
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*')
        return matchesPattern(pattern + 1, name) ||
               (*name != '\0' && matchesPattern(pattern, name + 1));
    return *name != '\0' && (*pattern == '?' || *pattern == *name) &&
           matchesPattern(pattern + 1, name + 1);
}

/// The number of tests of this binary, disabled ones included, whose full
/// name matches PATTERN: those a child given it as its filter runs.
inline int testsSelectedBy(const std::string& pattern) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    int count = 0;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const std::string name =
                std::string(suite.name()) + "." + suite.GetTestInfo(j)->name();
            count += matchesPattern(pattern.c_str(), name.c_str()) ? 1 : 0;
        }
    }
    return count;
}

/// Runs the test SUITE.DISABLED_NAME in a new process of this binary with the
/// parent's environment changed by CHANGES (as startDisabledTest); returns its
/// exit status (0 when it passed), -1 when it could not run or ended by a
/// signal. A child that skipped its test returns 0 and skips the calling test,
/// with the child's reason. A name that selects no test or more than one (a
/// renamed or mistyped test), and a child that took no step (qvtest::step) for
/// BOUND, counted from its start or its last step, or whose threads all slept
/// for good (qvtest::kStall), or that used PROCESSOR time without a step (when
/// given: a test that does little, whose loop would otherwise run to the
/// bound), is killed, where it waits printed first: a failure names the test
/// and it returns -1. COMMAND as for startDisabledTest.
inline int runDisabledTest(const std::string& suite, const std::string& name,
                           const std::vector<std::string>& changes = {},
                           std::chrono::milliseconds bound = kChildBound,
                           const std::vector<std::string>& command = {},
                           std::chrono::milliseconds processor = {}) {
    const std::string test = suite + ".DISABLED_" + name;
    const int selected = testsSelectedBy(test);
    if (selected != 1) {
        ADD_FAILURE() << test << " selects " << selected
                      << " tests instead of exactly one (no such test?)";
        return -1;
    }
    // The child's standard output goes to a file of its own, passed open: it
    // stays writable when the child becomes another user, and a process the
    // child leaves behind may still write to it. Shown once the child ended.
    std::string outputPath = (std::filesystem::temp_directory_path() / "qvFreshProcessXXXXXX").string();
    const int output = ::mkostemp(outputPath.data(), O_CLOEXEC);
    if (output < 0) {
        ADD_FAILURE() << test << ": no file for its output in " << outputPath;
        return -1;
    }
    ::unlink(outputPath.c_str());
    struct Output {
        int descriptor;
        ~Output() { ::close(descriptor); }
        std::string shown() const {
            std::string text;
            char buffer[4096];
            ssize_t n;
            for (off_t at = 0; (n = ::pread(descriptor, buffer, sizeof buffer, at)) > 0; at += n)
                text.append(buffer, static_cast<std::size_t>(n));
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            return text;
        }
    } captured{output};
    std::fflush(stdout);
    const qvtest::Steps steps;
    std::vector<std::string> withSteps(changes);
    withSteps.push_back(steps.variable());
    const pid_t pid = startDisabledTest(suite, name, withSteps, output, command);
    if (pid < 0) {
        ADD_FAILURE() << test << ": the fresh process could not be started";
        return -1;
    }
    const qvtest::Ended ended =
        qvtest::waitForProcess(pid, bound, &steps, true, qvtest::kStall, processor);
    if (ended.killed) {
        captured.shown();
        ADD_FAILURE() << test << " " << qvtest::howItEnded(ended, bound);
        return -1;
    }
    const std::string shown = captured.shown();
    if (ended.code < 0)
        return -1;
    if (ended.code == 0) {
        if (const std::optional<std::string> reason = skipReason(shown))
            [&] { GTEST_SKIP() << test << " skipped: " << *reason; }();
    }
    return ended.code;
}

/// The variable that bounds the memory of a fresh process, in MiB.
inline constexpr const char* kMemoryBoundVariable = "QV_TEST_MEMORY_MIB";

/// The changes of the environment (for runDisabledTest) that bound the memory
/// of the fresh process to MIB mebibytes, once it calls applyMemoryBound: a
/// test that would ask for far more (a size or count cut or not checked)
/// fails there, in that process alone, instead of the kernel ending the whole
/// test binary. The sanitizers reserve far more address space than they use:
/// under them the bound is their largest allocation.
inline std::vector<std::string> memoryBound(unsigned mib) {
    const std::string bound = std::to_string(mib);
    std::vector<std::string> changes = {std::string(kMemoryBoundVariable) + "=" + bound};
    for (const char* variable : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* options = std::getenv(variable);
        changes.push_back(std::string(variable) + "=" + (options != nullptr ? options : "") +
                          ":max_allocation_size_mb=" + bound);
    }
    return changes;
}

/// In a fresh process started with memoryBound: its address space is bounded
/// from here on (without a sanitizer, which bounds its allocations itself).
/// False, with a failure, when it is not.
inline bool applyMemoryBound() {
    const char* mib = std::getenv(kMemoryBoundVariable);
    if (mib == nullptr) {
        ADD_FAILURE() << "started without memoryBound";
        return false;
    }
#if !defined(QV_UNDER_ASAN) && !defined(QV_UNDER_TSAN)
    const rlim_t bytes = static_cast<rlim_t>(std::strtoul(mib, nullptr, 10)) << 20;
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        ADD_FAILURE() << "the address space was not bounded to " << mib << " MiB";
        return false;
    }
#endif
    return true;
}

} // namespace testing_process
