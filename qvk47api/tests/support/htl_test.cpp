/*
 * Checks a growable string and a growable vector that report trouble through a status argument.
 * Their allocator is replaced by one that logs sizes and fails on demand, so tests can compare
 * exact growth steps and see what survives when memory runs out. The fixture gives its tests a
 * fresh status and an unlimited allocator. An error code sticks and turns later calls into no-ops,
 * so a test that has to go on after one switches to a second status. The last test covers
 * case-insensitive ordering and needs no fixture.
 */
#include "support/htl.h"

#include <gtest/gtest.h>

#include <list>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Allocator whose failures a test switches on; it records the sizes asked for.
struct TestAllocator {
  static inline int allowed = -1;  // allocations left before failing; -1 = never fail
  // Static, so every string and vector using this allocator adds to the same list; sizes from one
  // test would leak into the next if SetUp did not clear it.
  static inline std::vector<std::size_t> sizes;
  // The size is logged before the limit is checked, so refused requests appear in the list too.
  // With allowed = 2, two calls succeed and count down to 0, and the third returns null.
  static void* allocate(std::size_t bytes) noexcept {
    sizes.push_back(bytes);
    if (allowed == 0) return nullptr;
    if (allowed > 0) --allowed;
    return std::malloc(bytes);
  }
  static void deallocate(void* p) noexcept { std::free(p); }
};

using TestString = qvhtl::BasicString<char, TestAllocator>;
using TestVector = qvhtl::Vector<char, TestAllocator>;

class Htl : public ::testing::Test {
 protected:
  void SetUp() override {
    qverr_Status_init(&status);
    TestAllocator::allowed = -1;
    TestAllocator::sizes.clear();
  }
  // Lifts the limit again so that a test which ended with allowed = 0 cannot starve a later one.
  void TearDown() override {
    TestAllocator::allowed = -1;
    qverr_Status_release(&status);
  }
  // Built from the stored length, not from the terminator, so a wrong length shows up in the
  // comparison.
  static std::string text(const TestString& s) { return std::string(s.c_str(), s.length()); }
  static std::string text(const TestVector& v) { return std::string(v.begin(), v.end()); }
  // json is null while no payload has been written, and a std::string must not be built from null.
  std::string payload() const { return status.json ? status.json : ""; }

  qverr_Status status;
};

}  // namespace

// Each request is one byte larger than the capacity, for the terminator: 127 gives 128. Reserving
// 100 fits and asks for nothing. For 200, half as much again would be only 190, so the needed 200
// wins; for 201, 200 + 100 = 300 wins.
TEST_F(Htl, StringGrowsByHalfWithAMinimumOf127) {
  TestString s;
  EXPECT_STREQ(s.c_str(), "");
  s.reserve(0, &status);
  EXPECT_EQ(s.capacity(), 127u);
  s.reserve(100, &status);
  s.reserve(200, &status);
  EXPECT_EQ(s.capacity(), 200u);
  s.reserve(201, &status);
  EXPECT_EQ(s.capacity(), 300u);
  EXPECT_EQ(TestAllocator::sizes, (std::vector<std::size_t>{128, 201, 301}));
  EXPECT_EQ(status.code, 0);
}

TEST_F(Htl, StringEditsMatchStdString) {
  TestString s;
  s.assign("hello", &status);
  EXPECT_STREQ(s.c_str(), "hello");
  const std::string world = " world";
  s.append(world.data(), world.data() + world.size(), &status);
  const std::string comma = ",";
  s.insertRange(5, comma.data(), comma.data() + 1, &status);
  EXPECT_STREQ(s.c_str(), "hello, world");
  s.assignRange("abcdef", 3, &status);
  EXPECT_STREQ(s.c_str(), "abc");
  s.assign("", &status);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(status.code, 0);

  // The count is cut at the end of the text, so {2, 100} leaves "ab". A position at the end (6) or
  // beyond it (9) removes nothing, as does a count of 0.
  struct Erase {
    std::size_t position, count;
    const char* expected;
  };
  for (const Erase e : {Erase{0, 2, "cdef"}, Erase{2, 100, "ab"}, Erase{6, 1, "abcdef"}, Erase{9, 1, "abcdef"},
                        Erase{1, 0, "abcdef"}, Erase{0, 6, ""}}) {
    s.assign("abcdef", &status);
    s.erase(e.position, e.count);
    EXPECT_STREQ(s.c_str(), e.expected) << e.position << "+" << e.count;
  }
}

