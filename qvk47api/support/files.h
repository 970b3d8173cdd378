// Files the libraries write and setting files they trust.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qvsupport {

/// What stat says of a path, enough to tell that a file is still the one that was read
/// without opening it: an edit or a reinstall changes its size or times, a replacement its
/// inode. A failed stat is an identity too (its errno).
struct FileIdentity {
    int error = 0;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& other) const noexcept;
};

/// The identity of PATH (a null path: EINVAL), following links.
FileIdentity fileIdentity(const char* path) noexcept;
/// The identity stat gave as INFO.
FileIdentity fileIdentity(const struct stat& info) noexcept;

/// Replaces the file PATH by BYTES as a whole: a temporary file beside it is written,
/// flushed to disk and renamed over the name, then the folder is flushed. The temporary file
/// gets a name (".<name>.part-" and six letters) only once it is whole, just before the
/// rename; on a file system without unnamed files it is made under that name (exclusively).
/// Its writer holds a lock on it for as long as it has the name: a writer killed meanwhile
/// leaves it without one, and the next replacement of PATH removes it. Links are followed to the file they finally name, which is replaced (the links
/// stay); a dangling link's target is created, a loop of links is refused (ELOOP). An
/// existing file must be a regular file the caller may open for writing (else EACCES,
/// EROFS... as that open says) and keeps its permission bits, without set-user-ID,
/// set-group-ID and sticky bits; a new file gets 0666 less the umask. The name then names
/// a new file: other hard links of the old one keep the old content. Returns 0, or the
/// errno of the step that failed; the old file is then unchanged and no temporary file
/// remains.
int replaceFile(const std::string& path, std::string_view bytes) noexcept;

/// replaceFile as on a file system without unnamed files: the temporary file is named from
/// the start.
int replaceFileThroughNamedTemporary(const std::string& path, std::string_view bytes) noexcept;

/// The first line (without "\n" or "\r\n") of a setting file only root can have written:
/// the file is opened once, not through a link, and must be a regular file owned by root
/// and not writable by group or others, in a folder that is owned by root and not writable
/// by group or others. Nothing when the file is missing or fails any of these.
std::optional<std::string> readRootSettingLine(const std::string& path);

/// Every byte of the regular file PATH into BYTES (replaced). The file is opened without
/// blocking (a FIFO without a writer cannot hang the caller) and judged on the open
/// descriptor: a folder gives EISDIR, anything else that is no regular file EINVAL, a file
/// of more than LIMIT bytes EFBIG. Returns 0, or that errno or the one of the step that
/// failed; BYTES is then unspecified.
int readRegularFile(const std::string& path, std::size_t limit, std::string& bytes) noexcept;

} // namespace qvsupport
