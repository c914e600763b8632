// Script-visible names of the Lua host and of the engine's types, and the list of every folder's
// registration. See docs/lua-api.md.
#include "lua/LuaExports.h"

#include "character/LuaExports.h"
#include "crypto/LuaExports.h"
#include "localdata/LuaExports.h"
#include "scriptutil/LuaExports.h"
#include "text/LuaExports.h"
#include "tween/LuaExports.h"
#include "web/LuaExports.h"
#include "ui/LuaExports.h"

#include "core/CoreComponents.h"
#include "core/LuaExports.h"
#include "engine/LuaExports.h"
#include "engine/Application.h"
#include "engine/Asset.h"
#include "engine/BuiltInResources.h"
#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"
#include "lua/ConfigManager.h"
#include "lua/LuaCommon.h"
#include "lua/LuaComponent.h"
#include "lua/LuaDebugTool.h"
#include "lua/LuaManager.h"
#include "luabind/EngineMath.h"
#include "luabind/Luabind.h"

using engine::Application;
using engine::Node;
using engine::Transform;
using luabind::LuaFunction;
using luabind::LuaRef;
using luabind::LuaTable;

// The order matters: a folder's classes can name bases and types bound by earlier ones.
// RegisterLuaLua, for example, declares engine::Component as a base, so the engine's registration
// comes before it.
void RegisterAllLua(luabind::State& lua) {
    luabind::RegisterEngineMath(lua);
    engine::RegisterEngineLua(lua);
    RegisterCoreLua(lua);
    RegisterLuaLua(lua);
    RegisterLocalDataLua(lua);
    RegisterCryptoLuaExports(lua);
    RegisterTextLuaExports(lua);
    RegisterTweenLua(lua);
    RegisterScriptUtilLua(lua);
    RegisterCharacterLua(lua);
    RegisterWebLua(lua);
    RegisterUiLua(lua);
    // Other folders add their registration here, after the folders whose classes they use.
}

// Stores only the address of the registrar; nothing is bound to a Lua state here. Component types
// are registered at the same time, so templates can name them.
void InstallLuaHost() {
    LuaManager::ExportRegistrar = &RegisterAllLua;
    core::RegisterCoreComponents();
    RegisterLuaComponents();
}

// ---- the Lua host -----------------------------------------------------------------------------

