/*
 * Checks the Lua module protobuf.c against the C++ classes generated from the same message
 * definitions. The fixture reads a serialized descriptor set, hands it to Lua as the global DESC
 * and registers it, after which scripts can name message types in pb.encode and pb.decode. Bytes
 * then cross between the two sides through global strings and script results, so each side checks
 * the other. Encoding and registration errors are raised and caught with pcall, while malformed
 * message bytes make decode return nil and a message. Registration lives in the Lua state, so a
 * test that needs an unregistered pool restarts that state.
 */
#include "LuaFixture.h"

#include "codec_common.pb.h"
#include "codec_test.pb.h"

#include <google/protobuf/descriptor.pb.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

namespace {

using lobby::test::Player;

// Binary mode keeps the bytes exact on platforms that translate line ends. If the file can't be
// opened, nothing is copied and the result is an empty string, which SetUp turns into a test
// failure.
std::string ReadDescriptorSet() {
    std::ifstream in(LOBBY_TEST_DESCRIPTOR_SET, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ProtobufModuleTest : public LuaFixture {
protected:
    // The base SetUp must come first because OpenModule works on the Lua state, and descriptors_
    // must be filled before OpenModule copies it into DESC.
    void SetUp() override {
        LuaFixture::SetUp();
        descriptors_ = ReadDescriptorSet();
        ASSERT_FALSE(descriptors_.empty());
        OpenModule();
        // The returned number is not a count of newly added files: registering the same set a
        // second time gives 2 again, as a later test checks.
        ASSERT_TRUE(Runs("assert(pb.register(DESC) == 2)"));
    }

    // Leaves DESC and pb as Lua globals, which the scripts in the tests rely on. It registers
    // nothing, so Restart can reuse it to get an empty pool.
    void OpenModule() {
        SetGlobalString("DESC", descriptors_);
        ASSERT_TRUE(Runs("pb = require 'protobuf.c'"));
    }

    // A fresh Lua state with the module open but nothing registered.
    void Restart() {
        // The calls are qualified with LuaFixture so that this class's own SetUp, which would
        // register the descriptors again, does not run. descriptors_ belongs to the C++ fixture
        // and survives the change of state.
        LuaFixture::TearDown();
        LuaFixture::SetUp();
        OpenModule();
    }

    // Parses a new copy on each call, so callers can edit or reorder their set without touching
    // descriptors_. EXPECT is used because the fatal ASSERT macros don't compile in a function
    // that returns a value.
    google::protobuf::FileDescriptorSet DescriptorSet() const {
        google::protobuf::FileDescriptorSet set;
        EXPECT_TRUE(set.ParseFromString(descriptors_));
        return set;
    }

    // The serialized FileDescriptorSet, kept outside Lua so that it can be loaded into a second
    // state.
    std::string descriptors_;
};

// Every kind of field, with values at the edges of their types.
Player FullPlayer() {
    // The values must stay in step with kFullPlayerLua and with the asserts in
    // DecodesIntoTheLuaForm. A field changed here alone breaks the byte comparison or the decode
    // test.
    Player p;
    p.set_i32(-123456);
    p.set_i64(INT64_MIN);
    // Larger than INT32_MAX, so handling it as a signed 32-bit number would turn it negative.
    p.set_u32(4000000000u);
    // Lua integers are signed 64-bit, so this value has the same bits as -1, and that is how the
    // Lua side writes and reads it.
    p.set_u64(UINT64_MAX);
    p.set_s32(-5);
    p.set_s64(-9000000000LL);
    p.set_f32(7);
    p.set_f64(1ULL << 40);
    p.set_sf32(-8);
    p.set_sf64(-(1LL << 50));
    // 0.5 is exact in binary, so widening the float to a Lua double still compares equal to 0.5.
    p.set_fl(0.5f);
    p.set_db(1.0 / 3);
    p.set_flag(true);
    p.set_name("Zo\xC3\xAB");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    p.set_blob(std::string("\0\1\xff", 3));
    p.set_color(lobby::test::GREEN);
    p.add_colors(lobby::test::RED);
    // A zero inside a repeated field is still an element. Dropping it as a default would shorten
    // the list from three to two.
    p.add_colors(lobby::test::COLOR_UNSPECIFIED);
    p.add_colors(lobby::test::GREEN);
    p.mutable_main()->set_id(1);
    p.mutable_main()->set_name("sword");
    p.mutable_main()->add_deltas(-1);
    p.mutable_main()->add_deltas(2);
    auto* a = p.add_items();
    a->set_id(2);
    a->set_name("a");
    p.add_items()->set_id(3);
    p.add_scores(10);
    p.add_scores(0);
    p.add_scores(-10);
    (*p.mutable_stats())["hp"] = 100;
    (*p.mutable_by_id())[42].set_name("answer");
    p.set_number(0); // a oneof member set to zero is still present
    p.set_maybe(0);  // so is a proto3 optional field
    p.mutable_stamp()->set_user("u1");
    p.mutable_stamp()->set_level(lobby::common::HIGH);
    return p;
}

// The same message as FullPlayer, written as a Lua table constructor that gets pasted into a call.
// It mixes the accepted input forms: enums appear by name ("RED") and by number (0, 2), and the
// integer field deltas takes the float 2.0 because it has no fraction.
const char* const kFullPlayerLua = R"lua({
    i32 = -123456, i64 = math.mininteger, u32 = 4000000000, u64 = -1,
    s32 = -5, s64 = -9000000000, f32 = 7, f64 = 1 << 40, sf32 = -8, sf64 = -(1 << 50),
    fl = 0.5, db = 1/3, flag = true, name = "Zo\u{eb}", blob = "\0\1\255",
    color = "GREEN", colors = {"RED", 0, 2},
    main = {id = 1, name = "sword", deltas = {-1, 2.0}},
    items = {{id = 2, name = "a"}, {id = 3}},
    scores = {10, 0, -10},
    stats = {hp = 100},
    by_id = {[42] = {name = "answer"}},
    number = 0, maybe = 0,
    stamp = {user = "u1", level = "HIGH"},
})lua";

TEST_F(ProtobufModuleTest, EncodesTheSameBytesAsTheGeneratedClasses) {
    // Each map in FullPlayer has a single entry. Map order is not fixed in either language, so a
    // second entry could make equal messages differ in their bytes.
    const std::string expected = FullPlayer().SerializeAsString();
    EXPECT_EQ(Result(std::string("return pb.encode('lobby.test.Player', ") + kFullPlayerLua + ")"), expected);
    EXPECT_EQ(Result("return pb.encode('lobby.test.Player', {})"), "");
    lobby::test::Item item;
    item.set_id(5);
    // Covers two more input forms: a type name with a leading dot, and 5.0 for an integer field.
    EXPECT_EQ(Result("return pb.encode('.lobby.test.Item', {id = 5.0})"), item.SerializeAsString());
}

TEST_F(ProtobufModuleTest, DecodesIntoTheLuaForm) {
    // The input comes from the C++ serializer, so a mistake shared by pb.encode and pb.decode
    // can't hide here. The script's second half decodes zero bytes: the defaults it then sees,
    // such as i32 == 0, must not be written when that table is encoded again.
    SetGlobalString("BYTES", FullPlayer().SerializeAsString());
    EXPECT_TRUE(Runs(R"lua(
        local p = assert(pb.decode("lobby.test.Player", BYTES))
        assert(p.i32 == -123456 and math.type(p.i32) == "integer")
        assert(p.i64 == math.mininteger and p.u32 == 4000000000 and p.u64 == -1)
        assert(p.s32 == -5 and p.s64 == -9000000000 and p.f32 == 7 and p.f64 == 1 << 40)
        assert(p.sf32 == -8 and p.sf64 == -(1 << 50))
        assert(p.fl == 0.5 and p.db == 1/3 and p.flag == true)
        assert(p.name == "Zo\u{eb}" and p.blob == "\0\1\255")
        assert(p.color == "GREEN" and #p.colors == 3)
        assert(p.colors[1] == "RED" and p.colors[2] == "COLOR_UNSPECIFIED" and p.colors[3] == "GREEN")
        assert(p.main.id == 1 and p.main.name == "sword" and p.main.deltas[1] == -1 and p.main.deltas[2] == 2)
        assert(#p.items == 2 and p.items[2].id == 3 and p.items[2].name == "" and p.items[2].deltas == nil)
        assert(p.stats.hp == 100 and p.by_id[42].name == "answer")
        assert(p.number == 0 and p.text == nil and p.maybe == 0)
        assert(p.stamp.user == "u1" and p.stamp.level == "HIGH")
        assert(p.stamp.level_number == nil and p.stamp.note == nil)
        -- decode then encode gives back the same bytes
        assert(pb.encode("lobby.test.Player", p) == BYTES)

        -- absent fields: proto3 scalars show their defaults, fields with presence stay nil
        local e = assert(pb.decode("lobby.test.Player", ""))
        assert(e.i32 == 0 and e.name == "" and e.blob == "" and e.flag == false and e.fl == 0.0)
        assert(e.color == "COLOR_UNSPECIFIED")
        assert(e.main == nil and e.items == nil and e.stats == nil and e.maybe == nil)
        assert(e.number == nil and e.text == nil and e.stamp == nil)
        assert(pb.encode("lobby.test.Player", e) == "")
    )lua"));
}

// Numbers 7 and 9 have no name in Color, so decode hands them over as plain integers instead of
// strings, and encode takes them back unchanged. The enum lobby.common.Level behaves differently:
// the error test expects it to refuse the undeclared number 5.
TEST_F(ProtobufModuleTest, OpenEnumKeepsUndeclaredNumbers) {
    Player p;
    p.set_color(static_cast<lobby::test::Color>(7));
    p.add_colors(static_cast<lobby::test::Color>(9));
    SetGlobalString("BYTES", p.SerializeAsString());
    EXPECT_TRUE(Runs(R"lua(
        local t = assert(pb.decode("lobby.test.Player", BYTES))
        assert(t.color == 7 and t.colors[1] == 9)
        assert(pb.encode("lobby.test.Player", {color = 7, colors = {9}}) == BYTES)
    )lua"));
}

TEST_F(ProtobufModuleTest, MapsRoundTrip) {
    // The bytes are parsed in C++ rather than compared, since Lua doesn't fix the order in which
    // table entries are visited. The entries c = 0 and [7] = {} hold only default values and must
    // still be present after the trip.
    const std::string bytes = Result(R"lua(
        return pb.encode("lobby.test.Player", {
            stats = {a = 1, b = 2, c = 0},
            by_id = {[1] = {id = 1}, [-5] = {name = "n"}, [7] = {}},
        }))lua");
    Player p;
    ASSERT_TRUE(p.ParseFromString(bytes));
    ASSERT_EQ(p.stats_size(), 3);
    EXPECT_EQ(p.stats().at("a"), 1);
    EXPECT_EQ(p.stats().at("b"), 2);
    EXPECT_EQ(p.stats().at("c"), 0);
    ASSERT_EQ(p.by_id_size(), 3);
    EXPECT_EQ(p.by_id().at(1).id(), 1);
    EXPECT_EQ(p.by_id().at(-5).name(), "n");
    EXPECT_EQ(p.by_id().at(7).id(), 0);
    SetGlobalString("BYTES", bytes);
    EXPECT_TRUE(Runs(R"lua(
        local t = assert(pb.decode("lobby.test.Player", BYTES))
        assert(t.stats.a == 1 and t.stats.b == 2 and t.stats.c == 0)
        assert(t.by_id[1].id == 1 and t.by_id[-5].name == "n" and t.by_id[7].id == 0)
    )lua"));
}

// Each row is one bad call. Among the limits, 2147483648 is one more than INT32_MAX, 1e39 is
// beyond the largest float, and the Node value points to itself, so only the depth limit of 100
// ends its encoding.
TEST_F(ProtobufModuleTest, EncodeRaisesClearErrors) {
    const struct {
        const char* type;
        const char* value;
        // Searched for as a part of the full message. The oneof row names no field, so it holds
        // whichever of text and number is visited second.
        const char* message;
    } cases[] = {
        {"lobby.test.Nope", "{}", "unknown message type 'lobby.test.Nope'"},
        {"lobby.test.Player", "{nope = 1}", "lobby.test.Player has no field 'nope'"},
        {"lobby.test.Player", "{[1] = 2}", "field names must be strings, got number"},
        {"lobby.test.Player", "{i32 = 'x'}", "lobby.test.Player.i32: expected an integer, got string"},
        {"lobby.test.Player", "{i32 = 1.5}", "lobby.test.Player.i32: expected an integer, got 1.5"},
        {"lobby.test.Player", "{i32 = 2147483648}", "lobby.test.Player.i32: value 2147483648 is out of range"},
        {"lobby.test.Player", "{u32 = -1}", "lobby.test.Player.u32: value -1 is out of range"},
        {"lobby.test.Player", "{fl = 1e39}", "lobby.test.Player.fl: value"},
        {"lobby.test.Player", "{db = true}", "lobby.test.Player.db: expected a number, got boolean"},
        {"lobby.test.Player", "{flag = 1}", "lobby.test.Player.flag: expected a boolean, got number"},
        {"lobby.test.Player", "{name = 5}", "lobby.test.Player.name: expected a string, got number"},
        {"lobby.test.Player", "{name = '\\255'}", "lobby.test.Player.name: string is not valid UTF-8"},
        {"lobby.test.Player", "{color = 'BLUE'}", "lobby.test.Player.color: lobby.test.Color has no value 'BLUE'"},
        {"lobby.test.Player", "{color = {}}", "expected an enum name or number, got table"},
        {"lobby.test.Player", "{main = 5}", "lobby.test.Player.main: expected a table, got number"},
        {"lobby.test.Player", "{main = {id = 'x'}}", "lobby.test.Item.id: expected an integer, got string"},
        {"lobby.test.Player", "{scores = 5}", "lobby.test.Player.scores: expected a sequence table, got number"},
        {"lobby.test.Player", "{scores = {1, 'x'}}", "lobby.test.Player.scores: expected an integer, got string"},
        {"lobby.test.Player", "{items = {{id = 1}, 5}}", "lobby.test.Player.items: expected a table, got number"},
        {"lobby.test.Player", "{text = 'a', number = 1}", "another field of oneof 'choice' is already set"},
        {"lobby.test.Player", "{stats = {[1] = 2}}", "expected a string, got number"},
        {"lobby.test.Player", "{stats = {a = 'x'}}", "expected an integer, got string"},
        {"lobby.test.Player", "{stamp = {level_number = 1}}",
         "lobby.test.Player is missing required fields: stamp.user"},
        {"lobby.test.Player", "{stamp = {user = 'u', level = 5}}",
         "lobby.common.Stamp.level: lobby.common.Level has no value 5"},
        {"lobby.test.Node", "(function() local n = {value = 1}; n.next = n; return n end)()",
         "nesting deeper than 100 levels"},
    };
    for (const auto& c : cases) {
        // The script joins the pcall status and the message into one string, so {nope = 1} gives
        // "false protobuf.c: " followed by the details. A call that wrongly succeeds starts with
        // "true" and fails the prefix check.
        const std::string result = Result(std::string("local ok, m = pcall(pb.encode, '") + c.type + "', " +
                                          c.value + "); return tostring(ok) .. ' ' .. m");
        // rfind with position 0 can match only at the start, so this is a starts-with test.
        EXPECT_EQ(result.rfind("false protobuf.c: ", 0), 0u) << c.value << " -> " << result;
        EXPECT_NE(result.find(c.message), std::string::npos) << c.value << " -> " << result;
    }
    // The extra parentheses cut the results of pcall down to the status, leaving the message out.
    EXPECT_EQ(Result("return (pcall(pb.encode, 'lobby.test.Player', 5))"), "false");
    // The state stays usable after every error.
    EXPECT_EQ(Result("return #pb.encode('lobby.test.Item', {id = 1})"), "2");
}

TEST_F(ProtobufModuleTest, MalformedBytesGiveNilAndMessage) {
    std::string truncated = FullPlayer().SerializeAsString();
    // Without its last byte the final field is incomplete, while everything before it is still
    // well formed.
    truncated.pop_back();
    const struct {
        const char* type;
        // A std::string keeps its length, which matters because the truncated message contains
        // zero bytes.
        std::string bytes;
        const char* message;
    } cases[] = {
        {"lobby.test.Player", "\xff\xff\xff", "protobuf.c: malformed lobby.test.Player message"},
        {"lobby.test.Player", "\x08", "protobuf.c: malformed lobby.test.Player message"},
        {"lobby.test.Player", truncated, "protobuf.c: malformed lobby.test.Player message"},
        {"lobby.test.Player", std::string("\x72\x01\xff", 3), "protobuf.c: malformed lobby.test.Player message"},
        {"lobby.common.Stamp", "", "protobuf.c: lobby.common.Stamp is missing required fields: user"},
    };
    for (const auto& c : cases) {
        SetGlobalString("BYTES", c.bytes);
        // tostring is needed because joining nil to a string with .. is itself a Lua error.
        EXPECT_EQ(Result(std::string("local v, m = pb.decode('") + c.type + "', BYTES); return tostring(v) .. ' ' .. m"),
                  std::string("nil ") + c.message);
    }
    // An unknown type name is raised as an error, unlike bad bytes, which come back as nil and a
    // message.
    EXPECT_EQ(Result("local ok, m = pcall(pb.decode, 'lobby.test.Nope', ''); return m"),
              "protobuf.c: unknown message type 'lobby.test.Nope'");
}

// The steps share state and depend on their order. The conflict needs the files registered by
// SetUp, and the import and ordering checks need the empty pool that Restart gives, since a
// repeated identical set is accepted anyway.
TEST_F(ProtobufModuleTest, RegisterAcceptsSetsInAnyOrderAndRejectsBadOnes) {
    // The identical set again is fine.
    EXPECT_EQ(Result("return pb.register(DESC)"), "2");
    EXPECT_EQ(Result("local ok, m = pcall(pb.register, 'garbage\\255'); return m"),
              "protobuf.c: register: malformed descriptor set");

    // A file that conflicts with a registered one.
    const google::protobuf::FileDescriptorSet original = DescriptorSet();
    google::protobuf::FileDescriptorSet conflicting;
    for (const auto& file : original.file()) {
        if (file.name() == "codec_common.proto") {
            auto* changed = conflicting.add_file();
            *changed = file;
            // The file keeps its name but gains a message type, so it no longer equals the
            // registered file and must be refused.
            changed->add_message_type()->set_name("Extra");
        }
    }
    SetGlobalString("OTHER", conflicting.SerializeAsString());
    EXPECT_EQ(Result("local ok, m = pcall(pb.register, OTHER); return m").rfind(
                  "protobuf.c: register: cannot register codec_common.proto", 0),
              0u);

    // Each Lua state has its own pool.
    Restart();
    // Item was known before the restart, so this error shows that registrations end with their Lua
    // state.
    EXPECT_EQ(Result("local ok, m = pcall(pb.encode, 'lobby.test.Item', {}); return m"),
              "protobuf.c: unknown message type 'lobby.test.Item'");

    // A dependency neither registered nor in the set.
    google::protobuf::FileDescriptorSet alone;
    for (const auto& file : original.file()) {
        if (file.name() == "codec_test.proto") {
            *alone.add_file() = file;
        }
    }
    // This set holds the importing file without its import. The refused call must leave nothing
    // behind that blocks the REVERSED set, which goes into the same state next.
    SetGlobalString("ALONE", alone.SerializeAsString());
    EXPECT_EQ(Result("local ok, m = pcall(pb.register, ALONE); return m"),
              "protobuf.c: register: cannot register codec_test.proto: it imports codec_common.proto, which is "
              "neither registered nor in the set");

    // Dependencies listed after their users.
    google::protobuf::FileDescriptorSet reversed = original;
    std::reverse(reversed.mutable_file()->begin(), reversed.mutable_file()->end());
    // Guards the premise of this step: if the file with the import were not first, registration
    // would succeed without any reordering.
    ASSERT_EQ(reversed.file(0).name(), "codec_test.proto");
    SetGlobalString("REVERSED", reversed.SerializeAsString());
    EXPECT_EQ(Result("return pb.register(REVERSED)"), "2");
    lobby::test::Item item;
    item.set_id(9);
    // Encoding with a type from the reversed set shows that it is usable, not just counted.
    EXPECT_EQ(Result("return pb.encode('lobby.test.Item', {id = 9})"), item.SerializeAsString());
}

} // namespace
