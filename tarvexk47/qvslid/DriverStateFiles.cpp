#include "qvslid/DriverStateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "qvslid/SessionInformationErrors.h"
#include "support/cLibraryLocks.h"
#include "support/files.h"
#include "support/forkAware.h"
#include "support/installPaths.h"

namespace qvslid {

namespace {

constexpr const char* kStateRoot = "/tarvex";
constexpr const char* kGroupSetting = "/tarvex/session-group";

// The name service loads its modules and reads its settings under locks of
// the C library's that a fork does not reset (support/cLibraryLocks.h): in a
// child forked while another thread of its parent was inside it, no look-up
// is made (NAME then has no answer). ERANGE asks again with a larger buffer.
template <class LookUp> bool lookUpOutsideFork(std::vector<char>& buffer, LookUp&& lookUp) {
    if (qvsupport::cLibraryLockLost(qvsupport::CLibraryLock::nameService))
        return false;
    const qvsupport::InsideCLibrary inside(qvsupport::CLibraryLock::nameService);
    while (lookUp() == ERANGE)
        buffer.resize(buffer.size() * 2);
    return true;
}

// The groups found so far, each looked up once: a session's state files ask
// at every open. A child inherits the answers its parent had. A name not
// found is asked again (the group may be made later).
class KnownGroups {
public:
    constexpr KnownGroups() noexcept = default;
    ~KnownGroups() { delete groups_; }
    KnownGroups(const KnownGroups&) = delete;
    KnownGroups& operator=(const KnownGroups&) = delete;

