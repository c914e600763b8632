#pragma once
// A bare Lua state with the standard libraries and the native modules in package.preload.
#include "lua/modules/LuaModules.h"

#include <gtest/gtest.h>

#include <string>

class LuaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        luamodules::PreloadNativeModules(L);
    }
    void TearDown() override { lua_close(L); }

    // Runs a chunk. Success when it runs without error; the message is the Lua error otherwise.
    ::testing::AssertionResult Runs(const std::string& code) {
        const int top = lua_gettop(L);
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK ||
            lua_pcall(L, 0, 0, 0) != LUA_OK) {
            std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
            lua_settop(L, top);
            return ::testing::AssertionFailure() << message;
        }
        lua_settop(L, top);
        return ::testing::AssertionSuccess();
    }

    // Runs a chunk and gives its first result as raw bytes (a string result) or its tostring();
    // "error: <message>" when the chunk fails.
    std::string Result(const std::string& code) {
        const int top = lua_gettop(L);
        std::string out;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK ||
            lua_pcall(L, 0, 1, 0) != LUA_OK) {
            out = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)");
        } else {
            size_t n = 0;
            const char* s = luaL_tolstring(L, -1, &n);
            out.assign(s, n);
        }
        lua_settop(L, top);
        return out;
    }

    void SetGlobalString(const char* name, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
        lua_setglobal(L, name);
    }

    lua_State* L = nullptr;
};
