// Script-visible names of the engine's core types and services: Object, SceneNode, NodeComponent,
// Transform, Time, Input, Screen, Application, Debug, Asset, TextAsset, NodeTemplate,
// BuiltInResources, Rect, Bounds, Ray, Ray2D, DateTime (vectors, quaternion and colour come from
// luabind/EngineMath); and RegisterEngineLua, which binds every engine folder. See docs/lua-api.md.
#include "engine/LuaExports.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/Application.h"
#include "engine/Asset.h"
#include "engine/BuiltInResources.h"
#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/LuaScriptOwned.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Transform.h"
#include "luabind/Luabind.h"

using engine::Application;
using engine::Node;
using engine::Transform;

namespace {

// Empty tag types. Time, Application and Debug have no script instances here, so these exist just
// to give Bind a distinct C++ type for each table of static members.
struct TimeApi {};
struct ApplicationApi {};
struct DebugApi {};

// Every argument as text, separated by spaces (tostring rules).
std::string Joined(lua_State* L) {
    // Used by DebugWrite, so Debug.Log("hp", 5, nil) yields "hp 5 nil"; a call with no arguments
    // yields an empty string.
    std::string out;
    int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        size_t len = 0;
        // luaL_tolstring honours __tostring and pushes the text it returns, so s is valid only
        // while that value is on the stack. The length is taken as well, so text with embedded
        // zero bytes is copied whole.
        const char* s = luaL_tolstring(L, i, &len);
        if (i > 1) out += ' ';
        out.append(s, len);
        // Pops the converted text once it is copied; without this the stack would grow by one slot
        // per argument.
        lua_pop(L, 1);
    }
    return out;
}
// The level is a template argument so that each instantiation is a plain function taking just the
// lua_State, the form in which RegisterEngineCoreLua hands them to RawStatic.
template <engine::LogLevel Level>
int DebugWrite(lua_State* L) {
    std::string text = Joined(L);
    // Level 1 skips this C function itself, so the trace starts at the script line that called
    // Debug.
    luaL_traceback(L, L, nullptr, 1);
    // The trace is copied into a std::string before the pop, since the pointer belongs to the Lua
    // value.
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
// A negative index returns null here, because the cast to size_t would turn -1 into a huge index.
// Indices count from 0, not from 1 as in Lua tables.
Node* NodeChild(const Node& n, int index) { return index < 0 ? nullptr : n.GetChild(size_t(index)); }
int NodeChildCount(const Node& n) { return int(n.ChildCount()); }
Node* NodeFindChild(const Node& n, const std::string& path) { return n.FindChild(path); }
Transform* NodeTransform(const Node& n) { return &n.transform(); }
bool NodeKept(const Node& n) { return n.IsKeptAcrossScenes(); }

void ObjectDestroy(engine::Object* o) { engine::Destroy(o); }
void ObjectDestroyImmediate(engine::Object* o) { engine::DestroyImmediate(o); }
// Bound as a static that takes a pointer, so null can arrive from a script and is ignored.
void ObjectKeep(Node* n) {
    if (n) n->KeepAcrossScenes();
}
std::string ObjectName(const engine::Object& o) { return o.GetName(); }
void ObjectSetName(engine::Object& o, std::string n) { o.SetName(std::move(n)); }
// Returned as a double, which holds whole numbers exactly up to 2^53.
double ObjectId(const engine::Object& o) { return double(o.InstanceId()); }
std::string ObjectType(const engine::Object& o) { return o.TypeName(); }

Node* ComponentNode(const engine::Component& c) { return c.node(); }
// A component without a node gives null instead of dereferencing it. The Comp... lookups further
// down follow the same rule.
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
// Assigning the parent property passes true for the flag that TSetParent2 exposes as stays, so
// t.parent = p and t:SetParent(p) do the same thing. Null is passed on like any other parent.
void TSetParentProp(Transform& t, Transform* p) { t.SetParent(p, true); }
void TSetParent1(Transform& t, Transform* p) { t.SetParent(p, true); }
void TSetParent2(Transform& t, Transform* p, bool stays) { t.SetParent(p, stays); }
int TChildCount(const Transform& t) { return int(t.childCount()); }
// Same guard as NodeChild: a negative index must not reach the size_t cast.
Transform* TGetChild(const Transform& t, int i) { return i < 0 ? nullptr : t.GetChild(size_t(i)); }
Transform* TFind(const Transform& t, const std::string& path) { return t.Find(path); }
// The short forms of Translate and Rotate pass false for world; scripts must give the extra
// argument to move or turn in world space.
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
// Sibling order belongs to the node, so this and the next three functions go through t.node() and
// need a transform that is attached to one.
int TSibling(const Transform& t) { return t.node()->GetSiblingIndex(); }
void TSetSibling(Transform& t, int i) { t.node()->SetSiblingIndex(i); }
void TFirst(Transform& t) { t.node()->SetAsFirstSibling(); }
void TLast(Transform& t) { t.node()->SetAsLastSibling(); }

// Returns a reference into the running Runtime, looked up on every call, so the Time setters bound
// below write straight to the engine's own clock.
engine::Time& Clock() { return engine::Runtime::Get().time; }

std::string TextOf(const engine::TextAsset& a) { return a.text(); }

// ---- additions: components by type name, templates, input, screen, geometry, date-time ----

// Whether the component is of the type scripts name (its own type name, or a registered type it
// derives from).
bool IsOfType(const engine::Component& c, const engine::ComponentRegistry::Entry* entry, const std::string& type) {
    // The exact name is tested first, so a type missing from the registry (entry is null) can
    // still be found by its own name. Derived types match only through the entry's isA.
    return type == c.TypeName() || (entry && entry->isA && entry->isA(c));
}
// Shared walk behind GetComponents and the InChildren lookups. It appends to out in pre-order: a
// node's own components first, then each child's subtree in child order. The caller looks entry up
// once, so the registry is not searched again at each node. The pointers are borrowed, as the
// nodes keep ownership.
void CollectOfType(const Node& n, const engine::ComponentRegistry::Entry* entry, const std::string& type,
                   bool includeInactive, bool recurse, std::vector<engine::Component*>& out) {
    // The activity test covers only this node's components. The recursion below runs either way,
    // and each child is tested for itself.
    if (includeInactive || n.activeInHierarchy())
        for (auto& c : n.Components())
            if (IsOfType(*c, entry, type)) out.push_back(c.get());
    if (recurse)
        for (auto& ch : n.Children()) CollectOfType(*ch, entry, type, includeInactive, true, out);
}
std::vector<engine::Component*> NodeGetComponents(const Node& n, const std::string& type) {
    std::vector<engine::Component*> out;
    // Passes true for includeInactive and false for recurse, so components are found on an
    // inactive node too, and children are not visited.
    CollectOfType(n, engine::ComponentRegistry::Find(type), type, true, false, out);
    return out;
}
std::vector<engine::Component*> NodeGetComponentsInChildren(const Node& n, const std::string& type,
                                                            std::optional<bool> includeInactive) {
    std::vector<engine::Component*> out;
    // The search starts at n itself, so its own components come before those of its children.
    // Leaving out the flag means inactive nodes are skipped.
    CollectOfType(n, engine::ComponentRegistry::Find(type), type, includeInactive.value_or(false), true, out);
    return out;
}
engine::Component* NodeGetComponentInChildren(const Node& n, const std::string& type,
                                              std::optional<bool> includeInactive) {
    // Gathers every match and keeps the first in pre-order, so a match on n wins over one below
    // it. The cost is a walk of the whole subtree even when n has a match.
    auto all = NodeGetComponentsInChildren(n, type, includeInactive);
    return all.empty() ? nullptr : all.front();
}
engine::Component* NodeGetComponentInParent(const Node& n, const std::string& type) {
    // Starts at n and climbs, so the nearest match wins and n itself counts. Unlike the downward
    // search, there is no test for activity.
    for (const Node* p = &n; p; p = p->GetParent())
        if (auto* c = p->GetComponentByTypeName(type)) return c;
    return nullptr;
}
engine::Component* NodeGetOrAddComponent(Node& n, const std::string& type) {
    // Looks before adding, so repeated calls with one type name return the existing component and
    // do not stack up duplicates.
    if (auto* c = n.GetComponentByTypeName(type)) return c;
    return n.AddComponentByTypeName(type);
}
bool NodeCompareTag(const Node& n, const std::string& tag) { return n.tag == tag; }
Node* NodeFindDescendant(const Node& n, const std::string& name) { return n.FindDescendant(name); }
std::string NodePath(const Node& n) { return n.Path(); }

engine::Component* CompGetComponent(const engine::Component& c, const std::string& type) {
    return c.node() ? c.node()->GetComponentByTypeName(type) : nullptr;
}
std::vector<engine::Component*> CompGetComponentsInChildren(const engine::Component& c, const std::string& type,
                                                            std::optional<bool> includeInactive) {
    // A component without a node yields an empty list, so a script can loop over the result
    // without a nil check.
    return c.node() ? NodeGetComponentsInChildren(*c.node(), type, includeInactive) : std::vector<engine::Component*>{};
}
engine::Component* CompGetComponentInChildren(const engine::Component& c, const std::string& type,
                                              std::optional<bool> includeInactive) {
    return c.node() ? NodeGetComponentInChildren(*c.node(), type, includeInactive) : nullptr;
}
engine::Component* CompGetComponentInParent(const engine::Component& c, const std::string& type) {
    return c.node() ? NodeGetComponentInParent(*c.node(), type) : nullptr;
}

// Scripts give a parent as a Transform while Instantiate and Clone take a Node. Null stays null,
// which means no parent.
Node* ParentNodeOf(Transform* parent) { return parent ? parent->node() : nullptr; }
Node* InstantiateTemplate(const engine::NodeTemplate& t, Transform* parent) {
    return engine::Instantiate(t, ParentNodeOf(parent));
}
Node* InstantiateTemplateAt(const engine::NodeTemplate& t, engine::Vector3 position, engine::Quaternion rotation,
                            Transform* parent) {
    // The parent is set at creation and the pose afterwards. SetPosition and SetRotation are used,
    // not their local versions, so the caller's values are not taken as relative to the parent.
    Node* n = engine::Instantiate(t, ParentNodeOf(parent));
    n->transform().SetPosition(position);
    n->transform().SetRotation(rotation);
    return n;
}
Node* CloneNode(const Node& original, Transform* parent) { return engine::Clone(original, ParentNodeOf(parent)); }
Node* CloneNodeAt(const Node& original, engine::Vector3 position, engine::Quaternion rotation, Transform* parent) {
    // Placement follows the same order as InstantiateTemplateAt: clone under the parent first,
    // then set the non-local pose.
    Node* n = engine::Clone(original, ParentNodeOf(parent));
    n->transform().SetPosition(position);
    n->transform().SetRotation(rotation);
    return n;
}
Node* CloneComponentNode(const engine::Component& original, Transform* parent) {
    // Cloning a component means cloning the node that carries it, and the result is that new Node,
    // not the matching component. With no node there is nothing to copy, so the script gets an
    // error.
    if (!original.node()) throw engine::HostError("Instantiate: the component has no node");
    return CloneNode(*original.node(), parent);
}

// The ScriptOwned return type sets this apart from LoadText and LoadTemplate, which are bound
// directly; the loaded asset is converted to it on return.
engine::ScriptOwned<engine::TextAsset> LoadOwnedTextAsset(const std::string& path) {
    return engine::BuiltInResources::LoadTextAsset(path);
}

// In and Scr fetch the current Runtime's state on each call, so no reference is held between
// script calls.
engine::Input& In() { return engine::Runtime::Get().input; }
engine::Screen& Scr() { return engine::Runtime::Get().screen; }

// A ray in the plane: origin and a normalised direction.
struct Ray2D {
    engine::Vector2 origin;
    engine::Vector2 direction{1, 0};
    // Because direction has length 1, d is a distance along the ray. With origin (0, 0) and
    // direction (0.6, 0.8), GetPoint(5) is (3, 4).
    engine::Vector2 GetPoint(float d) const { return origin + direction * d; }
};
// Normalises on the way in, as Ray2DSetDirection does, so scripts may pass any length: (3, 4) is
// stored as (0.6, 0.8).
Ray2D NewRay2D(engine::Vector2 origin, engine::Vector2 direction) { return {origin, direction.Normalized()}; }
engine::Vector2 Ray2DOrigin(const Ray2D& r) { return r.origin; }
void Ray2DSetOrigin(Ray2D& r, engine::Vector2 v) { r.origin = v; }
engine::Vector2 Ray2DDirection(const Ray2D& r) { return r.direction; }
void Ray2DSetDirection(Ray2D& r, engine::Vector2 v) { r.direction = v.Normalized(); }

// The 3D ray keeps the same rule as Ray2D: both the constructor and the direction setter store a
// normalised vector, so GetPoint can treat its argument as a distance.
engine::Ray NewRay(engine::Vector3 origin, engine::Vector3 direction) { return {origin, direction.Normalized()}; }
engine::Vector3 RayOrigin(const engine::Ray& r) { return r.origin; }
void RaySetOrigin(engine::Ray& r, engine::Vector3 v) { r.origin = v; }
engine::Vector3 RayDirection(const engine::Ray& r) { return r.direction; }
void RaySetDirection(engine::Ray& r, engine::Vector3 v) { r.direction = v.Normalized(); }

// Bounds stores the centre and half the size. New takes the full size, so size (2, 4, 6) becomes
// extents (1, 2, 3).
engine::Bounds NewBounds(engine::Vector3 center, engine::Vector3 size) { return {center, size * 0.5f}; }
engine::Vector3 BCenter(const engine::Bounds& b) { return b.center; }
void BSetCenter(engine::Bounds& b, engine::Vector3 v) { b.center = v; }
engine::Vector3 BExtents(const engine::Bounds& b) { return b.extents; }
void BSetExtents(engine::Bounds& b, engine::Vector3 v) { b.extents = v; }
// Halves the size as NewBounds does and leaves the centre alone, so the box grows or shrinks
// evenly on both sides.
void BSetSize(engine::Bounds& b, engine::Vector3 v) { b.extents = v * 0.5f; }
// Grows the box just enough to hold p. It works on the corners and then converts back to centre
// and extents. A box from -1 to 1 on x given p.x = 3 becomes -1 to 3, so centre 1 and extent 2.
void BEncapsulate(engine::Bounds& b, engine::Vector3 p) {
    // Both corners are read before the box is changed; min() and max() have to describe the old
    // box.
    engine::Vector3 lo = b.min(), hi = b.max();
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    b.center = (lo + hi) * 0.5f;
    b.extents = (hi - lo) * 0.5f;
}
bool BIntersects(const engine::Bounds& a, const engine::Bounds& b) {
    engine::Vector3 a0 = a.min(), a1 = a.max(), b0 = b.min(), b1 = b.max();
    // The boxes overlap only if their ranges overlap on all three axes. The comparisons include
    // equality, so boxes that merely touch at a face, edge or corner count as intersecting.
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}
std::string BText(const engine::Bounds& b) {
    char buf[160];
    // snprintf limits the output to the buffer, so extremely large coordinates give shortened text
    // and do not write past the end.
    std::snprintf(buf, sizeof buf, "Center: (%.2f, %.2f, %.2f), Extents: (%.2f, %.2f, %.2f)", double(b.center.x),
                  double(b.center.y), double(b.center.z), double(b.extents.x), double(b.extents.y),
                  double(b.extents.z));
    return buf;
}

engine::Rect NewRect(float x, float y, float w, float h) { return {x, y, w, h}; }
// Turns corners into position and size: (1, 2, 4, 6) gives x 1, y 2, width 3, height 4. The
// corners are not reordered, so a max below its min gives a negative width or height.
engine::Rect RectMinMax(float xmin, float ymin, float xmax, float ymax) { return {xmin, ymin, xmax - xmin, ymax - ymin}; }
std::string RectText(const engine::Rect& r) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", double(r.x), double(r.y),
                  double(r.width), double(r.height));
    return buf;
}
bool RectContains(const engine::Rect& r, engine::Vector2 p) { return r.Contains(p); }
bool RectOverlaps(const engine::Rect& r, const engine::Rect& o) { return r.Overlaps(o); }

