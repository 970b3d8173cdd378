#include "qvxlatorclient/KeptTranslators.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "qvxlatorclient/ManagerLibrary.h"
#include "support/atUnload.h"
#include "support/dynlib.h"
#include "support/forkAware.h"
#include "support/htl.h"
#include "support/status.h"
#include "support/xlator/luaHost.h"

namespace qvxlator {

struct KeptTranslators::Kept {
    const qvxlator_Registration* node; // null: the manager's
    char* name;                        // the manager's name (owned); null for registered ones
    qvxlator_Translator* translator;
    bool lent;
    bool once; // made for one loan: released when given back
};

namespace {

bool failed(const qverr_Status* status) { return status->code < 0; }

} // namespace

// Every thread's kept translators and the manager library, for one copy of
// the client (one per library).
struct Keepers {
    Keepers() noexcept {
        keyMade = pthread_key_create(&key, &Keepers::threadEnded) == 0;
        // The manager library is loaded while this library loads, and stays
        // (support/dynlib.h): a child forked while another thread of its
        // parent was inside the loader refuses loads, and its texts would go
        // without the manager's translators. One installed later is loaded at
        // the first text that asks for it.
        qverr::ScopedStatus status;
        static_cast<void>(qvdynlib_load(QVXLATORMGR_LIBRARY, RTLD_NOW, status.get()));
    }
    Keepers(const Keepers&) = delete;
    Keepers& operator=(const Keepers&) = delete;

    // The library is unloaded (or the process ends): no thread keeps anything
    // from now on. The manager's objects went before (releaseManagerObjects,
    // which runs first); a thread inside a translation keeps what it holds.
    ~Keepers() {
        closing.store(true);
        ManagerLibrary unused;
        {
            const std::lock_guard lock(mutex);
            releaseOnClose(unused);
        }
        // Outside the lock: the loader's calls run under a lock of their own.
        unused.unload();
    }

    void releaseOnClose(ManagerLibrary& unused) noexcept {
        if (keyMade) {
            pthread_key_delete(key);
        }
        for (KeptTranslators** at = &all; *at != nullptr;) {
            KeptTranslators* keeper = *at;
            if (keeper->release(false, true) && !keeper->holdsManagerObjects()) {
                *at = keeper->next_;
                delete keeper;
            } else {
                at = &keeper->next_;
            }
        }
        if (!anyHoldsManagerObjects()) {
            unused = manager.take();
        }
    }

    bool anyHoldsManagerObjects() const noexcept {
        for (const KeptTranslators* k = all; k != nullptr; k = k->next_) {
            if (k->holdsManagerObjects()) {
                return true;
            }
        }
        return false;
    }

    void link(KeptTranslators* keeper) noexcept {
        keeper->next_ = all;
        all = keeper;
    }

    bool unlink(KeptTranslators* keeper) noexcept {
        for (KeptTranslators** at = &all; *at != nullptr; at = &(*at)->next_) {
            if (*at == keeper) {
                *at = keeper->next_;
                keeper->next_ = nullptr;
                return true;
            }
        }
        return false;
    }

    static void threadEnded(void* keeper);
    static void releaseManagerObjects(void*);
    static void adopt(void* keepers, bool heldAtFork) noexcept;
    void releaseAll() noexcept;

