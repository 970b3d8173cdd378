#include "qvxlatorclient/KeptTranslators.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "qvxlatorclient/ManagerLibrary.h"
#include "support/atUnload.h"
#include "support/dynlib.h"
#include "support/forkAware.h"
#include "support/htl.h"
#include "support/libraryCalls.h"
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
        // Registered after the manager loaded, so that at the end of the
        // process it runs before the manager tears its own state down, also
        // when no thread made a manager session yet (one may start later).
        static_cast<void>(qvsupport::runAtUnload(&Keepers::releaseManagerObjects));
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

    // The list, every keeper's array and loans, the manager library and
    // every call into the manager. A child forked while a thread of its parent
    // held it takes it over.
    qvsupport::ForkAwareMutex mutex{&adopt, this};
    // Signalled when a manager translator is given back or a manager load ends.
    qvsupport::ForkAwareCondition managerIdle;
    pthread_key_t key{};
    bool keyMade = false;
    std::atomic<bool> closing{false};
    // Every thread's keeper in this process; a keeper of another process (by
    // its fork generation) is a parent's.
    KeptTranslators* all = nullptr;
    // A forked child's inheritance: every keeper of the parent, never used.
    KeptTranslators* abandoned = nullptr;
    ManagerLibrary manager;
    // Manager translators lent at the moment, and manager loads under way:
    // what the exit hook waits for before it destroys anything of the manager.
    int managerUses = 0;
    // The exit hook ran (or runs): no manager session, translator or load
    // from now on.
    bool managerEnded = false;
    // The hook gave up waiting for a use that did not end: what the manager
    // handed out is never touched again (its own state may be gone).
    bool managerLeft = false;
};

namespace {

Keepers gKeepers;

} // namespace