    std::optional<gid_t> named(const std::string& name) {
        {
            const std::lock_guard lock(mutex_);
            if (groups_ != nullptr) {
                const auto found = groups_->find(name);
                if (found != groups_->end())
                    return found->second;
            }
        }
        std::vector<char> buffer(16384);
        group entry{};
        group* found = nullptr;
        if (!lookUpOutsideFork(buffer, [&] {
                return getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
            }))
            return std::nullopt;
        if (found == nullptr)
            return std::nullopt;
        const gid_t gid = found->gr_gid;
        const std::lock_guard lock(mutex_);
        if (groups_ == nullptr)
            groups_ = new Groups;
        groups_->emplace(name, gid);
        return gid;
    }

private:
    using Groups = std::map<std::string, gid_t>;
    // A map a thread of the parent was changing is left to it.
    static void adopt(void* known, bool heldAtFork) noexcept {
        if (heldAtFork)
            static_cast<KnownGroups*>(known)->groups_ = nullptr;
    }
    qvsupport::ForkAwareMutex mutex_{&adopt, this};
    Groups* groups_ = nullptr;
};

// Destroyed when the library unloads with no call in progress.
constinit KnownGroups gKnownGroups;

std::optional<gid_t> groupNamed(const std::string& name) {
    if (name.empty())
        return std::nullopt;
    return gKnownGroups.named(name);
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// Opens and checks DIRECTORY, a folder of the top folder "tarvex" (the
/// part before its last "/"), which is checked first: the descriptor, or -1
/// with RESULT's error.
int openStateFolder(const char* directory, const StateAccess& access, StateFile& result) noexcept {
    const char* slash = std::strrchr(directory, '/');
    if (slash == nullptr || slash == directory) {
        result.error = EINVAL;
        return -1;
    }
    std::string top;
    try {
        top.assign(directory, slash);
    } catch (const std::bad_alloc&) {
        result.error = ENOMEM;
        return -1;
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    result.part = StateFile::Part::top;
    int parent = ::open(top.c_str(), flags);
    if (parent < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        // A link in place of the top folder, made by this user or root (who
        // may write into <sharedstatedir>), is followed: what it leads to is
        // checked as the folder itself would be.
        const int noFollow = errno;
        struct stat link {};
        if (::lstat(top.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            errno = noFollow;
        } else if (link.st_uid != geteuid() && link.st_uid != 0) {
            result.error = EACCES;
            result.refused = true;
            return -1;
        } else {
            parent = ::open(top.c_str(), flags & ~O_NOFOLLOW);
        }
    }
    if (parent < 0) {
        result.error = errno;
        return -1;
    }
    struct stat info {};
    if (::fstat(parent, &info) != 0 || !access.acceptsTopFolder(info)) {
        ::close(parent);
        result.error = EACCES;
        result.refused = true;
        return -1;
    }
    result.part = StateFile::Part::folder;
    const int folder = ::openat(parent, slash + 1, flags);
    const int openError = errno;
    ::close(parent);
    if (folder < 0) {
        result.error = openError;
        return -1;
    }
    if (::fstat(folder, &info) != 0 || !access.accepts(info)) {
        ::close(folder);
        result.error = EACCES;
        result.refused = true;
        return -1;
    }
    return folder;
}

} // namespace

bool StateAccess::accepts(const struct stat& info) const noexcept {
    if (grouped)
        return info.st_gid == group && (info.st_mode & S_IRWXO) == 0;
    return info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool StateAccess::acceptsTopFolder(const struct stat& info) const noexcept {
    if (!S_ISDIR(info.st_mode) || (info.st_uid != geteuid() && info.st_uid != 0) ||
        (info.st_mode & S_IWOTH) != 0)
        return false;
    return (info.st_mode & S_IWGRP) == 0 || (grouped && info.st_gid == group);
}

StateAccess stateAccess() noexcept {
    StateAccess access;
    try {
        qverr::ScopedStatus status;
        qvhtl::String directory;
        qvsysq_getPathRegistry(status.get())->lookup("sysconfdir", directory, status.get());
        if (failed(status.get()))
            return access;
        const std::optional<std::string> line =
            qvsupport::readRootSettingLine(std::string(directory.c_str()) + kGroupSetting);
        if (!line)
            return access;
        if (const std::optional<gid_t> gid = groupNamed(trimmed(*line))) {
            access.grouped = true;
            access.group = *gid;
        }
    } catch (const std::bad_alloc&) {
        // Without memory for the setting the state stays private.
    }
    return access;
}

void appendText(qvhtl::String& path, const char* text, qverr_Status* status) noexcept {
    path.append(text, text + std::strlen(text), status);
}

namespace {

/// The state folder SUBNAME below "<sharedstatedir>/tarvex" (the top folder
/// itself when SUBNAME is empty), into PATH.
void driverStateDirectory(const char* subName, qvhtl::String& path,
                          qverr_Status* status) noexcept {
    if (failed(status))
        return;
    qvsysq_getPathRegistry(status)->lookup("sharedstatedir", path, status);
    appendText(path, kStateRoot, status);
    if (subName != nullptr && *subName != '\0') {
        appendText(path, "/", status);
        appendText(path, subName, status);
    }
}

} // namespace

namespace {

/// The folder to blame when making PATH failed with ERROR: the parent for a
/// refused write, the part of the path that is no folder, else PATH itself.
std::string folderAtFault(const char* path, int error) {
    std::string at = path;
    if (error != EACCES && error != ENOTDIR)
        return at;
    for (std::size_t slash = at.rfind('/'); slash != std::string::npos && slash != 0;
         slash = at.rfind('/')) {
        at.resize(slash);
        if (error == EACCES)
            return at;
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            return at;
    }
    return path;
}

/// One level of createDirectoryWithParents: its failure says which folder
/// and why, which the error text shows.
void makeOneDirectory(const char* path, qverr_Status* level) noexcept {
    errno = 0;
    qvsysq::makeDirectory(path, level);
    const int error = errno;
    if (!failed(level) || error == 0)
        return;
    try {
        const std::string at = folderAtFault(path, error);
        static_cast<void>(addErrno(qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, level)
                                       .addUsageString(kUsageTypeFilePath, at.c_str()),
                                   error));
    } catch (const std::bad_alloc&) {
        // The failure stays, without its details.
    }
}

} // namespace

void createDirectoryWithParents(const char* path, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    qverr::ScopedStatus level;
    makeOneDirectory(path, level.get());
    if (level.code() != static_cast<std::int32_t>(qvapalerr_resourceNotFound)) {
        qverr_Status_merge(status, level.get(), nullptr);
        return;
    }
    // The parent is missing: made first, then this level again.
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr || slash == path) {
        qverr_Status_merge(status, level.get(), nullptr);
        return;
    }
    qvhtl::String parent;
    parent.assignRange(path, static_cast<std::size_t>(slash - path), status);
    createDirectoryWithParents(parent.c_str(), status);
    if (failed(status))
        return;
    qverr::ScopedStatus again;
    makeOneDirectory(path, again.get());
    qverr_Status_merge(status, again.get(), nullptr);
}

void createDriverStateDirectory(const char* subName, qvhtl::String& path,
                                qverr_Status* status) noexcept {
    driverStateDirectory(subName, path, status);
    if (failed(status))
        return;
    qverr::ScopedStatus made;
    createDirectoryWithParents(path.c_str(), made.get());
    // A refusal says so, whatever step met it first (a file in place of a
    // folder fails the making, a link that leads nowhere its parent's).
    StateFile folder;
    folder.part = StateFile::Part::folder;
    if (failed(made.get()) && subName != nullptr && *subName != '\0' &&
        raiseStateRefusal(status, path.c_str(), nullptr, folder))
        return;
    qverr_Status_merge(status, made.get(), nullptr);
}

StateFile openStateFile(const char* directory, const char* name, const StateAccess& access) noexcept {
    StateFile result;
    const int folder = openStateFolder(directory, access, result);
    if (folder < 0)
        return result;
    result.part = StateFile::Part::file;
    struct stat info {};
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    bool created = false;
    // Created exclusively first, so only a file made here gets its mode and
    // group set; one that exists is only checked.
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        fd = ::openat(folder, name, flags | O_CREAT | O_EXCL, access.fileMode());
        if (fd >= 0) {
            created = true;
        } else if (errno == EEXIST) {
            fd = ::openat(folder, name, flags);
            if (fd < 0 && errno != ENOENT)
                break;
        } else {
            break;
        }
    }
    const int openError = errno;
    ::close(folder);
    if (fd < 0) {
        result.error = openError;
        return result;
    }
    if (created && ((access.grouped && ::fchown(fd, static_cast<uid_t>(-1), access.group) != 0) ||
                    ::fchmod(fd, access.fileMode()) != 0)) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !access.accepts(info)) {
        ::close(fd);
        result.error = EACCES;
        result.refused = true;
        return result;
    }
    result.descriptor = fd;
    return result;
}

StateFolder::StateFolder(const char* subName, const StateAccess& access) noexcept
    : m_access(access) {
    qverr::ScopedStatus status;
    qvhtl::String directory;
    driverStateDirectory(subName, directory, status.get());
    if (failed(status.get()))
        return;
    StateFile result;
    m_descriptor = openStateFolder(directory.c_str(), access, result);
}

StateFolder::~StateFolder() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void StateFolder::remove(const char* name) const noexcept {
    if (m_descriptor >= 0)
        ::unlinkat(m_descriptor, name, 0);
}

std::vector<std::string> StateFolder::names(const std::string& prefix) const noexcept {
    std::vector<std::string> names;
    if (m_descriptor < 0)
        return names;
    // The listing takes a descriptor of its own: this one stays for the files.
    const int listed = ::openat(m_descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0)
            ::close(listed);
        return names;
    }
    try {
        while (const dirent* entry = ::readdir(listing))
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
                names.emplace_back(entry->d_name);
    } catch (const std::bad_alloc&) {
        // Those listed so far.
    }
    ::closedir(listing);
    return names;
}

