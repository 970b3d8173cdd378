// The folder of the machine-wide session state as the test entry relocates
// it, the clean-up of what a test left there, and states of their own for the
// fresh processes a test starts.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

/// A state of its own below the temporary folder (its <sharedstatedir> "var"
/// and <sysconfdir> "etc"), which others may enter as they may enter "/var/lib"
/// and "/etc", whatever folder the build tree lies in; removed with everything
/// in it at scope end. root() is empty when it could not be made.
class OpenState {
public:
    OpenState() {
        std::string root = (std::filesystem::temp_directory_path() / "qvTestStateXXXXXX").string();
        if (::mkdtemp(root.data()) == nullptr)
            return;
        root_ = root;
        ::chmod(root_.c_str(), 0755);
        for (const char* sub : {"/var", "/etc"}) {
            ::mkdir((root_ + sub).c_str(), 0755);
            ::chmod((root_ + sub).c_str(), 0755);
        }
    }
    ~OpenState() {
        std::error_code ignored;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ignored);
    }
    OpenState(const OpenState&) = delete;
    OpenState& operator=(const OpenState&) = delete;

    const std::string& root() const { return root_; }
    /// The relocation answers of a process that uses it.
    std::string answers() const {
        return "QVRELOCATIONS_ANSWERS=sharedstatedir=" + root_ + "/var;sysconfdir=" + root_ + "/etc";
    }

private:
    std::string root_;
};

/// Whether every folder above PATH lets others through.
inline bool othersReach(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        struct stat info {};
        if (::stat(path.substr(0, slash).c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return false;
    }
    return true;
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