namespace {

using Zentrik::Game::LuaCallBackData;
using Zentrik::Game::LuaCommon;

std::vector<LuaRef> ManagerDoFile(LuaManager& m, const std::string& name) { return m.DoFile(name); }
// The tag is optional for scripts: DoString(code) alone runs under the name "chunk".
std::vector<LuaRef> ManagerDoString(LuaManager& m, const std::string& code, std::optional<std::string> tag) {
    return m.DoString(code, tag.value_or("chunk"));
}

// A script value as a wait: nil waits a frame; wait instructions and host routines as they are;
// an object with an isDone (or IsDone) field waits until it reads true; anything else a frame.
YieldInstruction ToYield(const LuaRef& v) {
    // The default instruction has the kind NextFrame, so every plain `return {}` in this function
    // means a wait of one frame.
    if (v.IsNil()) return {};
    lua_State* L = v.MainThread();
    // Puts the stack back on each of the returns below, including the value pushed next.
    luabind::detail::StackGuard guard(L);
    v.Push(L);
    // Tested before the field probe, so an instruction is copied as it stands and never searched
    // for isDone.
    if (luabind::Stack<YieldInstruction>::Is(L, -1)) return luabind::Stack<YieldInstruction>::Get(L, -1);
    // A null routine is not returned here; it falls through to the field probe and, if that finds
    // nothing, to a wait of one frame.
    if (lua_type(L, -1) == LUA_TUSERDATA && luabind::Stack<std::shared_ptr<TaskRoutine>>::Is(L, -1)) {
        if (auto r = luabind::Stack<std::shared_ptr<TaskRoutine>>::Get(L, -1)) return YieldInstruction::Routine(r);
    }
    // "isDone" is tried first, so it wins when an object has both spellings.
    for (const char* field : {"isDone", "IsDone"}) {
        LuaRef probe = v;
        bool has = false;
        {
            lua_pushcfunction(L, [](lua_State* L) -> int {
                // Indexing may raise an error, for instance on a number, so it runs under
                // lua_pcall and a failure counts as "no such field". Passing 5 therefore waits one
                // frame, not five seconds.
                lua_gettable(L, 1);
                return 1;
            });
            // The value is below the function just pushed, hence -2. The pop after the call leaves
            // it on top again for the second spelling.
            lua_pushvalue(L, -2);
            lua_pushstring(L, field);
            // Tests for nil, not for truth: an operation that has just begun has isDone == false
            // and must still be recognised.
            has = lua_pcall(L, 2, 1, 0) == LUA_OK && !lua_isnil(L, -1);
            lua_pop(L, 1);
        }
        if (has) {
            std::string key = field;
            // Reads the field anew at each check, so it sees changes made after the wait began.
            // The captured LuaRef keeps the object referenced for as long as the condition exists.
            return YieldInstruction::Until([probe, key] {
                lua_State* L = probe.MainThread();
                luabind::detail::StackGuard g(L);
                probe.Push(L);
                lua_getfield(L, -1, key.c_str());
                if (lua_isfunction(L, -1)) {  // a method
                    // The object is passed as the method's self argument.
                    lua_pushvalue(L, -2);
                    // A method that fails ends the wait; otherwise the callback would be held back
                    // for as long as the error lasts.
                    if (lua_pcall(L, 1, 1, 0) != LUA_OK) return true;
                }
                // Lua's own truth rule applies: only nil and false keep waiting, so a field
                // holding 0 counts as done.
                return lua_toboolean(L, -1) != 0;
            });
        }
    }
    // Reached by values without either field, such as a plain table or a string.
    return {};
}

// An absent function becomes an empty std::function, which CoBody recognises and skips; a wrapper
// around it would look callable and then call nothing valid.
std::function<void()> Callback(LuaFunction fn) {
    if (!fn) return nullptr;
    return [fn = std::move(fn)] { fn.Call(); };
}

// With nil for `go`, the wait runs on the shared component.
void YieldAndCallback(LuaRef toYield, LuaFunction callback, Node* go) {
    LuaCoroutineComponent::YieldAndCallback(ToYield(toYield), Callback(std::move(callback)), go);
}
// The wait is worked out once, here, but nothing starts yet: each start of the routine makes a
// task from copies of the wait and the callback, so the callback comes once per start. Given
// CoBody(WaitForSeconds(2), f), YieldAndCallback waits two seconds, calls f, and then calls its
// own callback.
std::shared_ptr<TaskRoutine> CoBody(LuaRef toYield, LuaFunction callback) {
    YieldInstruction y = ToYield(toYield);
    std::function<void()> cb = Callback(std::move(callback));
    return std::make_shared<TaskRoutine>([y, cb] { return LuaCoroutineComponent::CoBody(y, cb); });
}

// These three only describe a wait; time starts to count when YieldAndCallback or a started
// routine awaits the result.
YieldInstruction WaitForSeconds(float s) { return YieldInstruction::Seconds(s); }
YieldInstruction WaitForSecondsRealtime(float s) { return YieldInstruction::RealSeconds(s); }
YieldInstruction WaitForEndOfFrame() { return YieldInstruction::EndOfFrame(); }

// Gives scripts an empty pair, whose two fields they fill in afterwards.
LuaCallBackData NewCallBackData() { return {}; }

// Works for both script components because they declare the same static functions; an overload
// added to this list has to exist in both classes.
template <class C>
void BindLuaComponentStatics(luabind::Class<C>& cls) {
    // Select names one C++ overload by its signature. The three AddLuaComponent forms share a
    // single Lua name and differ by node or transform and by the number of strings.
    cls.template Static<luabind::Select<LuaTable(Node*)>(&C::GetLuaComponent)>("GetLuaComponent")
        .template Static<luabind::Select<LuaTable(Node*, const std::string&)>(&C::AddLuaComponent)>("AddLuaComponent")
        .template Static<luabind::Select<LuaTable(Transform*, const std::string&)>(&C::AddLuaComponent)>(
            "AddLuaComponent")
        .template Static<luabind::Select<LuaTable(Transform*, const std::string&, const std::string&)>(
            &C::AddLuaComponent)>("AddLuaComponent");
}

std::string ConfigParent() { return ConfigManager::ConfigParentPath(); }

} // namespace

