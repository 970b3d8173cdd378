/*
 * Turns option text into integers and booleans, strictly: spaces, a plus sign or trailing
 * characters are refused, and numbers out of range are not wrapped. The tryParse functions answer
 * by their return value and leave zero or false after a failure; the narrower and signed ones
 * check the result of a wider one, so the digit loop of tryParseUInt64 sets the syntax for all
 * integers. The parse functions work through a status instead: an error already there skips the
 * parsing, and refused text raises 0xBFFA004C, with the tag and value named in the parseOption
 * variants.
 */
#include "qvslid/ValueConverters.h"

#include <charconv>
#include <limits>
#include <string>

#include "qvslid/DriverSetupTags.h"
#include "qvslid/SlidErrors.h"
#include "support/htl.h"

namespace qvslid {

bool tryParseUInt64(std::string_view text, std::uint64_t& value) noexcept {
    value = 0;
    // Without this test empty text would skip the loop and count as 0.
    if (text.empty())
        return false;
    std::uint64_t v = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Refused rather than wrapped: "18446744073709551617" is no 1.
        if (v > (kMax - digit) / 10)
            return false;
        // Cannot overflow after the test above. With v = 1844674407370955161 the digit 5 reaches
        // exactly the largest value, while 6 lowers the limit to 1844674407370955160 and is
        // refused.
        v = v * 10 + digit;
    }
    // Stored only after the last character, so "12x" leaves 0 and not 12.
    value = v;
    return true;
}

