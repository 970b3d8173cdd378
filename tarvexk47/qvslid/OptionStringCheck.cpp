/*
 * Finds the first unacceptable entry of an option string and turns it into an error with
 * explanatory entries. The search walks the text once and returns views into it; the raising step
 * copies those views into strings, so the option text must still be alive at that point. The table
 * of Boolean option names serves both steps: it decides what is refused and is listed in the
 * message.
 */
#include "qvslid/OptionStringCheck.h"

#include <iterator>
#include <string>
#include <vector>

#include "qvslid/DriverSetupText.h"
#include "qvslid/SlidErrors.h"
#include "qvslid/ValueConverters.h"
#include "support/errorCodes.h"
#include "support/htl.h"

namespace qvslid {

namespace {

constexpr const char* kDriverSetup = "DriverSetup";
constexpr const char* kBooleanOptions[] = {"RangeCheck", "QueryInstrStatus", "Cache",
                                           "Simulate",   "RecordCoercions",  "InterchangeCheck"};
// Only quoted in the message: tryParseBoolean decides what is accepted, so a change there has to
// be matched here.
constexpr const char* kBooleanWords[] = {"1", "0", "true", "false", "VI_TRUE", "VI_FALSE"};

bool isBooleanOption(std::string_view name) noexcept {
    for (const char* option : kBooleanOptions)
        if (qvhtl::compareNoCase(name, option) == 0)
            return true;
    return false;
}

} // namespace

RefusedOption findRefusedOption(std::string_view options) noexcept {
    std::size_t start = 0;
    // A start equal to the size is still a valid substr position: "Cache=1," (size 8) gives an
    // empty last entry at 8, then start becomes 9 and the loop ends. Going further would make
    // substr throw, which ends the process in a noexcept function.
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string_view::npos)
            end = options.size();
        const std::string_view entry = trimBlanks(options.substr(start, end - start));
        start = end + 1;
        // Blank entries, and so an empty string or a trailing comma, are accepted.
        if (entry.empty())
            continue;
        // The first '=' splits, so "Simulate=1;Cache=0" has the value "1;Cache=0", which the
        // message step later recognises by its separator.
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos)
            return {RefusedOption::Kind::kNoValue, entry, {}};
        const std::string_view name = trimBlanks(entry.substr(0, eq));
        const std::string_view value = trimBlanks(entry.substr(eq + 1));
        if (qvhtl::compareNoCase(name, kDriverSetup) == 0)
            continue;
        if (!isBooleanOption(name))
            return {RefusedOption::Kind::kUnknownName, name, value};
        bool flag = false;
        if (!tryParseBoolean(value, flag))
            return {RefusedOption::Kind::kBadValue, name, value};
    }
    return {};
}

void raiseRefusedOption(qverr_Status* status, const RefusedOption& refused) noexcept {
    using Kind = RefusedOption::Kind;
    if (refused.kind == Kind::kNone)
        return;
    // An entry without '=' shares the bad value code; its elaboration tells the two apart.
    const bool unknownName = refused.kind == Kind::kUnknownName;
    const SlidError& error = unknownName ? kErrorBadOptionName : kErrorBadOptionValue;
    const qverr_ErrorSite* site =
        unknownName ? QVSLID_SITE(kErrorBadOptionName) : QVSLID_SITE(kErrorBadOptionValue);
    std::string name, value;
    std::vector<std::string> accepted;
    // Copied before raising, so that a failed allocation here still reports the code.
    try {
        name.assign(refused.name);
        value.assign(refused.value);
        if (refused.kind == Kind::kUnknownName) {
            accepted.assign(std::begin(kBooleanOptions), std::end(kBooleanOptions));
            accepted.emplace_back(kDriverSetup);
        } else if (refused.kind == Kind::kBadValue) {
            accepted.assign(std::begin(kBooleanWords), std::end(kBooleanWords));
        }
    } catch (...) {
        // No memory for the entries: the code alone.
        raise(status, error, site);
        return;
    }
    raise(status, error, site, [&](const qverr::ErrorPayload& p) {
        switch (refused.kind) {
        case Kind::kUnknownName:
            return p.addUsageString(kSidlOption, name)
                .addUsageStringList(kSidlValidOptions, accepted);
        case Kind::kBadValue: {
            // "Simulate=1;DriverSetup=..." reads as one option whose value runs
            // on: the separator was the mistake, not the value. (A sentence
            // goes first: the text has no line break before it.)
            const qverr::ErrorPayload q = value.find_first_of(";=") != std::string::npos
                                              ? p.addElaboration(kSidlOptionSeparator)
                                              : p;
            return q.addUsageString(kSidlOption, name)
                .addUsageString(qverr::kUsageTypeInvalidValue, value)
                .addUsageStringList(qverr::kUsageTypeValidValues, accepted);
        }
        default:
            // Reached for kNoValue, where name holds the whole entry.
            return p.addElaboration(kSidlOptionWithoutValue)
                .addUsageString(qverr::kUsageTypeInvalidInput, name);
        }
    });
}

} // namespace qvslid
