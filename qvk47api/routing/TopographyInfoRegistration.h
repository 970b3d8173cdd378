// Routing topographies: the compiled-in terminal tables of the kinds of module,
// registered once while the library loads and found by the name a module's
// driver reports.
#pragma once

#include <cstdint>

namespace qvark {

/// One terminal of a topography.
struct TerminalInfo {
    const char* name;
    std::uint32_t id;
    bool isExternal;
    bool isOwned;
    const char* visibility;
    const char* busType;
    std::uint32_t busLine;
    const char* busName;
    bool isAlias;
    const char* canonicalName;
    bool isMaskedOut;
};

struct TopographyInfo {
    const char* name;
    std::uint64_t rowCount;
    const TerminalInfo* rows;
};

/// busLine of a terminal on no bus.
inline constexpr std::uint32_t kNoBusLine = 4294967295u;

/// Most topographies the registry holds.
inline constexpr std::int32_t kMaxTopographies = 32;

/// Appends the descriptor and returns its index. Only during static
/// initialisation; a registry already full keeps what it holds and returns -1.
std::int32_t registerTopography(const TopographyInfo* topography);

/// The first registered topography named exactly `name`; throws
/// qverr::Exception -50003 naming it otherwise.
const TopographyInfo* findTopography(const char* name);

/// The family's topography, "garnelTriggerRouting_3a".
extern const TopographyInfo kGarnelTriggerRouting3a;

} // namespace qvark
