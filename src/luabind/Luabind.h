#pragma once
// The Lua binding layer: one header for every LuaExports.cpp.
//
// A luabind::State owns a Lua 5.3 state with the standard libraries. Host classes are bound with
// Class<T>; each becomes a global table named after the class (statics, enums, constructor) plus
// one metatable for its objects (methods called with a colon, properties read and written as
// fields). Engine objects (engine::Object and derived) travel as weak handles: a destroyed object
// is pushed as nil, and a handle a script still holds fails every member access with
// "attempt to use a destroyed <Type>"; scripts test handles with the global IsAlive(value).
// Plain host objects travel by std::shared_ptr (shared ownership); bound value types (vectors,
// colours) are copied into the Lua value. A host object has one Lua value while that value lives.
//
// Example (a LuaExports.cpp):
//
//   #include "luabind/Luabind.h"
//
//   class Widget : public engine::Object {            // an engine object: weak handle in Lua
//   public:
//       enum class Mode { Off = 0, On = 1 };
//       static Widget* Find(const std::string& name);
//       static Widget* Instance();
//       int Add(int a, int b) const;
//       void Move(engine::Vector3 by);
//       void Move(float x, float y);
//       const std::string& Title() const;  void SetTitle(std::string t);
//       int count = 0;
//       void OnDone(engine::Delegate<void(int)> done);   // scripts pass a Lua function
//   };
//
//   void RegisterWidget(luabind::State& lua) {
//       lua.Bind<Widget>("Widget")
//           .Base<engine::Object>()                        // bound before, in the same state
//           .Method<&Widget::Add>("Add")                   // w:Add(1, 2)
//           .Method<luabind::Select<void(engine::Vector3)>(&Widget::Move)>("Move")   // overloads:
//           .Method<luabind::Select<void(float, float)>(&Widget::Move)>("Move")      // by count, then types
//           .Method<[](Widget& w, int n) { return w.count * n; }>("Times")           // free function / lambda
//           .Method<&Widget::OnDone>("OnDone")             // w:OnDone(function(n) ... end)
//           .Property<&Widget::Title, &Widget::SetTitle>("title")   // w.title = "x"
//           .Property<&Widget::count>("count")             // data member, read-write
//           .ReadOnly<&Widget::Title>("Title")             // read-only
//           .Static<&Widget::Find>("Find")                 // Widget.Find("name")
//           .StaticProperty<&Widget::Instance>("Instance") // Widget.Instance:Add(1, 2)
//           .Enum<Widget::Mode>("Mode", {{"Off", Widget::Mode::Off}, {"On", Widget::Mode::On}});
//       lua.Function<&SomeFreeFunction>("SomeFreeFunction");           // a global function
//       lua.Enum<Widget::Mode>("WidgetMode", {{"Off", Widget::Mode::Off}});  // a global enum table
//   }
//
// Value types: lua.Bind<engine::Vector3>("Vector3").Constructor<float, float, float>()
//   .Property<&engine::Vector3::x>("x")....Operators()   -> Vector3(1, 2, 3) + Vector3.New(1, 0, 0)
// Plain host objects: .SharedConstructor<Args...>() or return std::shared_ptr<T> from a function.
//
// Parameters and results convert as listed in luabind/Stack.h. A function may take lua_State*
// (no Lua argument) to reach the stack. Raw lua_CFunctions: Class::RawMethod / RawStatic.
// Errors: a C++ exception thrown by a bound function becomes a Lua error with its message (and
// the script position); a Lua error reaching the host is thrown as luabind::LuaError.
//
// Registration order: bind a base class before its derived classes (Base<B>() copies what B has
// then). Binding the same class again (another folder's exports) adds to it. Binding a second
// function under a name makes an overload set; a derived class's own registration of an
// inherited name replaces the inherited one.
//
// Callbacks: engine::Delegate<Sig> (engine/Delegate.h) and std::function<Sig> parameters accept
// Lua functions. Two delegates of the same Lua function are equal. Calling one runs the script
// function on the main thread; a Lua error in it is thrown as LuaError (with the traceback when
// State::SetCallTracebacks(true) is on).
// References: LuaRef, LuaTable, LuaFunction (luabind/Ref.h) may be dropped on any thread; their
// registry slots are released by State::Tick() on the main thread.
#include "luabind/Callback.h"
#include "luabind/Class.h"
#include "luabind/Function.h"
#include "luabind/Ref.h"
#include "luabind/Stack.h"
#include "luabind/State.h"

namespace luabind {

// Picks one overload of a function for a template argument:
// Method<luabind::Select<void(float, float)>(&Widget::Move)>("Move").
template <class Sig, class C>
constexpr auto Select(Sig C::*member) {
    return member;
}
template <class Sig>
constexpr auto Select(Sig* fn) {
    return fn;
}

} // namespace luabind
