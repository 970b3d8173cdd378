// Single DriverSetup options of a session, the automatic-close word, string
// attributes of any length and status records handed to the IVI engine.
#include <cstring>
#include <string>
#include <vector>

#include "TarvexCommon/DriverUtilities.h"
#include "common/PluginTest.h"
#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"

namespace {

using testing_status::Record;
using tarvexcommon::getDriverSetupOption;

using DriverSetupOption = ivitest::IviEngineTest;

// Reads one option that is expected to succeed. The size must not exceed the 256 bytes of the
// local buffer, which the default fills exactly.
std::string option(ViSession vi, const char* key, ViInt32 size = 256) {
    char buffer[256];
    EXPECT_EQ(getDriverSetupOption(vi, key, size, buffer), VI_SUCCESS) << key;
    return buffer;
}

TEST_F(DriverSetupOption, ValuesOfSingleOptions) {
    // Blanks around keys and values are trimmed, and keys match by case. A '|' becomes ',' for
    // ParentResource but stays in Accessory. A missing key is no error: it gives VI_SUCCESS and
    // empty text.
    struct Case {
        const char* driverSetup;
        const char* key;
        const char* value;
    } cases[] = {
        {"Priority: 5 ;AutoCloseBehavior:AnyProcess", "Priority", "5"},
        {"Priority: 5 ;AutoCloseBehavior:AnyProcess", "AutoCloseBehavior", "AnyProcess"},
        {"  Model : K47  ", "Model", "K47"},
        {"Token0:7; Token1 :8", "Token1", "8"},
        {"ParentResource:PXI1Slot2|PXI1Slot3;Accessory:a|b", "ParentResource",
         "PXI1Slot2,PXI1Slot3"},
        {"ParentResource:PXI1Slot2|PXI1Slot3;Accessory:a|b", "Accessory", "a|b"},
        // A key without ':' after it, or with an empty value, is passed over.
        {"Model  ;Model:K47", "Model", "K47"},
        {"Model:;Model:K48", "Model", "K48"},
        {"Model:  ", "Model", ""},
        // Keys are whole tags at the start of an entry.
        {"AccModel:K48;Model:K47", "Model", "K47"},
        {"AccBoardType:PXI;BoardType:PXIe", "BoardType", "PXIe"},
        {"AccModel:K48", "Model", ""},
        {"Model:K47", "model", ""},
        {"", "Model", ""},
    };
    for (const Case& c : cases) {
        // Each case opens its own session with another DriverSetup, so the engine is reset to keep
        // the earlier sessions out.
        ivi_standin_reset();
        const ViSession vi = open((std::string("DriverSetup=") + c.driverSetup).c_str());
        EXPECT_EQ(option(vi, c.key), c.value) << c.driverSetup << " / " << c.key;
    }
}

// A value is taken whole or refused, never cut: one byte longer than the
// buffer takes is refused, the buffer left empty and the text, in the
// session's language, naming the entry and the longest value taken.
TEST_F(DriverSetupOption, AValueThatDoesNotFitIsRefusedNotCut) {
    constexpr ViStatus kBadValue = static_cast<ViStatus>(0xBFFA004Cu);
    // The trimmed value has ten bytes and needs eleven with its terminator. Size 11 is therefore
    // the smallest that takes it, and size 10 the first that is refused.
    const ViSession vi = open("DriverSetup=Model:K47;Priority: 0123456789 ;Token0:1");
    // The refusal text is chosen by this hidden attribute. The value 2 selects the German texts
    // expected below.
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 1199999, "SECM_ATTR_LANGUAGE", 2, IVI_VAL_HIDDEN,
                                      VI_NULL, VI_NULL, VI_NULL),
              VI_SUCCESS);
    const struct {
        ViInt32 size;
        ViStatus status;
        const char* value;
    } cases[] = {{11, VI_SUCCESS, "0123456789"}, {10, kBadValue, ""}, {2, kBadValue, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The old text makes an untouched buffer visible, since a refusal has to leave it empty.
        char buffer[16] = "xyz";
        EXPECT_EQ(getDriverSetupOption(vi, "Priority", c.size, buffer), c.status);
        EXPECT_STREQ(buffer, c.value);
        const Error error = takeError(vi);
        EXPECT_EQ(error.primary, c.status);
        if (c.status == VI_SUCCESS)
            continue;
        // The limit named is the size less the terminator: 9 bytes for size 10, and 1 byte for
        // size 2. The rejected entry is quoted in full although the buffer could not take it.
        const std::string lines[] = {
            "Dieser Wert ist länger, als der Treiber annimmt: Er wird abgelehnt, nicht gekürzt.",
            "Längster Wert (Bytes): " + std::to_string(c.size - 1),
            "Invalid value for Priority: 0123456789", "-2147483648 to 2147483647"};
        for (const std::string& line : lines)
            EXPECT_NE(error.elaboration.find(line), std::string::npos) << error.elaboration;
    }
}

