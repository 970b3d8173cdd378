// The cause of a library load refused in a forked child, for the texts of
// the plug-in's error information.
#pragma once

#include <cstdint>

#include "support/htl.h"
#include "support/status.h"

namespace tarvexsdi {

/// When RECORD is a load refused in a process forked while another thread of
/// its parent was inside the loader: appends that cause in LANGUAGE to TEXT
/// (after a line feed when TEXT holds something). Nothing otherwise, or when
/// the cause's text cannot be made.
void appendLoadRefusalCause(const qverr_Status* record, std::int32_t language,
                            qvhtl::String& text) noexcept;

} // namespace tarvexsdi
