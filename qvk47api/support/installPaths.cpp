/*
 * Answers where the product's directories are, from fixed text, the environment, a share file and
 * a registry of standard keys. The shared directory comes from a small text file whose trimmed
 * content is kept in memory together with the file's identity, so an unchanged file is not opened
 * again. The registry starts from a table of defaults, and while it is built a relocation library
 * may replace the values. It is a process-wide object made once at load, and its construction
 * status is merged into the caller's status at each access. Functions report through that status
 * and mostly return at once when it already holds an error.
 */
#include "support/installPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <pthread.h>
#include <sys/stat.h>

#include "support/dynlib.h"
#include "support/exception.h"
#include "support/files.h"
#include "support/forkAware.h"
#include "support/json.h"
#include "support/qvapal_status.h"
#include "support/xlator/payloadWriter.h"

namespace qvsysq {

// Row order is the order in which the registry adds and then relocates the keys. The rows are
// plain literals, so the table is ready before primedAtLoad builds the registry during dynamic
// initialisation.
const DirectoryDefault kDirectoryDefaults[19] = {
    {"prefixdir", "/usr"},
    {"execprefixdir", "/usr"},
    {"bindir", "/usr/bin"},
    {"sbindir", "/usr/sbin"},
    {"libdir", "/usr/lib"},
    {"lib32dir", "/usr/lib"},
    {"lib64dir", "/usr/lib64"},
    {"nativelibdir", "/usr/lib64"},
    {"multiarchlibdir", "/usr/lib/x86_64-linux-gnu"},
    {"libexecdir", "/usr/libexec"},
    {"sharedstatedir", "/var/lib"},
    {"datarootdir", "/usr/share"},
    {"datadir", "/usr/share"},
    {"sysconfdir", "/etc"},
    {"localstatedir", "/var"},
    {"runstatedir", "/var/run"},
    {"includedir", "/usr/include"},
    {"docdir", "/usr/share/doc"},
    {"initddir", "/etc/init.d"},
};

} // namespace qvsysq

namespace {

constexpr const char* kSource = "qvsysq/stdpath_util";
constexpr const char* kShareFile = "/etc/quorv/share/share.dir";
constexpr const char* kSharedFallback = "/usr/local/quorv/share";
constexpr int kRelocationBufferSize = 255;

// Only negative codes stop the work; zero and positive codes let it go on.
bool failed(const qverr_Status* status) { return status->code < 0; }

// Compares against the six characters directly, so the answer does not depend on the locale and a
// negative char needs no cast, as it would with std::isspace.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The errno value comes in as an argument because callers must save it before other calls can
// change it. A null fileSize or readCount leaves that field out of the payload; only the
// short-read report passes them.
void raiseFileError(qverr_Status* status, int32_t code, const qverr_ErrorSite* site, int error,
                    const char* desc, const char* path, const uint64_t* fileSize,
                    const uint64_t* readCount) {
    qvxlator::PayloadWriter w = qvxlator::PayloadWriter::raise(status, code, site);
    w.errnoError(error).beginObject("qvsysq_debug").string("desc", desc);
    if (fileSize != nullptr) {
        w.uint64("fileSize", *fileSize);
    }
    if (readCount != nullptr) {
        w.uint64("fread_return", *readCount);
    }
    w.string("filename", path).endObject();
}

void assign(qvhtl::String& out, const char* text, qverr_Status* status) {
    out.assign(text, status);
}

void sharedDir(qvhtl::String& out, qverr_Status* status) {
    qvsysq::sharedDirNamedBy(kShareFile, out, status);
}

// The share file's trimmed text with the identity the file had when it was
// read. The shared directory is asked for at every error look-up: while the
// file stays the same, the answer needs no file descriptor.
struct ShareFileText {
    // Part of the match together with the identity, because sharedDirNamedBy may be called with
    // different share files.
    std::string path;
    qvsupport::FileIdentity identity;
    std::string text;
};

// Holds one text at a time, so a second share file displaces the first. Readers get a shared
// pointer to a const object, and a text being copied out stays alive even if another thread
// replaces it meanwhile.
class KeptShareFile {
public:
    // Only the pointer is copied under the lock; comparing and copying the text happen after it is
    // released.
    std::shared_ptr<const ShareFileText> find() {
        const std::lock_guard guard(mutex_);
        return kept_;
    }
    void keep(std::shared_ptr<const ShareFileText> text) {
        const std::lock_guard guard(mutex_);
        kept_ = std::move(text);
    }
    qvsupport::ForkAwareMutex& lock() noexcept { return mutex_; }

private:
    // A forked child whose parent's thread was replacing the text reads the
    // file again (that thread's pointer is left to it).
    static void adopt(void* kept, bool heldAtFork) noexcept {
        // Constructs a new empty pointer over the old one without running its destructor, since
        // the old one may be half written. If the lock was free at the fork, the text is intact
        // and the child goes on using it.
        if (heldAtFork)
            new (&static_cast<KeptShareFile*>(kept)->kept_) std::shared_ptr<const ShareFileText>;
    }

