/*
 * Checks the rapidjson module by running short Lua chunks and comparing the returned text or
 * message byte for byte. The fixture puts the module in the global json before each test, and
 * decode, encode, load and dump are then called from Lua as a script would. A kind mark in a
 * table's metatable and the json.null sentinel carry what plain Lua tables cannot express, so many
 * checks go through both directions. Bad input text and file trouble give nil and a message, while
 * values that cannot be encoded raise an error.
 */
#include "LuaFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Makes the module available to each test as the global json, so the chunks need no require of
// their own.
class JsonModuleTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        // A fatal failure during set-up keeps the test body from running, so a module that does
        // not load is reported once here.
        ASSERT_TRUE(Runs("json = require 'rapidjson'"));
    }
};

// value and options are pasted into a chunk as source text. A backslash in them is therefore read
// twice, first by C++ and then by Lua.
struct EncodeCase {
    const char* value;   // Lua expression
    const char* options; // Lua expression
    const char* expected;
};

TEST_F(JsonModuleTest, OpensOnFirstRequireAndOnlyOnce) {
    // A separate state is needed because the fixture has already required the module in its own.
    // Closing the state frees its stack too, so the pushed values are not popped.
    lua_State* fresh = luaL_newstate();
    luaL_openlibs(fresh);
    luamodules::PreloadNativeModules(fresh);
    lua_getglobal(fresh, "package");
    lua_getfield(fresh, -1, "loaded");
    EXPECT_EQ(lua_getfield(fresh, -1, "rapidjson"), LUA_TNIL);
    lua_close(fresh);
    // The second require returns the very table stored in json, which holds only if the opening
    // function is not run again.
    EXPECT_TRUE(Runs("assert(require 'rapidjson' == json); assert(json._NAME == 'rapidjson')"));
}

