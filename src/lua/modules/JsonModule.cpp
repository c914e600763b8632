/*
 * Converts between Lua values and JSON text for scripts, in memory or through a file. Encoding
 * walks the Lua value recursively and feeds a RapidJSON writer; decoding parses the whole text
 * into a RapidJSON document and then builds Lua tables from it. The two directions share three
 * registry values made by luaopen_rapidjson: a null marker and the metatables that mark a table as
 * object or array, so it must run before the other functions. Values that cannot be encoded raise
 * a Lua error, while parse and file failures return nil and a message.
 */
#include "lua/modules/JsonModule.h"

#include "lua/modules/ModuleSupport.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Every function below that calls the Lua API keeps only pointers and integers in its frame; the
// RapidJSON writer and document live in boxes owned by Lua (see ModuleSupport.h).

namespace {

using luamodules::Guard;
using luamodules::PushBox;
using luamodules::ReleaseBox;

// Registry names of the null marker and the two kind metatables. The registry keeps them
// reachable, and encode and decode both fetch them from there, so a decoded null is the same
// object that encode recognises.
constexpr const char* kNullKey = "lobby.rapidjson.null";
constexpr const char* kObjectMetaKey = "lobby.rapidjson.object";
constexpr const char* kArrayMetaKey = "lobby.rapidjson.array";
// Limit on nested tables, the same both ways: EncodeTable gets depth 1 for the outermost table and
// rejects depth > 512, PushJson gets depth 0 and rejects depth >= 512. So 512 nested arrays pass
// and 513 fail.
constexpr int kMaxDepth = 512;
constexpr int kMessageSize = 512;

// Auto means the table carries no usable mark, and DetectKind then decides from its keys.
enum class TableKind { Auto, Object, Array };

// ---------------------------------------------------------------------------------------------
// Encoding

struct SortedKey {
    // Points into a Lua string and is not a copy; it is valid only while that string stays in the
    // anchor table.
    const char* text;
    size_t length;
    int slot; // anchor slot holding the original key
};

// Orders by unsigned bytes, then by length, so "10" comes before "9" and "ab" before "abc".
// Explicit lengths keep keys with embedded zero bytes in order.
bool KeyLess(const SortedKey& a, const SortedKey& b) {
    const int c = std::memcmp(a.text, b.text, std::min(a.length, b.length));
    return c < 0 || (c == 0 && a.length < b.length);
}

template <class W>
struct Encoder {
    // Must be declared before writer, which is constructed on it and keeps referring to it.
    rapidjson::StringBuffer buffer;
    W writer{buffer};
    std::vector<SortedKey> keys; // one stack for every object being sorted, innermost last
};

using CompactEncoder = Encoder<rapidjson::Writer<rapidjson::StringBuffer>>;
using PrettyEncoder = Encoder<rapidjson::PrettyWriter<rapidjson::StringBuffer>>;

// State of one encode call. The indices are absolute stack positions, because relative ones would
// shift as the recursion pushes values.
struct EncodeContext {
    lua_State* L;
    int nullIndex;     // rapidjson.null
    int visitingIndex; // tables on the current path, for the cycle check
    int anchorIndex;   // keeps the keys (and texts of numeric keys) of sorted objects reachable
    // Last slot used in the anchor table. It only grows during a call, so nested objects never
    // overwrite the anchors of an outer one.
    int anchorCount;
    bool sortKeys;
};

struct EncodeOptions {
    bool pretty = false;
    bool sortKeys = false;
};

// RapidJSON takes 32-bit lengths by default, so a longer string is refused here rather than cut by
// the cast. luaL_error does not return.
rapidjson::SizeType CheckedSize(lua_State* L, size_t n) {
    if (n > UINT32_MAX) {
        luaL_error(L, "rapidjson.encode: string too long");
    }
    return static_cast<rapidjson::SizeType>(n);
}

// The __jsontype mark of the table at index, if it has one.
TableKind MarkedKind(lua_State* L, int index) {
    if (!lua_getmetatable(L, index)) {
        return TableKind::Auto;
    }
    lua_pushliteral(L, "__jsontype");
    // Raw access: a __jsontype that the metatable would only inherit through its own metatable
    // does not count.
    lua_rawget(L, -2);
    TableKind kind = TableKind::Auto;
    if (lua_type(L, -1) == LUA_TSTRING) {
        const char* mark = lua_tostring(L, -1);
        if (std::strcmp(mark, "array") == 0) {
            kind = TableKind::Array;
        } else if (std::strcmp(mark, "object") == 0) {
            kind = TableKind::Object;
        }
    }
    // Drops the mark and the metatable, so the stack is as it was on entry.
    lua_pop(L, 2);
    return kind;
}

// An unmarked table is an array when its keys are exactly 1..n with n > 0.
TableKind DetectKind(lua_State* L, int index, lua_Integer* length) {
    lua_Integer count = 0;
    lua_Integer max = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // Drops the value but keeps the key, which lua_next needs to find the next entry.
        lua_pop(L, 1);
        if (!lua_isinteger(L, -1) || lua_tointeger(L, -1) < 1) {
            lua_pop(L, 1);
            return TableKind::Object;
        }
        max = std::max(max, lua_tointeger(L, -1));
        ++count;
    }
    // Keys are distinct integers >= 1, so the count equals the largest key only when there are no
    // gaps. Keys 1, 2, 3 give count 3 and max 3, an array; keys 1, 2, 4 give count 3 and max 4, an
    // object. An empty table has count 0 and is written as {} unless it is marked as an array.
    if (count > 0 && count == max) {
        *length = max;
        return TableKind::Array;
    }
    return TableKind::Object;
}

