// A catalogue for the text generator's own checks: a code it cannot read.
#pragma once
inline constexpr int kErrorDescribed = static_cast<int>(0xBFFA4FFE);
inline constexpr int kErrorUnreadable = outsideFunction(7);
