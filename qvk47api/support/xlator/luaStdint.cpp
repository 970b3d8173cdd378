// The "stdint" module of the translator interpreter: 64-bit integers that Lua 5.1
// numbers (doubles) cannot hold exactly. Values are full userdata of 8 bytes with
// the metatable "u64" (unsigned) or "i64" (signed).
//
// Everything here runs inside Lua calls that may raise Lua errors (longjmp), so
// no object with a destructor lives in these functions.
#include "support/xlator/luaHost.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

namespace {

struct Kind {
    const char* metatable; // "u64" or "i64"
    bool isSigned;
};

constexpr Kind kU64{"u64", false};
constexpr Kind kI64{"i64", true};

uint64_t* pushValue(lua_State* L, const Kind& kind, uint64_t bits) {
    auto* p = static_cast<uint64_t*>(lua_newuserdata(L, sizeof(uint64_t)));
    *p = bits;
    luaL_getmetatable(L, kind.metatable);
    lua_setmetatable(L, -2);
    return p;
}

// Truncates a Lua number toward zero into the kind's range (saturating; NaN is 0).
uint64_t bitsFromNumber(const Kind& kind, lua_Number n) {
    if (std::isnan(n)) {
        return 0;
    }
    n = std::trunc(n);
    if (kind.isSigned || n < 0) {
        // Negative numbers wrap like a C conversion through a signed value.
        return static_cast<uint64_t>(qvxlatorlua_toInt64(n));
    }
    if (n >= 18446744073709551616.0) {
        return UINT64_MAX;
    }
    return static_cast<uint64_t>(n);
}

// The operand at idx as bits of this kind: a number, or a value of the same kind.
uint64_t checkOperand(lua_State* L, int idx, const Kind& kind) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
        return bitsFromNumber(kind, lua_tonumber(L, idx));
    }
    void* p = lua_touserdata(L, idx);
    if (p != nullptr && lua_getmetatable(L, idx)) {
        luaL_getmetatable(L, kind.metatable);
        const bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        if (same) {
            return *static_cast<uint64_t*>(p);
        }
    }
    return luaL_error(L, kind.isSigned ? "Can't get a i64 from argument"
                                       : "Can't get a u64 from argument");
}

// Kind of the value among the two operands of a binary metamethod.
const Kind& kindOf(lua_State* L) {
    for (int idx = 1; idx <= 2; ++idx) {
        if (lua_type(L, idx) == LUA_TUSERDATA && lua_getmetatable(L, idx)) {
            luaL_getmetatable(L, kU64.metatable);
            const bool isU64 = lua_rawequal(L, -1, -2) != 0;
            lua_pop(L, 2);
            return isU64 ? kU64 : kI64;
        }
    }
    return kU64;
}

int construct(lua_State* L, const Kind& kind) {
    if (lua_gettop(L) != 1) {
        pushValue(L, kind, 0);
        return 1;
    }
    if (lua_type(L, 1) == LUA_TNUMBER) {
        pushValue(L, kind, bitsFromNumber(kind, lua_tonumber(L, 1)));
        return 1;
    }
    if (lua_type(L, 1) != LUA_TSTRING) {
        return luaL_error(L, kind.isSigned ? "i64 constructor arg must be a number or a string"
                                           : "u64 constructor arg must be a number or a string");
    }
    const char* text = lua_tostring(L, 1);
    // "%li" reads decimal, 0x hexadecimal and 0 octal; "%lu" decimal only (a
    // leading '-' wraps). Out-of-range text is refused rather than clamped.
    errno = 0;
    char* end = nullptr;
    const uint64_t bits = kind.isSigned ? static_cast<uint64_t>(std::strtoll(text, &end, 0))
                                        : static_cast<uint64_t>(std::strtoull(text, &end, 10));
    const bool converted = end != text && errno == 0;
    if (!converted) {
        return luaL_error(L, "Unable to parse a number out of \"%s\"", text);
    }
    pushValue(L, kind, bits);
    return 1;
}

int newU64(lua_State* L) {
    return construct(L, kU64);
}
int newI64(lua_State* L) {
    return construct(L, kI64);
}

int toString(lua_State* L) {
    const Kind& kind = kindOf(L);
    const uint64_t bits = checkOperand(L, 1, kind);
    char text[32];
    const int n = kind.isSigned
                      ? std::snprintf(text, sizeof text, "%" PRIi64, static_cast<int64_t>(bits))
                      : std::snprintf(text, sizeof text, "%" PRIu64, bits);
    if (n < 0 || n >= static_cast<int>(sizeof text)) {
        return luaL_error(L, kind.isSigned ? "Failed to convert i64 to string"
                                           : "Failed to convert u64 to string");
    }
    lua_pushlstring(L, text, static_cast<size_t>(n));
    return 1;
}

