/*
 * Checks a SHA-256 implementation used through init, update and final on a caller's context. Known
 * digests fix the results for whole messages; other tests compare runs with each other, so that
 * splitting the input or adding an empty update must not matter. The digest length stored in the
 * context decides how much final writes.
 */
#include "support/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives two characters per byte, which the truncated-digest test relies on when it cuts the
// expected text.
std::string hex(const unsigned char* p, std::size_t n) {
  std::string s;
  char b[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Digest of DATA fed in pieces of PIECE bytes (0: all at once).
std::string digest(const std::string& data, std::size_t piece = 0) {
  qvsha256_Context ctx;
  EXPECT_EQ(qvsha256_init(&ctx), 1);
  // A step of zero would never advance the loop. Size plus one covers everything in one call, and
  // empty data leads to no update at all.
  if (piece == 0) piece = data.size() + 1;
  for (std::size_t at = 0; at < data.size(); at += piece)
    EXPECT_EQ(qvsha256_update(&ctx, data.data() + at, std::min(piece, data.size() - at)), 1);
  unsigned char out[32];
  EXPECT_EQ(qvsha256_final(out, &ctx), 1);
  return hex(out, 32);
}

}  // namespace

TEST(Sha256, MatchesTheFipsExamples) {
  EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Makes 244 full pieces and a last one of 576 bytes.
  EXPECT_EQ(digest(std::string(1000000, 'a'), 4096),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PaddingAroundTheLengthFieldBoundary) {
  // 55 bytes fit the length into the last block; 56 need another one.
  EXPECT_EQ(digest(std::string(55, 'a')), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  EXPECT_EQ(digest(std::string(56, 'a')), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
  EXPECT_EQ(digest(std::string(64, 'a')), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

TEST(Sha256, PiecewiseFeedingEqualsOneShot) {
  std::string message;
  // As 7 is odd, the bytes repeat only after 256, so neighbouring 64-byte blocks differ and a lost
  // or swapped one would show.
  for (int i = 0; i < 1000; ++i) message += char(i * 7 + 3);
  for (std::size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 1000u}) {
    const std::string m = message.substr(0, length);
    const std::string whole = digest(m);
    for (std::size_t piece : {1u, 55u, 56u, 63u, 64u}) EXPECT_EQ(digest(m, piece), whole) << length << "/" << piece;
  }
}

TEST(Sha256, EmptyUpdateChangesNothing) {
  qvsha256_Context a, b;
  qvsha256_init(&a);
  qvsha256_init(&b);
  qvsha256_update(&a, "xyz", 3);
  qvsha256_update(&b, "xyz", 3);
  qvsha256_update(&b, nullptr, 0);
  // Comparing the raw contexts catches a change that might not reach the digest.
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

TEST(Sha256, DigestLengthSelectsTheWordsWritten) {
  const std::string full = digest("abc");
  struct Case {
    std::uint32_t length;
    int result;
    std::size_t written;
  };
  // Output comes in whole 4-byte words: 30 is cut to 28, and 33 is refused with nothing written.
  for (const Case c : {Case{28, 1, 28}, Case{32, 1, 32}, Case{30, 1, 28}, Case{8, 1, 8}, Case{33, 0, 0}}) {
    qvsha256_Context ctx;
    qvsha256_init(&ctx);
    // Set after init, which establishes the full 32 bytes. The result is a prefix of the ordinary
    // digest, not SHA-224, as the starting state is unchanged.
    ctx.digestLength = c.length;
    qvsha256_update(&ctx, "abc", 3);
    // Eight bytes beyond the longest digest keep the 0xEE fill, so writing too far is noticed.
    std::vector<unsigned char> out(40, 0xEE);
    EXPECT_EQ(qvsha256_final(out.data(), &ctx), c.result) << c.length;
    EXPECT_EQ(hex(out.data(), c.written), full.substr(0, 2 * c.written)) << c.length;
    for (std::size_t i = c.written; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << c.length << " byte " << i;
  }
}
