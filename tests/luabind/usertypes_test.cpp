// Bound classes: methods, properties, statics, enumerations, overloads, constructors, value
// types with operators, base classes and casts, identity of host objects.
#include "Fixtures.h"

using namespace fixtures;

namespace {
// The helpers here hand C++ objects to Lua under different kinds of ownership: shared pointers, a
// borrowed singleton, a static returned by reference and a plain value. The fixture registers them
// afresh for each test, after which scripts run through Eval or ErrorOf and their result or exact
// message is compared. Some of the state is static, such as the live counter and the kept
// pointers, so it is reset around each test. Classes needed by one test only are bound inside that
// test.
std::shared_ptr<Counter> MakeCounter(int start) { return std::make_shared<Counter>(start); }
std::shared_ptr<Counter> gKept;
// Takes a share that outlasts Lua's own, so a test can collect the script's value and still find
// the object.
void Keep(std::shared_ptr<Counter> c) { gKept = std::move(c); }
int ValueOf(const Counter& c) { return c.Value(); }
int ReadB(const PartB& b) { return b.b; }
// A pointer parameter accepts nil as null, reported here as -1, whereas the reference in ReadB
// needs an object.
int ReadA(PartA* a) { return a ? a->a : -1; }
std::shared_ptr<Both> MakeBoth() { return std::make_shared<Both>(); }
std::shared_ptr<PartA> MakeBothAsA() { return std::make_shared<Both>(); }
std::string Kinds(const std::string& s) { return "string:" + s; }
std::string Kinds(int i) { return "int:" + std::to_string(i); }
std::string Kinds(double d) { return "number"; }
std::string Kinds(const Counter& c) { return "counter"; }
std::string Kinds(int a, int b) { return "two"; }
// Borrowed, not owned: a test points it at a Counter on its own stack, so it must be null again
// before another test reads it.
Counter* gSingleton = nullptr;
Counter* Instance() { return gSingleton; }
Counter& Service() {
    static Counter service(100);
    return service;
}
// The const reference makes this a value to copy, unlike Service, whose mutable reference exposes
// the object itself.
const engine::Vector3& Origin() {
    static engine::Vector3 origin(1, 2, 3);
    return origin;
}
} // namespace

class Usertypes : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        // Gives the ownership tests a zero baseline, so their absolute counts hold whatever
        // earlier tests left behind.
        Counter::live = 0;
        lua.Bind<Counter>("Counter")
            .SharedConstructor<int>()
            .Method<&Counter::Value>("Value")
            .Method<luabind::Select<void(int)>(&Counter::Step)>("Step")
            .Method<luabind::Select<void()>(&Counter::Step)>("Step")
            .Method<&Counter::Describe>("Describe")
            .Method<[](Counter& c, int n) { return c.Value() * n; }>("Times")
            .Property<&Counter::Value, &Counter::SetValue>("value")
            .Property<&Counter::mode>("mode")
            .ReadOnly<&Counter::Value>("readOnly")
            .Static<&Counter::Twice>("Twice")
            .Static<&MakeCounter>("Make")
            .StaticProperty<&Counter::created>("created")
            .StaticProperty<&Instance>("Instance")
            .StaticProperty<&Service>("Service")
            .StaticProperty<&Origin>("Origin")
            .Enum<Counter::Mode>("Mode", {{"Up", Counter::Mode::Up}, {"Down", Counter::Mode::Down}});
        lua.Function<&Keep>("Keep").Function<&ValueOf>("ValueOf");
        // Registration order matters, since the first overload whose types fit is taken. With
        // double ahead of int, Kinds(3) would answer "number" instead of "int:3".
        lua.Function<luabind::Select<std::string(const std::string&)>(&Kinds)>("Kinds")
            .Function<luabind::Select<std::string(int)>(&Kinds)>("Kinds")
            .Function<luabind::Select<std::string(double)>(&Kinds)>("Kinds")
            .Function<luabind::Select<std::string(const Counter&)>(&Kinds)>("Kinds")
            .Function<luabind::Select<std::string(int, int)>(&Kinds)>("Kinds");
        lua.Bind<PartA>("PartA").Property<&PartA::a>("a");
        lua.Bind<PartB>("PartB").Property<&PartB::b>("b").Method<&PartB::ReadB>("ReadB");
        // With two bases, PartA and PartB cannot both start at the address of Both, so a
        // conversion to one of them has to adjust the pointer and not just reinterpret it.
        lua.Bind<Both>("Both").Base<PartA>().Base<PartB>().Property<&Both::c>("c");
        lua.Function<&ReadB>("ReadB").Function<&ReadA>("ReadA").Function<&MakeBoth>("MakeBoth")
            .Function<&MakeBothAsA>("MakeBothAsA");
    }
    void TearDown() override {
        gKept.reset();
        gSingleton = nullptr;
    }
};