    // The list, the manager library and every call into the manager. A child
    // forked while a thread of its parent held it takes it over.
    qvsupport::ForkAwareMutex mutex{&adopt, this};
    pthread_key_t key{};
    bool keyMade = false;
    std::atomic<bool> closing{false};
    // Every thread's keeper in this process; a keeper of another process (by
    // its fork generation) is a parent's.
    KeptTranslators* all = nullptr;
    // A forked child's inheritance: every keeper of the parent, never used.
    KeptTranslators* abandoned = nullptr;
    ManagerLibrary manager;
    // The manager was loaded and no handler releases its objects yet.
    bool exitHandlerPending = false;
};

namespace {

Keepers gKeepers;

} // namespace

// A forked child starts with no keeper: the parent's (its other threads' ones
// and the forking thread's) are never used again, whatever a thread of the
// parent was doing with them (linking one is two stores, either way whole).
void Keepers::adopt(void* keepers, bool) noexcept {
    auto& self = *static_cast<Keepers*>(keepers);
    // Kept where they can be reached, never used again.
    if (self.all != nullptr) {
        KeptTranslators* last = self.all;
        while (last->next_ != nullptr) {
            last = last->next_;
        }
        last->next_ = self.abandoned;
        self.abandoned = self.all;
        self.all = nullptr;
    }
}

void Keepers::threadEnded(void* keeper) {
    auto* k = static_cast<KeptTranslators*>(keeper);
    const std::lock_guard lock(gKeepers.mutex);
    // A parent's (this is a forked child) stays as it is.
    if (k->generation_ == qvsupport::forkGeneration() && gKeepers.unlink(k)) {
        k->release(true, true);
        delete k;
    }
}

// Registered (at unload) after the manager's first session, so that at the end
// of the process it runs before the manager library tears its own state
// down, and at the unload of this library before the keepers go.
void Keepers::releaseManagerObjects(void*) {
    ManagerLibrary unused;
    {
        const std::lock_guard lock(gKeepers.mutex);
        for (KeptTranslators* k = gKeepers.all; k != nullptr; k = k->next_) {
            k->release(true, false);
        }
        if (!gKeepers.anyHoldsManagerObjects()) {
            unused = gKeepers.manager.take();
        }
    }
    unused.unload();
}

void Keepers::releaseAll() noexcept {
    ManagerLibrary unused;
    {
        const std::lock_guard lock(mutex);
        for (KeptTranslators* k = all; k != nullptr; k = k->next_) {
            k->release(true, true);
        }
        if (!anyHoldsManagerObjects()) {
            unused = manager.take();
        }
    }
    unused.unload();
}

qvsupport::ForkAwareMutex& KeptTranslators::keepersLockForTests() noexcept {
    return gKeepers.mutex;
}

KeptTranslators::KeptTranslators(unsigned generation) noexcept : generation_(generation) {}

KeptTranslators::~KeptTranslators() { std::free(kept_); }

KeptTranslators* KeptTranslators::ofThisThread() noexcept {
    if (!gKeepers.keyMade || gKeepers.closing.load()) {
        return nullptr;
    }
    auto* keeper = static_cast<KeptTranslators*>(pthread_getspecific(gKeepers.key));
    const unsigned generation = qvsupport::forkGeneration();
    if (keeper != nullptr && keeper->generation_ == generation) {
        return keeper;
    }
    // The thread's first translation, or its first in a forked child, where
    // what the parent kept is left as it is.
    keeper = new (std::nothrow) KeptTranslators(generation);
    if (keeper == nullptr) {
        return nullptr;
    }
    if (pthread_setspecific(gKeepers.key, keeper) != 0) {
        delete keeper;
        return nullptr;
    }
    const std::lock_guard lock(gKeepers.mutex);
    gKeepers.link(keeper);
    return keeper;
}

qvxlator_Translator* KeptTranslators::lendRegistered(qvxlator_Registration& node,
                                                     qverr_Status* status) noexcept {
    if (failed(status)) {
        return nullptr;
    }
    bool once = false;
    for (int i = 0; i < count_; ++i) {
        Kept& k = kept_[i];
        if (k.node == &node && !k.once) {
            if (!k.lent) {
                k.lent = true;
                return k.translator;
            }
            once = true;
        }
    }
    qvxlator_Translator* translator = node.creator(node.name, node.registrationInfo, status);
    if (translator == nullptr) {
        return nullptr;
    }
    if (failed(status)) {
        translator->destroy(translator);
        return nullptr;
    }
    if (count_ == capacity_) {
        const int capacity = capacity_ == 0 ? 4 : capacity_ * 2;
        auto* grown = static_cast<Kept*>(std::realloc(kept_, sizeof(Kept) * capacity));
        if (grown == nullptr) {
            translator->destroy(translator);
            qvhtl::detail::raiseMemoryFull(status);
            return nullptr;
        }
        kept_ = grown;
        capacity_ = capacity;
    }
    kept_[count_++] = Kept{&node, nullptr, translator, true, once};
    return translator;
}

qvxlator_Translator* KeptTranslators::lendFromManager(const char* name, bool& managerFailed,
                                                      qverr_Status* status) noexcept {
    managerFailed = false;
    if (failed(status)) {
        return nullptr;
    }
    bool once = false;
    for (int i = 0; i < count_; ++i) {
        Kept& k = kept_[i];
        if (k.node == nullptr && !k.once && std::strcmp(k.name, name) == 0) {
            if (!k.lent) {
                k.lent = true;
                return k.translator;
            }
            once = true;
        }
    }
    if (count_ == capacity_) {
        const int capacity = capacity_ == 0 ? 4 : capacity_ * 2;
        auto* grown = static_cast<Kept*>(std::realloc(kept_, sizeof(Kept) * capacity));
        if (grown == nullptr) {
            qvhtl::detail::raiseMemoryFull(status);
            return nullptr;
        }
        kept_ = grown;
        capacity_ = capacity;
    }
    char* copy = strdup(name);
    if (copy == nullptr) {
        qvhtl::detail::raiseMemoryFull(status);
        return nullptr;
    }

    // Loaded outside the lock (the loader runs under a lock of its own); one
    // another thread installed meanwhile wins, and this one is unloaded after
    // the lock is given back.
    ManagerLibrary loaded;
    struct UnloadUnused {
        ManagerLibrary& library;
        ~UnloadUnused() { library.unload(); }
    } const unloadUnused{loaded};
    std::unique_lock lock(gKeepers.mutex);
    while (!gKeepers.manager.loaded() && !loaded.loaded()) {
        lock.unlock();
        if (!loaded.load(status)) {
            // Not kept when it fails: a manager installed later is found.
            managerFailed = true;
            std::free(copy);
            return nullptr;
        }
        lock.lock();
    }
    ManagerLibrary& manager = gKeepers.manager;
    if (!manager.loaded()) {
        manager = loaded.take();
        gKeepers.exitHandlerPending = true;
    }
    if (managerSession_ == 0) {
        const uint64_t session = manager.createSession(status);
        if (failed(status)) {
            if (session != 0) {
                manager.destroySession(session);
            }
            managerFailed = true;
            std::free(copy);
            return nullptr;
        }
        managerSession_ = session;
        if (gKeepers.exitHandlerPending &&
            qvsupport::runAtUnload(&Keepers::releaseManagerObjects)) {
            gKeepers.exitHandlerPending = false;
        }
    }
    qvxlator_Translator* translator = manager.createXlator(managerSession_, name, status, 0);
    if (translator == nullptr || failed(status)) {
        if (translator != nullptr) {
            manager.destroyXlator(managerSession_, translator);
        }
        std::free(copy);
        return nullptr;
    }
    kept_[count_++] = Kept{nullptr, copy, translator, true, once};
    return translator;
}

void KeptTranslators::giveBack(qvxlator_Translator* translator) noexcept {
    for (int i = 0; i < count_; ++i) {
        Kept& k = kept_[i];
        if (k.translator != translator || !k.lent) {
            continue;
        }
        k.lent = false;
        // A script translator of this library that lost its interpreter (no
        // memory to put its state back, nor to build it anew) is not kept.
        const bool spent = k.node != nullptr &&
                           translator->destroy == qvxlatorlua_destroyTranslator &&
                           translator->luaState == nullptr;
        if (k.once || spent) {
            if (k.node != nullptr) {
                translator->destroy(translator);
            } else {
                const std::lock_guard lock(gKeepers.mutex);
                gKeepers.manager.destroyXlator(managerSession_, translator);
                std::free(k.name);
            }
            kept_[i] = kept_[--count_];
        }
        return;
    }
}

bool KeptTranslators::release(bool withManager, bool withRegistered) noexcept {
    for (int i = 0; i < count_;) {
        Kept& k = kept_[i];
        const bool fromManager = k.node == nullptr;
        if (k.lent || (fromManager ? !withManager : !withRegistered)) {
            ++i;
            continue;
        }
        if (fromManager) {
            gKeepers.manager.destroyXlator(managerSession_, k.translator);
            std::free(k.name);
        } else {
            k.translator->destroy(k.translator);
        }
        kept_[i] = kept_[--count_];
    }
    if (withManager && managerSession_ != 0 && !holdsManagerTranslators()) {
        gKeepers.manager.destroySession(managerSession_);
        managerSession_ = 0;
    }
    return count_ == 0 && managerSession_ == 0;
}

bool KeptTranslators::holdsManagerObjects() const noexcept {
    return managerSession_ != 0 || holdsManagerTranslators();
}

bool KeptTranslators::holdsManagerTranslators() const noexcept {
    for (int i = 0; i < count_; ++i) {
        if (kept_[i].node == nullptr) {
            return true;
        }
    }
    return false;
}

void releaseKeptTranslators() noexcept { gKeepers.releaseAll(); }

} // namespace qvxlator
