// Values crossing between C++ and Lua: numbers, strings, booleans, none, containers, references.
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "Fixtures.h"

using namespace fixtures;
using luabind::Any;
using luabind::LuaFunction;
using luabind::LuaRef;
using luabind::LuaTable;

namespace {
// The small functions here mostly hand back their argument, so one call from Lua tests the
// conversion of both the parameter and the result.
int32_t Int32(int32_t v) { return v; }
uint8_t Byte(uint8_t v) { return v; }
float Float(float v) { return v; }
double Half(double v) { return v / 2; }
bool Not(bool v) { return !v; }
std::string Upper(std::string s) {
    // std::toupper is undefined for negative values other than EOF, so a char is first made
    // unsigned. The loop goes by length, so a zero byte inside the string doesn't stop it.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
int OrDefault(std::optional<int> v) { return v.value_or(-1); }
std::vector<int> Doubled(const std::vector<int>& v) {
    std::vector<int> out;
    for (int x : v) out.push_back(2 * x);
    return out;
}
std::map<std::string, int> Lengths(const std::vector<std::string>& words) {
    std::map<std::string, int> out;
    for (auto& w : words) out[w] = static_cast<int>(w.size());
    return out;
}
// A tuple reaches Lua as separate results, not as a table: Pair() gives 4 and "four".
std::tuple<int, std::string> Pair() { return {4, "four"}; }
std::string TypeOfAny(const Any& a) {
    if (a.IsNil()) return "nil";
    // Integers are tested before numbers, so 1 is reported as "int" and 1.5 falls through to
    // "number". A table matches none of the tests and ends as "ref".
    if (a.IsBool()) return "bool";
    if (a.IsInteger()) return "int";
    if (a.IsNumber()) return "number";
    if (a.IsString()) return "string";
    return "ref";
}
// A null C string must arrive in Lua as nil.
const char* Nothing() { return nullptr; }
} // namespace

class Conversions : public LuaTest {
protected:
    // The base SetUp binds the engine types first, among them the math types behind the Vector3
    // call in the last test. The names given here are also the ones that argument errors quote, as
    // in "bad argument #1 to 'Int32'".
    void SetUp() override {
        LuaTest::SetUp();
        lua.Function<&Int32>("Int32")
            .Function<&Byte>("Byte")
            .Function<&Float>("Float")
            .Function<&Half>("Half")
            .Function<&Not>("Not")
            .Function<&Upper>("Upper")
            .Function<&OrDefault>("OrDefault")
            .Function<&Doubled>("Doubled")
            .Function<&Lengths>("Lengths")
            .Function<&Pair>("Pair")
            .Function<&TypeOfAny>("TypeOfAny")
            .Function<&Nothing>("Nothing");
    }
};

TEST_F(Conversions, NumbersKeepTheirKind) {
    EXPECT_EQ(Eval<std::string>("return math.type(Int32(7))"), "integer");
    // The C++ type decides the Lua kind: the integer 7 goes through a float parameter and result
    // and comes back as 7.0.
    EXPECT_EQ(Eval<std::string>("return math.type(Float(7))"), "float");
    EXPECT_EQ(Eval<int>("return Int32(6.0)"), 6);      // an integral float is an integer
    // Truncation goes toward zero. Rounding down would give -7.
    EXPECT_EQ(Eval<int>("return Int32(-6.75)"), -6);   // a fraction is truncated
    EXPECT_EQ(Eval<int>("return Int32('12')"), 12);    // numeric strings convert, as in Lua
    EXPECT_FLOAT_EQ(Eval<float>("return Float(0.1)"), 0.1f);
    EXPECT_DOUBLE_EQ(Eval<double>("return Half(3)"), 1.5);
    EXPECT_EQ(Eval<int>("return Byte(255)"), 255);
}

// Each row expects an error where a plain C++ cast would give a wrong or undefined value. 2^40 is
// a whole number but doesn't fit 32 bits, and -1 must not wrap to 255 in a byte. The "test:1:"
// prefix comes from the chunk name "=test" used by ErrorOf, as Lua shows a name after "="
// unchanged.
TEST_F(Conversions, BadNumbersAreArgumentErrors) {
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"Int32('x')", "test:1: bad argument #1 to 'Int32' (number expected, got string)"},
        {"Int32()", "test:1: bad argument #1 to 'Int32' (number expected, got no value)"},
        {"Int32(2^40)", "test:1: bad argument #1 to 'Int32' (number out of range)"},
        {"Byte(-1)", "test:1: bad argument #1 to 'Byte' (number out of range)"},
        {"Int32(math.huge)", "test:1: bad argument #1 to 'Int32' (number has no integer representation)"},
        {"Float({})", "test:1: bad argument #1 to 'Float' (number expected, got table)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.code), c.message) << c.code;
}

TEST_F(Conversions, StringsBooleansAndNone) {
    EXPECT_EQ(Eval<std::string>("return Upper('abc')"), "ABC");
    EXPECT_EQ(Eval<std::string>("return Upper(12)"), "12");
    // The doubled backslash passes the escape on to Lua, which makes the zero byte. The expected
    // string needs its length of 3 to include that byte.
    EXPECT_EQ(Eval<std::string>("return Upper('a\\0b')"), std::string("A\0B", 3));
    EXPECT_EQ(ErrorOf("Upper(nil)"), "test:1: bad argument #1 to 'Upper' (string expected, got nil)");
    EXPECT_TRUE(Eval<bool>("return Not(nil)"));
    EXPECT_FALSE(Eval<bool>("return Not(0)"));  // any value but nil and false is true
    EXPECT_EQ(Eval<int>("return OrDefault()"), -1);
    EXPECT_EQ(Eval<int>("return OrDefault(nil)"), -1);
    EXPECT_EQ(Eval<int>("return OrDefault(5)"), 5);
    EXPECT_TRUE(Eval<bool>("return Nothing() == nil"));
}

TEST_F(Conversions, ArraysListsAndMaps) {
    EXPECT_EQ(Eval<std::string>("return table.concat(Doubled({1, 2, 3}), ',')"), "2,4,6");
    EXPECT_EQ(Eval<int>("return #Doubled({})"), 0);
    // Packs two results into one number: 'a' has length 1 and 'abc' length 3, so 1 * 10 + 3 is 13.
    EXPECT_EQ(Eval<int>("local m = Lengths({'a', 'abc'}) return m.a * 10 + m.abc"), 13);
    // The element number counts from 1, as Lua does, so the 'x' is element 2.
    EXPECT_EQ(ErrorOf("Doubled({1, 'x'})"), "test:1: bad argument #1 to 'Doubled' (element 2: number expected, got string)");
    auto v = lua.DoString("return {10, 20, 30}")[0].As<std::vector<int>>();
    EXPECT_EQ(v, (std::vector<int>{10, 20, 30}));
}

TEST_F(Conversions, SeveralResultsAndAnyValues) {
    EXPECT_EQ(Eval<std::string>("local n, s = Pair() return s .. n"), "four4");
    EXPECT_EQ(Eval<std::string>("return TypeOfAny(nil) .. TypeOfAny(true) .. TypeOfAny(1) .. TypeOfAny(1.5) .. "
                                "TypeOfAny('s') .. TypeOfAny({})"),
              "nilboolintnumberstringref");
    EXPECT_EQ(Any(-2.75).As<int64_t>(), -2);
    // A double to int64_t cast is undefined outside the target's range, so these must throw.
    // 9223372036854775808.0 is 2^63, just one more than INT64_MAX, and a check against INT64_MAX
    // converted to double would have to exclude equality to catch it.
    for (double d : {std::nan(""), HUGE_VAL, -HUGE_VAL, 9223372036854775808.0, -1e19})
        EXPECT_THROW(Any(d).As<int64_t>(), luabind::LuaError) << d;
}

TEST_F(Conversions, ChunksReturnEveryResultAndRunInAnEnvironment) {
    auto r = lua.DoString("return 1, 'two', nil, {}", "chunk");
    // The nil in third place counts as a result and doesn't end the list.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].As<int>(), 1);
    EXPECT_EQ(r[1].As<std::string>(), "two");
    EXPECT_TRUE(r[2].IsNil());
    EXPECT_TRUE(r[3].IsTable());

    LuaTable env = lua.NewTable();
    env.Set("x", 41);
    // Both uses of x resolve in env, so 41 becomes 42 there. The check on Globals() shows that the
    // assignment didn't leak out.
    EXPECT_EQ(lua.DoString("x = x + 1 return x", "env", env)[0].As<int>(), 42);
    EXPECT_EQ(env.Get<int>("x"), 42);
    EXPECT_TRUE(lua.Globals().GetRef("x").IsNil());

    try {
        lua.DoString("local = 1", "bad");
        // Reached only if the broken chunk loads without an error, which would otherwise pass
        // unnoticed.
        FAIL();
    } catch (const luabind::LuaError& e) {
        // The name "bad" has no leading "=", so Lua shows it in its [string "..."] form.
        EXPECT_NE(std::string(e.what()).find("[string \"bad\"]:1:"), std::string::npos) << e.what();
    }
}

TEST_F(Conversions, TablesByPathKeysAndPairs) {
    lua.DoString("ScenesType = { TownScenes = 3, Nested = { Deep = 'yes' } } Ids = { [5] = 'a', [2] = 'b', x = 1 }");
    EXPECT_EQ(lua.GetPath("ScenesType.TownScenes").As<int>(), 3);
    EXPECT_EQ(lua.GetPath("ScenesType.Nested.Deep").As<std::string>(), "yes");
    // A missing step in the middle of a path gives nil, where the same expression in Lua would
    // raise an error for indexing nil.
    EXPECT_TRUE(lua.GetPath("ScenesType.Missing.Deep").IsNil());
    EXPECT_TRUE(lua.GetPath("Nope").IsNil());
    EXPECT_THROW(lua.Get<int>("Ids.x"), luabind::LuaError);  // a global by name, no paths: nil is no int
    LuaTable ids = lua.Get<LuaTable>("Ids");
    auto keys = ids.IntegerKeys();
    // Lua visits table keys in no fixed order, so the lists are sorted before they are compared.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int64_t>{2, 5}));
    EXPECT_EQ(ids.Keys().size(), 3u);
    auto pairs = ids.StringPairs();
    std::sort(pairs.begin(), pairs.end());
    // Numbers become text on both sides of a pair: key 5 turns into "5" and the value 1 into "1".
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"2", "b"}, {"5", "a"}, {"x", "1"}}));
    EXPECT_EQ(ids.Get<std::optional<int>>("x"), 1);
    EXPECT_EQ(ids.Get<std::optional<int>>(5), std::nullopt);  // a string does not convert
    // The same string that gives an empty optional above throws when a plain int is asked for.
    EXPECT_THROW(ids.Get<int>(5), luabind::LuaError);
}