template <class E>
void EncodeValue(EncodeContext& c, E* e, int index, int depth);

// Writes a string or number key as a JSON name. The number 1 becomes "1", so it comes back from
// decode as a string key. Other key types raise an error.
template <class E>
void WriteKey(EncodeContext& c, E* e, int keyIndex) {
    lua_State* L = c.L;
    size_t n = 0;
    switch (lua_type(L, keyIndex)) {
    case LUA_TSTRING: {
        const char* s = lua_tolstring(L, keyIndex, &n);
        e->writer.Key(s, CheckedSize(L, n));
        return;
    }
    case LUA_TNUMBER: {
        lua_pushvalue(L, keyIndex); // convert a copy: the key itself must stay a number for lua_next
        const char* s = lua_tolstring(L, -1, &n);
        e->writer.Key(s, CheckedSize(L, n));
        lua_pop(L, 1);
        return;
    }
    default:
        luaL_error(L, "rapidjson.encode: cannot encode a table key of type %s",
                   luaL_typename(L, keyIndex));
    }
}

// Works in two passes: collect and sort the keys, then look up each value and write it. Nested
// objects reuse e->keys above this object's range. An outer object with 3 keys owns entries 0 to
// 2, an inner one with 2 keys adds 3 and 4 and cuts the vector back to 3 when done.
template <class E>
void EncodeSortedObject(EncodeContext& c, E* e, int index, int depth) {
    lua_State* L = c.L;
    const size_t base = e->keys.size();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pop(L, 1);
        const int keyType = lua_type(L, -1);
        if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER) {
            luaL_error(L, "rapidjson.encode: cannot encode a table key of type %s",
                       luaL_typename(L, -1));
        }
        // A string key takes one anchor slot and a number key two, one for the key and one for its
        // text. Keys "b", 2, "a" in that order use slots 1, 2 with 3, and 4, and are written as
        // "2", "a", "b".
        SortedKey key{nullptr, 0, ++c.anchorCount};
        lua_pushvalue(L, -1);
        lua_rawseti(L, c.anchorIndex, key.slot);
        if (keyType == LUA_TSTRING) {
            key.text = lua_tolstring(L, -1, &key.length);
        } else {
            // lua_tolstring changes a number in place, so it works on a copy; the original must
            // stay a number for lua_next.
            lua_pushvalue(L, -1);
            key.text = lua_tolstring(L, -1, &key.length);
            lua_rawseti(L, c.anchorIndex, ++c.anchorCount); // the text stays valid while anchored
        }
        // push_back can throw when it allocates. The failure is turned into a Lua error only after
        // Guard has returned, outside the C++ call that failed.
        if (!Guard(nullptr, [&] { e->keys.push_back(key); })) {
            luaL_error(L, "not enough memory");
        }
    }
    std::sort(e->keys.begin() + static_cast<std::ptrdiff_t>(base), e->keys.end(), KeyLess);
    const size_t end = e->keys.size();
    e->writer.StartObject();
    for (size_t i = base; i < end; ++i) {
        // Copied, not referenced: encoding the value may add keys for a nested object and move the
        // vector's storage.
        const SortedKey key = e->keys[i];
        e->writer.Key(key.text, CheckedSize(L, key.length));
        // The lookup needs the original key. The table entry for the number 2 would not be found
        // with the text "2".
        lua_rawgeti(L, c.anchorIndex, key.slot);
        lua_rawget(L, index);
        EncodeValue(c, e, lua_gettop(L), depth);
        lua_pop(L, 1);
    }
    e->writer.EndObject(static_cast<rapidjson::SizeType>(end - base));
    // Gives the range back to the enclosing object, whose own entries below base are untouched.
    e->keys.resize(base);
}