int StateFolder::open(const char* name, int flags) const noexcept {
    if (m_descriptor < 0)
        return -1;
    const int fd = ::openat(m_descriptor, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !m_access.accepts(info)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void removeStateFile(const char* subName, const char* name) noexcept {
    StateFolder(subName, stateAccess()).remove(name);
}

void stateFailurePath(const char* directory, const char* name, const StateFile& file,
                      qvhtl::String& path, qverr_Status* status) noexcept {
    const char* end = directory + std::strlen(directory);
    if (file.part == StateFile::Part::top) {
        if (const char* slash = std::strrchr(directory, '/'))
            end = slash;
    }
    path.assignRange(directory, static_cast<std::size_t>(end - directory), status);
    if (file.part == StateFile::Part::file) {
        appendText(path, "/", status);
        appendText(path, name, status);
    }
}

void raiseInvalidFileHandle(qverr_Status* status, const char* path, int error,
                            const qverr_ErrorSite* site) noexcept {
    raise(status, kErrorResourceNotFound, site, [&](const qverr::ErrorPayload& p) {
        return addErrno(p.addElaboration(kSidlInvalidFileHandle).addUsageString(kUsageTypeFilePath, path),
                        error);
    });
}

qverr::ErrorPayload addErrno(const qverr::ErrorPayload& p, int error) noexcept {
    char text[160];
    const char* name = ::strerrorname_np(error);
    const char* description = ::strerrordesc_np(error);
    if (name != nullptr && description != nullptr)
        std::snprintf(text, sizeof text, "%s, %s", name, description);
    else
        std::snprintf(text, sizeof text, "%d, unknown error", error);
    return p.addUsageInt32(kSidlUsageTypeErrno, error).addUsageString(kSidlUsageTypeErrnoName, text);
}

namespace {

/// What keeps a part of the state from being used, as the refusal names it.
struct Refusal {
    enum class Kind { none, refused, otherUser };
    /// What the refused part should be.
    enum class Level { top, folder, file };

    Kind kind = Kind::none;
    Level level = Level::file;
    std::string path;
    int error = 0;
    bool found = false;
    struct stat info {};
};

Refusal refusal(Refusal::Kind kind, Refusal::Level level, const std::string& path, int error,
                const struct stat* info) {
    Refusal r;
    r.kind = kind;
    r.level = level;
    r.path = path;
    r.error = error;
    if (info != nullptr) {
        r.found = true;
        r.info = *info;
    }
    return r;
}

std::string userName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    lookUpOutsideFork(buffer, [&] {
        return getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    });
    return (found != nullptr ? std::string(found->pw_name) + " " : std::string()) + "(" +
           std::to_string(uid) + ")";
}

std::string groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    lookUpOutsideFork(buffer, [&] {
        return getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    });
    return (found != nullptr ? std::string(found->gr_name) + " " : std::string()) + "(" +
           std::to_string(gid) + ")";
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "folder";
    if (S_ISREG(mode))
        return "regular file";
    if (S_ISLNK(mode))
        return "symbolic link";
    if (S_ISFIFO(mode))
        return "named pipe";
    if (S_ISSOCK(mode))
        return "socket";
    return "device";
}

/// "regular file, owner root (0), group root (0), mode 0600".
std::string found(const struct stat& info) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string(kindOf(info.st_mode)) + ", owner " + userName(info.st_uid) + ", group " +
           groupName(info.st_gid) + ", mode " + mode;
}

