/*
 * Answers ray, box and point queries against the enabled colliders and moves characters through
 * them, without any simulation step of its own. Colliders enter a 3D or a 2D live list when
 * enabled and leave it when disabled or destroyed, and the queries walk those lists, computing
 * shapes from the current transforms. In 3D everything is reduced to axis-aligned world boxes,
 * which the ray test, the overlap test and the character sweep share. An optional ground height
 * acts as an extra floor for rays and characters. The 2D side tests points against the shapes
 * themselves and orders the results by z.
 */
#include "engine/physics/Physics.h"
#include "engine/physics/RegisterComponents.h"

#include <algorithm>
#include <cmath>

#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"
#include "engine/render/JsonFields.h"

namespace engine {

namespace {
// The list holds plain pointers and owns nothing, so each collider has to take itself out. Its
// order is the order of enabling, which settles ties in Raycast. Being a local static, it is built
// on first use.
std::vector<Collider*>& Live3D() {
    static std::vector<Collider*> v;
    return v;
}
std::vector<Collider2D*>& Live2D() {
    static std::vector<Collider2D*> v;
    return v;
}
// Layer 5 tests bit 32, so mask 32 passes and mask 1 does not. A layer outside 0 to 31 passes
// every mask, which also keeps the shift in range; a component without a node counts as layer 0.
bool InMask(const Component* c, int mask) {
    int layer = c->node() ? c->node()->layer : 0;
    return layer < 0 || layer > 31 || (mask & (1 << layer)) != 0;
}
Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float& Axis(Vector3& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }
float Axis(const Vector3& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }
// Tolerance for faces that merely touch: the 3D sweeps must overlap by more than this to count,
// while the 2D point tests accept a point this far outside.
constexpr float kEps = 1e-5f;
} // namespace

// ---- Colliders -------------------------------------------------------------------------------

void Collider::OnEnable() {
    auto& v = Live3D();
    // The search keeps a repeated enable from listing the collider twice, which would make
    // OverlapBox return it twice.
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}
void Collider::OnDisable() { std::erase(Live3D(), this); }
// Covers a collider destroyed while still enabled, whose pointer would otherwise dangle in the
// list. Erasing one that is already gone does nothing.
Collider::~Collider() { std::erase(Live3D(), this); }

// This is the live list itself, not a copy: enabling or disabling a collider while iterating over
// it invalidates the iteration.
const std::vector<Collider*>& Physics::colliders() { return Live3D(); }

// Encloses the eight transformed corners, so a rotated box gets bounds larger than itself: a unit
// cube turned 45 degrees about y reaches about 0.707 from its centre in x and z instead of 0.5.
// Rays, overlaps and character moves all meet this larger box.
Bounds BoxCollider::bounds() const {
    const Transform& t = transform();
    Matrix4x4 m = t.localToWorldMatrix();
    Vector3 mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the side on x, y and z: i = 5 (binary 101) is the corner
        // at +x, -y, +z.
        Vector3 local{center.x + ((i & 1) ? 0.5f : -0.5f) * size.x, center.y + ((i & 2) ? 0.5f : -0.5f) * size.y,
                      center.z + ((i & 4) ? 0.5f : -0.5f) * size.z};
        Vector3 w = m.MultiplyPoint3x4(local);
        mn = {std::min(mn.x, w.x), std::min(mn.y, w.y), std::min(mn.z, w.z)};
        mx = {std::max(mx.x, w.x), std::max(mx.y, w.y), std::max(mx.z, w.z)};
    }
    return Bounds{(mn + mx) * 0.5f, (mx - mn) * 0.5f};
}

void BoxCollider::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    fields::Read(f, "center", center);
    fields::Read(f, "size", size);
    fields::Read(f, "isTrigger", isTrigger);
}

void BoxCollider::Serialize(nlohmann::json& f, const Node*) const {
    f["center"] = fields::Json(center);
    f["size"] = fields::Json(size);
    f["isTrigger"] = isTrigger;
}

