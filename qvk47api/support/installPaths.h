// Installation directories: the path variables the error translator expands,
// and the process-wide registry of standard directories that the relocation
// library may move once at start-up.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/htl.h"
#include "support/status.h"

/// "/var/local/quorv".
void qvsysq_getCommonAppDataDir(qvhtl::String& out, qverr_Status* status);
/// TMPDIR when set (even to the empty text), else "/tmp".
void qvsysq_getTempDir(qvhtl::String& out, qverr_Status* status);
/// The trimmed text of "/etc/quorv/share/share.dir", else "/usr/local/quorv/share".
void qvsysq_getSharedDir(qvhtl::String& out, qverr_Status* status);
/// The shared directory, unless the registry holds qvsysq::kShared32DirKey.
void qvsysq_getShared32Dir(qvhtl::String& out, qverr_Status* status);
/// The registry's "multiarchlibdir" and "datarootdir".
void qvsysq_getMultiarchLibDir(qvhtl::String& out, qverr_Status* status);
void qvsysq_getDataRootDir(qvhtl::String& out, qverr_Status* status);

/// Reads a file whole into `out`, followed by one zero byte (not counted in
/// the content but present in the vector).
void qvsysq_readWholeFile(const char* path, qvhtl::Vector<char>& out, qverr_Status* status);

/// Builds the process-wide registry; run by the library's static initialiser
/// so that relocation happens at load.
void qvsysq_primeInstallDirectories();

namespace qvsupport {
class ForkAwareMutex;
}

namespace qvsysq {

/// Signature of "get_relocated_dir": (key, buffer, buffer size) -> > 0 the
/// buffer holds the directory, 0 keep, < 0 failure.
using RelocateFunction = int (*)(const char* key, char* buffer, int size);

/// Relocation library loaded by name while the registry is built.
inline constexpr const char* kRelocationLibrary = "libqvrelocations.so.0";

/// The standard directory keys with their defaults, in table order.
struct DirectoryDefault {
    const char* key;
    const char* value;
};
extern const DirectoryDefault kDirectoryDefaults[19];

/// The shared directory that the share file SHAREFILE names (its text trimmed), else
/// "/usr/local/quorv/share" when the file cannot be read. The text is kept with the
/// file's identity (qvsupport::FileIdentity): a changed file is read again at once, an
/// unchanged one is not opened.
void sharedDirNamedBy(const char* shareFile, qvhtl::String& out, qverr_Status* status);

/// Test hook: the lock of the share file's text kept.
qvsupport::ForkAwareMutex& shareFileLockForTests() noexcept;

/// Removes trailing white space, zero bytes and '/', then leading white space.
std::string trimSharedDir(const char* text, size_t length);

/// Registry key that, when an entry has it, replaces "_qvShared32Dir" (and
/// with it the errors directories of the translators). Nothing in the libraries
/// adds it and the relocation library is never asked for it: it is the seam
/// through which tests point the translators at error files in the build tree.
inline constexpr const char* kShared32DirKey = "qvshared32dir";

/// Creates one directory level with mode 0700. An existing directory is
/// success (existed set to true); an existing other file is -52013, a missing
/// parent -52006 ("parent not found"), any other failure -52008; each with the
/// errno under "internal_error". Does nothing when the status holds an error.
void makeDirectory(const char* path, qverr_Status* status, bool* existed = nullptr);

class PathRegistry {
public:
    /// Adds the 19 standard keys and relocates them through the relocation
    /// library; a library or symbol that cannot be had keeps the defaults.
    explicit PathRegistry(qverr_Status* status);
    /// As above with another relocation library (a path or a name).
    PathRegistry(const char* relocationLibrary, qverr_Status* status);
    PathRegistry(const PathRegistry&) = delete;
    PathRegistry& operator=(const PathRegistry&) = delete;

    /// The key's current value; -52008 for a key not in the table (compared
    /// byte for byte).
    void lookup(const char* key, qvhtl::String& out, qverr_Status* status) const;
    /// Appends an entry whose default and current value are `value`.
    void add(const char* key, const char* value, qverr_Status* status);
    /// Asks the relocation function for the key's directory.
    void relocate(const char* key, qverr_Status* status);

    size_t size() const noexcept { return entries_.size(); }

private:
    struct Entry {
        qvhtl::String key;
        qvhtl::String defaultValue;
        qvhtl::String current;
    };
    Entry* find(const char* key);
    const Entry* find(const char* key) const;
    bool grow(size_t needed, qverr_Status* status);

    std::vector<Entry> entries_;
    RelocateFunction relocateFunction_ = nullptr;
};

/// The 19 directories as getters that throw qverr::Exception when the
/// registry reports an error.
class SysqWrapper_Linux {
public:
    virtual ~SysqWrapper_Linux() = default;
    virtual std::string getPrefixDir();
    virtual std::string getExecPrefixDir();
    virtual std::string getBinDir();
    virtual std::string getSbinDir();
    virtual std::string getLibDir();
    virtual std::string getLib32Dir();
    virtual std::string getLib64Dir();
    virtual std::string getNativeLibDir();
    virtual std::string getMultiarchLibDir();
    virtual std::string getLibexecDir();
    virtual std::string getSharedStateDir();
    virtual std::string getDataRootDir();
    virtual std::string getDataDir();
    virtual std::string getSysconfDir();
    virtual std::string getLocalStateDir();
    virtual std::string getRunStateDir();
    virtual std::string getIncludeDir();
    virtual std::string getDocDir();
    virtual std::string getInitdDir();
};

} // namespace qvsysq

/// The process-wide registry, built on first use; merges its construction
/// status into `status` on every call.
qvsysq::PathRegistry* qvsysq_getPathRegistry(qverr_Status* status);
