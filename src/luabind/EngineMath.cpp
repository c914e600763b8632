/*
 * Makes the engine's vector, quaternion and colour types usable from Lua scripts. The small
 * functions in the unnamed namespace adapt constructors, constants, an operator and text output to
 * plain function pointers, which the binding templates take as template arguments.
 * RegisterEngineMath then chains them with the engine's own members, one Bind chain for each type.
 * No state is kept here; the results go into the State passed in.
 */
#include "luabind/EngineMath.h"

#include <cstdio>
#include <string>

#include "engine/Math.h"

namespace luabind {
namespace {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// Writes the components with two decimals in one pair of parentheses: {1, 2.5} gives "(1.00,
// 2.50)". The text is rounded, so unequal values can print alike.
std::string Format(std::initializer_list<float> values) {
    std::string s = "(";
    char buf[32];
    bool first = true;
    for (float v : values) {
        // The separator goes before each value except the first, so no trailing comma has to be
        // removed afterwards.
        std::snprintf(buf, sizeof buf, "%s%.2f", first ? "" : ", ", static_cast<double>(v));
        s += buf;
        first = false;
    }
    return s + ")";
}

std::string V2Text(const Vector2& v) { return Format({v.x, v.y}); }
std::string V3Text(const Vector3& v) { return Format({v.x, v.y, v.z}); }
std::string V4Text(const Vector4& v) { return Format({v.x, v.y, v.z, v.w}); }
std::string QText(const Quaternion& q) { return Format({q.x, q.y, q.z, q.w}); }
std::string CText(const Color& c) { return "RGBA" + Format({c.r, c.g, c.b, c.a}); }

// V2 and V2Zero share the Lua name New, which takes two numbers or no arguments; the other vector
// pairs work the same way.
Vector2 V2(float x, float y) { return {x, y}; }
Vector2 V2Zero() { return {}; }
Vector3 V3(float x, float y, float z) { return {x, y, z}; }
Vector3 V3Zero() { return {}; }
Vector4 V4(float x, float y, float z, float w) { return {x, y, z, w}; }
Vector4 V4Zero() { return {}; }
Quaternion Q(float x, float y, float z, float w) { return {x, y, z, w}; }
// Gives Quaternion.New() the identity, since an all-zero quaternion is not a rotation.
Quaternion QIdentity() { return Quaternion::Identity(); }
// The optional last parameter makes MinArgs 3 and MaxArgs 4, so one function covers both forms:
// New(1, 0, 0) gets alpha 1, and New(1, 0, 0, 0.5) keeps 0.5.
Color C(float r, float g, float b, std::optional<float> a) { return {r, g, b, a.value_or(1.f)}; }
Color CBlack() { return Color::Black(); }
// Fixes the operand types, quaternion on the left and vector on the right, so that its address
// names one exact signature.
Vector3 QMulV(const Quaternion& q, const Vector3& v) { return q * v; }
Vector2 V3ToV2(const Vector3& v) { return static_cast<Vector2>(v); }

} // namespace

void RegisterEngineMath(State& lua) {
    lua.Bind<Vector2>("Vector2")
        .Static<&V2>("New")
        .Static<&V2Zero>("New")
        .Property<&Vector2::x>("x")
        .Property<&Vector2::y>("y")
        .ReadOnly<&Vector2::Magnitude>("magnitude")
        .ReadOnly<&Vector2::SqrMagnitude>("sqrMagnitude")
        .ReadOnly<&Vector2::Normalized>("normalized")
        .Static<&Vector2::Dot>("Dot")
        .Static<&Vector2::Distance>("Distance")
        .Static<&Vector2::Lerp>("Lerp")
        .Static<&Vector2::LerpUnclamped>("LerpUnclamped")
        .Static<&Vector2::Scale>("Scale")
        .StaticProperty<&V2Zero>("zero")
        .Meta<&V2Text>("__tostring")
        .Operators();

    // ToVector2 is a free function bound as a method: its first parameter receives the object
    // before the colon.
    lua.Bind<Vector3>("Vector3")
        .Static<&V3>("New")
        .Static<&V3Zero>("New")
        .Property<&Vector3::x>("x")
        .Property<&Vector3::y>("y")
        .Property<&Vector3::z>("z")
        .ReadOnly<&Vector3::Magnitude>("magnitude")
        .ReadOnly<&Vector3::SqrMagnitude>("sqrMagnitude")
        .ReadOnly<&Vector3::Normalized>("normalized")
        .Method<&V3ToV2>("ToVector2")
        .Static<&Vector3::Dot>("Dot")
        .Static<&Vector3::Cross>("Cross")
        .Static<&Vector3::Distance>("Distance")
        .Static<&Vector3::Lerp>("Lerp")
        .Static<&Vector3::LerpUnclamped>("LerpUnclamped")
        .Static<&Vector3::Scale>("Scale")
        .Static<&Vector3::MoveTowards>("MoveTowards")
        .StaticProperty<&Vector3::Zero>("zero")
        .StaticProperty<&Vector3::One>("one")
        .StaticProperty<&Vector3::Up>("up")
        .StaticProperty<&Vector3::Forward>("forward")
        .StaticProperty<&Vector3::Right>("right")
        .Meta<&V3Text>("__tostring")
        .Operators();

    lua.Bind<Vector4>("Vector4")
        .Static<&V4>("New")
        .Static<&V4Zero>("New")
        .Property<&Vector4::x>("x")
        .Property<&Vector4::y>("y")
        .Property<&Vector4::z>("z")
        .Property<&Vector4::w>("w")
        .Static<&Vector4::Dot>("Dot")
        .Meta<&V4Text>("__tostring")
        .Operators();

    // Euler has several signatures, so &Quaternion::Euler alone would be ambiguous as a template
    // argument; Select picks one for each registration. The last Meta adds quaternion times vector
    // under __mul.
    lua.Bind<Quaternion>("Quaternion")
        .Static<&Q>("New")
        .Static<&QIdentity>("New")
        .Property<&Quaternion::x>("x")
        .Property<&Quaternion::y>("y")
        .Property<&Quaternion::z>("z")
        .Property<&Quaternion::w>("w")
        .ReadOnly<&Quaternion::EulerAngles>("eulerAngles")
        .ReadOnly<&Quaternion::Normalized>("normalized")
        .Static<&Quaternion::Inverse>("Inverse")
        .Static<Select<Quaternion(float, float, float)>(&Quaternion::Euler)>("Euler")
        .Static<Select<Quaternion(Vector3)>(&Quaternion::Euler)>("Euler")
        .Static<&Quaternion::AngleAxis>("AngleAxis")
        .Static<&Quaternion::Angle>("Angle")
        .Static<&Quaternion::Dot>("Dot")
        .Static<&Quaternion::Slerp>("Slerp")
        .Static<&Quaternion::SlerpUnclamped>("SlerpUnclamped")
        .Static<&Quaternion::Lerp>("Lerp")
        .StaticProperty<&QIdentity>("identity")
        .Meta<&QText>("__tostring")
        .Operators()
        .Meta<&QMulV>("__mul");

    lua.Bind<Color>("Color")
        .Static<&C>("New")
        .Property<&Color::r>("r")
        .Property<&Color::g>("g")
        .Property<&Color::b>("b")
        .Property<&Color::a>("a")
        .Static<&Color::Lerp>("Lerp")
        .StaticProperty<&Color::White>("white")
        .StaticProperty<&CBlack>("black")
        .StaticProperty<&Color::Clear>("clear")
        .Meta<&CText>("__tostring")
        .Operators();
}

} // namespace luabind
