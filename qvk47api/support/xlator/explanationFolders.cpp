#include "support/xlator/explanationFolders.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/exception.h"
#include "support/files.h"
#include "support/forkAware.h"
#include "support/qvapal_status.h"
#include "support/xlator/errorFiles.h"
#include "support/xlator/payloadWriter.h"

namespace {

using qvxlator::ExplanationDefect;
using qvxlator::Explanations;
using qvsupport::fileIdentity;
using Identity = qvsupport::FileIdentity;

// One file of a folder, or the entry whose information could not be read.
struct FolderFile {
    std::string path;
    Identity identity;
    Explanations explanations;
};

// The explanation files of a folder in directory order, up to the first one
// with a defect: the files after it are never reached by a look-up.
struct Folder {
    Identity identity;
    std::vector<FolderFile> files;

    void describe(int32_t code, qvhtl::BasicString<char>& output, qverr_Status* status) const {
        describeUpTo(files.size(), code, output, status);
    }

    // Whether one of its files explains a code at all.
    bool holdsTexts() const noexcept {
        for (const FolderFile& file : files) {
            if (!file.explanations.texts.empty()) {
                return true;
            }
        }
        return false;
    }

    // As describe, when the folder and the files a look-up of CODE reads
    // (those up to the one that answers) are still the ones read; false, and
    // nothing written, when one of them changed. A file after the one that
    // answers changes no answer.
    bool describeIfCurrent(const Identity& now, int32_t code, qvhtl::BasicString<char>& output,
                           qverr_Status* status) const {
        if (now != identity) {
            return false;
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FolderFile& file = files[i];
            if (fileIdentity(file.path.c_str()) != file.identity) {
                return false;
            }
            if (file.explanations.texts.count(code) != 0 ||
                file.explanations.defect.kind != ExplanationDefect::Kind::None) {
                describeUpTo(i + 1, code, output, status);
                return true;
            }
        }
        return true;
    }

private:
    void describeUpTo(std::size_t end, int32_t code, qvhtl::BasicString<char>& output,
                      qverr_Status* status) const {
        for (std::size_t i = 0; i < end; ++i) {
            const FolderFile& file = files[i];
            const auto found = file.explanations.texts.find(code);
            if (found != file.explanations.texts.end()) {
                output.assignRange(found->second.data(), found->second.size(), status);
                return;
            }
            if (file.explanations.defect.kind != ExplanationDefect::Kind::None) {
                file.explanations.defect.raise(status);
                return;
            }
        }
    }
};

// An open that failed for want of descriptors or memory says nothing about
// the file: such a reading is used once and not kept.
bool isShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

void raiseNotOpened(const char* directory, int error, qverr_Status* status) {
    qvxlator::PayloadWriter::raise(status, qvapalerr_resourceNotFound,
                                   QVERR_SITE(qvapalerr_resourceNotFound))
        .errnoError(error)
        .beginObject("qvxlator_debug")
        .string("debug", "open dir failed")
        .string("path", directory)
        .endObject();
}

// Reads the folder; null with the failure in status. complete is false when a
// file could not be opened for a passing reason.
std::shared_ptr<const Folder> load(const char* directory, const Identity& identity, bool& complete,
                                   qverr_Status* status) {
    complete = true;
    auto folder = std::make_shared<Folder>();
    folder->identity = identity;
    auto it = std::make_unique<qvxlator_DirIterator>();
    auto file = std::make_unique<qvxlator_FileRecord>();
    if (qvxlator_dirOpen(it.get(), directory) != 0) {
        raiseNotOpened(directory, errno, status);
        return nullptr;
    }
    struct Closer {
        qvxlator_DirIterator* it;
        ~Closer() { qvxlator_dirClose(it); }
    } closer{it.get()};

    for (; it->hasEntries && it->entry != nullptr; qvxlator_dirNext(it.get())) {
        if (qvxlator_dirReadFile(it.get(), file.get()) != 0) {
            const int error = errno;
            FolderFile entry;
            entry.path = std::string(directory) + "/" + it->entry->d_name;
            entry.identity = fileIdentity(entry.path.c_str());
            entry.explanations.defect = {ExplanationDefect::Kind::NoFileInformation, error,
                                         directory};
            folder->files.push_back(std::move(entry));
            break;
        }
        if (!file->isRegularFile ||
            (std::strcmp(file->extension, "txt") != 0 && std::strcmp(file->extension, "err") != 0)) {
            continue;
        }
        FolderFile entry;
        entry.path = file->path;
        entry.identity = fileIdentity(file->info);
        if (!qvxlator::readExplanations(file->path, entry.explanations, status)) {
            return nullptr;
        }
        const ExplanationDefect& defect = entry.explanations.defect;
        if (defect.kind == ExplanationDefect::Kind::NotOpened && isShortage(defect.value)) {
            complete = false;
        }
        const bool last = defect.kind != ExplanationDefect::Kind::None;
        folder->files.push_back(std::move(entry));
        if (last) {
            break;
        }
    }
    return folder;
}

using Folders = std::unordered_map<std::string, std::shared_ptr<const Folder>>;

// The folders read so far, by the path they were asked for. The lock is held
// only to find or store an entry.
class FolderCache {
public:
    FolderCache() = default;
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;
    ~FolderCache() { delete folders_; }

