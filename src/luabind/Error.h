#pragma once
#include <stdexcept>
#include <string>

#include "engine/HostError.h"

namespace luabind {

// A Lua error seen from C++: raised by a chunk or a function the host called, or by the binding
// layer when a value cannot be converted. what() is the Lua message; traceback() the stack
// traceback of the failing Lua code, when there was one.
class LuaError : public engine::HostError {
public:
    explicit LuaError(const std::string& message, std::string traceback = {})
        : engine::HostError(message), traceback_(std::move(traceback)) {}
    const std::string& traceback() const { return traceback_; }

private:
    std::string traceback_;
};

// Thrown by argument conversions inside a bound call; the trampoline turns it into the usual
// "bad argument #n to 'name' (...)" Lua error.
class ArgError : public std::runtime_error {
public:
    ArgError(int index, const std::string& message) : std::runtime_error(message), index_(index) {}
    int index() const { return index_; }

private:
    int index_;
};

} // namespace luabind
