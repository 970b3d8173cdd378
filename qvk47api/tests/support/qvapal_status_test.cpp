/*
 * Checks a fixed-size status record that holds a code, the site that set it and a list of context
 * words. Negative codes are errors and positive ones warnings: an error replaces a warning, and
 * otherwise the first nonzero code stays. The record's size field decides which fields take part,
 * so a short record exchanges just its code. The remaining tests cover the translation of errno
 * numbers into these codes and an array allocation that depends on the code already held.
 */
#include "support/qvapal_status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include "helpers/Sanitizers.h"

using nQVAPALS100::tStatus;

namespace {
// The object behind it is still a complete tStatus, so tests can fill the fields beyond the
// declared 16 bytes and see whether they are touched.
tStatus shortRecord() {
  tStatus s;
  s.size = 16;
  return s;
}
}  // namespace

TEST(PlatformStatus, FirstErrorWinsOverWarningsAndKeepsItsSite) {
  tStatus s;
  EXPECT_FALSE(s.setCode(0, "c0", "f0", 1));
  EXPECT_EQ(s.code, 0);
  EXPECT_TRUE(s.setCode(5, "warn", "w.cpp", 2));
  EXPECT_EQ(s.code, 5);
  EXPECT_FALSE(s.setCode(7, "warn2", "w2.cpp", 3));
  EXPECT_EQ(s.code, 5);
  EXPECT_STREQ(s.component, "warn");
  // Zero does not clear a held warning; the return value tells whether the offered code was taken.
  EXPECT_FALSE(s.setCode(0, "zero", "z.cpp", 4));
  EXPECT_TRUE(s.setCode(-52008, "err", "e.cpp", 42));
  EXPECT_FALSE(s.setCode(-52000, "err2", "e2.cpp", 43));
  EXPECT_FALSE(s.setCode(9, "warn3", "w3.cpp", 44));
  EXPECT_EQ(s.code, -52008);
  EXPECT_STREQ(s.component, "err");
  EXPECT_STREQ(s.file, "e.cpp");
  EXPECT_EQ(s.line, 42);
  EXPECT_TRUE(s.isFatal());
}

TEST(PlatformStatus, SettingACodeClearsTheFirstContextWordOnly) {
  tStatus s;
  s.context[0] = 11;
  s.context[1] = 12;
  ASSERT_TRUE(s.setCode(-1, "c", "f", 1));
  // Merging reads the context up to its first zero word, so clearing word 0 is enough to empty the
  // list, and the stale 12 behind it does no harm.
  EXPECT_EQ(s.context[0], 0u);
  EXPECT_EQ(s.context[1], 12u);
}

TEST(PlatformStatus, ShortRecordTakesOnlyTheCode) {
  tStatus s = shortRecord();
  std::memset(s.component, 'x', sizeof s.component);
  s.line = 77;
  s.context[0] = 5;
  EXPECT_TRUE(s.setCode(-52005, "comp", "file.cpp", 9));
  EXPECT_EQ(s.code, -52005);
  // The fill left no terminator in the field, so single bytes are compared instead of a string.
  EXPECT_EQ(s.component[0], 'x');
  EXPECT_EQ(s.component[9], 'x');
  EXPECT_EQ(s.line, 77);
  EXPECT_EQ(s.context[0], 5u);
}

