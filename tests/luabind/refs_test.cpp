// References held by the host, host callbacks made of Lua functions, errors in both directions.
#include <atomic>
#include <thread>

#include "Fixtures.h"
#include "engine/Delegate.h"

using namespace fixtures;
using luabind::Any;
using luabind::LuaError;
using luabind::LuaFunction;
using luabind::LuaRef;
using luabind::LuaTable;

// ---- references -------------------------------------------------------------------------------

class Refs : public LuaTest {
protected:
    // Number of registry slots in use (a measure of held references).
    // Registry slots holding a table (a released slot holds a free-list number instead).
    int RegistryTables() {
        lua_State* L = lua.L();
        lua_pushnil(L);
        int n = 0;
        // lua_next replaces the key on the stack with the next key and value. Popping only the
        // value keeps the key for the following step, and the last call removes the key itself, so
        // the stack ends as it began.
        while (lua_next(L, LUA_REGISTRYINDEX)) {
            // The registry also holds tables that have nothing to do with references, so only the
            // difference between two counts means anything.
            n += lua_istable(L, -1);
            lua_pop(L, 1);
        }
        return n;
    }
};

TEST_F(Refs, ADroppedReferenceIsReleasedByTheNextTickNotBefore) {
    lua.DoString("setmetatable(_G, nil) big = {}");
    int before = RegistryTables();
    auto ref = std::make_unique<LuaTable>(lua.Get<LuaTable>("big"));
    // From here the registry slot behind ref is the only thing that keeps the table from being
    // collected.
    lua.DoString("big = nil");
    EXPECT_EQ(RegistryTables(), before + 1);
    lua.DoString("collectgarbage() collectgarbage()");
    EXPECT_EQ(ref->Length(), 0u);  // still alive: the reference holds it
    // Destroying the reference only queues its slot. The count of tables therefore stays at before
    // + 1 until Tick frees it.
    ref.reset();
    EXPECT_EQ(lua.PendingReleases(), 1u);
    EXPECT_EQ(RegistryTables(), before + 1);  // not before the tick
    lua.Tick();
    EXPECT_EQ(lua.PendingReleases(), 0u);
    EXPECT_EQ(RegistryTables(), before);
}

TEST_F(Refs, DroppedOnAnotherThreadAndReleasedOnTheMainThread) {
    lua.DoString("fns = {} for i = 1, 100 do fns[i] = function() return i end end");
    std::vector<LuaFunction> refs;
    LuaTable fns = lua.Get<LuaTable>("fns");
    for (int i = 1; i <= 100; ++i) refs.push_back(fns.Get<LuaFunction>(i));
    // The vector counts from 0 and the Lua table from 1, so refs[41] holds the function that
    // returns 42.
    EXPECT_EQ(refs[41].Call<int>(), 42);
    // The references move into the closure, which makes the worker their last owner. The lambda is
    // mutable because it clears its own capture.
    std::thread worker([moved = std::move(refs)]() mutable {
        std::vector<LuaFunction> copies = moved;  // copying is safe off the main thread too
        moved.clear();
        copies.clear();
    });
    worker.join();
    // The copies made on the worker do not add to the count: 100 slots are queued, not 200, since
    // copies share a slot that is released once. The fns table is still held here and is not among
    // them.
    EXPECT_EQ(lua.PendingReleases(), 100u);
    lua.Tick();
    EXPECT_EQ(lua.PendingReleases(), 0u);
}

TEST_F(Refs, ReferencesOfAClosedStateAreStale) {
    // A second state is needed so that f can outlive its owner while the fixture's state stays
    // open for the cross-state check.
    auto other = std::make_unique<luabind::State>();
    LuaFunction f = other->Load("return 1");
    EXPECT_EQ(f.Call<int>(), 1);
    EXPECT_THROW(lua.Set("foreign", f), LuaError);  // another state's value cannot cross
    other->Close();
    EXPECT_FALSE(f.IsValid());
    EXPECT_THROW(f.Call<int>(), LuaError);
    other.reset();
    f = LuaFunction();  // dropping a stale reference is harmless
}