TEST_F(Usertypes, MethodsPropertiesAndStatics) {
    // 5 + 3 from the overload with a count, then 1 more from the one without.
    EXPECT_EQ(Eval<int>("local c = Counter(5) c:Step(3) c:Step() return c:Value()"), 9);
    EXPECT_EQ(Eval<int>("local c = Counter.New(2) return c:Times(21)"), 42);
    EXPECT_EQ(Eval<std::string>("return Counter(3):Describe('n=')"), "n=3");
    EXPECT_EQ(Eval<int>("local c = Counter(1) c.value = 10 return c.value + c.readOnly"), 20);
    EXPECT_EQ(Eval<int>("return Counter.Twice(21)"), 42);
    EXPECT_EQ(Eval<int>("return Counter.Make(4):Value()"), 4);
    EXPECT_EQ(Eval<int>("Counter.created = Counter.created + 1 return Counter.created"), 8);
    EXPECT_EQ(Counter::created, 8);
    // created is a C++ static and survives the Lua state, so its starting value is put back for
    // later tests.
    Counter::created = 7;
}

TEST_F(Usertypes, EnumerationsAreTablesOfNumbers) {
    EXPECT_EQ(Eval<int>("return Counter.Mode.Down"), 2);
    // Down is written as a plain number and turns the step around: 10 - 4 = 6.
    EXPECT_EQ(Eval<int>("local c = Counter(10) c.mode = Counter.Mode.Down c:Step(4) return c:Value()"), 6);
    EXPECT_EQ(Eval<int>("local c = Counter(0) return c.mode"), 1);
    lua.Enum<Counter::Mode>("CounterMode", {{"Up", Counter::Mode::Up}});
    EXPECT_EQ(Eval<int>("return CounterMode.Up"), 1);
}

TEST_F(Usertypes, SingletonThroughStaticInstance) {
    Counter service(77);
    EXPECT_TRUE(Eval<bool>("return Counter.Instance == nil"));
    // The getter runs at each access, so Counter.Instance turns from nil into the object without a
    // new registration.
    gSingleton = &service;
    EXPECT_EQ(Eval<int>("return Counter.Instance:Value()"), 77);
    EXPECT_TRUE(Eval<bool>("return rawequal(Counter.Instance, Counter.Instance)"));
    lua.DoString("Counter.Instance:Step(3)");
    EXPECT_EQ(service.Value(), 80);
    // A service returned by reference is the object itself; a const reference to a value a copy.
    lua.DoString("Counter.Service:Step(5) local o = Counter.Origin o.x = 9");
    // The script's Step(5) reached the static object, 100 + 5, while its write to Origin changed
    // only a copy.
    EXPECT_EQ(Service().Value(), 105);
    EXPECT_EQ(Origin().x, 1.f);
}

TEST_F(Usertypes, PropertyErrorsNameTheProperty) {
    EXPECT_EQ(ErrorOf("local c = Counter(1) c.readOnly = 2"), "test:1: property 'readOnly' of Counter is read-only");
    // Writing an unknown name is an error, but reading one gives nil, as the last check of this
    // test shows.
    EXPECT_EQ(ErrorOf("local c = Counter(1) c.nope = 2"), "test:1: Counter has no property 'nope'");
    EXPECT_EQ(ErrorOf("local c = Counter(1) c.value = 'x'"),
              "test:1: bad value for property 'value' (number expected, got string)");
    EXPECT_TRUE(Eval<bool>("return Counter(1).missing == nil"));
}