// A forked child starts with no keeper: the parent's (its other threads' ones
// and the forking thread's) are never used again, whatever a thread of the
// parent was doing with them (linking one is two stores, either way whole).
void Keepers::adopt(void* keepers, bool) noexcept {
    auto& self = *static_cast<Keepers*>(keepers);
    // The parent's uses were its threads', which are not here.
    self.managerUses = 0;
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

// Runs among the program's exit handlers (and at this library's unload),
// whatever calls are in progress: from now on no thread starts a manager
// session, translator or load; the hook waits for the manager translators
// lent at the moment (a translation is short), then destroys what the
// manager handed out while the manager's own state is still there. Should a
// use outlast the wait, nothing of the manager is touched again.
void Keepers::releaseManagerObjects(void*) {
    constexpr auto kLongestUse = std::chrono::seconds(10);
    ManagerLibrary unused;
    {
        std::unique_lock lock(gKeepers.mutex);
        if (gKeepers.managerEnded) {
            return;
        }
        gKeepers.managerEnded = true;
        const bool idle =
            gKeepers.managerIdle.waitUntil(lock, std::chrono::steady_clock::now() + kLongestUse,
                                           [] { return gKeepers.managerUses == 0; });
        if (!idle) {
            gKeepers.managerLeft = true;
            return;
        }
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

void KeptTranslators::runExitHookForTests() noexcept { Keepers::releaseManagerObjects(nullptr); }

bool managerUseEnded() noexcept {
    const std::lock_guard lock(gKeepers.mutex);
    return gKeepers.managerEnded;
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

bool KeptTranslators::reserve(qverr_Status* status) noexcept {
    if (count_ < capacity_) {
        return true;
    }
    const int capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    auto* grown = static_cast<Kept*>(std::realloc(kept_, sizeof(Kept) * capacity));
    if (grown == nullptr) {
        qvhtl::detail::raiseMemoryFull(status);
        return false;
    }
    kept_ = grown;
    capacity_ = capacity;
    return true;
}

qvxlator_Translator* KeptTranslators::lendRegistered(qvxlator_Registration& node,
                                                     qverr_Status* status) noexcept {
    if (failed(status)) {
        return nullptr;
    }
    bool once = false;
    {
        // The exit hook and a forked child's first user walk every keeper.
        const std::lock_guard lock(gKeepers.mutex);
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
    }
    // Made outside the lock: it compiles scripts, and may translate itself.
    qvxlator_Translator* translator = node.creator(node.name, node.registrationInfo, status);
    if (translator == nullptr) {
        return nullptr;
    }
    if (failed(status)) {
        translator->destroy(translator);
        return nullptr;
    }
    {
        const std::lock_guard lock(gKeepers.mutex);
        if (reserve(status)) {
            kept_[count_++] = Kept{&node, nullptr, translator, true, once};
            return translator;
        }
    }
    translator->destroy(translator);
    return nullptr;
}

qvxlator_Translator* KeptTranslators::lendFromManager(const char* name, bool& managerFailed,
                                                      qverr_Status* status) noexcept {
    managerFailed = false;
    if (failed(status)) {
        return nullptr;
    }
    // Once the exit hook ran, the manager may be tearing itself down.
    const auto ended = [&]() {
        managerFailed = true;
        qvsupport::refusedCall(status);
        return nullptr;
    };
    bool once = false;
    {
        const std::lock_guard lock(gKeepers.mutex);
        if (gKeepers.managerEnded) {
            return ended();
        }
        for (int i = 0; i < count_; ++i) {
            Kept& k = kept_[i];
            if (k.node == nullptr && !k.once && std::strcmp(k.name, name) == 0) {
                if (!k.lent) {
                    k.lent = true;
                    ++gKeepers.managerUses;
                    return k.translator;
                }
                once = true;
            }
        }
    }
    char* copy = strdup(name);
    if (copy == nullptr) {
        qvhtl::detail::raiseMemoryFull(status);
        return nullptr;
    }

    // Loaded outside the lock (the loader runs under a lock of its own), as a
    // use the exit hook waits for; one another thread installed meanwhile
    // wins, and this one is unloaded after the lock is given back.
    ManagerLibrary loaded;
    struct UnloadUnused {
        ManagerLibrary& library;
        ~UnloadUnused() { library.unload(); }
    } const unloadUnused{loaded};
    std::unique_lock lock(gKeepers.mutex);
    while (!gKeepers.managerEnded && !gKeepers.manager.loaded() && !loaded.loaded()) {
        ++gKeepers.managerUses;
        lock.unlock();
        const bool found = loaded.load(status);
        lock.lock();
        --gKeepers.managerUses;
        gKeepers.managerIdle.notify_all();
        if (!found) {
            // Not kept when it fails: a manager installed later is found.
            managerFailed = true;
            std::free(copy);
            return nullptr;
        }
    }
    if (gKeepers.managerEnded) {
        std::free(copy);
        return ended();
    }
    ManagerLibrary& manager = gKeepers.manager;
    if (!manager.loaded()) {
        manager = loaded.take();
        // Loaded after this library: its state goes before the hook
        // registered then, so the hook is registered again to run first.
        static_cast<void>(qvsupport::runAtUnload(&Keepers::releaseManagerObjects));
    }
    if (!reserve(status)) {
        std::free(copy);
        return nullptr;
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
    ++gKeepers.managerUses;
    return translator;
}

void KeptTranslators::giveBack(qvxlator_Translator* translator) noexcept {
    qvxlator_Translator* destroyed = nullptr;
    {
        const std::lock_guard lock(gKeepers.mutex);
        for (int i = 0; i < count_; ++i) {
            Kept& k = kept_[i];
            if (k.translator != translator || !k.lent) {
                continue;
            }
            k.lent = false;
            if (k.node == nullptr) {
                // The exit hook may be waiting for this one.
                --gKeepers.managerUses;
                gKeepers.managerIdle.notify_all();
                if (k.once || gKeepers.managerLeft) {
                    if (!gKeepers.managerLeft) {
                        gKeepers.manager.destroyXlator(managerSession_, translator);
                    }
                    std::free(k.name);
                    kept_[i] = kept_[--count_];
                }
                break;
            }
            // A script translator of this library that lost its interpreter
            // (no memory to put its state back, nor to build it anew) is not
            // kept.
            const bool spent = translator->destroy == qvxlatorlua_destroyTranslator &&
                               translator->luaState == nullptr;
            if (k.once || spent) {
                destroyed = translator;
                kept_[i] = kept_[--count_];
            }
            break;
        }
    }
    if (destroyed != nullptr) {
        destroyed->destroy(destroyed);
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
            if (!gKeepers.managerLeft) {
                gKeepers.manager.destroyXlator(managerSession_, k.translator);
            }
            std::free(k.name);
        } else {
            k.translator->destroy(k.translator);
        }
        kept_[i] = kept_[--count_];
    }
    if (withManager && managerSession_ != 0 && !holdsManagerTranslators()) {
        if (!gKeepers.managerLeft) {
            gKeepers.manager.destroySession(managerSession_);
        }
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
