/*
 * Converts between Lua tables and Protocol Buffers wire bytes for message types that scripts
 * register at run time, with no generated classes. A registered descriptor set fills a pool;
 * encoding looks a type up there, builds a dynamic message, walks the table into it by reflection
 * and serializes it, while decoding parses bytes into such a message and walks it back into a
 * fresh table. All three Lua functions share one state per Lua state, kept in the registry and
 * passed to them as an upvalue, so a type must be registered before it is named. The state also
 * carries the text of the last failure, which has to be read before another guarded step
 * overwrites it.
 */
#include "lua/modules/ProtobufModule.h"

#include "lua/modules/ModuleSupport.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Every function below that calls the Lua API keeps only pointers and integers in its frame: the
// pool, the factory and the messages live in boxes owned by Lua, and each libprotobuf call runs
// inside Guard() (see ModuleSupport.h), so neither a Lua error nor a C++ exception ever crosses a
// live destructor.

namespace {

namespace gp = google::protobuf;
using luamodules::BoxObject;
using luamodules::Guard;
using luamodules::PushBox;
using luamodules::ReleaseBox;

constexpr const char* kStateKey = "lobby.protobuf.state";
// Depth starts at 0 and the check is "greater than", so depths 0 to 100 pass and 101 raises. A
// message held as a map value costs two levels, one for the entry and one for itself: 50 nested
// map steps reach depth 100 and the 51st reaches 102 and fails.
constexpr int kMaxDepth = 100;

// Member order matters: the factory is built on the pool and its messages refer to the pool's
// descriptors, so the pool must be constructed first and destroyed last. Messages must likewise go
// before the factory. This holds when the Lua state closes, because finalizers run in reverse
// order of creation and the state's box is created before any message box.
struct CodecState {
    gp::DescriptorPool pool;
    gp::DynamicMessageFactory factory{&pool};
    std::string error;   // message of the last failed C++ call
    std::string scratch; // buffer for string getters
};

// Holds the message and the serialized output together, so a Lua error raised halfway through a
// conversion leaves both to the collector.
struct MessageBox {
    std::unique_ptr<gp::Message> message;
    std::string bytes;
};

// The pool may report several errors for one file. Only the first is kept, prefixed with the
// element it concerns when there is one, and RegisterSet puts it in its own message.
class FirstErrorCollector : public gp::DescriptorPool::ErrorCollector {
public:
    std::string message;

    void AddError(const std::string& filename, const std::string& element, const gp::Message*,
                  ErrorLocation, const std::string& text) override {
        if (message.empty()) {
            message = element.empty() ? text : element + ": " + text;
        }
    }
};

// Works only inside functions that luaopen_protobuf_c registered, since upvalue 1 is theirs.
// BoxObject does not check the type of the box, so a function set up with a different first
// upvalue would read the wrong object.
CodecState* StateOf(lua_State* L) {
    return BoxObject<CodecState>(L, lua_upvalueindex(1));
}

// ---------------------------------------------------------------------------------------------
// Pure C++ steps (no Lua calls)

// Adds every file of a serialized FileDescriptorSet, in dependency order. Returns the number of
// files in the set, or -1 with st->error set.
int RegisterSet(CodecState* st, const char* data, size_t size) {
    // Locals with destructors are fine in this function because it makes no Lua call; an exception
    // unwinds them and is caught by the Guard in Register.
    gp::FileDescriptorSet set;
    // ParseFromArray takes an int length, so a larger size is refused before the cast could change
    // its value.
    if (size > static_cast<size_t>(INT_MAX) || !set.ParseFromArray(data, static_cast<int>(size))) {
        st->error = "malformed descriptor set";
        return -1;
    }
    // These pointers refer to elements of the set, so the set must stay unchanged and alive until
    // the loop ends.
    std::vector<const gp::FileDescriptorProto*> pending;
    for (const gp::FileDescriptorProto& file : set.file()) {
        pending.push_back(&file);
    }
    // Passes repeat until nothing is left or a whole pass registers nothing. For the order c
    // (imports b), b (imports a), a: the first pass registers a, the second b, the third c.
    // Without the progress flag an import that can't be met would loop forever.
    bool progress = true;
    while (!pending.empty() && progress) {
        progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const gp::FileDescriptorProto& file = **it;
            bool ready = true;
            for (const std::string& dependency : file.dependency()) {
                // The pool also knows files from earlier register calls, so a set may leave out
                // imports that are already registered.
                ready = ready && st->pool.FindFileByName(dependency) != nullptr;
            }
            if (!ready) {
                ++it;
                continue;
            }
            FirstErrorCollector errors;
            // A failure stops the call at once, but files built before it stay in the pool;
            // registration is not undone as a whole.
            if (st->pool.BuildFileCollectingErrors(file, &errors) == nullptr) {
                st->error = "cannot register " + file.name() + ": " + errors.message;
                return -1;
            }
            progress = true;
            it = pending.erase(it);
        }
    }
    // The last pass registered nothing, so every file still pending has an import the pool cannot
    // find. The first such file supplies the error text.
    if (!pending.empty()) {
        const gp::FileDescriptorProto& file = *pending.front();
        for (const std::string& dependency : file.dependency()) {
            if (st->pool.FindFileByName(dependency) == nullptr) {
                st->error = "cannot register " + file.name() + ": it imports " + dependency +
                            ", which is neither registered nor in the set";
                return -1;
            }
        }
        st->error = "cannot register " + file.name();
        return -1;
    }
    return set.file_size();
}

