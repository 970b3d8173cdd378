#include "qvxlatorclient/Session.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "qvxlatorclient/jsonText.h"
#include "support/dynlib.h"
#include "support/exception.h"
#include "support/qvapal_status.h"
#include "support/xlator/payloadWriter.h"
#include "support/xlator/registration.h"

using qvxlator::PayloadWriter;

namespace {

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

template <class Fn> Fn symbol(void* library, const char* name, qverr_Status* status) {
    return reinterpret_cast<Fn>(qvdynlib_getSymbol(library, name, status));
}

} // namespace

namespace qvxlator {

void DestroyLocalXlator::destroy(qvxlator_Translator* translator) {
    translator->destroy(translator);
}

void DestroyExportedXlator::destroy(qvxlator_Translator* translator) {
    if (session_.destroyXlator_ != nullptr) {
        session_.destroyXlator_(session_.managerSession_, translator);
    }
}

Session::Session() noexcept { qverr_Status_init(&own_); }

Session::~Session() {
    for (CacheEntry& entry : cache_) {
        entry.destroyer->destroy(entry.translator);
        std::free(entry.name);
    }
    unloadManager();
    qverr_Status_release(&own_);
}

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
    // Immediate binding, local symbols: the manager's names stay its own.
    manager_ = qvdynlib_load(QVXLATORMGR_LIBRARY, RTLD_NOW, status);
    if (manager_ != nullptr) {
        createSession_ =
            symbol<qvxlatormgr_CreateSessionFn>(manager_, "qvxlatormgr_createSession", status);
        destroySession_ =
            symbol<qvxlatormgr_DestroySessionFn>(manager_, "qvxlatormgr_destroySession", status);
        createXlator_ =
            symbol<qvxlatormgr_CreateXlatorFn>(manager_, "qvxlatormgr_createXlator", status);
        destroyXlator_ =
            symbol<qvxlatormgr_DestroyXlatorFn>(manager_, "qvxlatormgr_destroyXlator", status);
        if (!failed(status)) {
            managerSession_ = createSession_(status);
        }
    }
    if (!failed(status)) {
        return true;
    }
    unloadManager();
    qverr_Status_merge(&own_, status, nullptr);
    return false;
}

void Session::unloadManager() noexcept {
    if (manager_ == nullptr) {
        return;
    }
    if (destroySession_ != nullptr && managerSession_ != 0) {
        destroySession_(managerSession_);
    }
    createSession_ = nullptr;
    destroySession_ = nullptr;
    createXlator_ = nullptr;
    destroyXlator_ = nullptr;
    managerSession_ = 0;
    qvdynlib_unload(manager_);
    manager_ = nullptr;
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
    for (const CacheEntry& entry : cache_) {
        if (std::strcmp(entry.name, name) == 0 && entry.translator != nullptr) {
            return entry.translator;
        }
    }

    if (qvxlator_Registration* node = findRegistration(localRegistrations(), name)) {
        qvxlator_Translator* translator =
            node->creator(node->name, node->registrationInfo, status);
        if (translator == nullptr || failed(status)) {
            if (translator == nullptr && !failed(status)) {
                raiseNoTranslator(status, name);
            }
            return nullptr;
        }
        if (!cache(node->name, translator, destroyLocal_, status)) {
            translator->destroy(translator);
            return nullptr;
        }
        return translator;
    }

    if (manager_ == nullptr) {
        if (failed(&own_)) {
            qverr_Status_merge(status, &own_, nullptr);
            return nullptr;
        }
        if (!loadManager(status)) {
            return nullptr;
        }
    }
    qvxlator_Translator* translator = createXlator_(managerSession_, name, status, 0);
    if (translator == nullptr || failed(status)) {
        if (translator == nullptr && !failed(status)) {
            raiseNoTranslator(status, name);
        }
        return nullptr;
    }
    if (!cache(name, translator, destroyExported_, status)) {
        destroyXlator_(managerSession_, translator);
        return nullptr;
    }
    return translator;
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
    if (size == 0) {
        std::free(buffer);
        return nullptr;
    }
    if (status == nullptr) {
        return std::realloc(buffer, size);
    }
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