    // The mutex hands this address back to adopt, so the object has to stay where it was
    // constructed.
    qvsupport::ForkAwareMutex mutex_{&adopt, this};
    std::shared_ptr<const ShareFileText> kept_;
};

// Constant initialisation makes the object usable from static initialisers of other files,
// whatever order they run in.
constinit KeptShareFile gShareFile;

// Fetching the registry merges its construction status into the caller's. If that leaves an error,
// lookup returns at once and out keeps its old content.
void registryValue(const char* key, qvhtl::String& out, qverr_Status* status) {
    if (failed(status)) {
        return;
    }
    qvsysq::PathRegistry* registry = qvsysq_getPathRegistry(status);
    registry->lookup(key, out, status);
}

} // namespace

// Measures the file by seeking to its end, then reads at most that many bytes and appends them to
// out, which is not cleared first. Bytes added to the file after the measurement are ignored; a
// file that shrinks meanwhile ends in the short-read error. After an error out may hold part of
// the content.
void qvsysq_readWholeFile(const char* path, qvhtl::Vector<char>& out, qverr_Status* status) {
    if (failed(status)) {
        return;
    }
    // Close-on-exec ("e"): a program another thread starts keeps none of it.
    std::FILE* file = std::fopen(path, "rbe");
    if (file == nullptr) {
        // Saved first, because building the error payload may change errno.
        int error = errno;
        static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME,
                                          "qvapalerr_resourceNotFound"};
        raiseFileError(status, static_cast<int32_t>(qvapalerr_resourceNotFound), &site, error,
                       "error opening file", path, nullptr, nullptr);
        return;
    }
    static const qverr_ErrorSite readSite{kSource, __LINE__, QV_COMPONENT_NAME,
                                          "qvapalerr_osFault"};
    // A size that cannot be found is a read failure, not an empty file.
    long end = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        end = std::ftell(file);
    }
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        int error = errno;
        raiseFileError(status, static_cast<int32_t>(qvapalerr_osFault), &readSite, error,
                       "failed to find the size of file", path, nullptr, nullptr);
        std::fclose(file);
        return;
    }
    const uint64_t size = static_cast<uint64_t>(end);
    uint64_t total = 0;
    char chunk[4096];
    int error = 0;
    // A failed insertion sets the status and ends the loop too, so no more is read once memory
    // runs out.
    while (total < size && !failed(status)) {
        // Limits the last request to what remains: a size of 10000 is asked for as 4096, 4096 and
        // 1808 bytes.
        size_t wanted = size - total < sizeof chunk ? static_cast<size_t>(size - total) : sizeof chunk;
        size_t n = std::fread(chunk, 1, wanted, file);
        // A short but non-zero count just leads to another turn; only a count of zero, meaning end
        // of file or a read error, stops the loop.
        if (n == 0) {
            error = errno;
            break;
        }
        out.insertRange(out.end(), chunk, chunk + n, status);
        total += n;
    }
    // Skipped when an insertion has already failed, so that first error is kept.
    if (!failed(status) && total < size) {
        raiseFileError(status, static_cast<int32_t>(qvapalerr_osFault), &readSite, error,
                       "didn't read full content of file", path, &size, &total);
    }
    const char zero = '\0';
    out.insertRange(out.end(), &zero, &zero + 1, status);
    std::fclose(file);
}