/// What the access asks of a part at LEVEL.
std::string wanted(Refusal::Level level, const StateAccess& access) {
    const std::string self = userName(::geteuid());
    switch (level) {
    case Refusal::Level::top:
        return "a folder of owner " + (::geteuid() == 0 ? self : self + " or root") +
               ", or such an owner's link to one, that no one else may write" +
               (access.grouped ? " but the group " + groupName(access.group) : std::string());
    case Refusal::Level::folder:
        return access.grouped ? "a folder of the group " + groupName(access.group) +
                                    ", no access for others (mode 2770)"
                              : "a folder of owner " + self +
                                    ", no access for group or others (mode 0700)";
    case Refusal::Level::file:
        break;
    }
    return access.grouped ? "a regular file of the group " + groupName(access.group) +
                                ", no access for others (mode 0660)"
                          : "a regular file of owner " + self +
                                ", no access for group or others (mode 0600)";
}

/// Why the state folder DIRECTORY ("<top>/<folder>") or its top folder
/// cannot be used, when they are refused or belong to another user.
Refusal folderRefusal(const std::string& directory, const StateAccess& access) {
    using Kind = Refusal::Kind;
    using Level = Refusal::Level;
    const std::string top = directory.substr(0, directory.rfind('/'));
    struct stat link {};
    if (::lstat(top.c_str(), &link) != 0)
        return {};
    struct stat info = link;
    if (S_ISLNK(link.st_mode)) {
        if (link.st_uid != ::geteuid() && link.st_uid != 0)
            return refusal(Kind::refused, Level::top, top, EACCES, &link);
        if (::stat(top.c_str(), &info) != 0)
            return refusal(Kind::refused, Level::top, top, errno, &link);
    }
    if (!access.acceptsTopFolder(info))
        return refusal(Kind::refused, Level::top, top, S_ISDIR(info.st_mode) ? EACCES : ENOTDIR,
                       &info);
    struct stat folder {};
    if (::lstat(directory.c_str(), &folder) != 0) {
        const int error = errno;
        if ((error == EACCES || error == EPERM) && info.st_uid != ::geteuid())
            return refusal(Kind::otherUser, Level::top, top, error, &info);
        return {};
    }
    // Another user's folder that this user cannot use is that user's state
    // (root's, made by its first use): made this user's, it would lock its
    // owner out.
    if (S_ISDIR(folder.st_mode) && folder.st_uid != ::geteuid() &&
        ::faccessat(AT_FDCWD, directory.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM))
        return refusal(Kind::otherUser, Level::folder, directory, errno, &folder);
    if (!S_ISDIR(folder.st_mode) || !access.accepts(folder))
        return refusal(Kind::refused, Level::folder, directory,
                       S_ISDIR(folder.st_mode) ? EACCES : ENOTDIR, &folder);
    if (::faccessat(AT_FDCWD, directory.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM))
        return refusal(Kind::otherUser, Level::folder, directory, errno, &folder);
    return {};
}

