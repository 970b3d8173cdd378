/*
 * Keeps the routes from a device's exportable signals to its terminals in step with the
 * output-terminal attributes. A resolver per signal turns the attribute's list into that node's
 * wanted set; the node compares the set with its routes, destroys the surplus and programs what is
 * missing. A route that could not be destroyed moves to a kept list, which nodes consult through
 * their shared owner before routing a terminal. Adding checks the kept routes of other signals but
 * not their live ones, so the surplus of all signals must be removed before any route is added.
 */
#include "qvsdo/expert/DestinationRoutes.h"

#include <algorithm>

#include "atat/CaseInsensitiveLess.h"
#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/builders/trim.h"
#include "support/exception.h"

namespace qvsdo {

// Position i pairs with outputTerminals[i] in the constructor, so reordering the names would give
// a signal another signal's attribute.
const std::array<const char*, kExportableSignals> kExportableSignalNames = {
    "ExportedStartTrigger",
    "ExportedAdvanceTrigger",
    "ExportedReferenceTrigger",
    "AsyncAnalogReferenceEvent",
    "StartedEvent",
    "Done",
    "EndOfRecord",
    "ReadyForStart",
    "ReadyForAdvance",
    "ReadyForReference",
    "ReadyForReferenceArmEvent",
    "ReadyForStartOrAdvanceEvent",
    "AcquisitionActiveEvent",
    "EndOfWaveformEvent",
    "TimerEvent",
    "ExportedSyncPulse",
    "SynxClock",
};

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return atat::CaseInsensitiveLess::compare(a, b) == 0;
}

} // namespace

// Only the name is trimmed: prefix "Dev1" and name " PFI0 " give "/Dev1/PFI0".
std::string qualifiedTerminalName(const std::string& prefix, const std::string& name) {
    return "/" + prefix + "/" + trimmed(name);
}

// The second slash is sought from index 1: "/Dev1/PFI0" passes, "/PFI0" has no second slash and
// "/a/" is too short.
bool isQualifiedTerminalName(const std::string& name) {
    return name.size() > 3 && name[0] == '/' && name.find('/', 1) != std::string::npos;
}

void exportedSignalTerminalNames(
    midt::CoercedReaderAccessor<std::string>& resourceDescriptor,
    midt::AttributeCoercedWriterAccessor<std::string>& startTrigger,
    midt::AttributeCoercedWriterAccessor<std::string>& advanceTrigger,
    midt::AttributeCoercedWriterAccessor<std::string>& referenceTrigger,
    midt::AttributeCoercedWriterAccessor<std::string>& endOfAcquisition,
    midt::AttributeCoercedWriterAccessor<std::string>& endOfRecord,
    midt::AttributeCoercedWriterAccessor<std::string>& readyForStart,
    midt::AttributeCoercedWriterAccessor<std::string>& readyForAdvance,
    midt::AttributeCoercedWriterAccessor<std::string>& readyForReference) {
    const std::string r = resourceDescriptor.read();
    startTrigger.writeCoerced(qualifiedTerminalName(r, "ExportedStartTrigger"));
    advanceTrigger.writeCoerced(qualifiedTerminalName(r, "ExportedAdvanceTrigger"));
    referenceTrigger.writeCoerced(qualifiedTerminalName(r, "ExportedReferenceTrigger"));
    endOfAcquisition.writeCoerced(qualifiedTerminalName(r, "Done"));
    endOfRecord.writeCoerced(qualifiedTerminalName(r, "EndOfRecord"));
    readyForStart.writeCoerced(qualifiedTerminalName(r, "ReadyForStart"));
    readyForAdvance.writeCoerced(qualifiedTerminalName(r, "ReadyForAdvance"));
    readyForReference.writeCoerced(qualifiedTerminalName(r, "ReadyForReference"));
}

DestinationRoutes::TerminalResolver::TerminalResolver(
    midt::Dependency& root, const TerminalTranslation* translation_,
    midt::CoercedReaderRecruiterInterface<std::string>& attribute,
    midt::CoercedWriterRecruiterInterface<TerminalNameSet>& targetObject)
    : BuilderBase(&root, "TerminalResolver"), translation(translation_),
      source(getDependencyEnabled(), attribute), target(getDependencyEnabled(), targetObject) {}

// The result is built aside and written only at the end, so a name that fails to translate leaves
// the target unwritten.
void DestinationRoutes::TerminalResolver::resolve() {
    const TerminalNameSet requested = toTerminalNameSet(source.read());
    TerminalNameSet result;
    // Names mapped in rising order land just after the last insertion, which the hint exploits;
    // names out of order still find their place, and a repeated one is merged.
    auto hint = result.end();
    for (const std::string& name : requested) {
        // Tested per name, so an empty translation is refused only when there is something to
        // translate; an empty terminal list still writes an empty set.
        if (translation->empty())
            throw boost::bad_function_call();
        hint = result.insert(hint, toRoutingTerminalName((*translation)(name)));
        ++hint;
    }
    target.write(result);
}

