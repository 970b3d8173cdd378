#include "qvslid/DriverSetupTags.h"

#include <iterator>
#include <string>
#include <vector>

#include "qvslid/DriverSetupText.h"
#include "qvslid/SlidErrors.h"
#include "support/errorCodes.h"
#include "support/htl.h"

namespace qvslid {

namespace {

constexpr DriverSetupTag kTags[] = {
    {"Language", "en, fr, de, jp", nullptr},
    {"Model", "K47, K48, K49", nullptr},
    {"BoardType", "PXIe", nullptr},
    {"QVBitfile", nullptr, nullptr},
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
    return tag == "Language" || tag == "QVBitfile";
}

} // namespace

std::span<const DriverSetupTag> driverSetupTags() noexcept { return kTags; }

const DriverSetupTag* findDriverSetupTag(std::string_view tag) noexcept {
    tag = trimBlanks(tag);
    for (const DriverSetupTag& entry : kTags)
        if (tag == entry.tag || (anyCase(entry.tag) && qvhtl::compareNoCase(tag, entry.tag) == 0))
            return &entry;
    return nullptr;
}

qverr::ErrorPayload addAcceptedValues(const qverr::ErrorPayload& p, std::string_view tag) noexcept {
    const DriverSetupTag* entry = findDriverSetupTag(tag);
    if (entry == nullptr)
        return p;
    if (entry->validValues != nullptr)
        return p.addUsageString(qverr::kUsageTypeValidValues, entry->validValues);
    if (entry->valuesKey != nullptr)
        return p.addElaboration(entry->valuesKey);
    return p;
}

qverr::ErrorPayload addValidTags(const qverr::ErrorPayload& p) noexcept {
    std::vector<std::string> tags;
    try {
        for (const DriverSetupTag& entry : kTags)
            tags.emplace_back(entry.tag);
    } catch (...) {
        return p;
    }
    return p.addUsageStringList(kSidlValidTags, tags);
}

} // namespace qvslid
