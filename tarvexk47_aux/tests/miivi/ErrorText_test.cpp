// Error recording and texts of the auxiliary library: the boundary
// translation of exceptions, the engine's error information with its text,
// the language of a session and the error descriptions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers/PayloadJson.h"
#include "helpers/TestPaths.h"
#include "helpers/Utf8Text.h"
#include "ivi_standin.h"
#include "miivi/erroraccessor/AuxErrors.h"
#include "miivi/erroraccessor/ErrorAccessor.h"
#include "miivi/erroraccessor/IviErrorInfo.h"
#include "miivi/erroraccessor/LanguageAccessor.h"
#include "miivi/iviwrapper/IviWrapper.h"
#include "miivi/session/Session.h"
#include "miivi/session/SessionRegistry.h"
#include "qvxlatorclient/languages.h"
#include "support/installPaths.h"

namespace {

// Points this library's "$_qvShared32Dir" at the error files of the build.
const bool gErrorTextSharedDirSet = [] {
    // The lambda runs during static initialisation, before main, so the path key is registered
    // before a test body can ask for an error text.
    const std::string dir = std::string(qvtest::binaryDir()) + "/tarvexk47/share";
    qverr::ScopedStatus status;
    qvsysq_getPathRegistry(status.get())->add(qvsysq::kShared32DirKey, dir.c_str(), status.get());
    // Only a negative code counts as failure, so a warning still yields true; the fixture's SetUp
    // asserts the result, because a failure here has no test of its own to report it.
    return status.code() >= 0;
}();

std::string hexCode(ViStatus code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

/// A translator of fixed answers: `text` when set, else "text of <code>";
/// a failure when `fail`. Remembers what it was asked.
class AuxScriptedMxl : public miivi::MxlWrapper {
public:
    void translate(const qverr_Status* record, std::int32_t language, std::uint32_t flags,
                   qvhtl::String& out, qverr_Status* status) const override {
        // Flags and language are remembered before the failure check, so they can be examined
        // after a refused translation too.
        lastFlags = flags;
        lastLanguage = language;
        if (fail) {
            qverr_Status_setCode(status, -52006);
            return;
        }
        // The default answer names the code in the record at this moment, so it shows whether
        // mapErrorCode had already replaced that code when the translation was asked for.
        const std::string answer = text.empty() ? "text of " + hexCode(record->code) : text;
        // The assignment reports into a status of its own; the caller's status is touched only by
        // the scripted failure above.
        qverr::ScopedStatus own;
        out.assign(answer.c_str(), own.get());
    }
    void mapErrorCode(qverr_Status* record) const override {
        // A mapTo of 0 means no mapping and leaves the record's code as it came.
        if (mapTo != 0)
            record->code = mapTo;
    }

    std::string text;
    bool fail = false;
    ViStatus mapTo = 0;
    mutable std::uint32_t lastFlags = 0;
    // No test asks for language -1, so this value means that translate has not been called yet.
    mutable std::int32_t lastLanguage = -1;
};

class AuxErrorText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gErrorTextSharedDirSet);
        ivi_standin_reset();
        // The session must be created after the reset, and the wrapper after the session, since it
        // is built from the handle written here.
        ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "Simulate=1", &vi), VI_SUCCESS);
        wrapper = std::make_unique<miivi::IviWrapper>(vi);
    }
    void TearDown() override { ivi_standin_reset(); }

    /// The elaboration as a reader with a 1024-byte buffer sees it.
    std::string elaboration(ViSession session) {
        ViChar text[1024] = {};
        // The check is for at least 0 because a string longer than the buffer makes the engine
        // answer with a positive size while it still fills the buffer with the part that fits.
        EXPECT_GE(Ivi_GetAttributeViString(session, "", IVI_ATTR_ERROR_ELABORATION, 0, sizeof text,
                                           text),
                  0);
        return text;
    }
    ViStatus primaryError(ViSession session) {
        ViInt32 code = 0;
        EXPECT_EQ(Ivi_GetAttributeViInt32(session, "", IVI_ATTR_PRIMARY_ERROR, 0, &code), 0);
        return code;
    }

    /// Records the exception thrown by raise through setIviErrorInfo.
    template <class Raise>
    void record(Raise&& raise, const miivi::MxlWrapper& mxl, std::int32_t language,
                std::uint32_t flags, qverr::ScopedStatus& status) {
        // setIviErrorInfo is handed no exception and works on the one being handled, so it has to
        // be called inside the handler. When raise does not throw, nothing is recorded.
        try {
            raise();
        } catch (...) {
            miivi::setIviErrorInfo(status.get(), *wrapper, mxl, language, flags);
        }
    }

    ViSession vi = 0;
    std::unique_ptr<miivi::IviWrapper> wrapper;
};

