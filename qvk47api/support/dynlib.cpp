#include "support/dynlib.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "support/cLibraryLocks.h"
#include "support/driverNotes.h"
#include "support/forkAware.h"
#include "support/xlator/payloadWriter.h"

namespace {

constexpr const char* kSource = "qvdynlib/dynload";

// A library loaded by name stays loaded, and is loaded once: a later load of
// it calls no loader, so that a fork seldom meets a thread inside the loader,
// whose lock a child would find taken for ever (support/cLibraryLocks.h).
// Unloads leave it. By path and flags.
class KeptLibraries {
public:
    constexpr KeptLibraries() noexcept = default;

    void* find(const std::string& path, int32_t flags) {
        const std::lock_guard lock(mutex_);
        if (handles_ == nullptr)
            return nullptr;
        const auto found = handles_->find({path, flags});
        return found != handles_->end() ? found->second : nullptr;
    }
    void keep(const std::string& path, int32_t flags, void* handle) noexcept {
        const std::lock_guard lock(mutex_);
        try {
            if (handles_ == nullptr)
                handles_ = new Handles;
            handles_->emplace(std::make_pair(path, flags), handle);
        } catch (...) {
            // Loaded again next time.
        }
    }
    // Under the lock and once: a thread still inside a look-up at the unload
    // finds the map whole or gone, never freed under it.
    ~KeptLibraries() {
        const std::lock_guard lock(mutex_);
        delete std::exchange(handles_, nullptr);
    }

private:
    using Handles = std::map<std::pair<std::string, int32_t>, void*>;
    // A map a thread of a parent was changing is left to it.
    static void adopt(void* kept, bool heldAtFork) noexcept {
        if (heldAtFork)
            static_cast<KeptLibraries*>(kept)->handles_ = nullptr;
    }
    qvsupport::ForkAwareMutex mutex_{&adopt, this};
    Handles* handles_ = nullptr;
};

// Constant-initialised: libraries are loaded from other statics' constructors.
constinit KeptLibraries gKeptLibraries;

// Raises the code with {"debug": debug, key: value} under "qvdynlib_debug",
// then the loader's message under "internal_error".
void raiseLoaderError(qverr_Status* status, const qverr_ErrorSite* site, const char* debug,
                      const char* key, const char* value, const char* loaderMessage) {
    qvxlator::PayloadWriter::raise(status, -52005, site)
        .beginObject("qvdynlib_debug")
        .string("debug", debug)
        .string(key, value)
        .endObject()
        .beginObject("internal_error")
        .string("api", "dlerror")
        .string("string", loaderMessage)
        .endObject();
}

// Set when this library starts to be finalised (its destructor functions at
// the end of the process, or its unload), before its statics' destructors.
// From then on the loader would run the initialisers of a library already
// finalised again when it is loaded anew (the loader marks it uninitialised
// before its destructors run): a thread still inside a call of the driver at
// the end of the process must not load. Every library of the driver carries a
// note (name "QVDRV", its own type) whose descriptor holds the flag's offset
// from the offset field, so each finds the others' without a symbol.
#define QV_FINALISED_NOTE_TYPE 0x51560002
constexpr std::uint32_t kFinalisedNoteType = QV_FINALISED_NOTE_TYPE;
[[gnu::used]] std::atomic<std::uint32_t> gFinalised asm("qvdynlib_finalised"){0};
#define QV_FINALISED_TEXT2(x) #x
#define QV_FINALISED_TEXT(x) QV_FINALISED_TEXT2(x)
asm(".pushsection .note.qvdrv,\"a\",@note\n"
    ".balign 4\n"
    ".long 6\n" // name size, "QVDRV" and its end
    ".long 8\n" // descriptor size
    ".long " QV_FINALISED_TEXT(QV_FINALISED_NOTE_TYPE) "\n"
    ".asciz \"QVDRV\"\n"
    ".balign 4\n"
    ".quad qvdynlib_finalised - .\n"
    ".popsection\n");
#undef QV_FINALISED_TEXT
#undef QV_FINALISED_TEXT2
#undef QV_FINALISED_NOTE_TYPE

__attribute__((destructor)) void markFinalised() {
    gFinalised.store(1, std::memory_order_seq_cst);
}

// Whether a library of the driver loaded in the process has started to be
// finalised (walks the loaded objects: only on a load that finds nothing kept).
bool driverFinalising() {
    if (gFinalised.load(std::memory_order_seq_cst) != 0)
        return true;
    bool finalising = false;
    qvsupport::forEachDriverNote(kFinalisedNoteType, 8, [&](const char* descriptor) {
        std::int64_t offset = 0;
        std::memcpy(&offset, descriptor, sizeof offset);
        const auto* flag = reinterpret_cast<const std::atomic<std::uint32_t>*>(
            reinterpret_cast<std::uintptr_t>(descriptor) + offset);
        if (flag->load(std::memory_order_seq_cst) != 0)
            finalising = true;
    });
    return finalising;
}

// The handle of the program itself, taken while the library loads (it cannot
// be unloaded): a look-up in the program then opens nothing.
void* const gProgram = dlopen(nullptr, RTLD_NOW);

} // namespace

void* qvdynlib_load(const char* path, int32_t flags, qverr_Status* status) {
    if (status->code < 0) {
        return nullptr;
    }
    const std::string name = path != nullptr ? path : "";
    if (void* kept = gKeptLibraries.find(name, flags))
        return kept;
    static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME,
                                      "qvapalerr_invalidParameter"};
    if (qvsupport::cLibraryLockLost(qvsupport::CLibraryLock::loader)) {
        raiseLoaderError(status, &site, "failed to qvdynlib_load library", "path", path,
                         "refused in a process forked while another thread of its parent was "
                         "inside the loader, whose state it may have left half-changed");
        return nullptr;
    }
    if (driverFinalising()) {
        raiseLoaderError(status, &site, "failed to qvdynlib_load library", "path", path,
                         "refused at the end of the process (or an unload of the driver): the "
                         "loader would run the initialisers of libraries already finalised again");
        return nullptr;
    }
    void* handle = nullptr;
    {
        const qvsupport::InsideCLibrary inside(qvsupport::CLibraryLock::loader);
        handle = dlopen(path, flags | RTLD_NODELETE);
    }
    if (handle != nullptr) {
        gKeptLibraries.keep(name, flags, handle);
        return handle;
    }
    const char* message = dlerror();
    raiseLoaderError(status, &site, "failed to qvdynlib_load library", "path", path, message);
    dlerror();
    return nullptr;
}

void* qvdynlib_getSymbol(void* handle, const char* name, qverr_Status* status) {
    if (status->code < 0) {
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle, name);
    if (address != nullptr) {
        return address;
    }
    static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME,
                                      "qvapalerr_invalidParameter"};
    const char* message = dlerror();
    raiseLoaderError(status, &site, "failed to get symbol", "qvdynlib_symbol", name, message);
    dlerror();
    return nullptr;
}

void* qvdynlib_findInProgram(const char* name) {
    // A look-up changes nothing of the loader's (the C library remakes the
    // loader's lock in a child), so it is not counted: a child of a parent
    // that only looked names up loads as any process does. Only where a load
    // of the parent's may have been left half done is the program's list of
    // libraries not walked.
    if (qvsupport::cLibraryLockLost(qvsupport::CLibraryLock::loader))
        return nullptr;
    void* self = gProgram != nullptr ? gProgram : dlopen(nullptr, RTLD_NOW);
    return self != nullptr ? dlsym(self, name) : nullptr;
}

int qvdynlib_unload(void* /*handle*/) {
    // Kept loaded (see KeptLibraries).
    return 0;
}
