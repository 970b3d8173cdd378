/*
 * Decides whether a document read back may be used: by the shape of its version text, by its
 * format versions and by its device models. The version text is parsed by small readers that
 * advance one shared pointer, each called only if the one before it succeeded. The check functions
 * return silently on success and raise otherwise.
 */
#include "impexp/importexport/DocumentFormat.h"

#include "impexp/importexport/ImpExpErrors.h"
#include "support/exception.h"

namespace impexp {

namespace {

/// Reads a decimal number without leading zero that is at most MAX;
/// advances TEXT past it.
bool readNumber(const char*& text, int max) noexcept {
    if (*text < '0' || *text > '9')
        return false;
    // A zero must stand alone: "0." passes and stops at the dot, "05" fails.
    if (*text == '0') {
        ++text;
        return *text < '0' || *text > '9';
    }
    int value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text - '0');
        // Testing after each digit also rules out overflow: with a limit of 255 the value never
        // exceeds 2559 before the function returns.
        if (value > max)
            return false;
        ++text;
    }
    return true;
}

bool readChar(const char*& text, char c) noexcept {
    if (*text != c)
        return false;
    ++text;
    return true;
}

} // namespace

bool isVersionText(const char* text) noexcept {
    if (!text)
        return false;
    if (!readNumber(text, 255) || !readChar(text, '.') || !readNumber(text, 15) ||
        !readChar(text, '.') || !readNumber(text, 15))
        return false;
    // The terminating null is none of these letters, so a text that ends early, such as "23.8.0",
    // fails here.
    if (*text != 'a' && *text != 'b' && *text != 'd' && *text != 'f')
        return false;
    ++text;
    return readNumber(text, 16383);
}

void checkVersionText(const char* text) {
    if (isVersionText(text))
        return;
    QVERR_RAISE_DETAILS(errors::invalidVersionFormat, qverr::kTranslatorTarvex,
                        [&](qverr::ErrorPayload p) {
                            (void)p.addUsageString("impexp_kUsageTypeAttributeConfigurationVersion",
                                                   text ? text : "");
                        });
}

void checkFormatVersions(std::int32_t version, std::int32_t oldest) {
    if (version < oldest) {
        QVERR_RAISE_DETAILS(errors::corruptedFormat, qverr::kTranslatorTarvex,
                            [](qverr::ErrorPayload) {});
    }
    // Only the oldest compatible version counts from here on: with this library at 1, a document
    // of version 3 and oldest 1 passes, while version 3 and oldest 2 raises.
    if (kFormatVersion < oldest) {
        QVERR_RAISE_DETAILS(
            errors::libraryOutOfDate, qverr::kTranslatorTarvex, [&](qverr::ErrorPayload p) {
                (void)p
                    .addUsageInt32("impexp_kUsageTypeAttributeConfigurationOldestCompatibleVersion",
                                   kOldestCompatibleFormatVersion)
                    .addUsageInt32("impexp_kUsageTypeAttributeConfigurationExpectedVersion",
                                   oldest);
            });
    }
}

void checkModelNumbers(const std::vector<std::int32_t>& documentModels,
                       const ConfigurationHeaderData& session) {
    if (documentModels.size() >= 2)
        return;
    // Both lists are tested for being empty before front() is called, which is undefined on an
    // empty vector.
    if (!documentModels.empty() && !session.devices.empty() &&
        documentModels.front() == session.devices.front().modelNumber)
        return;
    QVERR_RAISE_DETAILS(errors::incompatibleModelNumber, qverr::kTranslatorTarvex,
                        [](qverr::ErrorPayload) {});
}

} // namespace impexp
