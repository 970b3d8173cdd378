// Text operations of the option-string and DriverSetup parsing.
#pragma once

#include <cstddef>
#include <string_view>

namespace qvslid {

/// The blanks that trimming removes.
inline constexpr std::string_view kBlanks = " \t\r\n";

/// TEXT without leading and trailing blanks; all blanks give an empty view.
std::string_view trimBlanks(std::string_view text) noexcept;

/// First position at or after START of NEEDLE in TEXT, comparing bytes after
/// tolower; npos when it is absent or START lies at or beyond the end.
std::size_t findNoCase(std::string_view text, std::string_view needle,
                       std::size_t start = 0) noexcept;

} // namespace qvslid
