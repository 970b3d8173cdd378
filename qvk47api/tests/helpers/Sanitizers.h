#pragma once

// QV_UNDER_ASAN: the build runs under AddressSanitizer (GCC and clang say it
// in different ways).
#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ASAN 1
#endif
#endif
