#include "qvsdo/expert/DestinationRoutes.h"

#include <algorithm>

#include "atat/CaseInsensitiveLess.h"
#include "qvsdo/builders/trim.h"
#include "support/exception.h"

namespace qvsdo {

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

std::string qualifiedTerminalName(const std::string& prefix, const std::string& name) {
    return "/" + prefix + "/" + trimmed(name);
}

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

void DestinationRoutes::TerminalResolver::resolve() {
    const TerminalNameSet requested = toTerminalNameSet(source.read());
    TerminalNameSet result;
    auto hint = result.end();
    for (const std::string& name : requested) {
        if (translation->empty())
            throw boost::bad_function_call();
        hint = result.insert(hint, toRoutingTerminalName((*translation)(name)));
        ++hint;
    }
    target.write(result);
}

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

void DestinationRouteNode::removeRoutes(const TerminalNameSet& names) {
    for (const std::string& name : names) {
        auto found = routes.find(name);
        if (found != routes.end())
            routes.erase(found); // no controller call
        std::string terminal = trimmed(name);
        if (!terminal.empty() && !isQualifiedTerminalName(terminal))
            terminal = qualifiedTerminalName(device, terminal);
        try {
            session->resetTerminal(terminal.c_str(), "default");
        } catch (const qverr::Exception&) {
            // The route is gone already; a terminal left unreset harms nothing.
        }
    }
}

void DestinationRouteNode::removeUnwantedRoutes() {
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
        const bool routed = std::any_of(routes.begin(), routes.end(), [&](const auto& entry) {
            return equalIgnoringCase(entry.first, name);
        });
        if (!routed)
            missing.insert(name);
    }
    for (const std::string& name : missing) {
        auto setting = std::make_unique<rocout::RouteSetting>(*session, device);
        setting->setSource(signal);
        setting->setDestinations(name);
        setting->update();
        routes.emplace(name, std::move(setting)); // an exact key already there keeps its route
    }
}

void DestinationRouteNode::removeAllRoutes() {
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
    signals.reserve(kExportableSignals);
    for (size_t i = 0; i < kExportableSignals; ++i)
        signals.push_back(std::make_unique<DestinationRouteNode>(*this, *outputTerminals[i],
                                                                 kExportableSignalNames[i]));
}

DestinationRoutes::~DestinationRoutes() {
    while (!signals.empty())
        signals.pop_back();
}

} // namespace qvsdo
