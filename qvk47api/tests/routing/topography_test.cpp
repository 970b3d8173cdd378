/*
 * Checks one static routing table, looked up by name, and the lookup itself. The first test fixes
 * the table's size, end rows, id sequence and name uniqueness. The second compares picked rows
 * field by field with literal values, while the third derives the expected fields of a row from
 * its name and follows aliases to their canonical rows. The last one asks for unknown names and
 * inspects the exception. The tests share no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "helpers/PayloadJson.h"
#include "routing/TopographyInfoRegistration.h"
#include "support/exception.h"

namespace {

using qvark::TerminalInfo;

const qvark::TopographyInfo& garnelTopography() {
    return *qvark::findTopography("garnelTriggerRouting_3a");
}

// Turns a nullable C string into a std::string, so that EXPECT_EQ compares text instead of
// pointers and a null field shows as "<null>", distinct from an empty string.
std::string topoText(const char* s) {
    return s != nullptr ? s : "<null>";
}

// A name with a decimal suffix in [first, last], as the row rules list them.
bool topoInRange(const std::string& name, const std::string& prefix, int first, int last) {
    // rfind with position 0 can match only at the start, which makes it a prefix test. A bare
    // prefix is turned away here because the empty suffix would pass the digit check below and
    // make std::stoi throw.
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) {
        return false;
    }
    const std::string digits = name.substr(prefix.size());
    // std::stoi stops at the first non-digit, so without this check a suffix such as "3x" would
    // count as 3.
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int n = std::stoi(digits);
    // Both ends are inclusive: with the range 0 to 7, "GpioSrc7" is inside, while "GpioSrc12"
    // gives 12 and is outside.
    return n >= first && n <= last;
}

} // namespace

TEST(RoutingTopography, GarnelTableRunsFromFloatToTheImportedAdvanceTrigger) {
    const qvark::TopographyInfo& topography = garnelTopography();
    EXPECT_STREQ(topography.name, "garnelTriggerRouting_3a");
    // Fatal on a mismatch, because the index 274 used below exists only when there are 275 rows.
    ASSERT_EQ(topography.rowCount, 275u);
    EXPECT_STREQ(topography.rows[0].name, "FLOAT");
    EXPECT_STREQ(topography.rows[274].name, "ImportedAdvanceTrigger");
    // Ids 1 to 260 in table order; names unique.
    std::set<std::string> names;
    for (std::uint64_t i = 0; i < topography.rowCount; ++i) {
        // The last 15 rows, from index 260 on, are left out because they reuse earlier ids:
        // ImportedAdvanceTrigger, at index 274, has id 193.
        if (i < 260) {
            EXPECT_EQ(topography.rows[i].id, i + 1) << topography.rows[i].name;
        }
        // insert reports false in second when the name is already in the set, so a duplicate fails
        // at its second occurrence.
        EXPECT_TRUE(names.insert(topography.rows[i].name).second) << topography.rows[i].name;
    }
}

// The rows the topography spells out in full, and its signal rows.
TEST(RoutingTopography, SpotRowsMatchTheTable) {
    struct Row {
        const char* name;
        std::uint32_t id;
        bool external;
        bool owned;
        const char* visibility;
        const char* bus;
        std::uint32_t line;
        bool alias;
        const char* canonical;
    };
    // The largest 32-bit unsigned value marks a row without a bus line; 0 cannot, since it is the
    // line of PXI_Trig0.
    constexpr std::uint32_t none = 4294967295u;
    // An alias may have an id of its own, as GpioSrc0 has 15 while PXI_Trig0 has 2, or share one,
    // as ImportedReferenceTrigger and ScopeReferenceTrigger both have 255.
    const Row rows[] = {
        {"FLOAT", 1, false, true, "private", nullptr, none, false, "FLOAT"},
        {"PXI_Trig0", 2, true, false, "public", "PXI_Trig", 0, false, "PXI_Trig0"},
        {"PFI0", 10, false, true, "public", nullptr, none, false, "PFI0"},
        {"ReferenceTriggerPassthrough", 14, false, true, "private", nullptr, none, false,
         "ReferenceTriggerPassthrough"},
        {"GpioSrc0", 15, true, false, "private", "PXI_Trig", 0, true, "PXI_Trig0"},
        {"GpioSrc8", 23, false, true, "private", nullptr, none, true, "PFI0"},
        {"GpioSrc12", 27, false, true, "private", nullptr, none, false, "GpioSrc12"},
        {"AppDest2", 191, false, true, "private", nullptr, none, true,
         "ReferenceTriggerPassthrough"},
        {"Low", 253, false, true, "advanced", nullptr, none, false, "Low"},
        {"ScopeReferenceTrigger", 255, false, true, "private", nullptr, none, false,
         "ScopeReferenceTrigger"},
        {"FromPxiRoutingMatrix", 256, false, true, "private", nullptr, none, true,
         "ReferenceTriggerPassthrough"},
        {"FromPFI3", 260, false, true, "private", nullptr, none, true, "PFI3"},
        {"ExportedSyncPulse", 143, false, true, "private", nullptr, none, true, "AppSrc0"},
        {"ExportedStartTrigger", 144, false, true, "public", nullptr, none, true, "AppSrc1"},
        {"SynxClock", 151, false, true, "private", nullptr, none, true, "AppSrc8"},
        {"Done", 152, false, true, "private", nullptr, none, true, "AppSrc9"},
        {"ImportedSyncPulse", 189, false, true, "private", nullptr, none, true, "AppDest0"},
        {"ImportedReferenceTrigger", 255, false, true, "public", nullptr, none, true,
         "ScopeReferenceTrigger"},
        {"ImportedArmTrigger", 192, false, true, "public", nullptr, none, true, "AppDest3"},
        {"ImportedAdvanceTrigger", 193, false, true, "public", nullptr, none, true, "AppDest4"},
    };
    const qvark::TopographyInfo& topography = garnelTopography();
    for (const Row& expected : rows) {
        SCOPED_TRACE(expected.name);
        const TerminalInfo* row = nullptr;
        for (std::uint64_t i = 0; i < topography.rowCount && row == nullptr; ++i) {
            if (std::strcmp(topography.rows[i].name, expected.name) == 0) {
                row = &topography.rows[i];
            }
        }
        // Must stay fatal, since the checks below dereference row; a missing name therefore also
        // ends the test for the remaining expected rows.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, expected.id);
        EXPECT_EQ(row->isExternal, expected.external);
        EXPECT_EQ(row->isOwned, expected.owned);
        EXPECT_EQ(topoText(row->visibility), topoText(expected.visibility));
        EXPECT_EQ(topoText(row->busType), topoText(expected.bus));
        EXPECT_EQ(row->busLine, expected.line);
        EXPECT_EQ(row->busName, nullptr);
        EXPECT_EQ(row->isAlias, expected.alias);
        EXPECT_EQ(topoText(row->canonicalName), topoText(expected.canonical));
        EXPECT_FALSE(row->isMaskedOut);
    }
}

// Every row against the rules of the table: the bus lines and their aliases
// are the only external rows, visibility by the public and advanced lists,
// aliases point at a row with the same id unless listed before the signals.
TEST(RoutingTopography, EveryRowFollowsTheRules) {
    const std::set<std::string> publicNames = {
        "ExportedStartTrigger", "ExportedReferenceTrigger", "ExportedAdvanceTrigger",
        "ReadyForStart",        "ReadyForReference",        "ReadyForAdvance",
        "EndOfRecord",          "ImportedStartTrigger",     "ImportedReferenceTrigger",
        "ImportedArmTrigger",   "ImportedAdvanceTrigger"};
    const qvark::TopographyInfo& topography = garnelTopography();
    int aliases = 0;
    for (std::uint64_t i = 0; i < topography.rowCount; ++i) {
        const TerminalInfo& row = topography.rows[i];
        const std::string name = row.name;
        SCOPED_TRACE(name);
        const bool external = topoInRange(name, "PXI_Trig", 0, 7) ||
                              topoInRange(name, "GpioSrc", 0, 7) ||
                              topoInRange(name, "GpioDest", 0, 7);
        EXPECT_EQ(row.isExternal, external);
        EXPECT_EQ(row.isOwned, !external);
        EXPECT_EQ(topoText(row.busType), external ? "PXI_Trig" : "<null>");
        // The last character is enough because external names end in a line from 0 to 7:
        // "GpioDest5" gives 5.
        EXPECT_EQ(row.busLine,
                  external ? static_cast<std::uint32_t>(name.back() - '0') : 4294967295u);
        const bool isPublic = topoInRange(name, "PXI_Trig", 0, 7) ||
                              topoInRange(name, "PFI", 0, 3) || publicNames.count(name) != 0;
        const bool advanced = name == "Low" || name == "High";
        EXPECT_EQ(topoText(row.visibility), isPublic   ? "public"
                                            : advanced ? "advanced"
                                                       : "private");
        // A row that is not an alias names itself as canonical, and has no target to look up.
        if (!row.isAlias) {
            EXPECT_EQ(topoText(row.canonicalName), name);
            continue;
        }
        ++aliases;
        const TerminalInfo* canonical = nullptr;
        for (std::uint64_t j = 0; j < topography.rowCount; ++j) {
            if (std::strcmp(topography.rows[j].name, row.canonicalName) == 0) {
                canonical = &topography.rows[j];
            }
        }
        ASSERT_NE(canonical, nullptr);
        // Aliases resolve in one step: the target must itself be canonical, so chains are not
        // allowed.
        EXPECT_FALSE(canonical->isAlias);
        // Earlier aliases are exempt because they keep their sequential ids: FromPFI3 has id 260,
        // not that of PFI3.
        if (i >= 260) {
            EXPECT_EQ(row.id, canonical->id) << "a signal row carries its canonical row's id";
        }
    }
    // 8 + 8 + 4 + 4 + 2 + 4 aliases before the signal rows, and the 15 signals.
    EXPECT_EQ(aliases, 45);
}

TEST(RoutingTopography, FindIsExactAndNamesAMissingTopography) {
    // The first two names differ from the real one only in letter case, so a case-insensitive
    // lookup would fail here.
    for (const char* name : {"GARNELTRIGGERROUTING_3A", "garnelTriggerRouting_3A", "other"}) {
        SCOPED_TRACE(name);
        try {
            qvark::findTopography(name);
            // Reached only when the lookup returns instead of throwing.
            ADD_FAILURE() << "found";
        } catch (const qverr::Exception& e) {
            EXPECT_EQ(e.code(), -50003);
            testing_payload::Payload payload(e.status);
            // The debug text must repeat the requested name unchanged, so that a misspelling can
            // be seen in the error.
            EXPECT_EQ(payload.member("qvark_debug"), std::string("Topography not found: ") + name);
            EXPECT_EQ(payload.member("error_constant"), "qvpalerr_badSelector");
        }
    }
}
