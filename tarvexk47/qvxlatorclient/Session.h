// The translator client's session: finds translators by name for the length
// of one translation (the process's registered translators first, then the
// outside translator manager) and destroys all of them at its end, or, in a
// session over the thread's kept translators, hands them back to be kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvxlatorclient/ManagerLibrary.h"
#include "qvxlatormgr.h"
#include "support/htl.h"
#include "support/status.h"
#include "support/xlator/translator.h"

namespace qvxlator {

class Session;
class KeptTranslators;

/// Releases a translator the way it was obtained.
class DestroyXlator {
public:
    virtual ~DestroyXlator() = default;
    virtual void destroy(qvxlator_Translator* translator) = 0;
};

/// A registered translator: its own destroy entry.
class DestroyLocalXlator final : public DestroyXlator {
public:
    void destroy(qvxlator_Translator* translator) override;
};

/// A translator of the manager: the manager's destroyXlator in the session's
/// manager session.
class DestroyExportedXlator final : public DestroyXlator {
public:
    explicit DestroyExportedXlator(Session& session) noexcept : session_(session) {}
    void destroy(qvxlator_Translator* translator) override;

private:
    Session& session_;
};

/// A translator lent by the thread's kept translators: handed back to them.
class ReturnKeptXlator final : public DestroyXlator {
public:
    explicit ReturnKeptXlator(Session& session) noexcept : session_(session) {}
    void destroy(qvxlator_Translator* translator) override;

private:
    Session& session_;
};

class Session {
public:
    /// A session that makes its translators and destroys them at its end.
    Session() noexcept;
    /// A session whose translators are lent by what the thread keeps (made
    /// there once, each lent to one session at a time) and handed back at its
    /// end; null kept: as above.
    explicit Session(KeptTranslators* kept) noexcept;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    /// Releases the cached translators in cache order (destroyed, or handed
    /// back to be kept), then destroys its manager session and unloads the
    /// manager library.
    ~Session();

    /// The cached translator of that name, else a registered one, else one
    /// from the manager (loaded at most once per session, or kept for the
    /// process; a failed load is remembered for the session and reported again
    /// at once). Null with the failure in status.
    qvxlator_Translator* findTranslator(const char* name, qverr_Status* status) noexcept;

private:
    friend class DestroyExportedXlator;
    friend class ReturnKeptXlator;

    struct CacheEntry {
        char* name; // owned (malloc)
        qvxlator_Translator* translator;
        DestroyXlator* destroyer;
    };

    bool cache(const char* name, qvxlator_Translator* translator, DestroyXlator& destroyer,
               qverr_Status* status) noexcept;
    qvxlator_Translator* fromManager(const char* name, qverr_Status* status) noexcept;
    bool loadManager(qverr_Status* status) noexcept;
    void unloadManager() noexcept;

    KeptTranslators* kept_ = nullptr;
    ManagerLibrary manager_;
    qverr_Status own_; // keeps the failure of a manager load
    uint64_t managerSession_ = 0;
    DestroyLocalXlator destroyLocal_;
    DestroyExportedXlator destroyExported_{*this};
    ReturnKeptXlator returnKept_{*this};
    qvhtl::Vector<CacheEntry> cache_;
};

} // namespace qvxlator

/// A new session, or null with -52000.
qvxlator::Session* qvxlatorclient_createSession(qverr_Status* status) noexcept;

/// Destroys the session and everything it holds; null does nothing.
void qvxlatorclient_destroySession(qvxlator::Session* session) noexcept;

/// session->findTranslator; null at once when the status holds an error.
qvxlator_Translator* qvxlatorclient_findTranslator(qvxlator::Session* session, const char* name,
                                                   qverr_Status* status) noexcept;

/// The static description of code from the translator of that name (-52006
/// when it offers none), allocated through allocate; null on failure.
char* qvxlatorclient_getStaticDesc(qvxlator::Session* session, int32_t code, const char* name,
                                   uint32_t language, qvxlator_AllocateFn allocate,
                                   void* allocateContext, qverr_Status* status) noexcept;

/// The dynamic description of the payload from the translator its
/// "translator" member names (-52006 when it names none or the translator
/// offers none); null on failure.
char* qvxlatorclient_getDynamicDesc(qvxlator::Session* session, const char* payload,
                                    uint32_t language, const char* format,
                                    qvxlator_AllocateFn allocate, void* allocateContext,
                                    qverr_Status* status) noexcept;

/// The allocator the client hands to translators: size 0 frees and gives null;
/// without a status record it is realloc; with a failed status null; a failed
/// realloc is -52000 ("realloc failed"). The third argument is not used.
void* qvxlatorclient_reallocate(void* buffer, size_t size, void* unused,
                                qverr_Status* status) noexcept;