// A calendar date and time of day: ticks of 100 ns since 0001-01-01 00:00, in local time or UTC.
struct DateTime {
    // One tick is 100 ns, so there are 10,000 in a millisecond and 10,000,000 in a second.
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
    // Days from 0001-01-01 to 1970-01-01. It is the bridge between this type's ticks and Unix
    // time, and between ticks and the two calendar functions below, which count from 1970.
    static constexpr int64_t kDaysTo1970 = 719'162;
    static constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    // Runs from 0 to kMaxTicks. Checked enforces this for computed values and DtNew by validating
    // its fields. The calendar split relies on it, since a negative count would give negative
    // remainders.
    int64_t ticks = 0;
    // Says how ticks is to be read: as UTC, or as local wall-clock time. The number itself is
    // already shifted to local time when this is false.
    bool utc = false;
    // Compares ticks alone, so a UTC and a local value showing the same clock reading are equal.
    // DtLess and DtLessEq ignore the flag as well, which keeps the three comparisons consistent.
    bool operator==(const DateTime& o) const { return ticks == o.ticks; }
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February are counted to the previous year, so the counting year begins in March
    // and a leap day falls at its very end. For example, 2000-02-29 is handled as part of year
    // 1999.
    y -= m <= 2;
    // An era is 400 years, after which the Gregorian calendar repeats. Subtracting 399 for
    // negative years makes the division round down, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Months are renumbered from March = 0 to February = 11. The term (153 * month + 2) / 5 gives
    // the days before that month: 0 for March, 31 for April, 61 for May, 92 for June.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
    // 1970-01-01. For 2000-03-01, era is 5 and doe is 0, so the result is 730485 - 719468 = 11017.
    return era * 146097 + int64_t(doe) - 719468;
}
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // Moves the origin to 0000-03-01, undoing the last step of DaysFromCivil. Day 11017 becomes
    // 730485, which is era 5 with doe 0, and so comes back as 2000-03-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days that have passed within the era, so that dividing by 365 gives the
    // year 0 to 399. The last correction covers the era's final day, which would otherwise come
    // out as year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverse of the month formula in DaysFromCivil; mp again counts from March = 0.
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // Adds back the year taken from January and February. It reads m, so m has to be assigned
    // before this line.
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