void qvsysq_getCommonAppDataDir(qvhtl::String& out, qverr_Status* status) {
    assign(out, "/var/local/quorv", status);
}

void qvsysq_getTempDir(qvhtl::String& out, qverr_Status* status) {
    const char* value = std::getenv("TMPDIR");
    assign(out, value != nullptr ? value : "/tmp", status);
}

void qvsysq_getSharedDir(qvhtl::String& out, qverr_Status* status) { sharedDir(out, status); }

// Asks the registry with a local status, because a missing key is the normal case here and its
// error must not reach the caller. Any failure of that attempt, including one from the registry's
// construction, leads to the shared directory instead.
void qvsysq_getShared32Dir(qvhtl::String& out, qverr_Status* status) {
    if (failed(status)) {
        return;
    }
    qverr_Status local;
    qverr_Status_init(&local);
    qvsysq_getPathRegistry(&local)->lookup(qvsysq::kShared32DirKey, out, &local);
    const bool replaced = !failed(&local);
    qverr_Status_release(&local);
    if (!replaced) {
        sharedDir(out, status);
    }
}

void qvsysq_getMultiarchLibDir(qvhtl::String& out, qverr_Status* status) {
    registryValue("multiarchlibdir", out, status);
}

void qvsysq_getDataRootDir(qvhtl::String& out, qverr_Status* status) {
    registryValue("datarootdir", out, status);
}

