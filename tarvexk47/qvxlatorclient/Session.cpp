/*
 * Finds translators for one translation and caches them together with the destroyer that fits
 * their source. A lookup tries the session's cache, then the registered translators, then the
 * manager. With kept_ set, translators are only borrowed and the session's own manager_ stays
 * unloaded; without it, the session makes them and loads the manager at the first name that needs
 * it. The destructor releases the cache before the manager, because the manager's translators need
 * its session to be destroyed. The free functions below wrap a session and check whether a
 * translator offers the description asked for.
 */
#include "qvxlatorclient/Session.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qvxlatorclient/KeptTranslators.h"
#include "qvxlatorclient/jsonText.h"
#include "support/exception.h"
#include "support/libraryCalls.h"
#include "support/qvapal_status.h"
#include "support/xlator/payloadWriter.h"
#include "support/xlator/registration.h"

using qvxlator::PayloadWriter;

namespace {

// Only negative codes are failures; zero and positive codes pass, so -52006 stops a call and 0
// does not.
bool failed(const qverr_Status* status) { return status->code < 0; }

void raiseNotFound(qverr_Status* status, const char* debug, const char* key, const char* value) {
    PayloadWriter::raise(status, static_cast<int32_t>(qvapalerr_resourceNotFound),
                         QVERR_SITE(qvapalerr_resourceNotFound))
        .beginObject("qvxlator_debug")
        .string("debug", debug)
        .string(key, value)
        .endObject();
}

// A creator or the manager that hands out nothing without saying why.
void raiseNoTranslator(qverr_Status* status, const char* name) {
    PayloadWriter::raise(status, static_cast<int32_t>(qvapalerr_memoryFull),
                         QVERR_SITE(qvapalerr_memoryFull))
        .beginObject("qvxlator_debug")
        .string("debug", "no translator created")
        .string("xlatorName", name)
        .endObject();
}

} // namespace

