#pragma once
// Small host classes and a state fixture shared by the binding-layer tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "luabind/EngineMath.h"
#include "luabind/Luabind.h"

namespace fixtures {

// An engine object whose destruction the test controls.
class Thing : public engine::Object {
public:
    explicit Thing(std::string name = "thing") : engine::Object(std::move(name)) {}
    const char* TypeName() const override { return "Thing"; }
    void Kill() { MarkDestroyed(); }
    int Add(int a, int b) const { return a + b + bonus; }
    virtual std::string Kind() const { return "thing"; }
    int bonus = 0;
};

class SpecialThing : public Thing {
public:
    using Thing::Thing;
    std::string Kind() const override { return "special"; }
    int Power() const { return 9000; }
};

// A plain host object held by shared ownership; counts live instances.
class Counter {
public:
    static inline int live = 0;
    enum class Mode { Up = 1, Down = 2 };
    explicit Counter(int start = 0) : value_(start) { ++live; }
    Counter(const Counter& o) : value_(o.value_) { ++live; }
    ~Counter() { --live; }
    int Value() const { return value_; }
    void SetValue(int v) { value_ = v; }
    void Step(int by) { value_ += mode == Mode::Up ? by : -by; }
    void Step() { Step(1); }
    std::string Describe(const std::string& prefix) const { return prefix + std::to_string(value_); }
    Mode mode = Mode::Up;
    static int Twice(int x) { return 2 * x; }
    static inline int created = 7;

private:
    int value_;
};

// Multiple inheritance: the B part of a C sits at a non-zero offset.
struct PartA {
    virtual ~PartA() = default;
    int a = 1;
};
struct PartB {
    int b = 2;
    int ReadB() const { return b; }
};
struct Both : PartA, PartB {
    int c = 3;
};

class LuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        luabind::RegisterEngineMath(lua);
        lua.Bind<engine::Object>("Object")
            .ReadOnly<&engine::Object::GetName>("name")
            .Method<&engine::Object::GetName>("GetName");
        lua.Bind<Thing>("Thing")
            .Base<engine::Object>()
            .Method<&Thing::Add>("Add")
            .Method<&Thing::Kind>("Kind")
            .Property<&Thing::bonus>("bonus");
        lua.Bind<SpecialThing>("SpecialThing").Base<Thing>().Method<&SpecialThing::Power>("Power");
    }

    // Runs `code` and returns its first result converted to T.
    template <class T>
    T Eval(const std::string& code) {
        auto r = lua.DoString(code, "=test");
        if (r.empty()) return T();
        return r[0].As<T>();
    }
    // The message of the Lua error `code` raises (empty when it raises none).
    std::string ErrorOf(const std::string& code) {
        try {
            lua.DoString(code, "=test");
        } catch (const luabind::LuaError& e) {
            return e.what();
        }
        return "";
    }

    luabind::State lua;
};

} // namespace fixtures
