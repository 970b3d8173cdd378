// A catalogue for the text generator's own checks: a code in each form a
// header may declare one, and constants that are no codes.
#pragma once

#include <cstdint>

#define CHECK_DEFINED ((int)0xBFFA4FF2)
#define CHECK_ERROR(name, bits) inline constexpr CheckError name = {code(bits), #name}
#define CHECK_BASE ((int)0xBFFA0000)
#define CHECK_TEXT "-52000"

namespace check {

constexpr int code(unsigned bits) { return static_cast<int>(bits); }

struct CheckError {
    int code;
    const char* constant;
};

inline constexpr std::int32_t kErrorDecimal = -89137;
inline constexpr int kErrorCast = static_cast<int>(0xBFFA4FF0);
inline constexpr int kErrorCall = code(0xBFFA4FF1);
inline constexpr CheckError kErrorRecord{code(0xBFFA4FF3), "kErrorRecord"};
CHECK_ERROR(kErrorMade, 0xBFFA4FF4);
enum CheckCodes { kErrorFirst = -61001, kErrorSecond };
inline constexpr int kErrorAlias = kErrorDecimal;
inline constexpr int kWarningCheck = 0x3FFA4FF5;
struct CheckMembers {
    static constexpr int kErrorMember = -52099;
};
using CheckStatus = std::int32_t;
inline constexpr CheckStatus kErrorTyped = CheckMembers::kErrorMember + 2000;

// No codes: a line number, a text, a positive count.
inline constexpr int kCheckLine = 28;
inline constexpr const char* kCheckText = "-5";
inline constexpr unsigned kCheckMask = 0x2000u;

} // namespace check
