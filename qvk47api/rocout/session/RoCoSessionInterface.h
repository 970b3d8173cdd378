// The route controller session of one device session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rocout/dynlib/qvrocoapiTypes.h"

namespace rocout {

using qvrocoapi::RouteAttributesHandle;
using qvrocoapi::RouteId;
using qvrocoapi::TerminalContainerHandle;
using qvrocoapi::TerminalIterator;

/// Reserves, programs and releases routes, walks a device's terminals and
/// announces device resets. Failures are thrown as qverr::Exception.
///
/// Texts stay the caller's. A route id lives until destroyRoute, a terminal
/// container until terminalContainerDestroy, route attributes until
/// routeAttributesDestroy; texts returned for terminals belong to the
/// controller and are to be copied at once.
class RoCoSessionInterface {
public:
    virtual ~RoCoSessionInterface() = default;

    virtual RouteId calculateRoute(const char* source, const char* destination,
                                   RouteAttributesHandle attributes) = 0;
    virtual void reserveRoute(RouteId route) = 0;
    virtual void programRoute(RouteId route) = 0;
    virtual void unprogramRoute(RouteId route) = 0;
    virtual void unreserveRoute(RouteId route) = 0;
    virtual void destroyRoute(RouteId route) = 0;
    virtual void resetTerminal(const char* terminal, const char* kind) = 0;
    virtual std::uint32_t calculateResetTerminal(void* first, void* second) = 0;
    virtual void destroyImmediateRoute(void* first, void* second) = 0;
    virtual void initiateDeviceReset(const char* device) = 0;
    virtual void completeDeviceReset(const char* device) = 0;
    virtual TerminalContainerHandle
    getTerminalNamesAndAttributesForDevice(const char* device,
                                           const std::vector<std::string>& attributeNames) = 0;
    virtual TerminalIterator terminalContainerBegin(TerminalContainerHandle container) = 0;
    virtual void terminalIteratorNext(TerminalIterator* iterator) = 0;
    virtual bool terminalIteratorIsEnd(TerminalContainerHandle container,
                                       TerminalIterator iterator) = 0;
    virtual void terminalContainerDestroy(TerminalContainerHandle container) = 0;
    virtual const char* terminalIteratorGetStringAttribute(TerminalContainerHandle container,
                                                           TerminalIterator iterator,
                                                           const char* name) = 0;
    virtual bool terminalIteratorGetBoolAttribute(TerminalContainerHandle container,
                                                  TerminalIterator iterator, const char* name) = 0;
    virtual RouteAttributesHandle routeAttributesNew() = 0;
    virtual void routeAttributesDestroy(RouteAttributesHandle attributes) = 0;
    virtual void routeAttributesSetCalculationTargetState(RouteAttributesHandle attributes,
                                                          std::uint32_t state) = 0;
    virtual std::int32_t validateTerminalURI(const char* terminal) = 0;
    virtual std::int32_t areTerminalURIsEqual(const char* first, const char* second) = 0;
};

} // namespace rocout