// Encodes one table: checks depth and cycles, settles whether it is an array or an object, writes
// it, then takes it off the current path. index must be absolute.
template <class E>
void EncodeTable(EncodeContext& c, E* e, int index, int depth) {
    lua_State* L = c.L;
    if (depth > kMaxDepth) {
        luaL_error(L, "rapidjson.encode: nesting deeper than %d levels", kMaxDepth);
    }
    // Each level leaves values on the Lua stack while it recurses, so room is reserved per level
    // and not once for the whole walk.
    luaL_checkstack(L, 8, "rapidjson.encode: nesting too deep");
    lua_pushvalue(L, index);
    // lua_rawget replaces the pushed table with its entry, so a non-nil result means this table is
    // already being written further up.
    if (lua_rawget(L, c.visitingIndex) != LUA_TNIL) {
        luaL_error(L, "rapidjson.encode: reference cycle (a table contains itself)");
    }
    lua_pop(L, 1);
    lua_pushvalue(L, index);
    lua_pushboolean(L, 1);
    lua_rawset(L, c.visitingIndex);

    TableKind kind = MarkedKind(L, index);
    lua_Integer length = 0;
    if (kind == TableKind::Auto) {
        kind = DetectKind(L, index, &length);
    } else if (kind == TableKind::Array) {
        // The raw length ignores __len. For a marked array only elements 1 to this length are
        // written, and a nil among them becomes null.
        length = static_cast<lua_Integer>(lua_rawlen(L, index));
    }

    if (kind == TableKind::Array) {
        e->writer.StartArray();
        for (lua_Integer i = 1; i <= length; ++i) {
            lua_rawgeti(L, index, i);
            EncodeValue(c, e, lua_gettop(L), depth);
            lua_pop(L, 1);
        }
        e->writer.EndArray(static_cast<rapidjson::SizeType>(length));
    } else if (c.sortKeys) {
        EncodeSortedObject(c, e, index, depth);
    } else {
        // Objects without sorting follow lua_next order, which Lua does not specify, so equal
        // tables may give different text. sort_keys gives a stable order.
        rapidjson::SizeType count = 0;
        e->writer.StartObject();
        lua_pushnil(L);
        while (lua_next(L, index) != 0) {
            const int valueIndex = lua_gettop(L);
            WriteKey(c, e, valueIndex - 1);
            EncodeValue(c, e, valueIndex, depth);
            lua_pop(L, 1);
            ++count;
        }
        e->writer.EndObject(count);
    }

    // Unmarks the table so that it may appear again elsewhere: {a = t, b = t} is legal, and only a
    // table inside itself is an error. After an error no clearing is needed, since EncodeToStack
    // makes a new visiting table for each call.
    lua_pushvalue(L, index);
    lua_pushnil(L);
    lua_rawset(L, c.visitingIndex);
}