TEST_F(Refs, EqualityOfReferences) {
    lua.DoString("t = {} u = {} s = 'text'");
    // Each Get makes its own reference, so equality has to look at the Lua value behind it and not
    // at the slot.
    EXPECT_TRUE(lua.Get<LuaRef>("t") == lua.Get<LuaRef>("t"));
    EXPECT_FALSE(lua.Get<LuaRef>("t") == lua.Get<LuaRef>("u"));
    EXPECT_TRUE(lua.Get<LuaRef>("s") == lua.DoString("return 'text'")[0]);
    // A missing global reads as nil, and a reference to nil equals an empty one.
    EXPECT_TRUE(lua.Get<LuaRef>("missing") == LuaRef());
}

// ---- callbacks --------------------------------------------------------------------------------

namespace {
// Hands a callback to the test: each bound setter stores what the script passed.
template <class D>
D& Slot() {
    // There is one static object for each type D, so a slot is shared by all code that names the
    // same signature and outlives the test that filled it. Where int32_t is int,
    // Delegate<void(int32_t)> and Delegate<void(int)> are the same slot.
    static D d;
    return d;
}
// Each instantiation is a separate function with its own address, which lets one template serve as
// the bound setter for every signature below.
template <class D>
void Store(D d) {
    Slot<D>() = std::move(d);
}
} // namespace