namespace qvxlator {

void DestroyLocalXlator::destroy(qvxlator_Translator* translator) {
    translator->destroy(translator);
}

// Reads the session's manager session at the time of the call, so it has to run before
// unloadManager() sets that to 0.
void DestroyExportedXlator::destroy(qvxlator_Translator* translator) {
    session_.manager_.destroyXlator(session_.managerSession_, translator);
}

void ReturnKeptXlator::destroy(qvxlator_Translator* translator) {
    session_.kept_->giveBack(translator);
}

Session::Session() noexcept { qverr_Status_init(&own_); }

Session::Session(KeptTranslators* kept) noexcept : kept_(kept) { qverr_Status_init(&own_); }

Session::~Session() {
    // The entries go first: destroyExported_ still needs the manager session and the loaded
    // library, which unloadManager() takes away. The name is freed with free() because strdup()
    // made it.
    for (CacheEntry& entry : cache_) {
        entry.destroyer->destroy(entry.translator);
        std::free(entry.name);
    }
    unloadManager();
    qverr_Status_release(&own_);
}

// Takes over the translator only when it returns true; on false the caller still owns it and must
// release it. The entry keeps its own copy of the name, so the caller's string may go away after
// the call.
bool Session::cache(const char* name, qvxlator_Translator* translator, DestroyXlator& destroyer,
                    qverr_Status* status) noexcept {
    CacheEntry entry{strdup(name), translator, &destroyer};
    if (entry.name == nullptr) {
        qvhtl::detail::raiseMemoryFull(status);
        return false;
    }
    cache_.insertRange(cache_.end(), &entry, &entry + 1, status);
    if (failed(status)) {
        std::free(entry.name);
        return false;
    }
    return true;
}

bool Session::loadManager(qverr_Status* status) noexcept {
    // Once the exit hook ended the manager's use, it may be tearing down.
    if (managerUseEnded()) {
        qvsupport::refusedCall(status);
    } else if (manager_.load(status)) {
        managerSession_ = manager_.createSession(status);
        if (!failed(status)) {
            return true;
        }
    }
    // Reached both when nothing was loaded, where this does nothing, and when the library loaded
    // but gave no session, where the library has to go again.
    unloadManager();
    // Kept in own_ so that the next fromManager() reports the same failure without trying the load
    // again.
    qverr_Status_merge(&own_, status, nullptr);
    return false;
}

void Session::unloadManager() noexcept {
    if (!manager_.loaded()) {
        return;
    }
    // The session has to end while the library's code is still loaded; 0 means there is none.
    if (managerSession_ != 0) {
        manager_.destroySession(managerSession_);
    }
    managerSession_ = 0;
    manager_.unload();
}

qvxlator_Translator* Session::fromManager(const char* name, qverr_Status* status) noexcept {
    if (failed(&own_)) {
        qverr_Status_merge(status, &own_, nullptr);
        return nullptr;
    }
    qvxlator_Translator* translator = nullptr;
    if (kept_ != nullptr) {
        bool managerFailed = false;
        translator = kept_->lendFromManager(name, managerFailed, status);
        // Only a failure of the manager itself is remembered. A failure for one name stays out of
        // own_, so other names can still be found.
        if (managerFailed) {
            qverr_Status_merge(&own_, status, nullptr);
        }
    } else {
        if (!manager_.loaded() && !loadManager(status)) {
            return nullptr;
        }
        translator = manager_.createXlator(managerSession_, name, status, 0);
    }
    if (translator == nullptr || failed(status)) {
        // Null must not reach the caller without a reason, so a source that gave none gets the
        // memory-full failure.
        if (translator == nullptr && !failed(status)) {
            raiseNoTranslator(status, name);
        }
        if (translator != nullptr && kept_ != nullptr) {
            kept_->giveBack(translator);
        }
        return nullptr;
    }
    if (kept_ != nullptr) {
        if (!cache(name, translator, returnKept_, status)) {
            kept_->giveBack(translator);
            return nullptr;
        }
    } else if (!cache(name, translator, destroyExported_, status)) {
        manager_.destroyXlator(managerSession_, translator);
        return nullptr;
    }
    return translator;
}

qvxlator_Translator* Session::findTranslator(const char* name, qverr_Status* status) noexcept {
    if (failed(status)) {
        return nullptr;
    }
    if (name == nullptr) {
        PayloadWriter::raise(status, static_cast<int32_t>(qvapalerr_invalidParameter),
                             QVERR_SITE(qvapalerr_invalidParameter))
            .beginObject("qvxlator_debug")
            .string("debug", "no translator name")
            .endObject();
        return nullptr;
    }
    // A name cached before gives the same pointer again, with no new creation or loan.
    for (const CacheEntry& entry : cache_) {
        if (std::strcmp(entry.name, name) == 0 && entry.translator != nullptr) {
            return entry.translator;
        }
    }

    // A registered translator hides a manager's translator of the same name, and a failure of its
    // creator ends the search: the manager is not asked as a substitute.
    if (qvxlator_Registration* node = findRegistration(localRegistrations(), name)) {
        qvxlator_Translator* translator =
            kept_ != nullptr ? kept_->lendRegistered(*node, status)
                             : node->creator(node->name, node->registrationInfo, status);
        if (translator == nullptr || failed(status)) {
            if (translator == nullptr && !failed(status)) {
                raiseNoTranslator(status, name);
            }
            // A creator may hand out a translator and still report a failure; it is then released
            // at once, since it never reaches the cache.
            if (translator != nullptr) {
                if (kept_ != nullptr) {
                    kept_->giveBack(translator);
                } else {
                    translator->destroy(translator);
                }
            }
            return nullptr;
        }
        DestroyXlator& destroyer =
            kept_ != nullptr ? static_cast<DestroyXlator&>(returnKept_) : destroyLocal_;
        if (!cache(node->name, translator, destroyer, status)) {
            destroyer.destroy(translator);
            return nullptr;
        }
        return translator;
    }
    return fromManager(name, status);
}

} // namespace qvxlator

