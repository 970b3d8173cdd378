// Ordering of texts without regard to letter case (Unicode case folding).
#pragma once

#include <cstdint>
#include <string>

#include "support/unicode.h"

namespace atat {

struct CaseInsensitiveLess {
    /// -1, 0 or 1; texts that differ only in letter case compare 0.
    static int32_t compare(const std::string& a, const std::string& b) noexcept {
        if (a == b) {
            return 0;
        }
        return qvunicode::compareIgnoringCase(a, b);
    }
    bool operator()(const std::string& a, const std::string& b) const noexcept {
        return compare(a, b) < 0;
    }
};

} // namespace atat