void RegisterLuaLua(luabind::State& lua) {
    // Instance is a static property, so scripts write LuaManager.Instance without a call. The two
    // run functions are bound through the wrappers above, which fix their script signatures.
    lua.Bind<LuaManager>("LuaManager")
        .Base<engine::Component>()
        .StaticProperty<&LuaManager::Instance>("Instance")
        .Method<&ManagerDoFile>("DoFile")
        .Method<&ManagerDoString>("DoString")
        .Method<&LuaManager::NewLuaTable>("NewLuaTable")
        .Method<&LuaManager::Close>("Close")
        .Method<&LuaManager::DisPoseSelf>("DisPoseSelf")
        .Method<&LuaManager::CleanUpData>("CleanUpData");

    // GetLuaValue has no binding: it is a template whose result type the C++ caller chooses.
    lua.Bind<LuaCommon>("LuaCommon")
        .StaticProperty<&LuaCommon::GameID>("GameID")
        .Static<&LuaCommon::SetGameID>("SetGameID")
        .Static<&LuaCommon::NewGameObject>("NewGameObject")
        .Static<&LuaCommon::GetNowTime>("GetNowTime")
        .Static<&LuaCommon::DontDestroyOnLoad>("DontDestroyOnLoad")
        .Static<&LuaCommon::DestroyGameObj>("DestroyGameObj")
        .Static<&LuaCommon::GetRandomCircle>("GetRandomCircle")
        .Static<&LuaCommon::GetRandomNum>("GetRandomNum")
        .Static<&LuaCommon::Range>("Range")
        .Static<&LuaCommon::IsInstallApp>("IsInstallApp");

    lua.Bind<LuaCallBackData>("LuaCallBackData")
        .Static<&NewCallBackData>("New")
        .Property<&LuaCallBackData::ResCall>("ResCall")
        .Property<&LuaCallBackData::LuaCall>("LuaCall");

    // The fields are exposed directly, so a script reads the records that getUserDataInfo returns
    // without calling getters.
    lua.Bind<LuaValueInfo>("LuaValueInfo")
        .Property<&LuaValueInfo::name>("name")
        .Property<&LuaValueInfo::valueType>("valueType")
        .Property<&LuaValueInfo::valueStr>("valueStr")
        .Property<&LuaValueInfo::isValue>("isValue");
    lua.Bind<LuaDebugTool>("LuaDebugTool")
        .Static<&LuaDebugTool::getUserDataInfo>("getUserDataInfo")
        .Static<&LuaDebugTool::checkIsValue>("checkIsValue");

    // Kept in a variable because the shared static functions are added by a separate helper once
    // the members are bound.
    auto component = lua.Bind<LuaComponent>("LuaComponent");
    // LuaModule cannot be replaced from a script. LuaFilePath can be written, but after the file
    // has run this changes only the text, since IsRun prevents a second run.
    component.Base<engine::Component>()
        .ReadOnly<&LuaComponent::LuaModule>("LuaModule")
        .Property<&LuaComponent::LuaFilePath>("LuaFilePath");
    BindLuaComponentStatics(component);

    // Adds AddClick to what LuaComponent offers; Update itself is not exposed, as the engine
    // drives it.
    auto withUpdate = lua.Bind<LuaComponentWithUpdate>("LuaComponentWithUpdate");
    withUpdate.Base<engine::Component>()
        .ReadOnly<&LuaComponentWithUpdate::LuaModule>("LuaModule")
        .Property<&LuaComponentWithUpdate::LuaFilePath>("LuaFilePath")
        .Method<&LuaComponentWithUpdate::AddClick>("AddClick");
    BindLuaComponentStatics(withUpdate);

    // Bound without members: to a script this is an opaque value, made by the functions below and
    // understood by ToYield.
    lua.Bind<YieldInstruction>("YieldInstruction");
    lua.Function<&WaitForSeconds>("WaitForSeconds");
    lua.Function<&WaitForSecondsRealtime>("WaitForSecondsRealtime");
    lua.Function<&WaitForEndOfFrame>("WaitForEndOfFrame");
    // The Lua name differs from the C++ one. Scripts get such objects from CoBody and can hand
    // them back as something to wait for.
    lua.Bind<TaskRoutine>("FrameTaskRoutine");
    // The functions bound here are this file's wrappers, which take Lua values and convert them,
    // not the class's own statics of the same names. Reading coroutineObj creates the shared node
    // if there is none.
    lua.Bind<LuaCoroutineComponent>("LuaCoroutineComponent")
        .Base<engine::Component>()
        .StaticProperty<&LuaCoroutineComponent::coroutineObj>("coroutineObj")
        .Static<&YieldAndCallback>("YieldAndCallback")
        .Static<&CoBody>("CoBody");

    // Each field of the config records is a getter and setter pair, so a script's assignment goes
    // through the setter.
    lua.Bind<MainUIConfig>("MainUIConfig")
        .Property<&MainUIConfig::ID, &MainUIConfig::SetID>("ID")
        .Property<&MainUIConfig::Descript, &MainUIConfig::SetDescript>("Descript")
        .Property<&MainUIConfig::RootLayer, &MainUIConfig::SetRootLayer>("RootLayer")
        .Property<&MainUIConfig::ShowAnimType, &MainUIConfig::SetShowAnimType>("ShowAnimType")
        .Property<&MainUIConfig::HideAnimType, &MainUIConfig::SetHideAnimType>("HideAnimType")
        .Property<&MainUIConfig::AttachUIFrame, &MainUIConfig::SetAttachUIFrame>("AttachUIFrame")
        .Property<&MainUIConfig::Path, &MainUIConfig::SetPath>("Path");
    lua.Bind<UIAnimTypeConfig>("UIAnimTypeConfig")
        .Property<&UIAnimTypeConfig::ID, &UIAnimTypeConfig::SetID>("ID")
        .Property<&UIAnimTypeConfig::Descript, &UIAnimTypeConfig::SetDescript>("Descript")
        .Property<&UIAnimTypeConfig::LuaFilePath, &UIAnimTypeConfig::SetLuaFilePath>("LuaFilePath");
    lua.Bind<ScenesConfig>("ScenesConfig")
        .Property<&ScenesConfig::ID, &ScenesConfig::SetID>("ID")
        .Property<&ScenesConfig::Descript, &ScenesConfig::SetDescript>("Descript")
        .Property<&ScenesConfig::ScenesName, &ScenesConfig::SetScenesName>("ScenesName")
        .Property<&ScenesConfig::Type, &ScenesConfig::SetType>("Type")
        .Property<&ScenesConfig::ScenesPath, &ScenesConfig::SetScenesPath>("ScenesPath");
    lua.Bind<CommonConfig>("CommonConfig")
        .Property<&CommonConfig::ID, &CommonConfig::SetID>("ID")
        .Property<&CommonConfig::FontPath, &CommonConfig::SetFontPath>("FontPath")
        .Property<&CommonConfig::EnglishFont, &CommonConfig::SetEnglishFont>("EnglishFont")
        .Property<&CommonConfig::BenFont, &CommonConfig::SetBenFont>("BenFont")
        .Property<&CommonConfig::GujFont, &CommonConfig::SetGujFont>("GujFont")
        .Property<&CommonConfig::HinFont, &CommonConfig::SetHinFont>("HinFont")
        .Property<&CommonConfig::MarFont, &CommonConfig::SetMarFont>("MarFont")
        .Property<&CommonConfig::TelFont, &CommonConfig::SetTelFont>("TelFont");
    // Of the config records bound here, this is the one that scripts can create, from a table they
    // pass to New.
    lua.Bind<SendCmdConfig>("SendCmdConfig")
        .Static<[](LuaTable t) { return SendCmdConfig(std::move(t)); }>("New")
        .Property<&SendCmdConfig::ID, &SendCmdConfig::SetID>("ID")
        .Property<&SendCmdConfig::send_cmd, &SendCmdConfig::Setsend_cmd>("send_cmd")
        .Property<&SendCmdConfig::recv_cmd, &SendCmdConfig::Setrecv_cmd>("recv_cmd");

    // The dictionaries are read-only as properties: a script can fetch one but not assign another
    // in its place.
    lua.Bind<ConfigManager>("ConfigManager")
        .Base<engine::Component>()
        .StaticProperty<&ConfigManager::Instance>("Instance")
        .StaticProperty<&ConfigParent>("ConfigParentPath")
        .ReadOnly<&ConfigManager::MainUIConfigDic>("MainUIConfigDic")
        .ReadOnly<&ConfigManager::UIAnimTypeConfigDic>("UIAnimTypeConfigDic")
        .ReadOnly<&ConfigManager::ScenesConfigDic>("ScenesConfigDic")
        .ReadOnly<&ConfigManager::LanguageConfigDic>("LanguageConfigDic")
        .ReadOnly<&ConfigManager::CommonConfigDic>("CommonConfigDic")
        .Method<&ConfigManager::CleanUpData>("CleanUpData");
}