// Accepts both "pkg.M" and the fully qualified ".pkg.M" by dropping one leading dot, as the pool
// stores names without it. An unknown name and an exception during the lookup both give null. The
// result belongs to the pool.
const gp::Descriptor* FindType(CodecState* st, const char* name, size_t length) noexcept {
    if (length > 0 && name[0] == '.') {
        ++name;
        --length;
    }
    const gp::Descriptor* type = nullptr;
    Guard(nullptr, [&] { type = st->pool.FindMessageTypeByName(std::string(name, length)); });
    return type;
}

// Matches the field name exactly as declared in the schema, not its JSON form. Null means no such
// field or a failed lookup, and the caller reports both as an unknown field.
const gp::FieldDescriptor* FindField(const gp::Descriptor* type, const char* name, size_t length) noexcept {
    const gp::FieldDescriptor* field = nullptr;
    Guard(nullptr, [&] { field = type->FindFieldByName(std::string(name, length)); });
    return field;
}

bool NewMessage(CodecState* st, MessageBox* box, const gp::Descriptor* type) noexcept {
    return Guard(&st->error, [&] {
        // The prototype belongs to the factory and must not be freed here; New() makes a separate
        // message that the box then owns.
        const gp::Message* prototype = st->factory.GetPrototype(type);
        if (prototype == nullptr) {
            throw std::runtime_error("no prototype for " + type->full_name());
        }
        box->message.reset(prototype->New());
    });
}

// Malformed comes without text in st->error, whereas MissingRequired puts the list of missing
// fields there. Failed is the starting value, so it is what remains when an exception cuts the
// work short.
enum class CodecStatus { Ok, Malformed, MissingRequired, Failed };

CodecStatus Serialize(CodecState* st, MessageBox* box) noexcept {
    CodecStatus status = CodecStatus::Failed;
    Guard(&st->error, [&] {
        // Required fields are checked first so that their absence gets its own status and a list
        // of names. The partial serializer used next does not repeat the check.
        if (!box->message->IsInitialized()) {
            st->error = box->message->InitializationErrorString();
            status = CodecStatus::MissingRequired;
            return;
        }
        if (!box->message->SerializePartialToString(&box->bytes)) {
            st->error = "serialization failed";
            return;
        }
        status = CodecStatus::Ok;
    });
    return status;
}

CodecStatus Parse(CodecState* st, MessageBox* box, const char* data, size_t size) noexcept {
    CodecStatus status = CodecStatus::Failed;
    Guard(&st->error, [&] {
        // The partial parser accepts input that lacks required fields, which lets broken bytes and
        // incomplete messages be told apart: the first gives Malformed, the second reaches the
        // check below.
        if (size > static_cast<size_t>(INT_MAX) ||
            !box->message->ParsePartialFromArray(data, static_cast<int>(size))) {
            status = CodecStatus::Malformed;
            return;
        }
        if (!box->message->IsInitialized()) {
            st->error = box->message->InitializationErrorString();
            status = CodecStatus::MissingRequired;
            return;
        }
        status = CodecStatus::Ok;
    });
    return status;
}

