// Script-visible names of the engine's types and services: Object, SceneNode, NodeComponent,
// Transform, Time, Application, Debug, Asset, TextAsset, NodeTemplate, BuiltInResources (the
// value types come from luabind/EngineMath). See docs/lua-api.md.
#include "engine/LuaExports.h"

#include "engine/Application.h"
#include "engine/Asset.h"
#include "engine/BuiltInResources.h"
#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"
#include "luabind/Luabind.h"

using engine::Application;
using engine::Node;
using engine::Transform;

namespace {

struct TimeApi {};
struct ApplicationApi {};
struct DebugApi {};

// Every argument as text, separated by spaces (tostring rules).
std::string Joined(lua_State* L) {
    std::string out;
    int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        size_t len = 0;
        const char* s = luaL_tolstring(L, i, &len);
        if (i > 1) out += ' ';
        out.append(s, len);
        lua_pop(L, 1);
    }
    return out;
}
template <engine::LogLevel Level>
int DebugWrite(lua_State* L) {
    std::string text = Joined(L);
    luaL_traceback(L, L, nullptr, 1);
    std::string trace = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    engine::Log::Write(Level, text, trace);
    return 0;
}

Node* NodeNew(const std::string& name) { return Node::Create(name); }
Node* NodeNewUnder(const std::string& name, Node* parent) { return Node::Create(name, parent); }
Node* NodeFind(const std::string& name) { return Node::Find(name); }
engine::Component* NodeGetComponent(Node& n, const std::string& type) { return n.GetComponentByTypeName(type); }
engine::Component* NodeAddComponent(Node& n, const std::string& type) { return n.AddComponentByTypeName(type); }
Node* NodeParent(const Node& n) { return n.GetParent(); }
Node* NodeChild(const Node& n, int index) { return index < 0 ? nullptr : n.GetChild(size_t(index)); }
int NodeChildCount(const Node& n) { return int(n.ChildCount()); }
Node* NodeFindChild(const Node& n, const std::string& path) { return n.FindChild(path); }
Transform* NodeTransform(const Node& n) { return &n.transform(); }
bool NodeKept(const Node& n) { return n.IsKeptAcrossScenes(); }

void ObjectDestroy(engine::Object* o) { engine::Destroy(o); }
void ObjectDestroyImmediate(engine::Object* o) { engine::DestroyImmediate(o); }
void ObjectKeep(Node* n) {
    if (n) n->KeepAcrossScenes();
}
std::string ObjectName(const engine::Object& o) { return o.GetName(); }
void ObjectSetName(engine::Object& o, std::string n) { o.SetName(std::move(n)); }
double ObjectId(const engine::Object& o) { return double(o.InstanceId()); }
std::string ObjectType(const engine::Object& o) { return o.TypeName(); }

Node* ComponentNode(const engine::Component& c) { return c.node(); }
Transform* ComponentTransform(const engine::Component& c) { return c.node() ? &c.node()->transform() : nullptr; }
bool ComponentEnabled(const engine::Component& c) { return c.enabled(); }
void ComponentSetEnabled(engine::Component& c, bool on) { c.SetEnabled(on); }
bool ComponentLive(const engine::Component& c) { return c.isActiveAndEnabled(); }

engine::Vector3 TPosition(const Transform& t) { return t.position(); }
void TSetPosition(Transform& t, engine::Vector3 v) { t.SetPosition(v); }
engine::Vector3 TLocalPosition(const Transform& t) { return t.localPosition(); }
void TSetLocalPosition(Transform& t, engine::Vector3 v) { t.SetLocalPosition(v); }
engine::Quaternion TRotation(const Transform& t) { return t.rotation(); }
void TSetRotation(Transform& t, engine::Quaternion q) { t.SetRotation(q); }
engine::Quaternion TLocalRotation(const Transform& t) { return t.localRotation(); }
void TSetLocalRotation(Transform& t, engine::Quaternion q) { t.SetLocalRotation(q); }
engine::Vector3 TLocalScale(const Transform& t) { return t.localScale(); }
void TSetLocalScale(Transform& t, engine::Vector3 v) { t.SetLocalScale(v); }
engine::Vector3 TEuler(const Transform& t) { return t.eulerAngles(); }
void TSetEuler(Transform& t, engine::Vector3 v) { t.SetEulerAngles(v); }
engine::Vector3 TLocalEuler(const Transform& t) { return t.localEulerAngles(); }
void TSetLocalEuler(Transform& t, engine::Vector3 v) { t.SetLocalEulerAngles(v); }
engine::Vector3 TLossyScale(const Transform& t) { return t.lossyScale(); }
Transform* TParent(const Transform& t) { return t.parent(); }
void TSetParentProp(Transform& t, Transform* p) { t.SetParent(p, true); }
void TSetParent1(Transform& t, Transform* p) { t.SetParent(p, true); }
void TSetParent2(Transform& t, Transform* p, bool stays) { t.SetParent(p, stays); }
int TChildCount(const Transform& t) { return int(t.childCount()); }
Transform* TGetChild(const Transform& t, int i) { return i < 0 ? nullptr : t.GetChild(size_t(i)); }
Transform* TFind(const Transform& t, const std::string& path) { return t.Find(path); }
void TTranslate1(Transform& t, engine::Vector3 d) { t.Translate(d, false); }
void TTranslate2(Transform& t, engine::Vector3 d, bool world) { t.Translate(d, world); }
void TRotate1(Transform& t, engine::Vector3 e) { t.Rotate(e, false); }
void TRotate2(Transform& t, engine::Vector3 e, bool world) { t.Rotate(e, world); }
void TLookAt(Transform& t, engine::Vector3 target) { t.LookAt(target); }
engine::Vector3 TTransformPoint(const Transform& t, engine::Vector3 p) { return t.TransformPoint(p); }
engine::Vector3 TInverseTransformPoint(const Transform& t, engine::Vector3 p) { return t.InverseTransformPoint(p); }
engine::Vector3 TTransformDirection(const Transform& t, engine::Vector3 d) { return t.TransformDirection(d); }
engine::Vector3 TRight(const Transform& t) { return t.right(); }
engine::Vector3 TUp(const Transform& t) { return t.up(); }
engine::Vector3 TForward(const Transform& t) { return t.forward(); }
int TSibling(const Transform& t) { return t.node()->GetSiblingIndex(); }
void TSetSibling(Transform& t, int i) { t.node()->SetSiblingIndex(i); }
void TFirst(Transform& t) { t.node()->SetAsFirstSibling(); }
void TLast(Transform& t) { t.node()->SetAsLastSibling(); }