// Writes one value of any supported type. Tables go to EncodeTable one level deeper, and that
// calls back here for each element. Functions, threads and userdata other than the null marker
// raise an error.
template <class E>
void EncodeValue(EncodeContext& c, E* e, int index, int depth) {
    lua_State* L = c.L;
    switch (lua_type(L, index)) {
    case LUA_TNIL:
        e->writer.Null();
        return;
    case LUA_TBOOLEAN:
        e->writer.Bool(lua_toboolean(L, index) != 0);
        return;
    case LUA_TNUMBER:
        // Integers and floats are kept apart: 1 is written as 1 and 1.0 as 1.0, and decode
        // restores the same Lua subtype.
        if (lua_isinteger(L, index)) {
            e->writer.Int64(static_cast<int64_t>(lua_tointeger(L, index)));
        } else {
            const double d = static_cast<double>(lua_tonumber(L, index));
            // JSON has no form for NaN or infinity, so they are refused before they reach the
            // writer.
            if (!std::isfinite(d)) {
                luaL_error(L, "rapidjson.encode: cannot encode %s",
                           std::isnan(d) ? "NaN" : "an infinite number");
            }
            e->writer.Double(d);
        }
        return;
    case LUA_TSTRING: {
        size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        e->writer.String(s, CheckedSize(L, n));
        return;
    }
    case LUA_TTABLE:
        EncodeTable(c, e, index, depth + 1);
        return;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
        // The null marker is recognised by identity, not by type or content.
        if (lua_rawequal(L, index, c.nullIndex)) {
            e->writer.Null();
            return;
        }
        break;
    default:
        break;
    }
    luaL_error(L, "rapidjson.encode: cannot encode a value of type %s", luaL_typename(L, index));
}

// Keeps the encoder in a box on the Lua stack and not in this frame, because an error raised
// anywhere in the recursion leaves these C++ frames and Lua must still be able to free the
// buffers.
template <class E>
void RunEncoder(EncodeContext& c, int valueIndex) {
    lua_State* L = c.L;
    E* e = PushBox<E>(L);
    const int boxIndex = lua_gettop(L);
    EncodeValue(c, e, valueIndex, 0);
    // lua_pushlstring copies the text, so this has to come before the box is released.
    lua_pushlstring(L, e->buffer.GetString(), e->buffer.GetSize());
    ReleaseBox(L, boxIndex);
}

// Missing or nil options give the defaults, and any other non-table is an argument error. Fields
// are read by Lua truth, so pretty = 0 also switches it on.
EncodeOptions ReadOptions(lua_State* L, int index) {
    EncodeOptions options;
    if (lua_isnoneornil(L, index)) {
        return options;
    }
    luaL_checktype(L, index, LUA_TTABLE);
    lua_getfield(L, index, "pretty");
    options.pretty = lua_toboolean(L, -1) != 0;
    lua_getfield(L, index, "sort_keys");
    options.sortKeys = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    return options;
}

// Encodes the value at valueIndex and pushes the JSON text.
void EncodeToStack(lua_State* L, int valueIndex, EncodeOptions options) {
    const int base = lua_gettop(L);
    luaL_checkstack(L, 8, nullptr);
    lua_getfield(L, LUA_REGISTRYINDEX, kNullKey);
    lua_newtable(L);
    lua_newtable(L);
    // Matches the three pushes above. Called from Encode, base is 1, so null is at 2, the visiting
    // table at 3, the anchors at 4 and the encoder box at 5.
    EncodeContext c{L, base + 1, base + 2, base + 3, 0, options.sortKeys};
    if (options.pretty) {
        RunEncoder<PrettyEncoder>(c, valueIndex);
    } else {
        RunEncoder<CompactEncoder>(c, valueIndex);
    }
    // Moves the text into the first helper slot and cuts the rest, so the net effect is exactly
    // one pushed value.
    lua_replace(L, base + 1);
    lua_settop(L, base + 1);
}

// ---------------------------------------------------------------------------------------------
// Decoding

struct Decoder {
    rapidjson::Document document;
    std::string text; // the file contents for load()
};

struct DecodeContext {
    lua_State* L;
    int nullIndex;
    int objectMetaIndex;
    int arrayMetaIndex;
};