// `h` holds half extents. The comparisons are inclusive, so boxes that only touch count, and
// triggers are returned too, unlike in Raycast.
std::vector<Collider*> Physics::OverlapBox(Vector3 c, Vector3 h, int mask) {
    std::vector<Collider*> out;
    Vector3 mn = c - h, mx = c + h;
    for (Collider* col : Live3D()) {
        if (!col->isLive() || !InMask(col, mask)) continue;
        Bounds b = col->bounds();
        Vector3 bmn = b.min(), bmx = b.max();
        if (mn.x <= bmx.x && mx.x >= bmn.x && mn.y <= bmx.y && mx.y >= bmn.y && mn.z <= bmx.z && mx.z >= bmn.z) out.push_back(col);
    }
    return out;
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, int mask) {
    std::optional<RaycastHit> best;
    // With a unit direction the ray parameter t is a world distance and can be compared with
    // maxDistance directly; a zero direction hits nothing.
    Vector3 dir = ray.direction.Normalized();
    if (dir.SqrMagnitude() == 0) return best;
    for (Collider* col : Live3D()) {
        if (!col->isLive() || !InMask(col, mask) || col->isTrigger) continue;
        Bounds b = col->bounds();
        // Slab test against the box.
        float tmin = 0, tmax = maxDistance;
        // Stays -1 when the ray starts inside the box: that is a hit at distance 0 whose normal is
        // left at its default.
        int hitAxis = -1;
        float hitSign = 0;
        bool miss = false;
        for (int a = 0; a < 3 && !miss; ++a) {
            float o = Axis(ray.origin, a), d = Axis(dir, a), lo = Axis(b.min(), a), hi = Axis(b.max(), a);
            // The ray runs parallel to this pair of faces, so dividing by d is avoided; it can hit
            // only if its origin already lies between them.
            if (std::fabs(d) < 1e-9f) {
                if (o < lo || o > hi) miss = true;
                continue;
            }
            // Distances to the two faces. From x = 6 going -x at a box spanning 2 to 4, t1 = 4 and
            // t2 = 2; the swap makes 2 the entry and the normal +x. Going +x, the low face is
            // entered first and the normal is -x.
            float t1 = (lo - o) / d, t2 = (hi - o) / d;
            float sign = -1;
            if (t1 > t2) {
                std::swap(t1, t2);
                sign = 1;
            }
            if (t1 > tmin) {
                tmin = t1;
                hitAxis = a;
                hitSign = sign;
            }
            // The ray is inside the box between the latest entry and the earliest exit; once these
            // cross it has missed. As tmax starts at maxDistance, boxes beyond the range fail here
            // as well.
            tmax = std::min(tmax, t2);
            if (tmin > tmax) miss = true;
        }
        if (miss) continue;
        if (!best || tmin < best->distance) {
            RaycastHit h;
            h.distance = tmin;
            h.point = ray.origin + dir * tmin;
            if (hitAxis >= 0) Axis(h.normal, hitAxis) = hitSign;
            h.collider = col;
            best = h;
        }
    }
    // The ground is met only from above and going down, whatever the mask. From y = 10 with dir.y
    // = -0.5 and ground 0, t = -10 / -0.5 = 20. At equal distance a collider found earlier is
    // kept.
    if (groundHeight && dir.y < 0 && ray.origin.y >= *groundHeight) {
        float t = (*groundHeight - ray.origin.y) / dir.y;
        if (t <= maxDistance && (!best || t < best->distance)) {
            RaycastHit h;
            h.distance = t;
            h.point = ray.origin + dir * t;
            h.normal = {0, 1, 0};
            best = h;
        }
    }
    return best;
}

// ---- Character controller --------------------------------------------------------------------

Bounds CharacterController::bounds() const {
    // The character is an upright box: rotation is ignored and the wider of the x and z scales
    // sets the radius. The height is never less than the diameter, so radius 0.5 with height 0.5
    // at scale 1 gives a box 1 high.
    const Transform& t = transform();
    Vector3 s = Abs(t.lossyScale());
    float r = radius * std::max(s.x, s.z);
    float h = std::max(height * s.y, 2 * r);
    Vector3 c = t.position() + Vector3::Scale(center, t.lossyScale());
    return Bounds{c, {r, h / 2, r}};
}