    std::shared_ptr<const Folder> find(const std::string& directory) {
        const std::lock_guard guard(mutex_);
        if (folders_ == nullptr) {
            return nullptr;
        }
        const auto found = folders_->find(directory);
        return found != folders_->end() ? found->second : nullptr;
    }

    void keep(const std::string& directory, std::shared_ptr<const Folder> folder) {
        const std::lock_guard guard(mutex_);
        if (folders_ == nullptr) {
            folders_ = new Folders;
        }
        (*folders_)[directory] = std::move(folder);
    }

    void forget(const std::string& directory) {
        const std::lock_guard guard(mutex_);
        if (folders_ != nullptr) {
            folders_->erase(directory);
        }
    }

    qvsupport::ForkAwareMutex& lock() noexcept { return mutex_; }

private:
    // A forked child whose parent's thread was changing the cache starts
    // from none (that thread's map is left to it).
    static void adopt(void* cache, bool heldAtFork) noexcept {
        if (heldAtFork)
            static_cast<FolderCache*>(cache)->folders_ = nullptr;
    }

    qvsupport::ForkAwareMutex mutex_{&adopt, this};
    Folders* folders_ = nullptr;
};

constinit FolderCache gFolders;

} // namespace

qvsupport::ForkAwareMutex& qvxlator::explanationFoldersLockForTests() noexcept {
    return gFolders.lock();
}

void qvxlator::describeFromFolder(const char* directory, int32_t code,
                                  qvhtl::BasicString<char>& output, qverr_Status* status,
                                  bool* holdsTexts) {
    describeFromFolder(directory, fileIdentity(directory), code, output, status, holdsTexts);
}

void qvxlator::describeFromFolder(const char* directory, const qvsupport::FileIdentity& now,
                                  int32_t code, qvhtl::BasicString<char>& output,
                                  qverr_Status* status, bool* holdsTexts) {
    bool held = false;
    if (holdsTexts == nullptr) {
        holdsTexts = &held;
    }
    *holdsTexts = false;
    if (status->code < 0) {
        return;
    }
    try {
        const std::string key = directory != nullptr ? directory : "";
        const std::shared_ptr<const Folder> kept = gFolders.find(key);
        if (kept != nullptr && kept->describeIfCurrent(now, code, output, status)) {
            *holdsTexts = kept->holdsTexts();
            return;
        }

        qverr::ScopedStatus local;
        bool complete = true;
        std::shared_ptr<const Folder> fresh;
        if (now.error == ENOENT && directory != nullptr && *directory != '\0') {
            // A folder that is not there cannot be opened either (which
            // says ENOENT for any folder it cannot open): said as it would.
            raiseNotOpened(directory, ENOENT, local.get());
        } else {
            fresh = load(directory, now, complete, local.get());
        }
        if (fresh != nullptr && complete) {
            gFolders.keep(key, fresh);
        } else if (kept != nullptr && now.error == 0) {
            // The folder is still there but could not be read now: what was
            // read of it before answers.
            kept->describe(code, output, status);
            *holdsTexts = kept->holdsTexts();
            return;
        } else if (fresh == nullptr && kept != nullptr) {
            gFolders.forget(key);
        }
        if (fresh != nullptr) {
            fresh->describe(code, output, status);
            *holdsTexts = fresh->holdsTexts();
        }
        qverr_Status_merge(status, local.get(), nullptr);
    } catch (const std::bad_alloc&) {
        qvhtl::detail::raiseMemoryFull(status);
    }
}