// Decodes each sequence to its code point and then checks the range. For E2 82 AC the lead byte
// gives 0x02, the next 0x82 and the last 0x20AC, which is accepted. An empty string is valid.
bool IsValidUtf8(const unsigned char* s, size_t n) noexcept {
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra = 0;
        uint32_t cp = 0;
        // C0 and C1 are left out because they could only encode values below 0x80 in two bytes.
        // That is why the overlong test further down covers just the three- and four-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // n - i counts the lead byte too, so extra + 1 bytes are needed. With two bytes left and
        // extra = 2 the sequence is cut off, and the loop below would read past the end.
        if (n - i <= extra) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Catches what the lead byte alone cannot: E0 80 80 decodes to 0 and is overlong, F4 90 80
        // 80 gives 0x110000, above the Unicode limit, and ED A0 80 gives 0xD800, a surrogate.
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lua table -> message

struct Scalar {
    // Carries one value from ReadScalar to StoreScalar, with only the member for the field's C++
    // type filled in. It is plain data, so a Lua error may jump over it.
    lua_Integer i = 0;
    double d = 0;
    bool b = false;
    // Points into the Lua string itself, so that string has to stay on the stack until StoreScalar
    // has copied it.
    const char* s = nullptr;
    size_t length = 0;
};

const char* FieldName(const gp::FieldDescriptor* field) {
    return field->full_name().c_str();
}

// Does not return: luaL_error leaves the C function. Callers rely on this and carry on as if the
// failed step had succeeded.
void RaiseFailure(lua_State* L, CodecState* st, const gp::FieldDescriptor* field) {
    luaL_error(L, "protobuf.c: %s: %s", FieldName(field), st->error.c_str());
}

void TypeError(lua_State* L, const gp::FieldDescriptor* field, int index, const char* expected) {
    luaL_error(L, "protobuf.c: %s: expected %s, got %s", FieldName(field), expected, luaL_typename(L, index));
}

lua_Integer ReadInteger(lua_State* L, const gp::FieldDescriptor* field, int index, lua_Integer min,
                        lua_Integer max) {
    // The type is tested first because lua_tointegerx would also convert the string "5". This
    // keeps strings out of number fields, and it leaves map keys untouched while lua_next is
    // walking the table.
    if (lua_type(L, index) != LUA_TNUMBER) {
        TypeError(L, field, index, "an integer");
    }
    int isInteger = 0;
    const lua_Integer value = lua_tointegerx(L, index, &isInteger);
    // A float with an exact integer value passes, so 3.0 is read as 3, while 3.5 raises.
    if (!isInteger) {
        luaL_error(L, "protobuf.c: %s: expected an integer, got %f", FieldName(field), lua_tonumber(L, index));
    }
    if (value < min || value > max) {
        luaL_error(L, "protobuf.c: %s: value %I is out of range", FieldName(field), value);
    }
    return value;
}

int ReadEnum(lua_State* L, const gp::FieldDescriptor* field, int index) {
    const gp::EnumDescriptor* type = field->enum_type();
    // A string is always taken as a value name, so "1" is looked up as a name and not as the
    // number 1.
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* name = lua_tolstring(L, index, &length);
        const gp::EnumValueDescriptor* value = nullptr;
        Guard(nullptr, [&] { value = type->FindValueByName(std::string(name, length)); });
        if (value == nullptr) {
            luaL_error(L, "protobuf.c: %s: %s has no value '%s'", FieldName(field), type->full_name().c_str(), name);
        }
        return value->number();
    }
    if (lua_type(L, index) != LUA_TNUMBER) {
        TypeError(L, field, index, "an enum name or number");
    }
    // The 32-bit bounds make the cast to int lossless.
    const int number = static_cast<int>(ReadInteger(L, field, index, INT32_MIN, INT32_MAX));
    const gp::EnumValueDescriptor* value = nullptr;
    Guard(nullptr, [&] { value = type->FindValueByNumber(number); });
    // Enums of proto3 files are open: they carry numbers they do not declare.
    if (value == nullptr && type->file()->syntax() != gp::FileDescriptor::SYNTAX_PROTO3) {
        luaL_error(L, "protobuf.c: %s: %s has no value %d", FieldName(field), type->full_name().c_str(), number);
    }
    return number;
}

