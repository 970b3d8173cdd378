#include "hardware/CalibrationPassword.h"

#include <sys/stat.h>

#include <exception>
#include <fstream>

#include "support/installPaths.h"

namespace qvK47API {

std::string defaultPasswordSettingPath() {
    return qvsysq::SysqWrapper_Linux().getSysconfDir() + "/tarvex/calibration-password";
}

std::optional<std::string> readDefaultPasswordSetting(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // Anyone who could change the file could choose the password that unlocks the flash.
    if (info.st_uid != 0 || (info.st_mode & S_IWOTH) != 0) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

const std::optional<PasswordDigest>& defaultPasswordDigest() {
    static const std::optional<PasswordDigest> digest = []() -> std::optional<PasswordDigest> {
        std::optional<std::string> setting;
        try {
            setting = readDefaultPasswordSetting(defaultPasswordSettingPath());
        } catch (const std::exception&) {
            // No configuration directory: the built-in default stands.
        }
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
        difference |= static_cast<unsigned>(a[i] ^ b[i]);
    }
    return difference == 0;
}

} // namespace qvK47API
