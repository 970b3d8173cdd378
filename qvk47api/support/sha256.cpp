/*
 * Computes SHA-256 digests piece by piece, with everything a run needs held in the caller's
 * context. Init comes first; update then takes input in pieces of any size, counts its bits,
 * compresses whole 64-byte blocks straight from the input and keeps a tail of under 64 bytes in
 * the context. Final pads that tail, appends the bit count and writes the state out. A second
 * message needs a new init, because final leaves the chaining state and the bit count as they are.
 */
#include "support/sha256.h"

#include <cstring>

namespace {

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1 to 31; for 0 the left shift would be by 32, which is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Shifting bytes together makes the result independent of host byte order and pointer alignment:
// 01 02 03 04 gives 0x01020304.
std::uint32_t loadBigEndian(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void storeBigEndian(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace

extern "C" {

int qvsha256_init(qvsha256_Context* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  std::memcpy(ctx->state, kInitial, sizeof kInitial);
  ctx->digestLength = 32;
  return 1;
}

void qvsha256_compress(qvsha256_Context* ctx, const void* data, std::size_t blocks) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (; blocks > 0; --blocks, p += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = loadBigEndian(p + 4 * i);
    // Ascending order matters, as later words build on earlier ones: w[16] comes from w[0], w[1],
    // w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
    std::uint32_t e = ctx->state[4], f = ctx->state[5], g = ctx->state[6], h = ctx->state[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The variables shift by one place, so h is assigned first and a last; e must read d before
      // d is overwritten.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    ctx->state[0] += a;
    ctx->state[1] += b;
    ctx->state[2] += c;
    ctx->state[3] += d;
    ctx->state[4] += e;
    ctx->state[5] += f;
    ctx->state[6] += g;
    ctx->state[7] += h;
  }
}

int qvsha256_update(qvsha256_Context* ctx, const void* data, std::size_t length) {
  if (length == 0) return 1;
  const auto* p = static_cast<const unsigned char*>(data);

  // The bit count spans two 32-bit words: length << 3 gives the low part, length >> 29 the rest. A
  // sum below the old low word means it wrapped: 0xFFFFFFF8 plus one byte gives 0 and carries 1.
  const std::uint32_t low = ctx->bitCountLow + (std::uint32_t(length) << 3);
  if (low < ctx->bitCountLow) ++ctx->bitCountHigh;
  ctx->bitCountHigh += std::uint32_t(std::uint64_t(length) >> 29);
  ctx->bitCountLow = low;

  if (ctx->blockUsed != 0) {
    // With 60 bytes held and 10 arriving, room is 4: four bytes complete the block and six go on
    // below. An exact fill is compressed too, so blockUsed stays below 64.
    const std::size_t room = 64 - ctx->blockUsed;
    if (length < room) {
      std::memcpy(ctx->block + ctx->blockUsed, p, length);
      ctx->blockUsed += std::uint32_t(length);
      return 1;
    }
    std::memcpy(ctx->block + ctx->blockUsed, p, room);
    qvsha256_compress(ctx, ctx->block, 1);
    p += room;
    length -= room;
    ctx->blockUsed = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
  }
  if (const std::size_t whole = length / 64) {
    qvsha256_compress(ctx, p, whole);
    p += whole * 64;
    length -= whole * 64;
  }
  if (length != 0) {
    std::memcpy(ctx->block, p, length);
    ctx->blockUsed = std::uint32_t(length);
  }
  return 1;
}

int qvsha256_final(unsigned char* digest, qvsha256_Context* ctx) {
  std::size_t n = ctx->blockUsed;
  ctx->block[n++] = 0x80;
  // n counts the held bytes plus the 0x80 marker, and the last 8 bytes belong to the bit count. 55
  // held bytes give 56 and fit one block; 56 give 57 and need a second.
  if (n > 56) {
    std::memset(ctx->block + n, 0, 64 - n);
    qvsha256_compress(ctx, ctx->block, 1);
    n = 0;
  }
  std::memset(ctx->block + n, 0, 56 - n);
  storeBigEndian(ctx->block + 56, ctx->bitCountHigh);
  storeBigEndian(ctx->block + 60, ctx->bitCountLow);
  qvsha256_compress(ctx, ctx->block, 1);
  ctx->blockUsed = 0;
  std::memset(ctx->block, 0, sizeof ctx->block);

  // Tested after padding, so a return of 0 leaves digest unwritten but the context already
  // consumed.
  if (ctx->digestLength > 32) return 0;
  const std::uint32_t words = ctx->digestLength / 4;  // 7 for the SHA-224 length, 8 for 32
  for (std::uint32_t i = 0; i < words; ++i) storeBigEndian(digest + 4 * i, ctx->state[i]);
  return 1;
}
}
