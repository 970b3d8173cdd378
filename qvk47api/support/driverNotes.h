// The libraries of the driver find each other's data without a symbol (a
// library exports only its functions): each carries notes named "QVDRV" in a
// loaded note segment, one type for each kind of data, whose descriptor holds
// the data's offset fixed at link time (no relocation: right even in a library
// still being loaded).
#pragma once

#include <elf.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvsupport {

inline constexpr char kDriverNoteName[] = "QVDRV";

/// Calls FN(descriptor) for each note "QVDRV" of TYPE whose descriptor has
/// SIZE bytes, in every object loaded in the process, while the loader's list
/// is locked: none of them is unmapped meanwhile.
template <class Fn> void forEachDriverNote(std::uint32_t type, std::uint32_t size, Fn&& fn) {
    struct Walk {
        std::uint32_t type;
        std::uint32_t size;
        Fn& fn;
    } walk{type, size, fn};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto& walk = *static_cast<Walk*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_NOTE)
                    continue;
                const std::size_t align = segment.p_align > 4 ? 8 : 4;
                const auto round = [align](std::size_t n) { return (n + align - 1) & ~(align - 1); };
                const char* at = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
                const char* const end = at + segment.p_memsz;
                while (end - at >= 12) {
                    std::uint32_t header[3];
                    std::memcpy(header, at, sizeof header);
                    const char* name = at + 12;
                    const char* descriptor = name + round(header[0]);
                    if (descriptor > end || end - descriptor < static_cast<long>(header[1]))
                        break;
                    if (header[2] == walk.type && header[0] == sizeof kDriverNoteName &&
                        header[1] == walk.size &&
                        std::memcmp(name, kDriverNoteName, sizeof kDriverNoteName) == 0)
                        walk.fn(descriptor);
                    at = descriptor + round(header[1]);
                }
            }
            return 0;
        },
        &walk);
}

} // namespace qvsupport