qvxlator::Session* qvxlatorclient_createSession(qverr_Status* status) noexcept {
    if (failed(status)) {
        return nullptr;
    }
    auto* session = new (std::nothrow) qvxlator::Session;
    if (session == nullptr) {
        PayloadWriter::raise(status, static_cast<int32_t>(qvapalerr_memoryFull),
                             QVERR_SITE(qvapalerr_memoryFull))
            .beginObject("qvxlator_debug")
            .string("debug", "failed to allocate Session memory")
            .endObject();
    }
    return session;
}

void qvxlatorclient_destroySession(qvxlator::Session* session) noexcept { delete session; }

qvxlator_Translator* qvxlatorclient_findTranslator(qvxlator::Session* session, const char* name,
                                                   qverr_Status* status) noexcept {
    if (failed(status)) {
        return nullptr;
    }
    return session->findTranslator(name, status);
}

char* qvxlatorclient_getStaticDesc(qvxlator::Session* session, int32_t code, const char* name,
                                   uint32_t language, qvxlator_AllocateFn allocate,
                                   void* allocateContext, qverr_Status* status) noexcept {
    // The lookup returns null for a status that has failed already, so no separate test is needed
    // here.
    qvxlator_Translator* translator = qvxlatorclient_findTranslator(session, name, status);
    if (translator == nullptr) {
        return nullptr;
    }
    if (translator->getStaticDesc == nullptr) {
        raiseNotFound(status, "xlator doesn't support getStaticDesc", "xlatorName", name);
        return nullptr;
    }
    return translator->getStaticDesc(translator, code, language, allocate, allocateContext,
                                     status);
}

char* qvxlatorclient_getDynamicDesc(qvxlator::Session* session, const char* payload,
                                    uint32_t language, const char* format,
                                    qvxlator_AllocateFn allocate, void* allocateContext,
                                    qverr_Status* status) noexcept {
    if (failed(status)) {
        return nullptr;
    }
    qvhtl::String name;
    // A status of its own keeps a failure to read the name apart; it is then reported as an
    // invalid parameter, whatever its own code was.
    qverr::ScopedStatus copy;
    const bool named = qvxlator::stringMember(payload, "translator", name, copy.get());
    if (copy.code() < 0) {
        PayloadWriter::raise(status, static_cast<int32_t>(qvapalerr_invalidParameter),
                             QVERR_SITE(qvapalerr_invalidParameter))
            .beginObject("qvxlator_debug")
            .string("debug", "failed to allocate xlatorName")
            .endObject();
        return nullptr;
    }
    // A missing member and an empty name count alike as not found; no default name is put in here.
    if (!named || name.empty()) {
        raiseNotFound(status, "could not find translator key in json", "json",
                      payload != nullptr ? payload : "");
        return nullptr;
    }
    qvxlator_Translator* translator = qvxlatorclient_findTranslator(session, name.c_str(), status);
    if (translator == nullptr) {
        return nullptr;
    }
    if (translator->getDynamicDesc == nullptr) {
        raiseNotFound(status, "xlator doesn't support getDynamicDesc", "xlatorName", name.c_str());
        return nullptr;
    }
    return translator->getDynamicDesc(translator, payload, language, format, allocate,
                                      allocateContext, status);
}

void* qvxlatorclient_reallocate(void* buffer, size_t size, void*, qverr_Status* status) noexcept {
    // Comes before the status tests, so memory can be released under a failed or a null status
    // too. TranslatorText in json1.cpp frees its text this way.
    if (size == 0) {
        std::free(buffer);
        return nullptr;
    }
    if (status == nullptr) {
        return std::realloc(buffer, size);
    }
    // The old buffer is left as it was and still belongs to the caller, here and when realloc()
    // fails below.
    if (failed(status)) {
        return nullptr;
    }
    void* grown = std::realloc(buffer, size);
    if (grown == nullptr) {
        PayloadWriter::raise(status, static_cast<int32_t>(qvapalerr_memoryFull),
                             QVERR_SITE(qvapalerr_memoryFull))
            .beginObject("qvxlator_debug")
            .string("debug", "realloc failed")
            .endObject();
    }
    return grown;
}
