// The script translator: creation by name, static and dynamic descriptions.
#include "helpers/TestPaths.h"
#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "helpers/FreshProcess.h"
#include "support/xlator/luaHost.h"
#include "xlator/registrations.h"
#include "xlatorTestUtil.h"

// The library's own list of embedded scripts. The tests copy it to build a changed list, and
// ScopedScripts sets it again afterwards.
extern const qvxlatorlua_EmbeddedScript qvk47api_translatorScripts[];
extern const size_t qvk47api_translatorScripts_count;

namespace {

using xlatortest::entry;
using xlatortest::explanationFile;
using xlatortest::ScopedEnv;
using xlatortest::Status;
using xlatortest::TempDir;

// Must equal the registration text inside the library byte for byte, order of keys included: the
// registration test at the end compares the two as strings.
constexpr const char* kSettingsText =
    "{\"qvxlatorlua_xlator\":\"mxlator\",\"qvxlatorlua_settings\":{\"driverName\":\"Tarvex\","
    "\"qvSharedErrorsDir\":\"$_qvShared32Dir/errors\",\"MIErrorsDir\":\"$_qvShared32Dir/"
    "mierrors\"}}";

// A code that no installed error file is expected to explain.
constexpr int32_t kUnexplainedCode = -1987654321;

// The static description of a code no text explains: where the texts were
// looked for, and how they are installed.
std::string notFound(const std::string& where) {
    // `where` is one folder, or two joined by " and ". The comparison is exact, so a change to the
    // script's wording has to be made here as well.
    return "Error description not found in the error texts below " + where +
           ". Install them with: cmake --install build/release --component texts";
}

// The static description of a code no text explains where texts are installed.
constexpr const char* kNotFoundExactly = "Error description not found";

// A description that says the code is not explained, in either form.
bool isNotFound(const std::string& text) {
    // For translators that search the library's own registered folders, whose content depends on
    // the machine. The folder named in the long form is not known here, so its start and the
    // install command are checked and the path between them is not.
    return text == kNotFoundExactly ||
           (text.rfind("Error description not found in the error texts below ", 0) == 0 &&
            text.find("cmake --install build/release --component texts") != std::string::npos);
}

// A translator is released through its own function pointer, so the code that made it also frees
// it, even when it came from a library opened with dlopen. unique_ptr skips the deleter for null,
// so a refused creation needs no special care.
struct Destroy {
    void operator()(qvxlator_Translator* t) const { t->destroy(t); }
};
using Translator = std::unique_ptr<qvxlator_Translator, Destroy>;

// The arguments are pasted in without JSON escaping, so a path or name holding a quote or a
// backslash would give broken JSON.
std::string settings(const std::string& sharedErrors, const std::string& miErrors = "",
                     const std::string& driverName = "Tarvex") {
    std::string s =
        "{\"qvxlatorlua_xlator\":\"mxlator\",\"qvxlatorlua_settings\":{\"driverName\":\"" +
        driverName + "\",\"qvSharedErrorsDir\":\"" + sharedErrors + "\"";
    // An empty miErrors leaves the key out altogether, which is how the tests set up a translator
    // with the shared folder alone.
    if (!miErrors.empty()) {
        s += ",\"MIErrorsDir\":\"" + miErrors + "\"";
    }
    return s + "}}";
}

// Creates from the caller's own registration text, so a test chooses the folders searched.
// qvxlator_exported_create, used further down, ignores the folders it is given. A failure gives an
// empty pointer and the reason in `status`.
Translator create(const std::string& info, Status& status) {
    return Translator(qvmxl_createTranslator("mxlator_qvK47API", info.c_str(), status.get()));
}

std::string staticDesc(qvxlator_Translator* t, int32_t code, uint32_t languageAndAde,
                       Status& status) {
    return xlatortest::take(
        t->getStaticDesc(t, code, languageAndAde, xlatortest::allocate, nullptr, status.get()));
}

// A refused call returns null, and the document then stays a JSON null. Tests therefore check a
// refusal with IsObject() being false, and look at `status` for the reason.
rapidjson::Document dynamicDesc(qvxlator_Translator* t, const std::string& payload,
                                uint32_t languageAndAde, Status& status,
                                const char* format = "json1") {
    rapidjson::Document d;
    char* text = t->getDynamicDesc(t, payload.c_str(), languageAndAde, format, xlatortest::allocate,
                                   nullptr, status.get());
    if (text != nullptr) {
        d.Parse(xlatortest::take(text).c_str());
    }
    return d;
}

// The "dynamic" entries as (type, key, value) texts; list values joined with '|'.
std::vector<std::string> dynamicEntries(const rapidjson::Document& d) {
    std::vector<std::string> out;
    // A document without a "dynamic" array gives the same empty list as one whose array is empty.
    // Callers that must tell a failure from "no entries" check the status first.
    if (!d.IsObject() || !d.HasMember("dynamic") || !d["dynamic"].IsArray()) {
        return out;
    }
    for (const auto& e : d["dynamic"].GetArray()) {
        std::string line = e["type"].GetString();
        if (e.HasMember("key")) {
            line += std::string(" ") + e["key"].GetString();
        }
        if (e.HasMember("value")) {
            line += " =";
            // Each list item is followed by its own bar, the last one too: AC, DC and Ground
            // become "= AC| DC| Ground|". A list of one item thus still differs from a plain
            // value.
            if (e["value"].IsArray()) {
                for (const auto& v : e["value"].GetArray()) {
                    line += std::string(" ") + v.GetString() + "|";
                }
            } else {
                line += std::string(" ") + e["value"].GetString();
            }
        }
        out.push_back(line);
    }
    return out;
}

// Needs a document with a "debug" array, since rapidjson asserts on a missing member; callers make
// sure of status 0 before they come here. The first entry with the key wins.
std::string debugValue(const rapidjson::Document& d, const char* key) {
    for (const auto& e : d["debug"].GetArray()) {
        if (std::string(e["key"].GetString()) == key) {
            return e["value"].GetString();
        }
    }
    return "<missing>";
}

// Reads one value two levels deep in the status payload, such as "api" below "internal_error". A
// missing payload, object or name gives "<missing>", so a test fails with a readable text instead
// of an assertion inside rapidjson.
std::string member(const Status& status, const char* object, const char* name) {
    auto p = status.payload();
    if (!p.IsObject() || !p.HasMember(object) || !p[object].HasMember(name)) {
        return "<missing>";
    }
    const auto& v = p[object][name];
    // Numbers come back as decimal text so that one return type serves both. A value that is
    // neither a string nor an int would trip rapidjson's type assertion.
    return v.IsString() ? v.GetString() : std::to_string(v.GetInt());
}

// One entry for each way of rendering: a known and an unknown attribute, enum values with and
// without a name, a list, a float given as text, a usage without a term, and the entry types that
// are no usage. The fields around translator_info feed the debug entries.
const std::string kPayload =
    "{\"error_constant\":\"qvmxl::kErrorInvalidValue\",\"file\":\"rules.cpp\",\"line\":42,"
    "\"component\":\"qvk47api\",\"translator\":\"mxlator_qvK47API\",\"translator_info\":{"
    "\"is_debug\":\"0\",\"version\":1,\"ordered_data\":["
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1250001,"
    "\"value_type\":\"uint32_t\"},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\",\"value\":\"0\",\"value_type\":"
    "\"string\"},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeInvalidValue\",\"value\":1,"
    "\"value_type\":{\"type\":\"enum\",\"id\":1250003,\"value_type\":\"int32_t\"}},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeRequestedValue\",\"value\":7,"
    "\"value_type\":{\"type\":\"enum\",\"id\":1250003,\"value_type\":\"int32_t\"}},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeValidValues\",\"value\":[0,1,2],"
    "\"value_type\":{\"type\":\"enum\",\"id\":1250003,\"value_type\":\"int32_t\"}},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1,"
    "\"value_type\":\"uint32_t\"},"
    "{\"type\":\"comment\",\"comment\":\"only for developers\"},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeMaxValue\",\"value\":\"2.0e3\",\"value_type\":"
    "\"float\"},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeSomethingUnlisted\",\"value\":true,\"value_type\":"
    "\"bool\"},"
    "{\"type\":\"elaboration\",\"usage\":\"kUsageTypeDevice\"},"
    "{\"type\":\"header\",\"usage\":\"kUsageTypeValue\"},"
    "{\"type\":\"empty\"}"
    "]}}";

TEST(ScriptTranslator, RendersThePayloadInEnglish) {
    Status status;
    Translator t = create(settings("/nonexistent"), status);
    ASSERT_TRUE(t) << status.json();
    for (uint32_t language : {0u, 9u}) { // 9 is no language: English tables
        Status s;
        auto d = dynamicDesc(t.get(), kPayload, language, s);
        ASSERT_EQ(s.code(), 0) << s.json();
        // Twelve entries go in and eleven come out, because the "comment" entry is dropped. Where
        // no name is known the raw value shows: 7 is no member of the enum and stays "7",
        // attribute 1 becomes eight hex digits, and the unlisted usage keeps its identifier.
        EXPECT_EQ(dynamicEntries(d), (std::vector<std::string>{
                                         "usage Property = Vertical Range",
                                         "usage Channel Name = 0",
                                         "usage Invalid Value = DC",
                                         "usage Requested Value = 7",
                                         "usage Valid Values = AC| DC| Ground|",
                                         "usage Property = 0x00000001",
                                         "usage Maximum Value = 2.0e3",
                                         "usage kUsageTypeSomethingUnlisted = true",
                                         "elaboration = Device",
                                         "header = Value",
                                         "empty",
                                     }))
            << language;
        EXPECT_EQ(debugValue(d, "Component"), "qvk47api");
        EXPECT_EQ(debugValue(d, "File"), "rules.cpp");
        EXPECT_EQ(debugValue(d, "Line"), "42");
        EXPECT_EQ(debugValue(d, "internal_error_string"), "<missing>");
        // What is left of the payload is itself JSON text inside a string value, so it takes a
        // second parse. Fields already shown as debug entries of their own, and translator_info,
        // must be gone from it; the others stay.
        rapidjson::Document rest;
        rest.Parse(debugValue(d, "rest_of_input_json").c_str());
        ASSERT_TRUE(rest.IsObject());
        EXPECT_STREQ(rest["error_constant"].GetString(), "qvmxl::kErrorInvalidValue");
        EXPECT_STREQ(rest["translator"].GetString(), "mxlator_qvK47API");
        for (const char* gone : {"translator_info", "component", "file", "line"}) {
            EXPECT_FALSE(rest.HasMember(gone)) << gone;
        }
    }
}

TEST(ScriptTranslator, RendersTermsInTheLanguageAndNamesFromTheEnglishTable) {
    Status status;
    Translator t = create(settings("/nonexistent"), status);
    ASSERT_TRUE(t) << status.json();
    const std::string payload =
        "{\"translator_info\":{\"ordered_data\":["
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1250001,"
        "\"value_type\":\"uint32_t\"},"
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\",\"value\":\"1\",\"value_type\":"
        "\"string\"}]}}";
    // The terms follow the language in each case. The attribute's name stays "Vertical Range" in
    // French and German, while Japanese has a table of names and gives 垂直レンジ. The channel name is
    // data and is not translated.
    const struct {
        uint32_t language;
        std::vector<std::string> expected;
    } cases[] = {
        {1, {"usage Propriété = Vertical Range", "usage Nom de la voie = 1"}},
        {2, {"usage Eigenschaft = Vertical Range", "usage Kanalname = 1"}},
        {3, {"usage プロパティ = 垂直レンジ", "usage チャンネル名 = 1"}},
    };
    for (const auto& c : cases) {
        Status s;
        auto d = dynamicDesc(t.get(), payload, c.language, s);
        ASSERT_EQ(s.code(), 0) << s.json();
        EXPECT_EQ(dynamicEntries(d), c.expected) << c.language;
    }
}

// Every attribute the English table names has a name of its own in the
// Japanese table, in Japanese: a Japanese text never names a property in English.
TEST(ScriptTranslator, EveryAttributeHasAJapaneseName) {
    // Reads the table from the source tree, not from the scripts embedded in the library, to learn
    // which ids exist. The names themselves are then asked of the translator.
    std::ifstream in(std::string(QV_TEST_SOURCE_DIR) +
                     "/qvk47api/xlator/scripts/Tarvex_attributes_eng.lua");
    std::stringstream table;
    table << in.rdbuf();
    // Kept in a named string because the regex iterators below point into it; iterating over a
    // temporary would leave them dangling.
    const std::string text = table.str();
    // Matches the start of a row, whose key is eight upper-case hex digits: attribute 1250001
    // would stand as 001312D1. A row laid out differently is passed over in silence.
    const std::regex row(R"re(\["([0-9A-F]{8})"\] = \{ shortName)re");
    std::vector<uint32_t> ids;
    for (std::sregex_iterator m(text.begin(), text.end(), row), end; m != end; ++m)
        ids.push_back(static_cast<uint32_t>(std::stoul((*m)[1].str(), nullptr, 16)));
    // Without this floor an unreadable file or a changed row layout would give no ids, and the
    // loop below would pass without checking anything.
    ASSERT_GT(ids.size(), 300u);

    Status status;
    Translator t = create(settings("/nonexistent"), status);
    ASSERT_TRUE(t) << status.json();
    // Renders a payload with this one attribute and cuts off the term: "usage Property = Vertical
    // Range" gives "Vertical Range". The cut looks for the first " = ", so it works whatever the
    // term is in that language.
    const auto name = [&](uint32_t id, uint32_t language) {
        const std::string payload =
            "{\"translator_info\":{\"ordered_data\":[{\"type\":\"usage\",\"usage\":"
            "\"kUsageTypeAttributeIdentifier\",\"value\":" +
            std::to_string(id) + ",\"value_type\":\"uint32_t\"}]}}";
        Status s;
        const std::vector<std::string> entries = dynamicEntries(dynamicDesc(t.get(), payload, language, s));
        EXPECT_EQ(s.code(), 0) << s.json();
        // Anything but exactly one entry gives "?". Should that happen in both languages, the two
        // names are equal and the id is reported below.
        return entries.size() == 1 ? entries[0].substr(entries[0].find(" = ") + 3) : "?";
    };
    std::string english;
    for (const uint32_t id : ids) {
        const std::string en = name(id, 0);
        const std::string ja = name(id, 3);
        // In UTF-8 each byte of a character outside ASCII is 0x80 or above. The cast is needed
        // because char may be signed, and such bytes would then compare as negative. This proves a
        // name that is not plain ASCII, not that it is Japanese in particular.
        const bool japanese = std::any_of(ja.begin(), ja.end(),
                                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        // An id fails when its name equals the English one, is pure ASCII, or starts with "0x",
        // the form given to an attribute without a name.
        if (ja == en || !japanese || ja.rfind("0x", 0) == 0)
            english += std::to_string(id) + " " + en + ": " + ja + "\n";
    }
    // Failures are gathered in one string, so a single run lists each untranslated name instead of
    // stopping at the first.
    EXPECT_EQ(english, "");
}

TEST(ScriptTranslator, PayloadWithoutDetailsGivesOnlyDebugEntries) {
    Status status;
    Translator t = create(settings("/nonexistent"), status);
    ASSERT_TRUE(t) << status.json();
    auto d = dynamicDesc(t.get(), "{\"error_constant\":\"x\"}", 0, status);
    ASSERT_EQ(status.code(), 0) << status.json();
    EXPECT_TRUE(dynamicEntries(d).empty());
    EXPECT_EQ(debugValue(d, "Component"), "<missing>");
    // Nothing was taken out of this payload, so what is left over is the whole input.
    EXPECT_EQ(debugValue(d, "rest_of_input_json"), "{\"error_constant\":\"x\"}");
}

TEST(ScriptTranslator, RefusesOtherFormatsAndBrokenPayloads) {
    Status status;
    Translator t = create(settings("/nonexistent"), status);
    ASSERT_TRUE(t) << status.json();

    // The payload is good here, so the refusal is due to the format name. It has a code of its
    // own, unlike the broken payloads below.
    Status format;
    EXPECT_FALSE(dynamicDesc(t.get(), kPayload, 0, format, "json2").IsObject());
    EXPECT_EQ(format.code(), -52029);
    EXPECT_EQ(member(format, "qvxlatorlua_debug", "debug"), "failed to get dynamic desc");

    // The payload has to be a JSON object. Lua has one table type for arrays and objects, so the
    // empty array, also with blanks around it, is a case of its own. In the last case the payload
    // is good and it is the 0x400 in languageAndAde that is refused.
    const struct {
        const char* payload;
        uint32_t languageAndAde;
    } broken[] = {{"{not json", 0}, {"[1,2]", 0},  {"\"text\"", 0},
                  {"[]", 0},        {" \n[ ]", 0}, {kPayload.c_str(), 0x400}};
    for (const auto& b : broken) {
        Status s;
        EXPECT_FALSE(dynamicDesc(t.get(), b.payload, b.languageAndAde, s).IsObject());
        EXPECT_EQ(s.code(), -52003) << b.payload;
        EXPECT_EQ(member(s, "qvxlatorlua_debug", "debug"), "failed to get dynamic desc");
        EXPECT_EQ(member(s, "internal_error", "api"), "lua");
    }

    // The interpreter stays usable after a failed call.
    Status again;
    EXPECT_TRUE(dynamicDesc(t.get(), kPayload, 0, again).IsObject());
    EXPECT_EQ(again.code(), 0);

    // A status that already holds an error makes the call do nothing: no text comes back and the
    // earlier code is kept, so the first error of a chain of calls survives.
    Status held;
    qverr_Status_setCode(held.get(), -7);
    EXPECT_FALSE(dynamicDesc(t.get(), kPayload, 0, held).IsObject());
    EXPECT_EQ(held.code(), -7);
}

TEST(ScriptTranslator, RendersNumbersOutOfRangeWithoutFailing) {
    Status status;
    Translator t = create(settings("/nonexistent"), status);
    ASSERT_TRUE(t) << status.json();
    // `value` and `valueType` are pasted as raw JSON. That lets a case pass a number no double can
    // hold, or an object as the type, but a type name has to bring its own quotes.
    auto usage = [](const char* usage, const char* value, const char* valueType) {
        return std::string("{\"type\":\"usage\",\"usage\":\"") + usage + "\",\"value\":" + value +
               ",\"value_type\":" + valueType + "}";
    };
    const char* kId = "kUsageTypeAttributeIdentifier";
    // 1e400 is beyond the range of a double and is read as infinity. For identifiers the edge is
    // 2^32: 4294967295 still becomes hex, while 4294967296 is printed as a plain number, as is the
    // fraction 1250001.5. An int32_t of -1 has the same 32 bits as 4294967295 and so gives the
    // same 0xFFFFFFFF. In the last case the enum id itself is out of range, and the value is shown
    // without a name.
    const struct {
        std::string entry;
        const char* rendered;
    } cases[] = {
        {usage("kUsageTypeMaxValue", "1e400", "\"float\""), "usage Maximum Value = inf"},
        {usage("kUsageTypeMaxValue", "-1e400", "\"float\""), "usage Maximum Value = -inf"},
        // Only unsigned 32-bit numbers are attribute identifiers.
        {usage(kId, "4294967296", "\"uint32_t\""), "usage Property = 4294967296"},
        {usage(kId, "1e20", "\"uint32_t\""), "usage Property = 1e+20"},
        {usage(kId, "1e400", "\"uint32_t\""), "usage Property = inf"},
        {usage(kId, "1250001.5", "\"uint32_t\""), "usage Property = 1250001.5"},
        {usage(kId, "4294967295", "\"uint32_t\""), "usage Property = 0xFFFFFFFF"},
        {usage(kId, "-1", "\"int32_t\""), "usage Property = 0xFFFFFFFF"},
        {usage("kUsageTypeValue", "1",
               "{\"type\":\"enum\",\"id\":1e300,\"value_type\":\"int32_t\"}"),
         "usage Value = 1"},
    };
    for (const auto& c : cases) {
        // Infinity is planted outside the entries as well. "line" is shown as text and can say
        // "inf", but the leftover JSON has no way to write infinity, so the array item comes back
        // as null.
        const std::string payload = "{\"line\":1e400,\"big\":[1e400],\"translator_info\":{"
                                    "\"ordered_data\":[" +
                                    c.entry + "]}}";
        Status s;
        auto d = dynamicDesc(t.get(), payload, 0, s);
        ASSERT_EQ(s.code(), 0) << c.entry << ": " << s.json();
        EXPECT_EQ(dynamicEntries(d), std::vector<std::string>{c.rendered}) << c.entry;
        EXPECT_EQ(debugValue(d, "Line"), "inf");
        EXPECT_EQ(debugValue(d, "rest_of_input_json"), "{\"big\":[null]}");
    }
}

TEST(ScriptTranslator, SearchesTheErrorDirectoriesInOrder) {
    TempDir dir;
    // The driver name is a folder of its own below MIErrorsDir, with the language folders inside
    // it. In the shared directory the language folders lie directly below it, next to files that
    // belong to no language.
    dir.write("mierrors/Tarvex/French/a.txt", explanationFile(entry(-1, "mi french")));
    dir.write("mierrors/Tarvex/English/a.txt",
              explanationFile(entry(-1, "mi english") + entry(-2, "mi english 2")));
    dir.write("errors/French/a.err",
              explanationFile(entry(-1, "shared french -1") + entry(-3, "shared french")));
    dir.write("errors/English/a.txt", explanationFile(entry(-5, "shared english")));
    dir.write("errors/root.txt",
              explanationFile(entry(-3, "shared root") + entry(-4, "shared root 4")));
    Status status;
    Translator t = create(settings(dir / "errors", dir / "mierrors"), status);
    ASSERT_TRUE(t) << status.json();
    // Code -1 stands in three of the files: French gets the MI French text ahead of both the MI
    // English and the shared French one. Code -3 shows that the shared language folder comes
    // before the files in the shared root. Languages 0 and 9 get the root text for -3, so the
    // French folder is not searched for them.
    const struct {
        uint32_t language;
        int32_t code;
        std::string expected;
    } cases[] = {
        {1, -1, "mi french"},   {1, -2, "mi english 2"},  {1, -3, "shared french"},
        {0, -3, "shared root"}, {1, -4, "shared root 4"}, {1, -5, "shared english"},
        {9, -1, "mi english"},  {9, -3, "shared root"},   {1, -6, kNotFoundExactly},
    };
    for (const auto& c : cases) {
        Status s;
        EXPECT_EQ(staticDesc(t.get(), c.code, c.language, s), c.expected)
            << c.language << " " << c.code;
        EXPECT_EQ(s.code(), 0) << s.json();
    }
}

TEST(ScriptTranslator, BrokenErrorFilesCountAsNotFound) {
    TempDir dir;
    // The entry is cut off before its end. Such a file does not fail the call: the status stays 0
    // and the text is the one for folders that explain nothing.
    dir.write("errors/English/broken.txt",
              "<?xml version=\"1.0\"?>\n<qvdocument>\n<qverror code=\"-1\">\n");
    Status status;
    Translator t = create(settings(dir / "errors"), status);
    ASSERT_TRUE(t) << status.json();
    EXPECT_EQ(staticDesc(t.get(), -1, 0, status), notFound(dir / "errors"));
    EXPECT_EQ(status.code(), 0) << status.json();
}

// Where texts are installed (a file searched explains some code), a code
// none explains is "Error description not found", exactly; only where no file
// searched explains anything does the text say where they were looked for.
TEST(ScriptTranslator, NotFoundIsTheBareTextWhereTextsAreInstalled) {
    // Explains code -1, while the loop asks for -6. No case can find a description, so what
    // differs is just the wording of "not found".
    const std::string english = explanationFile(entry(-1, "one"));
    // The English folder counts for Japanese too, since it is the fallback, but the Japanese
    // folder does not count for English. Both .txt and .err files are read, and a valid
    // explanation in an .xml file is ignored.
    const struct {
        const char* file; // below the folder of both errors folders
        std::string content;
        uint32_t language;
        bool installed;
    } cases[] = {
        {"errors/English/a.txt", english, 0, true},
        {"errors/English/a.txt", english, 3, true},
        {"errors/a.err", english, 2, true},
        {"mierrors/Tarvex/English/a.txt", english, 0, true},
        {"mierrors/Tarvex/Japanese/a.txt", english, 3, true},
        // Not searched in that language.
        {"errors/Japanese/a.txt", english, 0, false},
        // Files that explain nothing: no explanation file, none of its
        // entries complete, another extension.
        {"errors/English/a.txt", "plain text\n", 0, false},
        {"errors/English/a.txt", "<?xml version=\"1.0\"?>\n<qvdocument>\n<qverror code=\"-1\">\n",
         0, false},
        {"errors/English/a.xml", english, 0, false},
    };
    for (const auto& c : cases) {
        // A new directory for each case, or a file written by an earlier one would make the
        // folders count as installed.
        TempDir dir;
        dir.write(c.file, c.content);
        Status status;
        Translator t = create(settings(dir / "errors", dir / "mierrors"), status);
        ASSERT_TRUE(t) << status.json();
        EXPECT_EQ(staticDesc(t.get(), -6, c.language, status),
                  c.installed ? std::string(kNotFoundExactly) : notFound(dir.path()))
            << c.file << " " << c.language;
        EXPECT_EQ(status.code(), 0) << status.json();
    }
}

// Without texts a user learns where they were looked for and how to install
// them: below the folder that holds both errors folders, else in each.
TEST(ScriptTranslator, NotFoundNamesTheFoldersSearchedAndHowToInstallTheTexts) {
    TempDir dir;
    // One folder is named when it holds both: the common parent, with or without a slash at the
    // end of the setting, or the errors folder itself when the MI folder lies inside it. In the
    // last case the two paths share nothing but the root, so both are listed, the MI one with its
    // driver folder.
    const struct {
        std::string settings;
        std::string where;
    } cases[] = {
        {settings(dir / "errors", dir / "mierrors"), dir.path()},
        {settings(dir / "errors/", dir / "mierrors"), dir.path()},
        {settings(dir / "shared/errors", dir / "shared/errors/mi"), dir / "shared/errors"},
        {settings(dir / "errors"), dir / "errors"},
        {settings("/nonexistent-a/errors", "/nonexistent-b/mierrors"),
         "/nonexistent-a/errors and /nonexistent-b/mierrors/Tarvex"},
    };
    for (const auto& c : cases) {
        Status status;
        Translator t = create(c.settings, status);
        ASSERT_TRUE(t) << status.json();
        // The hint is the same English text for Japanese as for English.
        for (const uint32_t language : {0u, 3u}) {
            EXPECT_EQ(staticDesc(t.get(), -6, language, status), notFound(c.where)) << c.settings;
            EXPECT_EQ(status.code(), 0) << status.json();
        }
    }
}

TEST(ScriptTranslator, ExpandsPathVariablesOfTheSettings) {
    TempDir dir;
    dir.write("errors/English/a.txt", explanationFile(entry(-42, "from the temporary directory")));
    // Stays set through both the creation and the lookup, so the test holds whichever of the two
    // steps expands the variable.
    ScopedEnv tmp("TMPDIR", dir.path().c_str());
    Status status;
    Translator t = create(settings("$_tempDir/errors"), status);
    ASSERT_TRUE(t) << status.json();
    EXPECT_EQ(staticDesc(t.get(), -42, 0, status), "from the temporary directory");
    EXPECT_EQ(status.code(), 0) << status.json();
}

TEST(ScriptTranslator, RefusesBadRegistrations) {
    // In turn: a script name that is not embedded, no script name, text that is not JSON, and two
    // driver names that are more than a plain folder name. The driver name becomes part of the
    // path searched, so a slash or ".." in it would lead to another folder.
    const struct {
        std::string info;
        const char* debug;
    } cases[] = {
        {"{\"qvxlatorlua_xlator\":\"nonexistent\"}", "lua setupEnv failed"},
        {"{\"qvxlatorlua_settings\":{}}", "lua setupEnv failed"},
        {"not json", "lua setupEnv failed"},
        {settings("/e", "/m", "../etc"), "lua setupEnv failed"},
        {settings("/e", "/m", "a/b"), "lua setupEnv failed"},
    };
    for (const auto& c : cases) {
        Status status;
        EXPECT_FALSE(create(c.info, status)) << c.info;
        EXPECT_EQ(status.code(), -52003) << c.info;
        EXPECT_EQ(member(status, "qvxlatorlua_debug", "debug"), c.debug) << c.info;
        // The payload names the translator and repeats the registration text as it was passed,
        // even when that text is not valid JSON.
        EXPECT_EQ(member(status, "qvxlatorlua_debug", "name"), "mxlator_qvK47API");
        EXPECT_EQ(member(status, "qvxlatorlua_debug", "registrationInfo"), c.info);
        EXPECT_EQ(member(status, "internal_error", "api"), "lua");
    }

    // The registration is good this time; creation is refused because of the error already in the
    // status, which is kept.
    Status held;
    qverr_Status_setCode(held.get(), -5);
    EXPECT_FALSE(create(kSettingsText, held));
    EXPECT_EQ(held.code(), -5);
}

TEST(ScriptTranslator, DoesNotSearchScriptsOnDisk) {
    TempDir dir;
    // A complete script that would load if it were found, in the very folder that qvxlatorlua_path
    // names. Creation has to fail just as for an unknown script name.
    dir.write("evil.lua", "return { getStaticDesc = function() return 'ran from disk' end }");
    const std::string info =
        "{\"qvxlatorlua_xlator\":\"evil\",\"qvxlatorlua_path\":\"" + dir.path() + "\"}";
    Status status;
    EXPECT_FALSE(create(info, status));
    EXPECT_EQ(status.code(), -52003);
}

// Replaces the library's embedded scripts for one test.
class ScopedScripts {
public:
    // Copies the list into the object and passes on a pointer to that copy, so the array exists
    // for as long as it is set. The entries themselves are pointers: the name and text behind them
    // must outlive this object.
    explicit ScopedScripts(const std::vector<qvxlatorlua_EmbeddedScript>& scripts)
        : scripts_(scripts) {
        qvxlatorlua_setEmbeddedScripts(scripts_.data(), scripts_.size());
    }
    // Runs even when an assertion leaves the test early, so later tests in the process get the
    // library's own scripts again.
    ~ScopedScripts() {
        qvxlatorlua_setEmbeddedScripts(qvk47api_translatorScripts,
                                       qvk47api_translatorScripts_count);
    }

private:
    std::vector<qvxlatorlua_EmbeddedScript> scripts_;
};

TEST(ScriptTranslator, AScriptThatDoesNotCompileStopsTheCreation) {
    std::vector<qvxlatorlua_EmbeddedScript> scripts(
        qvk47api_translatorScripts, qvk47api_translatorScripts + qvk47api_translatorScripts_count);
    // The list entry keeps a pointer to this text, so it has to outlive the list; hence static.
    // The size is passed without the terminating null.
    static const char kBroken[] = "return {";
    // Placed after the first script, with the others behind it: one script that does not compile
    // fails the creation although its neighbours are good. The insertion needs a list that is not
    // empty.
    scripts.insert(scripts.begin() + 1, {"broken.lua", kBroken, sizeof kBroken - 1});
    ScopedScripts replaced(scripts);

    Status status;
    // The loader reports the failure twice, on stderr and in the status. The capture ends right
    // after the creation, with no assertion between that could return and leave stderr captured.
    testing::internal::CaptureStderr();
    Translator t = create(kSettingsText, status);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(t);
    EXPECT_EQ(status.code(), -52003);
    EXPECT_EQ(member(status, "qvxlatorlua_debug", "debug"),
              "failed to add embedded modules to preload table");
    EXPECT_EQ(member(status, "internal_error", "api"), "lua");
    EXPECT_NE(member(status, "internal_error", "string").find("broken.lua"), std::string::npos);
    EXPECT_NE(err.find("ERROR: Failed to load \"broken.lua\": "), std::string::npos) << err;
}

TEST(ScriptTranslator, EachObjectHasItsOwnInterpreter) {
    Status status;
    Translator a = create(kSettingsText, status);
    Translator b = create(kSettingsText, status);
    ASSERT_TRUE(a && b) << status.json();
    EXPECT_NE(a->luaState, b->luaState);
    // A global set in one interpreter must read as nil in the other.
    ASSERT_EQ(luaL_dostring(a->luaState, "marker = 1"), 0);
    ASSERT_EQ(luaL_dostring(b->luaState, "return marker"), 0);
    EXPECT_TRUE(lua_isnil(b->luaState, -1));
    // Takes the nil off again, so the stack is as it was before the chunk ran.
    lua_pop(b->luaState, 1);
    // Destroying null has to be accepted as doing nothing.
    qvxlatorlua_destroyTranslator(nullptr);
}

// Runs a chunk in the translator's interpreter; its result as text or "error: ...".
std::string runLua(qvxlator_Translator* t, const char* chunk) {
    lua_State* L = t->luaState;
    std::string out;
    if (luaL_dostring(L, chunk) != 0) {
        out = std::string("error: ") + lua_tostring(L, -1);
    } else {
        // lua_tostring gives null for booleans and tables, so a chunk has to return a string, a
        // number or nil. That is why several chunks below wrap their result in tostring.
        out = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    }
    // Empties the whole stack, which also drops Lua's hold on the result string; by then `out` has
    // its own copy.
    lua_settop(L, 0);
    return out;
}

TEST(ScriptTranslator, OffersTheHostFunctionsToTheScripts) {
    TempDir dir;
    // The -9 entry exists just in an .xml file in a subfolder, so a lookup of -9 finds no text and
    // a search of "other" finds no file that counts.
    dir.write("x.txt", explanationFile(entry(-8, "eight") + entry(-1, "minus one")));
    dir.write("other/x.xml", explanationFile(entry(-9, "no explanation file")));
    ScopedEnv tmp("TMPDIR", "/scratch");
    Status status;
    Translator t = create(kSettingsText, status);
    ASSERT_TRUE(t) << status.json();
    // The description alone (a second result tells whether the files explain
    // any code).
    const std::string find =
        "return (qvxlatorluautils.findErrorDescriptionFromFile('" + dir.path() + "', ";
    // select(2, ...) drops the description and keeps the second result, a boolean. Asked for the
    // unexplained -9, the main folder still answers true because x.txt explains other codes.
    const std::string holds =
        "return tostring(select(2, qvxlatorluautils.findErrorDescriptionFromDir('";
    // Worked out for the large codes: 1e300 becomes the largest 64-bit integer, whose low 32 bits
    // are all ones, so -1 is looked up and gives "minus one". -1e300 becomes the smallest, whose
    // low 32 bits are zero, and code 0 has no entry. 0/0 is not a number and finds nothing. The
    // last case shows both search paths empty, joined by the bar, so require has no place on disk
    // to look.
    const struct {
        std::string chunk;
        std::string expected;
    } cases[] = {
        {"return qvxlatorluautils.convertLangToDir(5)", "ChineseS"},
        {"return qvxlatorluautils.lookupVariable('any', '_commonAppDataDir')", "/var/local/quorv"},
        {"return qvxlatorluautils.lookupVariable('any', 'unlisted')", ""},
        {"return qvxlatorluautils.expandPath('any', '$_tempDir/x')", "/scratch/x"},
        {"return qvxlatorluautils.mbsToUtf8(3, 'テキスト')", "テキスト"},
        {find + "-8))", "eight"},
        {find + "-9))", "nil"},
        // Codes beyond the 64-bit range saturate before their low 32 bits are taken.
        {find + "1e300))", "minus one"},
        {find + "-1e300))", "nil"},
        {find + "0/0))", "nil"},
        {holds + dir.path() + "', -9)))", "true"},
        {holds + (dir / "other") + "', -9)))", "false"},
        {"return tostring(select(2, qvxlatorluautils.findErrorDescriptionFromErrorsDir('" +
             dir.path() + "', -9, 3)))",
         "true"},
        {"return qvmxl_unmapErrorCode(-52003)", "-52003"},
        {"return tostring(require('stdint').u64('42'))", "42"},
        {"return type(lfs.attributes)", "function"},
        {"return package.path .. '|' .. package.cpath", "|"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runLua(t.get(), c.chunk.c_str()), c.expected) << c.chunk;
    }

    // A failure is a Lua error whose message is the status payload.
    const std::string error = runLua(t.get(), "return qvxlatorluautils.convertLangToDir(6)");
    // The prefix comes from runLua and is seven characters long; the rest has to parse as the JSON
    // payload.
    ASSERT_EQ(error.rfind("error: ", 0), 0u) << error;
    rapidjson::Document payload;
    payload.Parse(error.substr(7).c_str());
    ASSERT_TRUE(payload.IsObject()) << error;
    EXPECT_STREQ(payload["error_constant"].GetString(), "qvapalerr_invalidParameter");
    EXPECT_EQ(payload["qvxlator_debug"]["lang"].GetInt(), 6);

    // The variable has no slash after it, so the expansion is refused and its payload comes
    // through as the Lua error.
    const std::string dollar =
        runLua(t.get(), "return qvxlatorluautils.expandPath('any', '$_tempDir')");
    EXPECT_NE(dollar.find("plugin dll path invalid"), std::string::npos) << dollar;
}

TEST(ExportedTranslator, CreatesTheScriptTranslatorByExactName) {
    Status status;
    Translator t(qvxlator_exported_create("mxlator_qvK47API", kSettingsText, status.get()));
    ASSERT_TRUE(t) << status.json();
    EXPECT_EQ(t->version, 32);
    EXPECT_NE(t->luaState, nullptr);
    EXPECT_NE(t->getDynamicDesc, nullptr);
    // The exported translator searches the folders registered in the library, so this takes a code
    // that is unlikely to be explained there and accepts either wording.
    EXPECT_TRUE(isNotFound(staticDesc(t.get(), kUnexplainedCode, 0, status)));
    EXPECT_EQ(status.code(), 0) << status.json();
}

TEST(ExportedTranslator, RefusesOtherNames) {
    // The comparison is exact, case included. "qvxlator_default" is refused as well: it is
    // registered inside the library but is not on the exported list, as the last test shows.
    for (const char* name :
         {"qvxlator_default", "MXLATOR_QVK47API", "mxlator_qvk47api", "mxlator_Tarvex", ""}) {
        Status status;
        EXPECT_EQ(qvxlator_exported_create(name, "{\"x\":1}", status.get()), nullptr) << name;
        EXPECT_EQ(status.code(), -52005) << name;
        auto p = status.payload();
        EXPECT_STREQ(p["error_constant"].GetString(), "qvapalerr_invalidParameter");
        EXPECT_EQ(member(status, "qvxlator_debug", "qvxlator_exported"), "could not find xlator");
        EXPECT_EQ(member(status, "qvxlator_debug", "name"), name);
        EXPECT_EQ(member(status, "qvxlator_debug", "registrationInfo"), "{\"x\":1}");
    }

    // Neither the code nor the JSON text of a status that already holds an error is changed. A
    // null status is also refused with null, although there is nowhere to put a reason.
    Status held;
    qverr_Status_setCode(held.get(), -9);
    EXPECT_EQ(qvxlator_exported_create("mxlator_qvK47API", kSettingsText, held.get()), nullptr);
    EXPECT_EQ(held.code(), -9);
    EXPECT_EQ(held.json(), "");
    EXPECT_EQ(qvxlator_exported_create("mxlator_qvK47API", kSettingsText, nullptr), nullptr);
}

TEST(ExportedTranslator, ADescriptionWithoutAnAllocatorIsRefusedNotAnEmptySuccess) {
    Status status;
    Translator t(qvxlator_exported_create("mxlator_qvK47API", kSettingsText, status.get()));
    ASSERT_TRUE(t) << status.json();
    // A null result with status 0 would look like a description that is empty. The missing
    // allocator is therefore an error of its own, with the code for an invalid parameter and not
    // the one for a failing script.
    EXPECT_EQ(t->getStaticDesc(t.get(), kUnexplainedCode, 0, nullptr, nullptr, status.get()),
              nullptr);
    EXPECT_EQ(status.code(), -52005) << status.json();
    EXPECT_STREQ(status.payload()["error_constant"].GetString(), "qvapalerr_invalidParameter");

    Status dynamic;
    EXPECT_EQ(t->getDynamicDesc(t.get(), "{}", 0, "json1", nullptr, nullptr, dynamic.get()),
              nullptr);
    EXPECT_EQ(dynamic.code(), -52005) << dynamic.json();
}

// Run in a fresh process by the test below: a record without its reallocate
// callback, on calls that fail, is left as it was.
TEST(ExportedTranslator, DISABLED_ARecordWithoutItsReallocateCallbackIsLeftUntouched) {
    // All four fields must be as zero initialisation left them, the code included. With such a
    // record the null result is the only sign of a failure.
    const auto untouched = [](const qverr_Status& record) {
        return record.code == 0 && record.capacity == 0 && record.reallocate == nullptr &&
               record.json == nullptr;
    };
    // Zeroed, so it has no callback with which space for a JSON payload could be obtained.
    qverr_Status bare{};
    EXPECT_EQ(qvxlator_exported_create("nope", "{}", &bare), nullptr);
    EXPECT_TRUE(untouched(bare));
    EXPECT_EQ(qvmxl_createTranslator("mxlator_qvK47API", "{", &bare), nullptr);
    EXPECT_TRUE(untouched(bare));

    // The translator itself is made with a complete record, so the failures below come from the
    // calls and not from the creation.
    Status status;
    Translator t(qvxlator_exported_create("mxlator_qvK47API", kSettingsText, status.get()));
    ASSERT_TRUE(t) << status.json();
    // One call fails on the format and the other on the payload, so both ways of refusing meet the
    // bare record.
    for (const auto& [payload, format] : {std::pair<const char*, const char*>{"{}", "json2"},
                                          {"{", "json1"}}) {
        SCOPED_TRACE(std::string(payload) + " " + format);
        EXPECT_EQ(t->getDynamicDesc(t.get(), payload, 0, format, xlatortest::allocate, nullptr,
                                    &bare),
                  nullptr);
        EXPECT_TRUE(untouched(bare));
    }
    // This request is valid, and the same one succeeds below with a complete record. With the bare
    // record it gives null.
    EXPECT_EQ(t->getStaticDesc(t.get(), kUnexplainedCode, 0, xlatortest::allocate, nullptr, &bare),
              nullptr);
    EXPECT_TRUE(untouched(bare));
    // The translator still answers a complete record.
    EXPECT_TRUE(isNotFound(staticDesc(t.get(), kUnexplainedCode, 0, status)));
    EXPECT_EQ(status.code(), 0) << status.json();
}

TEST(ExportedTranslator, ARecordWithoutItsReallocateCallbackIsLeftUntouched) {
    // The DISABLED_ prefix keeps the test above out of a normal run, and it is named here without
    // that prefix. Should a null callback be called after all, the crash ends the other process
    // and shows up here as a result other than 0.
    EXPECT_EQ(testing_process::runDisabledTest(
                  "ExportedTranslator", "ARecordWithoutItsReallocateCallbackIsLeftUntouched"),
              0);
}

TEST(ExportedTranslator, IgnoresDirectoriesAndScriptPathsOfTheCaller) {
    TempDir dir;
    // Each planted file would show if it were used: the texts explain the code asked for, and the
    // script answers with its own words. Neither passes isNotFound.
    dir.write("errors/English/a.txt", explanationFile(entry(kUnexplainedCode, "caller's file")));
    dir.write("mierrors/Tarvex/English/a.txt",
              explanationFile(entry(kUnexplainedCode, "caller's file")));
    dir.write("mxlator.lua", "return { getStaticDesc = function() return 'caller script' end }");
    const std::string info =
        "{\"qvxlatorlua_xlator\":\"mxlator\",\"qvxlatorlua_path\":\"" + dir.path() +
        "\",\"qvxlatorlua_settings\":{\"driverName\":\"Tarvex\",\"qvSharedErrorsDir\":\"" +
        (dir / "errors") + "\",\"MIErrorsDir\":\"" + (dir / "mierrors") + "\"}}";
    Status status;
    Translator t(qvxlator_exported_create("mxlator_qvK47API", info.c_str(), status.get()));
    // Such settings are ignored, not refused, so the creation succeeds.
    ASSERT_TRUE(t) << status.json();
    EXPECT_TRUE(isNotFound(staticDesc(t.get(), kUnexplainedCode, 0, status)));
}

TEST(ExportedTranslator, IsExportedAgainAfterTheLibraryIsReloaded) {
    const std::string path = std::string(QV_TEST_BINARY_DIR) + "/qvk47api/libqvk47api.so";
    // The second round opens the library after it was closed, so its registrations have to be made
    // anew for the name to be found again.
    for (int round = 0; round < 2; ++round) {
        // RTLD_LOCAL keeps the library's symbols out of the global lookup, so the function is
        // fetched from this handle and not by its name at link time.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto create = reinterpret_cast<decltype(&qvxlator_exported_create)>(
            dlsym(library, "qvxlator_exported_create"));
        ASSERT_NE(create, nullptr);
        Status status;
        Translator t(create("mxlator_qvK47API", kSettingsText, status.get()));
        ASSERT_TRUE(t) << status.json();
        EXPECT_TRUE(isNotFound(staticDesc(t.get(), kUnexplainedCode, 0, status)));
        // Has to come before dlclose: the deleter calls a function inside the library, and left to
        // the end of the round it would run after the library was closed.
        t.reset();
        Status missing;
        EXPECT_EQ(create("qvxlator_default", "{}", missing.get()), nullptr);
        EXPECT_EQ(missing.code(), -52005);
        dlclose(library);
    }
}

TEST(TranslatorRegistration, ListsHoldTheLibraryTranslatorsOnce) {
    std::vector<std::string> local;
    // The list is a ring and the head is no entry itself: the walk starts behind it and stops on
    // reaching it again, so an empty list is a head that points to itself.
    qvxlator_Registration& head = qvxlator::localRegistrations();
    for (auto* n = head.next; n != &head; n = n->next) {
        local.push_back(std::string(n->name) + " " + n->registrationInfo);
    }
    // Compares order and number as well as content, so a translator registered twice would show up
    // as an extra element.
    EXPECT_EQ(local, (std::vector<std::string>{std::string("mxlator_qvK47API ") + kSettingsText,
                                               "qvxlator_default {}"}));
    std::vector<std::string> exported;
    qvxlator_ExportedRegistration& xhead = qvk47api::exportedRegistrations();
    for (auto* n = xhead.next; n != &xhead; n = n->next) {
        exported.push_back(n->name);
    }
    // Just one of the two local registrations is exported, which is why qvxlator_exported_create
    // refuses "qvxlator_default".
    EXPECT_EQ(exported, std::vector<std::string>{"mxlator_qvK47API"});
}

} // namespace
