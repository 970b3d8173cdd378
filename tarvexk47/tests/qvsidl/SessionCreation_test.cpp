// Creating the IVI session of an initialisation and settling its language.
#include <string>

#include "common/PluginTest.h"
#include "qvsidl/SessionCreation.h"

namespace {

// Languages by number: the option values en, fr, de and jp stand for 0, 1, 2 and 3. 4 (ko) and 5
// (ch) are absent, which drives the refusals below. 6 is what a request outside the range, such as
// 9 or -1, turns into.
constexpr std::int32_t kSupported[] = {0, 3, 1, 2, 6};
constexpr ViStatus kBadOptionValue = static_cast<ViStatus>(0xBFFA004Cu);

// The outputs of one creation. The starting values are ones the tests do not expect back, so an
// output that the call fails to write shows up in the comparison.
struct Created {
    ViStatus status = 1;
    ViSession vi = 99;
    std::int32_t language = -99;
    ViBoolean logical = 7;
    std::string resource;
    std::string options;
};

class SessionCreation : public plugintest::PluginTest {
protected:
    static Created create(const char* resource, const char* options, std::int32_t language) {
        Created c;
        // The language goes both ways: the request goes in here, and the call overwrites it with
        // the language it settled on.
        c.language = language;
        qvhtl::String resourceText, optionText;
        c.status = qvsidl_newSession("Tarvex", resource, options, resourceText, optionText, &c.vi,
                                     &c.logical, &c.language, kSupported);
        c.resource = plugintest::text(resourceText);
        c.options = plugintest::text(optionText);
        return c;
    }
    // Reads the language back from the engine session itself, so that the stored value can be
    // checked against the one returned. A failed read gives -1, which matches no expected
    // language.
    static std::int32_t languageAttribute(ViSession vi) {
        ViInt32 value = -1;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, VI_NULL, 1199999, 0, &value), VI_SUCCESS);
        return value;
    }
    static std::string driverSetup(ViSession vi) {
        char text[256] = "";
        EXPECT_EQ(Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, sizeof text, text),
                  VI_SUCCESS);
        return text;
    }
};

TEST_F(SessionCreation, LanguageEntryIsTakenOutOfTheOptionString) {
    // The Language entry is for the driver and never reaches the engine. Nothing else stands in
    // this DriverSetup, so the whole DriverSetup goes with it and the option string ends up empty.
    const Created only = create("PXI1Slot2", "DriverSetup=Language:de", 0);
    EXPECT_EQ(only.status, VI_SUCCESS);
    EXPECT_EQ(only.language, 2);
    EXPECT_EQ(languageAttribute(only.vi), 2);
    EXPECT_EQ(only.options, "");
    EXPECT_EQ(only.resource, "PXI1Slot2");
    EXPECT_EQ(only.logical, VI_FALSE);
    EXPECT_EQ(driverSetup(only.vi), "");
    // The second logged call is the creation, so one engine call comes before it. Its option
    // string is already without the Language entry.
    EXPECT_EQ(log()[1], "Ivi_SpecificDriverNew(\"Tarvex\", \"\", out)");

    // Options after the DriverSetup reach the engine.
    const Created middle =
        create("PXI1Slot2", "Simulate=1,DriverSetup=Model:K47;Language:fr,Cache=0", 0);
    EXPECT_EQ(middle.status, VI_SUCCESS);
    EXPECT_EQ(middle.language, 1);
    // Only the entry itself is cut out. The semicolon before it and the comma after it stay, so
    // Cache=0 is still an option of its own and not part of the DriverSetup.
    EXPECT_EQ(middle.options, "Simulate=1,DriverSetup=Model:K47;,Cache=0");
    EXPECT_EQ(driverSetup(middle.vi), "Model:K47;");
    ViBoolean cache = VI_TRUE;
    EXPECT_EQ(Ivi_GetAttributeViBoolean(middle.vi, "", IVI_ATTR_CACHE, 0, &cache), VI_SUCCESS);
    EXPECT_EQ(cache, VI_FALSE);
}

// A known Language entry wins over the requested number: 3 with "Language:EN" gives 0, whatever
// the case of the value. A requested number that is not supported falls back without an error, 4
// to 0. An unsupported language named in the options is an error, yet its number is still returned
// and stored: ko gives 4 with kBadOptionValue.
TEST_F(SessionCreation, FinalLanguage) {
    struct Case {
        std::int32_t requested;
        const char* options;
        std::int32_t language;
        ViStatus status;
    } cases[] = {
        {0, "DriverSetup=Language:xx", 0, VI_SUCCESS}, // unknown: ignored
        {4, "", 0, VI_SUCCESS},                        // Korean is not supported
        {9, "", 6, VI_SUCCESS},                        // the invalid row is
        {-1, "", 6, VI_SUCCESS},
        {3, "Simulate=1", 3, VI_SUCCESS},
        {3, "DriverSetup=Language:EN", 0, VI_SUCCESS},
        {0, "DriverSetup=Model:K47;Language:jp", 3, VI_SUCCESS},
        {0, "DriverSetup=Language:ko", 4, kBadOptionValue},
        {2, "DriverSetup=Language:ch", 5, kBadOptionValue},
    };
    for (const Case& c : cases) {
        const Created created = create("PXI1Slot2", c.options, c.requested);
        EXPECT_EQ(created.status, c.status) << c.options << " " << c.requested;
        EXPECT_EQ(created.language, c.language) << c.options << " " << c.requested;
        // The session exists even in the two refused cases, so its language attribute can be read
        // for every row.
        ASSERT_NE(created.vi, 0u);
        EXPECT_EQ(languageAttribute(created.vi), c.language);
    }
}

