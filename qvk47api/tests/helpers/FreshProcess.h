// Runs tests of state that lives once per process (built at load, or kept
// from the first use on) in a fresh process of this test binary: the parent
// test names a DISABLED_ test, which the child runs alone.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testing_process {

/// Runs the test SUITE.DISABLED_NAME in a new process of this binary with the
/// parent's environment, in which each "NAME=value" of CHANGES replaces the
/// variable NAME; returns its exit status (0 when it passed), -1 when it could
/// not run or ended by a signal.
inline int runDisabledTest(const std::string& suite, const std::string& name,
                           const std::vector<std::string>& changes = {}) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    self[n] = '\0';
    std::string filter = "--gtest_filter=" + suite + ".DISABLED_" + name;
    std::vector<char*> argv = {self, const_cast<char*>("--gtest_also_run_disabled_tests"),
                               filter.data(), const_cast<char*>("--gtest_brief=1"), nullptr};
    std::vector<std::string> variables(changes);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string prefix = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || change.rfind(prefix + "=", 0) == 0;
        if (!replaced)
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testing_process
