#include "support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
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

// A temporary file of TARGET is named "." + TARGET's name + kTemporaryMark + six letters,
// the name cut short when the whole would not fit in a folder entry (a target name near the
// limit). Its writer holds a lock on it from before it has that name until it is renamed
// over the target or removed: the kernel drops the lock with the writer's last descriptor,
// so a temporary found without one was left by a writer that has ended (a process killed
// while it wrote), and the next writer of the target removes it.
constexpr char kTemporaryMark[] = ".part-";
constexpr std::size_t kRandomLetters = 6;

/// "." + TARGET's name (cut to fit) + kTemporaryMark: the start of its temporaries' names.
std::string temporaryStem(const std::string& target, const std::string& folder) {
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    constexpr std::size_t kAdded = 1 + sizeof kTemporaryMark - 1 + kRandomLetters;
    std::string base = target.substr(target.find_last_of('/') + 1);
    if (base.size() + kAdded > static_cast<std::size_t>(longest))
        base.resize(static_cast<std::size_t>(longest) > kAdded
                        ? static_cast<std::size_t>(longest) - kAdded
                        : 0);
    return "." + base + kTemporaryMark;
}

std::string randomLetters() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::minstd_rand random = [] {
        std::minstd_rand::result_type seed = 0;
        if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != sizeof seed)
            seed = static_cast<std::minstd_rand::result_type>(::time(nullptr) ^ ::getpid());
        return std::minstd_rand(seed);
    }();
    std::string letters;
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        letters += kLetters[random() % (sizeof kLetters - 1)];
    return letters;
}

/// A lock of TYPE over the whole file FD, owned by its open file (not by the process, so
/// that no other descriptor's close drops it); WAIT waits for a conflicting one to go.
int lockWhole(int fd, short type, bool wait) noexcept {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int result;
    while ((result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
    }
    return result == 0 ? 0 : errno;
}

/// Removes the temporaries named from STEM in the folder FOLDER whose writers have ended.
/// A name is removed only while its file is locked here, so that a writer that has just
/// made it (and not yet locked it) finds it gone and makes another.
void removeLeftovers(int folder, const std::string& stem) noexcept {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return;
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != stem.size() + kRandomLetters || name.substr(0, stem.size()) != stem)
            continue;
        // Only a regular file is opened (a device planted under such a name is not).
        struct stat named {};
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode))
            continue;
        // A read lock where the writer left the file unreadable to its owner: a write lock.
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        short type = F_RDLCK;
        int fd = ::openat(folder, entry->d_name, O_RDONLY | kFlags);
        if (fd < 0 && errno == EACCES) {
            type = F_WRLCK;
            fd = ::openat(folder, entry->d_name, O_WRONLY | kFlags);
        }
        if (fd < 0)
            continue;
        const Descriptor file(fd);
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && lockWhole(fd, type, false) == 0 &&
            ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

/// A new unnamed file in FOLDER with MODE (the umask applies), locked; -1 with errno when
/// none can be made. The lock is taken before the file has a name.
int createUnnamed(const std::string& folder, mode_t mode) noexcept {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // Where nothing can be locked, no other writer can take its name for a leftover.
    if (fd >= 0)
        static_cast<void>(lockWhole(fd, F_WRLCK, false));
    return fd;
}

/// Gives the unnamed file FD a new temporary name from STEM in FOLDER: 0, or the errno of
/// the link (ENOTSUP when the system cannot link an unnamed file).
int nameUnnamed(int fd, const std::string& folder, const std::string& stem, std::string& name) {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/" + stem + randomLetters();
        if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno == EEXIST)
            continue;
        // Without /proc the unnamed file is linked by its descriptor (where the caller may).
        if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno == EEXIST)
            continue;
        return errno == ENOENT || errno == EPERM ? ENOTSUP : errno;
    }
    return EEXIST;
}

/// A new temporary file from STEM in FOLDER, created exclusively with MODE (the umask
/// applies) and locked: its descriptor and NAME, or -1 with errno.
int createNamed(const std::string& folder, const std::string& stem, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/" + stem + randomLetters();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Named before it is locked: another writer may take it for a leftover meanwhile and
        // remove it (it locks it first, so the lock here waits until it is gone). Where
        // nothing can be locked, no other writer can take it for one.
        struct stat info {};
        static_cast<void>(lockWhole(fd, F_WRLCK, true));
        if (::fstat(fd, &info) != 0 || info.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

/// Writes BYTES into FD and flushes them to disk: 0 or the errno of the step that failed.
/// FD stays open (and its lock held); a delayed write error shows at the close of a copy.
int writeAndFlush(int fd, std::string_view bytes) noexcept {
    int error = writeAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error == 0) {
        // A plain dup would hand the copy to a program another thread starts.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0 || ::close(copy) != 0)
            error = errno;
    }
    return error;
}

enum class Temporary { unnamedFirst, namedOnly };

/// replaceFile; throws std::bad_alloc.
int replace(const std::string& path, std::string_view bytes, Temporary temporaries) {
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
    const std::string folder = folderOf(target);
    const std::string stem = temporaryStem(target, folder);
    const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        removeLeftovers(directory.get(), stem);
    const mode_t created = keepMode ? S_IRUSR | S_IWUSR : mode;

    // An unnamed file gets its name only once it is whole, just before the rename: a writer
    // killed before leaves nothing. Where the file system has none, a named one is written.
    std::string temporary;
    int error = 0;
    int fd = temporaries == Temporary::unnamedFirst ? createUnnamed(folder, created) : -1;
    const bool unnamed = fd >= 0;
    if (!unnamed && temporaries == Temporary::unnamedFirst && errno != EOPNOTSUPP &&
        errno != EISDIR)
        return errno;
    if (!unnamed && (fd = createNamed(folder, stem, created, temporary)) < 0)
        return errno;
    Descriptor file(fd);
    if (keepMode && ::fchmod(file.get(), mode) != 0)
        error = errno;
    if (error == 0)
        error = writeAndFlush(file.get(), bytes);
    if (error == 0 && unnamed) {
        error = nameUnnamed(file.get(), folder, stem, temporary);
        if (error == ENOTSUP) {
            file.close();
            return replace(path, bytes, Temporary::namedOnly);
        }
        if (error != 0)
            return error;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself reaches the disk with the folder; the new file is in place whatever
    // this says.
    if (directory.get() >= 0)
        (void)::fsync(directory.get());
    return 0;
}

} // namespace

int replaceFile(const std::string& path, std::string_view bytes) noexcept try {
    return replace(path, bytes, Temporary::unnamedFirst);
} catch (...) {
    return ENOMEM;
}

int replaceFileThroughNamedTemporary(const std::string& path, std::string_view bytes) noexcept try {
    return replace(path, bytes, Temporary::namedOnly);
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
