// Device status records turned into IVI codes and error information.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "TarvexSDI/ErrorConversion.h"
#include "common/PluginTest.h"
#include "support/errorCodes.h"
#include "support/exception.h"

namespace {

using plugintest::Status;

// Raises status records as the device library does, passes them with a session to convertStatus,
// and checks the returned code, the record, which is rewritten in place, and the session's error
// information. A code is kept, mapped to an IVI value, or wrapped as a nested error under
// 0xBFFA4001. The elaboration draws on the session's descriptor and language and on the terms
// attached to the record, so both must be set up before the conversion runs.
constexpr int32_t code(uint32_t bits) { return static_cast<int32_t>(bits); }

class ErrorConversion : public plugintest::PluginTest {};

// A device error as the device library raises it.
void raiseDeviceError(Status& record, int32_t c, const char* translator = "mxlator_qvK47API") {
    // ASSERT_TRUE needs a function returning void, and a failure leaves this helper but not the
    // calling test. The parameter's name matters: QVERR_SITE(c) puts its spelling into the record,
    // and a test below expects "c" as error_constant.
    ASSERT_TRUE(qverr_Status_setCodeWithConstant(record.get(), c, QVERR_SITE(c), nullptr));
    ASSERT_TRUE(qvxlator_attachTranslatorName(translator, record.get())
                    .addUsageString("kUsageTypeChannelName", "0")
                    .isActive());
}

} // namespace

// -52005 keeps its 5 and becomes 0xBFFA9405, and the positive 52003 keeps its 3 and becomes
// 0x3FFA9403, while 0xBFFA0010 and 7 come back as they went in.
TEST_F(ErrorConversion, CodesOfTheIviRangesAndTheBandAreNotWrapped) {
    const struct {
        int32_t device;
        int32_t ivi;
    } cases[] = {
        {-52005, code(0xBFFA9405)},           {code(0xBFFA8117), code(0xBFFA2003)},
        {52003, code(0x3FFA9403)},            {code(0xBFFA0010), code(0xBFFA0010)},
        {code(0xBFFF003C), code(0xBFFF003C)}, {7, 7},
    };
    for (const auto& c : cases) {
        const ViSession vi = openSession(0, "PXI1Slot2");
        Status record;
        raiseDeviceError(record, c.device);
        EXPECT_EQ(tarvexsdi::convertStatus(vi, record.get()), c.ivi) << c.device;
        EXPECT_EQ(record.code(), c.ivi);
        // The missing nested_error key is what tells a mapped or kept code from a wrapped one.
        EXPECT_EQ(record.json().find("nested_error"), std::string::npos) << record.json();
        EXPECT_EQ(errorInfo(vi).primary, c.ivi);
    }
}

TEST_F(ErrorConversion, ForeignErrorIsWrappedWithTheDevicePartFirst) {
    const ViSession vi = openSession(0, "PXI1Slot2");
    Status record;
    raiseDeviceError(record, -1);

    // -1 is neither kept nor mapped, so the outer code becomes 0xBFFA4001 and the original moves
    // into nested_error.
    EXPECT_EQ(tarvexsdi::convertStatus(vi, record.get()), code(0xBFFA4001));
    EXPECT_EQ(record.code(), code(0xBFFA4001));
    rapidjson::Document payload;
    payload.Parse(record.json().c_str());
    ASSERT_TRUE(payload.IsObject()) << record.json();
    EXPECT_STREQ(payload["component"].GetString(), "tarvexk47");
    ASSERT_TRUE(payload["nested_error"].IsArray());
    ASSERT_EQ(payload["nested_error"].Size(), 1u);
    const auto& inner = payload["nested_error"][0];
    EXPECT_EQ(inner["code"].GetInt(), -1);
    EXPECT_STREQ(inner["translator"].GetString(), "mxlator_qvK47API");
    EXPECT_STREQ(inner["error_constant"].GetString(), "c");

    const auto info = errorInfo(vi);
    EXPECT_EQ(info.primary, code(0xBFFA4001));
    EXPECT_EQ(info.secondary, 0);
    // Without a translator manager the nested device error cannot be
    // explained: the conversion falls back to the first level, which names
    // no translator and so adds nothing.
    EXPECT_EQ(info.elaboration, "Device: PXI1Slot2\n");
}

// The record's code is -7 but its payload already says -8. Wrapping moves the payload into
// nested_error as it stands, so -8 survives and -7 is not written over it.
TEST_F(ErrorConversion, WrappingKeepsACodeThePayloadHasAlready) {
    const ViSession vi = openSession(0);
    Status record;
    qverr_Status_setCode(record.get(), -7);
    qverr_Status_setJson(record.get(), "{\"code\":-8}");
    EXPECT_EQ(tarvexsdi::convertStatus(vi, record.get()), code(0xBFFA4001));
    EXPECT_NE(record.json().find("\"nested_error\":[{\"code\":-8}]"), std::string::npos)
        << record.json();
}

