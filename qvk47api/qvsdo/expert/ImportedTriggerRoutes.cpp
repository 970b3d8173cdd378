/*
 * Keeps the session's five incoming routes, each tied to one input terminal of the device.
 * Verification writes a source through a route's node; nothing is programmed until update(). The
 * routes enlist themselves with their owner, so callers can walk them in construction order.
 */
#include "qvsdo/expert/ImportedTriggerRoutes.h"

#include <algorithm>

namespace qvsdo {

ImportedTriggerRoute::ImportedTriggerRoute(ImportedTriggerRoutes& owner_,
                                           rocout::RoCoSessionInterface& session,
                                           const TerminalTranslation& translation_,
                                           const std::string& deviceName, const std::string& name_)
    : owner(&owner_), name(name_), setting(session, deviceName), translation(translation_),
      sourceNode("Source Route", &source) {
    // The owner's list is declared before its routes, so it exists when the first one enlists and
    // outlasts the last.
    owner->routes.push_back(this);
    setting.setDestinations(name);
}

ImportedTriggerRoute::~ImportedTriggerRoute() {
    auto& routes = owner->routes;
    routes.erase(std::remove(routes.begin(), routes.end(), this), routes.end());
}

void ImportedTriggerRoute::update() {
    const std::string copy = source;
    // Checked before the setting is touched, so a throw leaves the earlier source in place.
    if (translation.empty())
        throw boost::bad_function_call();
    setting.setSource(toRoutingTerminalName(translation(copy)));
    setting.update();
}

void ImportedTriggerRoute::release() {
    setting.releaseAllRoutes();
}

// `session` is dereferenced here and must not be null.
ImportedTriggerRoutes::ImportedTriggerRoutes(rocout::RoCoSessionInterface* session,
                                             const std::string& deviceName,
                                             const TerminalTranslation& translation)
    : reference(*this, *session, translation, deviceName, "ImportedReferenceTrigger"),
      start(*this, *session, translation, deviceName, "ImportedStartTrigger"),
      advance(*this, *session, translation, deviceName, "ImportedAdvanceTrigger"),
      arm(*this, *session, translation, deviceName, "ImportedArmTrigger"),
      syncPulse(*this, *session, translation, deviceName, "ImportedSyncPulse") {}

} // namespace qvsdo
