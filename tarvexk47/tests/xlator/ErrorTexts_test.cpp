// The descriptions a user receives: every catalogued status code and message
// number in every language the translators support, the error functions'
// texts, and a device error read back through GetError.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/ErrorConversion.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "helpers/FreshProcess.h"
#include "helpers/ScopedLimits.h"
#include "helpers/TestPaths.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/exception.h"
#include "support/utf8.h"

namespace tarvextest {
namespace {

using plugintest::Status;

struct CatalogueEntry {
    bool message;
    std::int32_t code;
    const char* constant;
    const char* module;
};

// Every code the modules' error catalogues define (written by the build from
// the catalogue headers and the text tables).
const CatalogueEntry kCatalogue[] = {
#include "errorCatalogue.inc"
};

constexpr const char* kNotFound = "Error description not found";

bool isNotFound(const std::string& text) { return text.rfind(kNotFound, 0) == 0; }
constexpr const char* kLanguages[] = {"English", "French", "German",
                                      "Japanese", "Korean", "ChineseS"};

// The static description of CODE through the plug-in's translator, or through
// the default translator (a record that names none).
std::string describe(std::int32_t code, std::uint32_t language, bool plugin = true) {
    Status record;
    EXPECT_TRUE(qverr_Status_setCodeWithConstant(record.get(), code, QVERR_SITE(code), nullptr));
    if (plugin) {
        EXPECT_TRUE(qvxlator_attachTranslatorName("mxlator_Tarvex", record.get()).isActive());
    }
    Status status;
    qvhtl::String out;
    qvmxlate_translateStatus(record.get(), language, qvmxlate_kStaticText, out, status.get());
    EXPECT_EQ(status.code(), 0) << status.json();
    return plugintest::text(out);
}

// A code or message number as a catalogue header writes it, read from the
// header's text here (not by the text generator): where it is and what it is.
struct WrittenCode {
    bool message;
    std::int32_t code;
    std::string where;
};

std::string catalogueText(const std::string& relative) {
    std::ifstream in(std::string(QV_TEST_SOURCE_DIR) + "/" + relative);
    EXPECT_TRUE(in.good()) << relative;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The header's lines with comments, texts and characters blanked out.
std::vector<std::string> catalogueCodeLines(const std::string& text) {
    std::string code;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            code += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            for (; i < std::min(end, text.size()); ++i)
                code += text[i] == '\n' ? '\n' : ' ';
            ++i;
        } else if (c == '"' || c == '\'') {
            code += ' ';
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
                i += text[i] == '\\' ? 1 : 0;
            if (i < text.size() && text[i] == '\n')
                code += '\n';
        } else {
            code += c;
        }
    }
    std::vector<std::string> lines;
    std::istringstream in(code);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every number written in a catalogue header's code whose 32-bit value is a
// status code (negative, or a warning 0x3FFA0000 to 0x3FFFFFFF); a minus
// directly before the number counts. Bases of code ranges and the range-table
// end marker of the IVI engine's header hold such numbers and are no codes.
std::vector<WrittenCode> statusCodesWrittenIn(const std::string& header) {
    static const char* const kNoCodes[] = {"_BASE", "IVI_RANGE_TABLE_END_STRING"};
    static const std::regex number(R"((-\s*)?\b(0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*\b)");
    std::vector<WrittenCode> found;
    const std::vector<std::string> lines = catalogueCodeLines(catalogueText(header));
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (std::any_of(std::begin(kNoCodes), std::end(kNoCodes),
                        [&](const char* name) { return line.find(name) != std::string::npos; }))
            continue;
        for (std::sregex_iterator m(line.begin(), line.end(), number), end; m != end; ++m) {
            const long long magnitude = std::strtoll((*m)[2].str().c_str(), nullptr, 0);
            const long long value = (*m)[1].matched ? -magnitude : magnitude;
            if (value < -(1LL << 31) || value >= (1LL << 32))
                continue;
            const auto code = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
            if (code < 0 || (code >= 0x3FFA0000 && code <= 0x3FFFFFFF))
                found.push_back({false, code, header + ":" + std::to_string(n + 1)});
        }
    }
    return found;
}

// Every number given to a message constant (a name beginning "kMessage").
std::vector<WrittenCode> messageNumbersWrittenIn(const std::string& header) {
    static const std::regex message(R"(\bkMessage\w*\s*=\s*([0-9]+))");
    std::vector<WrittenCode> found;
    const std::vector<std::string> lines = catalogueCodeLines(catalogueText(header));
    for (size_t n = 0; n < lines.size(); ++n) {
        for (std::sregex_iterator m(lines[n].begin(), lines[n].end(), message), end; m != end;
             ++m)
            found.push_back({true, static_cast<std::int32_t>(std::stol((*m)[1].str())),
                             header + ":" + std::to_string(n + 1)});
    }
    return found;
}

// The headers a text table names as its catalogues.
std::vector<std::string> cataloguesOfTable(const std::string& table) {
    std::vector<std::string> headers;
    std::istringstream in(catalogueText(table));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("catalogue:", 0) == 0) {
            const size_t start = line.find_first_not_of(' ', 10);
            headers.push_back(line.substr(start));
        }
    }
    EXPECT_FALSE(headers.empty()) << table;
    return headers;
}