// The entries alone: the code's own description joins them where the error
// is read, and would stand twice.
TEST_F(SessionCreation, UnsupportedLanguageKeepsTheSessionAndExplainsInEnglish) {
    const Created c = create("PXI1Slot2", "DriverSetup=Language:ko", 1);
    EXPECT_EQ(c.status, kBadOptionValue);
    EXPECT_NE(c.vi, 0u);
    // The language is judged after the session has been created. The session stays alive to carry
    // the error text, and the caller has to dispose of it despite the failure.
    EXPECT_EQ(ivi_standin_sessionCount(), 1);
    const auto info = errorInfo(c.vi);
    EXPECT_EQ(info.primary, kBadOptionValue);
    EXPECT_EQ(info.secondary, 0);
    // The text is English although the caller asked for 1, French. The valid values follow the
    // language numbers, not the order of kSupported, and 6 is not offered.
    EXPECT_EQ(info.elaboration,
              "Invalid value for Language: ko\n"
              "Language this driver does not support: Korean\n"
              "Valid Values: en, fr, de, jp");
}

TEST_F(SessionCreation, LogicalNameBringsItsOwnDriverSetup) {
    ivi_standin_addLogicalName("MyScope", "PXI1Slot2", "Simulate=1,DriverSetup=Model:K47;Language:fr");
    const Created c = create("MyScope", "Cache=0", 0);
    EXPECT_EQ(c.status, VI_SUCCESS);
    EXPECT_EQ(c.logical, VI_TRUE);
    EXPECT_EQ(c.resource, "PXI1Slot2");
    // The logical name's options come first and the caller's are appended after a comma. The
    // Language entry that came with the logical name stays in this text, unlike one from the
    // caller's own string, but it still sets the language.
    EXPECT_EQ(c.options, "Simulate=1,DriverSetup=Model:K47;Language:fr,Cache=0");
    EXPECT_EQ(c.language, 1);
    EXPECT_EQ(languageAttribute(c.vi), 1);

    // A Language of the caller's option string wins.
    EXPECT_EQ(create("MyScope", "DriverSetup=Language:de", 0).language, 2);
}

