// The DriverSetup tags the driver reads and what each takes: one table for
// the messages that refuse an entry or a value.
//
// Tags are matched with their case, except Language, Bitfile and QVBitfile;
// a tag the driver does not read is ignored.
#pragma once

#include <span>
#include <string_view>

#include "support/errorPayload.h"

namespace qvslid {

struct DriverSetupTag {
    const char* tag;
    /// What the tag takes, as words or a range; null where a sentence says it
    /// (valuesKey) or where it takes any text.
    const char* validValues;
    /// Key of the sentence that says what the tag takes, or null.
    const char* valuesKey;
};

/// Every tag the driver reads, in the order the README lists them.
std::span<const DriverSetupTag> driverSetupTags() noexcept;

/// The entry of TAG (trimmed) by the rule above; null for a tag the driver
/// does not read.
const DriverSetupTag* findDriverSetupTag(std::string_view tag) noexcept;

/// P with the "Valid Values" of TAG; P itself for a tag without a list.
qverr::ErrorPayload addValidValues(const qverr::ErrorPayload& p, std::string_view tag) noexcept;

} // namespace qvslid