namespace {
// How far a box from mn to mx may move along axis `a` by `d` before it meets one of `solids`;
// `blocker` is the index of the solid that stops it (-1 if none does).
float Sweep(const std::vector<Bounds>& solids, Vector3 mn, Vector3 mx, int a, float d, int& blocker) {
    // The result keeps the sign of `d`. A solid exactly at the end of the move does not count as a
    // blocker, since only a strictly shorter distance replaces `allowed`.
    float allowed = d;
    blocker = -1;
    for (size_t i = 0; i < solids.size(); ++i) {
        Vector3 bmn = solids[i].min(), bmx = solids[i].max();
        bool overlapOthers = true;
        for (int o = 0; o < 3; ++o) {
            if (o == a) continue;
            // The boxes must overlap on both other axes by more than kEps; otherwise the floor a
            // character stands on would stop it from walking sideways.
            if (!(Axis(mn, o) < Axis(bmx, o) - kEps && Axis(mx, o) > Axis(bmn, o) + kEps)) overlapOthers = false;
        }
        if (!overlapOthers) continue;
        // Only solids ahead matter, so one already overlapped on this axis lets the character out.
        // With the front face at 1, a solid starting at 3 and d = 5, the limit is 2; the clamp
        // turns a tiny overlap into 0 rather than a push back.
        if (d > 0 && Axis(mx, a) <= Axis(bmn, a) + kEps) {
            float lim = std::max(0.f, Axis(bmn, a) - Axis(mx, a));
            if (lim < allowed) { allowed = lim; blocker = int(i); }
        } else if (d < 0 && Axis(mn, a) >= Axis(bmx, a) - kEps) {
            float lim = std::min(0.f, Axis(bmx, a) - Axis(mn, a));
            if (lim > allowed) { allowed = lim; blocker = int(i); }
        }
    }
    return allowed;
}

bool OverlapsAny(const std::vector<Bounds>& solids, Vector3 mn, Vector3 mx) {
    for (const Bounds& b : solids) {
        Vector3 bmn = b.min(), bmx = b.max();
        if (mn.x < bmx.x - kEps && mx.x > bmn.x + kEps && mn.y < bmx.y - kEps && mx.y > bmn.y + kEps &&
            mn.z < bmx.z - kEps && mx.z > bmn.z + kEps)
            return true;
    }
    return false;
}
} // namespace

// Moves one axis at a time, sliding along whatever blocks the others, and returns the collision
// flags. The solids' boxes are gathered once at the start, without regard to layers.
int CharacterController::Move(Vector3 motion) {
    Transform& t = transform();
    const Time& time = Runtime::Get().time;
    float dt = time.inFixedTimeStep ? time.fixedDeltaTime : time.deltaTime;
    Bounds box = bounds();
    Vector3 mn = box.min(), mx = box.max();
    Vector3 moved{};
    int flags = CollisionNone;
    // Solid shapes that may stop the move: boxes and other characters (ones already overlapping
    // this one do not hold it).
    std::vector<Bounds> solids;
    for (Collider* c : Live3D())
        if (c != this && c->isLive() && !c->isTrigger) solids.push_back(c->bounds());
    // x and z go before y, so the fall is swept from the place the horizontal motion reached,
    // including any step climbed.
    const int order[3] = {0, 2, 1};
    for (int a : order) {
        float d = Axis(motion, a);
        // An axis without motion reports no contact: a purely horizontal Move on a floor leaves
        // the character ungrounded.
        if (d == 0) continue;
        int blocker = -1;
        float allowed = Sweep(solids, mn, mx, a, d, blocker);
        bool blocked = blocker >= 0;
        if (blocked && a != 1 && stepOffset > 0) {
            // A step no higher than stepOffset is climbed: the move goes on from its top if there is
            // room there.
            float rise = solids[size_t(blocker)].max().y - mn.y;
            if (rise > kEps && rise <= stepOffset + kEps) {
                Vector3 rmn = mn, rmx = mx;
                rmn.y += rise;
                rmx.y += rise;
                int b2 = -1;
                // Checks the way up for a ceiling. The climb needs b2 to stay -1, so upAllowed
                // then equals the full rise.
                float upAllowed = Sweep(solids, mn, mx, 1, rise, b2);
                if (b2 < 0 && !OverlapsAny(solids, rmn, rmx)) {
                    float further = Sweep(solids, rmn, rmx, a, d, b2);
                    // The climb is kept only if it gets further than stopping at the step, so a
                    // wall flush behind the step leaves the character down. `blocked` then
                    // describes the raised sweep, and a clear climb reports no Sides.
                    if (std::fabs(further) > std::fabs(allowed)) {
                        mn.y += upAllowed;
                        mx.y += upAllowed;
                        moved.y += upAllowed;
                        allowed = further;
                        blocked = b2 >= 0;
                    }
                }
            }
        }
        if (a == 1 && Physics::groundHeight) {
            float foot = mn.y;
            if (d < 0) {
                // With the foot at 0.5, ground 0 and d = -2, the limit is -0.5. With the foot at
                // -0.3 it is +0.3, so a downward move lifts the character. Upward moves ignore the
                // ground.
                float lim = std::min(0.f, *Physics::groundHeight - foot);
                if (foot < *Physics::groundHeight) lim = *Physics::groundHeight - foot;  // below the ground: back onto it
                if (lim > allowed) { allowed = lim; blocked = true; }
            }
        }
        if (blocked) flags |= a == 1 ? (d < 0 ? CollisionBelow : CollisionAbove) : CollisionSides;
        // The box follows each axis so that the next sweep starts from the new place; the
        // transform itself is set once, after the loop.
        Axis(mn, a) += allowed;
        Axis(mx, a) += allowed;
        Axis(moved, a) += allowed;
    }
    t.SetPosition(t.position() + moved);
    flags_ = flags;
    grounded_ = (flags & CollisionBelow) != 0;
    // This is the distance actually covered over the step, climbs included, not the requested
    // motion; a zero time step gives zero instead of dividing.
    velocity_ = dt > 0 ? moved / dt : Vector3{};
    return flags;
}

