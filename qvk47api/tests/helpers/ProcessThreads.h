// What /proc tells a test about its own process: threads by name, a thread's
// scheduling state, the open socket descriptors.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace qvtest {

/// Ids of this process's threads of that name, in /proc order.
inline std::vector<pid_t> threadsNamed(const std::string& name) {
    std::vector<pid_t> ids;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string line;
            if (std::getline(comm, line) && line == name) {
                ids.push_back(static_cast<pid_t>(std::stoi(entry->d_name)));
            }
        }
        ::closedir(tasks);
    }
    return ids;
}

inline int countThreadsNamed(const std::string& name) {
    return static_cast<int>(threadsNamed(name).size());
}

/// The id of a thread of that name (the last listed); 0 when there is none.
inline pid_t threadNamed(const std::string& name) {
    const std::vector<pid_t> ids = threadsNamed(name);
    return ids.empty() ? 0 : ids.back();
}

/// 'S' while the thread sleeps (in poll, for example); 0 when it is gone.
inline char threadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

inline std::set<int> openSocketDescriptors() {
    std::set<int> sockets;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            char target[64] = {};
            const std::string path = std::string("/proc/self/fd/") + entry->d_name;
            if (::readlink(path.c_str(), target, sizeof target - 1) > 0 &&
                std::string(target).rfind("socket:", 0) == 0) {
                sockets.insert(std::stoi(entry->d_name));
            }
        }
        ::closedir(fds);
    }
    return sockets;
}

/// The one socket opened since `before`; -1 when there is not exactly one.
inline int newSocketDescriptor(const std::set<int>& before) {
    int found = -1;
    for (int fd : openSocketDescriptors()) {
        if (before.count(fd) == 0) {
            if (found != -1) {
                return -1;
            }
            found = fd;
        }
    }
    return found;
}

} // namespace qvtest