// Reads the Lua value at index as a value of the (non-message) field; raises on a wrong type.
void ReadScalar(lua_State* L, const gp::FieldDescriptor* field, int index, Scalar* out) {
    switch (field->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32:
        out->i = ReadInteger(L, field, index, INT32_MIN, INT32_MAX);
        return;
    case gp::FieldDescriptor::CPPTYPE_UINT32:
        out->i = ReadInteger(L, field, index, 0, UINT32_MAX);
        return;
    case gp::FieldDescriptor::CPPTYPE_INT64:
    case gp::FieldDescriptor::CPPTYPE_UINT64:
        // Lua has no unsigned 64-bit integer, so a uint64 field takes the whole signed range and
        // StoreScalar reinterprets the bits: -1 is stored as 18446744073709551615.
        out->i = ReadInteger(L, field, index, LUA_MININTEGER, LUA_MAXINTEGER);
        return;
    case gp::FieldDescriptor::CPPTYPE_DOUBLE:
    case gp::FieldDescriptor::CPPTYPE_FLOAT:
        if (lua_type(L, index) != LUA_TNUMBER) {
            TypeError(L, field, index, "a number");
        }
        out->d = static_cast<double>(lua_tonumber(L, index));
        // A finite double such as 1e39 has no float counterpart and is refused. NaN and the
        // infinities exist in both types, so they pass.
        if (field->cpp_type() == gp::FieldDescriptor::CPPTYPE_FLOAT && std::isfinite(out->d) &&
            std::fabs(out->d) > FLT_MAX) {
            luaL_error(L, "protobuf.c: %s: value %f is out of range", FieldName(field), lua_tonumber(L, index));
        }
        return;
    case gp::FieldDescriptor::CPPTYPE_BOOL:
        if (lua_type(L, index) != LUA_TBOOLEAN) {
            TypeError(L, field, index, "a boolean");
        }
        out->b = lua_toboolean(L, index) != 0;
        return;
    case gp::FieldDescriptor::CPPTYPE_STRING:
        if (lua_type(L, index) != LUA_TSTRING) {
            TypeError(L, field, index, "a string");
        }
        out->s = lua_tolstring(L, index, &out->length);
        // Fields of type bytes share this C++ type, so the declared type decides. Only string
        // fields of proto3 files are checked; bytes fields and strings of other syntaxes may hold
        // arbitrary data.
        if (field->type() == gp::FieldDescriptor::TYPE_STRING &&
            field->file()->syntax() == gp::FileDescriptor::SYNTAX_PROTO3 &&
            !IsValidUtf8(reinterpret_cast<const unsigned char*>(out->s), out->length)) {
            luaL_error(L, "protobuf.c: %s: string is not valid UTF-8 (use a bytes field for raw data)",
                       FieldName(field));
        }
        return;
    case gp::FieldDescriptor::CPPTYPE_ENUM:
        out->i = ReadEnum(L, field, index);
        return;
    case gp::FieldDescriptor::CPPTYPE_MESSAGE:
        break;
    }
    // EncodeValue sends message fields to EncodeChild, so this is a fallback for a field that has
    // no scalar form.
    TypeError(L, field, index, "a table");
}

bool StoreScalar(CodecState* st, gp::Message* m, const gp::FieldDescriptor* f, const Scalar& v, bool add) noexcept {
    // With add the value is appended to a repeated field, otherwise it replaces a singular one.
    // The narrowing casts lose no integer bits because ReadScalar has already enforced the range
    // of the field's type. The string copies are made inside the Guard since they can run out of
    // memory.
    return Guard(&st->error, [&] {
        const gp::Reflection* r = m->GetReflection();
        switch (f->cpp_type()) {
        case gp::FieldDescriptor::CPPTYPE_INT32:
            add ? r->AddInt32(m, f, static_cast<int32_t>(v.i)) : r->SetInt32(m, f, static_cast<int32_t>(v.i));
            break;
        case gp::FieldDescriptor::CPPTYPE_UINT32:
            add ? r->AddUInt32(m, f, static_cast<uint32_t>(v.i)) : r->SetUInt32(m, f, static_cast<uint32_t>(v.i));
            break;
        case gp::FieldDescriptor::CPPTYPE_INT64:
            add ? r->AddInt64(m, f, static_cast<int64_t>(v.i)) : r->SetInt64(m, f, static_cast<int64_t>(v.i));
            break;
        case gp::FieldDescriptor::CPPTYPE_UINT64:
            add ? r->AddUInt64(m, f, static_cast<uint64_t>(v.i)) : r->SetUInt64(m, f, static_cast<uint64_t>(v.i));
            break;
        case gp::FieldDescriptor::CPPTYPE_DOUBLE:
            add ? r->AddDouble(m, f, v.d) : r->SetDouble(m, f, v.d);
            break;
        case gp::FieldDescriptor::CPPTYPE_FLOAT:
            add ? r->AddFloat(m, f, static_cast<float>(v.d)) : r->SetFloat(m, f, static_cast<float>(v.d));
            break;
        case gp::FieldDescriptor::CPPTYPE_BOOL:
            add ? r->AddBool(m, f, v.b) : r->SetBool(m, f, v.b);
            break;
        case gp::FieldDescriptor::CPPTYPE_STRING:
            add ? r->AddString(m, f, std::string(v.s, v.length)) : r->SetString(m, f, std::string(v.s, v.length));
            break;
        case gp::FieldDescriptor::CPPTYPE_ENUM:
            add ? r->AddEnumValue(m, f, static_cast<int>(v.i)) : r->SetEnumValue(m, f, static_cast<int>(v.i));
            break;
        case gp::FieldDescriptor::CPPTYPE_MESSAGE:
            throw std::logic_error("not a scalar field");
        }
    });
}