namespace qvsysq {

qvsupport::ForkAwareMutex& shareFileLockForTests() noexcept { return gShareFile.lock(); }

void sharedDirNamedBy(const char* shareFile, qvhtl::String& out, qverr_Status* status) {
    if (failed(status)) {
        return;
    }
    try {
        // Taken before the file is read. If the file changes between the two steps, the new text
        // is kept under the old identity, the next call finds a mismatch and reads again. Taken
        // afterwards, an old text could be kept as current.
        const qvsupport::FileIdentity now = qvsupport::fileIdentity(shareFile);
        // The fallback is not kept, so a share file created later is noticed at the next call.
        if (now.error != 0) {
            assign(out, kSharedFallback, status);
            return;
        }
        const std::shared_ptr<const ShareFileText> kept = gShareFile.find();
        if (kept != nullptr && kept->path == shareFile && kept->identity == now) {
            out.assignRange(kept->text.data(), kept->text.size(), status);
            return;
        }
        // A local status turns a failed read into the fallback directory instead of an error for
        // the caller.
        qverr_Status local;
        qverr_Status_init(&local);
        qvhtl::Vector<char> content;
        qvsysq_readWholeFile(shareFile, content, &local);
        const bool readable = !failed(&local);
        qverr_Status_release(&local);
        if (!readable) {
            assign(out, kSharedFallback, status);
            return;
        }
        // The vector's last element is the zero byte that the reader appends, and the trimming
        // removes it with the line end. A file with nothing but white space gives an empty text,
        // not the fallback.
        auto read = std::make_shared<ShareFileText>(
            ShareFileText{shareFile, now, trimSharedDir(content.data(), content.size())});
        // Must come before keep, which takes the pointer over and leaves read empty.
        out.assignRange(read->text.data(), read->text.size(), status);
        gShareFile.keep(std::move(read));
    } catch (const std::bad_alloc&) {
        // The standard strings and make_shared report lack of memory by throwing; it is turned
        // into a status here.
        qvhtl::detail::raiseMemoryFull(status);
    }
}

// The trailing characters may come in any mix: " /opt/x/ \n" loses the line end, the space and the
// slash, then the leading space, and gives "/opt/x". A lone "/" becomes empty. Zero bytes inside
// the text stay.
std::string trimSharedDir(const char* text, size_t length) {
    size_t end = length;
    while (end > 0 && (isSpace(text[end - 1]) || text[end - 1] == '\0' || text[end - 1] == '/')) {
        --end;
    }
    size_t begin = 0;
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    return std::string(text + begin, end - begin);
}

// Tries mkdir first and looks at the path only on failure, so when two processes create the same
// directory at once, the later one finds it existing and also succeeds.
void makeDirectory(const char* path, qverr_Status* status, bool* existed) {
    if (failed(status)) {
        return;
    }
    if (::mkdir(path, 0700) == 0) {
        if (existed != nullptr) {
            *existed = false;
        }
        return;
    }
    // Saved because stat below may overwrite errno, and the payload should carry the mkdir error.
    const int error = errno;
    if (error == EEXIST) {
        struct stat info;
        if (::stat(path, &info) != 0) {
            return; // vanished again: nothing to report, nothing known
        }
        // stat follows symbolic links, so a link to a directory counts as a directory.
        if (S_ISDIR(info.st_mode)) {
            if (existed != nullptr) {
                *existed = true;
            }
            return;
        }
        static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME,
                                          "qvapalerr_objectNameCollision"};
        qvxlator::PayloadWriter::raise(status, static_cast<int32_t>(qvapalerr_alreadyExists), &site)
            .errnoError(error)
            .beginObject("qvsysq_debug")
            .string("desc", "path exist but not a dir")
            .string("path", path)
            .endObject();
    } else if (error == ENOENT) {
        static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME,
                                          "qvapalerr_resourceNotFound"};
        qvxlator::PayloadWriter::raise(status, static_cast<int32_t>(qvapalerr_resourceNotFound),
                                       &site)
            .errnoError(error)
            .beginObject("qvsysq_debug")
            .string("desc", "parent not found")
            .endObject();
    } else {
        static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME,
                                          "qvapalerr_osFault"};
        qvxlator::PayloadWriter::raise(status, static_cast<int32_t>(qvapalerr_osFault), &site)
            .errnoError(error)
            .beginObject("qvsysq_debug")
            .string("desc", "mkdir failed")
            .string("path", path)
            .endObject();
    }
}

PathRegistry::PathRegistry(qverr_Status* status) : PathRegistry(kRelocationLibrary, status) {}

// Adds the defaults first so that relocation has entries to overwrite. A library or symbol that
// cannot be had only sets the local status and the defaults stand, whereas a negative answer for a
// key goes into the caller's status. After such an error relocate returns at once, so the
// remaining keys keep their defaults.
PathRegistry::PathRegistry(const char* relocationLibrary, qverr_Status* status) {
    for (const DirectoryDefault& d : kDirectoryDefaults) {
        add(d.key, d.value, status);
    }
    qverr_Status local;
    qverr_Status_init(&local);
    void* library = qvdynlib_load(relocationLibrary, qvdynlib_kImmediateGlobal, &local);
    relocateFunction_ = reinterpret_cast<RelocateFunction>(
        qvdynlib_getSymbol(library, "get_relocated_dir", &local));
    const bool usable = !failed(&local);
    qverr_Status_release(&local);
    if (usable) {
        for (const DirectoryDefault& d : kDirectoryDefaults) {
            relocate(d.key, status);
        }
    }
    // Cleared before the unload, since the pointer would otherwise lead into unmapped code. From
    // then on relocate does nothing.
    relocateFunction_ = nullptr;
    if (library != nullptr) {
        qvdynlib_unload(library);
    }
}

