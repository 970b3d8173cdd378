// Calls into the C library that take a lock of its own which a fork does not
// reset: the loader's (dlopen, dlclose), the name service's (users and
// groups) and the first character conversion of a locale. A child forked
// while another thread was inside one would wait for that lock for ever, so
// they run under one lock of ours that a fork handler holds across every fork.
#pragma once

#include <cstddef>
#include <cwchar>

namespace qvsupport {

/// Held from construction to destruction; a thread that holds it already
/// (a load from a library's constructor) takes it again freely. Keep what runs
/// under it to the C library's call: it must not wait for another thread.
class ForkExclusion {
public:
    ForkExclusion() noexcept;
    ~ForkExclusion();
    ForkExclusion(const ForkExclusion&) = delete;
    ForkExclusion& operator=(const ForkExclusion&) = delete;
};

/// std::mbsrtowcs and std::wcsrtombs under the exclusion: the first
/// conversion in a locale loads its converters under the C library's locks.
std::size_t mbsrtowcsOutsideFork(wchar_t* to, const char** from, std::size_t length,
                                 std::mbstate_t* state) noexcept;
std::size_t wcsrtombsOutsideFork(char* to, const wchar_t** from, std::size_t length,
                                 std::mbstate_t* state) noexcept;

} // namespace qvsupport
