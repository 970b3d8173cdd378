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

// QV_UNDER_TSAN: the build runs under ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
#define QV_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_UNDER_TSAN 1
#endif
#endif

namespace qvtest {

#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif

/// PLAIN rounds of a world that only repeats itself (forked children, cycles
/// of the same calls), or SANITIZED under a sanitizer: there every process is
/// several times slower, and what the sanitizer adds, the check of each
/// access, a few rounds give as well as many.
constexpr int rounds(int plain, int sanitized) {
    return kUnderSanitizer ? sanitized : plain;
}

} // namespace qvtest