std::vector<WrittenCode> codesWrittenInCatalogues() {
    std::vector<WrittenCode> codes;
    for (const char* table : {"platform/ivi/errorTexts.tbl", "qvk47api/xlator/errorTexts.tbl",
                              "tarvexk47/xlator/errorTexts.tbl",
                              "tarvexk47_aux/xlator/errorTexts.tbl"}) {
        for (const std::string& header : cataloguesOfTable(table)) {
            const std::vector<WrittenCode> found = statusCodesWrittenIn(header);
            codes.insert(codes.end(), found.begin(), found.end());
        }
    }
    for (const std::string& header : cataloguesOfTable("tarvexk47/xlator/messageTexts.tbl")) {
        const std::vector<WrittenCode> found = messageNumbersWrittenIn(header);
        codes.insert(codes.end(), found.begin(), found.end());
    }
    return codes;
}

const CatalogueEntry* generatedEntry(bool message, std::int32_t code) {
    for (const CatalogueEntry& entry : kCatalogue) {
        if (entry.message == message && entry.code == code)
            return &entry;
    }
    return nullptr;
}

// CODE in all six languages: a text of its own in each, never the not-found text.
void expectDescribedInEveryLanguage(bool message, std::int32_t code, const std::string& what) {
    const std::string english = describe(code, 0);
    for (std::uint32_t language = 0; language < 6; ++language) {
        const std::string text = language == 0 ? english : describe(code, language);
        SCOPED_TRACE(what + " " + std::to_string(code) + " in " + kLanguages[language]);
        EXPECT_FALSE(text.empty());
        EXPECT_FALSE(isNotFound(text)) << text;
        // Each shipped language has a text of its own, not the English fallback.
        if (language != 0) {
            EXPECT_NE(text, english);
        }
        // Status codes are in the shared errors folder, which every
        // translator reads; message numbers are the plug-in's alone.
        if (!message) {
            EXPECT_EQ(describe(code, language, false), text);
        }
    }
}

// The codes come from the headers themselves, so a code the generator does
// not find fails here too; each must also be in the generator's list, which
// the build checks against the text tables.
TEST(ErrorTexts, EveryCataloguedCodeIsDescribedInEveryLanguage) {
    ASSERT_GT(std::size(kCatalogue), 100u);
    const std::vector<WrittenCode> written = codesWrittenInCatalogues();
    ASSERT_GT(written.size(), 200u);
    std::set<std::pair<bool, std::int32_t>> checked;
    for (const WrittenCode& code : written) {
        const CatalogueEntry* entry = generatedEntry(code.message, code.code);
        EXPECT_NE(entry, nullptr) << code.where << ": " << code.code
                                  << " is not in the generator's list";
        if (!checked.insert({code.message, code.code}).second)
            continue;
        if (entry != nullptr) {
            EXPECT_NE(describe(code.code, 0), entry->constant) << code.where;
        }
        expectDescribedInEveryLanguage(code.message, code.code, code.where);
    }
    // And the other way round: the generator lists nothing the headers do not hold.
    for (const CatalogueEntry& entry : kCatalogue)
        EXPECT_TRUE(checked.count({entry.message, entry.code})) << entry.constant;
}