TEST(PlatformStatus, SiteFieldsAreCutToTheirSize) {
  struct Case {
    std::size_t componentLength, fileLength;
  };
  // The lengths lie on, just over and far over the limits of 9 and 100 characters. A file name of
  // 101 keeps its first 49 and last 49 characters around "..", which makes exactly 100.
  for (const Case c : {Case{12, 150}, Case{9, 100}, Case{10, 101}, Case{0, 0}, Case{3, 1000}}) {
    std::string component, file;
    for (std::size_t i = 0; i < c.componentLength; ++i) component += char('a' + i % 26);
    for (std::size_t i = 0; i < c.fileLength; ++i) file += char('A' + i % 26);
    tStatus s;
    // Old bytes fill both fields first, so the loops below prove that the whole tail is zeroed and
    // not just one terminator written.
    std::memset(s.component, 'x', sizeof s.component);
    std::memset(s.file, 'x', sizeof s.file);
    ASSERT_TRUE(s.setCode(-1, component.c_str(), file.c_str(), 3));
    EXPECT_EQ(std::string(s.component), component.substr(0, 9));
    for (std::size_t i = std::strlen(s.component); i < sizeof s.component; ++i) EXPECT_EQ(s.component[i], '\0');
    const std::string expectedFile =
        file.size() > 100 ? file.substr(0, 49) + ".." + file.substr(file.size() - 49) : file;
    EXPECT_EQ(std::string(s.file), expectedFile) << c.fileLength;
    for (std::size_t i = std::strlen(s.file); i < sizeof s.file; ++i) EXPECT_EQ(s.file[i], '\0');
  }
}

TEST(PlatformStatus, MergeTakesCodeSiteAndContextUpToTheFirstZeroWord) {
  tStatus other;
  ASSERT_TRUE(other.setCode(-52024, "dev", "device.cpp", 12));
  // The context has to be filled after setCode, which clears word 0.
  other.context[0] = 1;
  other.context[1] = 2;
  other.context[2] = 0;
  other.context[3] = 4;
  tStatus s;
  s.context[2] = 99;
  s.context[3] = 98;
  EXPECT_TRUE(s.merge(other));
  EXPECT_EQ(s.code, -52024);
  EXPECT_STREQ(s.component, "dev");
  EXPECT_STREQ(s.file, "device.cpp");
  EXPECT_EQ(s.line, 12);
  EXPECT_EQ(s.context[0], 1u);
  EXPECT_EQ(s.context[1], 2u);
  // The terminating zero is copied over the 99, then copying stops: the 4 behind it stays out and
  // the 98 survives.
  EXPECT_EQ(s.context[2], 0u);
  EXPECT_EQ(s.context[3], 98u);

  // All ten words when none is zero.
  tStatus full, into;
  full.setCode(-3, "a", "b", 1);
  // With 100 to 109 there is no zero to stop at, so the copy has to end at the tenth word.
  for (int i = 0; i < 10; ++i) full.context[i] = 100 + i;
  EXPECT_TRUE(into.merge(full));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(into.context[i], 100u + i);

  // A record does not take a code that loses by precedence, nor its context.
  tStatus error;
  error.setCode(-1, "e", "e", 1);
  EXPECT_FALSE(error.merge(full));
  EXPECT_EQ(error.code, -1);
  EXPECT_EQ(error.context[1], 0u);
  // Merging a record into itself offers the code it already holds, which is not taken.
  EXPECT_FALSE(error.merge(error));
}

TEST(PlatformStatus, MergingAShortRecordTakesItsCodeWithAnEmptySite) {
  tStatus other = shortRecord();
  other.code = -52031;
  std::memset(other.component, 'q', sizeof other.component);  // not part of a short record
  other.context[0] = 7;
  tStatus s;
  s.context[1] = 3;
  // An old file name shows that the site is emptied, not left over from before the merge.
  std::strcpy(s.file, "old");
  EXPECT_TRUE(s.merge(other));
  EXPECT_EQ(s.code, -52031);
  EXPECT_STREQ(s.component, "");
  EXPECT_STREQ(s.file, "");
  EXPECT_EQ(s.line, 0);
  EXPECT_EQ(s.context[0], 0u);
  // The 7 in the short record is ignored; the target just has its own first word cleared, so the 3
  // stays.
  EXPECT_EQ(s.context[1], 3u);

  // A full record merged into a short one passes only its code.
  tStatus shortInto = shortRecord();
  tStatus full;
  full.setCode(4, "w", "w", 1);
  full.context[0] = 8;
  EXPECT_TRUE(shortInto.merge(full));
  EXPECT_EQ(shortInto.code, 4);
  EXPECT_EQ(shortInto.context[0], 0u);
}