// 0xBFFA0010 is not wrapped, so the channel line can follow the device line. An empty descriptor
// still gives a device line with nothing after the colon, whereas one with a byte outside ASCII
// drops that line altogether.
TEST_F(ErrorConversion, TextsFollowTheSessionLanguageAndTheDescriptor) {
    const struct {
        ViInt32 language;
        const char* descriptor;
        const char* elaboration;
    } cases[] = {
        {0, "PXI1Slot2", "Device: PXI1Slot2\nChannel Name: 0"},
        {1, "PXI1Slot2", "Périphérique: PXI1Slot2\nNom de la voie: 0"},
        {0, "", "Device: \nChannel Name: 0"},
        {0, "PXI1Slot\xc3\xa9", "Channel Name: 0"}, // not ASCII: no device part
    };
    for (const auto& c : cases) {
        const ViSession vi = openSession(c.language, c.descriptor);
        Status record;
        raiseDeviceError(record, code(0xBFFA0010), "mxlator_Tarvex");
        EXPECT_EQ(tarvexsdi::convertStatus(vi, record.get()), code(0xBFFA0010));
        EXPECT_EQ(errorInfo(vi).elaboration, c.elaboration) << c.descriptor;
    }
}

// The translator named here cannot be found, so the channel term is not rendered. The code does
// not depend on that: -52005 still maps to 0xBFFA9405, and the device line stays.
TEST_F(ErrorConversion, FailedTranslationStillReturnsTheCode) {
    const ViSession vi = openSession(0, "PXI1Slot2");
    Status record;
    raiseDeviceError(record, -52005, "mxlator_NotInThisProcess");
    EXPECT_EQ(tarvexsdi::convertStatus(vi, record.get()), code(0xBFFA9405));
    const auto info = errorInfo(vi);
    EXPECT_EQ(info.primary, code(0xBFFA9405));
    EXPECT_EQ(info.elaboration, "Device: PXI1Slot2\n") << "no failure text in the elaboration";
}

TEST_F(ErrorConversion, SuccessIsZeroAndRecordsNothing) {
    const ViSession vi = openSession(0);
    Status record;
    EXPECT_EQ(tarvexsdi::convertStatus(vi, record.get()), 0);
    EXPECT_EQ(errorInfo(vi).primary, 0);
}

// A session a forked child's parent thread left half changed: the refusal's
// reason reaches the elaboration in the session's language, the device
// library's too, with no translator manager in the process to render its terms.
TEST_F(ErrorConversion, ARefusalOfASessionLeftHalfChangedAtAForkSaysWhy) {
    // The fragments are searched for one by one, so the wording between them may change without
    // breaking the test.
    const struct {
        ViInt32 language;
        const char* translator;
        std::vector<const char*> words;
    } cases[] = {
        {0, "mxlator_Tarvex",
         {"forked", "thread of its parent", "did not copy", "half changed",
          "can still be closed"}},
        {1, "mxlator_Tarvex",
         {"fork", "thread de son parent", "n'a pas copié", "à moitié modifiée",
          "peut encore être fermée"}},
        {0, "mxlator_qvK47API",
         {"forked", "thread of its parent", "did not copy", "half changed",
          "can still be closed"}},
        {1, "mxlator_qvK47API",
         {"fork", "thread de son parent", "n'a pas copié", "à moitié modifiée",
          "peut encore être fermée"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.translator) + " " + std::to_string(c.language));
        const ViSession vi = openSession(c.language, "PXI1Slot2");
        Status record;
        // Built by hand instead of with raiseDeviceError, because this record has to carry the
        // elaboration term and no channel name.
        ASSERT_TRUE(qverr_Status_setCodeWithConstant(record.get(), code(0xBFFA1190),
                                                     QVERR_SITE(0xBFFA1190), nullptr));
        ASSERT_TRUE(qvxlator_attachTranslatorName(c.translator, record.get())
                        .addElaboration(qverr::kAuxTermSessionLeftHalfChangedAtFork)
                        .isActive());
        EXPECT_EQ(tarvexsdi::convertStatus(vi, record.get()), code(0xBFFA1190));
        const std::string elaboration = errorInfo(vi).elaboration;
        for (const char* words : c.words)
            EXPECT_NE(elaboration.find(words), std::string::npos) << elaboration;
    }
}