TEST_F(Conversions, HostCallsLuaFunctionsWithArgumentsInOrder) {
    // select('#', ...) counts nil arguments too, which the length of a table wouldn't do reliably.
    // The extra parentheses around select keep one value of the rest of the list.
    lua.DoString("function Join(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end "
                 "return table.concat(t, ','), select('#', ...) end");
    LuaFunction join = lua.Get<LuaFunction>("Join");
    // Join returns two values, and asking for a single type takes the first. The tuple in the next
    // call receives both.
    EXPECT_EQ(join.Call<std::string>(1, 2.5f, "s", true), "1,2.5,s,true");
    auto [text, count] = join.Call<std::tuple<std::string, int>>(7);
    EXPECT_EQ(text, "7");
    EXPECT_EQ(count, 1);
    // Any() stands for nil in the middle of the arguments and must keep its place, so the count is
    // 4.
    auto all = join.CallArray({Any(1), Any(), Any("x"), Any(false)});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].As<std::string>(), "1,nil,x,false");
    EXPECT_EQ(all[1].As<int>(), 4);
}

TEST_F(Conversions, LoadersAndBuiltinModules) {
    std::vector<std::string> asked;
    // The loader returns the source text of a module, or nullopt when it doesn't know the name. It
    // holds asked by reference, so it must not be called after this test body ends.
    lua.AddLoader([&](std::string& name) -> std::optional<std::string> {
        asked.push_back(name);
        // A module chunk gets its own name as the first vararg, so name = ... stores "Game/Util".
        if (name == "Game/Util") return std::string("return { answer = 42, name = ... }");
        if (name == "Game/Broken") return std::string("return {");
        return std::nullopt;
    });
    // Static so that the lambda below can use it without a capture, which keeps the lambda
    // convertible to a plain C function pointer.
    static int opened = 0;
    lua.AddBuiltinModule("native", [](lua_State* L) {
        ++opened;
        lua_newtable(L);
        lua_pushinteger(L, 9);
        lua_setfield(L, -2, "nine");
        // Tells Lua that one value, the table on top of the stack, is the result.
        return 1;
    });
    EXPECT_EQ(Eval<int>("return require('Game/Util').answer"), 42);
    EXPECT_EQ(Eval<std::string>("return require('Game/Util').name"), "Game/Util");
    // Two require calls asked the loader once, because Lua keeps the loaded module.
    EXPECT_EQ(asked, std::vector<std::string>{"Game/Util"});  // loaded once
    EXPECT_EQ(Eval<int>("return require('native').nine + require('native').nine"), 18);
    EXPECT_EQ(opened, 1);
    std::string missing = ErrorOf("require('Game/Missing')");
    EXPECT_NE(missing.find("module 'Game/Missing' not found"), std::string::npos) << missing;
    EXPECT_NE(ErrorOf("require('Game/Broken')").find("error loading module 'Game/Broken'"), std::string::npos);
}

