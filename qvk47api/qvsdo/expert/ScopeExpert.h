// The settings rule graph of one scope session.
//
// Three roots: "Verify Root Node" checks and coerces every setting,
// "Commit Root Node" programs the device, "Fetch Root Node" fills the fetch
// settings. Resolving a root runs, in dependency order, every rule of it whose
// inputs changed since it last ran. The expert owns every node, route and rule
// of the graph; it takes no lock: its session never overlaps calls into it.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "midt/ValueNodes.h"
#include "qvsdo/FetchSettings.h"
#include "qvsdo/HardwareInterface.h"
#include "qvsdo/expert/BuilderGroup.h"
#include "qvsdo/expert/DestinationRoutes.h"
#include "qvsdo/expert/ExpertConstants.h"
#include "qvsdo/expert/ExpertNodes.h"
#include "qvsdo/expert/ImportedTriggerRoutes.h"
#include "rocout/session/RoCoSessionInterface.h"

namespace qvsdo {

class ScopeSessionAttributes;

class ScopeExpert {
public:
    /// The attribute set, the hardware and the route session are the session's
    /// and must outlive the expert. `resourceDescriptor` prefixes the published
    /// event terminal names, `routingDeviceName` the route terminals;
    /// `sessionNumber` is the session's number known to the Synx masters;
    /// `translation` renames terminals before they are routed.
    ScopeExpert(ScopeSessionAttributes* attributes, HardwareInterface* hardware,
                rocout::RoCoSessionInterface* routeSession, const std::string& resourceDescriptor,
                const std::string& routingDeviceName, int sessionNumber,
                TerminalTranslation translation);
    ScopeExpert(const ScopeExpert&) = delete;
    ScopeExpert& operator=(const ScopeExpert&) = delete;
    virtual ~ScopeExpert();

    /// Reprograms everything after the device lost its settings (data clock
    /// unlocked: forget and reset first), reconciles the exported and imported
    /// routes, then programs what changed, clocking first. Throws the
    /// controller's failure while a route no longer wanted is left programmed.
    virtual void commit();
    /// Checks and coerces the settings; the first refusal propagates. Two
    /// signals exported to one terminal are refused.
    void verify();
    /// Resolves the fetch settings and returns a copy of them.
    FetchSettings resolveFetchSettings();
    /// Whether resolveFetchSettings would run rules (and write what they compute).
    bool fetchSettingsResolveRequired() { return fetchRoot.getNode().isResolveRequired(); }
    /// Forgets what was committed: the next commit programs everything again;
    /// every route is released.
    void invalidateCommitted();
    /// Destroys every route of the session, kept ones first; the keys of the
    /// terminals the exported signals were routed to are added to
    /// `routedTerminals`. A route the controller still fails to destroy is
    /// kept and its failure thrown. The routes are marked to be made again:
    /// by the next commit, or by restoreReleasedRoutes.
    void releaseRoutes(std::set<std::string>& routedTerminals);
    /// Routes again what a release destroyed, when one did since the last
    /// commit or restore; nothing else is programmed. Throws the controller's
    /// failure, and the routes stay marked.
    void restoreReleasedRoutes();
    /// Graphviz text of the three roots, built on the first call and cached.
    std::string getDependencyGraph();

    // For the family's expert, which adds rules of its own.
    ScopeSessionAttributes* getAttributes() const { return attributes; }
    HardwareInterface* getHardware() const { return hardware; }
    ExpertConstants& getConstants() { return constants; }
    CommitNodes& getCommitNodes() { return commitNodes; }
    IntermediateNodes& getIntermediateNodes() { return intermediateNodes; }
    ImportedTriggerRoutes& getImportedTriggerRoutes() { return importedTriggerRoutes; }
    DestinationRoutes& getDestinationRoutes() { return destinationRoutes; }
    BuilderGroup& getVerifyRoot() { return verifyRoot; }
    BuilderGroup& getCommitRoot() { return commitRoot; }
    BuilderGroup& getFetchRoot() { return fetchRoot; }

private:
    void createChannelBuilders(uint32_t channel);
    /// Destroys the routes no longer wanted, then makes the wanted ones.
    void reconcileRoutes();
    void createSharedBuilders(const std::string& routingDeviceName);
    void createLastBuilders();

    ScopeSessionAttributes* attributes;
    ExpertConstants constants;
    CommitNodes commitNodes;
    IntermediateNodes intermediateNodes;
    // Nodes live longer than the roots: every rule goes before anything it reads.
    midt::ConstNode<std::string> resourceDescriptor;
    /// The session's channel count, for the rule that picks the analog trigger channel.
    midt::ConstNode<uint32_t> channelCountNode;
    HardwareInterface* hardware;
    rocout::RoCoSessionInterface* routeSession;
    ImportedTriggerRoutes importedTriggerRoutes;
    BuilderGroup verifyRoot;
    DestinationRoutes destinationRoutes;
    BuilderGroup commitRoot;
    BuilderGroup fetchRoot;
    std::string graphText;
    int32_t sessionNumber;
    /// A release destroyed the routes and no commit or restore made them since.
    bool routesReleased = false;
};

} // namespace qvsdo
