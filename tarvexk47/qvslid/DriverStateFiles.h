// Where the machine-wide state of the session bookkeeping lives and who may
// use it: lock files below <sharedstatedir>/tarvex/lock, shared files below
// <sharedstatedir>/tarvex/shm.
//
// The state holds the session table and the automatic-close words, so it is
// private to the user (directories 0700, files and semaphores 0600) unless
// the first line of <sysconfdir>/tarvex/session-group names a group: then
// "tarvex/lock" and "tarvex/shm" belong to that group (mode 2770, made by the
// installation) and files and semaphores are 0660 with that group. An
// existing object that others could reach, or of another owner (private) or
// group (shared), is refused and never used. Whoever may write into the top
// folder "tarvex" could put other folders in place of "lock" and "shm": it
// must be this user's or root's, and writable by no one else (by the group
// only when the state is shared with that group).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/errorPayload.h"
#include "support/htl.h"
#include "support/status.h"

namespace qvslid {

/// Who the state is shared with.
struct StateAccess {
    bool grouped = false; ///< shared with the members of `group`
    gid_t group = 0;

    /// Mode of the files and semaphores made.
    mode_t fileMode() const noexcept { return grouped ? 0660 : 0600; }
    /// True when an existing directory, file or semaphore with this owner,
    /// group and mode may be used.
    bool accepts(const struct stat& info) const noexcept;
    /// True when the top folder "tarvex" with this owner, group and mode may
    /// be used: others may look into it, only the trusted may write.
    bool acceptsTopFolder(const struct stat& info) const noexcept;
};

/// The configured access, read now: the group named by the first line of
/// <sysconfdir>/tarvex/session-group (a root-owned file not writable by
/// others), private to the user when there is none or it names no group.
StateAccess stateAccess() noexcept;

/// Creates PATH and every missing parent, each level with mode 0700; an
/// existing directory is accepted, an existing other file is an error.
void createDirectoryWithParents(const char* path, qverr_Status* status) noexcept;

/// <sharedstatedir>/tarvex, followed by "/" + SUBNAME unless it is null or
/// empty, into PATH, created with its parents.
void createDriverStateDirectory(const char* subName, qvhtl::String& path,
                                qverr_Status* status) noexcept;

/// An open file of the state, or why there is none.
struct StateFile {
    /// What a failure is about.
    enum class Part { top, folder, file };

    int descriptor = -1;
    int error = 0;        ///< errno of the failing step
    bool refused = false; ///< the directory or the file is open to others
    Part part = Part::file;
};

/// Opens NAME read-write in DIRECTORY (a folder of the top folder "tarvex"),
/// creating it with the access's mode and group; the top folder, the
/// directory and the file are checked. None is reached through a link, but
/// for a top folder that is a link of this user's or root's: what it leads to
/// is checked instead. The descriptor is closed on exec.
StateFile openStateFile(const char* directory, const char* name, const StateAccess& access) noexcept;

/// The path of what FILE's failure to open NAME in DIRECTORY is about: the
/// top folder, DIRECTORY or the file, into PATH.
void stateFailurePath(const char* directory, const char* name, const StateFile& file,
                      qvhtl::String& path, qverr_Status* status) noexcept;

/// <sharedstatedir>/tarvex/SUBNAME opened once, when both folders pass the
/// checks of openStateFile (it is not made): its files are then listed,
/// opened and removed through the open folder, never through its path again.
class StateFolder {
public:
    StateFolder(const char* subName, const StateAccess& access) noexcept;
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    bool isOpen() const noexcept { return m_descriptor >= 0; }
    /// Removes the file NAME; nothing when the folder is not open.
    void remove(const char* name) const noexcept;
    /// The names that start with PREFIX; none when the folder is not open.
    std::vector<std::string> names(const std::string& prefix) const noexcept;
    /// Opens the existing file NAME (FLAGS: O_RDONLY or O_RDWR, never
    /// following a link and closed on exec) when it is a regular file the
    /// access accepts: its descriptor, else -1.
    int open(const char* name, int flags) const noexcept;

private:
    int m_descriptor = -1;
    StateAccess m_access;
};

/// Removes NAME from <sharedstatedir>/tarvex/SUBNAME when both folders pass
/// the checks of openStateFile; nothing when it cannot.
void removeStateFile(const char* subName, const char* name) noexcept;

/// When what keeps FILE (the failure to open NAME in DIRECTORY, a folder of
/// the top folder "tarvex") from being used is a refusal, raises it and
/// returns true; false, with nothing raised, for any other cause:
/// - the top folder, DIRECTORY or the file is not of the kind, owner, group
///   or mode the access asks for (a link that leads nowhere, a file in place
///   of a folder): -52006 with the elaboration "kSidlStateRefused", its path,
///   the errno, what was found and what is wanted;
/// - the system refused a folder or file of another user, or of a group this
///   user is not in: the elaboration "kSidlStateOfAnotherUser", its path, the
///   errno, what was found and the session-group setting; -52008 for a
///   folder (it cannot be looked into), -52006 for a file.
bool raiseStateRefusal(qverr_Status* status, const char* directory, const char* name,
                       const StateFile& file) noexcept;

/// raiseStateRefusal for the file PATH outside the state folders (a
/// semaphore's), which ERROR kept from being used.
bool raiseObjectRefusal(qverr_Status* status, const char* path, int error) noexcept;

/// -52006 "qvapalerr_resourceNotFound" with the elaboration
/// "kSidlInvalidFileHandle", the path and the errno (addErrno).
void raiseInvalidFileHandle(qverr_Status* status, const char* path, int error,
                            const qverr_ErrorSite* site) noexcept;

/// The errno entries of the state's errors, added to P: the number (int32)
/// and its name and text ("EACCES, Permission denied").
qverr::ErrorPayload addErrno(const qverr::ErrorPayload& p, int error) noexcept;

/// Appends TEXT to PATH (a status-reporting string).
void appendText(qvhtl::String& path, const char* text, qverr_Status* status) noexcept;

} // namespace qvslid
