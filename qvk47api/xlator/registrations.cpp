// Registers the library's translators at load: "mxlator_qvK47API" in the
// exported and the local list, "qvxlator_default" in the local list.
#include "xlator/registrations.h"

#include "qvK47API.h"
#include "support/exception.h"
#include "support/htl.h"
#include "support/libraryCalls.h"
#include "support/qvapal_status.h"
#include "support/xlator/luaHost.h"
#include "support/xlator/payloadWriter.h"

extern const qvxlatorlua_EmbeddedScript qvk47api_translatorScripts[];
extern const size_t qvk47api_translatorScripts_count;

namespace {

constexpr const char* kTranslatorName = "mxlator_qvK47API";

constexpr char kDriverName[] = "Tarvex";

qvxlator_ExportedRegistration gExportedHead = {&gExportedHead, &gExportedHead, nullptr, nullptr};
qvxlator_ExportedRegistration gExportedNode = {nullptr, nullptr, kTranslatorName,
                                               qvmxl_createTranslator};
qvxlator_Registration gLocalNode = {nullptr, nullptr, kTranslatorName, "", qvmxl_createTranslator};

struct Scripts {
    Scripts() noexcept {
        qvxlatorlua_setEmbeddedScripts(qvk47api_translatorScripts,
                                       qvk47api_translatorScripts_count);
    }
};

// In registration order; unregistered in reverse at unload.
Scripts gScripts;
qvxlator::Registrar<qvxlator_ExportedRegistration> gExported(gExportedHead, gExportedNode);
qvxlator::ScriptSettings gSettings(gLocalNode, kDriverName);
qvxlator::Registrar<qvxlator_Registration> gLocal(qvxlator::localRegistrations(), gLocalNode);
qvxlator::Registrar<qvxlator_Registration> gDefault(qvxlator::localRegistrations(),
                                                    qvxlator::defaultRegistration());

} // namespace

qvxlator_ExportedRegistration& qvk47api::exportedRegistrations() noexcept {
    return gExportedHead;
}

extern "C" QVK47API_EXPORT qvxlator_Translator*
qvxlator_exported_create(const char* name, const char* registrationInfo, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, static_cast<qvxlator_Translator*>(nullptr)));
    // A record without its reallocate callback cannot take a payload: left untouched.
    if (status == nullptr || status->code < 0 || status->reallocate == nullptr) {
        return nullptr;
    }
    qvxlator_ExportedRegistration* node = qvxlator::findRegistration(gExportedHead, name);
    if (node == nullptr) {
        qvxlator::PayloadWriter::raise(status, qvapalerr_invalidParameter,
                                       QVERR_SITE(qvapalerr_invalidParameter))
            .beginObject("qvxlator_debug")
            .string("qvxlator_exported", "could not find xlator")
            .string("name", name)
            .string("registrationInfo", registrationInfo)
            .endObject();
        return nullptr;
    }
    // The caller does not choose where scripts and error files come from: the
    // translator is built with the settings this library registered for the
    // name, so an outside registration cannot point it at other directories.
    const qvxlator_Registration* own =
        qvxlator::findRegistration(qvxlator::localRegistrations(), node->name);
    return node->creator(node->name, own != nullptr ? own->registrationInfo : "{}", status);
}
