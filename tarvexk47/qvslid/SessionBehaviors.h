// The two behaviours a session declares in its DriverSetup and keeps in its
// session-information record: one definition for the option parser and the
// shared table.
#pragma once

#include <cstdint>

namespace qvslid {

/// Automatic close of a session whose owner ends.
enum AutoCloseBehavior : std::uint32_t {
    kAutoCloseNever = 0,
    kAutoCloseFromSameProcess = 1, ///< the default
    kAutoCloseFromAnyProcess = 2,
};

/// Whether a session may overlap another of the same process.
enum CoexistenceBehavior : std::uint32_t {
    kCoexistenceRespectAutoClose = 0, ///< the default
    kCoexistenceAllowOverlapSameProcess = 1,
};

} // namespace qvslid
