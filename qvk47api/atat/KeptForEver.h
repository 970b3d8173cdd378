// What a forked child can neither use nor free: left as it is, for ever, and
// reachable, so that a leak checker sees it kept rather than lost.
#pragma once

#include <cstddef>

namespace atat {

/// Keeps a copy of the SIZE bytes at OBJECT (pointers included) for ever,
/// without running anything of theirs; nothing when no memory is left.
void keepForEver(const void* object, std::size_t size) noexcept;

} // namespace atat
