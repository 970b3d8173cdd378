// The recorded state lives in the interpreter itself, in one table of the
// registry: for every restored table, the table, its metatable (false for
// none), its entry count and its entries in traversal order. The record keeps
// every key and value it holds alive, so an identity compared later is never
// that of another object made at the same address.
//
// Everything here runs under lua_cpcall and keeps no object with a destructor
// in its frames (a Lua error is a longjmp).
#include "support/xlator/luaBaseline.h"

#include <cstring>

namespace {

// Its address keys the record in the registry.
const char kBaselineKey = 0;

bool sameValue(lua_State* L, int a, int b) {
    if (lua_type(L, a) == LUA_TNUMBER && lua_type(L, b) == LUA_TNUMBER) {
        // Bit for bit: -0 is no 0, and a NaN is itself.
        const lua_Number x = lua_tonumber(L, a);
        const lua_Number y = lua_tonumber(L, b);
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return lua_rawequal(L, a, b) != 0;
}

// Appends value at index `from` to the record at index `record` as element n + 1.
void append(lua_State* L, int record, int& n, int from) {
    lua_pushvalue(L, from);
    lua_rawseti(L, record, ++n);
}

// Records the table at index t into the record at index `record`.
void recordTable(lua_State* L, int record, int& n, int t) {
    append(L, record, n, t);
    if (!lua_getmetatable(L, t)) {
        lua_pushboolean(L, 0);
    }
    lua_rawseti(L, record, ++n);
    const int countAt = ++n;
    lua_pushnil(L);
    int count = 0;
    while (lua_next(L, t) != 0) {
        // Key at -2, value at -1.
        append(L, record, n, lua_gettop(L) - 1);
        append(L, record, n, lua_gettop(L));
        lua_pop(L, 1);
        ++count;
    }
    lua_pushinteger(L, count);
    lua_rawseti(L, record, countAt);
}

// Pushes the tables whose entries are put back, each once; returns how many.
int pushRestoredTables(lua_State* L) {
    const int base = lua_gettop(L);
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, LUA_LOADLIBNAME);
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "preload");
            lua_getfield(L, -2, "loaders");
        }
    }
    // Only tables, and each once.
    int kept = base;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        bool fresh = lua_istable(L, i) != 0;
        for (int j = base + 1; fresh && j <= kept; ++j) {
            fresh = lua_rawequal(L, i, j) == 0;
        }
        if (fresh) {
            lua_pushvalue(L, i);
            lua_replace(L, ++kept);
        }
    }
    lua_settop(L, kept);
    return kept - base;
}

// Whether the table at index t holds exactly the COUNT entries recorded from
// index first of the record at index `record`, in whatever order.
bool sameContent(lua_State* L, int t, int record, int first, int count) {
    const int base = lua_gettop(L);
    int entries = 0;
    lua_pushnil(L);
    while (lua_next(L, t) != 0) {
        lua_pop(L, 1);
        ++entries;
    }
    bool same = entries == count;
    for (int i = 0; same && i < count; ++i) {
        lua_rawgeti(L, record, first + 2 * i);
        lua_rawget(L, t);
        lua_rawgeti(L, record, first + 2 * i + 1);
        same = sameValue(L, -2, -1);
        lua_settop(L, base);
    }
    lua_settop(L, base);
    return same;
}

// Records the restored tables into the empty table at index record.
void fillRecord(lua_State* L, int record) {
    const int tables = pushRestoredTables(L);
    int n = 0;
    for (int i = 0; i < tables; ++i) {
        recordTable(L, record, n, record + 1 + i);
    }
    lua_settop(L, record);
}

// Pushes a new record of the restored tables.
void pushRecord(lua_State* L) {
    lua_newtable(L);
    fillRecord(L, lua_gettop(L));
}