TEST_F(Htl, StringSelfInsertionCopiesTheRangeAsItWas) {
  // Every position and every source range of a short text, in place and across a reallocation.
  for (std::size_t filler : {std::size_t{0}, std::size_t{122}}) {
    const std::string base = std::string(filler, '.') + "abcdefgh";
    // Inside the filler the positions are only sampled (0 and 61); from 122 on each one is tried,
    // up to and including the end, where inserting means appending.
    for (std::size_t pos = 0; pos <= base.size(); pos += (pos < filler ? 61 : 1)) {
      for (std::size_t from = filler; from <= base.size(); ++from) {
        for (std::size_t to = from; to <= base.size(); ++to) {
          TestString s;
          s.assign(base.c_str(), &status);
          // Points into the string's own buffer, so the source may be shifted or freed by the very
          // insertion that reads it. A new string is made for each combination because d is
          // useless after a reallocation.
          const char* d = s.c_str();
          s.insertRange(pos, d + from, d + to, &status);
          std::string expected = base;
          expected.insert(pos, base.substr(from, to - from));
          ASSERT_EQ(text(s), expected) << pos << " " << from << " " << to;
        }
      }
    }
  }
  TestString s;
  s.assign("abc", &status);
  for (int i = 0; i < 8; ++i) s.append(s.begin(), s.end(), &status);  // doubles across several reallocations
  // Each round doubles the length: 3 * 2^8 = 768.
  EXPECT_EQ(s.length(), 3u << 8);
  EXPECT_EQ(text(s).substr(0, 9), "abcabcabc");
  // The source lies inside the buffer being overwritten; characters 3 to 5 are the second "abc".
  s.assignRange(s.c_str() + 3, 3, &status);
  EXPECT_STREQ(s.c_str(), "abc");
  EXPECT_EQ(status.code, 0);
}

TEST_F(Htl, FailedAllocationLeavesTheStringAndAStickyMemoryFullError) {
  TestString s;
  s.assign("hello", &status);
  const std::size_t capacity = s.capacity();
  // Set only after the first assign, so the string already owns a buffer. The append needs 5 + 200
  // = 205 characters, more than that buffer holds, and must therefore allocate.
  TestAllocator::allowed = 0;
  const std::string big(200, 'x');
  s.append(big.data(), big.data() + big.size(), &status);
  EXPECT_EQ(status.code, -52000);
  EXPECT_NE(payload().find("\"error_constant\":\"qvapalerr_memoryFull\""), std::string::npos) << payload();
  EXPECT_STREQ(s.c_str(), "hello");
  EXPECT_EQ(s.capacity(), capacity);

  // Memory is back, but the error stays and every operation does nothing.
  TestAllocator::allowed = -1;
  // A copy, since the check below has to notice if the payload behind the status is rewritten.
  const std::string before = payload();
  s.assign("x", &status);
  s.append(big.data(), big.data() + 1, &status);
  s.insertRange(0, big.data(), big.data() + 1, &status);
  s.reserve(1000, &status);
  EXPECT_STREQ(s.c_str(), "hello");
  EXPECT_EQ(s.capacity(), capacity);
  EXPECT_EQ(status.code, -52000);
  EXPECT_EQ(payload(), before);
}

// Negative codes are errors and block the call before it allocates; positive ones are warnings and
// let it run. A string that never allocated has capacity 0 and still returns an empty text, not
// null.
TEST_F(Htl, StringOperationsDoNothingOnAnErrorAndGoOnAfterAWarning) {
  TestString s;
  qverr_Status_setCode(&status, -52003);
  s.assign("abc", &status);
  s.reserve(10, &status);
  EXPECT_EQ(s.capacity(), 0u);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(status.code, -52003);
  EXPECT_EQ(status.json, nullptr);
  EXPECT_TRUE(TestAllocator::sizes.empty());

  qverr_Status warned;
  qverr_Status_init(&warned);
  qverr_Status_setCode(&warned, 7);
  s.assign("abc", &warned);
  EXPECT_STREQ(s.c_str(), "abc");
  EXPECT_EQ(warned.code, 7);
  qverr_Status_release(&warned);
}

// Adding the terminator to the largest size_t wraps to 0, so the length has to be refused before
// anything is copied; the source has only two readable bytes.
TEST_F(Htl, StringLengthsThatCannotBeRepresentedAreMemoryFull) {
  TestString s;
  s.assign("abc", &status);
  s.assignRange("x", std::numeric_limits<std::size_t>::max(), &status);
  EXPECT_EQ(status.code, -52000);
  EXPECT_STREQ(s.c_str(), "abc");
}

