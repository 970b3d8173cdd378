// A catalogue for the text generator's own checks: two codes.
#pragma once
inline constexpr int kErrorDescribed = static_cast<int>(0xBFFA4FFE);
inline constexpr int kErrorUndescribed = static_cast<int>(0xBFFA4FFF);
