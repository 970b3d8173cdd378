// Whether this build runs under a sanitizer: GCC and clang say it in
// different ways.
#pragma once

// QV_UNDER_ASAN: AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ASAN 1
#endif
#endif

// QV_UNDER_TSAN: ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
#define QV_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_UNDER_TSAN 1
#endif
#endif