// Pushes the Lua form of v; false (with the stack unbalanced) when nesting is too deep.
bool PushJson(DecodeContext& c, const rapidjson::Value& v, int depth) {
    lua_State* L = c.L;
    switch (v.GetType()) {
    case rapidjson::kNullType:
        lua_pushvalue(L, c.nullIndex);
        return true;
    case rapidjson::kFalseType:
        lua_pushboolean(L, 0);
        return true;
    case rapidjson::kTrueType:
        lua_pushboolean(L, 1);
        return true;
    case rapidjson::kNumberType:
        // Whole numbers in the signed 64-bit range become Lua integers. Others become floats: 1.5,
        // 1.0, and also 9223372036854775808, which is one above the range.
        if (v.IsInt64()) {
            lua_pushinteger(L, static_cast<lua_Integer>(v.GetInt64()));
        } else {
            lua_pushnumber(L, static_cast<lua_Number>(v.GetDouble()));
        }
        return true;
    case rapidjson::kStringType:
        lua_pushlstring(L, v.GetString(), v.GetStringLength());
        return true;
    case rapidjson::kArrayType: {
        if (depth >= kMaxDepth) {
            return false;
        }
        luaL_checkstack(L, 4, "rapidjson.decode: nesting too deep");
        const rapidjson::SizeType n = v.Size();
        lua_createtable(L, static_cast<int>(std::min<rapidjson::SizeType>(n, INT32_MAX)), 0);
        for (rapidjson::SizeType i = 0; i < n; ++i) {
            if (!PushJson(c, v[i], depth + 1)) {
                return false;
            }
            // JSON element 0 goes to Lua index 1. A null element is stored as the null marker, not
            // nil, so it leaves no hole in the array.
            lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
        }
        // The mark keeps the kind through a later encode: without it a decoded [] would be written
        // back as {}.
        lua_pushvalue(L, c.arrayMetaIndex);
        lua_setmetatable(L, -2);
        return true;
    }
    case rapidjson::kObjectType: {
        if (depth >= kMaxDepth) {
            return false;
        }
        luaL_checkstack(L, 4, "rapidjson.decode: nesting too deep");
        lua_createtable(L, 0, static_cast<int>(std::min<rapidjson::SizeType>(v.MemberCount(), INT32_MAX)));
        for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
            lua_pushlstring(L, m->name.GetString(), m->name.GetStringLength());
            if (!PushJson(c, m->value, depth + 1)) {
                return false;
            }
            // When a name occurs twice in the JSON object, the later value overwrites the earlier
            // one.
            lua_rawset(L, -3);
        }
        lua_pushvalue(L, c.objectMetaIndex);
        lua_setmetatable(L, -2);
        return true;
    }
    }
    lua_pushnil(L);
    return true;
}

// Parses text into d->document; on failure the reason goes into message, which must hold
// kMessageSize bytes. The plain buffer means that reporting a lack of memory needs no allocation.
bool ParseDocument(Decoder* d, const char* text, size_t n, char* message) noexcept {
    // The iterative parser keeps its state on the heap, so deeply nested input does not use up the
    // C++ stack. The depth limit is applied later, in PushJson.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag;
    if (!Guard(nullptr, [&] { d->document.Parse<kFlags>(text, n); })) {
        std::snprintf(message, kMessageSize, "not enough memory to parse JSON");
        return false;
    }
    if (d->document.HasParseError()) {
        std::snprintf(message, kMessageSize, "JSON parse error at offset %zu: %s",
                      d->document.GetErrorOffset(), rapidjson::GetParseError_En(d->document.GetParseError()));
        return false;
    }
    return true;
}

