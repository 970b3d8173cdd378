// Product names of the family's models.
#pragma once

#include <cstdint>
#include <string>

#include "support/qvapal_status.h"

namespace qvK47API {

/// "QV PXIe-K47", "QV PXIe-K48" or "QV PXIe-K49" for the models' PCI product
/// identifiers. Returns "" at once when the status already holds an error, and ""
/// with -52005 set for any other identifier.
std::string getProductName(std::int32_t productId, nQVAPALS100::tStatus& status);

} // namespace qvK47API