engine::Time& Clock() { return engine::Runtime::Get().time; }

std::string TextOf(const engine::TextAsset& a) { return a.text(); }

} // namespace

void RegisterEngineLua(luabind::State& lua) {
    lua.Bind<engine::Object>("Object")
        .Property<&ObjectName, &ObjectSetName>("name")
        .Method<&ObjectId>("GetInstanceID")
        .Method<&ObjectType>("GetTypeName")
        .Static<&ObjectDestroy>("Destroy")
        .Static<&ObjectDestroyImmediate>("DestroyImmediate")
        .Static<&ObjectKeep>("DontDestroyOnLoad");

    lua.Bind<Node>("SceneNode")
        .Base<engine::Object>()
        .Static<&NodeNew>("New")
        .Static<&NodeNewUnder>("New")
        .Static<&NodeFind>("Find")
        .ReadOnly<&Node::activeSelf>("activeSelf")
        .ReadOnly<&Node::activeInHierarchy>("activeInHierarchy")
        .Method<&Node::SetActive>("SetActive")
        .ReadOnly<&NodeTransform>("transform")
        .ReadOnly<&NodeParent>("parent")
        .ReadOnly<&NodeChildCount>("childCount")
        .Method<&NodeChild>("GetChild")
        .Method<&NodeFindChild>("FindChild")
        .Property<&Node::layer>("layer")
        .Property<&Node::tag>("tag")
        .ReadOnly<&NodeKept>("isKeptAcrossScenes")
        .Method<&NodeGetComponent>("GetComponent")
        .Method<&NodeAddComponent>("AddComponent");

    lua.Bind<engine::Component>("NodeComponent")
        .Base<engine::Object>()
        .ReadOnly<&ComponentNode>("gameObject")
        .ReadOnly<&ComponentNode>("node")
        .ReadOnly<&ComponentTransform>("transform")
        .Property<&ComponentEnabled, &ComponentSetEnabled>("enabled")
        .ReadOnly<&ComponentLive>("isActiveAndEnabled");

    lua.Bind<Transform>("Transform")
        .Base<engine::Component>()
        .Property<&TPosition, &TSetPosition>("position")
        .Property<&TLocalPosition, &TSetLocalPosition>("localPosition")
        .Property<&TRotation, &TSetRotation>("rotation")
        .Property<&TLocalRotation, &TSetLocalRotation>("localRotation")
        .Property<&TLocalScale, &TSetLocalScale>("localScale")
        .Property<&TEuler, &TSetEuler>("eulerAngles")
        .Property<&TLocalEuler, &TSetLocalEuler>("localEulerAngles")
        .ReadOnly<&TLossyScale>("lossyScale")
        .Property<&TParent, &TSetParentProp>("parent")
        .ReadOnly<&TChildCount>("childCount")
        .ReadOnly<&TRight>("right")
        .ReadOnly<&TUp>("up")
        .ReadOnly<&TForward>("forward")
        .Method<&TSetParent1>("SetParent")
        .Method<&TSetParent2>("SetParent")
        .Method<&TGetChild>("GetChild")
        .Method<&TFind>("Find")
        .Method<&TTranslate1>("Translate")
        .Method<&TTranslate2>("Translate")
        .Method<&TRotate1>("Rotate")
        .Method<&TRotate2>("Rotate")
        .Method<&TLookAt>("LookAt")
        .Method<&TTransformPoint>("TransformPoint")
        .Method<&TInverseTransformPoint>("InverseTransformPoint")
        .Method<&TTransformDirection>("TransformDirection")
        .Method<&TSibling>("GetSiblingIndex")
        .Method<&TSetSibling>("SetSiblingIndex")
        .Method<&TFirst>("SetAsFirstSibling")
        .Method<&TLast>("SetAsLastSibling");

    lua.Bind<TimeApi>("Time")
        .StaticProperty<[] { return Clock().time; }>("time")
        .StaticProperty<[] { return Clock().deltaTime; }>("deltaTime")
        .StaticProperty<[] { return Clock().realtimeSinceStartup; }>("realtimeSinceStartup")
        .StaticProperty<[] { return Clock().unscaledDeltaTime; }>("unscaledDeltaTime")
        .StaticProperty<[] { return Clock().fixedTime; }>("fixedTime")
        .StaticProperty<[] { return Clock().frameCount; }>("frameCount")
        .StaticProperty<[] { return Clock().fixedDeltaTime; }, [](float v) { Clock().fixedDeltaTime = v; }>(
            "fixedDeltaTime")
        .StaticProperty<[] { return Clock().timeScale; }, [](float v) { Clock().timeScale = v < 0 ? 0 : v; }>(
            "timeScale")
        .StaticProperty<[] { return Clock().maximumDeltaTime; }, [](float v) { Clock().maximumDeltaTime = v; }>(
            "maximumDeltaTime")
        .StaticProperty<[] { return Clock().targetFrameRate; }, [](int v) { Clock().targetFrameRate = v; }>(
            "targetFrameRate");

    lua.Enum<engine::RuntimePlatform>("RuntimePlatform",
                                      {{"Android", engine::RuntimePlatform::Android},
                                       {"IPhonePlayer", engine::RuntimePlatform::IPhonePlayer},
                                       {"WindowsPlayer", engine::RuntimePlatform::WindowsPlayer},
                                       {"WindowsEditor", engine::RuntimePlatform::WindowsEditor},
                                       {"OSXEditor", engine::RuntimePlatform::OSXEditor},
                                       {"LinuxPlayer", engine::RuntimePlatform::LinuxPlayer}});
    lua.Enum<engine::NetworkReachability>(
        "NetworkReachability",
        {{"NotReachable", engine::NetworkReachability::NotReachable},
         {"ReachableViaCarrierDataNetwork", engine::NetworkReachability::ReachableViaCarrierDataNetwork},
         {"ReachableViaLocalAreaNetwork", engine::NetworkReachability::ReachableViaLocalAreaNetwork}});

    lua.Bind<ApplicationApi>("Application")
        .StaticProperty<[] { return Application::platform; }>("platform")
        .StaticProperty<[] { return Application::isPlaying; }>("isPlaying")
        .StaticProperty<[] { return Application::isEditor(); }>("isEditor")
        .StaticProperty<[] { return Application::isMobilePlatform(); }>("isMobilePlatform")
        .StaticProperty<[] { return Application::version; }>("version")
        .StaticProperty<[] { return Application::persistentDataPath; }>("persistentDataPath")
        .StaticProperty<[] { return Application::streamingAssetsPath; }>("streamingAssetsPath")
        .StaticProperty<[] { return Application::dataPath; }>("dataPath")
        .StaticProperty<[] { return Application::internetReachability; }>("internetReachability")
        .StaticProperty<[] { return Application::deviceName; }>("deviceName")
        .StaticProperty<[] { return Application::deviceUniqueIdentifier; }>("deviceUniqueIdentifier")
        .StaticProperty<[] { return Application::systemLanguage; }>("systemLanguage")
        .Static<[](const std::string& url) { return Application::OpenURL(url); }>("OpenURL")
        .Static<[](std::optional<int> code) { Application::Quit(code.value_or(0)); }>("Quit");

    lua.Bind<DebugApi>("Debug")
        .RawStatic<&DebugWrite<engine::LogLevel::Log>>("Log")
        .RawStatic<&DebugWrite<engine::LogLevel::Warning>>("LogWarning")
        .RawStatic<&DebugWrite<engine::LogLevel::Error>>("LogError")
        .RawStatic<&DebugWrite<engine::LogLevel::Exception>>("LogException");

    lua.Bind<engine::Asset>("Asset").Base<engine::Object>();
    lua.Bind<engine::TextAsset>("TextAsset").Base<engine::Asset>().ReadOnly<&TextOf>("text");
    lua.Bind<engine::NodeTemplate>("NodeTemplate").Base<engine::Asset>();
    lua.Bind<engine::BuiltInResources>("BuiltInResources")
        .Static<&engine::BuiltInResources::LoadText>("LoadText")
        .Static<&engine::BuiltInResources::LoadTextAsset>("LoadTextAsset")
        .Static<&engine::BuiltInResources::LoadTemplate>("LoadTemplate");
}

