// Records the exception in flight as the engine's error information of a
// wrapper's session, with its text in a language.
#pragma once

#include <cstdint>

#include "miivi/erroraccessor/MxlWrapper.h"
#include "miivi/iviwrapper/IviWrapperInterface.h"
#include "support/status.h"

namespace miivi {

/// Call inside a catch: converts the exception into status (through
/// auxExceptionCodes), maps its code, translates it with kindFlags plus 0x2
/// and 0x8 ("Could not retrieve error description." when that fails) and
/// hands code and text to setErrorInfo (overwrite false, secondary 0,
/// noThrow 1). A text longer than 1022 bytes keeps its length; its bytes
/// 1020 to 1022, widened to the whole characters that hold them, become full
/// stops, so a reader with a 1024-byte buffer sees it end in "...".
void setIviErrorInfo(qverr_Status* status, IviWrapperInterface& wrapper, const MxlWrapper& mxl,
                     std::int32_t language, std::uint32_t kindFlags) noexcept;

} // namespace miivi
