/*
 * Checks case folding, UTF-8 decoding and the comparison that ignores case. Folding is held
 * against the published Unicode table over every code point, so the first test needs that file on
 * the machine. Decoding is tried with whole, stray and cut-short sequences. The comparison tests
 * then use both at once, as they pass UTF-8 text and expect the order of its folded code points.
 */
#include "support/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/utf8.h"

namespace {

using CodePoints = std::vector<std::uint32_t>;

// Full case folding (statuses C and F) as published in the Unicode data files.
std::map<std::uint32_t, CodePoints> readCaseFolding(const char* path) {
  // A file that cannot be opened gives an empty table, which the caller has to check for. A line
  // such as "00DF; F; 0073 0073;" gives the entry 0xDF with the two values 0x73, 0x73.
  std::map<std::uint32_t, CodePoints> table;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Without a # find returns npos, and substr then keeps the whole line. Blank and comment lines
    // fail the field split below and are skipped.
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string code, status, mapping;
    if (!std::getline(fields, code, ';') || !std::getline(fields, status, ';') ||
        !std::getline(fields, mapping, ';'))
      continue;
    // The field still has the space after the semicolon, so the letter is searched for rather than
    // compared.
    if (status.find('C') == std::string::npos && status.find('F') == std::string::npos) continue;
    CodePoints to;
    std::istringstream cps(mapping);
    std::string cp;
    while (cps >> cp) to.push_back(std::uint32_t(std::stoul(cp, nullptr, 16)));
    table[std::uint32_t(std::stoul(code, nullptr, 16))] = to;
  }
  return table;
}

CodePoints fold(std::uint32_t cp) {
  // The marker value shows which places were written: those from n on must still hold it.
  std::uint32_t out[3] = {0xDEAD, 0xDEAD, 0xDEAD};
  const int n = qvunicode_foldCase(cp, out);
  EXPECT_TRUE(n >= 1 && n <= 3) << std::hex << cp;
  for (int i = n; i < 3; ++i) EXPECT_EQ(out[i], 0xDEADu) << "wrote past its result, cp " << std::hex << cp;
  return CodePoints(out, out + n);
}

int cmp(std::string_view a, std::string_view b) { return qvunicode::compareIgnoringCase(a, b); }

}  // namespace

TEST(CaseFolding, TableEqualsUnicodeFullFoldingInsideRangesAndIdentityElsewhere) {
  const char* path = "/usr/share/unicode/CaseFolding.txt";
  const auto unicode = readCaseFolding(path);
  ASSERT_GT(unicode.size(), 1000u) << "cannot read " << path << " (Debian package unicode-data)";

  // Inside these ranges the result must equal the published folding. Elsewhere a code point must
  // come back unchanged even where Unicode folds it, as with Greek capitals or U+1E9E, which lies
  // just past the second range.
  const std::pair<std::uint32_t, std::uint32_t> ranges[] = {{0x0041, 0x0232}, {0x1E00, 0x1E9B}, {0x2160, 0x216F},
                                                            {0x24B6, 0x24CF}, {0xFB00, 0xFB06}, {0xFF21, 0xFF3A}};
  auto inRanges = [&](std::uint32_t cp) {
    for (auto [lo, hi] : ranges)
      if (cp >= lo && cp <= hi) return true;
    return false;
  };
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (inRanges(cp)) {
      auto it = unicode.find(cp);
      // A code point missing from the published table folds to itself. ASSERT stops at the first
      // mismatch instead of reporting up to a million.
      ASSERT_EQ(fold(cp), it == unicode.end() ? CodePoints{cp} : it->second) << "U+" << std::hex << cp;
    } else {
      std::uint32_t out[3] = {0, 0xDEAD, 0xDEAD};
      ASSERT_EQ(qvunicode_foldCase(cp, out), 1) << "U+" << std::hex << cp;
      ASSERT_EQ(out[0], cp);
      ASSERT_EQ(out[1], 0xDEADu);
    }
  }
  // Beyond the table's largest code point too.
  EXPECT_EQ(fold(0x110000), CodePoints{0x110000});
  EXPECT_EQ(fold(0xFFFFFFFF), CodePoints{0xFFFFFFFF});
}

