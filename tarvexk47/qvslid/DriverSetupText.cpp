/*
 * Both functions work on views of the caller's text without copying, so a trimmed result is valid
 * only as long as that text.
 */
#include "qvslid/DriverSetupText.h"

#include "support/htl.h"

namespace qvslid {

std::string_view trimBlanks(std::string_view text) noexcept {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return text.substr(0, 0);
    // Cannot be npos: a non-blank byte was found above.
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t start) noexcept {
    if (start >= text.size() || needle.size() > text.size())
        return std::string_view::npos;
    // For 5 bytes and a needle of 3, the last position tried is 2.
    for (std::size_t at = start; at + needle.size() <= text.size(); ++at) {
        if (qvhtl::compareNoCase(text.substr(at, needle.size()), needle) == 0)
            return at;
    }
    return std::string_view::npos;
}

} // namespace qvslid
