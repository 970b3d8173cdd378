// SHA-256 (FIPS 180-4) over a caller-owned context; no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct qvsha256_Context {
  std::uint32_t state[8];
  std::uint32_t bitCountLow;
  std::uint32_t bitCountHigh;
  unsigned char block[64];
  std::uint32_t blockUsed;     // bytes in block, 0 to 63
  std::uint32_t digestLength;  // bytes written by qvsha256_final; 32 after init
};

int qvsha256_init(qvsha256_Context* ctx);
int qvsha256_update(qvsha256_Context* ctx, const void* data, std::size_t length);
/// Writes the digest (digestLength bytes); 0 when digestLength is above 32.
int qvsha256_final(unsigned char* digest, qvsha256_Context* ctx);
void qvsha256_compress(qvsha256_Context* ctx, const void* data, std::size_t blocks);
}
