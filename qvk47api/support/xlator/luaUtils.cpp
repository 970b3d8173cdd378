// The native library "qvxlatorluautils" that the translator scripts call.
//
// These functions run inside the interpreter, where an error is a longjmp: the
// work with strings and status records happens in an inner block whose objects
// are destroyed before anything is handed to Lua. Results and error payloads
// cross over in a scratch userdata that the collector frees if a push fails.
#include "support/xlator/luaHost.h"

#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "support/xlator/errorFiles.h"
#include "support/xlator/pathVariables.h"

namespace {

constexpr const char* kScratchMetatable = "qvxlatorluautils.scratch";

struct Scratch {
    char* text; // result (malloc), or null
    size_t length;
    bool found;  // false: the result is nil
    char* error; // payload JSON of a failure (malloc), or null
    bool outOfMemory;
    bool lookup;    // a second result follows: holdsTexts
    bool holdsTexts; // a file read explains some code
};

int freeScratch(lua_State* L) {
    auto* s = static_cast<Scratch*>(lua_touserdata(L, 1));
    std::free(s->text);
    std::free(s->error);
    s->text = nullptr;
    s->error = nullptr;
    return 0;
}

Scratch* newScratch(lua_State* L) {
    auto* s = static_cast<Scratch*>(lua_newuserdata(L, sizeof(Scratch)));
    std::memset(s, 0, sizeof *s);
    luaL_getmetatable(L, kScratchMetatable);
    lua_setmetatable(L, -2);
    return s;
}

char* copyText(const char* text, size_t length, bool* outOfMemory) {
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) {
        *outOfMemory = true;
        return nullptr;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Keeps the outcome of a finished operation; releases nothing.
void keep(Scratch* s, const qverr_Status* status, const qvhtl::BasicString<char>* text,
          bool found) {
    if (status->code < 0) {
        const char* json = status->json != nullptr ? status->json : "{}";
        s->error = copyText(json, std::strlen(json), &s->outOfMemory);
        return;
    }
    s->found = found;
    if (found) {
        s->text = copyText(text->c_str(), text->size(), &s->outOfMemory);
        s->length = text->size();
    }
}

// Hands the outcome to Lua: the text, nil, or a Lua error with the payload.
int finish(lua_State* L, Scratch* s) {
    if (s->outOfMemory) {
        return luaL_error(L, "not enough memory");
    }
    if (s->error != nullptr) {
        lua_pushstring(L, s->error);
        std::free(s->error);
        s->error = nullptr;
        return lua_error(L);
    }
    if (!s->found) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, s->text, s->length);
        std::free(s->text);
        s->text = nullptr;
    }
    if (!s->lookup) {
        return 1;
    }
    lua_pushboolean(L, s->holdsTexts);
    return 2;
}

// Runs op(text, status, holdsTexts) -> found in an inner block, so that
// nothing with a destructor is alive when the outcome is handed to Lua. A
// look-up in error files gives a second result: whether the files it read
// explain any code.
template <class Op> int runHostCall(lua_State* L, Op op, bool lookup = false) {
    Scratch* s = newScratch(L);
    s->lookup = lookup;
    {
        qverr_Status status;
        qverr_Status_init(&status);
        qvhtl::BasicString<char> text;
        bool holdsTexts = false;
        const bool found = op(text, &status, holdsTexts);
        keep(s, &status, &text, found);
        s->holdsTexts = holdsTexts;
        qverr_Status_release(&status);
    }
    return finish(L, s);
}

// Codes arrive as Lua numbers; 0xBFFA000C may come as 3220832268.
int32_t checkCode(lua_State* L, int idx) {
    return static_cast<int32_t>(
        static_cast<uint32_t>(qvxlatorlua_toInt64(luaL_checknumber(L, idx))));
}

uint32_t checkLanguage(lua_State* L, int idx) {
    const lua_Integer language = luaL_checkinteger(L, idx);
    // Negative and huge indexes are invalid like 6.
    return language < 0 || language > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(language);
}

int mbsToUtf8(lua_State* L) {
    luaL_checkinteger(L, 1);
    luaL_checkstring(L, 2);
    lua_pushvalue(L, 2);
    return 1;
}

int lookupVariable(lua_State* L) {
    luaL_checkstring(L, 1);
    const char* name = luaL_checkstring(L, 2);
    return runHostCall(L, [name](qvhtl::BasicString<char>& value, qverr_Status* status, bool&) {
        qvxlator_lookupVariable(name, value, status);
        return true;
    });
}

int expandPath(lua_State* L) {
    luaL_checkstring(L, 1);
    const char* path = luaL_checkstring(L, 2);
    return runHostCall(L, [path](qvhtl::BasicString<char>& expanded, qverr_Status* status, bool&) {
        qvxlator_expandPath(path, expanded, status);
        return true;
    });
}

int convertLangToDir(lua_State* L) {
    const uint32_t language = checkLanguage(L, 1);
    if (const char* name = qvxlator_languageName(language)) {
        lua_pushstring(L, name);
        return 1;
    }
    const auto given = static_cast<int32_t>(lua_tointeger(L, 1));
    return runHostCall(L, [given](qvhtl::BasicString<char>&, qverr_Status* status, bool&) {
        qvxlator_raiseInvalidLanguage(status, given);
        return false;
    });
}

int findFromErrorsDir(lua_State* L) {
    const char* directory = luaL_checkstring(L, 1);
    const int32_t code = checkCode(L, 2);
    const uint32_t language = checkLanguage(L, 3);
    const auto find = [=](qvhtl::BasicString<char>& text, qverr_Status* status, bool& holdsTexts) {
        qvxlator_findDescriptionInErrorsDir(directory, code, language, text, status, &holdsTexts);
        return text.size() != 0;
    };
    return runHostCall(L, find, true);
}

int findFromDir(lua_State* L) {
    const char* directory = luaL_checkstring(L, 1);
    const int32_t code = checkCode(L, 2);
    const auto find = [=](qvhtl::BasicString<char>& text, qverr_Status* status, bool& holdsTexts) {
        qvxlator_findDescriptionInPath(directory, code, text, status, &holdsTexts);
        return text.size() != 0;
    };
    return runHostCall(L, find, true);
}

const luaL_Reg kFunctions[] = {
    {"mbsToUtf8", mbsToUtf8},
    {"lookupVariable", lookupVariable},
    {"expandPath", expandPath},
    {"convertLangToDir", convertLangToDir},
    {"findErrorDescriptionFromErrorsDir", findFromErrorsDir},
    {"findErrorDescriptionFromDir", findFromDir},
    {"findErrorDescriptionFromFile", findFromDir},
    {nullptr, nullptr},
};

} // namespace

int qvxlatorlua_openUtils(lua_State* L) {
    luaL_newmetatable(L, kScratchMetatable);
    lua_pushcfunction(L, freeScratch);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    luaL_register(L, "qvxlatorluautils", kFunctions);
    return 1;
}
