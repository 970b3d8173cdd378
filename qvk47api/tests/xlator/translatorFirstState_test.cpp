// A script translator kept for many texts starts every description from its
// first state: what a description changes in passing is put back, and the
// embedded modules are in that state only where loading them changes nothing
// else.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "support/xlator/luaHost.h"
#include "xlator/luaStateDump.h"
#include "xlator/xlatorTestUtil.h"

extern const qvxlatorlua_EmbeddedScript qvk47api_translatorScripts[];
extern const size_t qvk47api_translatorScripts_count;

namespace {

using xlatortest::Status;

// The translator is released through its own destroy pointer. unique_ptr skips the deleter for
// null, so a failed creation needs no special case.
struct DestroyFirstState {
    void operator()(qvxlator_Translator* t) const { t->destroy(t); }
};
using KeptTranslator = std::unique_ptr<qvxlator_Translator, DestroyFirstState>;

constexpr const char* kDeviceSettings =
    "{\"qvxlatorlua_xlator\":\"mxlator\",\"qvxlatorlua_settings\":{\"driverName\":\"Tarvex\","
    "\"qvSharedErrorsDir\":\"$_qvShared32Dir/errors\",\"MIErrorsDir\":\"$_qvShared32Dir/"
    "mierrors\"}}";

// The library's scripts and, for one test, more of them.
class ExtraScripts {
public:
    // The host is given the vector's own storage, so scripts_ must not change after this call.
    // Tests declare this object before their translator, so that the translator is destroyed first
    // and the table outlives it.
    explicit ExtraScripts(const std::vector<qvxlatorlua_EmbeddedScript>& extra)
        : scripts_(qvk47api_translatorScripts,
                   qvk47api_translatorScripts + qvk47api_translatorScripts_count) {
        scripts_.insert(scripts_.end(), extra.begin(), extra.end());
        qvxlatorlua_setEmbeddedScripts(scripts_.data(), scripts_.size());
    }
    ~ExtraScripts() {
        qvxlatorlua_setEmbeddedScripts(qvk47api_translatorScripts,
                                       qvk47api_translatorScripts_count);
    }
    // A copy would put the library's table back when it is destroyed, while the first object's
    // scripts are still wanted.
    ExtraScripts(const ExtraScripts&) = delete;
    ExtraScripts& operator=(const ExtraScripts&) = delete;

private:
    std::vector<qvxlatorlua_EmbeddedScript> scripts_;
};

// N counts the terminating zero of the literal, which is not part of the script, hence N - 1.
template <std::size_t N> qvxlatorlua_EmbeddedScript extraScript(const char* name, const char (&text)[N]) {
    return {name, text, N - 1};
}

// A translator module that reports what it finds and then changes every table
// the host puts back, and two modules: one that never loads, and one whose
// loading changes a global.
const char kLeaky[] = R"lua(
local leaky = {}
local function observe()
  local seen = {
    tostring(rawget(_G, "leaked")),
    tostring(package.loaded.leakedModule),
    tostring(debug.getregistry().leaked),
    package.path,
    tostring(package.preload.json ~= nil),
    tostring(getmetatable(_G)),
    tostring(select(2, pcall(require, "flaky"))),
    tostring(rawget(_G, "sneakyLoads")),
  }
  require("sneaky")
  seen[#seen + 1] = tostring(rawget(_G, "sneakyLoads"))
  return table.concat(seen, "|")
end
local function leak()
  leaked = true
  package.loaded.leakedModule = true
  debug.getregistry().leaked = true
  package.path = "/elsewhere/?.lua"
  package.preload.json = nil
  setmetatable(_G, {})
end
function leaky.getStaticDesc(code, lang, ade)
  local seen = observe()
  leak()
  return seen
end
function leaky.getDynamicDesc(payload, lang, ade, format)
  local seen = observe()
  leak()
  return seen
end
return leaky
)lua";
// Lua 5.1 marks a module as being loaded before running it, and a failure leaves that mark in
// package.loaded. A second require would then report a loop or previous error, so seeing this same
// message every time shows that the mark was removed.
const char kFlaky[] = "error('flaky never loads')";
// The counter tells the cases apart: 1 means the module ran again from a clean global, 2 that the
// old count survived, and nil after the require that the cached module was returned without
// running.
const char kSneaky[] = "sneakyLoads = (rawget(_G, 'sneakyLoads') or 0) + 1 return {}";

TEST(TranslatorFirstState, ADescriptionLeavesNothingForTheNext) {
    const ExtraScripts scripts({extraScript("leaky.lua", kLeaky), extraScript("flaky.lua", kFlaky),
                                extraScript("sneaky.lua", kSneaky)});
    Status status;
    KeptTranslator t(
        qvmxl_createTranslator("mxlator_leaky", "{\"qvxlatorlua_xlator\":\"leaky\"}", status.get()));
    ASSERT_TRUE(t) << status.json();
    // In the order observe() collects them: no leaked global, module or registry entry, an empty
    // package.path, the json preload present, no metatable on _G, flaky's own message, and
    // sneakyLoads before and after its require.
    const std::string fresh = "nil|nil|nil||true|nil|[string \"flaky.lua\"]:1: flaky never "
                              "loads|nil|1";
    // Both kinds of description run in turn on one translator, so every call but the very first
    // follows one that has leaked.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(xlatortest::take(t->getStaticDesc(t.get(), -1, 0, xlatortest::allocate,
                                                     nullptr, status.get())),
                  fresh);
        EXPECT_EQ(xlatortest::take(t->getDynamicDesc(t.get(), "{}", 0, "json1",
                                                      xlatortest::allocate, nullptr,
                                                      status.get())),
                  fresh);
        EXPECT_EQ(status.code(), 0) << status.json();
    }
}

