#include "support/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <random>

namespace qvsupport {

bool FileIdentity::operator==(const FileIdentity& other) const noexcept {
    return error == other.error && device == other.device && inode == other.inode &&
           mode == other.mode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
}

FileIdentity fileIdentity(const struct stat& info) noexcept {
    FileIdentity id;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.mode = info.st_mode;
    id.size = info.st_size;
    id.modified = info.st_mtim;
    id.changed = info.st_ctim;
    return id;
}

FileIdentity fileIdentity(const char* path) noexcept {
    struct stat info;
    if (path == nullptr || ::stat(path, &info) != 0) {
        FileIdentity id;
        id.error = path == nullptr ? EINVAL : errno;
        return id;
    }
    return fileIdentity(info);
}

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    /// Closes now and reports what close said (a delayed write error shows here).
    int close() noexcept {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int writeAll(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

bool onlyRootWrites(const struct stat& info) noexcept {
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// Links followed before a name counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;

/// The file PATH names once every link on the way is followed: an existing
/// entry that is no link, or a name where nothing is yet (a dangling link's
/// target). 0, or the errno of the look-up (ELOOP for a loop).
int finalTarget(std::string& path) {
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode))
            return 0;
        if (links == kMaxLinks)
            return ELOOP;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX),
                         '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0)
            return n < 0 ? errno : ENOENT;
        link.resize(static_cast<std::size_t>(n));
        // A relative link is relative to the folder it lies in.
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
}

/// A new file beside TARGET, created exclusively with MODE (the umask applies).
int createTemporary(const std::string& target, mode_t mode, std::string& name) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::minstd_rand random = [] {
        std::minstd_rand::result_type seed = 0;
        if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != sizeof seed)
            seed = static_cast<std::minstd_rand::result_type>(::time(nullptr) ^ ::getpid());
        return std::minstd_rand(seed);
    }();
    // "." + the target's name + "." + six letters, the name cut short when the
    // whole would not fit in a folder entry (a target name near the limit).
    const std::string folder = folderOf(target);
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    constexpr std::size_t kAdded = 8;
    std::string base = target.substr(target.find_last_of('/') + 1);
    if (base.size() + kAdded > static_cast<std::size_t>(longest))
        base.resize(static_cast<std::size_t>(longest) > kAdded
                        ? static_cast<std::size_t>(longest) - kAdded
                        : 0);
    const std::string stem = folder + "/." + base + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem;
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

int replaceFile(const std::string& path, std::string_view bytes) noexcept try {
    std::string target = path;
    if (const int error = finalTarget(target))
        return error;
    // A new file is made as any file the caller creates: 0666 less the umask.
    mode_t mode = 0666;
    bool keepMode = false;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode))
            return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        // Refused when the caller could not open it for writing (its permissions,
        // a read-only file system): the replacement would bypass them.
        Descriptor existing(
            ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (existing.get() < 0 || ::fstat(existing.get(), &old) != 0)
            return errno;
        if (!S_ISREG(old.st_mode))
            return EINVAL;
        // Its permissions stay; set-user-ID, set-group-ID and sticky bits are
        // for the content they were given to, not for this one.
        mode = old.st_mode & 0777;
        keepMode = true;
    } else if (errno != ENOENT) {
        return errno;
    }
    std::string temporary;
    Descriptor file(createTemporary(target, keepMode ? S_IRUSR | S_IWUSR : mode, temporary));
    if (file.get() < 0)
        return errno;
    int error = keepMode && ::fchmod(file.get(), mode) != 0 ? errno : 0;
    if (error == 0)
        error = writeAll(file.get(), bytes);
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    if (const int closed = file.close(); error == 0)
        error = closed;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself reaches the disk with the folder; the new file is in place whatever
    // this says.
    Descriptor directory(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        (void)::fsync(directory.get());
    return 0;
} catch (...) {
    return ENOMEM;
}

std::optional<std::string> readRootSettingLine(const std::string& path) {
    // The folder is checked through the descriptor the file is then opened from, so neither
    // can be swapped between the checks and the read.
    const Descriptor folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0 || !onlyRootWrites(info))
        return std::nullopt;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const Descriptor file(
        ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !onlyRootWrites(info))
        return std::nullopt;
    std::string line;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        const auto end = chunk.find('\n');
        line.append(chunk.substr(0, end));
        if (n == 0 || end != std::string_view::npos)
            break;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int readRegularFile(const std::string& path, std::size_t limit, std::string& bytes) noexcept try {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return EFBIG;
    // One byte more than the limit tells a file that grew since fstat.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > limit)
                return EFBIG;
            bytes.resize(std::min(limit + 1, used * 2));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (used > limit)
        return EFBIG;
    bytes.resize(used);
    return 0;
} catch (...) {
    return ENOMEM;
}

} // namespace qvsupport
