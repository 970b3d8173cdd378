/*
 * Tracks one controller route through calculation, reservation and programming, keeping its id,
 * its state and the two terminal names. Each step first calls the session and then records the new
 * state, so a step that throws leaves the last state reached. The steps do not check that they run
 * in order; callers such as RouteSetting choose the step from the state.
 */
#include "rocout/route/Route.h"

#include <stdexcept>

namespace rocout {

ScopedRouteAttributes::ScopedRouteAttributes(RoCoSessionInterface& session)
    : m_session(&session), m_handle(session.routeAttributesNew()), m_owned(true) {}

ScopedRouteAttributes::~ScopedRouteAttributes() {
    if (!m_owned)
        return;
    try {
        m_session->routeAttributesDestroy(m_handle);
    } catch (...) {
        // Nothing to report to from a destructor.
    }
}

void ScopedRouteAttributes::setCalculationTargetState(std::uint32_t state) {
    m_session->routeAttributesSetCalculationTargetState(m_handle, state);
}

Route::~Route() {
    try {
        destroy();
    } catch (...) {
        // The route is gone for us either way.
    }
}

void Route::calculate(const std::string& source, const std::string& destination,
                      RouteAttributesHandle attributes) {
    // The id is taken first: if the call throws, id, state and names all keep their earlier
    // values.
    m_id = m_session->calculateRoute(source.c_str(), destination.c_str(), attributes);
    m_state = kCalculated;
    m_source = source;
    m_destination = destination;
}

void Route::reserve() {
    m_session->reserveRoute(m_id);
    m_state = kReserved;
}

void Route::program() {
    m_session->programRoute(m_id);
    m_state = kProgrammed;
}

void Route::unprogram() {
    m_session->unprogramRoute(m_id);
    m_state = kReserved;
}

void Route::unreserve() {
    m_session->unreserveRoute(m_id);
    m_state = kCalculated;
}

void Route::destroy() {
    if (m_state != kNone)
        m_session->destroyRoute(m_id);
    // Reached after a throwing destroyRoute never, so state and id survive a failure and
    // RouteSetting::destroyRoutes can try the route again.
    m_state = kNone;
    m_id = 0;
}

RouteAttributesHandle Route::attributes() {
    if (!m_attributes) {
        // Kept only once the target state is set, so that a kept handle
        // always calculates programmed routes.
        auto attributes = std::make_unique<ScopedRouteAttributes>(*m_session);
        attributes->setCalculationTargetState(kTargetProgrammed);
        m_attributes = std::move(attributes);
    }
    return m_attributes->handle();
}

void Route::establish(const std::string& source, const std::string& destination, int target) {
    switch (target) {
    case 1:
        calculate(source, destination, nullptr);
        break;
    case 2:
        calculate(source, destination, nullptr);
        reserve();
        break;
    case 3:
        calculate(source, destination, attributes());
        // calculate() has just set kCalculated (1); the attributes made the controller reserve and
        // program as well, so the state moves straight to 3 without reserve() or program().
        m_state = kProgrammed;
        break;
    default:
        throw std::invalid_argument("route target must be 1, 2 or 3");
    }
}

} // namespace rocout