TEST(Utf8, DecodesSequencesOfEveryLengthAndStrayBytesAsThemselves) {
  struct Case {
    std::string bytes;
    std::uint32_t cp;
    int length;
  };
  // A byte that cannot start a sequence counts as one code point of its own value, and the cursor
  // moves by one. In the last case 0x03 << 6 is 0xC0, and with 0x29 that makes 0xE9, the same as
  // for the proper sequence C3 A9.
  const Case cases[] = {
      {"A", 0x41, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xB5", 0xB5, 1},
      {"\xFF", 0xFF, 1},
      {"\xF8\x80", 0xF8, 1},
      {"\xC3\x29", (0x03 << 6) | 0x29, 2},  // continuation bytes are not validated
  };
  for (const auto& c : cases) {
    const char* cursor = c.bytes.data();
    EXPECT_EQ(qvsstutf8::decodeUtf8(cursor), c.cp) << c.bytes;
    EXPECT_EQ(cursor - c.bytes.data(), c.length) << c.bytes;
  }
}

TEST(Utf8, BoundedDecodeNeverReadsPastTheEnd) {
  // Each cut-short sequence sits at the very end of its own heap block, so a
  // read past the end is caught by AddressSanitizer.
  for (std::string s : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "x\xF0"}) {
    std::vector<char> exact(s.begin(), s.end());
    const char* cursor = exact.data();
    const char* end = exact.data() + exact.size();
    std::vector<std::uint32_t> cps;
    while (cursor < end) cps.push_back(qvsstutf8::decodeUtf8(cursor, end));
    EXPECT_EQ(cursor, end);
    // The last byte of a cut-short sequence comes out as itself. The cast matters where char is
    // signed: 0xC3 would otherwise turn into a huge unsigned value.
    EXPECT_EQ(cps.back(), static_cast<unsigned char>(s.back()));
  }
}

TEST(CompareIgnoringCase, ExamplesOrderByFoldedCodePoints) {
  struct Case {
    std::string a, b;
    int expected;
  };
  // The underscore case tells folding to small letters from folding to capitals: 0x5F is below a
  // (0x61) but above A (0x41). When one folded text is the start of the other, the shorter one
  // comes first.
  const Case cases[] = {
      {"CH0", "ch0", 0},
      {"a", "B", -1},
      {"_", "A", -1},  // A compares as a
      {"", "", 0},
      {"", "a", -1},
      {"a", "", 1},
      {"Stra\xC3\x9F" "e", "STRASSE", 0},
      {"\xEF\xAC\x81le", "FILE", 0},
      {"\xC4\xB0", "i", 1},                     // U+0130 folds to i U+0307
      {"\xE2\x85\xAB", "\xE2\x85\xBB", 0},      // U+216B, U+217B
      {"\xE2\x92\xB6", "\xE2\x93\x90", 0},      // U+24B6, U+24D0
      {"\xEF\xBC\xA1", "\xEF\xBD\x81", 0},      // U+FF21, U+FF41
      {"\xCE\xA3", "\xCF\x83", -1},             // Greek is not folded
      {"\xE1\xBA\x9E", "ss", 1},                // nor is U+1E9E
      {"\xB5", "\xC2\xB5", 0},                  // both U+00B5, folding to U+03BC
      {"\xC2\xB5", "\xCE\xBC", 0},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"\xEF\xAC\x83", "FFI", 0},               // three-place folding
      {"\xEF\xAC\x83", "FF", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign, so each row also covers the opposite order.
    EXPECT_EQ(cmp(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(CompareIgnoringCase, UnterminatedRangesAreReadOnlyUpToTheirEnd) {
  // Cut-short lead bytes at the end of exactly sized heap blocks.
  std::vector<char> a{'a', '\xE2'}, b{'A', '\xE2'}, c{'A', '\xC3', '\xA9'};
  // The lone E2 bytes decode as themselves and match. In c the last two bytes form U+00E9, which
  // differs from 0xE2.
  EXPECT_EQ(qvunicode::compareIgnoringCase(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()), 0);
  EXPECT_NE(qvunicode::compareIgnoringCase(a.data(), a.data() + a.size(), c.data(), c.data() + c.size()), 0);
  // Only the given range counts, not the terminator-free rest of the buffer.
  const char text[] = "abcXYZ";
  const char other[] = "ABCxyz!";
  EXPECT_EQ(qvunicode::compareIgnoringCase(text, text + 3, other, other + 3), 0);
  EXPECT_EQ(qvunicode::compareIgnoringCase(text, text + 6, other, other + 6), 0);
  EXPECT_EQ(qvunicode::compareIgnoringCase(text, text + 6, other, other + 7), -1);
}
