/*
 * Strips whitespace from the ends of a string by a fixed set of bytes, independent of the locale.
 */
#include "qvsdo/builders/trim.h"

namespace qvsdo {

void trimRight(std::string& text) {
    std::string::size_type end = text.size();
    while (end > 0 && !isNotSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    text.erase(end);
}

void trimLeft(std::string& text) {
    std::string::size_type begin = 0;
    while (begin < text.size() && !isNotSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    text.erase(0, begin);
}

// Takes a copy, so the caller's string stays unchanged.
std::string trimmed(std::string text) {
    trimRight(text);
    trimLeft(text);
    return text;
}

} // namespace qvsdo
