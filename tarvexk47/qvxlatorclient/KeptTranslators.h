// What it takes to translate, kept between translations: each thread keeps the
// translators it made (a script translator compiles its scripts when made,
// which costs far more than a text; it starts every description from its
// first state, so nothing of one text reaches the next) and its session of the
// translator manager; the process keeps the manager library once it loaded.
//
// A translation borrows a thread's translator for its length. What a thread
// keeps is released at its exit and when the library is unloaded; a forked
// child never uses what its parent kept (it makes its own). A manager library
// that cannot be loaded is asked for again at the next translation.
#pragma once

#include <cstdint>

#include "support/status.h"
#include "support/xlator/registration.h"
#include "support/xlator/translator.h"

namespace qvsupport {
class ForkAwareMutex;
}

namespace qvxlator {

class KeptTranslators {
public:
    /// The calling thread's, made at its first call; null without memory and
    /// while the library is being unloaded.
    static KeptTranslators* ofThisThread() noexcept;

    /// The translator of a registered node, lent until giveBack: the kept one
    /// (made and kept at the first call), or, while that one is lent, one made
    /// for this loan alone. Null when the creator gives none (the failure in
    /// status, when it says one).
    qvxlator_Translator* lendRegistered(qvxlator_Registration& node, qverr_Status* status) noexcept;

    /// The manager's translator of that name, lent as above, made in this
    /// thread's manager session; refused (-52032) once the exit hook ran.
    /// managerFailed tells that the manager itself
    /// (its library, functions or session) was not to be had; nothing of such a
    /// failure is kept.
    qvxlator_Translator* lendFromManager(const char* name, bool& managerFailed,
                                         qverr_Status* status) noexcept;

    /// Ends a loan: a kept translator stays, one made for the loan is released.
    void giveBack(qvxlator_Translator* translator) noexcept;

    KeptTranslators(const KeptTranslators&) = delete;
    KeptTranslators& operator=(const KeptTranslators&) = delete;

    /// Test hook: the lock of every thread's keepers and the manager library.
    static qvsupport::ForkAwareMutex& keepersLockForTests() noexcept;
    /// Test hook: runs the hook the end of the process runs among its exit
    /// handlers, after which the manager is never used again.
    static void runExitHookForTests() noexcept;

private:
    struct Kept;
    friend struct Keepers;

    explicit KeptTranslators(unsigned generation) noexcept;
    ~KeptTranslators();

    /// Releases every translator and the manager session: the manager's first
    /// (when withManager), then the registered ones (when withRegistered).
    /// Lent ones are left alone. True when nothing is left.
    bool release(bool withManager, bool withRegistered) noexcept;
    bool holdsManagerObjects() const noexcept;
    /// Room for one more translator, under the keepers' lock.
    bool reserve(qverr_Status* status) noexcept;
    bool holdsManagerTranslators() const noexcept;

    Kept* kept_ = nullptr; // a small array, grown as names come
    int count_ = 0;
    int capacity_ = 0;
    uint64_t managerSession_ = 0;
    unsigned generation_ = 0;
    KeptTranslators* next_ = nullptr; // every thread's, for unload and fork
};

/// True once the process's exit (or this library's unload) ended the use of
/// the translator manager: no session of it is made any more.
bool managerUseEnded() noexcept;

/// Releases what every thread keeps and the manager library, as if nothing had
/// been translated yet (translators lent at the moment stay with their loans).
/// For tests that change what translators are registered or reset the manager.
void releaseKeptTranslators() noexcept;

} // namespace qvxlator
