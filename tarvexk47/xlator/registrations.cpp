// Registers the plug-in's translators at load, "mxlator_Tarvex" and then
// "qvxlator_default", and binds what its translators and payloads take from
// the plug-in: the embedded scripts, the inverse of its code mapping and the
// attribute display names.
#include "qvslid/AttributeDisplayNames.h"
#include "support/errorCodes.h"
#include "support/errorPayload.h"
#include "support/xlator/luaHost.h"
#include "support/xlator/registration.h"
#include "xlator/errorCodeMapping.h"

extern const qvxlatorlua_EmbeddedScript tarvexk47_translatorScripts[];
extern const size_t tarvexk47_translatorScripts_count;

namespace {

constexpr char kDriverName[] = "Tarvex";

qvxlator_Registration gTarvexNode = {nullptr, nullptr, qverr::kTranslatorTarvex, "",
                                     qvmxl_createTranslator};

struct Bindings {
    Bindings() noexcept {
        qvxlatorlua_setEmbeddedScripts(tarvexk47_translatorScripts,
                                       tarvexk47_translatorScripts_count);
        qvmxl_setUnmapErrorCode(qvmxl_unmapErrorCode);
        qverr::setAttributeNameLookup(qvslid::getAttributeDisplayName);
    }
    ~Bindings() {
        qverr::setAttributeNameLookup(nullptr);
        qvmxl_setUnmapErrorCode(nullptr);
    }
};

// In registration order; undone in reverse at unload.
Bindings gBindings;
qvxlator::ScriptSettings gSettings(gTarvexNode, kDriverName);
qvxlator::Registrar<qvxlator_Registration> gTarvex(qvxlator::localRegistrations(), gTarvexNode);
qvxlator::Registrar<qvxlator_Registration> gDefault(qvxlator::localRegistrations(),
                                                    qvxlator::defaultRegistration());

} // namespace
