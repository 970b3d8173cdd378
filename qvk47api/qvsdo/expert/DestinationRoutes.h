// Routes of the exportable signals of a scope session.
//
// For each of the seventeen signals, verification turns the signal's
// output-terminal attribute into the set of wanted routing terminals; commit
// brings the routes held by the route controller in line with those sets,
// touching only the differences; forgetting the committed state removes every
// route. Route settings are created over the session's route controller
// session, which must outlive this object.
#pragma once

#include <boost/function.hpp>

#include <array>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "midt/Accessors.h"
#include "midt/ValueNodes.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/builders/TerminalNames.h"
#include "rocout/route/RouteSetting.h"
#include "rocout/session/RoCoSessionInterface.h"
#include "support/exception.h"

namespace qvsdo {

/// Renames a terminal before it is mapped to its routing name; may be empty.
using TerminalTranslation = boost::function<std::string(std::string)>;

inline constexpr size_t kExportableSignals = 17;

/// The signal names, in node order; they are the sources of the routes.
extern const std::array<const char*, kExportableSignals> kExportableSignalNames;

/// "/" + prefix + "/" + name, the name trimmed of whitespace at both ends.
std::string qualifiedTerminalName(const std::string& prefix, const std::string& name);

/// Longer than 3 characters, starting with "/" and holding another "/" later.
bool isQualifiedTerminalName(const std::string& name);

/// Writes the qualified names (prefix: the resource descriptor) of the start,
/// advance and reference trigger and of the done, end-of-record, ready-for-
/// start, ready-for-advance and ready-for-reference events.
void exportedSignalTerminalNames(
    midt::CoercedReaderAccessor<std::string>& resourceDescriptor,
    midt::AttributeCoercedWriterAccessor<std::string>& startTrigger,
    midt::AttributeCoercedWriterAccessor<std::string>& advanceTrigger,
    midt::AttributeCoercedWriterAccessor<std::string>& referenceTrigger,
    midt::AttributeCoercedWriterAccessor<std::string>& endOfAcquisition,
    midt::AttributeCoercedWriterAccessor<std::string>& endOfRecord,
    midt::AttributeCoercedWriterAccessor<std::string>& readyForStart,
    midt::AttributeCoercedWriterAccessor<std::string>& readyForAdvance,
    midt::AttributeCoercedWriterAccessor<std::string>& readyForReference);

class DestinationRouteNode;

class DestinationRoutes {
public:
    class TerminalResolver;
    using OutputTerminals =
        std::array<midt::CoercedReaderRecruiterInterface<std::string>*, kExportableSignals>;

    /// Node i reads outputTerminals[i]; the resolvers hang under verifyRoot.
    DestinationRoutes(const OutputTerminals& outputTerminals, midt::Dependency& verifyRoot,
                      rocout::RoCoSessionInterface* session, const std::string& deviceName,
                      TerminalTranslation translation);
    DestinationRoutes(const DestinationRoutes&) = delete;
    DestinationRoutes& operator=(const DestinationRoutes&) = delete;
    ~DestinationRoutes();

    /// Registration order: the order of the signals.
    const std::vector<DestinationRouteNode*>& getNodes() const { return nodes; }

    /// Throws 0xBFFA0010 naming the terminal and both signals when two signals
    /// are wanted on one terminal (names compared as the route settings do).
    void checkOneSignalPerTerminal() const;
    /// The failure of the first kept route the controller has not destroyed
    /// yet, or null: while one is left, the routes are not as the settings ask.
    const qverr::Exception* firstUndestroyedFailure() const;
    /// The comparison key of a terminal of this device, as the route settings
    /// qualify it.
    std::string terminalKey(const std::string& terminal) const;

private:
    friend class DestinationRouteNode;

