// The route adapter's entry points (declared in the public header
// qvK47RouteAdapter.h), called by the route controller: sessions per module,
// the route operations and an iterator over the module's terminals. Every entry
// that takes a status record returns at once when it already holds an error;
// no exception leaves an entry point.
#pragma once

#include <cstdint>

#include "qvK47RouteAdapter.h"
#include "routing/RoutingAdaptorInterface.h"
#include "support/status.h"

namespace qvark {

/// Builds the session of a create call.
using SessionFactory = qvroco::RoutingAdaptorSessionInterface* (*)(const char* devicePath,
                                                                   qvroco_ra_AllocateFunc allocate,
                                                                   qvroco_ra_DemotionFunc demotion,
                                                                   void* context);
/// Replaces the factory behind the create calls (the module's own by default)
/// and returns the one it replaced; lets a fault inside creation be provoked.
SessionFactory exchangeSessionFactory(SessionFactory factory) noexcept;

} // namespace qvark