TEST_F(Refs, LuaFunctionsAsEveryCallbackShape) {
    using engine::Delegate;
    using V2 = engine::Vector2;
    auto node = std::make_shared<Thing>("node");
    auto special = std::make_shared<SpecialThing>("panel");

    lua.Function<&Store<Delegate<void()>>>("S0")
        .Function<&Store<Delegate<double(double, double)>>>("S1")
        .Function<&Store<Delegate<void(std::string)>>>("S2")
        .Function<&Store<Delegate<void(double)>>>("S3")
        .Function<&Store<Delegate<void(engine::Ref<Thing>)>>>("S4")
        .Function<&Store<Delegate<void(std::vector<Any>)>>>("S5")
        .Function<&Store<Delegate<void(engine::Ref<SpecialThing>)>>>("S6")
        .Function<&Store<Delegate<void(uint8_t, Any, int32_t)>>>("S7")
        .Function<&Store<Delegate<void(float)>>>("S8")
        .Function<&Store<Delegate<void(int32_t)>>>("S9")
        .Function<&Store<Delegate<void(engine::Object*)>>>("S10")
        .Function<&Store<Delegate<void(engine::Object*, V2)>>>("S11");
    // put joins its arguments with spaces and appends the line to got, so got records the host's
    // calls in order. Counting with select('#') keeps nil arguments, and the extra parentheses cut
    // select down to a single value.
    lua.DoString(R"(
        got = {}
        local function put(...)
            local t = {}
            for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end
            got[#got + 1] = table.concat(t, ' ')
        end
        S0(function() put('none') end)
        S1(function(a, b) return a * b end)
        S2(function(s) put(s) end)
        S3(function(d) put(d) end)
        S4(function(c) put(c.name) end)
        S5(function(list) put(#list, list[1], list[2], list[3]) end)
        S6(function(p) put(p:Power()) end)
        S7(function(b, v, i) put(math.type(b), b, v, i) end)
        S8(function(f) put(math.type(f), f) end)
        S9(function(i) put(math.type(i), i) end)
        S10(function(n) put(n:GetName()) end)
        S11(function(n, v) put(n.name, v.x, v.y) end)
    )");
    Slot<Delegate<void()>>()();
    // This callback returns its product and does not call put, so twelve callbacks leave eleven
    // entries in got.
    EXPECT_DOUBLE_EQ(Slot<Delegate<double(double, double)>>()(1.5, 4), 6.0);
    Slot<Delegate<void(std::string)>>()("text");
    Slot<Delegate<void(double)>>()(0.25);
    Slot<Delegate<void(engine::Ref<Thing>)>>()(engine::Ref<Thing>(node));
    Slot<Delegate<void(std::vector<Any>)>>()({Any(1), Any("two"), Any(true)});
    Slot<Delegate<void(engine::Ref<SpecialThing>)>>()(engine::Ref<SpecialThing>(special));
    // The uint8_t has to arrive as the integer 200 and not as a character, and the Any between the
    // two numbers keeps its own type.
    Slot<Delegate<void(uint8_t, Any, int32_t)>>()(200, Any("value"), -3);
    Slot<Delegate<void(float)>>()(0.5f);
    Slot<Delegate<void(int32_t)>>()(7);
    Slot<Delegate<void(engine::Object*)>>()(node.get());
    Slot<Delegate<void(engine::Object*, V2)>>()(node.get(), V2(1, 2));
    EXPECT_EQ(lua.Get<std::vector<std::string>>("got"),
              (std::vector<std::string>{"none", "text", "0.25", "node", "3 1 two true", "9000",
                                        "integer 200 value -3", "float 0.5", "integer 7", "node", "node 1.0 2.0"}));
    // Clear the static slots while the state is open.
    Slot<Delegate<void()>>() = {};
    Slot<Delegate<double(double, double)>>() = {};
    Slot<Delegate<void(std::string)>>() = {};
    Slot<Delegate<void(double)>>() = {};
    Slot<Delegate<void(engine::Ref<Thing>)>>() = {};
    Slot<Delegate<void(std::vector<Any>)>>() = {};
    Slot<Delegate<void(engine::Ref<SpecialThing>)>>() = {};
    Slot<Delegate<void(uint8_t, Any, int32_t)>>() = {};
    Slot<Delegate<void(float)>>() = {};
    Slot<Delegate<void(int32_t)>>() = {};
    Slot<Delegate<void(engine::Object*)>>() = {};
    Slot<Delegate<void(engine::Object*, V2)>>() = {};
}

namespace {
// Hit leaves a visible count, while Other has the same signature, so two bindings can differ in
// nothing but the method.
struct Target {
    int hits = 0;
    void Hit() { ++hits; }
    void Other() {}
};
void Free() {}
void Free2() {}
} // namespace

TEST(Delegate, EqualityFollowsWhatTheCallbackIs) {
    using D = engine::Delegate<void()>;
    Target a, b;
    // Bound members are equal when both the object and the method match; the next two lines change
    // one of these at a time.
    EXPECT_TRUE(D::Bind(&a, &Target::Hit) == D::Bind(&a, &Target::Hit));
    EXPECT_FALSE(D::Bind(&a, &Target::Hit) == D::Bind(&b, &Target::Hit));
    EXPECT_FALSE(D::Bind(&a, &Target::Hit) == D::Bind(&a, &Target::Other));
    EXPECT_TRUE(D(&Free) == D(&Free));
    EXPECT_FALSE(D(&Free) == D(&Free2));
    int captured = 3;
    D lambda([captured, &a] { a.hits += captured; });
    D same = lambda;
    // The same code and captures still make a separate closure, and closures cannot be compared by
    // content, so only copies of one delegate are equal.
    D twin([captured, &a] { a.hits += captured; });
    EXPECT_TRUE(lambda == same);   // itself (copies included)
    EXPECT_FALSE(lambda == twin);  // nothing else
    EXPECT_TRUE(D() == D());
    EXPECT_TRUE(D() == nullptr);
    D::Bind(&a, &Target::Hit)();
    lambda();
    // The bound Hit adds 1 and the lambda adds its captured 3.
    EXPECT_EQ(a.hits, 4);
    auto shared = std::make_shared<Target>();
    // Binding through a shared_ptr does not keep the target alive, as the silent call after the
    // reset shows.
    D weak = D::Bind(shared, &Target::Hit);
    weak();
    EXPECT_EQ(shared->hits, 1);
    // How the object is held plays no part in equality: the weak binding equals one made from the
    // raw pointer.
    EXPECT_TRUE(weak == D::Bind(shared.get(), &Target::Hit));
    shared.reset();
    weak();  // the object is gone: nothing happens
}

TEST_F(Refs, TwoWrappersOfTheSameLuaFunctionAreEqual) {
    using D = engine::Delegate<void()>;
    std::vector<D> seen;
    // A lambda used as a template argument cannot capture, so the delegates are collected in a
    // static vector.
    lua.Function<[](D d) { Slot<std::vector<D>>().push_back(std::move(d)); }>("Take");
    lua.DoString("local f = function() end local g = function() end Take(f) Take(f) Take(g)");
    auto& taken = Slot<std::vector<D>>();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_TRUE(taken[0] == taken[1]);
    EXPECT_FALSE(taken[0] == taken[2]);
    // Releases the Lua functions before the fixture's state goes away, since the vector itself is
    // static.
    taken.clear();
}

TEST_F(Refs, HostCallbacksPushedToLuaAreCallable) {
    int total = 0;
    // total is captured by reference, so a script must not call add after this test body has
    // returned. The calls add 5 and 2, and both the Lua sum and total come to 7.
    engine::Delegate<int(int, int)> add([&total](int a, int b) {
        total += a + b;
        return a + b;
    });
    lua.Set("add", add);
    EXPECT_EQ(Eval<int>("return add(2, 3) + add(1, 1)"), 7);
    EXPECT_EQ(total, 7);
    lua.Set("fn", std::function<std::string(std::string)>([](std::string s) { return s + "!"; }));
    EXPECT_EQ(Eval<std::string>("return fn('hi')"), "hi!");
}

// ---- errors -----------------------------------------------------------------------------------

namespace {
std::atomic<int> gDestroyed{0};
// Counts destructor runs, which is how the tests see that a C++ frame was really unwound when an
// error passed through it.
struct Tracker {
    ~Tracker() { ++gDestroyed; }
};
int Throws(int) {
    Tracker t;
    throw std::runtime_error("host failure");
}
int DestroyedCount() { return gDestroyed; }
// The script's function is called from inside a host function called by a script, so an error in
// it has to cross this frame and destroy the Tracker on its way.
int CallBack(LuaFunction f) {
    Tracker t;
    return f.Call<int>(5);
}
// Works on the Lua stack directly. When luaL_checkinteger raises an error the return is never
// reached, and the count expected later requires the Tracker to be destroyed even then.
int RawCheck(lua_State* L) {
    Tracker t;
    lua_pushinteger(L, luaL_checkinteger(L, 1));  // Lua's own error unwinding
    return 1;
}
// Takes both arguments by value, so they own memory at the moment of the throw. The message is the
// string followed by the list size.
void TakesOwned(std::string s, std::vector<std::string> v) { throw std::runtime_error(s + std::to_string(v.size())); }
// Not derived from std::exception, so there is no what() to pass on and Lua gets a fixed message.
struct NotStd {};
void ThrowsOddly() { throw NotStd{}; }
} // namespace

class Errors : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        // The counter is global, and the tests compare it with absolute numbers, so each starts
        // from zero.
        gDestroyed = 0;
        lua.Function<&Throws>("Throws")
            .Function<&DestroyedCount>("DestroyedCount")
            .Function<&CallBack>("CallBack")
            .Function<&ThrowsOddly>("ThrowsOddly")
            .Function<&TakesOwned>("TakesOwned");
        lua.Bind<Counter>("Counter").RawStatic<&RawCheck>("RawCheck");
    }
};

TEST_F(Errors, CppExceptionsBecomeLuaErrorsAfterEveryCppObjectIsGone) {
    // The message handler runs where the error is raised: the C++ frame is already gone.
    EXPECT_EQ(Eval<std::string>("local ok, m = xpcall(Throws, function(m) return m .. ' / ' .. DestroyedCount() end, 1) "
                                "return m"),
              "host failure / 1");
    EXPECT_EQ(Eval<std::string>("local ok, m = pcall(Throws, 1) return m"), "host failure");
    EXPECT_EQ(ErrorOf("Throws(1)"), "test:1: host failure");
    EXPECT_EQ(ErrorOf("ThrowsOddly()"), "test:1: unknown C++ exception");
}

TEST_F(Errors, FailedCallsReleaseTheirConvertedArguments) {
    // Arguments already converted (heap strings) are destroyed when a later one fails or the
    // function throws; the sanitizer build checks that nothing leaks.
    std::string big(200, 'x');
    // At 200 characters the string is too long for the small buffer of the common std::string
    // implementations, so each conversion allocates.
    lua.Set("big", big);
    // The first call fails while converting, because {} is no string, after big and two list items
    // are done. The second converts everything and then throws. Both fail on each of the 200
    // rounds, which gives 400.
    EXPECT_EQ(Eval<int>("local n = 0 for i = 1, 200 do "
                        "  if not pcall(TakesOwned, big, {big, big, {}}) then n = n + 1 end "
                        "  if not pcall(TakesOwned, big, {big}) then n = n + 1 end "
                        "end return n"),
              400);
    EXPECT_EQ(ErrorOf("TakesOwned('a', {'b', 'c'})"), "test:1: a2");
}

TEST_F(Errors, LuaErrorsReachTheHostAsLuaErrorWithMessageAndTraceback) {
    // The leading @ tells Lua that the chunk name is a file name, so messages begin with
    // game.lua:1.
    lua.DoString("function Fails(x) error('script failure ' .. x) end", "@game.lua");
    try {
        lua.Get<LuaFunction>("Fails").Call(2);
        // Reached only if the call did not throw; without it a missing error would pass unnoticed.
        FAIL();
    } catch (const LuaError& e) {
        EXPECT_STREQ(e.what(), "game.lua:1: script failure 2");
        EXPECT_EQ(e.traceback(), "");
    }
    // Tracebacks for calls are off until asked for, which is why the first error carried an empty
    // one.
    lua.SetCallTracebacks(true);
    try {
        lua.Get<LuaFunction>("Fails").Call(3);
        FAIL();
    } catch (const LuaError& e) {
        EXPECT_STREQ(e.what(), "game.lua:1: script failure 3");
        EXPECT_NE(e.traceback().find("stack traceback:"), std::string::npos);
        EXPECT_NE(e.traceback().find("game.lua:1"), std::string::npos) << e.traceback();
    }
    try {
        // An error value that is a table has no text and gets no position, so the host receives a
        // description of its type.
        lua.DoString("error({code = 1})");
        FAIL();
    } catch (const LuaError& e) {
        EXPECT_STREQ(e.what(), "(error object is a table value)");
    }
}

TEST_F(Errors, ALuaErrorCrossingAHostFunctionUnwindsIt) {
    // Lua -> host -> Lua error: the host frame is unwound and the message kept.
    std::string m = Eval<std::string>("local ok, m = pcall(CallBack, function(x) error('inner ' .. x) end) return m");
    EXPECT_EQ(m, "test:1: inner 5");
    // One Tracker has died so far, in CallBack. The successful call and the failing RawCheck below
    // add one each, which makes 3.
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(Eval<int>("return CallBack(function(x) return x * 2 end)"), 10);
    // Lua's own error raised inside a host function is not swallowed.
    EXPECT_EQ(Eval<std::string>("local ok, m = pcall(Counter.RawCheck, 'x') return m"),
              "bad argument #1 to '?' (number expected, got string)");
    EXPECT_EQ(gDestroyed, 3);
    EXPECT_EQ(Eval<int>("return Counter.RawCheck(12)"), 12);
}

TEST_F(Errors, ErrorsInCallbacksComeBackToTheCaller) {
    engine::Delegate<void(int)> cb;
    // The slot is static and keeps the Lua function after Keep returns, so it is emptied again at
    // the end of the test.
    lua.Function<[](engine::Delegate<void(int)> d) { Slot<engine::Delegate<void(int)>>() = d; }>("Keep");
    lua.DoString("Keep(function(n) if n > 1 then error('too big') end end)", "@cb.lua");
    auto& kept = Slot<engine::Delegate<void(int)>>();
    EXPECT_NO_THROW(kept(1));
    EXPECT_THROW(kept(2), LuaError);
    kept = {};
}

TEST_F(Refs, AScriptCannotCloseTheStateUnderItself) {
    // The bound lambda cannot capture, so it reaches the fixture's state through this static
    // pointer.
    static luabind::State* self = nullptr;
    self = &lua;
    lua.Function<[]() { self->Close(); }>("CloseNow");
    EXPECT_EQ(ErrorOf("CloseNow()"), "the Lua state cannot be closed while it runs");
    EXPECT_TRUE(lua.IsOpen());
    // The refused Close has to leave the state open and no longer marked as running, or the real
    // Close below would be refused too.
    EXPECT_FALSE(lua.IsRunning());
    lua.Close();
    EXPECT_FALSE(lua.IsOpen());
    EXPECT_THROW(lua.DoString("return 1"), LuaError);
}