bool CharacterController::SimpleMove(Vector3 speed) {
    const Time& time = Runtime::Get().time;
    float dt = time.inFixedTimeStep ? time.fixedDeltaTime : time.deltaTime;
    fallSpeed_ += Physics::gravity.y * dt;
    Move({speed.x * dt, fallSpeed_ * dt, speed.z * dt});
    // Landing clears the fall speed so that it does not pile up while standing. A ceiling clears
    // it only when it points upward, leaving a fall alone.
    if (grounded_) fallSpeed_ = 0;
    else if ((flags_ & CollisionAbove) && fallSpeed_ > 0) fallSpeed_ = 0;
    return grounded_;
}

void CharacterController::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    fields::Read(f, "center", center);
    fields::Read(f, "radius", radius);
    fields::Read(f, "height", height);
    fields::Read(f, "skinWidth", skinWidth);
    fields::Read(f, "stepOffset", stepOffset);
    fields::Read(f, "slopeLimit", slopeLimit);
    fields::Read(f, "minMoveDistance", minMoveDistance);
}

void CharacterController::Serialize(nlohmann::json& f, const Node*) const {
    f["center"] = fields::Json(center);
    f["radius"] = radius;
    f["height"] = height;
    f["skinWidth"] = skinWidth;
    f["stepOffset"] = stepOffset;
    f["slopeLimit"] = slopeLimit;
    f["minMoveDistance"] = minMoveDistance;
}

// ---- 2D --------------------------------------------------------------------------------------

void Collider2D::OnEnable() {
    auto& v = Live2D();
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}
void Collider2D::OnDisable() { std::erase(Live2D(), this); }
Collider2D::~Collider2D() { std::erase(Live2D(), this); }

// The fields shared by both 2D kinds; each kind's Deserialize calls this before reading its own,
// and WriteCommon uses the same keys.
void Collider2D::ReadCommon(const nlohmann::json& f) {
    fields::Read(f, "offset", offset);
    fields::Read(f, "isTrigger", isTrigger);
}
void Collider2D::WriteCommon(nlohmann::json& f) const {
    f["offset"] = fields::Json(offset);
    f["isTrigger"] = isTrigger;
}