// Shifts the origin from 1970 to year 1 and does no range check, since its callers pass only clock
// readings. Unix tick 0 becomes 621,355,968,000,000,000.
DateTime FromUnixTicks(int64_t unixTicks, bool utc) {
    return {unixTicks + DateTime::kDaysTo1970 * DateTime::kTicksPerDay, utc};
}
int64_t UnixTicksNow() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}
// Seconds to add to UTC to get local time at the given instant, for example 3600 for UTC+1. It
// depends on the instant, so daylight saving is taken into account. tm_gmtoff is an extension to
// standard C found on Linux, macOS and Android.
int64_t LocalOffsetSeconds(int64_t unixSeconds) {
    std::time_t t = std::time_t(unixSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}
DateTime DtUtcNow() { return FromUnixTicks(UnixTicksNow(), true); }
DateTime DtNow() {
    int64_t now = UnixTicksNow();
    // The offset is looked up from whole seconds but added to the full tick count, so the fraction
    // of a second is kept.
    return FromUnixTicks(now + LocalOffsetSeconds(now / DateTime::kTicksPerSecond) * DateTime::kTicksPerSecond, false);
}
DateTime DtToday() {
    DateTime d = DtNow();
    // Cuts back to midnight. As the ticks are already local, this is local midnight, and the copy
    // stays marked as local.
    d.ticks -= d.ticks % DateTime::kTicksPerDay;
    return d;
}
// The gate for computed dates. Date arithmetic and zone conversions go through it, so a result
// before year 1 or after 9999 raises a script error. Both limits are themselves allowed.
DateTime Checked(int64_t ticks, bool utc) {
    if (ticks < 0 || ticks > DateTime::kMaxTicks) throw engine::HostError("DateTime: the result is out of range");
    return {ticks, utc};
}
DateTime DtNew(int y, int mo, int d, std::optional<int> h, std::optional<int> mi, std::optional<int> s) {
    // Missing time parts count as 0, so New(2024, 5, 1) is midnight.
    int hh = h.value_or(0), mm = mi.value_or(0), ss = s.value_or(0);
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is tested before it indexes kDays, and || stops at the first failure, so the table
    // is not read out of range. February gains a day only in leap years. Second 60 is rejected.
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap) || hh < 0 ||
        hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59)
        throw engine::HostError("DateTime: not a valid date and time");
    // DaysFromCivil counts from 1970, so adding kDaysTo1970 makes 0001-01-01 day 0.
    int64_t days = DaysFromCivil(y, unsigned(mo), unsigned(d)) + DateTime::kDaysTo1970;
    // The time of day is added as seconds and the result is marked local. Checked is not needed,
    // as the year limits above already keep the ticks in range.
    return {days * DateTime::kTicksPerDay + (int64_t(hh) * 3600 + mm * 60 + ss) * DateTime::kTicksPerSecond, false};
}
// Rounds to the nearest tick, so fractions survive: 1.5 becomes 15,000,000 ticks after 1970. The
// result is marked UTC, as Unix time is.
DateTime DtFromUnixSeconds(double s) { return Checked(int64_t(std::llround(s * 1e7)) + DateTime::kDaysTo1970 * DateTime::kTicksPerDay, true); }