// Parses text (owned by the caller or by d) and returns the decode results to Lua.
int FinishDecode(lua_State* L, Decoder* d, int boxIndex, const char* text, size_t n) {
    // A plain array, so nothing in this frame needs a destructor if a push raises a Lua error.
    char message[kMessageSize];
    if (!ParseDocument(d, text, n, message)) {
        ReleaseBox(L, boxIndex);
        lua_pushnil(L);
        lua_pushstring(L, message);
        return 2;
    }
    const int base = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kNullKey);
    lua_getfield(L, LUA_REGISTRYINDEX, kObjectMetaKey);
    lua_getfield(L, LUA_REGISTRYINDEX, kArrayMetaKey);
    DecodeContext c{L, base + 1, base + 2, base + 3};
    if (!PushJson(c, d->document, 0)) {
        // PushJson stops midway and leaves half-built tables behind; this drops them and the three
        // registry values before the failure pair is pushed.
        lua_settop(L, base);
        ReleaseBox(L, boxIndex);
        lua_pushnil(L);
        lua_pushfstring(L, "JSON nesting deeper than %d levels", kMaxDepth);
        return 2;
    }
    // The Lua strings and tables are copies by now, so the document can go. The decoded value is
    // on top and is the one result.
    ReleaseBox(L, boxIndex);
    return 1;
}

// Appends the file's bytes to out. After a failure out may hold part of the file, so callers must
// look at the result first.
bool ReadWholeFile(const char* filename, std::string* out, char* message) noexcept {
    std::FILE* f = std::fopen(filename, "rb");
    if (f == nullptr) {
        // The name is cut at 400 bytes so that the system's reason still fits into the 512-byte
        // message.
        std::snprintf(message, kMessageSize, "cannot open %.400s: %s", filename, std::strerror(errno));
        return false;
    }
    char chunk[16384];
    // Catches a failed append here, so the file is still closed below.
    const bool stored = Guard(nullptr, [&] {
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            out->append(chunk, got);
        }
    });
    const bool readError = std::ferror(f) != 0;
    // Saved at once, because fclose may change errno.
    const int readErrno = errno;
    std::fclose(f);
    if (!stored) {
        std::snprintf(message, kMessageSize, "not enough memory to read %.400s", filename);
        return false;
    }
    if (readError) {
        std::snprintf(message, kMessageSize, "cannot read %.400s: %s", filename, std::strerror(readErrno));
        return false;
    }
    return true;
}

// Writes beside the target and renames over it, so a failed write leaves the old file intact.
bool WriteWholeFile(const char* filename, const char* data, size_t n, char* message) noexcept {
    char temp[4096];
    // snprintf returns the length it needed, so a result of 4096 or more means the name was cut.
    // With ".tmp" added, the longest accepted name is 4091 bytes.
    if (std::snprintf(temp, sizeof temp, "%s.tmp", filename) >= static_cast<int>(sizeof temp)) {
        std::snprintf(message, kMessageSize, "file name too long");
        return false;
    }
    std::FILE* f = std::fopen(temp, "wb");
    if (f == nullptr) {
        std::snprintf(message, kMessageSize, "cannot open %.400s: %s", temp, std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(data, 1, n, f) == n;
    // Closed even after a short write. Buffered data may reach the disk only at this point, so a
    // failing fclose counts as a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::snprintf(message, kMessageSize, "cannot write %.400s: %s", temp, std::strerror(errno));
        std::remove(temp);
        return false;
    }
    if (std::rename(temp, filename) != 0) {
        std::snprintf(message, kMessageSize, "cannot replace %.400s: %s", filename, std::strerror(errno));
        std::remove(temp);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lua functions

int Encode(lua_State* L) {
    // An explicit nil is accepted and encodes as null; calling with no argument at all is an
    // error.
    luaL_checkany(L, 1);
    const EncodeOptions options = ReadOptions(L, 2);
    // The options are already copied into the struct, so the extra arguments can go and the stack
    // has a known layout.
    lua_settop(L, 1);
    EncodeToStack(L, 1, options);
    return 1;
}

int Decode(lua_State* L) {
    size_t n = 0;
    const char* text = luaL_checklstring(L, 1, &n);
    // The argument stays at slot 1, which keeps text valid during the parse, and the box then
    // lands at slot 2 as FinishDecode is told.
    lua_settop(L, 1);
    Decoder* d = PushBox<Decoder>(L);
    return FinishDecode(L, d, 2, text, n);
}

int Load(lua_State* L) {
    const char* filename = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    Decoder* d = PushBox<Decoder>(L);
    char message[kMessageSize];
    if (!ReadWholeFile(filename, &d->text, message)) {
        ReleaseBox(L, 2);
        lua_pushnil(L);
        lua_pushstring(L, message);
        return 2;
    }
    const char* text = d->text.data();
    size_t n = d->text.size();
    // Skips a UTF-8 byte order mark. The bytes stay owned by d->text, so the box must live until
    // parsing ends.
    if (n >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        n -= 3;
    }
    return FinishDecode(L, d, 2, text, n);
}

int Dump(lua_State* L) {
    luaL_checkany(L, 1);
    const char* filename = luaL_checkstring(L, 2);
    const EncodeOptions options = ReadOptions(L, 3);
    lua_settop(L, 2);
    // Encoding finishes before any file is opened, so a value that cannot be encoded raises its
    // error without touching the disk. The text stays at slot 3, which keeps the pointer below
    // valid.
    EncodeToStack(L, 1, options);
    size_t n = 0;
    const char* text = lua_tolstring(L, -1, &n);
    char message[kMessageSize];
    if (!WriteWholeFile(filename, text, n, message)) {
        lua_pushnil(L);
        lua_pushstring(L, message);
        return 2;
    }
    lua_pushboolean(L, 1);
    return 1;
}

// Marks the given table itself and returns it, replacing any metatable it had; without an argument
// it marks a new table. array() therefore encodes as [], and object({10, 20}) as {"1":10,"2":20}.
int MarkTable(lua_State* L, const char* metaKey) {
    if (lua_isnoneornil(L, 1)) {
        lua_settop(L, 0);
        lua_newtable(L);
    } else {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_settop(L, 1);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, metaKey);
    lua_setmetatable(L, 1);
    return 1;
}

int MakeObject(lua_State* L) {
    return MarkTable(L, kObjectMetaKey);
}

int MakeArray(lua_State* L) {
    return MarkTable(L, kArrayMetaKey);
}

int NullToString(lua_State* L) {
    lua_pushliteral(L, "null");
    return 1;
}

// Creates the metatable only on the first call for a Lua state. Later calls keep the existing one,
// which all tables marked so far share.
void EnsureKindMetatable(lua_State* L, const char* key, const char* kind) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, key) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushstring(L, kind);
        lua_setfield(L, -2, "__jsontype");
        lua_setfield(L, LUA_REGISTRYINDEX, key);
    } else {
        lua_pop(L, 1);
    }
}

