// The plug-in's translators: registrations, the modules of their script
// state, their term tables and code mapping, the attribute display names.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/PluginTest.h"
#include "qvslid/AttributeDisplayNames.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/exception.h"
#include "support/xlator/registration.h"
#include "xlator/errorCodeMapping.h"

namespace {

using plugintest::Status;

// The translator is released through its own destroy pointer. unique_ptr never calls this with
// null, so a failed creation needs no check here.
struct Destroy {
    void operator()(qvxlator_Translator* t) const { t->destroy(t); }
};
using Translator = std::unique_ptr<qvxlator_Translator, Destroy>;

// Looks the registration up by name and calls its creator with the node's own name and settings
// text. The result is null when the node is missing or the creator returns null, so callers must
// test it before they use luaState. EXPECT is used because gtest's fatal ASSERT macros need a
// function returning void.
Translator createTarvex(Status& status) {
    qvxlator_Registration* node =
        qvxlator::findRegistration(qvxlator::localRegistrations(), "mxlator_Tarvex");
    EXPECT_NE(node, nullptr);
    return Translator(node != nullptr ? node->creator(node->name, node->registrationInfo, status.get())
                                      : nullptr);
}

// Runs a chunk that returns one string; its result, or "error: <message>".
std::string run(lua_State* L, const char* chunk) {
    // A non-zero result leaves the message on the stack. It is copied into the std::string before
    // lua_pop, because Lua's pointer is only good while the value is on the stack.
    if (luaL_dostring(L, chunk) != 0) {
        std::string message = std::string("error: ") + lua_tostring(L, -1);
        lua_pop(L, 1);
        return message;
    }
    // lua_isstring also accepts numbers, which lua_tostring converts, so only other types give the
    // fixed text. Emptying the stack afterwards lets one state serve several calls in a test.
    std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
    lua_settop(L, 0);
    return result;
}

// A record with the plug-in's translator and one usage entry.
void raiseWithUsage(Status& record, int32_t code, const char* usage, const char* value) {
    ASSERT_TRUE(qverr_Status_setCodeWithConstant(record.get(), code, QVERR_SITE(code), nullptr));
    ASSERT_TRUE(qvxlator_attachTranslatorName("mxlator_Tarvex", record.get())
                    .addUsageString(usage, value)
                    .isActive());
}

} // namespace

