// The "stdint" module: 64-bit integers for the translator scripts.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include "support/xlator/luaHost.h"

namespace {

// A Lua error message: position prefix, then the text.
MATCHER_P(HasError, text, "") {
    // The size check runs before the subtraction, which would wrap around for a message shorter
    // than the text. Only the start and the end are compared, so the chunk name and line that Lua
    // puts between them do not matter.
    return arg.rfind("error: ", 0) == 0 && arg.size() >= std::string(text).size() &&
           arg.compare(arg.size() - std::string(text).size(), std::string::npos, text) == 0;
}

// Runs a chunk in an interpreter that has the base library and "stdint" as a
// global; returns its first result as text, or "error: <message>".
class StdintLua : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        // The protected call turns a Lua error raised while the libraries load into a nonzero
        // result instead of a panic that ends the process.
        ASSERT_EQ(lua_cpcall(L, open, nullptr), 0);
    }
    void TearDown() override { lua_close(L); }

    static int open(lua_State* L) {
        lua_pushcfunction(L, luaopen_base);
        lua_call(L, 0, 0);
        lua_pushcfunction(L, qvxlatorlua_openStdint);
        lua_call(L, 0, 1);
        lua_setglobal(L, "stdint");
        return 0;
    }

    // Loading and calling both leave their error message on top of the stack, so one branch serves
    // syntax errors and runtime errors alike. Each path pops what it read, which keeps the stack
    // level between calls.
    std::string run(const std::string& chunk) {
        if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string message = "error: ";
            message += lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        const char* text = lua_tostring(L, -1);
        // The text belongs to Lua and must be copied before the pop. Values that are neither
        // string nor number yield their type name, which is why the chunks wrap booleans and
        // 64-bit values in tostring.
        std::string result = text != nullptr ? text : lua_typename(L, lua_type(L, -1));
        lua_pop(L, 1);
        return result;
    }

    lua_State* L = nullptr;
};

// Limits are given as strings because a Lua number is a double and cannot hold them exactly. The
// product case stays in range until the end: 2^32 * (2^32 - 1) + (2^32 - 1) = 2^64 - 1.
TEST_F(StdintLua, PrintsDecimalAndHexadecimal) {
    const struct {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"return tostring(stdint.u64('18446744073709551615'))", "18446744073709551615"},
        {"return stdint.u64('18446744073709551615'):hexstring()", "ffffffffffffffff"},
        {"return tostring(stdint.i64('-9223372036854775808'))", "-9223372036854775808"},
        {"return stdint.i64(-1):hexstring()", "ffffffffffffffff"},
        {"return tostring(stdint.i64('0x10'))", "16"},
        {"return tostring(stdint.u64(3.9))", "3"},
        {"return tostring(stdint.i64(-3.9))", "-3"},
        {"return tostring(stdint.u64())", "0"},
        {"return tostring(stdint.u64(1, 2))", "0"},
        {"return tostring(stdint.u64(4294967296) * 4294967295 + 4294967295)",
         "18446744073709551615"},
        {"return tostring(stdint.u64(0) - 1)", "18446744073709551615"},
        {"return tostring(-stdint.i64(5))", "-5"},
        {"return tostring(stdint.i64(7) % 4)", "3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.chunk), c.expected) << c.chunk;
    }
}

TEST_F(StdintLua, SignedAndUnsignedOrderAndDivisionDiffer) {
    // The same bits: -1 as i64, 2^64 - 1 as u64.
    EXPECT_EQ(run("return tostring(stdint.i64(-1) < stdint.i64(0))"), "true");
    EXPECT_EQ(run("return tostring(stdint.u64(0) - 1 < stdint.u64(0))"), "false");
    EXPECT_EQ(run("return tostring(stdint.u64(0) < stdint.u64(0) - 1)"), "true");
    EXPECT_EQ(run("return tostring(stdint.i64(-7) / 2)"), "-3");
    // 2^64 - 7 is 18446744073709551609; half of it, rounded down, is the expected value. The
    // signed case above rounds toward zero, -3.5 to -3.
    EXPECT_EQ(run("return tostring((stdint.u64(0) - 7) / 2)"), "9223372036854775804");
    EXPECT_EQ(run("return tostring(stdint.u64(5) == stdint.u64(5))"), "true");
    // Comparing mixed types yields false without an error, while adding them raises one.
    EXPECT_EQ(run("return tostring(stdint.u64(5) == stdint.i64(5))"), "false");
    EXPECT_EQ(run("return tostring(stdint.i64(-2) <= stdint.i64(-2))"), "true");
}

TEST_F(StdintLua, RefusesWhatIsNotANumber) {
    EXPECT_THAT(run("return stdint.u64({})"),
                HasError("u64 constructor arg must be a number or a string"));
    EXPECT_THAT(run("return stdint.i64(true)"),
                HasError("i64 constructor arg must be a number or a string"));
    EXPECT_THAT(run("return stdint.u64('abc')"),
                HasError("Unable to parse a number out of \"abc\""));
    // This is 2^64, one past the largest u64: it is refused, neither wrapped to 0 nor clamped.
    EXPECT_THAT(run("return stdint.u64('18446744073709551616')"),
                HasError("Unable to parse a number out of \"18446744073709551616\""));
    EXPECT_THAT(run("return stdint.u64(1) + stdint.i64(1)"),
                HasError("Can't get a u64 from argument"));
    EXPECT_THAT(run("return stdint.i64(1) + 'x'"), HasError("Can't get a i64 from argument"));
    EXPECT_THAT(run("return stdint.u64(1) / 0"), HasError("u64 division by zero"));
}

} // namespace