const luaL_Reg kFunctions[] = {
    {"encode", Encode}, {"decode", Decode},    {"load", Load},
    {"dump", Dump},     {"object", MakeObject}, {"array", MakeArray},
    {nullptr, nullptr},
};

} // namespace

// Builds the module table and, the first time in a Lua state, the shared registry values. Opening
// it again gives a new function table but the same null marker and metatables.
extern "C" int luaopen_rapidjson(lua_State* L) {
    luamodules::EnsureBoxMetatable(L);
    EnsureKindMetatable(L, kObjectMetaKey, "object");
    EnsureKindMetatable(L, kArrayMetaKey, "array");
    if (lua_getfield(L, LUA_REGISTRYINDEX, kNullKey) == LUA_TNIL) {
        lua_pop(L, 1);
        // An empty userdata serves as null because each one is a distinct object. It is made once
        // per state, as a second one would not equal the nulls that scripts already hold.
        lua_newuserdata(L, 0);
        lua_createtable(L, 0, 2);
        lua_pushcfunction(L, NullToString);
        lua_setfield(L, -2, "__tostring");
        lua_pushliteral(L, "rapidjson.null");
        // With this field getmetatable returns the string and setmetatable refuses, so scripts
        // cannot reach the marker's metatable that way.
        lua_setfield(L, -2, "__metatable");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kNullKey);
    }
    luaL_newlib(L, kFunctions);
    // Both paths above leave null on the stack, with the library table now over it. This swaps the
    // two, so that setfield finds the value on top and the table beneath.
    lua_rotate(L, -2, 1);
    lua_setfield(L, -2, "null");
    lua_pushliteral(L, "rapidjson");
    lua_setfield(L, -2, "_NAME");
    lua_pushliteral(L, RAPIDJSON_VERSION_STRING);
    lua_setfield(L, -2, "_VERSION");
    return 1;
}
