#pragma once
// The "protobuf.c" Lua module: the core of a Protocol Buffers codec for scripts, over the
// descriptor pool and dynamic messages of libprotobuf. Message types come from serialized
// FileDescriptorSet bytes (protoc --descriptor_set_out=FILE --include_imports ...).
//
//   local pb = require "protobuf.c"
//   pb.register(descriptor_set_bytes) -> number of files added
//   pb.encode("pkg.Msg", t)           -> message bytes
//   pb.decode("pkg.Msg", bytes)       -> t | nil, message
//
// Each Lua state has its own pool. register() adds every file of the set whose dependencies are
// known (the set may list them in any order); a file already registered with identical content is
// accepted again, a conflicting one or a set with missing dependencies raises an error (files
// built before the failure stay registered).
//
// Lua form of a message: a table keyed by field name.
//  * integers (int32/64, uint32/64, sint32/64, fixed32/64, sfixed32/64): Lua integers; a float
//    with an integral value is accepted on encode; out-of-range values raise an error. uint64
//    values above 2^63-1 appear as negative Lua integers (two's complement), and such integers
//    are accepted on encode.
//  * float, double: numbers; bool: booleans; string, bytes: Lua strings (string fields of proto3
//    files must be valid UTF-8).
//  * enums: encode accepts the value name or its number; decode gives the name, or the number
//    for a value the enum does not declare (possible in proto3 only).
//  * nested messages: tables; repeated fields: sequences (1..n); maps: tables key -> value.
// encode() raises an error for an unknown type, an unknown field, a value of the wrong type, two
// members of one oneof, nesting deeper than 100 levels or missing required (proto2) fields.
// decode() raises an error for an unknown type and returns nil and a message for malformed
// bytes or missing required fields. A decoded table holds every field that is set; fields
// without presence (proto3 singular scalars and enums) always appear, with their default value
// when absent, so a decode followed by an encode gives the same message back. Repeated fields and
// maps appear when they are not empty. Unknown fields and extensions are dropped.
#include <lua.hpp>

extern "C" int luaopen_protobuf_c(lua_State* L);
