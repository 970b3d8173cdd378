// Multibyte text of the process locale appended as UTF-8.
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "helpers/ScopedLocale.h"
#include "helpers/StatusRecord.h"

namespace {

using testing_status::Record;

std::string text(const qvhtl::String& s) { return std::string(s.c_str(), s.length()); }

TEST(MbsToUtf8, AsciiIsCopiedWhateverTheLocale) {
  const testing_env::ScopedCharacterLocale plain("C");
  Record status;
  qvhtl::String out;
  // Text already in the output must survive, since the function appends. 0x7F, the last ASCII
  // value, is copied too.
  out.assign("PXI1Slot2/", &status);
  qvsstutf8::mbsToUtf8("Dev1 \x7F~", out, &status);
  EXPECT_EQ(text(out), "PXI1Slot2/Dev1 \x7F~");
  // Empty and null input both append nothing and are no error.
  qvsstutf8::mbsToUtf8("", out, &status);
  qvsstutf8::mbsToUtf8(nullptr, out, &status);
  EXPECT_EQ(text(out), "PXI1Slot2/Dev1 \x7F~");
  EXPECT_EQ(status.s.code, 0);
}

TEST(MbsToUtf8, OtherTextIsEncodedPerCharacter) {
  const testing_env::ScopedCharacterLocale utf8("C.UTF-8");
  Record status;
  qvhtl::String out;
  // One, two, three and four UTF-8 bytes per character (RFC 3629).
  qvsstutf8::mbsToUtf8("a\xC3\x9F\xE6\xA9\x9F\xF0\x9F\x93\x88", out, &status);
  EXPECT_EQ(text(out), "a\xC3\x9F\xE6\xA9\x9F\xF0\x9F\x93\x88");
  EXPECT_EQ(status.s.code, 0);
}

TEST(MbsToUtf8, UnconvertibleTextLeavesTheOutput) {
  const testing_env::ScopedCharacterLocale plain("C");
  Record status;
  qvhtl::String out;
  out.assign("keep", &status);
  // The C locale has no character for the bytes C3 9F. The convertible start "Stra" must not be
  // appended either, so the output is all or nothing.
  qvsstutf8::mbsToUtf8("Stra\xC3\x9F" "e", out, &status);
  EXPECT_EQ(text(out), "keep");
  EXPECT_EQ(status.s.code, -52027);
  EXPECT_NE(status.text().find("\"error_constant\":\"err\""), std::string::npos) << status.text();
}

}  // namespace