// Compares the restored tables with the record at index `record` and, unless
// onlyCompare, puts back what differs; true when something differed.
bool restoreRecord(lua_State* L, int record, bool onlyCompare) {
    bool differed = false;
    const int base = lua_gettop(L);
    for (int at = 1;;) {
        lua_settop(L, base);
        lua_rawgeti(L, record, at); // base + 1: the table
        if (!lua_istable(L, base + 1)) {
            lua_settop(L, base);
            return differed;
        }
        const int t = base + 1;
        lua_rawgeti(L, record, at + 1); // base + 2: its metatable, or false
        lua_rawgeti(L, record, at + 2); // base + 3: its entry count
        const int mt = base + 2;
        const int count = static_cast<int>(lua_tointeger(L, base + 3));
        const int first = at + 3;
        at = first + 2 * count;

        // Unchanged: the same metatable, and the same entries, at once seen
        // in the same traversal order (a table nobody wrote to is traversed
        // alike), else looked up one by one (one that grew and shrank again
        // may be traversed otherwise).
        const bool sameMetatable =
            lua_getmetatable(L, t) ? lua_rawequal(L, -1, mt) != 0 : !lua_toboolean(L, mt);
        lua_settop(L, base + 3);
        bool sameEntries = true;
        int seen = 0;
        lua_pushnil(L);
        while (lua_next(L, t) != 0) {
            if (seen == count) {
                sameEntries = false;
                break;
            }
            lua_rawgeti(L, record, first + 2 * seen);
            lua_rawgeti(L, record, first + 2 * seen + 1);
            sameEntries = sameValue(L, -4, -2) && sameValue(L, -3, -1);
            lua_pop(L, 3);
            ++seen;
            if (!sameEntries) {
                break;
            }
        }
        lua_settop(L, base + 3);
        sameEntries = (sameEntries && seen == count) || sameContent(L, t, record, first, count);
        if (sameMetatable && sameEntries) {
            continue;
        }
        differed = true;
        if (onlyCompare) {
            continue;
        }
        // Put back: every entry cleared (clearing is allowed while
        // traversing), the recorded ones set, the metatable set.
        lua_pushnil(L);
        while (lua_next(L, t) != 0) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, t);
        }
        for (int i = 0; i < count; ++i) {
            lua_rawgeti(L, record, first + 2 * i);
            lua_rawgeti(L, record, first + 2 * i + 1);
            lua_rawset(L, t);
        }
        if (lua_toboolean(L, mt)) {
            lua_pushvalue(L, mt);
        } else {
            lua_pushnil(L);
        }
        lua_setmetatable(L, t);
    }
}

// Loads every embedded module that is not loaded yet. One whose loading fails,
// or changes anything of the restored tables but its own entry of
// package.loaded, is left unloaded and what it changed there is put back: it
// is loaded by the descriptions that ask for it, as in a new interpreter.
void loadEmbeddedModules(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    const int loaded = lua_gettop(L);
    if (!lua_istable(L, loaded)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, loaded, LUA_LOADLIBNAME);
    lua_getfield(L, -1, "preload");
    const int preload = lua_gettop(L);
    // The names first, so that the walk stays clear of what loading does.
    lua_newtable(L);
    const int names = lua_gettop(L);
    int count = 0;
    if (lua_istable(L, preload)) {
        lua_pushnil(L);
        while (lua_next(L, preload) != 0) {
            lua_pop(L, 1);
            if (lua_type(L, -1) == LUA_TSTRING) {
                lua_pushvalue(L, -1);
                lua_rawseti(L, names, ++count);
            }
        }
    }
    for (int i = 1; i <= count; ++i) {
        lua_settop(L, names);
        lua_rawgeti(L, names, i); // names + 1: the module name
        const int name = names + 1;
        lua_pushvalue(L, name);
        lua_rawget(L, loaded);
        const bool present = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        if (present) {
            continue;
        }
        pushRecord(L); // names + 2: the state before
        const int before = names + 2;
        lua_getglobal(L, "require");
        lua_pushvalue(L, name);
        if (lua_pcall(L, 1, 1, 0) != 0) {
            lua_settop(L, before);
            restoreRecord(L, before, false);
            continue;
        }
        // names + 3: the module. Kept only when nothing else changed.
        lua_pushvalue(L, name);
        lua_pushnil(L);
        lua_rawset(L, loaded);
        if (restoreRecord(L, before, true)) {
            restoreRecord(L, before, false);
        } else {
            lua_pushvalue(L, name);
            lua_pushvalue(L, names + 3);
            lua_rawset(L, loaded);
        }
    }
    lua_settop(L, loaded - 1);
}

} // namespace

extern "C" int qvxlatorlua_captureBaseline(lua_State* L) {
    lua_settop(L, 0);
    loadEmbeddedModules(L);
    // In the registry before it is filled, so that it is part of what it records.
    lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<char*>(&kBaselineKey));
    lua_pushvalue(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    fillRecord(L, 1);
    lua_settop(L, 0);
    return 0;
}

extern "C" int qvxlatorlua_restoreBaseline(lua_State* L) {
    lua_settop(L, 0);
    lua_pushlightuserdata(L, const_cast<char*>(&kBaselineKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, 1)) {
        restoreRecord(L, 1, false);
    }
    lua_settop(L, 0);
    return 0;
}

bool qvxlatorlua_hasBaseline(lua_State* L) noexcept {
    lua_pushlightuserdata(L, const_cast<char*>(&kBaselineKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool recorded = lua_istable(L, -1) != 0;
    lua_pop(L, 1);
    return recorded;
}
