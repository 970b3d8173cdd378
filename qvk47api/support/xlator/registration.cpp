/*
 * Holds the head of the local translator list and the default translator's node, and builds a
 * script translator's settings by joining a fixed head, the driver name and a fixed tail.
 */
#include "support/xlator/registration.h"

namespace qvxlator {

namespace {
qvxlator_Registration gLocalHead = {&gLocalHead, &gLocalHead, nullptr, nullptr, nullptr};
// Both links stay null until a Registrar puts the node into a list.
qvxlator_Registration gDefaultNode = {nullptr, nullptr, "qvxlator_default", "{}",
                                      qvxlator_createDefaultTranslator};
} // namespace

qvxlator_Registration& localRegistrations() noexcept {
    return gLocalHead;
}

qvxlator_Registration& defaultRegistration() noexcept {
    return gDefaultNode;
}

namespace {
// The settings text around the driver name.
constexpr char kSettingsHead[] =
    "{\"qvxlatorlua_xlator\":\"mxlator\",\"qvxlatorlua_settings\":{\"driverName\":\"";
constexpr char kSettingsTail[] = "\",\"qvSharedErrorsDir\":\"$_qvShared32Dir/"
                                 "errors\",\"MIErrorsDir\":\"$_qvShared32Dir/mierrors\"}}";
} // namespace

ScriptSettings::ScriptSettings(qvxlator_Registration& node, const char* driverName) noexcept
    : node_(node) {
    qverr_Status_init(&status_);
    text_.reserve(sizeof kSettingsHead - 1, &status_);
    text_.assign(kSettingsHead, &status_);
    // The name is copied without JSON escaping, so it must hold no quote or backslash.
    text_.append(driverName, driverName + std::strlen(driverName), &status_);
    text_.append(kSettingsTail, kSettingsTail + sizeof kSettingsTail - 1, &status_);
    node_.registrationInfo = status_.code >= 0 ? text_.c_str() : "";
}

ScriptSettings::~ScriptSettings() {
    // The node must stop pointing into text_ before that member is destroyed, which happens after
    // this body.
    node_.registrationInfo = "";
    qverr_Status_release(&status_);
}

} // namespace qvxlator