// The script's own failure is put back as well.
TEST(TranslatorFirstState, AFailedDescriptionLeavesNothingEither) {
    // The global is set before the error is raised, so the refused call has already changed the
    // state when it is abandoned.
    static const char kFailing[] = R"lua(
local failing = {}
function failing.getStaticDesc(code)
  local seen = tostring(rawget(_G, "leaked"))
  leaked = true
  if code < 0 then error("refused") end
  return seen
end
return failing
)lua";
    const ExtraScripts scripts({extraScript("failing.lua", kFailing)});
    Status status;
    KeptTranslator t(qvmxl_createTranslator(
        "mxlator_failing", "{\"qvxlatorlua_xlator\":\"failing\"}", status.get()));
    ASSERT_TRUE(t) << status.json();
    // The expected failure gets a record of its own, so that status is still free of errors for
    // the call that must succeed.
    Status refused;
    EXPECT_EQ(t->getStaticDesc(t.get(), -1, 0, xlatortest::allocate, nullptr, refused.get()),
              nullptr);
    EXPECT_EQ(refused.code(), -52003);
    // A code of 1 passes the script's check and returns what it saw; "true" here would mean that
    // the failed call's global survived.
    EXPECT_EQ(xlatortest::take(
                  t->getStaticDesc(t.get(), 1, 0, xlatortest::allocate, nullptr, status.get())),
              "nil");
}

// Loading any of the library's modules changes nothing but its entry of
// package.loaded, so a state with all of them loaded is what a new one
// becomes once the texts asked for them.
TEST(TranslatorFirstState, EveryEmbeddedModuleLoadsWithoutChangingAnythingElse) {
    Status status;
    KeptTranslator t(qvmxl_createTranslator("mxlator_qvK47API", kDeviceSettings, status.get()));
    ASSERT_TRUE(t) << status.json();
    lua_State* L = t->luaState;
    int loadedModules = 0;
    for (size_t i = 0; i < qvk47api_translatorScripts_count; ++i) {
        std::string name = qvk47api_translatorScripts[i].fileName;
        // The module name is the file name without its extension, as in "leaky.lua" and "leaky".
        name = name.substr(0, name.rfind('.'));
        // Lua 5.1 keeps package.loaded in the registry under this key, so the lookup does not
        // depend on the globals.
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        lua_getfield(L, -1, name.c_str());
        const bool loaded = lua_toboolean(L, -1) != 0;
        lua_settop(L, 0);
        // For a loaded module, require would only return the cached value and run nothing worth
        // comparing.
        if (loaded)
            continue;
        const std::string before = xlatortest::dumpLuaState(L);
        // Clearing the package.loaded entry removes the one change that is allowed, so the two
        // dumps can be compared for plain equality.
        ASSERT_EQ(luaL_dostring(L, ("_m = require('" + name + "') package.loaded['" + name +
                                    "'] = nil")
                                       .c_str()),
                  0)
            << lua_tostring(L, -1);
        // The module held by a global of its own while the state is dumped.
        lua_getglobal(L, "_m");
        // Setting _m to nil removes the test's own global before the second dump, while the stack
        // still refers to the module.
        lua_pushnil(L);
        lua_setglobal(L, "_m");
        const std::string after = xlatortest::dumpLuaState(L);
        lua_settop(L, 0);
        EXPECT_EQ(before, after) << name;
        ++loadedModules;
    }
    // Guards against an empty pass: if nearly every module were skipped as already loaded, the
    // comparisons above would prove little.
    EXPECT_GE(loadedModules, 8);
}

