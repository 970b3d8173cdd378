// Conversions of DriverSetup values (already trimmed) into numbers and
// Booleans. A text that does not convert raises 0xBFFA004C
// ("ivierrors::ERR_BAD_OPTION_VALUE", translator "mxlator_Tarvex", no entry)
// and gives 0 (false); nothing happens for an error status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/status.h"

namespace qvslid {

/// Decimal digits only, no sign, no blanks; a value above 2^64 - 1 is refused.
std::uint64_t parseUInt64(std::string_view text, qverr_Status* status) noexcept;
/// As parseUInt64, at most 4294967295.
std::uint32_t parseUInt32(std::string_view text, qverr_Status* status) noexcept;
/// An optional '-' before parseUInt64 digits; the magnitude at most
/// 2^63 - 1 (so -2^63 itself is refused).
std::int64_t parseInt64(std::string_view text, qverr_Status* status) noexcept;
/// As parseInt64, within -2147483648 .. 2147483647.
std::int32_t parseInt32(std::string_view text, qverr_Status* status) noexcept;
/// A 32-bit word written signed or unsigned, -2147483648 .. 4294967295; a
/// negative value in two's complement, so "-1" gives 0xFFFFFFFF.
std::uint32_t parseWord32(std::string_view text, qverr_Status* status) noexcept;
/// "1", "VI_TRUE", "true" and "0", "VI_FALSE", "false", without regard to case.
bool parseBoolean(std::string_view text, qverr_Status* status) noexcept;

/// The refusal of a DriverSetup value: 0xBFFA004C whose entries name the tag
/// and the value ("Invalid value for <tag>" = value) and what the tag takes
/// (DriverSetupTags.h: its sentence or its "Valid Values"). Nothing for an
/// error status.
void raiseBadOptionValue(qverr_Status* status, std::string_view tag,
                         std::string_view value) noexcept;
/// The refusal of a value longer than the LONGEST bytes its reader takes,
/// which a cut would turn into another value: 0xBFFA004C whose entries say
/// so, give LONGEST, name the tag and the value as raiseBadOptionValue does,
/// and what the tag takes. Nothing for an error status.
void raiseValueTooLong(qverr_Status* status, std::string_view tag, std::string_view value,
                       std::size_t longest) noexcept;

// The conversions above for the value of a DriverSetup tag: a text that does
// not convert is refused by raiseBadOptionValue.
std::int32_t parseOptionInt32(std::string_view tag, std::string_view text,
                        qverr_Status* status) noexcept;
std::uint32_t parseOptionUInt32(std::string_view tag, std::string_view text,
                          qverr_Status* status) noexcept;
std::uint32_t parseOptionWord32(std::string_view tag, std::string_view text,
                          qverr_Status* status) noexcept;

// The same conversions without a status: false when the text does not convert.
bool tryParseUInt64(std::string_view text, std::uint64_t& value) noexcept;
bool tryParseUInt32(std::string_view text, std::uint32_t& value) noexcept;
bool tryParseInt64(std::string_view text, std::int64_t& value) noexcept;
bool tryParseInt32(std::string_view text, std::int32_t& value) noexcept;
bool tryParseWord32(std::string_view text, std::uint32_t& value) noexcept;
bool tryParseBoolean(std::string_view text, bool& value) noexcept;

} // namespace qvslid