bool tryParseUInt32(std::string_view text, std::uint32_t& value) noexcept {
    value = 0;
    std::uint64_t v = 0;
    // The range is checked in 64 bits, so "4294967296" is refused instead of being cut to 0.
    if (!tryParseUInt64(text, v) || v > std::numeric_limits<std::uint32_t>::max())
        return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

bool tryParseInt64(std::string_view text, std::int64_t& value) noexcept {
    value = 0;
    const bool negative = !text.empty() && text.front() == '-';
    std::uint64_t magnitude = 0;
    // A lone "-" leaves empty text and "--5" a second sign, both refused by tryParseUInt64. The
    // limit on the magnitude keeps the cast and the negation below within range.
    if (!tryParseUInt64(negative ? text.substr(1) : text, magnitude) ||
        magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return false;
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool tryParseInt32(std::string_view text, std::int32_t& value) noexcept {
    value = 0;
    std::int64_t v = 0;
    // Parsed in 64 bits first, so "-2147483648" passes and "2147483648" is refused rather than
    // wrapped.
    if (!tryParseInt64(text, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// Takes a 32-bit word written as signed or unsigned: "-1" and "4294967295" both give 0xFFFFFFFF.
// Values below -2147483648 or above 4294967295 are refused.
bool tryParseWord32(std::string_view text, std::uint32_t& value) noexcept {
    value = 0;
    std::int64_t v = 0;
    if (!tryParseInt64(text, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::uint32_t>::max())
        return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

// The return value tells whether the word is known, and value tells its meaning: "0" returns true
// with value false, while "yes" returns false and also leaves value false.
bool tryParseBoolean(std::string_view text, bool& value) noexcept {
    value = false;
    for (const char* word : {"1", "VI_TRUE", "true"}) {
        if (qvhtl::compareNoCase(text, word) == 0) {
            value = true;
            return true;
        }
    }
    for (const char* word : {"0", "VI_FALSE", "false"}) {
        if (qvhtl::compareNoCase(text, word) == 0)
            return true;
    }
    return false;
}

namespace {

// T follows from the tryParse function passed in, which alone fixes the accepted range.
template <class T>
T convert(bool (*tryParse)(std::string_view, T&), std::string_view text,
          qverr_Status* status) noexcept {
    T value{};
    if (failed(status))
        return value;
    if (!tryParse(text, value))
        raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue));
    return value;
}

template <class T>
T convertOption(bool (*tryParse)(std::string_view, T&), std::string_view tag,
                std::string_view text, qverr_Status* status) noexcept {
    T value{};
    if (failed(status))
        return value;
    if (!tryParse(text, value))
        raiseBadOptionValue(status, tag, text);
    // Refused text gives zero here, just as a valid "0" does, so the caller must read the status
    // to tell them apart.
    return value;
}

// Raises 0xBFFA004C naming TAG's VALUE: its entries are
// fill(payload, "Invalid value for <tag>", value); the code alone without
// the memory for the texts. Nothing for an error status.
template <class Fill>
void raiseNamedValue(qverr_Status* status, std::string_view tag, std::string_view value,
                     Fill&& fill) noexcept {
    if (failed(status))
        return;
    // The payload entries are passed as C strings, but a string_view need not end in a zero, so
    // both texts are copied.
    std::string key;
    std::string text;
    // An exception from these copies would end the program in this noexcept function, so it is
    // turned into the plain error.
    try {
        key.append("Invalid value for ").append(tag);
        text.assign(value);
    } catch (...) {
        raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue));
        return;
    }
    // The lambda runs before raise returns, while key and text still exist.
    raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue),
          [&](const qverr::ErrorPayload& p) { return fill(p, key.c_str(), text.c_str()); });
}

} // namespace

void raiseBadOptionValue(qverr_Status* status, std::string_view tag,
                         std::string_view value) noexcept {
    raiseNamedValue(status, tag, value,
                    [&](const qverr::ErrorPayload& p, const char* key, const char* text) {
                        // A sentence goes first: the text has no line break before it.
                        const DriverSetupTag* entry = findDriverSetupTag(tag);
                        // A tag that is not found, or has no sentence of its own, leaves the
                        // payload as it is.
                        const qverr::ErrorPayload q =
                            entry != nullptr && entry->valuesKey != nullptr
                                ? p.addElaboration(entry->valuesKey)
                                : p;
                        return addValidValues(q.addUsageString(key, text), tag);
                    });
}

void raiseValueTooLong(qverr_Status* status, std::string_view tag, std::string_view value,
                       std::size_t longest) noexcept {
    // A 64-bit number has at most 20 digits, so the buffer is large enough. to_chars writes no
    // terminator; the byte held back by the - 1 leaves room for it.
    char limit[24] = "";
    *std::to_chars(limit, limit + sizeof limit - 1, longest).ptr = '\0';
    raiseNamedValue(status, tag, value,
                    [&](const qverr::ErrorPayload& p, const char* key, const char* text) {
                        // The sentence and the limit before the value, which may be long.
                        return addValidValues(p.addElaboration(kSidlValueTooLong)
                                                  .addUsageString(kSidlLongestValue, limit)
                                                  .addUsageString(key, text),
                                              tag);
                    });
}

// Negative text such as "-5" is valid here but refused by parseOptionUInt32.
std::int32_t parseOptionInt32(std::string_view tag, std::string_view text,
                        qverr_Status* status) noexcept {
    return convertOption(tryParseInt32, tag, text, status);
}
std::uint32_t parseOptionUInt32(std::string_view tag, std::string_view text,
                          qverr_Status* status) noexcept {
    return convertOption(tryParseUInt32, tag, text, status);
}
// For options that hold a bit pattern or an unsigned number: "-1" is taken as 0xFFFFFFFF, where
// parseOptionUInt32 would raise an error.
std::uint32_t parseOptionWord32(std::string_view tag, std::string_view text,
                          qverr_Status* status) noexcept {
    return convertOption(tryParseWord32, tag, text, status);
}

std::uint64_t parseUInt64(std::string_view text, qverr_Status* status) noexcept {
    return convert(tryParseUInt64, text, status);
}
std::uint32_t parseUInt32(std::string_view text, qverr_Status* status) noexcept {
    return convert(tryParseUInt32, text, status);
}
std::int64_t parseInt64(std::string_view text, qverr_Status* status) noexcept {
    return convert(tryParseInt64, text, status);
}
std::int32_t parseInt32(std::string_view text, qverr_Status* status) noexcept {
    return convert(tryParseInt32, text, status);
}
std::uint32_t parseWord32(std::string_view text, qverr_Status* status) noexcept {
    return convert(tryParseWord32, text, status);
}
// False is also the result for an unknown word or an earlier error, so it counts as the text's
// meaning only while the status holds no error.
bool parseBoolean(std::string_view text, qverr_Status* status) noexcept {
    return convert(tryParseBoolean, text, status);
}

} // namespace qvslid
