/*
 * Takes the generation from qvsupport, which keeps that header out of ForkOwnership.h.
 */
#include "qvslid/ForkOwnership.h"

#include "support/forkAware.h"

namespace qvslid {

std::uint32_t forkGeneration() noexcept { return qvsupport::forkGeneration(); }

} // namespace qvslid