// Position 3 would still be valid, as it is the end of "abc"; 4 is the first one refused.
TEST_F(Htl, StringInsertBeyondTheEndIsAnInvalidParameter) {
  TestString s;
  s.assign("abc", &status);
  const char x[] = "x";
  s.insertRange(4, x, x + 1, &status);
  EXPECT_EQ(status.code, -52005);
  EXPECT_STREQ(s.c_str(), "abc");
}

TEST_F(Htl, VectorInsertsFromEveryKindOfRangeAndGrowsByHalf) {
  TestVector v;
  const std::string abc = "abc";
  v.insertRange(v.end(), abc.begin(), abc.end(), &status);  // forward iterators
  EXPECT_EQ(v.capacity(), 8u);
  std::istringstream in("0123456789");
  // A stream iterator can be read only once, so the length is unknown beforehand and the vector
  // grows as characters arrive. Those 10 join the 3 present, and 13 exceeds both 8 and 12.
  v.insertRange(v.begin() + 1, std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), &status);
  EXPECT_EQ(text(v), "a0123456789bc");
  EXPECT_EQ(v.capacity(), 18u);  // 8 -> 12 -> 18 while reading one by one
  EXPECT_EQ(TestAllocator::sizes, (std::vector<std::size_t>{8, 12, 18}));
  const std::list<char> xy{'x', 'y'};
  v.insertRange(v.end(), xy.begin(), xy.end(), &status);
  EXPECT_EQ(text(v), "a0123456789bcxy");
  EXPECT_EQ(v.capacity(), 18u);
  // Elements 11 to 14 are "bcxy". The new length of 19 exceeds the capacity of 18, so the source
  // sits in the buffer that growth replaces.
  v.insertRange(v.begin(), v.data() + 11, v.data() + 15, &status);  // its own elements
  EXPECT_EQ(text(v), "bcxya0123456789bcxy");
  v.insertRange(v.begin() + 2, v.begin(), v.end(), &status);
  EXPECT_EQ(text(v), "bcbcxya0123456789bcxyxya0123456789bcxy");
  EXPECT_EQ(status.code, 0);

  TestVector w;
  w.insertRange(w.end(), abc.begin(), abc.end(), &status);
  const std::string ten = "0123456789";
  w.insertRange(w.end(), ten.begin(), ten.end(), &status);
  EXPECT_EQ(w.capacity(), 13u);  // the needed length beats 8 + 8 / 2
}

TEST_F(Htl, VectorKeepsItsContentsWhenGrowthFails) {
  TestVector v;
  const std::string abc = "abcdefgh";
  v.insertRange(v.end(), abc.begin(), abc.end(), &status);
  // The 8 elements fill the minimum capacity of 8, so the first character read from the stream
  // already needs growth, and that fails.
  TestAllocator::allowed = 0;
  std::istringstream in("0123456789");
  v.insertRange(v.begin() + 2, std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), &status);
  EXPECT_EQ(status.code, -52000);
  EXPECT_EQ(text(v), "abcdefgh");
  TestAllocator::allowed = -1;
  v.insertRange(v.end(), abc.begin(), abc.end(), &status);  // sticky error
  EXPECT_EQ(text(v), "abcdefgh");

  qverr_Status other;
  qverr_Status_init(&other);
  TestVector w;
  w.insertRange(w.begin(), abc.begin(), abc.end(), &other);
  w.insertRange(w.end() + 1, abc.begin(), abc.end(), &other);
  EXPECT_EQ(other.code, -52005);
  EXPECT_EQ(text(w), "abcdefgh");
  qverr_Status_release(&other);
}

// Results are exactly -1, 0 or 1. A null argument counts as an empty text, and when one text is a
// prefix of the other the shorter comes first, as with "Never" and "NEVERMORE".
TEST(HtlCompareNoCase, OrdersAfterLowerCasingShorterFirst) {
  struct Case {
    const char* text;
    const char* other;
    int expected;
  } cases[] = {
      {"AnyProcess", "anyprocess", 0},
      {"", "", 0},
      {"", nullptr, 0},
      {"a", "", 1},
      {"", "a", -1},
      {"Never", "NEVERMORE", -1},
      {"SameProcessX", "sameprocess", 1},
      {"abc", "ABD", -1},
      {"b", "A", 1},
      {"[", "a", -1},  // '[' (0x5B) is below 'a', though above 'A'
      {"\xE9", "\xC9", 1},  // bytes above 0x7F stay as they are in the C locale
  };
  for (const Case& c : cases) {
    qverr_Status status;
    qverr_Status_init(&status);
    qvhtl::String s;
    s.assign(c.text, &status);
    EXPECT_EQ(s.compareNoCase(c.other), c.expected) << c.text << " / " << (c.other ? c.other : "null");
    qverr_Status_release(&status);
  }
}