// The graph node takes the address of wanted and the resolver takes the graph node, so these three
// must stay declared in that order. The owner's verifyRoot and translation are used here already
// and must be set before a node is created.
DestinationRouteNode::DestinationRouteNode(
    DestinationRoutes& owner_, midt::CoercedReaderRecruiterInterface<std::string>& attribute,
    const std::string& signal_)
    : owner(&owner_), session(owner_.session), device(owner_.deviceName), signal(signal_),
      graphNode("DestinationRouteNode", &wanted),
      resolver(*owner_.verifyRoot, &owner_.translation, attribute, graphNode) {
    owner->nodes.push_back(this);
}

DestinationRouteNode::~DestinationRouteNode() {
    auto& nodes = owner->nodes;
    nodes.erase(std::remove(nodes.begin(), nodes.end(), this), nodes.end());
}

std::vector<std::string> DestinationRouteNode::getRoutedTerminals() const {
    std::vector<std::string> out;
    for (const auto& entry : routes)
        out.push_back(entry.first);
    return out;
}

std::vector<std::string> DestinationRouteNode::getUndestroyedTerminals() const {
    std::vector<std::string> out;
    for (const Undestroyed& entry : undestroyed)
        out.push_back(entry.terminal);
    return out;
}

std::string DestinationRouteNode::destinationKey(const std::string& terminal) const {
    return owner->terminalKey(terminal);
}

const qverr::Exception* DestinationRouteNode::firstUndestroyedFailure() const {
    return undestroyed.empty() ? nullptr : &undestroyed.front().failure;
}

// With device "Dev1", "PFI0" is reset as "/Dev1/PFI0", while "/Dev2/PFI0" keeps its own device. An
// empty name is passed on unqualified.
void DestinationRouteNode::resetTerminal(const std::string& name) {
    std::string terminal = trimmed(name);
    if (!terminal.empty() && !isQualifiedTerminalName(terminal))
        terminal = qualifiedTerminalName(device, terminal);
    try {
        session->resetTerminal(terminal.c_str(), "default");
    } catch (const qverr::Exception&) {
        // The route is gone already; a terminal left unreset harms nothing.
    }
}

// Takes over the setting: a failure moves it to the kept list and skips the reset, while success
// deletes it on return.
void DestinationRouteNode::destroyRoute(const std::string& terminal,
                                        std::unique_ptr<rocout::RouteSetting> setting) {
    try {
        setting->destroyRoutes();
    } catch (const qverr::Exception& e) {
        // The route may still drive the terminal: kept and tried again, and no
        // other signal is routed there meanwhile.
        undestroyed.push_back({terminal, std::move(setting), e});
        return;
    }
    resetTerminal(terminal);
}

void DestinationRouteNode::retryUndestroyed() {
    std::list<Undestroyed> pending;
    // destroyRoute appends a route that fails again to undestroyed. Walking a detached list tries
    // each entry once; walking undestroyed itself could go on for ever.
    pending.swap(undestroyed);
    for (Undestroyed& entry : pending)
        destroyRoute(entry.terminal, std::move(entry.setting));
}

bool DestinationRouteNode::takeBackUndestroyed(const std::string& terminal) {
    const std::string key = destinationKey(terminal);
    for (auto it = undestroyed.begin(); it != undestroyed.end(); ++it) {
        const auto& kept = it->setting->routes();
        // A setting with no route still programmed is not taken back, because nothing in it would
        // drive the terminal.
        const bool programmed = std::any_of(kept.begin(), kept.end(), [](const auto& route) {
            return route.second->isProgrammed();
        });
        if (programmed && destinationKey(it->terminal) == key) {
            // Stored under the spelling now wanted, which may differ from the one it was kept
            // under.
            routes.emplace(terminal, std::move(it->setting));
            undestroyed.erase(it);
            return true;
        }
    }
    return false;
}

// The pointer leads into the list entry and is valid only while that entry stays; addWantedRoutes
// copies the failure when it throws it.
const qverr::Exception* DestinationRouteNode::undestroyedFailure(const std::string& key) const {
    for (const Undestroyed& entry : undestroyed) {
        if (destinationKey(entry.terminal) == key)
            return &entry.failure;
    }
    return nullptr;
}

void DestinationRouteNode::removeRoutes(const TerminalNameSet& names) {
    for (const std::string& name : names) {
        auto found = routes.find(name);
        if (found == routes.end()) {
            resetTerminal(name);
            continue;
        }
        // Taken out of routes before the destruction, so that a failure leaves the setting in the
        // kept list alone and the terminal counts as unrouted.
        std::unique_ptr<rocout::RouteSetting> setting = std::move(found->second);
        routes.erase(found);
        destroyRoute(name, std::move(setting));
    }
}