// The FPGA interface library's statuses reach callers unchanged (fetches and
// the calibration functions pass them on), so they are described too.
TEST(ErrorTexts, StatusesOfTheFpgaLibraryAreDescribed) {
    const std::vector<WrittenCode> statuses =
        statusCodesWrittenIn("platform/qvfpga/include/qvsim.h");
    std::set<std::int32_t> codes;
    for (const WrittenCode& status : statuses)
        codes.insert(status.code);
    ASSERT_EQ(codes.size(), 11u);
    EXPECT_EQ(*codes.begin(), -61011);
    EXPECT_EQ(*codes.rbegin(), -61001);
    for (const WrittenCode& status : statuses)
        expectDescribedInEveryLanguage(false, status.code, status.where);
}

// Platform codes reach applications mapped into the driver's range; the
// plug-in's translator maps them back before the look-up.
TEST(ErrorTexts, MappedPlatformCodesReadAsThePlatformCode) {
    int checked = 0;
    for (const CatalogueEntry& entry : kCatalogue) {
        if (entry.message || entry.code > -52000 || entry.code < -52256)
            continue;
        const std::int32_t mapped =
            static_cast<std::int32_t>(0xBFFA9400u + static_cast<std::uint32_t>(-52000 - entry.code));
        for (std::uint32_t language : {0u, 2u, 3u})
            EXPECT_EQ(describe(mapped, language), describe(entry.code, language)) << entry.constant;
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

TEST(ErrorTexts, UnknownCodesStillReadNotFound) {
    for (std::uint32_t language = 0; language < 6; ++language)
        EXPECT_EQ(describe(0x12345678, language), plugintest::notFoundText()) << kLanguages[language];
}

class ErrorTextsOfSessions : public DriverSessionTest {};

TEST_F(ErrorTextsOfSessions, ErrorMessageOfDriverCodesInEnglishAndGerman) {
    struct Case {
        std::uint32_t code;
        std::int32_t language;
        const char* expected;
    };
    const Case cases[] = {
        {0xBFFA0010, 0, "The value is not valid"},
        {0xBFFA0010, 2, "Der Wert ist ungültig"},
        {0xBFFA4001, 0, "An internal error occurred in the driver"},
        {0xBFFA4001, 2, "Im Treiber ist ein interner Fehler aufgetreten"},
        {0xBFFA2001, 0, "is not enabled"},
        {0xBFFA2001, 2, "ist nicht aktiviert"},
    };
    for (const Case& c : cases) {
        TarvexK47_setGlobalLanguage(c.language);
        ViChar message[256];
        std::memset(message, '#', sizeof message);
        EXPECT_EQ(TarvexK47_error_message(VI_NULL, static_cast<ViStatus>(c.code), message),
                  VI_SUCCESS);
        EXPECT_NE(std::string(message).find(c.expected), std::string::npos)
            << std::hex << c.code << ": " << message;
    }
    TarvexK47_setGlobalLanguage(0);
}

// The 256-byte message of a text longer than 255 bytes ends where a
// character ends: the caller gets the longest prefix that is whole UTF-8.
TEST_F(ErrorTextsOfSessions, ErrorMessageCutsALongTextWhereACharacterEnds) {
    constexpr ViStatus kLongText = static_cast<ViStatus>(0xBFFA8111);
    for (const ViInt32 language : {3, 4}) {
        SCOPED_TRACE(kLanguages[language]);
        std::vector<ViChar> full(4096);
        ASSERT_EQ(TarvexK47_GetErrorMessageWithLanguage(VI_NULL, kLongText,
                                                        static_cast<ViInt32>(full.size()),
                                                        full.data(), language),
                  VI_SUCCESS);
        const std::string whole = full.data();
        ASSERT_GT(whole.size(), 255u) << whole;
        TarvexK47_setGlobalLanguage(language);
        ViChar message[256];
        std::memset(message, '#', sizeof message);
        EXPECT_EQ(TarvexK47_error_message(VI_NULL, kLongText, message), VI_SUCCESS);
        TarvexK47_setGlobalLanguage(0);
        const std::string cut(message, strnlen(message, sizeof message));
        ASSERT_LT(cut.size(), sizeof message);
        // A prefix of at least 252 bytes (a character has at most 4) that the
        // next byte of the whole text does not continue.
        EXPECT_EQ(whole.compare(0, cut.size(), cut), 0) << cut;
        EXPECT_GE(cut.size(), 252u);
        EXPECT_NE(static_cast<unsigned char>(whole[cut.size()]) & 0xC0, 0x80) << cut;
        for (const char* p = cut.data(), *end = p + cut.size(); p < end;) {
            const int length = qvsstutf8::wellFormedLength(p, end);
            ASSERT_GT(length, 0) << "invalid UTF-8 at byte " << (p - cut.data());
            p += length;
        }
    }
}

// Without the translator manager (this test binary runs without it) the device
// library's details of a refused value cannot be rendered: the description
// then promises no list below it that never comes.
class ErrorTextsWithoutTheTranslatorManager : public DriverSessionTest {};

TEST_F(ErrorTextsWithoutTheTranslatorManager, ARefusedDeviceValuePromisesNoListThatIsMissing) {
    const struct {
        std::uint32_t language;
        const char* session; // the DriverSetup language; null: no session language
        const char* description;
        const char* below; // how the language says "below"
    } cases[] = {
        {0, "en", "The value of a property is not valid for the device", "below"},
        {1, "fr", "La valeur d'une propriété n'est pas valide pour le périphérique", "dessous"},
        {2, "de", "Der Wert einer Eigenschaft ist für das Gerät ungültig", "unten"},
        {3, "jp", "プロパティの値がデバイスに対して無効です", "以下"},
        {4, nullptr, "속성 값이 장치에 유효하지 않습니다", "아래"},
        {5, nullptr, "属性值对设备无效", "下面"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kLanguages[c.language]);
        const std::string alone = describe(static_cast<std::int32_t>(0xBFFA9126), c.language, false);
        EXPECT_NE(alone.find(c.description), std::string::npos) << alone;
        EXPECT_EQ(alone.find(c.below), std::string::npos) << alone;
        if (c.session == nullptr)
            continue;
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:K47;Language:") + c.session;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47NoManager"), VI_FALSE,
                                            VI_FALSE, options.c_str(), &vi),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ConfigureVertical(vi, "0", -3.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_InitiateAcquisition(vi), static_cast<ViStatus>(0xBFFA9126));
        ViStatus code = 0;
        ViChar description[1024] = "";
        EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof description, description), VI_SUCCESS);
        const std::string text = description;
        EXPECT_EQ(text.rfind(alone, 0), 0u) << text;
        ASSERT_EQ(text.find("-3.0"), std::string::npos) << "details rendered: a manager is loaded\n"
                                                        << text;
        EXPECT_EQ(text.find(c.below), std::string::npos) << text;
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// The device library's payloads are rendered by its own translator, which the
// translator manager hands out: the CTest entry tarvexk47_manager_tests runs
// this with the manager stand-in on the library path.
class ErrorTextsWithTranslatorManager : public DriverSessionTest {};

