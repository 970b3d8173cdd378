// One route in the route controller, and the route attributes it is
// calculated with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rocout/session/RoCoSessionInterface.h"

namespace rocout {

/// Owns one route attributes handle of the controller.
class ScopedRouteAttributes {
public:
    /// Creates the handle (routeAttributesNew).
    explicit ScopedRouteAttributes(RoCoSessionInterface& session);
    ScopedRouteAttributes(const ScopedRouteAttributes&) = delete;
    ScopedRouteAttributes& operator=(const ScopedRouteAttributes&) = delete;
    /// Destroys the handle when owned; never throws.
    ~ScopedRouteAttributes();

    RouteAttributesHandle handle() const noexcept { return m_handle; }
    void setCalculationTargetState(std::uint32_t state);

private:
    RoCoSessionInterface* m_session;
    RouteAttributesHandle m_handle;
    bool m_owned;
};

/// One controller route. Each operation is one controller call; the state
/// changes only when the call returns normally.
class Route {
public:
    enum State : std::int32_t { kNone = 0, kCalculated = 1, kReserved = 2, kProgrammed = 3 };

    /// Calculation target state with which a calculation leaves the route programmed.
    static constexpr std::uint32_t kTargetProgrammed = 2;

    explicit Route(RoCoSessionInterface& session) noexcept : m_session(&session) {}
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;
    /// Destroys the controller route, ignoring failures.
    ~Route();

    void calculate(const std::string& source, const std::string& destination,
                   RouteAttributesHandle attributes);
    void reserve();
    void program();
    void unprogram();
    void unreserve();
    /// destroyRoute when there is a controller route; then kNone, id 0.
    void destroy();

    /// Target 1: calculated; 2: calculated and reserved; 3: one calculation
    /// with route attributes that leave the route programmed.
    void establish(const std::string& source, const std::string& destination, int target);

    /// The route attributes handle, created on first use with the calculation
    /// target state "programmed".
    RouteAttributesHandle attributes();

    bool isProgrammed() const noexcept { return m_state > kReserved; }
    State state() const noexcept { return m_state; }
    RouteId id() const noexcept { return m_id; }
    std::string source() const { return m_source; }
    std::string destination() const { return m_destination; }

private:
    RoCoSessionInterface* m_session;
    State m_state = kNone;
    RouteId m_id = 0;
    std::string m_source;
    std::string m_destination;
    std::unique_ptr<ScopedRouteAttributes> m_attributes;
};

} // namespace rocout