// ---- boundary translation ---------------------------------------------------

TEST(AuxTranslateException, StandardExceptionsGetTheLibrarysCodesAndWhat) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*raise)();
        uint32_t code;
        const char* constant;
        const char* what;
    };
    const Case cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, 0xBFFA0056u, "Errors::outOfMemoryError",
         "std::bad_alloc"},
        {"runtime_error", [] { throw std::runtime_error("went wrong"); }, 0xBFFA0000u,
         "Errors::internalSoftwareError", "went wrong"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qverr::ScopedStatus status;
        try {
            c.raise();
        } catch (...) {
            // Like setIviErrorInfo, this takes the exception from the active handler, so it cannot
            // be moved behind the catch block.
            atat::translateException(status.get(), miivi::auxExceptionCodes());
        }
        // ViStatus is signed and error codes have the top bit set, so the code is cast before it
        // is compared with the unsigned constant.
        EXPECT_EQ(static_cast<uint32_t>(status.code()), c.code);
        const testing_payload::Payload payload(status.record);
        EXPECT_EQ(payload.member("error_constant"), c.constant);
        EXPECT_EQ(payload.member("component"), "tarvexk47_aux");
        EXPECT_EQ(payload.member("file"), "atat/translateException/translateException");
        EXPECT_EQ(payload.member("std_exception_what"), c.what);
    }
}

// An exception that already carries a status keeps its own code and payload; the library's codes
// for standard exceptions are not applied to it.
TEST(AuxTranslateException, AnExceptionOfTheSystemIsMergedUnchanged) {
    qverr::ScopedStatus status;
    std::string thrownPayload;
    try {
        miivi::SessionRegistry<int> registry;
        try {
            // The registry is empty, so the look-up of any handle throws.
            registry.getOrThrow(1);
        } catch (const qverr::Exception& e) {
            // The payload is copied into a string because the exception that owns it is gone by
            // the time of the comparison. The bare throw below then passes on the same exception
            // object, so both handlers see one payload.
            thrownPayload = e.status.json;
            throw;
        }
    } catch (...) {
        atat::translateException(status.get(), miivi::auxExceptionCodes());
    }
    EXPECT_EQ(static_cast<uint32_t>(status.code()), 0xBFFA1190u);
    // This has to stop the test on null, since the next line builds a std::string from the
    // pointer.
    ASSERT_NE(status.record.json, nullptr);
    EXPECT_EQ(std::string(status.record.json), thrownPayload);
}

// ---- error information ------------------------------------------------------