TEST(PluginTranslators, RegisteredAtLoadInOrderWithTheSettingsText) {
    std::vector<std::string> names;
    qvxlator_Registration& head = qvxlator::localRegistrations();
    // The list is circular, so the walk starts behind head and ends on coming back to it; an empty
    // list gives no names. The expected order is the one in which gTarvex and gDefault are defined
    // in registrations.cpp.
    for (qvxlator_Registration* n = head.next; n != &head; n = n->next) {
        names.push_back(n->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mxlator_Tarvex", "qvxlator_default"}));
    EXPECT_STREQ(head.next->registrationInfo,
                 "{\"qvxlatorlua_xlator\":\"mxlator\",\"qvxlatorlua_settings\":{\"driverName\":"
                 "\"Tarvex\",\"qvSharedErrorsDir\":\"$_qvShared32Dir/errors\",\"MIErrorsDir\":"
                 "\"$_qvShared32Dir/mierrors\"}}");
    EXPECT_STREQ(head.next->next->registrationInfo, "{}");
}

TEST(PluginTranslators, StatePreloadsExactlyThePluginModules) {
    Status status;
    Translator t = createTarvex(status);
    ASSERT_NE(t, nullptr) << status.json();
    lua_State* L = t->luaState;
    // pairs visits a table in no fixed order, so the names are sorted before they are joined. A
    // module added to or dropped from the preloaded ones changes the expected text.
    EXPECT_EQ(run(L, "local names = {} "
                     "for name in pairs(package.preload) do names[#names + 1] = name end "
                     "table.sort(names) return table.concat(names, ',')"),
              "Tarvex_attributes_eng,Tarvex_attributes_jpn,commonTerms_deu,commonTerms_eng,"
              "commonTerms_fra,commonTerms_jpn,json,mxlator,qvmxl_defaultAttrTable,"
              "qvmxl_utilities,qvxlatorlua,util");
    // The script table is keyed by the identifier as eight hexadecimal digits: 0x001312D1 is
    // 1250001, the attribute that the C++ table tested below calls "Vertical Range".
    EXPECT_EQ(run(L, "return require('Tarvex_attributes_jpn').getAttribute('001312D1').shortName"),
              "垂直レンジ");
    // pcall turns the failed require into false plus a message, and tostring uses just the first
    // of the two.
    EXPECT_EQ(run(L, "return tostring(pcall(require, 'commonTerms_kor'))"), "false");
}

TEST(PluginTranslators, ScriptsSeeTheCodeAnErrorWasRaisedWith) {
    Status status;
    Translator t = createTarvex(status);
    ASSERT_NE(t, nullptr) << status.json();
    // 0xBFFA9405 and 0x3FFA9403 are -52005 and 52003 in the plug-in's range.
    EXPECT_EQ(run(t->luaState, "return tostring(qvmxl_unmapErrorCode(-1074097147))"), "-52005");
    EXPECT_EQ(run(t->luaState, "return tostring(qvmxl_unmapErrorCode(1073386499))"), "52003");
    // -1 lies in neither band and comes back as it went in.
    EXPECT_EQ(run(t->luaState, "return tostring(qvmxl_unmapErrorCode(-1))"), "-1");
}

TEST(PluginTranslators, TermTablesAddThePluginTermsToTheDevicesTerms) {
    struct Case {
        uint32_t language;
        const char* usage;
        const char* expected;
    };
    // "Korean" is merely the value of the usage, which the expected texts repeat unchanged after
    // the term and a colon. The first number picks the language of the term.
    const Case cases[] = {
        {0, "kSidlInvalidLanguage", "Language this driver does not support: Korean"},
        {0, "impexp_kUsageTypeSchemaErrorPath", "Schema Error Path: Korean"},
        {0, "kUsageTypeChannelName", "Channel Name: Korean"},
        {1, "kSidlInvalidLanguage", "Langue que ce pilote ne prend pas en charge: Korean"},
        {2, "kUsageTypeChannelName", "Kanalname: Korean"},
        {3, "kSidlNoValue", "DriverSetupに値のないエントリがあります。: Korean"},
        // No Korean table in the plug-in: the script falls back to English.
        {4, "kSidlNoValue", "DriverSetup contains an entry with no value.: Korean"},
    };
    for (const Case& c : cases) {
        Status record;
        raiseWithUsage(record, -1, c.usage, "Korean");
        Status status;
        qvhtl::String out;
        qvmxlate_translateStatus(record.get(), c.language, qvmxlate_kDynamicItems, out,
                                 status.get());
        EXPECT_EQ(status.code(), 0) << status.json();
        EXPECT_EQ(plugintest::text(out), c.expected) << c.usage << " in " << c.language;
    }
}

TEST(PluginTranslators, MessageNumbersComeFromTheInstalledTexts) {
    struct Case {
        int32_t code;
        uint32_t language;
        std::string expected;
    };
    const Case cases[] = {
        {3098, 0, "Self test passed."},
        {3098, 1, "Auto-test réussi."},
        {3098, 2, "Selbsttest bestanden."},
        {3098, 3, "セルフテストに合格しました。"},
        {3222, 2, "Die Indexliste ist ein Nullzeiger."},
        // Language 9 is no language: English.
        {3222, 9, "The index list is a null pointer."},
        {0x12345678, 0, plugintest::notFoundText()},
    };
    // The usage and its value are in none of the expected texts, as qvmxlate_kStaticText asks for
    // the message of the code alone. The unknown code 0x12345678 must still give status 0, with
    // the not-found text as its message.
    for (const Case& c : cases) {
        Status record;
        raiseWithUsage(record, c.code, "kUsageTypeValue", "x");
        Status status;
        qvhtl::String out;
        qvmxlate_translateStatus(record.get(), c.language, qvmxlate_kStaticText, out,
                                 status.get());
        EXPECT_EQ(status.code(), 0) << status.json();
        EXPECT_EQ(plugintest::text(out), c.expected) << c.code << " in " << c.language;
    }
}

TEST(AttributeDisplayNames, NamesByIdentifierAndNotAvailableOtherwise) {
    EXPECT_STREQ(qvslid::getAttributeDisplayName(1250001), "Vertical Range");
    EXPECT_STREQ(qvslid::getAttributeDisplayName(1050005), "Simulate");
    EXPECT_STREQ(qvslid::getAttributeDisplayName(1150139), "CableSense Enable"); // last row
    EXPECT_STREQ(qvslid::getAttributeDisplayName(0), "Not Available");
    EXPECT_STREQ(qvslid::getAttributeDisplayName(1150347 + 1000000), "Not Available");

    // A set drops duplicates, so its size equals the row count only when each identifier is
    // unique.
    std::set<int32_t> ids;
    for (size_t i = 0; i < qvslid::AttributeDisplayNameCount; ++i) {
        ids.insert(qvslid::AttributeDisplayNameTable[i].id);
    }
    // The fixed count has to be changed together with the table.
    EXPECT_EQ(qvslid::AttributeDisplayNameCount, 246u);
    EXPECT_EQ(ids.size(), qvslid::AttributeDisplayNameCount) << "an identifier appears twice";
}

TEST(AttributeDisplayNames, Int32UsagesNamingAnAttributeCarryItsName) {
    Status record;
    ASSERT_TRUE(qverr_Status_setCodeWithConstant(record.get(), -1, QVERR_SITE(-1), nullptr));
    // Two entries carry the same number 1250001 under different usages, to show that the usage
    // name and not the value decides whether a display name is added. 7 is no known attribute, yet
    // its usage names one, so it gets "Not Available".
    ASSERT_TRUE(qvxlator_attachTranslatorName("mxlator_Tarvex", record.get())
                    .addUsageInt32("kUsageTypeAttributeIdentifier", 1250001)
                    .addUsageInt32("kUsageTypeConflictingProperty", 7)
                    .addUsageInt32("kUsageTypeValue", 1250001)
                    .isActive());
    const std::string json = record.json();
    EXPECT_NE(json.find("{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\","
                        "\"value\":1250001,\"value_type\":\"int32_t\",\"comment\":\"Vertical "
                        "Range\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"value\":7,\"value_type\":\"int32_t\",\"comment\":\"Not Available\"}"),
              std::string::npos)
        << json;
    // The brace right after "int32_t" is what proves that no comment follows for this usage.
    EXPECT_NE(json.find("\"usage\":\"kUsageTypeValue\",\"value\":1250001,\"value_type\":"
                        "\"int32_t\"}"),
              std::string::npos)
        << json;
}
