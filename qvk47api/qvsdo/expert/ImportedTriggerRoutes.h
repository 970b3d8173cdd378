// Routes that bring triggers and the synchronisation pulse into the device.
//
// Each route has a fixed destination (the device's input terminal) and a
// source that verification decides; every commit re-points the route at its
// source and programs it, and forgetting the committed state releases it.
#pragma once

#include <string>
#include <vector>

#include "midt/ValueNodes.h"
#include "qvsdo/expert/DestinationRoutes.h"
#include "rocout/route/RouteSetting.h"
#include "rocout/session/RoCoSessionInterface.h"

namespace qvsdo {

class ImportedTriggerRoutes;

class ImportedTriggerRoute {
public:
    /// Registers with the owner; the destination is set once, to the name.
    ImportedTriggerRoute(ImportedTriggerRoutes& owner, rocout::RoCoSessionInterface& session,
                         const TerminalTranslation& translation, const std::string& deviceName,
                         const std::string& name);
    ImportedTriggerRoute(const ImportedTriggerRoute&) = delete;
    ImportedTriggerRoute& operator=(const ImportedTriggerRoute&) = delete;
    /// Releases nothing at the route controller.
    ~ImportedTriggerRoute();

    /// Points the route at the translated and mapped source and programs it; an
    /// empty source programs nothing. Throws boost::bad_function_call when the
    /// translation is empty.
    void update();
    /// Releases every held route; the source and destination stay.
    void release();

    const std::string& getName() const { return name; }
    const std::string& getSource() const { return source; }
    /// "Source Route": the rules write the source through it.
    midt::ReferenceNode<std::string>& getSourceNode() { return sourceNode; }
    const rocout::RouteSetting& getRouteSetting() const { return setting; }

private:
    ImportedTriggerRoutes* owner;
    std::string name;
    rocout::RouteSetting setting;
    TerminalTranslation translation;
    std::string source;
    midt::ReferenceNode<std::string> sourceNode;
};

class ImportedTriggerRoutes {
public:
    ImportedTriggerRoutes(rocout::RoCoSessionInterface* session, const std::string& deviceName,
                          const TerminalTranslation& translation);
    ImportedTriggerRoutes(const ImportedTriggerRoutes&) = delete;
    ImportedTriggerRoutes& operator=(const ImportedTriggerRoutes&) = delete;

    /// Registration order: reference, start, advance, arm, sync pulse.
    const std::vector<ImportedTriggerRoute*>& getRoutes() const { return routes; }

private:
    friend class ImportedTriggerRoute;

    std::vector<ImportedTriggerRoute*> routes;

public:
    ImportedTriggerRoute reference;
    ImportedTriggerRoute start;
    ImportedTriggerRoute advance;
    ImportedTriggerRoute arm;
    ImportedTriggerRoute syncPulse;
};

} // namespace qvsdo