TEST_F(AuxErrorText, AnErrorOfTheLibraryIsTranslatedThroughItsOwnRegistration) {
    // No translator manager is on this test's library path.
    struct Case {
        std::int32_t language;
        void (*raise)();
        uint32_t code;
        const char* text;
    };
    // The first case throws an exception with a status of its own and asks for language 2; the
    // second throws a standard exception that has no code of its own, so it gets the internal
    // software error, in language 0.
    const Case cases[] = {
        {2,
         [] {
             miivi::SessionRegistry<miivi::Session> registry;
             registry.getOrThrow(5);
         },
         0xBFFA1190u,
         "Das Sitzungshandle ist ungültig: Die Sitzung wurde nie geöffnet oder ist bereits "
         "geschlossen."},
        {0, [] { throw std::logic_error("broken"); }, 0xBFFA0000u,
         "An internal software error occurred in the driver."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Recording does not overwrite an error already present, so without this the second case
        // would still find the error of the first.
        ASSERT_EQ(Ivi_ClearErrorInfo(vi), 0);
        qverr::ScopedStatus status;
        record(c.raise, miivi::MxlWrapper(), c.language, 0x1, status);
        EXPECT_EQ(static_cast<uint32_t>(primaryError(vi)), c.code);
        // Searching backwards from position 0 matches only at the start, which makes this a prefix
        // test; the elaboration may go on after the description.
        EXPECT_EQ(elaboration(vi).rfind(c.text, 0), 0u) << elaboration(vi);
    }
}

TEST_F(AuxErrorText, TheTextAsksForDynamicItemsAndNestedErrorsInTheLanguage) {
    AuxScriptedMxl mxl;
    // Differs from 0xBFFA0056, the code std::bad_alloc gets, so the checks below can tell the
    // mapped code from the original one.
    mxl.mapTo = static_cast<ViStatus>(0xBFFA0011u);
    qverr::ScopedStatus status;
    ivi_standin_clearLog();
    record([] { throw std::bad_alloc(); }, mxl, 3, 0x40000000, status);
    // The caller's flags are kept and 0x0000000A is added to them: 0x40000000 becomes 0x4000000A.
    EXPECT_EQ(mxl.lastFlags, 0x4000000Au);
    EXPECT_EQ(mxl.lastLanguage, 3);
    // The mapped code is recorded, once, without overwriting.
    EXPECT_EQ(static_cast<uint32_t>(primaryError(vi)), 0xBFFA0011u);
    EXPECT_EQ(elaboration(vi), "text of 0xBFFA0011");
    std::vector<std::string> calls;
    for (size_t i = 0; i < ivi_standin_logSize(); ++i) {
        // 17 is the length of "Ivi_SetErrorInfo(" including the bracket.
        if (std::strncmp(ivi_standin_logLine(i), "Ivi_SetErrorInfo(", 17) == 0)
            calls.push_back(ivi_standin_logLine(i));
    }
    // Comparing the whole list also proves that there was exactly one call. The first 0 after the
    // handle is the overwrite argument, the one after the code is the secondary error.
    EXPECT_EQ(calls, std::vector<std::string>{"Ivi_SetErrorInfo(" + std::to_string(vi) +
                                              ", 0, 0xBFFA0011, 0, \"text of 0xBFFA0011\")"});
}

TEST_F(AuxErrorText, AFailedTranslationRecordsTheFixedText) {
    AuxScriptedMxl mxl;
    // The failed translation costs only the text: the primary error is still the code of the
    // exception.
    mxl.fail = true;
    qverr::ScopedStatus status;
    record([] { throw std::runtime_error("x"); }, mxl, 0, 0, status);
    EXPECT_EQ(static_cast<uint32_t>(primaryError(vi)), 0xBFFA0000u);
    EXPECT_EQ(elaboration(vi), "Could not retrieve error description.");
}

// The full stops take the place of whole characters: those that hold bytes
// 1020 to 1022, so that what precedes and follows them stays UTF-8.
TEST_F(AuxErrorText, ALongTextKeepsItsLengthAndEndsInFullStopsForA1024ByteReader) {
    std::string letters;
    for (size_t i = 0; i < 26; ++i)
        letters.push_back(static_cast<char>('a' + i));
    // The three pieces consist of characters of one, two and three bytes.
    for (const std::string& piece :
         {letters, std::string("äöüß"), std::string("測定は成功しました。")}) {
        // The padding shifts the character boundaries, so bytes 1020 to 1022 fall on different
        // parts of the characters in each pass.
        for (const size_t pad : {0u, 1u, 2u}) {
            SCOPED_TRACE(piece + " after " + std::to_string(pad) + " bytes");
            AuxScriptedMxl mxl;
            mxl.text = testing_utf8::paddedRepeat(pad, piece, 2000);
            qverr::ScopedStatus status;
            ASSERT_EQ(Ivi_ClearErrorInfo(vi), VI_SUCCESS);
            ivi_standin_clearLog();
            record([] { throw std::bad_alloc(); }, mxl, 0, 0, status);

            // The characters from the one that holds byte 1020 to the one
            // that holds byte 1022, each byte a full stop.
            size_t from = 0;
            size_t to = 0;
            // Steps one character at a time; from follows the start of the last character that
            // begins at or before byte 1020, and to ends behind the one that holds byte 1022. With
            // two-byte characters and no padding the result is 1020 to 1024, four full stops. With
            // three-byte characters after one byte, they start at 1018 and 1021, so it is 1018 to
            // 1024, six full stops.
            while (to <= 1022) {
                if (to <= 1020)
                    from = to;
                to += static_cast<size_t>(qvsstutf8::wellFormedLength(
                    mxl.text.data() + to, mxl.text.data() + mxl.text.size()));
            }
            std::string expected = mxl.text;
            // As many full stops go in as bytes come out, so the text keeps its length.
            expected.replace(from, to - from, to - from, '.');
            EXPECT_TRUE(testing_utf8::isUtf8(expected));
            // The engine receives the whole text, those characters marked.
            bool found = false;
            for (size_t i = 0; i < ivi_standin_logSize(); ++i) {
                const std::string line = ivi_standin_logLine(i);
                if (line.rfind("Ivi_SetErrorInfo(", 0) == 0) {
                    found = true;
                    // The closing quote right after the expected text shows that the engine gets
                    // it uncut; the shortening happens only when a reader's buffer is too small.
                    EXPECT_NE(line.find("\"" + expected + "\""), std::string::npos);
                }
            }
            EXPECT_TRUE(found);
            const std::string seen = elaboration(vi);
            // A 1024-byte buffer holds 1023 bytes and the terminating zero, so bytes 1020 to 1022
            // are the last ones a reader sees, and they are the full stops.
            EXPECT_EQ(seen.size(), 1023u);
            EXPECT_EQ(seen, expected.substr(0, 1023));
            EXPECT_EQ(seen.substr(1020), "...");
        }
    }
}

// ---- language ---------------------------------------------------------------

/// A registry that counts its look-ups.
class AuxCountingRegistry : public miivi::SessionRegistryInterface<miivi::Session> {
public:
    void add(ViSession key, std::shared_ptr<miivi::Session> object) override {
        inner.add(key, std::move(object));
    }
    void remove(ViSession key) override { inner.remove(key); }
    std::shared_ptr<miivi::Session> getOrThrow(ViSession key) override {
        // Only the two ways to look up a session are counted, not add or remove, so a test can
        // prove that a question was answered without the registry.
        ++lookups;
        return inner.getOrThrow(key);
    }
    std::shared_ptr<miivi::Session> find(ViSession key) override {
        ++lookups;
        return inner.find(key);
    }

    miivi::SessionRegistry<miivi::Session> inner;
    int lookups = 0;
};

TEST(AuxLanguageAccessor, ARegisteredSessionAnswersElseTheDefault) {
    AuxCountingRegistry registry;
    // Built as the library builds it; this test program is no host.
    miivi::LanguageAccessor<miivi::Session> accessor(registry, qvmxlate_getHostLanguage());
    registry.add(4, std::make_shared<miivi::Session>(nullptr, 4, false));

    // Three kinds of handle: one in the registry, one that is not, and 0 for no session.
    miivi::IviWrapper registered(4), unknown(9), none(0);
    EXPECT_EQ(accessor.getLanguage(registered), 4);
    EXPECT_EQ(accessor.getLanguage(unknown), 0);
    // Changes only the default: the unknown session answers 2 from here on, while the registered
    // one keeps its 4.
    accessor.setLanguage(2);
    EXPECT_EQ(accessor.getLanguage(unknown), 2);
    EXPECT_EQ(accessor.getLanguage(registered), 4);

    // Handle 0 gets the default without a look-up, so the count must stay the same.
    const int before = registry.lookups;
    EXPECT_EQ(accessor.getLanguage(none), 2);
    EXPECT_EQ(registry.lookups, before);
}

// ---- error descriptions -----------------------------------------------------

constexpr ViStatus kPrimary = static_cast<ViStatus>(0xBFFA0010u);
// The two codes differ so that the scripted text shows which of them was translated.
constexpr ViStatus kSecondary = static_cast<ViStatus>(0xBFFA0011u);

// Adds an accessor that gets its texts from the scripted translator. The tests change mxl after
// the accessor was built and the changes take effect, so both must live equally long.
class AuxErrorAccessor : public AuxErrorText {
protected:
    void setError(ViSession session, ViStatus secondary, const char* elaborationText) {
        // Overwriting is on, so a later call in the same test replaces the error set before it.
        ASSERT_EQ(Ivi_SetErrorInfo(session, VI_TRUE, kPrimary, secondary, elaborationText), 0);
    }
    bool logged(const std::string& prefix) {
        for (size_t i = 0; i < ivi_standin_logSize(); ++i) {
            if (std::string(ivi_standin_logLine(i)).rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }

    // Must stay declared before accessor, which is initialised from it; members are initialised in
    // the order of declaration.
    AuxScriptedMxl mxl;
    miivi::ErrorAccessor accessor{mxl};
};

TEST_F(AuxErrorAccessor, PartsAreSeparatedByOneBlankLine) {
    // Each description has 18 characters, so the text is 18 + 2 + 18 + 2 + 7 = 47 characters long
    // and the size query has to answer 48, with the terminating zero.
    const std::string expected = "text of 0xBFFA0010\n\ntext of 0xBFFA0011\n\ndetails";
    setError(vi, kSecondary, "details");
    ivi_standin_clearLog();
    // Size 0: the size needed, the codes read through the error attributes.
    EXPECT_EQ(accessor.getErrorFromAttributes(0, *wrapper, false, nullptr, 0, nullptr, 0),
              static_cast<ViStatus>(expected.size() + 1));
    EXPECT_TRUE(logged("Ivi_GetAttributeViInt32(" + std::to_string(vi) + ", null, 1050102"));
    // A size query must leave the error in place, because the caller comes back with a buffer; the
    // second call below still finds both codes and the details.
    EXPECT_FALSE(logged("Ivi_GetErrorInfo("));
    EXPECT_EQ(mxl.lastFlags, 0x1u);

    ivi_standin_clearLog();
    ViStatus code = 0;
    char text[256] = {};
    EXPECT_EQ(accessor.getErrorFromErrorInfo(1, *wrapper, false, &code, sizeof text, text, 0x40000000),
              0);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(code, kPrimary);
    // The accessor adds 0x1 to the caller's flags: 0 became 0x1 above, and 0x40000000 becomes
    // 0x40000001 here.
    EXPECT_EQ(mxl.lastFlags, 0x40000001u);
    EXPECT_EQ(mxl.lastLanguage, 1);
    EXPECT_TRUE(logged("Ivi_GetErrorInfo("));
    EXPECT_FALSE(logged("Ivi_GetAttributeViInt32("));

    // getErrorFromErrorInfo with size 0 also reads the attributes.
    setError(vi, 0, "");
    ivi_standin_clearLog();
    // Without a secondary error and elaboration there are no separators either, which leaves 18
    // characters and the zero: 19.
    EXPECT_EQ(accessor.getErrorFromErrorInfo(0, *wrapper, false, nullptr, 0, nullptr, 0),
              static_cast<ViStatus>(std::strlen("text of 0xBFFA0010") + 1));
    EXPECT_FALSE(logged("Ivi_GetErrorInfo("));
}

TEST_F(AuxErrorAccessor, AParameterPositionSecondaryIsSkippedOnlyWhenAsked) {
    const ViStatus position3 = Ivi_ParamPositionError(3);
    ASSERT_EQ(static_cast<uint32_t>(position3), 0xBFFC0003u);
    for (bool skip : {true, false}) {
        SCOPED_TRACE(skip);
        // Set again in each pass, so the second one does not depend on what the first read left
        // behind.
        setError(vi, position3, "");
        ViStatus code = 0;
        char text[256] = {};
        EXPECT_EQ(accessor.getErrorFromErrorInfo(0, *wrapper, skip, &code, sizeof text, text, 0), 0);
        // Skipping drops the blank line together with the secondary description, so nothing trails
        // the first text.
        EXPECT_EQ(text, std::string(skip ? "text of 0xBFFA0010"
                                         : "text of 0xBFFA0010\n\ntext of 0xBFFC0003"));
    }
}

TEST_F(AuxErrorAccessor, TextsAreCutAtTheBuffersEnd) {
    mxl.text = std::string(300, 'm');
    char message[256];
    // The filler is no zero byte, so a terminating zero found later was written by the call.
    std::memset(message, 'z', sizeof message);
    accessor.getErrorMessage(0, kPrimary, message, 0);
    // getErrorMessage takes no size and fills up to 256 bytes, so a caller has to provide that
    // many: 255 characters and the zero.
    EXPECT_EQ(std::strlen(message), 255u);
    EXPECT_EQ(std::string(message), std::string(255, 'm'));
    // The message's 256 bytes end where a character ends.
    for (const char* piece : {"äöüß", "測定は成功しました。"}) {
        for (const size_t pad : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::string(piece) + " after " + std::to_string(pad) + " bytes");
            mxl.text = testing_utf8::paddedRepeat(pad, piece, 300);
            std::memset(message, 'z', sizeof message);
            accessor.getErrorMessage(0, kPrimary, message, 0);
            // A cut may give up bytes to avoid splitting a character. With three-byte characters
            // after one byte, 1 + 84 * 3 = 253 bytes fit, as the next character would end at 256,
            // beyond the 255 available. strnlen keeps the check inside the buffer even if no zero
            // was written.
            EXPECT_TRUE(testing_utf8::isWholeCharacterPrefix(
                mxl.text, std::string(message, strnlen(message, sizeof message)), 255));
        }
    }

    mxl.text = std::string(300, 'm');
    setError(vi, 0, "");
    ViStatus code = 0;
    char small[8] = {};
    // Cutting the text is no error: the result is 0, with seven characters and the zero in the
    // eight bytes.
    EXPECT_EQ(accessor.getErrorFromErrorInfo(0, *wrapper, false, &code, sizeof small, small, 0), 0);
    EXPECT_EQ(std::string(small), "mmmmmmm");
}

TEST_F(AuxErrorAccessor, NullArgumentsAreRefused) {
    // Runs a call that must throw and checks the whole status: code, origin, translator and the
    // single comment entry.
    auto expectNullParameter = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const qverr::Exception& e) {
            EXPECT_EQ(static_cast<uint32_t>(e.code()), 0xBFFA0058u);
            const testing_payload::Payload payload(e.status);
            // The constant is the spelled-out expression of the code: 0x80000000 + 0x3FFA0000 +
            // 0x58 = 0xBFFA0058.
            EXPECT_EQ(payload.member("error_constant"), "(((-2147483647L-1) + 0x3FFA0000L) + 0x58)");
            EXPECT_EQ(payload.member("component"), "tarvexk47_aux");
            EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
            const auto entries = payload.entries();
            // Stops here on an empty list, since the lines below use the first entry.
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].type, "comment");
            EXPECT_EQ(entries[0].comment, "Null parameter received.");
        }
    };
    char text[16];
    ViStatus code = 0;
    expectNullParameter([&] { accessor.getErrorMessage(0, kPrimary, nullptr, 0); });
    // The size is 16 on purpose: with size 0 a null code and a null buffer are accepted, as the
    // size queries of the first test show.
    expectNullParameter(
        [&] { accessor.getErrorFromErrorInfo(0, *wrapper, false, nullptr, 16, text, 0); });
    expectNullParameter(
        [&] { accessor.getErrorFromAttributes(0, *wrapper, false, &code, 16, nullptr, 0); });
}

