// What a user reads after an initialisation the driver refuses: the code, and
// in the process's error information (session 0) the entry that was refused
// and what is accepted instead.
#include <algorithm>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "helpers/FreshProcess.h"
#include "helpers/Utf8Text.h"
#include "ivi_standin.h"

namespace tarvextest {
namespace {

class RefusedInitialisation : public DriverSessionTest {
protected:
    /// The description of session 0 after the refusal, which must replace
    /// what an earlier call left there.
    static std::string refusalText(const char* resource, const char* options, ViStatus expected) {
        Ivi_SetErrorInfo(VI_NULL, VI_TRUE, static_cast<ViStatus>(0xBFFA0010), 0, "stale");
        ViSession vi = 123;
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE,
                                            options, &vi),
                  expected);
        EXPECT_EQ(vi, 0);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        ViStatus code = 0;
        std::vector<ViChar> text(2048);
        EXPECT_EQ(TarvexK47_GetError(VI_NULL, &code, static_cast<ViInt32>(text.size()),
                                     text.data()),
                  VI_SUCCESS);
        EXPECT_EQ(code, expected);
        return text.data();
    }
};

TEST_F(RefusedInitialisation, NamesWhatWasRefusedAndWhatIsAccepted) {
    constexpr ViStatus kBadName = static_cast<ViStatus>(0xBFFA004B);
    constexpr ViStatus kBadValue = static_cast<ViStatus>(0xBFFA004C);
    constexpr ViStatus kUnknownModel = static_cast<ViStatus>(0xBFFA402F);
    const char* const booleans = "Valid Values: 1, 0, true, false, VI_TRUE, VI_FALSE";
    const std::string kEntryForm =
        "write each entry Tag:Value, one ';' between entries (for example Model:K48;Noise:2.5).";
    const std::string tooLong =
        "This value is longer than the driver takes: it is refused, not cut.";
    // 256 characters ending in 1048576, and a name of 256.
    const std::string longMemory = std::string(249, '0') + "1048576";
    const std::string longName(256, 'a');
    const struct {
        const char* resource;
        std::string options;
        ViStatus code;
        std::vector<std::string> lines;
    } cases[] = {
        {"SimK47", "Simulat=1", kBadName,
         {"Option: Simulat", "Valid Options: RangeCheck, QueryInstrStatus, Cache, Simulate, "
                             "RecordCoercions, InterchangeCheck, DriverSetup"}},
        {"SimK47", "Simulate=yes", kBadValue, {"Option: Simulate", "Invalid Value: yes", booleans}},
        {"SimK47", "Simulate=1, RangeCheck = maybe", kBadValue,
         {"Option: RangeCheck", "Invalid Value: maybe", booleans}},
        {"SimK47", "Simulate=1;DriverSetup=Model:K47", kBadValue,
         {"Options are separated by ','; ';' separates the entries of DriverSetup only.",
          "Option: Simulate", "Invalid Value: 1;DriverSetup=Model:K47", booleans}},
        {"SimK47", "Simulate=1,Model:K47", kBadValue,
         {"Each option is written Name=Value", "Invalid Input: Model:K47"}},
        // The session language of the DriverSetup applies already.
        {"SimK47", "Simulat=1,DriverSetup=Language:de", kBadName,
         {"Option: Simulat", "Gültige Optionen: RangeCheck,"}},
        {"SimK47", "Simulate=1,DriverSetup=Model:K46", kUnknownModel,
         {"Invalid Value: Model:K46", "Valid Values: Model:K47, Model:K48, Model:K49"}},
        // A DriverSetup entry without its tag or its value: the entry, how one
        // is written, and what its tag takes. (Each with a model: without one
        // the resource is looked up as a device, which starts the framework.)
        {"SimK47", "Simulate=1,DriverSetup=Model:K48;Noise", kBadValue,
         {"A DriverSetup entry has no value: " + kEntryForm, "Invalid Input: Noise"}},
        {"SimK47", "Simulate=1,DriverSetup=Model:;Model:K47", kBadValue,
         {"A DriverSetup entry has no value: " + kEntryForm, "Invalid Input: Model:",
          "Valid Values: K47, K48, K49"}},
        {"SimK47", "Simulate=1,DriverSetup=Model:K47;:K48", kBadValue,
         {"A DriverSetup entry has no tag: " + kEntryForm, "Invalid Input: :K48"}},
        // What is left once the language is taken out, in that language.
        {"SimK47", "Simulate=1,DriverSetup=Model:K48;;Language:de", kBadValue,
         {"Einem DriverSetup-Eintrag fehlt das Tag: jeden Eintrag als Tag:Wert schreiben",
          "Ungültige Eingabe: ;"}},
        // A value the tag does not take: the value and what the tag takes.
        {"SimK47", "Simulate=1,DriverSetup=Model:K48;Noise:abc", kBadValue,
         {"Noise takes a decimal number: the simulated noise in percent of the signal (for "
          "example 2.5).",
          "Invalid value for Noise: abc"}},
        {"SimK47", "Simulate=1,DriverSetup=Model:K48;MemorySize:-5", kBadValue,
         {"Invalid value for MemorySize: -5", "Valid Values: 0 to 9223372036854775807"}},
        // A value longer than its reader takes is refused whole, never cut.
        {"SimK47", "Simulate=1,DriverSetup=Model:K48;MemorySize:" + longMemory, kBadValue,
         {tooLong, "Longest Value (bytes): 255", "Invalid value for MemorySize: 00"}},
        {"SimK47", "Simulate=1,DriverSetup=Model:K48;MemorySize:" + longMemory + "x", kBadValue,
         {tooLong, "Longest Value (bytes): 255", "Invalid value for MemorySize: 00"}},
        {"SimK47", "Simulate=1,DriverSetup=Model:K48;Noise:" + longMemory, kBadValue,
         {tooLong, "Invalid value for Noise: 00"}},
        {"SimK47", "Simulate=1,DriverSetup=Model:K" + std::string(255, '4'), kBadValue,
         {tooLong, "Invalid value for Model: K44"}},
        {"SimK47", "Simulate=1,DriverSetup=Model:K48;Accessory:" + longName, kBadValue,
         {tooLong, "Invalid value for Accessory: aa"}},
        {"SimK47", "Simulate=1,DriverSetup=Model:K47;BoardType:PCI", kUnknownModel,
         {"Invalid Value: Model:K47;BoardType:PCI",
          "Valid Values: Model:K47;BoardType:PXIe, Model:K48;BoardType:PXIe, "
          "Model:K49;BoardType:PXIe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.resource) + " " + c.options);
        const std::string text = refusalText(c.resource, c.options.c_str(), c.code);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find("stale"), std::string::npos) << text;
    }
}

// Every DriverSetup text names the entry as it was written, its value and
// what its tag takes; the code's own sentence stands once. Several entries
// hold no model, so the resource is looked up as a device, which starts the
// process's framework: in a fresh process.
TEST(RefusedInitialisationOfADevice, DriverSetupRefusalsNameTheEntryTheValueAndWhatTheTagTakes) {
    EXPECT_EQ(testing_process::runDisabledTest("RefusedInitialisation", "DriverSetupRefusals"), 0);
}

TEST_F(RefusedInitialisation, DISABLED_DriverSetupRefusals) {
    constexpr ViStatus kBadValue = static_cast<ViStatus>(0xBFFA004C);
    constexpr ViStatus kUnknownModel = static_cast<ViStatus>(0xBFFA402F);
    const std::string noTag = "A DriverSetup entry has no tag: write each entry Tag:Value";
    const std::string noValue = "A DriverSetup entry has no value: write each entry Tag:Value";
    const std::string bitfileValues =
        "QVBitfile takes the file name of a bitfile in the model's bitfile folder: up to 255 "
        "characters, without '/', not '..'.";
    const std::string languages = "Valid Values: en, fr, de, jp";
    const std::string longName(256, 'b');
    const struct {
        std::string driverSetup;
        ViStatus code;
        std::vector<std::string> lines;
    } cases[] = {
        {";;", kBadValue, {noTag, "Invalid Input: ;;"}},
        {";", kBadValue, {noTag, "Invalid Input: ;"}},
        {"Model", kBadValue, {noValue, "Invalid Input: Model", "Valid Values: K47, K48, K49"}},
        // What is left once the language is taken out, in that language.
        {"Language:de;;", kBadValue,
         {"Einem DriverSetup-Eintrag fehlt das Tag", "Ungültige Eingabe: ;"}},
        {";;Language:jp", kBadValue,
         {"DriverSetup のエントリにタグがありません", "無効な入力: ;;"}},
        {"QVBitfile:a/b", kBadValue, {bitfileValues, "Invalid value for QVBitfile: a/b"}},
        {"Model:K47;QVBitfile:" + longName, kBadValue,
         {bitfileValues, "Invalid value for QVBitfile: bbbb"}},
        // Codes this driver's sessions do not take, as written; in English.
        {"Language:ko", kBadValue,
         {"Invalid value for Language: ko", "Language this driver does not support: Korean",
          languages}},
        {"Language:CH", kBadValue,
         {"Invalid value for Language: CH", "Language this driver does not support: ChineseS",
          languages}},
        {"Language:", kBadValue, {noValue, "Invalid Input: Language:", languages}},
        {"Model:K48;Language: ", kBadValue, {noValue, "Invalid Input: Language:", languages}},
        {"Bitfile:x", kBadValue,
         {"This driver reads the bitfile's name from QVBitfile, not from Bitfile: write "
          "QVBitfile:<name>.",
          "Invalid Input: Bitfile:x"}},
        {"Model:K47;Model:K48", kBadValue,
         {"Repeated DriverSetup tag: Model", "Values given: K47, K48"}},
        {"BoardType:PXIe", kUnknownModel,
         {"BoardType is read only together with Model: give the model too",
          "Invalid Value: BoardType:PXIe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driverSetup);
        const std::string text =
            refusalText("SimK47", ("Simulate=1,DriverSetup=" + c.driverSetup).c_str(), c.code);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        // One sentence of the code, no bare "cannot be parsed", no entry the
        // caller never wrote.
        const std::string sentence = text.substr(0, text.find('\n'));
        EXPECT_EQ(text.find(sentence, 1), std::string::npos) << text;
        for (const char* never : {"cannot be parsed", "kann nicht ausgewertet",
                                  "解析できません", "Model:;", "is invalid.:"})
            EXPECT_EQ(text.find(never), std::string::npos) << never << "\n" << text;
    }

    // What the README's table lists opens: PXI as the accessories' bus form,
    // and a bitfile name of 255 characters (a simulated module loads none).
    for (const std::string& driverSetup :
         {std::string("Model:K47;BoardType:PXI"), "Model:K48;QVBitfile:" + std::string(255, 'b')}) {
        SCOPED_TRACE(driverSetup);
        ViSession vi = 0;
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                            ("Simulate=1,DriverSetup=" + driverSetup).c_str(),
                                            &vi),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A resource name no device has is echoed. The look-up starts the process's
// framework for the plug-in's driver list: in a fresh process.
TEST(RefusedInitialisationOfADevice, EchoesAResourceNameNoDeviceHas) {
    EXPECT_EQ(testing_process::runDisabledTest("RefusedInitialisation", "ResourceNameNoDeviceHas"),
              0);
}

TEST_F(RefusedInitialisation, DISABLED_ResourceNameNoDeviceHas) {
    const std::string text =
        refusalText("PXI1Slo2", "Simulate=0", static_cast<ViStatus>(0xBFFA0060));
    EXPECT_NE(text.find("Device: PXI1Slo2"), std::string::npos) << text;
}

// A refusal's whole text reaches the process, however long the session's
// language and the value make it (each case's details are longer than 255
// bytes): its last line names the entry as written.
TEST_F(RefusedInitialisation, TheProcessKeepsARefusalsWholeText) {
    const std::string measured = "bitfiles/" + testing_utf8::paddedRepeat(0, "測定", 150);
    const struct {
        const char* language;
        std::string value;
    } cases[] = {
        {"jp", "bitfiles/k48_custom_v2.gxbitx"},
        {"jp", "bitfiles/k48_custom_v2測定.gxbitx"},
        {"de", "bitfiles/" + testing_utf8::paddedRepeat(0, "Größe", 120) + ".gxbitx"},
        {"en", measured},
        {"en", "x" + measured},
        {"en", "xx" + measured},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.value);
        const std::string text = refusalText(
            "SimK47",
            ("Simulate=1,DriverSetup=Model:K48;QVBitfile:" + c.value + ";Language:" + c.language)
                .c_str(),
            static_cast<ViStatus>(0xBFFA004C));
        EXPECT_TRUE(testing_utf8::isUtf8(text));
        const std::string last = "QVBitfile: " + c.value;
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last) << text;
    }
}

// A refusal the option string does not explain keeps the engine's code and
// gains no entry that would blame a sound option.
TEST_F(RefusedInitialisation, AnEngineRefusalOfSoundOptionsNamesNoOption) {
    constexpr ViStatus kBadValue = static_cast<ViStatus>(0xBFFA004C);
    ivi_standin_inject("Ivi_SpecificDriverNew", kBadValue, 0, 1);
    ViSession vi = 123;
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K47", &vi),
              kBadValue);
    EXPECT_EQ(vi, 0);
    const ErrorInfo info = errorInfo(VI_NULL);
    EXPECT_EQ(info.primary, kBadValue);
    EXPECT_EQ(info.elaboration.find("Option"), std::string::npos) << info.elaboration;
    EXPECT_EQ(info.elaboration.find("Invalid"), std::string::npos) << info.elaboration;
}

// A model of another product line passes the product table and is refused
// by the device library, whose details the translator manager renders
// (CTest entry tarvexk47_manager_tests).
class RefusedInitialisationWithTranslatorManager : public RefusedInitialisation {};

TEST_F(RefusedInitialisationWithTranslatorManager, DISABLED_AModelOfAnotherLineListsTheFamily) {
    const std::string text = refusalText("SimK47", "Simulate=1,DriverSetup=Model:D21",
                                         static_cast<ViStatus>(0xBFFA917F));
    for (const char* line :
         {"Device: SimK47", "Invalid Value: 0x7A21",
          "Valid Values: 0x7C47 (K47), 0x7C48 (K48), 0x7C49 (K49)"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// DriverSetup tags are matched with their case, and one the driver does not
// know is ignored: the session opens as the default model. Without a model
// the resource is looked up as a device, which starts the process's
// framework: in a fresh process.
TEST(RefusedInitialisationOfADevice, AnUnknownOrMiscasedDriverSetupTagIsIgnored) {
    EXPECT_EQ(testing_process::runDisabledTest("RefusedInitialisation",
                                               "UnknownOrMiscasedDriverSetupTag"),
              0);
}

TEST_F(RefusedInitialisation, DISABLED_UnknownOrMiscasedDriverSetupTag) {
    for (const char* options :
         {"Simulate=1,DriverSetup=Modle:K48", "Simulate=1,DriverSetup=model:K48"}) {
        SCOPED_TRACE(options);
        ViSession vi = 0;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                            options, &vi),
                  VI_SUCCESS);
        ViChar model[256] = "";
        EXPECT_EQ(TarvexK47_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof model,
                                                 model),
                  VI_SUCCESS);
        EXPECT_STREQ(model, "QV PXIe-K47");
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace tarvextest
