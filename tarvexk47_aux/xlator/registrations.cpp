// Registers the auxiliary library's translators at load, "mxlator_Tarvex" and
// then "qvxlator_default", over its own embedded scripts: the library
// explains its errors without any other library's registrations and without
// a translator manager.
#include "support/errorCodes.h"
#include "support/xlator/luaHost.h"
#include "support/xlator/registration.h"

extern const qvxlatorlua_EmbeddedScript tarvexk47_aux_translatorScripts[];
extern const size_t tarvexk47_aux_translatorScripts_count;

namespace {

constexpr char kDriverName[] = "Tarvex";

qvxlator_Registration gTarvexNode = {nullptr, nullptr, qverr::kTranslatorTarvex, "",
                                     qvmxl_createTranslator};

struct Scripts {
    Scripts() noexcept {
        qvxlatorlua_setEmbeddedScripts(tarvexk47_aux_translatorScripts,
                                       tarvexk47_aux_translatorScripts_count);
    }
};

// In registration order; undone in reverse at unload.
Scripts gScripts;
qvxlator::ScriptSettings gSettings(gTarvexNode, kDriverName);
qvxlator::Registrar<qvxlator_Registration> gTarvex(qvxlator::localRegistrations(), gTarvexNode);
qvxlator::Registrar<qvxlator_Registration> gDefault(qvxlator::localRegistrations(),
                                                    qvxlator::defaultRegistration());

} // namespace
