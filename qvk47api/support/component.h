// Name of the library this copy of the support base is compiled into.
#pragma once

namespace qvsupport {
/// "qvk47api", "tarvexk47" or "tarvexk47_aux".
const char* componentName() noexcept;
} // namespace qvsupport