TEST_F(JsonModuleTest, DecodesNestedValuesWithKindsAndNull) {
    // json.null fills the sixth place of the array. A plain nil there would leave no element and
    // make the length 5. The kind mark is what tells {} from [] once both have become empty
    // tables.
    EXPECT_TRUE(Runs(R"lua(
        local v = assert(json.decode('{"a":[1,2.5,"x",true,false,null],"b":{"c":{}},"d":[]}'))
        assert(math.type(v.a[1]) == "integer" and v.a[1] == 1)
        assert(math.type(v.a[2]) == "float" and v.a[2] == 2.5)
        assert(v.a[3] == "x" and v.a[4] == true and v.a[5] == false)
        assert(v.a[6] == json.null and #v.a == 6)
        assert(getmetatable(v).__jsontype == "object")
        assert(getmetatable(v.a).__jsontype == "array")
        assert(getmetatable(v.b.c).__jsontype == "object" and next(v.b.c) == nil)
        assert(getmetatable(v.d).__jsontype == "array" and next(v.d) == nil)
        assert(json.decode("null") == json.null)
        assert(json.decode("  7 ") == 7)
    )lua"));
    // Decoded empty containers keep their kind when encoded again.
    EXPECT_EQ(Result(R"(return json.encode(json.decode('{"a":[1,2.5,"x",true,false,null],"b":{"c":{}},"d":[]}'), {sort_keys = true}))"),
              R"({"a":[1,2.5,"x",true,false,null],"b":{"c":{}},"d":[]})");
}

// Unmarked tables become arrays only when their keys are exactly 1 to n; a gap, a zero or a named
// key makes an object. An unmarked empty table gives {}. Rows with several keys sort them, since
// Lua's own order is not fixed; sorting compares keys as text, so "10" comes before "2" and "K"
// before "k".
TEST_F(JsonModuleTest, EncodesExactly) {
    const EncodeCase cases[] = {
        {"{1, 2, 3}", "nil", "[1,2,3]"},
        {"{}", "nil", "{}"},
        {"json.array()", "nil", "[]"},
        {"json.object({1, 2})", "{sort_keys = true}", R"({"1":1,"2":2})"},
        {"json.array({1, 2, x = 3})", "nil", "[1,2]"},
        {"{[1] = 1, [3] = 3}", "{sort_keys = true}", R"({"1":1,"3":3})"},
        {"{[0] = 'z'}", "nil", R"({"0":"z"})"},
        {"{1, x = 2}", "{sort_keys = true}", R"({"1":1,"x":2})"},
        {"{[1.5] = true}", "nil", R"({"1.5":true})"},
        {"{json.null, 3}", "nil", "[null,3]"},
        {"{a = json.null}", "nil", R"({"a":null})"},
        {"json.null", "nil", "null"},
        {"nil", "nil", "null"},
        {"{b = 1, a = {2, 3}, c = {}}", "{sort_keys = true}", R"({"a":[2,3],"b":1,"c":{}})"},
        {"{[10] = 'x', [2] = 'y', k = 'z', K = 0}", "{sort_keys = true}", R"({"10":"x","2":"y","K":0,"k":"z"})"},
        {"{z = {y = 1, x = 2}, a = {d = 1, c = {f = 1, e = 2}}}", "{sort_keys = true}",
         R"({"a":{"c":{"e":2,"f":1},"d":1},"z":{"x":2,"y":1}})"},
        {"{b = 1, a = {2, 3}, e = json.array(), o = json.object()}", "{pretty = true, sort_keys = true}",
         "{\n    \"a\": [\n        2,\n        3\n    ],\n    \"b\": 1,\n    \"e\": [],\n    \"o\": {}\n}"},
        {"{1, {}}", "{pretty = true}", "[\n    1,\n    {}\n]"},
        {"'a\"b\\\\c\\n\\1/'", "nil", R"("a\"b\\c\n\u0001/")"},
        {"'\\u{e9}\\u{4e2d}'", "nil", "\"\xC3\xA9\xE4\xB8\xAD\""},
        {"setmetatable({}, {__jsontype = 'array'})", "nil", "[]"},
        {"setmetatable({x = 1}, {__index = {}})", "nil", R"({"x":1})"},
    };
    for (const EncodeCase& c : cases) {
        // The first row becomes return json.encode({1, 2, 3}, nil). The value is printed on
        // failure to tell which row it was.
        EXPECT_EQ(Result(std::string("return json.encode(") + c.value + ", " + c.options + ")"), c.expected)
            << c.value;
    }
}

// A float with a whole value keeps a ".0", so that decoding gives a float again. 2^53 belongs here
// because Lua's power operator yields a float even for whole operands.
TEST_F(JsonModuleTest, KeepsIntegersAndFloatsApart) {
    const EncodeCase cases[] = {
        {"1", "nil", "1"},
        {"1.0", "nil", "1.0"},
        {"-0.5", "nil", "-0.5"},
        {"0.1", "nil", "0.1"},
        {"1e300", "nil", "1e300"},
        {"2^53", "nil", "9007199254740992.0"},
        {"math.maxinteger", "nil", "9223372036854775807"},
        {"math.mininteger", "nil", "-9223372036854775808"},
    };
    for (const EncodeCase& c : cases) {
        // The options column stays unused in this table; encode is called with the value alone.
        EXPECT_EQ(Result(std::string("return json.encode(") + c.value + ")"), c.expected) << c.value;
    }
    // The smallest and largest integers decode as integers, and one above the largest becomes a
    // float instead of wrapping around. The loop needs exact equality after a round trip, so
    // encode must write enough digits for values such as 1/3 and for the tiny -2.5e-310.
    EXPECT_TRUE(Runs(R"lua(
        local function check(text, value, kind)
            local v = json.decode(text)
            assert(v == value and math.type(v) == kind, text .. " gave " .. tostring(v))
        end
        check("1", 1, "integer")
        check("1.0", 1.0, "float")
        check("1e2", 100.0, "float")
        check("-9223372036854775808", math.mininteger, "integer")
        check("9223372036854775807", math.maxinteger, "integer")
        check("9223372036854775808", 9223372036854775808.0, "float")
        check("0.1", 0.1, "float")
        for _, x in ipairs({0.1, 1/3, math.pi, -2.5e-310, 123456.789e10, 2^63}) do
            local back = json.decode(json.encode(x))
            assert(back == x and math.type(back) == "float", string.format("%.17g", x))
        end
    )lua"));
}

TEST_F(JsonModuleTest, DecodesEscapesToUtf8) {
    // The pair d83d and de00 joins to one character: 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600.
    // Zero bytes must survive in both directions, so strings cannot be handled as zero-terminated.
    EXPECT_TRUE(Runs(R"lua(
        assert(json.decode('"\\u00e9\\u4e2d\\ud83d\\ude00"') == "\u{e9}\u{4e2d}\u{1f600}")
        assert(json.decode('"a\\u0000b"') == "a\0b")
        assert(json.decode('"\\n\\t\\"\\\\\\/"') == '\n\t"\\/')
        local s = "a\0b\u{1f600}\1"
        assert(json.decode(json.encode(s)) == s)
    )lua"));
    // A lone surrogate is invalid.
    EXPECT_EQ(Result(R"(return select(2, json.decode('"\\ud83d"')) ~= nil)"), "true");
}

TEST_F(JsonModuleTest, InvalidTextGivesNilAndMessage) {
    const char* texts[] = {"", "[1,2", "{'a':1}", "{\"a\":1,}", "nul", "[1] x", "01", "[1e400]", "\"abc"};
    for (const char* text : texts) {
        // Passing the text through a global spares quoting it inside the chunk, which would be
        // awkward for texts that contain quotes themselves.
        SetGlobalString("TEXT", text);
        EXPECT_EQ(Result("local v, msg = json.decode(TEXT); return v == nil and type(msg) == 'string' "
                         "and msg:find('offset') ~= nil"),
                  "true")
            << text;
    }
    // The offset counts bytes from 0. "[1,2" is 4 bytes long, so offset 4 is its end, where a
    // comma or bracket was still expected.
    EXPECT_EQ(Result("return select(2, json.decode('[1,2'))"),
              "JSON parse error at offset 4: Missing a comma or ']' after an array element.");
    // Nesting: 512 levels are fine, deeper gives nil and a message (no crash on very deep input).
    EXPECT_EQ(Result("return #json.decode(('['):rep(512) .. (']'):rep(512))"), "1");
    EXPECT_EQ(Result("local v, m = json.decode(('['):rep(513) .. (']'):rep(513)); return tostring(v) .. ' ' .. m"),
              "nil JSON nesting deeper than 512 levels");
    // This depth would exhaust the C stack if each level were followed by recursion without a
    // limit.
    EXPECT_EQ(Result("local v, m = json.decode(('['):rep(200000)); return v"), "nil");
}

TEST_F(JsonModuleTest, EncodeRaisesForWhatJsonCannotHold) {
    const struct {
        const char* value;
        const char* message;
    } cases[] = {
        {"print", "cannot encode a value of type function"},
        {"{f = print}", "cannot encode a value of type function"},
        {"coroutine.create(print)", "cannot encode a value of type thread"},
        {"io.stdout", "cannot encode a value of type userdata"},
        {"0/0", "cannot encode NaN"},
        {"-math.huge", "cannot encode an infinite number"},
        {"{[true] = 1}", "cannot encode a table key of type boolean"},
        {"(function() local t = {}; t.self = t; return t end)()", "reference cycle"},
        {"(function() local t = {1}; t[2] = {t}; return t end)()", "reference cycle"},
        {"(function() local t = {}; for i = 1, 600 do t = {t} end; return t end)()", "nesting deeper than 512 levels"},
    };
    for (const auto& c : cases) {
        // Each value is tried without options and with sorting and indentation, so the errors must
        // come out alike for both ways of writing.
        for (const char* options : {"nil", "{sort_keys = true, pretty = true}"}) {
            // pcall returns false and the message, and the chunk passes the message on. It has to
            // name both the cause and the function the script called.
            const std::string result =
                Result(std::string("local ok, m = pcall(json.encode, ") + c.value + ", " + options + "); return m");
            EXPECT_NE(result.find(c.message), std::string::npos) << c.value << " -> " << result;
            EXPECT_NE(result.find("rapidjson.encode"), std::string::npos) << result;
        }
    }
    // The same table twice (not a cycle) is fine.
    EXPECT_EQ(Result("local t = {1}; return json.encode({t, t})"), "[[1],[1]]");
    // The options argument must be a table or nil; the number 5 raises an error although the value
    // itself could be encoded.
    EXPECT_EQ(Result("local ok, m = pcall(json.encode, 1, 5); return ok"), "false");
}

TEST_F(JsonModuleTest, MarkersAndNullSentinel) {
    // The markers set the metatable of the table they are given and return that same table. The
    // mark outweighs the contents: o holds "a" at index 1, which would be written as an array
    // without it, yet comes out as {"1":"a"}.
    EXPECT_TRUE(Runs(R"lua(
        local t = {1, 2}
        assert(json.array(t) == t and getmetatable(t).__jsontype == "array")
        local o = json.object()
        assert(type(o) == "table" and next(o) == nil and getmetatable(o).__jsontype == "object")
        assert(json.encode(o) == "{}")
        o[1] = "a"
        assert(json.encode(o) == '{"1":"a"}')
        assert(not pcall(json.object, 5))
        assert(tostring(json.null) == "null")
        assert(type(json.null) == "userdata")
        assert(json.encode({json.null}) == "[null]")
    )lua"));
}

// Adds a directory for each test, whose path Lua sees as DIR. The process id and the test name are
// part of it, so tests running at the same time do not share files.
class JsonFileTest : public JsonModuleTest {
protected:
    void SetUp() override {
        // The base set-up must come first, because SetGlobalString below needs the open Lua state.
        JsonModuleTest::SetUp();
        dir_ = fs::temp_directory_path() /
               ("lobby_json_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier run with the same process id would bring old files into
        // the test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        SetGlobalString("DIR", dir_.string());
    }
    void TearDown() override {
        fs::remove_all(dir_);
        JsonModuleTest::TearDown();
    }
    static std::string ReadFile(const fs::path& path) {
        // Binary mode keeps line ends as they are, so the comparison covers the exact bytes
        // written.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(JsonFileTest, DumpWritesAndLoadReads) {
    EXPECT_EQ(Result("return json.dump({b = {1, 2}, a = 'x'}, DIR .. '/out.json', {pretty = true, sort_keys = true})"),
              "true");
    EXPECT_EQ(ReadFile(dir_ / "out.json"), "{\n    \"a\": \"x\",\n    \"b\": [\n        1,\n        2\n    ]\n}");
    // No file with the .tmp ending may remain beside the result after a successful dump.
    EXPECT_FALSE(fs::exists(dir_ / "out.json.tmp"));
    EXPECT_TRUE(Runs(R"lua(
        local v = assert(json.load(DIR .. "/out.json"))
        assert(v.a == "x" and v.b[2] == 2 and getmetatable(v.b).__jsontype == "array")
    )lua"));

    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before Lua opens the file. The three leading bytes are a UTF-8 byte order mark, which load
    // has to skip.
    std::ofstream(dir_ / "bom.json", std::ios::binary) << "\xEF\xBB\xBF{\"k\":[true]}";
    EXPECT_EQ(Result("return json.load(DIR .. '/bom.json').k[1]"), "true");
    std::ofstream(dir_ / "bad.json", std::ios::binary) << "{\"k\":";
    // The file holds 5 bytes and stops after the colon, so the error lies at offset 5, where a
    // value should begin.
    EXPECT_EQ(Result("local v, m = json.load(DIR .. '/bad.json'); return tostring(v) .. ' ' .. m"),
              "nil JSON parse error at offset 5: Invalid value.");
}

TEST_F(JsonFileTest, FileErrors) {
    EXPECT_EQ(Result("local v, m = json.load(DIR .. '/missing.json'); return v == nil and m:find('cannot open') ~= nil"),
              "true");
    // A directory gives a different message from an absent file: it gets past opening and fails
    // when read.
    EXPECT_EQ(Result("local v, m = json.load(DIR); return v == nil and m:find('cannot read') ~= nil"), "true");
    // dump reports a file it cannot write with nil and a message, in contrast to the encode error
    // below, which is raised and needs pcall.
    EXPECT_EQ(Result("local v, m = json.dump({}, DIR .. '/no/such/dir/x.json'); return v == nil and type(m) == 'string'"),
              "true");
    // An encode error raises and leaves the existing file as it was.
    std::ofstream(dir_ / "keep.json", std::ios::binary) << "[1]";
    EXPECT_EQ(Result("return select(2, pcall(json.dump, {print}, DIR .. '/keep.json')):find('function') ~= nil"),
              "true");
    EXPECT_EQ(ReadFile(dir_ / "keep.json"), "[1]");
}

} // namespace
