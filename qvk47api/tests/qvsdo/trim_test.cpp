/*
 * Checks that the two trim functions edit a string in place, each at its own end, and treat zero
 * bytes and bytes above 127 as ordinary text.
 */
#include <gtest/gtest.h>

#include <string>

#include "qvsdo/builders/trim.h"

TEST(Trim, RemovesOnlyTheSixWhitespaceBytes) {
    struct Case {
        std::string text, right, left;
    };
    // The zero byte row gives its length, since a plain literal would end at the first zero byte.
    const Case cases[] = {
        {" \t\n\v\f\rab c\r\f\v\n\t ", " \t\n\v\f\rab c", "ab c\r\f\v\n\t "},
        {"", "", ""},
        {" \t ", "", ""},
        {"\x08x\x0E", "\x08x\x0E", "\x08x\x0E"}, // 8 and 14 are no whitespace
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
        {std::string("\0x\0", 3), std::string("\0x\0", 3), std::string("\0x\0", 3)},
    };
    for (const Case& c : cases) {
        std::string right = c.text, left = c.text;
        qvsdo::trimRight(right);
        qvsdo::trimLeft(left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(left, c.left);
    }
}
