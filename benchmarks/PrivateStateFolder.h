// Benchmarks that use the machine-wide session state run in a state folder of
// their own: the library reads where the state lives as it loads, so the
// program runs again, in a new process whose environment names the folder.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/installPaths.h"

extern char** environ;

namespace qvbench {

/// Runs this program again with a new folder below TMPDIR (named PREFIX and a
/// random suffix) as its state folder, ROOT_VARIABLE naming the folder, and
/// the variables EXTRA ("NAME=value"); removes the folder once the run has
/// ended. The run's exit status, 1 when it did not end normally.
inline int runInAStateOfItsOwn(char** argv, const char* rootVariable, const char* prefix,
                               const std::vector<std::string>& extra = {}) {
    const char* temporary = std::getenv("TMPDIR");
    std::string root = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                       "/" + prefix + "XXXXXX";
    std::error_code error;
    if (::mkdtemp(root.data()) == nullptr || !std::filesystem::create_directory(root + "/var", error) ||
        !std::filesystem::create_directory(root + "/etc", error)) {
        std::perror(root.c_str());
        return 1;
    }
    std::vector<std::string> variables = {
        std::string(rootVariable) + "=" + root,
        "QVRELOCATIONS_ANSWERS=sharedstatedir=" + root + "/var;sysconfdir=" + root + "/etc"};
    variables.insert(variables.end(), extra.begin(), extra.end());
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("QVRELOCATIONS_ANSWERS=", 0) != 0 &&
            variable.rfind(std::string(rootVariable) + "=", 0) != 0)
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::fflush(nullptr);
    pid_t child = -1;
    int status = 0;
    const bool ran = ::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) == 0 &&
                     ::waitpid(child, &status, 0) == child;
    std::filesystem::remove_all(root, error);
    return ran && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

/// Whether the library keeps the state in the folder ROOT_VARIABLE names.
inline bool stateIsPrivate(const char* rootVariable) {
    const char* root = std::getenv(rootVariable);
    qverr::ScopedStatus status;
    qvhtl::String folder;
    qvsysq_getPathRegistry(status.get())->lookup("sharedstatedir", folder, status.get());
    return root != nullptr && status.code() == 0 &&
           std::string(folder.c_str()) == std::string(root) + "/var";
}

} // namespace qvbench