void EncodeMessage(lua_State* L, CodecState* st, gp::Message* m, int tableIndex, int depth);

// Encodes the table at index into a new or nested message field of m.
void EncodeChild(lua_State* L, CodecState* st, gp::Message* m, const gp::FieldDescriptor* f, int index,
                 bool add, int depth) {
    if (lua_type(L, index) != LUA_TTABLE) {
        TypeError(L, f, index, "a table");
    }
    // The child is owned by its parent message, and so in the end by the box; a Lua error below
    // this point does not leak it. Creating it also marks the field as present, so an empty table
    // encodes as a present but empty message.
    gp::Message* child = nullptr;
    const bool ok = Guard(&st->error, [&] {
        const gp::Reflection* r = m->GetReflection();
        child = add ? r->AddMessage(m, f, &st->factory) : r->MutableMessage(m, f, &st->factory);
    });
    if (!ok || child == nullptr) {
        RaiseFailure(L, st, f);
    }
    EncodeMessage(L, st, child, index, depth + 1);
}

// The index has to be absolute, not relative to the top, because the functions beneath push values
// of their own before they read it again.
void EncodeValue(lua_State* L, CodecState* st, gp::Message* m, const gp::FieldDescriptor* f, int index,
                 bool add, int depth) {
    if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE) {
        EncodeChild(L, st, m, f, index, add, depth);
        return;
    }
    Scalar value;
    ReadScalar(L, f, index, &value);
    if (!StoreScalar(st, m, f, value, add)) {
        RaiseFailure(L, st, f);
    }
}

void EncodeMap(lua_State* L, CodecState* st, gp::Message* m, const gp::FieldDescriptor* f, int index, int depth) {
    if (lua_type(L, index) != LUA_TTABLE) {
        TypeError(L, f, index, "a table");
    }
    // Reflection shows a map as a repeated field of entry messages with a key and a value field.
    // {a = 1, b = 2} thus becomes two added entries, each filled in through the same path as
    // ordinary singular fields.
    const gp::FieldDescriptor* keyField = f->message_type()->map_key();
    const gp::FieldDescriptor* valueField = f->message_type()->map_value();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const int valueIndex = lua_gettop(L);
        gp::Message* entry = nullptr;
        if (!Guard(&st->error, [&] { entry = m->GetReflection()->AddMessage(m, f, &st->factory); }) ||
            entry == nullptr) {
            RaiseFailure(L, st, f);
        }
        EncodeValue(L, st, entry, keyField, valueIndex - 1, false, depth + 1);
        EncodeValue(L, st, entry, valueField, valueIndex, false, depth + 1);
        // Only the value is popped; lua_next needs the key on top of the stack to find the next
        // pair.
        lua_pop(L, 1);
    }
}

void EncodeRepeated(lua_State* L, CodecState* st, gp::Message* m, const gp::FieldDescriptor* f, int index, int depth) {
    if (lua_type(L, index) != LUA_TTABLE) {
        TypeError(L, f, index, "a sequence table");
    }
    // The raw length ignores metamethods, and keys outside 1..n are not looked at, so {x = 1}
    // yields no elements. A hole inside the range reads as nil and raises a type error instead of
    // being skipped.
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, index));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        EncodeValue(L, st, m, f, lua_gettop(L), true, depth);
        lua_pop(L, 1);
    }
}

