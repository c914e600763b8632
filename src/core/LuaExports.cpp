// Script-visible names of the core folder: main-thread queue, delayed calls, pause events,
// timers, random numbers. Needs the engine types (Object, NodeComponent, SceneNode) bound first.
#include "core/LuaExports.h"

#include "core/CoroutinetTool.h"
#include "core/Delay.h"
#include "core/GamePause.h"
#include "core/GameTimer.h"
#include "core/ProcessOnMainThread.h"
#include "core/Random.h"
#include "core/TimerBehaviour.h"
#include "luabind/Luabind.h"

namespace {

using luabind::LuaFunction;
using luabind::LuaTable;

// Adapts GameTimer::Register to scripts: the Lua function is wrapped in a TimerItem::Callback and
// the script's parameter travels in a std::any, so GameTimer itself needs no Lua types.
bool TimerRegister(GameTimer& t, const std::string& name, float ms, int repeatCount, bool invokeAtFirst,
                   luabind::Any param, LuaFunction callback) {
    // Stays empty when the script gives no function; the timer then still counts its firings and
    // removes itself at its limit, but calls nothing.
    TimerItem::Callback cb;
    if (callback) {
        // Handler raises the count before it calls, so firings are numbered from 1 and a count of
        // 0 marks the call made by Register.
        cb = [callback](const std::any& p, int count, float elapsed) {
            // The cast must name exactly the type put into the std::any below; with another type
            // stored there it would throw std::bad_any_cast.
            const auto& param = std::any_cast<const luabind::Any&>(p);
            // The call at registration (count 0) passes two integer zeros.
            if (count == 0) callback.Call(param, 0, 0);
            else callback.Call(param, count, elapsed);
        };
    }
    return t.Register(name, ms, repeatCount, invokeAtFirst, std::any(std::move(param)), std::move(cb));
}

// The closure keeps the function and the table until the delay is over, then passes the table back
// as the only argument. Without a function the wait still runs and ends with no call.
void StartCoroutine(CoroutinetTool& tool, LuaFunction callback, LuaTable table, float time) {
    tool.LuaStartCoroutine(
        [callback = std::move(callback), table = std::move(table)] {
            if (callback) callback.Call(table);
        },
        time);
}

// Random.Range(min, max): integers (both Lua integers) give an integer with max excluded; any
// float gives a float with max included.
int RandomRange(lua_State* L) {
    // lua_isinteger tests the number's subtype and converts nothing: (1, 3) gives 1 or 2, while
    // (1, 3.0) takes the other branch and gives a float from 1 to 3.
    if (lua_isinteger(L, 1) && lua_isinteger(L, 2)) {
        lua_pushinteger(L, Random::Range(luabind::Stack<int>::Get(L, 1), luabind::Stack<int>::Get(L, 2)));
    } else {
        lua_pushnumber(L, Random::Range(luabind::Stack<float>::Get(L, 1), luabind::Stack<float>::Get(L, 2)));
    }
    return 1;
}

} // namespace

void RegisterCoreLua(luabind::State& lua) {
    // ProcessOnMainThread::Update reads IsRun before a pass and again after each callback, so a
    // callback that clears it leaves the rest of the queue waiting.
    lua.Bind<ProcessOnMainThread>("ProcessOnMainThread")
        .Base<engine::Component>()
        .StaticProperty<&ProcessOnMainThread::Instance>("Instance")
        .Method<&ProcessOnMainThread::AddCallBack>("AddCallBack")
        .Method<&ProcessOnMainThread::CleanUpData>("CleanUpData")
        .Property<&ProcessOnMainThread::IsRun>("IsRun");

    // Reading Instance creates the shared tool, which is what LuaStartCoroutine requires.
    lua.Bind<CoroutinetTool>("CoroutinetTool")
        .Base<engine::Component>()
        .StaticProperty<&CoroutinetTool::Instance>("Instance")
        .Method<&StartCoroutine>("LuaStartCoroutine");

    lua.Bind<Delay>("Delay").Base<engine::Component>().Property<&Delay::delayTime>("delayTime");

    // Get is bound as a function, so scripts call GamePause.Get(), unlike the Instance properties
    // of the other classes, which are read without a call.
    lua.Bind<Zentrik::Game::GamePause>("GamePause")
        .Base<engine::Component>()
        .Static<&Zentrik::Game::GamePause::Get>("Get")
        .Property<&Zentrik::Game::GamePause::onPause>("onPause")
        .Property<&Zentrik::Game::GamePause::onResume>("onResume");

    // TimeElapse has a setter: writing the interval's value makes the timer fire on its next step,
    // and writing 0 restarts the wait.
    lua.Bind<TimerItem>("TimerItem")
        .ReadOnly<&TimerItem::Name>("Name")
        .ReadOnly<&TimerItem::RepeatCount>("RepeatCount")
        .ReadOnly<&TimerItem::CurrCount>("CurrCount")
        .Property<&TimerItem::TimeElapse, &TimerItem::SetTimeElapse>("TimeElapse");

    lua.Bind<GameTimer>("GameTimer")
        .Base<engine::Component>()
        .StaticProperty<&GameTimer::Instance>("Instance")
        .Method<&TimerRegister>("Register")
        .Method<&GameTimer::UnRegister>("UnRegister")
        .Method<&GameTimer::Contains>("Contains")
        .Method<&GameTimer::TryGetTimerItem>("TryGetTimerItem")
        .Method<&GameTimer::CleanUpData>("CleanUpData");

    lua.Bind<TimerBehaviour>("TimerBehaviour")
        .Base<engine::Component>()
        .Static<&TimerBehaviour::SetTimer>("SetTimer")
        .Static<&TimerBehaviour::StopTimer>("StopTimer");

    // Range is bound raw because its result type depends on the Lua subtypes of the arguments,
    // which a fixed C++ signature would lose.
    lua.Bind<Random>("Random")
        .Static<&Random::InitState>("InitState")
        .StaticProperty<&Random::value>("value")
        .StaticProperty<&Random::insideUnitCircle>("insideUnitCircle")
        .RawStatic<&RandomRange>("Range");
}