TEST(PlatformStatus, ErrnoTableMapsEveryNumber) {
  const std::map<int, std::int64_t> listed = {
      {EPERM, -52026},        {EACCES, -52026},      {EROFS, -52026},     {ENOENT, -52006},   {ESRCH, -52006},
      {ENXIO, -52006},        {EBADF, -52006},       {ENODEV, -52006},    {EINTR, -52025},    {ECONNRESET, -52025},
      {EIO, -52024},          {EPIPE, -52024},       {EBADMSG, -52024},   {ENOMEM, -52000},   {ENFILE, -52000},
      {EMFILE, -52000},       {EBUSY, -52031},       {EEXIST, -52013},    {EADDRINUSE, -52013}, {EINVAL, -52005},
      {ENOTTY, -52002},       {ENOTSUP, -52002},     {ENOSPC, -52012},    {EOVERFLOW, -52012}, {EDEADLK, -52015},
      {ENOLCK, -52015},       {EIDRM, -52020},       {ECONNABORTED, -52023}, {ENOBUFS, -52019}, {ETIMEDOUT, -52007},
      {EALREADY, -52011},     {EINPROGRESS, -52011}, {EOWNERDEAD, -52014}, {0, 0},
  };
  // A map initializer silently drops a repeated key, which would leave fewer than 34 entries.
  ASSERT_EQ(listed.size(), 34u);  // catches a number listed twice
  // The range ends at EOWNERDEAD, 130 on Linux. Numbers missing from the map must give -52008.
  for (int e = 0; e <= 130; ++e) {
    const auto it = listed.find(e);
    EXPECT_EQ(qvapal_statusFromErrno(e), it == listed.end() ? -52008 : it->second) << "errno " << e;
  }
  for (int e : {131, 132, 4095, 1 << 30, -1, -22}) EXPECT_EQ(qvapal_statusFromErrno(e), -52008) << e;
  // The loop has passed these already; naming them makes a later entry for one of them in the map
  // fail here.
  EXPECT_EQ(qvapal_statusFromErrno(EAGAIN), -52008);
  EXPECT_EQ(qvapal_statusFromErrno(EFAULT), -52008);
  EXPECT_EQ(qvapal_statusFromErrno(ENOSYS), -52008);

  tStatus s;
  EXPECT_FALSE(s.setCode(qvapal_statusFromErrno(0), "c", "f", 1));  // errno 0 sets nothing
  EXPECT_EQ(s.code, 0);
}

TEST(PlatformStatus, NewArrayAllocatesOnlyWhileNoErrorIsHeld) {
  tStatus ok;
  unsigned char* a = qvapal_newArray(64, ok);
  ASSERT_NE(a, nullptr);
  // Writing the last byte checks that the full 64 were allocated; the caller releases the array
  // with delete[].
  a[63] = 1;
  delete[] a;
  EXPECT_EQ(ok.code, 0);

  tStatus failed;
  failed.setCode(-52003, "c", "f", 1);
  // A held error yields null and stays unchanged, while the warning further down does not prevent
  // the allocation.
  EXPECT_EQ(qvapal_newArray(64, failed), nullptr);
  EXPECT_EQ(failed.code, -52003);

  tStatus warned;
  warned.setCode(3, "c", "f", 1);
  unsigned char* b = qvapal_newArray(8, warned);
  EXPECT_NE(b, nullptr);
  delete[] b;
}

#if !defined(QV_UNDER_ASAN)
// The sanitizer's allocator aborts on impossible sizes instead of failing.
TEST(PlatformStatus, NewArrayReportsExhaustedMemoryWithTheAllocatorSite) {
  tStatus s;
  // No allocator can supply 2^62 bytes. The failure is recorded in the status under a fixed site,
  // not the caller's.
  EXPECT_EQ(qvapal_newArray(std::size_t(1) << 62, s), nullptr);
  EXPECT_EQ(s.code, -52000);
  EXPECT_STREQ(s.file, "qvapal/protons/cppNewDelete/memoryAllocation");
  EXPECT_EQ(s.line, 329);
  EXPECT_STREQ(s.component, "qvk47api");
}
#endif