bool BoxCollider2D::OverlapPoint(Vector2 p) const {
    const Transform& t = transform();
    // Testing in local space makes rotation and scale apply to size, offset and edgeRadius alike.
    // Using the transform's own z keeps the point in the collider's plane.
    Vector3 local = t.InverseTransformPoint({p.x, p.y, t.position().z});
    float hx = size.x / 2, hy = size.y / 2;
    // dx and dy are negative inside the box and positive by how far the point lies outside it.
    float dx = std::fabs(local.x - offset.x) - hx, dy = std::fabs(local.y - offset.y) - hy;
    if (edgeRadius <= 0) return dx <= kEps && dy <= kEps;
    // Rounded corners: distance from the inner box.
    float ox = std::max(dx, 0.f), oy = std::max(dy, 0.f);
    // The radius extends the box outward. With edgeRadius 0.5, a point 0.3 and 0.4 outside a
    // corner gives 0.25 and is in; 0.4 and 0.4 gives 0.32 and is out.
    return ox * ox + oy * oy <= edgeRadius * edgeRadius + kEps;
}

void BoxCollider2D::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    ReadCommon(f);
    fields::Read(f, "size", size);
    fields::Read(f, "edgeRadius", edgeRadius);
}
void BoxCollider2D::Serialize(nlohmann::json& f, const Node*) const {
    WriteCommon(f);
    f["size"] = fields::Json(size);
    f["edgeRadius"] = edgeRadius;
}

// Works in world space, with the larger of the x and y scales, so an uneven scale still gives a
// circle: radius 0.5 at scale (2, 3) becomes 1.5.
bool CircleCollider2D::OverlapPoint(Vector2 p) const {
    const Transform& t = transform();
    Vector3 c = t.TransformPoint({offset.x, offset.y, 0});
    Vector3 s = Abs(t.lossyScale());
    float r = radius * std::max(s.x, s.y);
    float dx = p.x - c.x, dy = p.y - c.y;
    return dx * dx + dy * dy <= r * r + kEps;
}

void CircleCollider2D::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    ReadCommon(f);
    fields::Read(f, "radius", radius);
}
void CircleCollider2D::Serialize(nlohmann::json& f, const Node*) const {
    WriteCommon(f);
    f["radius"] = radius;
}

const std::vector<Collider2D*>& Physics2D::colliders() { return Live2D(); }

std::vector<Collider2D*> Physics2D::OverlapPointAll(Vector2 p, int mask) {
    std::vector<Collider2D*> out;
    for (Collider2D* c : Live2D()) {
        if (!c->isLive() || !InMask(c, mask)) continue;
        if (c->isTrigger && !queriesHitTriggers) continue;
        if (c->OverlapPoint(p)) out.push_back(c);
    }
    // The smallest z comes first, and OverlapPoint returns that one. The sort is stable, so
    // colliders at equal z stay in the order they were enabled.
    std::stable_sort(out.begin(), out.end(), [](Collider2D* a, Collider2D* b) {
        return a->transform().position().z < b->transform().position().z;
    });
    return out;
}

Collider2D* Physics2D::OverlapPoint(Vector2 p, int mask) {
    auto all = OverlapPointAll(p, mask);
    return all.empty() ? nullptr : all.front();
}

namespace physics {
void RegisterComponents() {
    // The base types, so that finding a "Collider" or "Collider2D" finds any kind; they cannot be added.
    ComponentRegistry::Register(ComponentRegistry::Entry{
        "Collider", [](Node&) -> Component* { throw HostError("Collider is a base type: add a kind of collider"); },
        [](const Component& c) { return dynamic_cast<const Collider*>(&c) != nullptr; }});
    ComponentRegistry::Register(ComponentRegistry::Entry{
        "Collider2D", [](Node&) -> Component* { throw HostError("Collider2D is a base type: add a kind of 2D collider"); },
        [](const Component& c) { return dynamic_cast<const Collider2D*>(&c) != nullptr; }});
    ComponentRegistry::Register<BoxCollider>("BoxCollider");
    ComponentRegistry::Register<CharacterController>("CharacterController");
    ComponentRegistry::Register<BoxCollider2D>("BoxCollider2D");
    ComponentRegistry::Register<CircleCollider2D>("CircleCollider2D");
}
} // namespace physics

} // namespace engine
