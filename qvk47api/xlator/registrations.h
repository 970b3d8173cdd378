// The translators of the device API library.
#pragma once

#include "qvK47API.h"
#include "support/status.h"
#include "support/xlator/registration.h"

namespace qvk47api {

/// Head of the list of translators that outside translator libraries can
/// create through qvxlator_exported_create.
qvxlator_ExportedRegistration& exportedRegistrations() noexcept;

} // namespace qvk47api

// qvxlator_exported_create, the way outside translator libraries reach them,
// is declared in the public header qvK47API.h.