// The Language entry is the entry whose tag is Language, wherever the word
// stands before it, and it is given once: a second one is refused before any
// session exists, its text naming the tag and both values in the caller's
// language (replacing what an earlier call left).
TEST_F(SessionCreation, LanguageIsAnEntryOfTheListGivenOnce) {
    // Tags compare without regard to case and to blanks around them, so "language :jp" counts and
    // "mylanguage" does not. Repeating the same value is refused too: de and de. The refusal
    // quotes the tag as its second entry spells it, hence LANGUAGE in the last case.
    const struct {
        const char* options;
        ViStatus status;
        std::int32_t language;
        const char* engineOptions; // or the refusal's text
    } cases[] = {
        {"Simulate=1,DriverSetup=QVBitfile:mylanguage.bitx;Language:de", VI_SUCCESS, 2,
         "Simulate=1,DriverSetup=QVBitfile:mylanguage.bitx;"},
        {"DriverSetup=mylanguage:x;language :jp,Cache=0", VI_SUCCESS, 3,
         "DriverSetup=mylanguage:x;,Cache=0"},
        {"DriverSetup=Language:fr;Language:ko", kBadOptionValue, 0,
         "Repeated DriverSetup tag: Language\nValues given: fr, ko"},
        {"Simulate=1,DriverSetup=language:de;Model:K47; LANGUAGE :de", kBadOptionValue, 0,
         "Repeated DriverSetup tag: LANGUAGE\nValues given: de, de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Plants an error where no session is involved, so that a refusal which failed to write
        // its own text would be caught with "stale".
        Ivi_SetErrorInfo(VI_NULL, VI_TRUE, static_cast<ViStatus>(0xBFFA0010), 0, "stale");
        const Created created = create("PXI1Slot2", c.options, 0);
        EXPECT_EQ(created.status, c.status);
        EXPECT_EQ(created.language, c.language);
        if (c.status == VI_SUCCESS) {
            EXPECT_EQ(created.options, c.engineOptions);
            EXPECT_EQ(languageAttribute(created.vi), c.language);
            // The refused cases that follow expect a session count of 0, so each successful case
            // must remove its session.
            EXPECT_EQ(Ivi_Dispose(created.vi), VI_SUCCESS);
            continue;
        }
        EXPECT_EQ(created.vi, 0u);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        // With no session to hold it, the error is kept under VI_NULL and read from there.
        const auto info = errorInfo(VI_NULL);
        EXPECT_EQ(info.primary, kBadOptionValue);
        EXPECT_EQ(info.elaboration, c.engineOptions);
    }
}

// The engine hands a logical name's option string back in 256 bytes, cutting
// what does not fit: one that fills them may be cut, and is refused before a
// session exists, naming the logical name.
TEST_F(SessionCreation, ALogicalNamesOptionStringIsTakenWholeOrRefused) {
    const std::string prefix = "Simulate=1,DriverSetup=Model:K47;Noise:";
    // 254 is the longest text taken. The 256 bytes hold 255 characters and the NUL, so a text of
    // 255 fills them and looks the same as one cut from 300.
    for (const std::size_t length : {254u, 255u, 300u}) {
        SCOPED_TRACE(length);
        // Zeros pad the number to the exact length: 39 characters of prefix, 212 zeros and "2.5"
        // make 254. At 300 a cut text would hold zeros alone after "Noise:" and still read as a
        // number, but as 0 and not 2.5.
        const std::string options = prefix + std::string(length - prefix.size() - 3, '0') + "2.5";
        ivi_standin_addLogicalName("LongScope", "PXI1Slot2", options.c_str());
        const Created c = create("LongScope", "", 0);
        if (length == 254) {
            EXPECT_EQ(c.status, VI_SUCCESS);
            EXPECT_EQ(c.options, options);
            EXPECT_EQ(Ivi_Dispose(c.vi), VI_SUCCESS);
            continue;
        }
        EXPECT_EQ(c.status, kBadOptionValue);
        EXPECT_EQ(c.vi, 0u);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        const auto info = errorInfo(VI_NULL);
        EXPECT_EQ(info.primary, kBadOptionValue);
        // A prefix test: the refused value goes on after this part with its padding.
        EXPECT_EQ(info.elaboration.rfind("This value is longer than the driver takes: it is "
                                         "refused, not cut.\nLongest Value (bytes): 254\n"
                                         "Invalid value for LongScope: " +
                                             prefix,
                                         0),
                  0u)
            << info.elaboration;
    }
}

TEST_F(SessionCreation, EngineFailuresAreReturnedAsTheyAre) {
    struct Case {
        const char* function; // injected, or null
        const char* resource;
        const char* options;
        ViStatus status;
        // Sessions alive afterwards: 0 when the failure comes no later than the creation, 1 when
        // it comes after. In the second case the returned handle is valid and the caller must
        // dispose of it.
        int sessions;
    } cases[] = {
        {nullptr, "PXI1Slot2", "Bogus=1", static_cast<ViStatus>(0xBFFA004Bu), 0},
        {nullptr, nullptr, "", IVI_ERROR_INVALID_PARAMETER, 0},
        {"Ivi_GetInfoFromResourceName", "PXI1Slot2", "", IVI_ERROR_OUT_OF_MEMORY, 0},
        {"Ivi_SpecificDriverNew", "PXI1Slot2", "", IVI_ERROR_OUT_OF_MEMORY, 0},
        // Later failures leave the session to the caller.
        {"Ivi_GetAttributeViString", "PXI1Slot2", "", IVI_ERROR_OUT_OF_MEMORY, 1},
        {"Ivi_AddAttributeViInt32", "PXI1Slot2", "", IVI_ERROR_OUT_OF_MEMORY, 1},
        {"Ivi_SetAttributeViInt32", "PXI1Slot2", "", IVI_ERROR_OUT_OF_MEMORY, 1},
    };
    for (const Case& c : cases) {
        // The last three cases each leave a session behind, and sessions are counted per case, so
        // the engine has to start afresh each time.
        ivi_standin_reset();
        if (c.function != nullptr)
            ivi_standin_inject(c.function, IVI_ERROR_OUT_OF_MEMORY, 0, 1);
        const Created created = create(c.resource, c.options, 2);
        EXPECT_EQ(created.status, c.status) << (c.function ? c.function : c.options);
        EXPECT_EQ(ivi_standin_sessionCount(), c.sessions);
        EXPECT_EQ(created.vi != 0, c.sessions == 1);
        EXPECT_EQ(created.language, 2);
        EXPECT_EQ(created.logical, VI_FALSE);
    }
}

// A -1 ends the list early: the 4 behind it is not found, and -1 itself is no member. A list
// without it is searched to its end, so the 6 that closes kSupported is found. An empty list has
// no members.
TEST(SessionLanguageList, MembershipStopsAtMinusOne) {
    const std::int32_t withEnd[] = {0, -1, 4};
    EXPECT_TRUE(qvsidl_isInList(2, kSupported));
    EXPECT_TRUE(qvsidl_isInList(6, kSupported));
    EXPECT_FALSE(qvsidl_isInList(4, kSupported));
    EXPECT_TRUE(qvsidl_isInList(0, withEnd));
    EXPECT_FALSE(qvsidl_isInList(4, withEnd));
    EXPECT_FALSE(qvsidl_isInList(-1, withEnd));
    EXPECT_FALSE(qvsidl_isInList(0, {}));
}

} // namespace