TEST_F(Usertypes, OverloadsByCountThenFirstMatchingTypes) {
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"Kinds('x')", "string:x"}, {"Kinds(3)", "int:3"},        {"Kinds(3.5)", "number"},
        {"Kinds(Counter(1))", "counter"}, {"Kinds(1, 2)", "two"}, {"Kinds('12')", "string:12"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval<std::string>(std::string("return ") + c.call), c.result) << c.call;
    // Candidates appear in registration order under their Lua type names, so int and double both
    // read as number.
    EXPECT_EQ(ErrorOf("Kinds({})"),
              "test:1: no overload of 'Kinds' takes (table); candidates: (string) (number) (number) (Counter) (number, number)");
    // Only the first 45 characters are compared, which end right after "(number,".
    EXPECT_EQ(ErrorOf("Kinds(1, 2, 3)").substr(0, 45), "test:1: no overload of 'Kinds' takes (number,");
}

TEST_F(Usertypes, MethodErrorsBlameTheRightArgument) {
    // With a colon call the object is not counted, so the table is argument #1. In the dot call
    // below the object is itself argument #1.
    EXPECT_EQ(ErrorOf("local c = Counter(1) c:Describe({})"),
              "test:1: bad argument #1 to 'Describe' (string expected, got table)");
    EXPECT_EQ(ErrorOf("local c = Counter(1) c.Describe(5, 'x')"),
              "test:1: bad argument #1 to 'Describe' (Counter expected, got number)");
    // The method was copied into a table and called on it with a colon, so the fault lies in self
    // and the message says so instead of giving a number.
    EXPECT_EQ(ErrorOf("local c = Counter(1) local t = {Describe = c.Describe} t:Describe('x')"),
              "test:1: calling 'Describe' on bad self (Counter expected, got table)");
    // A file handle is also userdata, so the check has to compare the bound type and not just the
    // kind of Lua value.
    EXPECT_EQ(ErrorOf("local c = Counter(1) c.Value(io.stdout)"),
              "test:1: bad argument #1 to 'Value' (Counter expected, got FILE*)");
}

