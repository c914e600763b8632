/*
 * Runs one Lua script that loads lpeg and checks it with Lua asserts: a failed match gives nil,
 * "4,8,15" becomes a three-element table because of the trailing -1 that demands end of input, and
 * a library error is caught by pcall.
 */
#include "LuaFixture.h"

namespace {

using LpegModuleTest = LuaFixture;

TEST_F(LpegModuleTest, MatchesPatternsAndGrammars) {
    EXPECT_TRUE(Runs(R"lua(
        local lpeg = require "lpeg"
        local digits = lpeg.C(lpeg.R("09") ^ 1)
        assert(digits:match("123abc") == "123")
        assert(digits:match("abc") == nil)
        -- comma-separated list of numbers into a table
        local number = lpeg.R("09") ^ 1 / tonumber
        local list = lpeg.Ct(number * ("," * number) ^ 0) * -1
        local t = list:match("4,8,15")
        assert(#t == 3 and t[1] == 4 and t[3] == 15)
        assert(list:match("4,,8") == nil)
        -- an error raised inside the library reaches the script as a Lua error
        local ok, message = pcall(lpeg.R, "abc")
        assert(not ok and message:find("range must have two characters"), message)
    )lua"));
}

} // namespace