int hexString(lua_State* L) {
    const Kind& kind = kindOf(L);
    const uint64_t bits = checkOperand(L, 1, kind);
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%" PRIx64, bits);
    if (n < 0 || n >= static_cast<int>(sizeof text)) {
        return luaL_error(L, kind.isSigned ? "Failed to print hex value of i64"
                                           : "Failed to print hex value of u64");
    }
    lua_pushlstring(L, text, static_cast<size_t>(n));
    return 1;
}

// Arithmetic wraps modulo 2^64 in both kinds (done on the unsigned bits).
enum class Op { add, sub, mul, div, mod };

int arith(lua_State* L, Op op) {
    const Kind& kind = kindOf(L);
    const uint64_t a = checkOperand(L, 1, kind);
    const uint64_t b = checkOperand(L, 2, kind);
    uint64_t r = 0;
    switch (op) {
    case Op::add:
        r = a + b;
        break;
    case Op::sub:
        r = a - b;
        break;
    case Op::mul:
        r = a * b;
        break;
    case Op::div:
    case Op::mod:
        if (b == 0) {
            return luaL_error(L, "%s division by zero", kind.metatable);
        }
        if (kind.isSigned) {
            const auto sa = static_cast<int64_t>(a);
            const auto sb = static_cast<int64_t>(b);
            if (sa == INT64_MIN && sb == -1) {
                // The one quotient that overflows: wraps to itself, remainder 0.
                r = op == Op::div ? a : 0;
            } else {
                r = static_cast<uint64_t>(op == Op::div ? sa / sb : sa % sb);
            }
        } else {
            r = op == Op::div ? a / b : a % b;
        }
        break;
    }
    pushValue(L, kind, r);
    return 1;
}

int add(lua_State* L) {
    return arith(L, Op::add);
}
int sub(lua_State* L) {
    return arith(L, Op::sub);
}
int mul(lua_State* L) {
    return arith(L, Op::mul);
}
int div(lua_State* L) {
    return arith(L, Op::div);
}
int mod(lua_State* L) {
    return arith(L, Op::mod);
}

int unm(lua_State* L) {
    const Kind& kind = kindOf(L);
    const uint64_t a = checkOperand(L, 1, kind);
    pushValue(L, kind, 0 - a);
    return 1;
}

int eq(lua_State* L) {
    const Kind& kind = kindOf(L);
    lua_pushboolean(L, checkOperand(L, 1, kind) == checkOperand(L, 2, kind));
    return 1;
}

int lt(lua_State* L) {
    const Kind& kind = kindOf(L);
    const uint64_t a = checkOperand(L, 1, kind);
    const uint64_t b = checkOperand(L, 2, kind);
    lua_pushboolean(L, kind.isSigned ? static_cast<int64_t>(a) < static_cast<int64_t>(b) : a < b);
    return 1;
}

const luaL_Reg kMetamethods[] = {
    {"__tostring", toString}, {"__add", add}, {"__sub", sub}, {"__mul", mul}, {"__div", div},
    {"__mod", mod},           {"__unm", unm}, {"__eq", eq},   {"__lt", lt},   {nullptr, nullptr},
};

void createMetatable(lua_State* L, const Kind& kind) {
    luaL_newmetatable(L, kind.metatable);
    luaL_register(L, nullptr, kMetamethods);
    lua_newtable(L);
    lua_pushcfunction(L, hexString);
    lua_setfield(L, -2, "hexstring");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

} // namespace

int64_t qvxlatorlua_toInt64(double n) {
    if (std::isnan(n)) {
        return 0;
    }
    if (n <= -9223372036854775808.0) {
        return INT64_MIN;
    }
    if (n >= 9223372036854775808.0) {
        return INT64_MAX;
    }
    return static_cast<int64_t>(n);
}

int qvxlatorlua_openStdint(lua_State* L) {
    createMetatable(L, kU64);
    createMetatable(L, kI64);
    lua_newtable(L);
    lua_pushcfunction(L, newU64);
    lua_setfield(L, -2, "u64");
    lua_pushcfunction(L, newI64);
    lua_setfield(L, -2, "i64");
    return 1;
}