void EncodeMessage(lua_State* L, CodecState* st, gp::Message* m, int tableIndex, int depth) {
    const gp::Descriptor* type = m->GetDescriptor();
    // Also ends the recursion when a table contains itself: with a recursive message type, t.child
    // = t would otherwise never finish.
    if (depth > kMaxDepth) {
        luaL_error(L, "protobuf.c: %s: nesting deeper than %d levels", type->full_name().c_str(), kMaxDepth);
    }
    // One level holds at most four slots, its own key and value plus those of a map being walked;
    // the rest is headroom. Nested messages reserve their own space when they get here.
    luaL_checkstack(L, 8, "protobuf.c: nesting too deep");
    lua_pushnil(L);
    while (lua_next(L, tableIndex) != 0) {
        const int valueIndex = lua_gettop(L);
        // Must come before lua_tolstring, which turns a numeric key into a string in place and
        // would confuse the next lua_next.
        if (lua_type(L, valueIndex - 1) != LUA_TSTRING) {
            luaL_error(L, "protobuf.c: %s: field names must be strings, got %s", type->full_name().c_str(),
                       luaL_typename(L, valueIndex - 1));
        }
        size_t length = 0;
        const char* name = lua_tolstring(L, valueIndex - 1, &length);
        const gp::FieldDescriptor* field = FindField(type, name, length);
        if (field == nullptr) {
            luaL_error(L, "protobuf.c: %s has no field '%s'", type->full_name().c_str(), name);
        }
        // Map fields also count as repeated, so this test has to come first.
        if (field->is_map()) {
            EncodeMap(L, st, m, field, valueIndex, depth);
        } else if (field->is_repeated()) {
            EncodeRepeated(L, st, m, field, valueIndex, depth);
        } else {
            // The one-member oneof that protobuf creates for a proto3 optional field is not
            // reported here, so just oneofs written in the schema are checked.
            const gp::OneofDescriptor* oneof = field->real_containing_oneof();
            bool taken = false;
            if (oneof != nullptr &&
                !Guard(&st->error, [&] { taken = m->GetReflection()->HasOneof(*m, oneof); })) {
                RaiseFailure(L, st, field);
            }
            // Setting a oneof member silently clears the previous one, and lua_next visits keys in
            // no fixed order. Without this error, a table naming two members would encode
            // whichever happened to come last.
            if (taken) {
                luaL_error(L, "protobuf.c: %s: another field of oneof '%s' is already set", FieldName(field),
                           oneof->name().c_str());
            }
            EncodeValue(L, st, m, field, valueIndex, false, depth);
        }
        lua_pop(L, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Message -> Lua table

template <class T, class F>
T Fetch(lua_State* L, CodecState* st, const gp::FieldDescriptor* f, F&& get) {
    // T must be a number or a pointer: RaiseFailure may leave this frame by longjmp, which would
    // skip the destructor of a richer type.
    T value{};
    if (!Guard(&st->error, [&] { value = get(); })) {
        RaiseFailure(L, st, f);
    }
    return value;
}

void PushMessage(lua_State* L, CodecState* st, const gp::Message& m, int depth);

// Pushes the value of field f of m (element `index` of a repeated field, or -1 for a singular one).
void PushValue(lua_State* L, CodecState* st, const gp::Message& m, const gp::FieldDescriptor* f, int index,
               int depth) {
    const gp::Reflection* r = m.GetReflection();
    const bool rep = index >= 0;
    switch (f->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32:
        lua_pushinteger(L, Fetch<int32_t>(L, st, f, [&] { return rep ? r->GetRepeatedInt32(m, f, index) : r->GetInt32(m, f); }));
        return;
    case gp::FieldDescriptor::CPPTYPE_UINT32:
        lua_pushinteger(L, Fetch<uint32_t>(L, st, f, [&] { return rep ? r->GetRepeatedUInt32(m, f, index) : r->GetUInt32(m, f); }));
        return;
    case gp::FieldDescriptor::CPPTYPE_INT64:
        lua_pushinteger(L, Fetch<int64_t>(L, st, f, [&] { return rep ? r->GetRepeatedInt64(m, f, index) : r->GetInt64(m, f); }));
        return;
    case gp::FieldDescriptor::CPPTYPE_UINT64:
        // Values above 2^63 - 1 come out negative, so 2^63 appears as the smallest Lua integer.
        // Encoding that integer restores the same bits.
        lua_pushinteger(L, static_cast<lua_Integer>(Fetch<uint64_t>(
                               L, st, f, [&] { return rep ? r->GetRepeatedUInt64(m, f, index) : r->GetUInt64(m, f); })));
        return;
    case gp::FieldDescriptor::CPPTYPE_DOUBLE:
        lua_pushnumber(L, Fetch<double>(L, st, f, [&] { return rep ? r->GetRepeatedDouble(m, f, index) : r->GetDouble(m, f); }));
        return;
    case gp::FieldDescriptor::CPPTYPE_FLOAT:
        lua_pushnumber(L, Fetch<float>(L, st, f, [&] { return rep ? r->GetRepeatedFloat(m, f, index) : r->GetFloat(m, f); }));
        return;
    case gp::FieldDescriptor::CPPTYPE_BOOL:
        lua_pushboolean(L, Fetch<bool>(L, st, f, [&] { return rep ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f); }));
        return;
    case gp::FieldDescriptor::CPPTYPE_STRING: {
        // The reference may lead into the message or into the shared scratch buffer, which the
        // next string getter may overwrite. Lua copies the bytes right below, before that can
        // happen.
        const std::string* s = Fetch<const std::string*>(L, st, f, [&] {
            return rep ? &r->GetRepeatedStringReference(m, f, index, &st->scratch) : &r->GetStringReference(m, f, &st->scratch);
        });
        lua_pushlstring(L, s->data(), s->size());
        return;
    }
    case gp::FieldDescriptor::CPPTYPE_ENUM: {
        // A declared number becomes its name and an undeclared one stays an integer. ReadEnum
        // accepts names as well as numbers.
        const int number = Fetch<int>(L, st, f, [&] { return rep ? r->GetRepeatedEnumValue(m, f, index) : r->GetEnumValue(m, f); });
        const gp::EnumValueDescriptor* value =
            Fetch<const gp::EnumValueDescriptor*>(L, st, f, [&] { return f->enum_type()->FindValueByNumber(number); });
        if (value != nullptr) {
            lua_pushlstring(L, value->name().data(), value->name().size());
        } else {
            lua_pushinteger(L, number);
        }
        return;
    }
    case gp::FieldDescriptor::CPPTYPE_MESSAGE: {
        const gp::Message* child = Fetch<const gp::Message*>(
            L, st, f, [&] { return rep ? &r->GetRepeatedMessage(m, f, index) : &r->GetMessage(m, f, &st->factory); });
        PushMessage(L, st, *child, depth + 1);
        return;
    }
    }
    // Every case above returns; this keeps the promise that exactly one value is pushed, which the
    // callers' table stores depend on.
    lua_pushnil(L);
}

void PushMessage(lua_State* L, CodecState* st, const gp::Message& m, int depth) {
    const gp::Descriptor* type = m.GetDescriptor();
    if (depth > kMaxDepth) {
        luaL_error(L, "protobuf.c: %s: nesting deeper than %d levels", type->full_name().c_str(), kMaxDepth);
    }
    luaL_checkstack(L, 8, "protobuf.c: nesting too deep");
    const gp::Reflection* r = m.GetReflection();
    // This table is the one value left on the stack at the end; everything pushed for a field is
    // consumed by the closing lua_rawset.
    lua_createtable(L, 0, type->field_count());
    for (int i = 0; i < type->field_count(); ++i) {
        const gp::FieldDescriptor* f = type->field(i);
        if (f->is_repeated()) {
            const int n = Fetch<int>(L, st, f, [&] { return r->FieldSize(m, f); });
            // Empty lists and maps are left out of the result, so a script sees nil there and not
            // an empty table.
            if (n == 0) {
                continue;
            }
            lua_pushlstring(L, f->name().data(), f->name().size());
            if (f->is_map()) {
                const gp::FieldDescriptor* keyField = f->message_type()->map_key();
                const gp::FieldDescriptor* valueField = f->message_type()->map_value();
                lua_createtable(L, 0, n);
                for (int j = 0; j < n; ++j) {
                    const gp::Message* entry =
                        Fetch<const gp::Message*>(L, st, f, [&] { return &r->GetRepeatedMessage(m, f, j); });
                    // The key has to be pushed before the value, since lua_rawset takes the value
                    // from the top and the key from just below it.
                    PushValue(L, st, *entry, keyField, -1, depth + 1);
                    PushValue(L, st, *entry, valueField, -1, depth + 1);
                    lua_rawset(L, -3);
                }
            } else {
                lua_createtable(L, n, 0);
                for (int j = 0; j < n; ++j) {
                    PushValue(L, st, m, f, j, depth);
                    // Protobuf elements count from 0 and Lua sequences from 1.
                    lua_rawseti(L, -2, j + 1);
                }
            }
            lua_rawset(L, -3);
            continue;
        }
        // Fields that track presence are skipped when unset, which also stops recursive types from
        // expanding through default instances. Plain proto3 scalars track none and are always
        // pushed, so an int32 that was not sent appears as 0.
        if (f->has_presence() && !Fetch<bool>(L, st, f, [&] { return r->HasField(m, f); })) {
            continue;
        }
        lua_pushlstring(L, f->name().data(), f->name().size());
        PushValue(L, st, m, f, -1, depth);
        lua_rawset(L, -3);
    }
}

// ---------------------------------------------------------------------------------------------
// Lua functions

int Register(lua_State* L) {
    CodecState* st = StateOf(L);
    size_t size = 0;
    const char* data = luaL_checklstring(L, 1, &size);
    int count = -1;
    // Failure arrives in two ways, as a -1 from RegisterSet or as an exception caught here. Both
    // leave their text in st->error and end in the same Lua error.
    if (!Guard(&st->error, [&] { count = RegisterSet(st, data, size); })) {
        count = -1;
    }
    if (count < 0) {
        return luaL_error(L, "protobuf.c: register: %s", st->error.c_str());
    }
    lua_pushinteger(L, count);
    return 1;
}

// Raises instead of returning null, so callers use the result unchecked. The descriptor lives as
// long as the pool.
const gp::Descriptor* CheckType(lua_State* L, CodecState* st, int index) {
    size_t length = 0;
    const char* name = luaL_checklstring(L, index, &length);
    const gp::Descriptor* type = FindType(st, name, length);
    if (type == nullptr) {
        luaL_error(L, "protobuf.c: unknown message type '%s'", name);
    }
    return type;
}

int Encode(lua_State* L) {
    CodecState* st = StateOf(L);
    const gp::Descriptor* type = CheckType(L, st, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    // Drops extra arguments so that the table is at index 2 and the box lands at index 3, the
    // fixed slots used below. While it sits there, the collector cannot free the message being
    // filled.
    lua_settop(L, 2);
    MessageBox* box = PushBox<MessageBox>(L);
    if (!NewMessage(st, box, type)) {
        return luaL_error(L, "protobuf.c: cannot create %s: %s", type->full_name().c_str(), st->error.c_str());
    }
    EncodeMessage(L, st, box->message.get(), 2, 0);
    switch (Serialize(st, box)) {
    case CodecStatus::Ok:
        break;
    case CodecStatus::MissingRequired:
        return luaL_error(L, "protobuf.c: %s is missing required fields: %s", type->full_name().c_str(),
                          st->error.c_str());
    default:
        return luaL_error(L, "protobuf.c: cannot encode %s: %s", type->full_name().c_str(), st->error.c_str());
    }
    lua_pushlstring(L, box->bytes.data(), box->bytes.size());
    // Lua has copied the bytes by now, so the message and its buffer can be freed at once. On the
    // error paths above, the box is left to the collector.
    ReleaseBox(L, 3);
    return 1;
}

int Decode(lua_State* L) {
    CodecState* st = StateOf(L);
    const gp::Descriptor* type = CheckType(L, st, 1);
    size_t size = 0;
    const char* data = luaL_checklstring(L, 2, &size);
    // Pads or trims the stack to two values so that the box is at index 3. The input string stays
    // at index 2, which keeps data valid during the parse.
    lua_settop(L, 2);
    MessageBox* box = PushBox<MessageBox>(L);
    if (!NewMessage(st, box, type)) {
        return luaL_error(L, "protobuf.c: cannot create %s: %s", type->full_name().c_str(), st->error.c_str());
    }
    const CodecStatus status = Parse(st, box, data, size);
    // Bad input is an expected result and returns nil with a message, whereas an unknown type, a
    // wrong argument or excessive nesting raises. The box can be released first because the
    // messages draw on the descriptor and st->error, neither of which it owns.
    if (status != CodecStatus::Ok) {
        ReleaseBox(L, 3);
        lua_pushnil(L);
        if (status == CodecStatus::Malformed) {
            lua_pushfstring(L, "protobuf.c: malformed %s message", type->full_name().c_str());
        } else if (status == CodecStatus::MissingRequired) {
            lua_pushfstring(L, "protobuf.c: %s is missing required fields: %s", type->full_name().c_str(),
                            st->error.c_str());
        } else {
            lua_pushfstring(L, "protobuf.c: cannot decode %s: %s", type->full_name().c_str(), st->error.c_str());
        }
        return 2;
    }
    // Strings are copied into Lua as the table is built, so nothing in the result refers to the
    // message released next.
    PushMessage(L, st, *box->message, 0);
    ReleaseBox(L, 3);
    return 1;
}

const luaL_Reg kFunctions[] = {
    {"register", Register},
    {"encode", Encode},
    {"decode", Decode},
    {nullptr, nullptr},
};

} // namespace

extern "C" int luaopen_protobuf_c(lua_State* L) {
    // Has to run before PushBox, which attaches this metatable; without it the boxes would have no
    // __gc and never free their objects.
    luamodules::EnsureBoxMetatable(L);
    // Opening the module again in the same Lua state reuses the stored state, so types registered
    // earlier stay known. Either way the box is on top of the stack afterwards.
    if (lua_getfield(L, LUA_REGISTRYINDEX, kStateKey) == LUA_TNIL) {
        lua_pop(L, 1);
        PushBox<CodecState>(L);
        // lua_setfield pops what it stores, so a copy goes to the registry and the original stays
        // for the upvalue.
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kStateKey);
    }
    luaL_newlibtable(L, kFunctions);
    // luaL_setfuncs expects the upvalue above the library table, hence the second copy of the box.
    // It pops that copy, which leaves the table on top as the return value.
    lua_pushvalue(L, -2);
    luaL_setfuncs(L, kFunctions, 1);
    return 1;
}
