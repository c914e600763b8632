// Script-visible names of the physics folder: Collider, BoxCollider, CharacterController,
// CollisionFlags, RaycastHit, Physics, Collider2D, BoxCollider2D, CircleCollider2D, Physics2D.
// See docs/lua-api.md.
#include "engine/LuaExports.h"

#include <tuple>
#include <vector>

#include "engine/physics/Physics.h"
#include "luabind/Luabind.h"

using namespace engine;

namespace {

// For a hit on the ground height Physics::Raycast assigns no collider, so scripts then see
// whatever the field holds by default.
Collider* HitCollider(const RaycastHit& h) { return h.collider; }
// Physics.Raycast(ray[, maxDistance[, layerMask]]) -> hit (true, RaycastHit) or false.
std::tuple<bool, std::optional<RaycastHit>> PhysRaycast(Ray ray, std::optional<float> maxDistance,
                                                        std::optional<int> layerMask) {
    // A mask of -1 has every bit set, so leaving out layerMask filters nothing; 1e30 stands in for
    // an unlimited distance.
    auto hit = Physics::Raycast(ray, maxDistance.value_or(1e30f), layerMask.value_or(-1));
    // The flag is taken from the optional itself, so the second value is filled exactly when the
    // first is true.
    return {hit.has_value(), hit};
}
std::vector<Collider*> PhysOverlapBox(Vector3 center, Vector3 halfExtents, std::optional<int> layerMask) {
    return Physics::OverlapBox(center, halfExtents, layerMask.value_or(-1));
}
// This pair passes the optional through unchanged both ways. While it is empty, Raycast and
// CharacterController::Move skip the ground altogether.
std::optional<float> GroundHeight() { return Physics::groundHeight; }
void SetGroundHeight(std::optional<float> h) { Physics::groundHeight = h; }
Collider2D* Overlap2D(Vector2 p, std::optional<int> layerMask) { return Physics2D::OverlapPoint(p, layerMask.value_or(-1)); }
// Gives every collider under the point, smallest z first, where Overlap2D gives just the first of
// that same list.
std::vector<Collider2D*> OverlapAll2D(Vector2 p, std::optional<int> layerMask) {
    return Physics2D::OverlapPointAll(p, layerMask.value_or(-1));
}

} // namespace

void engine::RegisterEnginePhysicsLua(luabind::State& lua) {
    // Move combines these with bitwise or, so one call can report Sides and Below together;
    // scripts should test a bit rather than compare the whole value.
    lua.Enum<CollisionFlags>("CollisionFlags", {{"None", CollisionNone},
                                                {"Sides", CollisionSides},
                                                {"Above", CollisionAbove},
                                                {"Below", CollisionBelow}});
    // bounds is read-only because each kind of collider works it out from its transform and shape
    // fields on every read.
    lua.Bind<Collider>("Collider")
        .Base<Component>()
        .Property<&Collider::center>("center")
        .Property<&Collider::isTrigger>("isTrigger")
        .ReadOnly<&Collider::bounds>("bounds");
    lua.Bind<BoxCollider>("BoxCollider").Base<Collider>().Property<&BoxCollider::size>("size");
    // isGrounded, collisionFlags and velocity are results of the latest Move, which SimpleMove
    // also goes through; scripts can read them but not set them.
    lua.Bind<CharacterController>("CharacterController")
        .Base<Collider>()
        .Property<&CharacterController::radius>("radius")
        .Property<&CharacterController::height>("height")
        .Property<&CharacterController::skinWidth>("skinWidth")
        .Property<&CharacterController::stepOffset>("stepOffset")
        .Property<&CharacterController::slopeLimit>("slopeLimit")
        .Property<&CharacterController::minMoveDistance>("minMoveDistance")
        .Method<&CharacterController::Move>("Move")
        .Method<&CharacterController::SimpleMove>("SimpleMove")
        .ReadOnly<&CharacterController::isGrounded>("isGrounded")
        .ReadOnly<&CharacterController::collisionFlags>("collisionFlags")
        .ReadOnly<&CharacterController::velocity>("velocity");
    lua.Bind<RaycastHit>("RaycastHit")
        .ReadOnly<&RaycastHit::point>("point")
        .ReadOnly<&RaycastHit::normal>("normal")
        .ReadOnly<&RaycastHit::distance>("distance")
        .ReadOnly<&HitCollider>("collider");
    // The two queries are bound through the wrappers above because those supply the defaults for
    // arguments a script leaves out.
    lua.Bind<Physics>("Physics")
        .StaticProperty<&Physics::gravity>("gravity")
        .StaticProperty<&GroundHeight, &SetGroundHeight>("groundHeight")
        .StaticProperty<&Physics::colliders>("colliders")
        .Static<&PhysRaycast>("Raycast")
        .Static<&PhysOverlapBox>("OverlapBox");

    // This OverlapPoint tests one collider's shape alone: the layer mask and queriesHitTriggers
    // apply only to the Physics2D queries.
    lua.Bind<Collider2D>("Collider2D")
        .Base<Component>()
        .Property<&Collider2D::offset>("offset")
        .Property<&Collider2D::isTrigger>("isTrigger")
        .Method<&Collider2D::OverlapPoint>("OverlapPoint");
    lua.Bind<BoxCollider2D>("BoxCollider2D")
        .Base<Collider2D>()
        .Property<&BoxCollider2D::size>("size")
        .Property<&BoxCollider2D::edgeRadius>("edgeRadius");
    lua.Bind<CircleCollider2D>("CircleCollider2D").Base<Collider2D>().Property<&CircleCollider2D::radius>("radius");
    lua.Bind<Physics2D>("Physics2D")
        .StaticProperty<&Physics2D::gravity>("gravity")
        .StaticProperty<&Physics2D::queriesHitTriggers>("queriesHitTriggers")
        .Static<&Overlap2D>("OverlapPoint")
        .Static<&OverlapAll2D>("OverlapPointAll");
}
