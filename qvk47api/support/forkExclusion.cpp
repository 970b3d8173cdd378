/*
 * Runs the two C library text conversions while a ForkExclusion guard is held, from before the
 * call until its result is ready, so no fork falls inside one.
 */
#include "support/forkExclusion.h"

namespace qvsupport {

std::size_t mbsrtowcsOutsideFork(wchar_t* to, const char** from, std::size_t length,
                                 std::mbstate_t* state) noexcept {
    const ForkExclusion exclusion;
    return std::mbsrtowcs(to, from, length, state);
}

std::size_t wcsrtombsOutsideFork(char* to, const wchar_t** from, std::size_t length,
                                 std::mbstate_t* state) noexcept {
    const ForkExclusion exclusion;
    return std::wcsrtombs(to, from, length, state);
}

} // namespace qvsupport