TEST_F(AuxErrorAccessor, TheNullSessionMessageNeedsTheGivenCode) {
    miivi::IviWrapperFactory factory;
    char text[64];
    // Errors that belong to no session are recorded under handle 0.
    setError(0, 0, "");
    std::strcpy(text, "old");
    accessor.getNullSessionErrorMessage(0, factory, kPrimary, sizeof text, text, 0);
    EXPECT_EQ(std::string(text), "text of 0xBFFA0010");

    // Set anew, so the empty answer below comes from the code that does not match and not from an
    // error the first call may have used up.
    setError(0, 0, "");
    std::strcpy(text, "old");
    accessor.getNullSessionErrorMessage(0, factory, kSecondary, sizeof text, text, 0);
    // On a mismatch the buffer is emptied, not left alone: "old" must be gone.
    EXPECT_EQ(std::string(text), "");
}

TEST(AuxBoundedTextBuffer, AppendsWhatFits) {
    // Room for five characters and the terminating zero.
    char buffer[6];
    std::memset(buffer, 'z', sizeof buffer);
    miivi::BoundedTextBuffer out(buffer, sizeof buffer);
    EXPECT_TRUE(out.append(""));
    EXPECT_EQ(buffer[0], 'z'); // an empty text writes nothing
    EXPECT_TRUE(out.append("ab"));
    // After "ab" three characters are left, so "cde" is written and false reports that the "f" was
    // dropped.
    EXPECT_FALSE(out.append("cdef"));
    EXPECT_EQ(std::string(buffer), "abcde");
    EXPECT_EQ(out.length(), 5u);
    // A full buffer refuses further text and keeps both its content and its length.
    EXPECT_FALSE(out.append("x"));
    EXPECT_EQ(std::string(buffer), "abcde");
}

} // namespace