/// Why the file PATH cannot be used (ERROR), when it is refused (REFUSED: by
/// the checks) or belongs to another user.
Refusal fileRefusal(const std::string& path, int error, bool refused, const StateAccess& access) {
    using Kind = Refusal::Kind;
    using Level = Refusal::Level;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return refused ? refusal(Kind::refused, Level::file, path, error, nullptr) : Refusal{};
    if (!S_ISREG(info.st_mode) || !access.accepts(info) || refused)
        return refusal(Kind::refused, Level::file, path, error, &info);
    if ((error == EACCES || error == EPERM) && info.st_uid != ::geteuid())
        return refusal(Kind::otherUser, Level::file, path, error, &info);
    return {};
}

/// The path of the session-group setting.
std::string sessionGroupFile() {
    qverr::ScopedStatus status;
    qvhtl::String directory;
    qvsysq_getPathRegistry(status.get())->lookup("sysconfdir", directory, status.get());
    return std::string(directory.c_str()) + kGroupSetting;
}

bool raiseRefusal(qverr_Status* status, const Refusal& r, const StateAccess& access) {
    if (r.kind == Refusal::Kind::none)
        return false;
    if (r.kind == Refusal::Kind::refused) {
        const std::string want = wanted(r.level, access);
        raise(status, kErrorResourceNotFound, QVSLID_SITE(kErrorResourceNotFound),
              [&](const qverr::ErrorPayload& p) {
                  qverr::ErrorPayload entries =
                      addErrno(p.addElaboration(kSidlStateRefused)
                                   .addUsageString(kUsageTypeFilePath, r.path),
                               r.error);
                  if (r.found)
                      entries = entries.addUsageString(kSidlUsageTypeFound, found(r.info));
                  return entries.addUsageString(kSidlUsageTypeWanted, want);
              });
        return true;
    }
    const std::string setting = sessionGroupFile();
    const std::string what = found(r.info);
    const auto entries = [&](const qverr::ErrorPayload& p) {
        return addErrno(p.addElaboration(kSidlStateOfAnotherUser)
                            .addUsageString(kUsageTypeFilePath, r.path),
                        r.error)
            .addUsageString(kSidlUsageTypeFound, what)
            .addUsageString(kSidlUsageTypeSessionGroupFile, setting);
    };
    // A folder that cannot be looked into fails as the making of the state's
    // folders does.
    if (r.level == Refusal::Level::file)
        raise(status, kErrorResourceNotFound, QVSLID_SITE(kErrorResourceNotFound), entries);
    else
        raise(status, kErrorOsFault, QVSLID_SITE(kErrorOsFault), entries);
    return true;
}

} // namespace

bool raiseStateRefusal(qverr_Status* status, const char* directory, const char* name,
                       const StateFile& file) noexcept {
    if (failed(status))
        return false;
    try {
        const StateAccess access = stateAccess();
        if (file.part == StateFile::Part::file && name != nullptr)
            return raiseRefusal(status,
                                fileRefusal(std::string(directory) + "/" + name, file.error,
                                            file.refused, access),
                                access);
        Refusal r = folderRefusal(directory, access);
        if (r.kind == Refusal::Kind::none && file.refused) {
            // Changed since it was refused: named as it is now.
            const bool top = file.part == StateFile::Part::top;
            const std::string path =
                top ? std::string(directory).substr(0, std::string(directory).rfind('/')) : directory;
            struct stat info {};
            r = refusal(Refusal::Kind::refused, top ? Refusal::Level::top : Refusal::Level::folder,
                        path, file.error, ::stat(path.c_str(), &info) == 0 ? &info : nullptr);
        }
        return raiseRefusal(status, r, access);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool raiseObjectRefusal(qverr_Status* status, const char* path, int error) noexcept {
    if (failed(status))
        return false;
    try {
        const StateAccess access = stateAccess();
        return raiseRefusal(status, fileRefusal(path, error, false, access), access);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace qvslid
