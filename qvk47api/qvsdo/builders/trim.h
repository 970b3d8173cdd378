// Whitespace trimming shared by the terminal rules and the route code.
#pragma once

#include <string>

namespace qvsdo {

/// False only for the whitespace bytes 9 to 13 and 32.
inline bool isNotSpace(unsigned char byte) noexcept {
    return !(byte == ' ' || (byte >= 9 && byte <= 13));
}

/// Erases trailing whitespace in place.
void trimRight(std::string& text);
/// Erases leading whitespace in place (all of a text made only of it).
void trimLeft(std::string& text);
/// The text without whitespace at either end.
std::string trimmed(std::string text);

} // namespace qvsdo
