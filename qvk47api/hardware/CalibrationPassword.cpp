/*
 * Derives the process's default password digest from a setting file or the built-in value, and
 * compares digests.
 */
#include "hardware/CalibrationPassword.h"

#include <exception>

#include "support/files.h"
#include "support/installPaths.h"

namespace qvK47API {

std::string defaultPasswordSettingPath() {
    return qvsysq::SysqWrapper_Linux().getSysconfDir() + "/tarvex/calibration-password";
}

std::optional<std::string> readDefaultPasswordSetting(const std::string& path) {
    // Anyone who could change the file could choose the password that unlocks the flash.
    return qvsupport::readRootSettingLine(path);
}

const std::optional<PasswordDigest>& defaultPasswordDigest() {
    // The first call fixes the result, so a later change to the file takes effect only in a new
    // process.
    static const std::optional<PasswordDigest> digest = []() -> std::optional<PasswordDigest> {
        std::optional<std::string> setting;
        try {
            setting = readDefaultPasswordSetting(defaultPasswordSettingPath());
        } catch (const std::exception&) {
            // No configuration directory: the built-in default stands.
        }
        // No setting selects the built-in password, whereas an empty setting stays empty and
        // yields no digest.
        const std::string password = setting.value_or(kBuiltInDefaultPassword);
        if (password.empty()) {
            return std::nullopt;
        }
        return garnelNonvolatileMap::GarnelCalFlash::hashPassword(password);
    }();
    return digest;
}

bool digestsEqual(const PasswordDigest& a, const PasswordDigest& b) noexcept {
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Differing bits accumulate: 0x0F against 0x0E leaves 1, which later equal bytes cannot
        // clear.
        difference |= static_cast<unsigned>(a[i] ^ b[i]);
    }
    return difference == 0;
}

} // namespace qvK47API
