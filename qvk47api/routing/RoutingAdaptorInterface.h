// What the route controller reaches through the route adapter's entry points:
// a session per module and an iterator over the module's terminals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvK47RouteAdapter.h"
#include "support/status.h"

// The public header's handles are the bases of the interfaces below: a handle
// and its object convert into each other without a cast that could disagree.
struct qvroco_ra_Session {};
struct qvroco_ra_TerminalIterator {};

namespace qvroco {

class TerminalIteratorInterface : public qvroco_ra_TerminalIterator {
public:
    virtual ~TerminalIteratorInterface() = default;
    virtual void next() = 0;
    virtual bool isEnd() const = 0;
    /// Getters and resetTerminal report into the caller's record; they never throw.
    virtual const char* getStringAttribute(const char* name, qverr_Status* status) = 0;
    virtual bool getBoolAttribute(const char* name, qverr_Status* status) = 0;
    virtual std::uint32_t getU32Attribute(const char* name, qverr_Status* status) = 0;
    virtual void resetTerminal(const char* state, qverr_Status* status) = 0;
};

/// Route operations on one module. Failures throw qverr::Exception.
class RoutingAdaptorSessionInterface : public qvroco_ra_Session {
public:
    virtual ~RoutingAdaptorSessionInterface() = default;
    /// Hands back the JSON array of the constraint names the session understands.
    virtual void getHandledConstraints(char** output) = 0;
    /// Reads the controller's JSON request texts and hands back the candidates;
    /// returns the driver's result word (0 when nothing was asked).
    virtual std::uint32_t calculateRoute(const char* seeds, const char* destinations,
                                         const char* modifiers, char** output) = 0;
    virtual void reserveRoute(std::uint32_t ticket, char** output) = 0;
    virtual void programRoute(std::uint32_t ticket) = 0;
    virtual void unprogramRoute(std::uint32_t ticket) = 0;
    virtual void unreserveRoute(std::uint32_t ticket) = 0;
    virtual void beginExceptionalRouteDestruction(std::uint32_t ticket) = 0;
    virtual void destroyRoute(std::uint32_t ticket) = 0;
    virtual void getRouteTerminalPath(std::uint32_t ticket, char** output) = 0;
    /// A new iterator on the first terminal; the caller destroys it.
    virtual TerminalIteratorInterface* getAllTerminals() = 0;
    virtual std::uint32_t calculateResetTerminal(TerminalIteratorInterface& terminal,
                                                 const char* state) = 0;
    /// Ends the session (the destroy entry point); a session may put it off.
    virtual void destroy() { delete this; }
};

} // namespace qvroco