// A vertical range of -3 is taken as a desired value and refused when the
// settings are verified at the next commit. The attribute's display name comes
// from the attribute table of the session's language (English and Japanese
// exist; German shows the English name).
TEST_F(ErrorTextsWithTranslatorManager, DISABLED_GetErrorOfAnInvalidVerticalRange) {
    const struct {
        const char* language;
        std::vector<std::string> lines;
    } cases[] = {
        {"en",
         {"The value of a property is not valid for the device", "Property: Vertical Range",
          "Channel Name: 0", "Invalid Value: -3.0", "Minimum Value: 0"}},
        {"de",
         {"Der Wert einer Eigenschaft ist für das Gerät ungültig", "Eigenschaft: Vertical Range",
          "Kanalname: 0", "Ungültiger Wert: -3.0", "Minimalwert: 0"}},
        {"jp",
         {"プロパティの値がデバイスに対して無効です", "プロパティ: 垂直レンジ", "無効な値: -3.0",
          "最小値: 0"}},
    };
    for (const auto& c : cases) {
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:K47;Language:") + c.language;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Range"), VI_FALSE, VI_FALSE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ConfigureVertical(vi, "0", -3.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_InitiateAcquisition(vi), static_cast<ViStatus>(0xBFFA9126));
        ViStatus code = 0;
        ViChar description[1024] = "";
        EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof description, description), VI_SUCCESS);
        EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA9126));
        const std::string text = description;
        EXPECT_EQ(text.find("not found"), std::string::npos) << text;
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << c.language << ": " << line << "\n" << text;
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A scope whose device refuses the accessory's gain is not opened: the
// process's error information says what was asked and what the device takes.
TEST_F(ErrorTextsWithTranslatorManager, DISABLED_GetErrorOfARefusedAccessoryGain) {
    ViSession vi = 123;
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Accessory"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K47;Accessory:Acc1", &vi),
              static_cast<ViStatus>(0xBFFA0010));
    EXPECT_EQ(vi, 0);
    ViStatus code = 0;
    ViChar description[1024] = "";
    EXPECT_EQ(TarvexK47_GetError(VI_NULL, &code, sizeof description, description), VI_SUCCESS);
    EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA0010));
    const std::string text = description;
    for (const char* line : {"Device: SimK47Accessory", "Property: Accessory Gain",
                             "Invalid Value: 250.0e-3", "Valid Values: 1.0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A language's texts, once read, stay with the process: when every file
// descriptor is in use, the codes the driver returned keep their texts in
// GetError and error_message, the device library's details (which its
// translator renders, from the translator manager) included.
class ErrorTextsWithoutDescriptors : public DriverSessionTest {
protected:
    struct Answer {
        ViStatus code;
        std::string description; // GetError
        std::string message;     // error_message in the session's language
        std::string english;     // error_message without a session
    };

    static Answer answer(ViSession vi, const std::function<ViStatus()>& refusedCall) {
        Answer a{refusedCall(), "", "", ""};
        ViStatus code = 0;
        ViChar description[2048] = "";
        EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof description, description), VI_SUCCESS);
        EXPECT_EQ(code, a.code);
        a.description = description;
        ViChar message[256] = "";
        EXPECT_EQ(TarvexK47_error_message(vi, a.code, message), VI_SUCCESS);
        a.message = message;
        EXPECT_EQ(TarvexK47_error_message(VI_NULL, a.code, message), VI_SUCCESS);
        a.english = message;
        return a;
    }
};