// A tick count broken into calendar and clock fields, in whichever zone the DateTime holds.
// CivilOf fills it; the property getters and DtFormat read it.
struct Civil {
    int year, month, day, hour, minute, second, millisecond;
};
Civil CivilOf(const DateTime& t) {
    Civil c{};
    // The quotient is the whole days and the remainder the time of day. Since ticks is not
    // negative, rest lies between 0 and one day.
    int64_t days = t.ticks / DateTime::kTicksPerDay;
    int64_t rest = t.ticks % DateTime::kTicksPerDay;
    CivilFromDays(days - DateTime::kDaysTo1970, c.year, c.month, c.day);
    // Each field divides by its own unit and then drops the larger ones. For 01:02:03.456, rest is
    // 37,234,560,000: hours give 1, minutes 62 % 60 = 2, seconds 3723 % 60 = 3, milliseconds
    // 3723456 % 1000 = 456.
    c.hour = int(rest / (3600 * DateTime::kTicksPerSecond));
    c.minute = int(rest / (60 * DateTime::kTicksPerSecond) % 60);
    c.second = int(rest / DateTime::kTicksPerSecond % 60);
    c.millisecond = int(rest / 10'000 % 1000);
    return c;
}
// Each getter repeats the full split, so code needing several fields should call CivilOf once, as
// DtFormat does.
int DtYear(const DateTime& t) { return CivilOf(t).year; }
int DtMonth(const DateTime& t) { return CivilOf(t).month; }
int DtDay(const DateTime& t) { return CivilOf(t).day; }
int DtHour(const DateTime& t) { return CivilOf(t).hour; }
int DtMinute(const DateTime& t) { return CivilOf(t).minute; }
int DtSecond(const DateTime& t) { return CivilOf(t).second; }
int DtMillisecond(const DateTime& t) { return CivilOf(t).millisecond; }
// The result runs from 0 for Sunday to 6 for Saturday. For 1970-01-01 it is (719162 + 1) % 7 = 4,
// a Thursday.
int DtDayOfWeek(const DateTime& t) { return int((t.ticks / DateTime::kTicksPerDay + 1) % 7); }  // 0001-01-01 was a Monday
int DtDayOfYear(const DateTime& t) {
    Civil c = CivilOf(t);
    // Distance from 1 January of the same year, plus 1 so that 1 January is day 1. In a leap year
    // 1 March is 31 + 29 + 1 = 61.
    return int(DaysFromCivil(c.year, unsigned(c.month), unsigned(c.day)) - DaysFromCivil(c.year, 1, 1)) + 1;
}
int64_t DtTicks(const DateTime& t) { return t.ticks; }
bool DtIsUtc(const DateTime& t) { return t.utc; }
// All the Add methods end here. The amount is rounded to whole ticks, may be negative, and the UTC
// mark carries over to the new value.
DateTime DtAddTicks(const DateTime& t, double ticks) { return Checked(t.ticks + int64_t(std::llround(ticks)), t.utc); }
// The factors here and below are ticks per unit, from 1e4 for a millisecond to 8.64e11 for a day.
// Fractions are allowed: AddDays(0.5) adds 12 hours. A day is a fixed 24 hours, whatever the local
// clock does.
DateTime DtAddMilliseconds(const DateTime& t, double v) { return DtAddTicks(t, v * 1e4); }
DateTime DtAddSeconds(const DateTime& t, double v) { return DtAddTicks(t, v * 1e7); }
DateTime DtAddMinutes(const DateTime& t, double v) { return DtAddTicks(t, v * 6e8); }
DateTime DtAddHours(const DateTime& t, double v) { return DtAddTicks(t, v * 3.6e10); }
DateTime DtAddDays(const DateTime& t, double v) { return DtAddTicks(t, v * 8.64e11); }
// Positive when t is later than other. The subtraction is done in integers before converting,
// which keeps close times precise. The UTC marks are not compared, so both values should be of the
// same kind.
double DtSecondsSince(const DateTime& t, const DateTime& other) { return double(t.ticks - other.ticks) / 1e7; }
double DtToUnixSeconds(const DateTime& t) {
    return double(t.ticks - DateTime::kDaysTo1970 * DateTime::kTicksPerDay) / 1e7;
}
DateTime DtToUniversal(const DateTime& t) {
    // Already UTC, so converting twice is harmless.
    if (t.utc) return t;
    int64_t unixSeconds = (t.ticks - DateTime::kDaysTo1970 * DateTime::kTicksPerDay) / DateTime::kTicksPerSecond;
    // Takes away the offset that a local value has built in. The check matters near the ends of
    // the range, where the shift can pass a limit.
    return Checked(t.ticks - LocalOffsetSeconds(unixSeconds) * DateTime::kTicksPerSecond, true);
}
DateTime DtToLocal(const DateTime& t) {
    if (!t.utc) return t;
    int64_t unixSeconds = (t.ticks - DateTime::kDaysTo1970 * DateTime::kTicksPerDay) / DateTime::kTicksPerSecond;
    return Checked(t.ticks + LocalOffsetSeconds(unixSeconds) * DateTime::kTicksPerSecond, false);
}
// Bound as __lt and, with DtLessEq, as __le. Lua turns a > b into b < a, so these two cover all
// four ordering operators.
bool DtLess(const DateTime& a, const DateTime& b) { return a.ticks < b.ticks; }
bool DtLessEq(const DateTime& a, const DateTime& b) { return a.ticks <= b.ticks; }

// Formats with the custom date-time pattern letters: yyyy yy MM M dd d HH H hh h mm m ss s fff ff
// f tt; text in single quotes and characters after a backslash are copied as they are.
std::string DtFormat(const DateTime& t, std::optional<std::string> pattern) {
    // With no pattern this gives sortable text such as "2024-03-01 09:05:00". DtText relies on it
    // for tostring.
    const std::string fmt = pattern.value_or("yyyy-MM-dd HH:mm:ss");
    Civil c = CivilOf(t);
    // Ticks within the current second, 0 to 9,999,999, which is the fraction to seven decimal
    // places.
    int fraction7 = int(t.ticks % DateTime::kTicksPerSecond);
    std::string out;
    // Pads on the left with zeros but does not cut: 7 at width 2 gives "07", while 2024 at width 3
    // stays "2024".
    auto num = [&out](int v, int width) {
        std::string s = std::to_string(v);
        if (int(s.size()) < width) out.append(size_t(width) - s.size(), '0');
        out += s;
    };
    // The loop has no step of its own, so every branch must move i forward. Most cases do it by
    // run at the bottom; the quote and backslash cases set i themselves and continue.
    for (size_t i = 0; i < fmt.size();) {
        char ch = fmt[i];
        // Counts how often the letter repeats, which selects the field's width or form. "HH" is
        // one field of run 2, not two fields.
        size_t run = 1;
        while (i + run < fmt.size() && fmt[i + run] == ch) ++run;
        switch (ch) {
        // Three or more letters give the full year padded to that many digits; one or two give the
        // last two digits. For 2005, yyyy is "2005", yy is "05" and y is "5".
        case 'y': num(run >= 3 ? c.year : c.year % 100, run >= 3 ? int(run) : int(run)); break;
        // Widths above 2 are treated as 2 here and in the fields below, so MMM prints a two-digit
        // number and not a month name.
        case 'M': num(c.month, int(std::min<size_t>(run, 2))); break;
        case 'd': num(c.day, int(std::min<size_t>(run, 2))); break;
        case 'H': num(c.hour, int(std::min<size_t>(run, 2))); break;
        // Twelve-hour clock: hours 0 and 12 both print as 12, and 13 prints as 1.
        case 'h': num(c.hour % 12 == 0 ? 12 : c.hour % 12, int(std::min<size_t>(run, 2))); break;
        case 'm': num(c.minute, int(std::min<size_t>(run, 2))); break;
        case 's': num(c.second, int(std::min<size_t>(run, 2))); break;
        case 'f': {
            // At most seven digits, since a tick is the smallest unit. The whole run is still
            // consumed, so extra letters print nothing.
            size_t digits = std::min<size_t>(run, 7);
            int v = fraction7;
            // Drops the unwanted low digits, which truncates and does not round. With fraction
            // 1,239,999, fff gives 123. The zero padding in num matters here: a fraction of 0.005
            // must print as "005".
            for (size_t k = digits; k < 7; ++k) v /= 10;
            num(v, int(digits));
            break;
        }
        // Hours before 12 are AM, the rest PM. A single t prints just the first letter.
        case 't': out += c.hour < 12 ? (run >= 2 ? "AM" : "A") : (run >= 2 ? "PM" : "P"); break;
        case '\'': {
            size_t end = fmt.find('\'', i + 1);
            // An unclosed quote runs to the end of the pattern. i then becomes size + 1, which
            // ends the loop.
            if (end == std::string::npos) end = fmt.size();
            out.append(fmt, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        case '\\':
            // A backslash takes exactly one character, even if that is a pattern letter or a
            // quote. A lone backslash at the end prints nothing.
            if (i + 1 < fmt.size()) out += fmt[i + 1];
            i += 2;
            continue;
        // Anything else, such as dashes, colons and spaces, is copied with its repeats.
        default: out.append(run, ch); break;
        }
        i += run;
    }
    return out;
}
std::string DtText(const DateTime& t) { return DtFormat(t, std::nullopt); }

} // namespace

namespace engine::luaowned {

namespace {
// The __gc handler for the holders made by Tie. Lua frees only the raw memory, so the shared_ptr
// has to be destroyed by hand to drop its reference; the object goes away if that was the last
// one.
int ReleaseHolder(lua_State* L) {
    auto* p = static_cast<std::shared_ptr<Object>*>(luaL_checkudata(L, 1, "engine.ScriptOwned"));
    p->~shared_ptr();
    return 0;
}
} // namespace

// Keeps object alive for as long as the script value at handleIndex is. It stores a holder
// userdata containing the shared_ptr in a registry table keyed by that value. When the value is
// collected its entry goes, the holder can be collected too, and ReleaseHolder drops the
// reference. The stack is left as it was found.
void Tie(lua_State* L, int handleIndex, std::shared_ptr<Object> object) {
    // Made absolute first, because the pushes below would shift what a negative index refers to.
    handleIndex = lua_absindex(L, handleIndex);
    // The weak-keyed table handle -> holder, one per state.
    static const char kTableKey = 0;
    // The address of kTableKey serves as the registry key, which cannot clash with string keys. If
    // nothing is stored yet the lookup still pushes a nil, which has to be popped before the table
    // is built.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kTableKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_createtable(L, 0, 1);
        // Mode "k" makes the keys weak. With strong keys the table itself would keep every handle
        // alive, and nothing would be released.
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        // lua_rawsetp pops the value it stores, so a second copy is pushed to leave the table on
        // the stack for the code below.
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kTableKey);
    }
    // The handle is pushed as the key now; the holder built next becomes the value for lua_rawset.
    lua_pushvalue(L, handleIndex);
    // Lua supplies raw memory, so the shared_ptr is constructed in place. This has to happen
    // before the metatable is set, or __gc could run on memory with no shared_ptr in it.
    void* mem = lua_newuserdata(L, sizeof(std::shared_ptr<Object>));
    new (mem) std::shared_ptr<Object>(std::move(object));
    // Returns non-zero only when the metatable is first created in this state, so __gc is set
    // once. The metatable is pushed in either case.
    if (luaL_newmetatable(L, "engine.ScriptOwned")) {
        lua_pushcfunction(L, &ReleaseHolder);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    // Tying the same handle again replaces its holder, which leaves the earlier one to the
    // collector.
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

} // namespace engine::luaowned

namespace {

// The Inst... wrappers make the parent optional for scripts; a missing one is treated as null, so
// no parent. The 1 and 3 in their names are the numbers of required arguments, object alone or
// object with position and rotation.
Node* InstTemplate1(const engine::NodeTemplate& t, std::optional<Transform*> parent) {
    return InstantiateTemplate(t, parent.value_or(nullptr));
}
Node* InstTemplate3(const engine::NodeTemplate& t, engine::Vector3 p, engine::Quaternion r, std::optional<Transform*> parent) {
    return InstantiateTemplateAt(t, p, r, parent.value_or(nullptr));
}
Node* InstNode1(const Node& n, std::optional<Transform*> parent) { return CloneNode(n, parent.value_or(nullptr)); }
Node* InstNode3(const Node& n, engine::Vector3 p, engine::Quaternion r, std::optional<Transform*> parent) {
    return CloneNodeAt(n, p, r, parent.value_or(nullptr));
}
Node* InstComponent1(const engine::Component& c, std::optional<Transform*> parent) {
    return CloneComponentNode(c, parent.value_or(nullptr));
}

} // namespace

// Binds the core names in dependency order: each type named in a Base<> call has been bound
// earlier in this function. Keep new types below their base. Instantiate is bound five times, and
// the overloads differ in the type of the first argument and in the number of arguments.
void engine::RegisterEngineCoreLua(luabind::State& lua) {
    lua.Bind<engine::Object>("Object")
        .Property<&ObjectName, &ObjectSetName>("name")
        .Method<&ObjectId>("GetInstanceID")
        .Method<&ObjectType>("GetTypeName")
        .Static<&ObjectDestroy>("Destroy")
        .Static<&ObjectDestroyImmediate>("DestroyImmediate")
        .Static<&ObjectKeep>("DontDestroyOnLoad")
        .Static<&InstTemplate1>("Instantiate")
        .Static<&InstNode1>("Instantiate")
        .Static<&InstComponent1>("Instantiate")
        .Static<&InstTemplate3>("Instantiate")
        .Static<&InstNode3>("Instantiate");

    // The tree can be read here but not rearranged: parent is read-only, and scripts re-parent
    // through the Transform's parent property or SetParent. layer and tag are bound straight to
    // the node's own members.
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
        .Method<&NodeAddComponent>("AddComponent")
        .Method<&NodeGetOrAddComponent>("GetOrAddComponent")
        .Method<&NodeGetComponents>("GetComponents")
        .Method<&NodeGetComponentInChildren>("GetComponentInChildren")
        .Method<&NodeGetComponentsInChildren>("GetComponentsInChildren")
        .Method<&NodeGetComponentInParent>("GetComponentInParent")
        .Method<&NodeFindDescendant>("FindDescendant")
        .Method<&NodeCompareTag>("CompareTag")
        .ReadOnly<&NodePath>("path");

    // gameObject and node are two names for the same getter.
    lua.Bind<engine::Component>("NodeComponent")
        .Base<engine::Object>()
        .ReadOnly<&ComponentNode>("gameObject")
        .ReadOnly<&ComponentNode>("node")
        .ReadOnly<&ComponentTransform>("transform")
        .Property<&ComponentEnabled, &ComponentSetEnabled>("enabled")
        .ReadOnly<&ComponentLive>("isActiveAndEnabled")
        .Method<&CompGetComponent>("GetComponent")
        .Method<&CompGetComponentInChildren>("GetComponentInChildren")
        .Method<&CompGetComponentsInChildren>("GetComponentsInChildren")
        .Method<&CompGetComponentInParent>("GetComponentInParent");

    // Position, rotation and Euler angles are each bound in a plain and a local form, both
    // writable, while scale can be set only locally, as lossyScale is read-only. The overloads of
    // SetParent, Translate and Rotate differ in argument count.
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

    // The measured values are read-only. Scripts may set fixedDeltaTime, timeScale,
    // maximumDeltaTime and targetFrameRate, and of these only timeScale is limited here: a
    // negative value is stored as 0, so -1 stops time and does not run it backwards.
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

    // All properties are read-only and fetched anew on each access. Quit without an argument uses
    // exit code 0.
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

    // RawStatic passes the lua_State itself, which DebugWrite needs to accept any number of
    // arguments of any type and to take a traceback.
    lua.Bind<DebugApi>("Debug")
        .RawStatic<&DebugWrite<engine::LogLevel::Log>>("Log")
        .RawStatic<&DebugWrite<engine::LogLevel::Warning>>("LogWarning")
        .RawStatic<&DebugWrite<engine::LogLevel::Error>>("LogError")
        .RawStatic<&DebugWrite<engine::LogLevel::Exception>>("LogException");

    // Asset and NodeTemplate add no members of their own. Binding them still matters, as it lets
    // scripts hold a template and pass it to Instantiate.
    lua.Bind<engine::Asset>("Asset").Base<engine::Object>();
    lua.Bind<engine::TextAsset>("TextAsset").Base<engine::Asset>().ReadOnly<&TextOf>("text");
    lua.Bind<engine::NodeTemplate>("NodeTemplate").Base<engine::Asset>();
    lua.Bind<engine::BuiltInResources>("BuiltInResources")
        .Static<&engine::BuiltInResources::LoadText>("LoadText")
        .Static<&LoadOwnedTextAsset>("LoadTextAsset")
        .Static<&engine::BuiltInResources::LoadTemplate>("LoadTemplate");

    // Input and screen.
    lua.Enum<engine::KeyCode>("KeyCode", {{"None", engine::KeyCode::None},
                                          {"Escape", engine::KeyCode::Escape},
                                          {"Return", engine::KeyCode::Return},
                                          {"Space", engine::KeyCode::Space},
                                          {"Backspace", engine::KeyCode::Backspace},
                                          {"Tab", engine::KeyCode::Tab},
                                          {"UpArrow", engine::KeyCode::UpArrow},
                                          {"DownArrow", engine::KeyCode::DownArrow},
                                          {"LeftArrow", engine::KeyCode::LeftArrow},
                                          {"RightArrow", engine::KeyCode::RightArrow}});
    lua.Enum<engine::TouchPhase>("TouchPhase", {{"Began", engine::TouchPhase::Began},
                                                {"Moved", engine::TouchPhase::Moved},
                                                {"Stationary", engine::TouchPhase::Stationary},
                                                {"Ended", engine::TouchPhase::Ended},
                                                {"Canceled", engine::TouchPhase::Canceled}});
    lua.Bind<engine::Touch>("Touch")
        .ReadOnly<&engine::Touch::fingerId>("fingerId")
        .ReadOnly<&engine::Touch::position>("position")
        .ReadOnly<&engine::Touch::deltaPosition>("deltaPosition")
        .ReadOnly<&engine::Touch::phase>("phase");
    // Bound as statics, so scripts write Input.GetKey(...) with no instance; each call goes
    // through In(). mousePosition is widened to a Vector3, while pointerDelta is returned as it
    // is.
    lua.Bind<engine::Input>("Input")
        .Static<[](engine::KeyCode k) { return In().GetKey(k); }>("GetKey")
        .Static<[](engine::KeyCode k) { return In().GetKeyDown(k); }>("GetKeyDown")
        .Static<[](engine::KeyCode k) { return In().GetKeyUp(k); }>("GetKeyUp")
        .Static<[](int b) { return In().GetMouseButton(b); }>("GetMouseButton")
        .Static<[](int b) { return In().GetMouseButtonDown(b); }>("GetMouseButtonDown")
        .Static<[](int b) { return In().GetMouseButtonUp(b); }>("GetMouseButtonUp")
        .Static<[](int i) { return In().GetTouch(i); }>("GetTouch")
        .StaticProperty<[] { return engine::Vector3(In().mousePosition()); }>("mousePosition")
        .StaticProperty<[] { return In().pointerDelta(); }>("pointerDelta")
        .StaticProperty<[] { return In().touchCount(); }>("touchCount")
        .StaticProperty<[] { return In().anyKeyDown(); }>("anyKeyDown");
    // Bound as plain integers because Screen.sleepTimeout is an int, so these names can be
    // assigned to it directly.
    lua.Enum<int>("SleepTimeout", {{"NeverSleep", -1}, {"SystemSetting", -2}});
    lua.Bind<engine::Screen>("Screen")
        .StaticProperty<[] { return Scr().width; }>("width")
        .StaticProperty<[] { return Scr().height; }>("height")
        .StaticProperty<[] { return Scr().dpi; }>("dpi")
        .StaticProperty<[] { return Scr().sleepTimeout; }, [](int v) { Scr().sleepTimeout = v; }>("sleepTimeout");

    // Geometry values.
    lua.Bind<engine::Rect>("Rect")
        .Static<&NewRect>("New")
        .Static<&RectMinMax>("MinMaxRect")
        .Property<&engine::Rect::x>("x")
        .Property<&engine::Rect::y>("y")
        .Property<&engine::Rect::width>("width")
        .Property<&engine::Rect::height>("height")
        .ReadOnly<&engine::Rect::xMin>("xMin")
        .ReadOnly<&engine::Rect::yMin>("yMin")
        .ReadOnly<&engine::Rect::xMax>("xMax")
        .ReadOnly<&engine::Rect::yMax>("yMax")
        .ReadOnly<&engine::Rect::center>("center")
        .ReadOnly<&engine::Rect::size>("size")
        .ReadOnly<&engine::Rect::min>("min")
        .Method<&RectContains>("Contains")
        .Method<&RectOverlaps>("Overlaps")
        .Meta<&RectText>("__tostring")
        .Operators();
    // size is derived from the stored extents: reading it uses the struct's own size(), and
    // writing it goes through BSetSize, which halves the value.
    lua.Bind<engine::Bounds>("Bounds")
        .Static<&NewBounds>("New")
        .Property<&BCenter, &BSetCenter>("center")
        .Property<&BExtents, &BSetExtents>("extents")
        .Property<&engine::Bounds::size, &BSetSize>("size")
        .ReadOnly<&engine::Bounds::min>("min")
        .ReadOnly<&engine::Bounds::max>("max")
        .Method<&engine::Bounds::Contains>("Contains")
        .Method<&BEncapsulate>("Encapsulate")
        .Method<&BIntersects>("Intersects")
        .Meta<&BText>("__tostring");
    // direction is bound through accessor functions and not as a plain field, so a script
    // assignment cannot skip the normalising. Ray2D below does the same.
    lua.Bind<engine::Ray>("Ray")
        .Static<&NewRay>("New")
        .Property<&RayOrigin, &RaySetOrigin>("origin")
        .Property<&RayDirection, &RaySetDirection>("direction")
        .Method<&engine::Ray::GetPoint>("GetPoint");
    lua.Bind<Ray2D>("Ray2D")
        .Static<&NewRay2D>("New")
        .Property<&Ray2DOrigin, &Ray2DSetOrigin>("origin")
        .Property<&Ray2DDirection, &Ray2DSetDirection>("direction")
        .Method<&Ray2D::GetPoint>("GetPoint");

    // Date and time.
    lua.Bind<DateTime>("DateTime")
        .Static<&DtNew>("New")
        .StaticProperty<&DtNow>("Now")
        .StaticProperty<&DtUtcNow>("UtcNow")
        .StaticProperty<&DtToday>("Today")
        .Static<&DtFromUnixSeconds>("FromUnixTimeSeconds")
        .ReadOnly<&DtYear>("Year")
        .ReadOnly<&DtMonth>("Month")
        .ReadOnly<&DtDay>("Day")
        .ReadOnly<&DtHour>("Hour")
        .ReadOnly<&DtMinute>("Minute")
        .ReadOnly<&DtSecond>("Second")
        .ReadOnly<&DtMillisecond>("Millisecond")
        .ReadOnly<&DtDayOfWeek>("DayOfWeek")
        .ReadOnly<&DtDayOfYear>("DayOfYear")
        .ReadOnly<&DtTicks>("Ticks")
        .ReadOnly<&DtIsUtc>("IsUtc")
        .Method<&DtAddMilliseconds>("AddMilliseconds")
        .Method<&DtAddSeconds>("AddSeconds")
        .Method<&DtAddMinutes>("AddMinutes")
        .Method<&DtAddHours>("AddHours")
        .Method<&DtAddDays>("AddDays")
        .Method<&DtSecondsSince>("SecondsSince")
        .Method<&DtToUnixSeconds>("ToUnixTimeSeconds")
        .Method<&DtToUniversal>("ToUniversalTime")
        .Method<&DtToLocal>("ToLocalTime")
        .Method<&DtFormat>("ToString")
        .Meta<&DtText>("__tostring")
        .Meta<&DtLess>("__lt")
        .Meta<&DtLessEq>("__le")
        .Operators();
}

// The single entry point for binding the engine to a Lua state. Core runs first, so Object,
// NodeComponent, Asset and the other shared types are already bound when the later folders
// register theirs.
void engine::RegisterEngineLua(luabind::State& lua) {
    RegisterEngineCoreLua(lua);
    RegisterEngineRenderLua(lua);
    RegisterEngineUiLua(lua);
    RegisterEngineAnimLua(lua);
    RegisterEnginePhysicsLua(lua);
    RegisterEngineAudioLua(lua);
    RegisterEngineScenesLua(lua);
    RegisterEngineWebLua(lua);
}

