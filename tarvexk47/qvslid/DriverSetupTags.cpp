/*
 * Keeps the table of known DriverSetup tags and adds the values a tag takes to an error being
 * built, so that a refused entry can show what would be accepted.
 */
#include "qvslid/DriverSetupTags.h"

#include "qvslid/DriverSetupText.h"
#include "qvslid/SlidErrors.h"
#include "support/errorCodes.h"
#include "support/htl.h"

namespace qvslid {

namespace {

constexpr DriverSetupTag kTags[] = {
    {"Language", "en, fr, de, jp", nullptr},
    {"Model", "K47, K48, K49", nullptr},
    {"BoardType", "PXIe, PXI", nullptr},
    {"QVBitfile", nullptr, kSidlBitfileValues},
    {"Noise", nullptr, kSidlNoiseValues},
    {"MemorySize", "0 to 9223372036854775807", nullptr},
    {"AutoCloseBehavior", "Never, SameProcess, AnyProcess", nullptr},
    {"Priority", "-2147483648 to 2147483647", nullptr},
    {"Token0", "0 to 4294967295", nullptr},
    {"Token1", "0 to 4294967295", nullptr},
    {"Token2", "0 to 4294967295", nullptr},
    {"Token3", "0 to 4294967295", nullptr},
    {"ParentSession", "-2147483648 to 4294967295", nullptr},
    {"ParentResource", nullptr, nullptr},
    {"Accessory", nullptr, nullptr},
    {"AccModel", nullptr, nullptr},
    {"AccBoardType", nullptr, nullptr},
};

// The parser finds these in any case; the session's own reads match the case.
bool anyCase(std::string_view tag) noexcept {
    // These two are matched in any case by findDriverSetupTag; the other tags must be written
    // exactly as in kTags.
    return tag == "Language" || tag == "QVBitfile";
}

} // namespace

std::span<const DriverSetupTag> driverSetupTags() noexcept { return kTags; }

// Blanks around TAG are ignored. "language" finds its entry, but "model" gives null, as only
// "Model" matches.
const DriverSetupTag* findDriverSetupTag(std::string_view tag) noexcept {
    tag = trimBlanks(tag);
    for (const DriverSetupTag& entry : kTags)
        if (tag == entry.tag || (anyCase(entry.tag) && qvhtl::compareNoCase(tag, entry.tag) == 0))
            return &entry;
    return nullptr;
}

// An unknown tag, or one whose validValues is null, gives P back unchanged, so the caller can
// chain this call without checking the tag first.
qverr::ErrorPayload addValidValues(const qverr::ErrorPayload& p, std::string_view tag) noexcept {
    const DriverSetupTag* entry = findDriverSetupTag(tag);
    return entry != nullptr && entry->validValues != nullptr
               ? p.addUsageString(qverr::kUsageTypeValidValues, entry->validValues)
               : p;
}

} // namespace qvslid