// With the translator manager on the library path, as scripts/run-demo has it.
TEST_F(ErrorTextsWithoutDescriptors, TextsReadBeforeStayAvailable) {
    const std::string platform = QV_TEST_PLATFORM_LIB_DIR;
    EXPECT_EQ(testing_process::runDisabledTest(
                  "ErrorTextsWithoutDescriptors", "TextsReadBeforeStayAvailable",
                  {"LD_LIBRARY_PATH=" + platform + ":" + platform + "/qvxlator"}),
              0);
}

TEST_F(ErrorTextsWithoutDescriptors, DISABLED_TextsReadBeforeStayAvailable) {
    // The demo's -3 V error of each session language, with the device
    // library's lines (German and French show the English attribute names).
    const struct {
        const char* language;
        std::vector<std::string> details;
    } sessions[] = {
        {"en", {"Property: Vertical Range", "Channel Name: 0", "Invalid Value: -3.0",
                "Minimum Value: 0"}},
        {"fr", {"Propriété: Vertical Range", "Nom de la voie: 0", "Valeur non valide: -3.0",
                "Valeur minimale: 0"}},
        {"de", {"Eigenschaft: Vertical Range", "Kanalname: 0", "Ungültiger Wert: -3.0",
                "Minimalwert: 0"}},
        {"jp", {"プロパティ: 垂直レンジ", "チャンネル名: 0", "無効な値: -3.0", "最小値: 0"}},
    };
    TarvexK47_setGlobalLanguage(0);
    std::vector<ViSession> vis;
    std::vector<double> waveform(16);
    ViInt32 points = 0;
    ViReal64 x0 = 0.0, dx = 0.0;
    for (const auto& session : sessions) {
        ViSession vi = 0;
        const std::string resource = std::string("SimK47Descriptors") + session.language;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:K47;Language:") + session.language;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource.c_str()), VI_FALSE,
                                            VI_FALSE, options.c_str(), &vi),
                  VI_SUCCESS);
        vis.push_back(vi);
    }
    // Refusals of the engine, the plug-in and the device, one with a message
    // number in its elaboration; the device's last.
    const auto refusalsOf = [&](ViSession vi) {
        return std::vector<std::function<ViStatus()>>{
            [=] { return TarvexK47_ConfigureVertical(vi, "7", 1.0, 0.0, 1, 1.0, VI_TRUE); },
            [=] { return TarvexK47_SetAttributeViInt32(vi, "", 1234567, 1); },
            [=, &waveform, &points, &x0, &dx] {
                return TarvexK47_FetchWaveform(vi, "0", -2, waveform.data(), &points, &x0, &dx);
            },
            [=] {
                EXPECT_EQ(TarvexK47_ConfigureVertical(vi, "0", -3.0, 0.0, 1, 1.0, VI_TRUE),
                          VI_SUCCESS);
                return TarvexK47_InitiateAcquisition(vi);
            },
        };
    };
    std::vector<std::vector<Answer>> before(std::size(sessions));
    for (std::size_t s = 0; s < std::size(sessions); ++s) {
        SCOPED_TRACE(sessions[s].language);
        for (const auto& refusal : refusalsOf(vis[s])) {
            before[s].push_back(answer(vis[s], refusal));
            const Answer& a = before[s].back();
            EXPECT_LT(a.code, 0);
            for (const std::string* text : {&a.description, &a.message, &a.english})
                EXPECT_EQ(text->find("description not found"), std::string::npos) << *text;
        }
        const Answer& device = before[s].back();
        EXPECT_EQ(device.code, static_cast<ViStatus>(0xBFFA9126));
        for (const std::string& line : sessions[s].details)
            EXPECT_NE(device.description.find(line), std::string::npos)
                << line << "\n" << device.description;
    }
    {
        const testing_env::ScopedAllDescriptorsTaken taken;
        for (std::size_t s = 0; s < std::size(sessions); ++s) {
            SCOPED_TRACE(sessions[s].language);
            const auto again = refusalsOf(vis[s]);
            for (std::size_t i = 0; i < again.size(); ++i) {
                SCOPED_TRACE(before[s][i].description);
                const Answer a = answer(vis[s], again[i]);
                EXPECT_EQ(a.code, before[s][i].code);
                EXPECT_EQ(a.description, before[s][i].description);
                EXPECT_EQ(a.message, before[s][i].message);
                EXPECT_EQ(a.english, before[s][i].english);
            }
        }
    }
    for (const ViSession vi : vis)
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// Every attribute of a driver session, and the device attributes of the
// fetch and the simulation the bridge writes, has a display name in the
// texts of each language that has an attribute table: a refused value of
// any of them names the property, never its number.
class AttributeDisplayNamesInTexts : public DriverSessionTest {};

