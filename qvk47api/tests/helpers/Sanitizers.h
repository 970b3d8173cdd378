#pragma once

// QV_UNDER_ASAN, QV_UNDER_TSAN.
#include "../../support/sanitizerBuild.h"

namespace qvtest {

#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif

/// PLAIN rounds of a world that only repeats itself (forked children, cycles
/// of the same calls), or SANITIZED under a sanitizer: there every process is
/// several times slower, and what the sanitizer adds, the check of each
/// access, a few rounds give as well as many.
constexpr int rounds(int plain, int sanitized) {
    return kUnderSanitizer ? sanitized : plain;
}

} // namespace qvtest
