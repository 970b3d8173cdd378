// Status codes of the sample-conversion kernels. The kernels return them; the
// consumers raise them for the "mxlator_qvK47API" translator.
#pragma once

#include <cstdint>

#include "support/errorCodes.h"

namespace qvdatamanip {

/// Data offset beyond the data, write position beyond the capacity, first
/// buffer beyond the buffer count or start sample beyond the sample count.
inline constexpr int32_t kErrorIndexOutOfRange = qverr::code(0xBFFA8601);
/// Fewer modifier entries than samples per frame.
inline constexpr int32_t kErrorModifierTableTooShort = qverr::code(0xBFFA8602);
/// A required pointer (data, buffer array, modifier table) is null.
inline constexpr int32_t kErrorNullPointer = qverr::code(0xBFFA8604);
/// Source sample width other than 1, 2, 4 or 8 bytes.
inline constexpr int32_t kErrorInvalidSampleWidth = qverr::code(0xBFFA8607);
/// Zero samples per frame.
inline constexpr int32_t kErrorZeroStep = qverr::code(0xBFFA8611);

} // namespace qvdatamanip
