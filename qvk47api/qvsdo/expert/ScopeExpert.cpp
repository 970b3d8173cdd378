/*
 * Runs one session's rule graph and keeps its signal routes in step with it. The constructor
 * builds the nodes and then the rules; verify() settles the values, and commit() reconciles the
 * routes before the commit rules program the device. Routes live outside the rule graph, so they
 * are removed, added and updated by explicit calls. The flag routesReleased records that a release
 * still has to be made good.
 */
#include "qvsdo/expert/ScopeExpert.h"

#include "midt/Serializer.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"

namespace qvsdo {

namespace {

// The braces fill the list by position, so moving an entry would give its terminal to another
// signal.
DestinationRoutes::OutputTerminals outputTerminalsOf(ScopeSessionAttributes& a) {
    SignalExportAttributes& s = a.signalExport;
    return {&s.exportedStartTriggerOutputTerminal,
            &s.exportedAdvanceTriggerOutputTerminal,
            &s.exportedRefTriggerOutputTerminal,
            &s.asyncRefEventOutputTerminal,
            &s.startedEventOutputTerminal,
            &s.endOfAcquisitionEventOutputTerminal,
            &s.endOfRecordEventOutputTerminal,
            &s.readyForStartEventOutputTerminal,
            &s.readyForAdvanceEventOutputTerminal,
            &s.readyForRefEventOutputTerminal,
            &s.readyForRefArmEventOutputTerminal,
            &s.readyForStartOrAdvanceEventOutputTerminal,
            &s.acquisitionActiveEventOutputTerminal,
            &s.endOfWaveformEventOutputTerminal,
            &s.timerEventOutputTerminal,
            &s.syncPulseOutputTerminal,
            &s.synxClockOutputTerminal};
}

// A negative count becomes 0; cast directly, -1 would ask for 4294967295 channel blocks.
uint32_t channelCountOf(const ScopeSessionAttributes* a) {
    return a->channelCount > 0 ? static_cast<uint32_t>(a->channelCount) : 0u;
}

} // namespace

ScopeExpert::ScopeExpert(ScopeSessionAttributes* attributes_, HardwareInterface* hardware_,
                         rocout::RoCoSessionInterface* routeSession_,
                         const std::string& resourceDescriptor_,
                         const std::string& routingDeviceName, int sessionNumber_,
                         TerminalTranslation translation)
    : attributes(attributes_), commitNodes(channelCountOf(attributes_)),
      intermediateNodes(channelCountOf(attributes_)),
      resourceDescriptor("IO Resource Descriptor", resourceDescriptor_),
      channelCountNode("Number of channels", channelCountOf(attributes_)), hardware(hardware_),
      routeSession(routeSession_),
      importedTriggerRoutes(routeSession_, routingDeviceName, translation),
      verifyRoot("Verify Root Node"),
      destinationRoutes(outputTerminalsOf(*attributes_), verifyRoot.getNode(), routeSession_,
                        routingDeviceName, translation),
      commitRoot("Commit Root Node"), fetchRoot("Fetch Root Node"), sessionNumber(sessionNumber_) {
    // Channel rules come first, so a bad channel setting is refused ahead of a bad shared one.
    for (uint32_t channel = 0; channel < channelCountOf(attributes); ++channel)
        createChannelBuilders(channel);
    createSharedBuilders(routingDeviceName);
    createLastBuilders();
}

ScopeExpert::~ScopeExpert() = default;

void ScopeExpert::verify() {
    verifyRoot.getNode().resolve();
    // Runs only once every rule has passed, on the settled terminals.
    destinationRoutes.checkOneSignalPerTerminal();
}

FetchSettings ScopeExpert::resolveFetchSettings() {
    fetchRoot.getNode().resolve();
    return commitNodes.fetchSettings;
}

void ScopeExpert::commit() {
    // Forgetting must precede the reset: the marked clocking rule then makes the resolve below
    // program everything again.
    if (!hardware->isDataClockPllLocked()) {
        // The device lost what it was given: program it from scratch.
        invalidateCommitted();
        hardware->resetDevice();
    }
    reconcileRoutes();
    commitRoot.getNode().resolve();
    // A route no longer wanted that the controller failed to destroy still
    // drives its terminal: not committed until a later commit destroys it.
    if (const qverr::Exception* failure = destinationRoutes.firstUndestroyedFailure())
        throw qverr::Exception(*failure);
    // Reached only without a failure, so a failed commit leaves released routes marked.
    routesReleased = false;
}

// Removal finishes for all signals before any route is added. A terminal moved from one signal to
// another is thus freed by the old one before the new one claims it.
void ScopeExpert::reconcileRoutes() {
    const auto& nodes = destinationRoutes.getNodes();
    for (DestinationRouteNode* node : nodes)
        node->removeUnwantedRoutes();
    for (DestinationRouteNode* node : nodes)
        node->addWantedRoutes();
    for (ImportedTriggerRoute* route : importedTriggerRoutes.getRoutes())
        route->update();
}

void ScopeExpert::restoreReleasedRoutes() {
    if (!routesReleased)
        return;
    reconcileRoutes();
    if (const qverr::Exception* failure = destinationRoutes.firstUndestroyedFailure())
        throw qverr::Exception(*failure);
    routesReleased = false;
}

void ScopeExpert::releaseRoutes(std::set<std::string>& routedTerminals) {
    // Set before anything can throw, so even a partly failed release is made good later.
    routesReleased = true;
    // The keys are gathered before the removal, while the nodes still list their terminals,
    // including those an earlier attempt could not destroy.
    for (DestinationRouteNode* node : destinationRoutes.getNodes()) {
        for (const std::string& terminal : node->getRoutedTerminals())
            routedTerminals.insert(destinationRoutes.terminalKey(terminal));
        for (const std::string& terminal : node->getUndestroyedTerminals())
            routedTerminals.insert(destinationRoutes.terminalKey(terminal));
    }
    for (ImportedTriggerRoute* route : importedTriggerRoutes.getRoutes())
        route->release();
    for (DestinationRouteNode* node : destinationRoutes.getNodes())
        node->removeAllRoutes();
    if (const qverr::Exception* failure = destinationRoutes.firstUndestroyedFailure())
        throw qverr::Exception(*failure);
}

// Marking the clocking rule is enough, since the other commit rules depend on it. The released
// routes return with the next commit; routesReleased is not set here, so restoreReleasedRoutes
// does not react to this call.
void ScopeExpert::invalidateCommitted() {
    if (midt::BuilderBase* clocking = commitRoot.getPrerequisite())
        clocking->getDependency()->markResolveRequired();
    for (ImportedTriggerRoute* route : importedTriggerRoutes.getRoutes())
        route->release();
    for (DestinationRouteNode* node : destinationRoutes.getNodes())
        node->removeAllRoutes();
}

std::string ScopeExpert::getDependencyGraph() {
    // Rules added after the first call do not show up in the cached text.
    if (graphText.empty()) {
        midt::Serializer serializer;
        verifyRoot.getNode().accept(serializer);
        commitRoot.getNode().accept(serializer);
        fetchRoot.getNode().accept(serializer);
        graphText = serializer.getGraph();
    }
    return graphText;
}

} // namespace qvsdo
