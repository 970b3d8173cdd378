// The folder of the machine-wide session state as the test entry relocates
// it, the clean-up of what a test left there, and a state of its own for the
// fresh processes a test starts.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "helpers/ScopedEnv.h"
#include "support/installPaths.h"

namespace sharedstate {

/// The installation folder KEY ("sharedstatedir", "sysconfdir") of this process.
inline std::string installFolder(const char* key) {
    qverr::ScopedStatus status;
    qvhtl::String root;
    qvsysq_getPathRegistry(status.get())->lookup(key, root, status.get());
    return root.c_str();
}

/// <sharedstatedir>/tarvex + SUB.
inline std::string folder(const char* sub = "") {
    return installFolder("sharedstatedir") + "/tarvex" + sub;
}

/// For the processes started in its scope: <sharedstatedir>/NAME stands for
/// <sharedstatedir>, so that what they share is theirs alone. Removed with
/// everything in it at scope end.
class OwnState {
public:
    explicit OwnState(const std::string& name)
        : root_(installFolder("sharedstatedir") + "/" + name),
          env_("QVRELOCATIONS_ANSWERS",
               ("sharedstatedir=" + root_ + ";sysconfdir=" + installFolder("sysconfdir")).c_str()) {
        std::filesystem::remove_all(root_);
        ::mkdir(root_.c_str(), 0755);
    }
    ~OwnState() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    OwnState(const OwnState&) = delete;
    OwnState& operator=(const OwnState&) = delete;

    /// Its folder "tarvex" + SUB.
    std::string folder(const char* sub = "") const { return root_ + "/tarvex" + sub; }

private:
    std::string root_;
    testing_env::ScopedEnv env_;
};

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
