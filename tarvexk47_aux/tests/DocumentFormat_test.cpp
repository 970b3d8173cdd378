// The rules a document read back must pass: version text, format versions
// and model number.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "helpers/PayloadJson.h"
#include "impexp/importexport/DocumentFormat.h"

namespace {

// Exercises the checks on a document that is read back, covering version text, format version
// numbers and device model numbers. Accepted input is passed to the check directly, so an
// unexpected exception fails the test. Refused input goes through catchStatus, which yields the
// status code and the JSON payload to compare. Codes are compared as unsigned so that they read
// like the hexadecimal constants.
TEST(DocumentFormatRules, VersionTextFollowsItsGrammar) {
    // Several cases sit on a limit: 255 passes and 256 fails in the first place, 15 passes and 16
    // fails in the second, 16383 passes and 16384 fails after the letter. The letters a, b, d and
    // f pass, c does not. A lone zero is fine but a leading zero is not, and "-extra" may follow
    // the number.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"23.8.0f150", true},       {"0.0.0a0", true},    {"255.15.15f16383", true},
        {"23.8.0f150-extra", true}, {"1.2.3b4", true},    {"1.2.3d4", true},
        {"23.8.0", false},          {"256.0.0f1", false}, {"1.16.0f1", false},
        {"01.0.0f1", false},        {"1.0.0c1", false},   {"1.0.0f16384", false},
        {"1.0.0f01", false},        {"1.0.00f1", false},  {"", false},
        {" 1.0.0f1", false},        {"1.0.0f", false},    {"1..0f1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(impexp::isVersionText(c.text), c.valid) << c.text;
    }
    impexp::checkVersionText("23.8.0f150");
    const auto [code, json] =
        testing_payload::catchStatus([] { impexp::checkVersionText("23.8.0"); });
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA87B2u);
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "errors::invalidVersionFormat");
    EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
    const auto entries = payload.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].usage, "impexp_kUsageTypeAttributeConfigurationVersion");
    EXPECT_EQ(entries[0].value, "23.8.0");
}

// The first argument is the format version, the second the oldest compatible one. (2, 1) passes
// because a newer format may still be readable as 1. (1, 2) contradicts itself and is reported as
// corrupt, although its 2 would also be too new; (2, 2) is consistent but out of reach.
TEST(DocumentFormatRules, FormatVersions) {
    impexp::checkFormatVersions(1, 1);
    impexp::checkFormatVersions(2, 1);

    auto [corrupt, corruptJson] =
        testing_payload::catchStatus([] { impexp::checkFormatVersions(1, 2); });
    EXPECT_EQ(static_cast<std::uint32_t>(corrupt), 0xBFFA87B6u);
    const testing_payload::Payload corruptPayload(corruptJson.c_str());
    EXPECT_EQ(corruptPayload.member("error_constant"), "errors::corruptedFormat");
    EXPECT_TRUE(corruptPayload.entries().empty());

    auto [outOfDate, json] =
        testing_payload::catchStatus([] { impexp::checkFormatVersions(2, 2); });
    EXPECT_EQ(static_cast<std::uint32_t>(outOfDate), 0xBFFA87B3u);
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "errors::libraryOutOfDate");
    const auto entries = payload.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].usage, "impexp_kUsageTypeAttributeConfigurationOldestCompatibleVersion");
    EXPECT_EQ(entries[0].value, "1");
    EXPECT_EQ(entries[0].valueType, "int32_t");
    EXPECT_EQ(entries[1].usage, "impexp_kUsageTypeAttributeConfigurationExpectedVersion");
    EXPECT_EQ(entries[1].value, "2");
    EXPECT_EQ(entries[1].valueType, "int32_t");
}

TEST(DocumentFormatRules, ModelNumberOfTheOnlyDevice) {
    impexp::ConfigurationHeaderData session;
    session.devices.push_back({"SimK47", 30466});
    impexp::checkModelNumbers({30466}, session);
    // Two devices are compared only along channel pairs, which no session has.
    impexp::checkModelNumbers({1, 2}, session);
    // One list has the right length but a number off by one, the other is empty; both are refused
    // with the same code and no entries. The printed size, 1 or 0, tells which one failed.
    for (const auto& models : {std::vector<std::int32_t>{30467}, std::vector<std::int32_t>{}}) {
        const auto [code, json] =
            testing_payload::catchStatus([&] { impexp::checkModelNumbers(models, session); });
        EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA87B4u) << models.size();
        const testing_payload::Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "errors::incompatibleModelNumber");
        EXPECT_TRUE(payload.entries().empty());
    }
}

} // namespace
