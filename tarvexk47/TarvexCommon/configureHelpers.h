// Attribute writes shared by the configuration operations.
#pragma once

#include "IviEngine.h"

namespace tarvexcommon {

/// Writes VALUE session-wide without marking the attribute as set by the
/// user, unless the user has set it (then nothing, and 0). The write's status.
ViStatus setDefaultIfNotSetByUser(ViSession vi, ViAttr attributeId, ViInt32 value) noexcept;
/// The same for a 64-bit attribute.
ViStatus setDefaultIfNotSetByUser(ViSession vi, ViAttr attributeId, ViInt64 value) noexcept;

/// Adds TERMINAL to the comma-separated terminal list of the export
/// attribute; "VAL_NO_SOURCE" clears the list. A terminal already listed (as
/// a whole item) changes nothing. The write's error, else the read's warning,
/// else the write's warning, else 0.
ViStatus appendExportTerminal(ViSession vi, ViAttr attributeId, ViConstString terminal) noexcept;

} // namespace tarvexcommon