void DestinationRouteNode::removeUnwantedRoutes() {
    // Retried before the new removals, so a route that first fails in this pass is not tried twice
    // in it.
    retryUndestroyed();
    // Collected first because removeRoutes erases from routes, which would invalidate a loop over
    // it.
    TerminalNameSet unwanted;
    for (const auto& entry : routes) {
        if (wanted.find(entry.first) == wanted.end())
            unwanted.insert(entry.first);
    }
    removeRoutes(unwanted);
}

void DestinationRouteNode::addWantedRoutes() {
    TerminalNameSet missing;
    for (const std::string& name : wanted) {
        // Case is ignored here: a route stored as "PFI0" satisfies a wanted "pfi0".
        const bool routed = std::any_of(routes.begin(), routes.end(), [&](const auto& entry) {
            return equalIgnoringCase(entry.first, name);
        });
        if (!routed)
            missing.insert(name);
    }
    for (const std::string& name : missing) {
        if (takeBackUndestroyed(name))
            continue;
        // A terminal that a kept route still drives gets no second source.
        const std::string key = destinationKey(name);
        // This signal's own node is searched too: a kept route that was not taken back because it
        // is no longer programmed still blocks the terminal.
        for (const DestinationRouteNode* node : owner->nodes) {
            if (const qverr::Exception* failure = node->undestroyedFailure(key))
                throw qverr::Exception(*failure);
        }
        // Stored only after update succeeds. If a step throws, the setting is deleted and the
        // terminal has no entry, so the next call finds it missing again.
        auto setting = std::make_unique<rocout::RouteSetting>(*session, device);
        setting->setSource(signal);
        setting->setDestinations(name);
        setting->update();
        routes.emplace(name, std::move(setting)); // an exact key already there keeps its route
    }
}

void DestinationRouteNode::removeAllRoutes() {
    retryUndestroyed();
    TerminalNameSet all;
    for (const auto& entry : routes)
        all.insert(entry.first);
    removeRoutes(all);
}

DestinationRoutes::DestinationRoutes(const OutputTerminals& outputTerminals,
                                     midt::Dependency& verifyRoot_,
                                     rocout::RoCoSessionInterface* session_,
                                     const std::string& deviceName_,
                                     TerminalTranslation translation_)
    : verifyRoot(&verifyRoot_), session(session_), deviceName(deviceName_),
      translation(std::move(translation_)) {
    // The nodes are created in the body, once the root, session, device name and translation they
    // read are set. Each outputTerminals entry is dereferenced and must not be null.
    signals.reserve(kExportableSignals);
    for (size_t i = 0; i < kExportableSignals; ++i)
        signals.push_back(std::make_unique<DestinationRouteNode>(*this, *outputTerminals[i],
                                                                 kExportableSignalNames[i]));
}

std::string DestinationRoutes::terminalKey(const std::string& terminal) const {
    return rocout::terminalKey(rocout::qualifyTerminalName(deviceName, trimmed(terminal)));
}

// Looks at the wanted sets, not the programmed routes, so it must run after the resolvers. The
// first signal to claim a key is its driver: if StartedEvent and Done both want "PFI1",
// StartedEvent claims it and the error is raised on reaching Done.
void DestinationRoutes::checkOneSignalPerTerminal() const {
    std::map<std::string, const DestinationRouteNode*> drivers;
    for (const DestinationRouteNode* node : nodes) {
        for (const std::string& name : node->getWanted()) {
            const auto [it, added] = drivers.emplace(terminalKey(name), node);
            // One signal may list a terminal under two spellings; only a different signal
            // conflicts.
            if (added || it->second == node)
                continue;
            const std::string comment = "Terminal " + name + " cannot be driven by both " +
                                        it->second->getSignal() + " and " + node->getSignal() +
                                        ".";
            raiseRuleError(kRuleInvalidValue,
                           QVSDO_RULE_SITE("qvsdo/expert/DestinationRoutes", __LINE__,
                                           kRuleInvalidValue),
                           [&](qverr::ErrorPayload p) { return p.addComment(comment); });
        }
    }
}

const qverr::Exception* DestinationRoutes::firstUndestroyedFailure() const {
    for (const DestinationRouteNode* node : nodes) {
        if (const qverr::Exception* failure = node->firstUndestroyedFailure())
            return failure;
    }
    return nullptr;
}

DestinationRoutes::~DestinationRoutes() {
    // Each node erases itself from nodes as it dies, so that list must still exist here; popping
    // from the back destroys the nodes in reverse order of creation.
    while (!signals.empty())
        signals.pop_back();
}

} // namespace qvsdo