TEST_F(DriverSetupOption, NothingToDoWithoutKeyOrRoom) {
    const ViSession vi = open("DriverSetup=Model:K47");
    ivi_standin_clearLog();
    char buffer[4] = "xyz";
    // A size of 1 has room for the terminator alone, so the buffer is emptied and the call
    // succeeds.
    EXPECT_EQ(getDriverSetupOption(vi, "Model", 1, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "");
    std::strcpy(buffer, "xyz");
    EXPECT_EQ(getDriverSetupOption(vi, nullptr, 4, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "");
    // A null buffer is accepted as nothing to do. The empty log afterwards shows that none of the
    // three calls asked the engine.
    EXPECT_EQ(getDriverSetupOption(vi, "Model", 4, nullptr), VI_SUCCESS);
    EXPECT_TRUE(log().empty());
}

TEST_F(DriverSetupOption, EngineFailuresAndWarnings) {
    char buffer[16] = "xyz";
    // No session 77 was opened. The engine's status is returned and can be read back under that
    // handle, and the buffer is emptied instead of keeping its old text.
    EXPECT_EQ(getDriverSetupOption(77, "Model", sizeof buffer, buffer),
              IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(takeError(77).primary, IVI_ERROR_INVALID_SESSION_HANDLE);

    const ViSession vi = open("DriverSetup=Model:K47");
    const ViStatus warning = 0x3FFA4001;
    // The option text is read in two calls, first for its size and then for the text. Skipping one
    // puts the warning on the second.
    ivi_standin_inject("Ivi_GetAttributeViString", warning, 1, 1); // the text read
    // A warning does not stop the lookup: the value is still delivered, and the warning is
    // returned as well as recorded.
    EXPECT_EQ(getDriverSetupOption(vi, "Model", sizeof buffer, buffer), warning);
    EXPECT_STREQ(buffer, "K47");
    EXPECT_EQ(takeError(vi).primary, warning);
}

// Words match in any case but must match whole, so a trailing blank is refused. Null and empty
// text mean the default 1 without an error, while an unknown word gives 1 together with an error
// code.
TEST(ParseAutoCloseBehavior, Words) {
    struct Case {
        const char* text;
        std::int32_t value;
        std::int32_t code;
    } cases[] = {
        {"Never", 0, 0},
        {"sameprocess", 1, 0},
        {"aNyPrOcEsS", 2, 0},
        {"", 1, 0},
        {nullptr, 1, 0},
        {"Any Process", 1, static_cast<std::int32_t>(0xBFFA004Cu)},
        {"AnyProcess ", 1, static_cast<std::int32_t>(0xBFFA004Cu)},
    };
    for (const Case& c : cases) {
        Record status;
        EXPECT_EQ(tarvexcommon::parseAutoCloseBehavior(c.text, &status), c.value);
        EXPECT_EQ(status.s.code, c.code);
        if (c.code != 0) {
            // The error carries its origin in the payload. The file name is searched for a part,
            // as its path may vary with the build.
            const testing_payload::Payload payload(status.s);
            EXPECT_EQ(payload.member("component"), "tarvexk47");
            EXPECT_NE(payload.member("file").find("DriverUtilities"), std::string::npos);
        }
    }
    // With an error already in the status the text is not evaluated: "Never" would be 0, but the
    // default 1 comes back and the earlier code -1 is kept.
    Record failed;
    failed.s.code = -1;
    EXPECT_EQ(tarvexcommon::parseAutoCloseBehavior("Never", &failed), 1);
    EXPECT_EQ(failed.s.code, -1);
}

using AttributeString = ivitest::IviEngineTest;

// Uses the stored length and not the terminator, so a wrong length would show in the comparison.
std::string text(const qvhtl::String& s) { return std::string(s.c_str(), s.length()); }

TEST_F(AttributeString, ReadsTextsOfAnyLength) {
    // 8 + 600 characters make 608, well beyond the 256-byte buffers used for single options, so
    // the reader has to size its buffer by the engine's answer.
    const std::string setup = "Bitfile:" + std::string(600, 'b');
    const ViSession vi = open(("DriverSetup=" + setup).c_str());
    Record status;
    qvhtl::String out;
    // The earlier content shows that the result replaces the string and is not appended to it.
    out.assign("previous", &status);
    EXPECT_EQ(tarvexcommon::getAttributeString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, out,
                                               Ivi_GetAttributeViString),
              VI_SUCCESS);
    EXPECT_EQ(text(out), setup);

    const ViSession empty = open("");
    // The same string object is used again: an empty attribute must clear the 608 characters it
    // still holds.
    EXPECT_EQ(tarvexcommon::getAttributeString(empty, "", IVI_ATTR_DRIVER_SETUP, 0, out,
                                               Ivi_GetAttributeViString),
              VI_SUCCESS);
    EXPECT_EQ(text(out), "");
}

// Attribute 4242 is not registered, so the first call, which asks for the size, already fails. Its
// status must be returned and also be held by the session.
TEST_F(AttributeString, FailedSizeQueryIsRecorded) {
    const ViSession vi = open("");
    qvhtl::String out;
    EXPECT_EQ(tarvexcommon::getAttributeString(vi, "", 4242, 0, out, Ivi_GetAttributeViString),
              IVI_ERROR_INVALID_ATTRIBUTE);
    EXPECT_EQ(takeError(vi).primary, IVI_ERROR_INVALID_ATTRIBUTE);
}

TEST_F(AttributeString, OptionsReachTheReaderUnchanged) {
    // The reader is passed as a plain function pointer, so the lambda may not capture. A static
    // vector is reachable without a capture, and is cleared in case the test runs repeatedly.
    static std::vector<ViInt32> seen;
    seen.clear();
    const auto reader = [](ViSession, ViConstString, ViAttr, ViInt32 options, ViInt32 size,
                           ViChar buffer[]) -> ViStatus {
        seen.push_back(options);
        // Answers like the engine: a buffer too small for "abc" and its terminator gets the needed
        // size of 4 as a positive return.
        if (size < 4)
            return 4;
        std::strcpy(buffer, "abc");
        return VI_SUCCESS;
    };
    qvhtl::String out;
    EXPECT_EQ(tarvexcommon::getAttributeString(1, "0", 1150375, 3, out, reader), VI_SUCCESS);
    EXPECT_EQ(text(out), "abc");
    // Two entries stand for the size query and the text read. Both must carry the caller's options
    // 3.
    EXPECT_EQ(seen, (std::vector<ViInt32>{3, 3}));
}

} // namespace

namespace {

class IviErrorFromStatus : public plugintest::PluginTest {};

// 0xBFFA004C naming an unregistered DriverSetup tag.
void raiseInvalidTag(qverr_Status* status) {
    // The site is static so that it stays valid after this helper returns, while the status is
    // still in use.
    static const qverr_ErrorSite site{"t.cpp", 1, "tarvexk47", "ivierrors::ERR_BAD_OPTION_VALUE"};
    ASSERT_TRUE(qverr_Status_setCodeWithConstant(status, static_cast<int32_t>(0xBFFA004Cu), &site,
                                                 nullptr));
    ASSERT_TRUE(qvxlator_attachTranslatorName("mxlator_Tarvex", status)
                    .addUsageString("kSidlInvalidTag", "Accessory")
                    .isActive());
}

// A record without an error leaves things as they are: the function answers false, the caller's
// code keeps its 5 and the engine is not called.
TEST_F(IviErrorFromStatus, RecordHoldingZeroIsNotHandedOver) {
    const ViSession vi = open("");
    ivi_standin_clearLog();
    Record status;
    ViStatus code = 5;
    EXPECT_FALSE(tarvexcommon::setIviErrorFromStatus(vi, &status.s, 0, &code));
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(log().empty());
}

// The same error is handed over in two languages. The number passed in selects the text, here 0
// for English and 1 for French, while the code stays the same.
TEST_F(IviErrorFromStatus, ErrorWithItsDescriptionInTheLanguage) {
    struct Case {
        std::int32_t language;
        const char* text;
    } cases[] = {
        {0, "Invalid DriverSetup tag: Accessory"},
        {1, "Balise DriverSetup non valide: Accessory"},
    };
    for (const Case& c : cases) {
        const ViSession vi = open("");
        Record status;
        // The record is raised afresh for each language, on a new session, so that no text of the
        // round before can satisfy the search.
        raiseInvalidTag(&status.s);
        ViStatus code = 0;
        EXPECT_TRUE(tarvexcommon::setIviErrorFromStatus(vi, &status.s, c.language, &code));
        EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA004Cu));
        const auto info = errorInfo(vi);
        EXPECT_EQ(info.primary, static_cast<ViStatus>(0xBFFA004Cu));
        EXPECT_EQ(info.secondary, 0);
        // The description is searched for and not compared whole, because the elaboration may hold
        // further lines.
        EXPECT_NE(info.elaboration.find(c.text), std::string::npos) << info.elaboration;
    }
}

TEST_F(IviErrorFromStatus, WarningIsHandedOverToo) {
    const ViSession vi = open("");
    Record status;
    qverr_Status_setCode(&status.s, 0x3FFA4001);
    // The positive code counts as something to hand over, since only zero is skipped. The null
    // pointer shows that the code output is optional.
    EXPECT_TRUE(tarvexcommon::setIviErrorFromStatus(vi, &status.s, 0, nullptr));
    EXPECT_EQ(errorInfo(vi).primary, 0x3FFA4001);
}

} // namespace