// LPeg's open function has C linkage, so this declaration needs extern "C" for the linker to find
// it.
extern "C" int luaopen_lpeg(lua_State* L);

// The LPeg library is compiled as C against the same headers; its errors unwind through it.
TEST_F(Conversions, LPegRunsOnThisBuildOfLua) {
    lua.AddBuiltinModule("lpeg", &luaopen_lpeg);
    // A pattern without captures returns the position after the match: three digits are consumed,
    // so the result is 4.
    EXPECT_EQ(Eval<int>("local lpeg = require 'lpeg' return lpeg.match(lpeg.R('09')^1, '123abc')"), 4);
    // lpeg.P reads a table as a grammar, and an empty one has no initial rule, so the C library
    // raises an error for pcall to catch.
    std::string m = Eval<std::string>("local lpeg = require 'lpeg' local ok, m = pcall(lpeg.P, {}) return m");
    EXPECT_NE(m.find("grammar"), std::string::npos) << m;
    EXPECT_EQ(Eval<int>("return require('lpeg').match(require('lpeg').P'a', 'a')"), 2);
}

// Is answers by the requested type: nil is a valid optional<int> but not an int, and a Vector3
// doesn't pass for a Vector2.
TEST_F(Conversions, ReferencesTellWhatTheyHold) {
    auto r = lua.DoString("return 1, 'x', Vector3(1, 2, 3), nil");
    EXPECT_TRUE(r[0].Is<int>());
    EXPECT_FALSE(r[1].Is<int>());
    EXPECT_TRUE(r[2].Is<engine::Vector3>());
    EXPECT_FALSE(r[2].Is<engine::Vector2>());
    EXPECT_TRUE(r[3].Is<std::optional<int>>());
    EXPECT_FALSE(r[3].Is<int>());
}