TEST_F(AttributeDisplayNamesInTexts, EveryAttributeOfASessionIsNamed) {
    for (const char* language : {"en", "jp"}) {
        SCOPED_TRACE(language);
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:K47;Language:") + language;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Names"), VI_FALSE, VI_FALSE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        std::vector<ViAttr> ids = {1150500, 1150501, 1150502, 1150503, 1150504, 1150507,
                                   1150508, 1150509, 1150510, 1100124, 1100143};
        ViInt32 count = 0;
        ASSERT_EQ(Ivi_GetNumAttributes(vi, &count), VI_SUCCESS);
        ASSERT_GT(count, 200);
        for (ViInt32 i = 1; i <= count; ++i) {
            ViAttr id = 0;
            ASSERT_EQ(Ivi_GetNthAttribute(vi, i, &id), VI_SUCCESS);
            ids.push_back(id);
        }
        std::vector<std::string> unnamed;
        for (const ViAttr id : ids) {
            Status record;
            ASSERT_TRUE(qverr_Status_setCodeWithConstant(record.get(), IVI_ERROR_INVALID_VALUE,
                                                         QVERR_SITE(IVI_ERROR_INVALID_VALUE),
                                                         nullptr));
            ASSERT_TRUE(qvxlator_attachTranslatorName("mxlator_Tarvex", record.get())
                            .addUsageInt32("kUsageTypeAttributeIdentifier",
                                           static_cast<std::int32_t>(id))
                            .isActive());
            TarvexK47_ClearError(vi);
            ASSERT_EQ(tarvexsdi::convertStatus(vi, record.get()), IVI_ERROR_INVALID_VALUE);
            ViStatus code = 0;
            ViChar description[2048] = "";
            EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof description, description), VI_SUCCESS);
            char number[16];
            std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(id));
            if (std::string(description).find(number) != std::string::npos) {
                char name[256] = "";
                Ivi_GetAttributeName(vi, id, sizeof name, name);
                unnamed.push_back(std::to_string(id) + " " + name);
            }
        }
        std::sort(unnamed.begin(), unnamed.end());
        unnamed.erase(std::unique(unnamed.begin(), unnamed.end()), unnamed.end());
        std::string list;
        for (const std::string& line : unnamed)
            list += line + "\n";
        EXPECT_TRUE(unnamed.empty()) << list;
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace tarvextest