TEST_F(Usertypes, SharedOwnershipFollowsLuaAndHost) {
    lua.DoString("local c = Counter(1) c = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(Counter::live, 0);
    lua.DoString("local c = Counter(5) Keep(c)");
    // Lua's share is collected here, so the single live Counter below is held by gKept alone.
    lua.DoString("collectgarbage() collectgarbage()");
    ASSERT_TRUE(gKept);
    EXPECT_EQ(gKept->Value(), 5);
    EXPECT_EQ(Counter::live, 1);
    // The host's object comes back as the same Lua value while Lua still holds it.
    lua.Set("held", gKept);
    EXPECT_TRUE(Eval<bool>("return rawequal(held, (function() return held end)())"));
    // Pushing the same object again finds the Lua value that held still refers to, so both names
    // are one value.
    lua.Set("again", gKept);
    EXPECT_TRUE(Eval<bool>("return rawequal(held, again)"));
    EXPECT_EQ(Eval<int>("return ValueOf(held)"), 5);
}

TEST_F(Usertypes, BaseClassesAndPointerAdjustment) {
    // Each digit stands for one field, a = 1, b = 2 and c = 3, so a read through a wrong offset
    // would show in the result.
    EXPECT_EQ(Eval<int>("local b = MakeBoth() return b.a * 100 + b.b * 10 + b.c"), 123);
    EXPECT_EQ(Eval<int>("return ReadB(MakeBoth())"), 2);       // Both -> PartB moves the pointer
    EXPECT_EQ(Eval<int>("return MakeBoth():ReadB()"), 2);      // inherited method
    EXPECT_EQ(Eval<int>("return ReadA(MakeBoth())"), 1);
    EXPECT_EQ(Eval<int>("return ReadA(nil)"), -1);
    // A host object returned as its base type arrives as its own (bound) dynamic type.
    EXPECT_EQ(Eval<int>("return MakeBothAsA().c"), 3);
    EXPECT_EQ(ErrorOf("ReadB(Counter(1))"), "test:1: bad argument #1 to 'ReadB' (PartB expected, got Counter)");
}

TEST_F(Usertypes, ValueTypesWithOperators) {
    EXPECT_EQ(Eval<std::string>("return tostring(Vector3(1, 2, 3) + Vector3.New(1, 1, 1))"), "(2.00, 3.00, 4.00)");
    EXPECT_FLOAT_EQ(Eval<float>("local v = Vector3(1, 2, 3) * 2 return v.z"), 6.f);
    // The number comes first here, so the operator has to accept either operand order.
    EXPECT_FLOAT_EQ(Eval<float>("local v = 2 * Vector3(1, 2, 3) return v.y"), 4.f);
    // Unary minus binds tighter than division in Lua: the vector is negated first, then -1 / 2
    // gives -0.5.
    EXPECT_FLOAT_EQ(Eval<float>("local v = -Vector3(1, 2, 3) / 2 return v.x"), -0.5f);
    EXPECT_TRUE(Eval<bool>("return Vector3(1, 2, 3) == Vector3(1, 2, 3)"));
    EXPECT_FALSE(Eval<bool>("return Vector3(1, 2, 3) == Vector3(1, 2, 4)"));
    // Comparing different value types gives false and raises no error.
    EXPECT_FALSE(Eval<bool>("return Vector3(1, 2, 3) == Vector2(1, 2)"));
    EXPECT_FLOAT_EQ(Eval<float>("return Vector3(3, 4, 0).magnitude"), 5.f);
    EXPECT_FLOAT_EQ(Eval<float>("return Vector3.Dot(Vector3.up, Vector3(0, 7, 0))"), 7.f);
    // A value is copied: changing one copy leaves the other.
    EXPECT_FLOAT_EQ(Eval<float>("local a = Vector3.zero local b = a + Vector3.zero b.x = 5 a.x = 1 return b.x"), 5.f);
    // A quarter turn about y takes the z axis to the x axis, so v.x becomes 1.
    EXPECT_FLOAT_EQ(Eval<float>("local q = Quaternion.Euler(0, 90, 0) local v = q * Vector3(0, 0, 1) return v.x"), 1.f);
    EXPECT_FLOAT_EQ(Eval<float>("local q = Quaternion.Euler(Vector3(0, 90, 0)) * Quaternion.identity return q.eulerAngles.y"),
                    90.f);
    // Alpha is left out and has to default to 1.
    EXPECT_FLOAT_EQ(Eval<float>("return Color(1, 0.5, 0).a"), 1.f);
    EXPECT_FLOAT_EQ(Eval<float>("return (Color(1, 1, 1, 1) * 0.5).g"), 0.5f);
    auto v = lua.DoString("return Vector3(1, 2, 3)")[0].As<engine::Vector3>();
    EXPECT_EQ(v, engine::Vector3(1, 2, 3));
    lua.Set("given", engine::Vector2(4, 5));
    EXPECT_FLOAT_EQ(Eval<float>("return given.x + given.y"), 9.f);
}

TEST_F(Usertypes, ReopeningAClassAddsMembers) {
    // Binding an existing name extends the class. The second check shows that the earlier members
    // stay in place.
    lua.Bind<Counter>("Counter").Method<[](const Counter& c) { return c.Value() + 1000; }>("Big");
    EXPECT_EQ(Eval<int>("return Counter(1):Big()"), 1001);
    EXPECT_EQ(Eval<int>("return Counter(1):Value()"), 1);
}

namespace {
struct Base {
    int Id() const { return 5; }
    static int Shared() { return 11; }
    std::string Who() const { return "base"; }
    int baseField = 1;
};
struct Derived : Base {
    std::string Who() const { return "derived"; }
    int own = 2;
};
// Derives from Base in C++, but its binding does not declare that, so only members bound on it
// directly are available.
struct Unrelated : Base {};
// Reads ten times what SetFluent stores, so a round trip shows that both accessors ran: 7 is
// stored and 70 comes back.
int GetByPointer(const Derived* d) { return d->own * 10; }
// A setter may return something; the returned reference plays no part in the assignment from Lua.
Derived& SetFluent(Derived& d, int v) {
    d.own = v;
    return d;
}
} // namespace

TEST_F(Usertypes, DerivedClassesInheritAndOverride) {
    lua.Bind<Base>("Base").Method<&Base::Id>("Id").Method<&Base::Who>("Who").Static<&Base::Shared>("Shared")
        .Property<&Base::baseField>("baseField");
    lua.Bind<Derived>("Derived").Base<Base>().Method<&Derived::Who>("Who").Property<&Derived::own>("own")
        .SharedConstructor<>()
        .Property<&GetByPointer, &SetFluent>("tens");
    // A base class member bound directly on a class that does not declare the base.
    lua.Bind<Unrelated>("Unrelated").Method<&Base::Id>("Id").SharedConstructor<>();
    EXPECT_EQ(Eval<std::string>("return Derived():Who()"), "derived");  // its own registration wins
    EXPECT_EQ(Eval<int>("return Derived():Id()"), 5);
    EXPECT_EQ(Eval<int>("return Derived.Shared()"), 11);                // statics fall back to the base
    EXPECT_EQ(Eval<int>("local d = Derived() d.baseField = 4 return d.baseField + d.own"), 6);
    EXPECT_EQ(Eval<int>("return Unrelated():Id()"), 5);
    EXPECT_EQ(Eval<int>("local d = Derived() d.tens = 7 return d.tens"), 70);
    // Inherited names come first, then the class's own in registration order. Methods are left
    // out, and passing true lists the static properties instead.
    EXPECT_EQ(lua.Bind<Derived>("Derived").PropertyNames(), (std::vector<std::string>{"baseField", "own", "tens"}));
    EXPECT_EQ(lua.Bind<Counter>("Counter").PropertyNames(true),
              (std::vector<std::string>{"created", "Instance", "Service", "Origin"}));
}

TEST_F(Usertypes, BoundCallsWorkInsideCoroutines) {
    // A coroutine runs on its own lua_State, so bound calls must use the one they are called with.
    // Here 1 + 2 is yielded as 3.
    EXPECT_EQ(Eval<int>("local co = coroutine.wrap(function(c) c:Step(2) coroutine.yield(c:Value()) end) "
                        "return co(Counter(1))"),
              3);
    // coroutine.resume catches the error and returns false with the message, so it reaches the
    // script as a value and the position is kept.
    EXPECT_EQ(Eval<std::string>("local co = coroutine.create(function() return Counter(1):Describe({}) end) "
                                "local ok, m = coroutine.resume(co) return tostring(ok) .. ' ' .. m"),
              "false test:1: bad argument #1 to 'Describe' (string expected, got table)");
}

namespace {
// enable_shared_from_this lets the binding find the owning shared_ptr from a plain pointer, so
// OwnedRaw can give Lua a real share.
struct Owned : std::enable_shared_from_this<Owned> {
    static inline int live = 0;
    Owned() { ++live; }
    ~Owned() { --live; }
    int v = 3;
};
std::shared_ptr<Owned> gOwned;
Owned* OwnedRaw() { return gOwned.get(); }
std::shared_ptr<Owned> OwnedShared() { return gOwned; }
} // namespace

TEST_F(Usertypes, APlainPointerToASharedObjectSharesIt) {
    lua.Bind<Owned>("Owned").Property<&Owned::v>("v");
    lua.Function<&OwnedRaw>("OwnedRaw").Function<&OwnedShared>("OwnedShared");
    gOwned = std::make_shared<Owned>();
    lua.DoString("held = OwnedRaw()");
    // Drops the host's share. The object survives only because pushing the raw pointer gave Lua a
    // share of its own.
    gOwned.reset();
    EXPECT_EQ(Owned::live, 1);  // Lua holds it
    EXPECT_EQ(Eval<int>("return held.v"), 3);
    // Clearing the global alone frees nothing; the share is given up when the collector finalizes
    // the Lua value.
    lua.DoString("held = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(Owned::live, 0);
}
