// A test program that loads the plug-in itself (plugin_host/), run in a
// process of its own with the translator manager on its library path, its
// steps counted: its exit code, -1 when it died, -2 when it took no step for
// STALL (it is killed, after what its threads wait in was printed), -3 when
// it could not be started.
#pragma once

#include <spawn.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "helpers/BoundedWait.h"
#include "helpers/TestPaths.h"

extern char** environ;

namespace plugin_host {

inline int run(const std::string& program, const std::string& which, int rounds,
               std::chrono::seconds stall) {
    const std::string host = std::string(qvtest::binaryDir()) + "/tarvexk47_aux/" + program;
    const std::string plugin = std::string(qvtest::binaryDir()) + "/tarvexk47/libtarvexk47.so";
    const qvtest::Steps steps;
    std::vector<std::string> variables{steps.variable()};
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind("LD_LIBRARY_PATH=", 0) != 0 &&
            std::string(*entry).rfind(std::string(qvtest::kStepsVariable) + "=", 0) != 0)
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
    char* argv[] = {hostPath.data(), name.data(), count.data(), pluginPath.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -3;
    const qvtest::Ended ended = qvtest::waitForProcess(pid, stall, &steps);
    if (ended.killed)
        return -2;
    return ended.code;
}

} // namespace plugin_host