// Returns the first match; add does not check for duplicates, so a second entry with the same key
// is never found. The pointer holds only until entries_ next reallocates.
PathRegistry::Entry* PathRegistry::find(const char* key) {
    for (Entry& e : entries_) {
        if (std::strcmp(e.key.c_str(), key) == 0) {
            return &e;
        }
    }
    return nullptr;
}

const PathRegistry::Entry* PathRegistry::find(const char* key) const {
    return const_cast<PathRegistry*>(this)->find(key);
}

// Reserves room ahead of push_back, so that an allocation failure is caught here and becomes a
// status. Capacity grows by half with a minimum of 8: from 0 to 8, then 12, 18 and 27 if reserve
// grants just what is asked.
bool PathRegistry::grow(size_t needed, qverr_Status* status) {
    if (needed <= entries_.capacity()) {
        return true;
    }
    size_t capacity = entries_.capacity();
    size_t grown = capacity + capacity / 2;
    size_t target = grown < 8 ? 8 : grown;
    if (target < needed) {
        target = needed;
    }
    try {
        entries_.reserve(target);
    } catch (const std::exception&) {
        qvhtl::detail::raiseMemoryFull(status);
        return false;
    }
    return true;
}

// Fills the entry completely before appending it, so a failed copy leaves the registry as it was.
void PathRegistry::add(const char* key, const char* value, qverr_Status* status) {
    if (failed(status) || !grow(entries_.size() + 1, status)) {
        return;
    }
    Entry entry;
    entry.key.assign(key, status);
    entry.defaultValue.assign(value, status);
    entry.current.assign(value, status);
    if (!failed(status)) {
        entries_.push_back(std::move(entry));
    }
}

void PathRegistry::lookup(const char* key, qvhtl::String& out, qverr_Status* status) const {
    if (failed(status)) {
        return;
    }
    const Entry* entry = find(key);
    if (entry == nullptr) {
        qverr_Status_setCode(status, static_cast<int32_t>(qvapalerr_osFault));
        return;
    }
    out.assignRange(entry->current.c_str(), entry->current.size(), status);
}

// A positive result replaces the current value and leaves defaultValue alone, zero changes
// nothing, and a negative one becomes an error.
void PathRegistry::relocate(const char* key, qverr_Status* status) {
    if (failed(status) || relocateFunction_ == nullptr) {
        return;
    }
    // One byte beyond what the library may fill stays zero, so its answer is
    // terminated even when it fills the whole buffer.
    nQVAPALS100::tStatus allocation;
    unsigned char* buffer = qvapal_newArray(kRelocationBufferSize + 1, allocation);
    if (buffer == nullptr) {
        qvhtl::detail::raiseMemoryFull(status);
        return;
    }
    std::memset(buffer, 0, kRelocationBufferSize + 1);
    char* text = reinterpret_cast<char*>(buffer);
    int result = relocateFunction_(key, text, kRelocationBufferSize);
    if (result > 0) {
        // The text is copied into the entry, because the buffer is freed below. A key without an
        // entry gets one, with the answer also as its default.
        if (Entry* entry = find(key)) {
            entry->current.assign(text, status);
        } else {
            add(key, text, status);
        }
    } else if (result < 0) {
        static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME,
                                          "qvapalerr_resourceNotFound"};
        qverr_Status_setCodeWithConstant(status, static_cast<int32_t>(qvapalerr_resourceNotFound),
                                         &site, nullptr);
    }
    delete[] buffer;
}

namespace {

// Bridges from status to exception for the getters below. The string is built before the check,
// but on an error the throw discards it.
std::string registryDirectory(const char* key) {
    qverr_Status status;
    qverr_Status_init(&status);
    qvhtl::String keyText;
    keyText.assign(key, &status);
    qvhtl::String value;
    PathRegistry* registry = qvsysq_getPathRegistry(&status);
    registry->lookup(keyText.c_str(), value, &status);
    std::string result(value.c_str(), value.size());
    qverr::throwIfError(&status);
    return result;
}

} // namespace

