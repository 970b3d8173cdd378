// The folder of the machine-wide session state as the test entry relocates
// it, and the clean-up of what a test left there.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <string>

#include "support/installPaths.h"

namespace sharedstate {

/// <sharedstatedir>/tarvex + SUB.
inline std::string folder(const char* sub = "") {
    qverr::ScopedStatus status;
    qvhtl::String root;
    qvsysq_getPathRegistry(status.get())->lookup("sharedstatedir", root, status.get());
    return std::string(root.c_str()) + "/tarvex" + sub;
}

/// False while the state is the machine's own (the installed driver's).
inline bool relocated() { return folder().rfind("/var/lib/", 0) != 0; }

/// Removes the lock and shared files whose names start with PREFIX.
inline void removeFiles(const std::string& prefix) {
    for (const char* sub : {"/lock", "/shm"}) {
        const std::string dirName = folder(sub);
        DIR* dir = ::opendir(dirName.c_str());
        if (dir == nullptr)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind(prefix, 0) != 0)
                continue;
            const std::string path = dirName + "/" + name;
            if (::unlink(path.c_str()) != 0)
                ::rmdir(path.c_str());
        }
        ::closedir(dir);
    }
}

} // namespace sharedstate
