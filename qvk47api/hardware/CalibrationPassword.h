// The calibration password's default: a setting of the installation, read once per process.
// The module keeps only digests; comparisons of digests take the same time wherever they
// differ.
#pragma once

#include <optional>
#include <string>

#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"

namespace qvK47API {

using PasswordDigest = garnelNonvolatileMap::GarnelCalFlash::Digest;

/// The default password when the installation sets none.
inline constexpr const char* kBuiltInDefaultPassword = "QORV";

/// The setting file under the installation's configuration directory.
std::string defaultPasswordSettingPath();

/// The default password a setting file gives: its first line (an empty one disables the
/// default). Nothing when the file is missing or unreadable, a link, not owned by root,
/// writable by group or others, or in a folder that is: the built-in default applies then.
std::optional<std::string> readDefaultPasswordSetting(const std::string& path);

/// The digest of the default password of this process, computed once (thread-safe);
/// nothing when the setting disables the default.
const std::optional<PasswordDigest>& defaultPasswordDigest();

/// Compares every byte, so the time does not tell where two digests differ.
bool digestsEqual(const PasswordDigest& a, const PasswordDigest& b) noexcept;

} // namespace qvK47API
