// The translators of the device API library.
#pragma once

#include "support/status.h"
#include "support/xlator/registration.h"

namespace qvk47api {

/// Head of the list of translators that outside translator libraries can
/// create through qvxlator_exported_create.
qvxlator_ExportedRegistration& exportedRegistrations() noexcept;

} // namespace qvk47api

/// Creates the exported translator of that exact name (the caller's
/// registration info is not used: see the definition). Null with -52005 when
/// no translator has that name; null at once when the status holds an error.
extern "C" qvxlator_Translator*
qvxlator_exported_create(const char* name, const char* registrationInfo, qverr_Status* status);
