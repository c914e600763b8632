#pragma once
// The "rapidjson" Lua module: JSON encode/decode for scripts, over RapidJSON.
//
//   local json = require "rapidjson"
//   json.encode(value [, options]) -> text          options: { pretty = bool, sort_keys = bool }
//   json.decode(text)              -> value | nil, message
//   json.load(filename)            -> value | nil, message
//   json.dump(value, filename [, options]) -> true | nil, message
//   json.null                      -> sentinel standing for JSON null
//   json.object([t]), json.array([t]) -> t, marked to encode as a JSON object / array
//
// Encoding: nil and json.null give null; booleans, strings; Lua integers are written as
// integers and floats in the shortest form that reads back to the same double ("1.0" stays a
// float); NaN and infinities are refused. A table marked through a metatable field __jsontype
// ("object" or "array", as set by json.object / json.array) encodes as that kind; an unmarked
// table whose keys are exactly 1..n (n > 0) is an array, any other table an object (numeric keys
// become their decimal text, an empty table is "{}"). Functions, threads, other userdata, keys
// that are not strings or numbers, reference cycles and nesting deeper than 512 levels raise a
// Lua error. Pretty output indents by four spaces; sort_keys orders object keys by their bytes.
//
// Decoding: objects and arrays become tables marked with their kind (so they encode back the
// same way, empty ones included), null becomes json.null, integers that fit 64 bits become Lua
// integers, other numbers floats; \u escapes (surrogate pairs included) become UTF-8. Invalid
// text gives nil and a message with the byte offset. load() accepts a leading UTF-8 byte order
// mark. encode/dump raise errors for values they cannot encode; dump reports I/O failures as
// nil, message.
#include <lua.hpp>

extern "C" int luaopen_rapidjson(lua_State* L);