    std::vector<DestinationRouteNode*> nodes;
    midt::Dependency* verifyRoot;
    rocout::RoCoSessionInterface* session;
    std::string deviceName;
    TerminalTranslation translation;
    std::vector<std::unique_ptr<DestinationRouteNode>> signals;
};

/// Verify rule: the attribute's terminal list, each name translated and mapped
/// to its routing name, becomes the wanted set.
class DestinationRoutes::TerminalResolver : public midt::BuilderBase {
public:
    TerminalResolver(midt::Dependency& root, const TerminalTranslation* translation,
                     midt::CoercedReaderRecruiterInterface<std::string>& attribute,
                     midt::CoercedWriterRecruiterInterface<TerminalNameSet>& target);
    void resolve() override;

private:
    const TerminalTranslation* translation;
    midt::CoercedReaderAccessor<std::string> source;
    midt::CoercedWriterAccessor<TerminalNameSet> target;
};

/// One exported signal: its wanted terminals and the routes programmed to them.
class DestinationRouteNode {
public:
    /// Registers with the owner; the attribute gives the output-terminal list.
    DestinationRouteNode(DestinationRoutes& owner,
                         midt::CoercedReaderRecruiterInterface<std::string>& attribute,
                         const std::string& signal);
    DestinationRouteNode(const DestinationRouteNode&) = delete;
    DestinationRouteNode& operator=(const DestinationRouteNode&) = delete;
    /// Deletes the route settings without any controller call.
    ~DestinationRouteNode();

    /// Removes the routes whose terminal is no longer wanted and resets those
    /// terminals (a failing reset is ignored). A route the controller fails to
    /// destroy may still drive its terminal: it is kept, with the failure, and
    /// tried again first thing here and in removeAllRoutes; its terminal is reset
    /// once it is gone.
    void removeUnwantedRoutes();
    /// Creates and programs a route to every wanted terminal that has none; a
    /// failure leaves that terminal and the later ones for the next commit. A
    /// terminal still driven by a kept route of another signal is not routed:
    /// that route's failure is thrown. A kept route of this signal whose terminal
    /// is wanted again is taken back.
    void addWantedRoutes();
    /// Removes every route and resets its terminal, kept routes first.
    void removeAllRoutes();

    const std::string& getSignal() const { return signal; }
    const TerminalNameSet& getWanted() const { return wanted; }
    /// The routed terminals, as they were wanted when routed.
    std::vector<std::string> getRoutedTerminals() const;
    /// The terminals of kept routes whose destruction failed, as wanted when routed.
    std::vector<std::string> getUndestroyedTerminals() const;
    /// The failure of this signal's first kept route, or null.
    const qverr::Exception* firstUndestroyedFailure() const;
    midt::ReferenceNode<TerminalNameSet>& getGraphNode() { return graphNode; }
    DestinationRoutes::TerminalResolver& getResolver() { return resolver; }

private:
    /// A route setting whose controller route could not be destroyed.
    struct Undestroyed {
        std::string terminal;
        std::unique_ptr<rocout::RouteSetting> setting;
        qverr::Exception failure;
    };

    void removeRoutes(const TerminalNameSet& names);
    /// Destroys the setting's routes, then resets the terminal; a failure keeps
    /// the setting among the undestroyed.
    void destroyRoute(const std::string& terminal, std::unique_ptr<rocout::RouteSetting> setting);
    void retryUndestroyed();
    void resetTerminal(const std::string& terminal);
    /// Moves a kept, still programmed route to `terminal` back among the routes.
    bool takeBackUndestroyed(const std::string& terminal);
    /// The failure of a kept route of this signal that drives `key`, or null.
    const qverr::Exception* undestroyedFailure(const std::string& key) const;
    /// The comparison key of a terminal as the route settings qualify it.
    std::string destinationKey(const std::string& terminal) const;

    DestinationRoutes* owner;
    rocout::RoCoSessionInterface* session;
    std::string device;
    std::string signal;
    TerminalNameSet wanted;
    std::map<std::string, std::unique_ptr<rocout::RouteSetting>> routes;
    std::list<Undestroyed> undestroyed;
    midt::ReferenceNode<TerminalNameSet> graphNode;
    DestinationRoutes::TerminalResolver resolver;
};

} // namespace qvsdo
