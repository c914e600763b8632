// Cost of the binding layer against the plain Lua C API:
//  (a) Lua calling a bound member method with two numbers vs a plain lua_CFunction method;
//  (b) Lua reading a bound property vs a plain lua_CFunction __index getter;
//  (c) the host calling a Lua function reference with two numbers vs lua_rawgeti + lua_pcall.
// Each Lua-side benchmark runs a Lua loop of kLoop calls per iteration; compare the times of the
// Bound and Plain variants of a pair. Plain checks its userdata the usual way (luaL_checkudata);
// PlainUnchecked trusts it blindly, a lower bound no safe binding reaches.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "luabind/Luabind.h"

namespace {

constexpr int kLoop = 1000;

struct Calc {
    double total = 0;
    double value = 1.5;
    double Add(double a, double b) {
        total += a + b;
        return total;
    }
};

// ---- the plain C API versions ----

// The usual checked form (luaL_checkudata), and an unchecked one for a lower bound.
bool gUnchecked = false;
Calc* CheckCalc(lua_State* L) {
    if (gUnchecked) return *static_cast<Calc**>(lua_touserdata(L, 1));
    return *static_cast<Calc**>(luaL_checkudata(L, 1, "PlainCalc"));
}

int PlainAdd(lua_State* L) {
    Calc* c = CheckCalc(L);
    double a = luaL_checknumber(L, 2);
    double b = luaL_checknumber(L, 3);
    lua_pushnumber(L, c->Add(a, b));
    return 1;
}

int PlainIndex(lua_State* L) {
    Calc* c = CheckCalc(L);
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "value") == 0) {
        lua_pushnumber(L, c->value);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

void PushPlainCalc(lua_State* L, Calc* c, bool withIndexGetter) {
    *static_cast<Calc**>(lua_newuserdata(L, sizeof(Calc*))) = c;
    if (luaL_newmetatable(L, "PlainCalc")) {
        if (withIndexGetter) {
            lua_pushcfunction(L, &PlainIndex);
        } else {
            lua_newtable(L);
            lua_pushcfunction(L, &PlainAdd);
            lua_setfield(L, -2, "Add");
        }
        lua_setfield(L, -2, "__index");
    }
    lua_setmetatable(L, -2);
}

struct Fixture {
    luabind::State lua;
    std::shared_ptr<Calc> calc = std::make_shared<Calc>();
    luabind::LuaFunction loop;
    Fixture(const char* body, bool plain, bool plainIndex) {
        lua.Bind<Calc>("Calc").Method<&Calc::Add>("Add").Property<&Calc::value>("value");
        loop = lua.Load(body);
        lua_State* L = lua.L();
        if (plain) {
            PushPlainCalc(L, calc.get(), plainIndex);
        } else {
            luabind::Push(L, calc);
        }
        lua_setglobal(L, "obj");
    }
};

const char* kCallLoop = "local o, n = obj, ... for i = 1, n do o:Add(i, 2) end";
const char* kReadLoop = "local o, n, s = obj, ..., 0 for i = 1, n do s = s + o.value end return s";

void Run(benchmark::State& st, Fixture& f) {
    for (auto _ : st) f.loop.Call(kLoop);
    st.SetItemsProcessed(st.iterations() * kLoop);
}

void A_MethodCall_Bound(benchmark::State& st) {
    Fixture f(kCallLoop, false, false);
    Run(st, f);
}
void A_MethodCall_Plain(benchmark::State& st) {
    Fixture f(kCallLoop, true, false);
    Run(st, f);
}
void A_MethodCall_PlainUnchecked(benchmark::State& st) {
    Fixture f(kCallLoop, true, false);
    gUnchecked = true;
    Run(st, f);
    gUnchecked = false;
}
void B_PropertyRead_Bound(benchmark::State& st) {
    Fixture f(kReadLoop, false, false);
    Run(st, f);
}
void B_PropertyRead_Plain(benchmark::State& st) {
    Fixture f(kReadLoop, true, true);
    Run(st, f);
}

void B_PropertyRead_PlainUnchecked(benchmark::State& st) {
    Fixture f(kReadLoop, true, true);
    gUnchecked = true;
    Run(st, f);
    gUnchecked = false;
}

void C_HostCallsLua_Bound(benchmark::State& st) {
    luabind::State lua;
    lua.DoString("function add(a, b) return a + b end");
    auto fn = lua.Get<luabind::LuaFunction>("add");
    double sum = 0;
    for (auto _ : st) sum += fn.Call<double>(1.0, 2.0);
    benchmark::DoNotOptimize(sum);
}
void C_HostCallsLua_Plain(benchmark::State& st) {
    luabind::State lua;
    lua_State* L = lua.L();
    luaL_dostring(L, "function add(a, b) return a + b end");
    lua_getglobal(L, "add");
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    double sum = 0;
    for (auto _ : st) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 1.0);
        lua_pushnumber(L, 2.0);
        if (lua_pcall(L, 2, 1, 0) != LUA_OK) st.SkipWithError("call failed");
        sum += lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(sum);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

} // namespace

BENCHMARK(A_MethodCall_Bound);
BENCHMARK(A_MethodCall_Plain);
BENCHMARK(A_MethodCall_PlainUnchecked);
BENCHMARK(B_PropertyRead_Bound);
BENCHMARK(B_PropertyRead_Plain);
BENCHMARK(B_PropertyRead_PlainUnchecked);
BENCHMARK(C_HostCallsLua_Bound);
BENCHMARK(C_HostCallsLua_Plain);