// The key in each getter must match a row of kDirectoryDefaults byte for byte; with an unknown key
// lookup sets an error and the getter throws.
std::string SysqWrapper_Linux::getPrefixDir() { return registryDirectory("prefixdir"); }
std::string SysqWrapper_Linux::getExecPrefixDir() { return registryDirectory("execprefixdir"); }
std::string SysqWrapper_Linux::getBinDir() { return registryDirectory("bindir"); }
std::string SysqWrapper_Linux::getSbinDir() { return registryDirectory("sbindir"); }
std::string SysqWrapper_Linux::getLibDir() { return registryDirectory("libdir"); }
std::string SysqWrapper_Linux::getLib32Dir() { return registryDirectory("lib32dir"); }
std::string SysqWrapper_Linux::getLib64Dir() { return registryDirectory("lib64dir"); }
std::string SysqWrapper_Linux::getNativeLibDir() { return registryDirectory("nativelibdir"); }
std::string SysqWrapper_Linux::getMultiarchLibDir() { return registryDirectory("multiarchlibdir"); }
std::string SysqWrapper_Linux::getLibexecDir() { return registryDirectory("libexecdir"); }
std::string SysqWrapper_Linux::getSharedStateDir() { return registryDirectory("sharedstatedir"); }
std::string SysqWrapper_Linux::getDataRootDir() { return registryDirectory("datarootdir"); }
std::string SysqWrapper_Linux::getDataDir() { return registryDirectory("datadir"); }
std::string SysqWrapper_Linux::getSysconfDir() { return registryDirectory("sysconfdir"); }
std::string SysqWrapper_Linux::getLocalStateDir() { return registryDirectory("localstatedir"); }
std::string SysqWrapper_Linux::getRunStateDir() { return registryDirectory("runstatedir"); }
std::string SysqWrapper_Linux::getIncludeDir() { return registryDirectory("includedir"); }
std::string SysqWrapper_Linux::getDocDir() { return registryDirectory("docdir"); }
std::string SysqWrapper_Linux::getInitdDir() { return registryDirectory("initddir"); }

} // namespace qvsysq

namespace {

// Keeps the construction status beside the registry, so an error from start-up can still be
// reported at later accesses.
struct GlobalRegistry {
    GlobalRegistry() : status(initial()), registry(&status) {}
    ~GlobalRegistry() { qverr_Status_release(&status); }
    // Returns a ready status by value, because the registry's constructor already uses it within
    // the initialiser list, before the constructor body runs.
    static qverr_Status initial() {
        qverr_Status s;
        qverr_Status_init(&s);
        return s;
    }
    // Must stay declared before registry: members are initialised in declaration order, and the
    // registry writes to this status while it is built.
    qverr_Status status;
    qvsysq::PathRegistry registry;
};

// A function-local static is built on first use, by one thread while others wait, so a static
// initialiser that asks early still gets a complete registry.
GlobalRegistry& globalRegistry() {
    static GlobalRegistry instance;
    return instance;
}

// Relocation happens when the library is loaded.
const bool primedAtLoad = (qvsysq_primeInstallDirectories(), true);

} // namespace

// The registry takes no lock of its own, so code that adds entries through this pointer must not
// overlap with look-ups in other threads.
qvsysq::PathRegistry* qvsysq_getPathRegistry(qverr_Status* status) {
    GlobalRegistry& global = globalRegistry();
    qverr_Status_merge(status, &global.status, nullptr);
    return &global.registry;
}

// Only the construction matters here. Releasing the local status loses no error, as the global one
// keeps it and later callers receive it.
void qvsysq_primeInstallDirectories() {
    qverr_Status local;
    qverr_Status_init(&local);
    qvsysq_getPathRegistry(&local);
    qverr_Status_release(&local);
}