// The scripts change nothing below the tables the host puts back: after texts
// of every kind, failed ones included, the whole state is as it was.
TEST(TranslatorFirstState, TextsOfEveryKindLeaveTheWholeStateAsItWas) {
    Status status;
    KeptTranslator t(qvmxl_createTranslator("mxlator_qvK47API", kDeviceSettings, status.get()));
    ASSERT_TRUE(t) << status.json();
    // One text is produced before the baseline is taken, so whatever the first use sets up is part
    // of both dumps.
    xlatortest::take(t->getStaticDesc(t.get(), -1, 0, xlatortest::allocate, nullptr, status.get()));
    const std::string first = xlatortest::dumpLuaState(t->luaState);
    // A dump that fails returns text starting with "error: ". Two equal failures would otherwise
    // pass the final comparison.
    ASSERT_EQ(first.rfind("error: ", 0), std::string::npos) << first;

    // The first payload is well-formed but has odd items, such as 1e400, which is beyond a double,
    // and entries lacking fields. The others are an empty object, cut-off JSON, a top-level array
    // and a number where a list belongs.
    const std::vector<std::string> payloads = {
        "{\"translator\":\"mxlator_qvK47API\",\"translator_info\":{\"ordered_data\":["
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1250001,"
        "\"value_type\":\"uint32_t\"},"
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeValue\",\"value\":[1,7],"
        "\"value_type\":{\"type\":\"enum\",\"id\":1250003}},"
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeInvalidValue\",\"value\":1e400},"
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeId\",\"value\":[1,2]},"
        "{\"type\":\"elaboration\",\"usage\":\"kUsageTypeChannelName\"},{\"type\":\"header\"},"
        "{\"type\":\"empty\"},{\"type\":\"comment\",\"value\":\"c\"}]},\"file\":\"f\","
        "\"line\":1,\"component\":\"c\"}",
        "{}",
        "{",
        "[1]",
        "{\"translator_info\":{\"ordered_data\":7}}",
    };
    for (uint32_t language = 0; language <= 7; ++language) {
        for (uint32_t ade : {0u, 1u, 3u, 4u}) {
            // The language takes the low byte and ade the bits above it: language 7 with ade 4
            // gives 0x407.
            const uint32_t word = language | (ade << 8);
            for (int32_t code : {-1, 0, -1074118362, 3098, -52005, 0x12345678}) {
                // Failures are expected here and not checked, so each call gets a new record that
                // carries no earlier error. A null result is fine too, since free accepts it.
                Status s;
                free(t->getStaticDesc(t.get(), code, word, xlatortest::allocate, nullptr, s.get()));
            }
            for (const std::string& payload : payloads) {
                for (const char* format : {"json1", "json2"}) {
                    Status s;
                    free(t->getDynamicDesc(t.get(), payload.c_str(), word, format,
                                           xlatortest::allocate, nullptr, s.get()));
                }
            }
        }
    }
    // One comparison covers all 512 calls: 32 words, each with 6 codes and with 5 payloads in 2
    // formats. A mismatch therefore does not tell which call caused it.
    EXPECT_EQ(xlatortest::dumpLuaState(t->luaState), first);
}

} // namespace
