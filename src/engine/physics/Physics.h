#pragma once
#include <optional>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// ---- 3D -------------------------------------------------------------------------------------

// A solid shape on a node that character controllers collide with.
class Collider : public Component {
public:
    const char* TypeName() const override { return "Collider"; }
    Vector3 center{};  // local offset of the shape
    bool isTrigger = false;
    // The shape's axis-aligned extent in world space.
    virtual Bounds bounds() const = 0;
    // Enabled on an active node.
    bool isLive() const { return isActiveAndEnabled() && !IsDestroyed(); }

protected:
    void OnEnable() override;
    void OnDisable() override;

public:
    ~Collider() override;
};

// A box collider; its world bounds enclose the node's rotated and scaled box.
class BoxCollider : public Collider {
public:
    const char* TypeName() const override { return "BoxCollider"; }
    Vector3 size{1, 1, 1};
    Bounds bounds() const override;
    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;
};

enum CollisionFlags { CollisionNone = 0, CollisionSides = 1, CollisionAbove = 2, CollisionBelow = 4 };

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* collider = nullptr;  // null when the ground plane was hit
};

// The 3D world: gravity, an optional ground plane (a horizontal plane at groundHeight that
// nothing passes downwards), and queries over the live colliders.
struct Physics {
    static inline Vector3 gravity{0, -9.81f, 0};
    static inline std::optional<float> groundHeight = 0.f;
    // Live colliders in the order they were enabled.
    static const std::vector<Collider*>& colliders();
    static std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents, int layerMask = -1);
    // The nearest collider (or the ground plane) along the ray within maxDistance.
    static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = 1e30f, int layerMask = -1);
    // Restores the default settings (tests).
    static void ResetSettings() {
        gravity = {0, -9.81f, 0};
        groundHeight = 0.f;
    }
};

// A character moved by code and stopped by colliders and the ground. Its shape is an upright
// capsule (radius, height, center), taken as its bounding box when colliding; it does not turn
// with the node. Move() slides along each axis in turn (x, z, then y), stopping at the first
// solid box (or other character) on that axis and at the ground plane; a box whose top is at
// most stepOffset above the feet is stepped onto when there is room above it.
class CharacterController : public Collider {
public:
    const char* TypeName() const override { return "CharacterController"; }
    float radius = 0.5f;
    float height = 2.f;
    float skinWidth = 0.08f;
    float stepOffset = 0.3f;
    float slopeLimit = 45.f;
    float minMoveDistance = 0.001f;

    // Moves by `motion` (world units) at once; returns what it touched.
    int Move(Vector3 motion);
    // Moves with `speed` (units per second, y ignored) for the current step (the fixed step inside
    // a fixed update, else the frame), with gravity accelerating it downwards while airborne.
    bool SimpleMove(Vector3 speed);

    bool isGrounded() const { return grounded_; }
    int collisionFlags() const { return flags_; }
    // The displacement of the last move divided by its step length.
    Vector3 velocity() const { return velocity_; }
    Bounds bounds() const override;

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

private:
    bool grounded_ = false;
    int flags_ = CollisionNone;
    Vector3 velocity_{};
    float fallSpeed_ = 0;
};

// ---- 2D -------------------------------------------------------------------------------------

// A 2D shape in the node's x-y plane.
class Collider2D : public Component {
public:
    const char* TypeName() const override { return "Collider2D"; }
    ~Collider2D() override;
    Vector2 offset{};
    bool isTrigger = false;
    // Whether the world point lies inside the shape (on the edge counts).
    virtual bool OverlapPoint(Vector2 worldPoint) const = 0;
    bool isLive() const { return isActiveAndEnabled() && !IsDestroyed(); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void ReadCommon(const nlohmann::json& f);
    void WriteCommon(nlohmann::json& f) const;
};

// A rectangle of `size` around `offset`, turned and scaled with the node.
class BoxCollider2D : public Collider2D {
public:
    const char* TypeName() const override { return "BoxCollider2D"; }
    Vector2 size{1, 1};
    float edgeRadius = 0;
    bool OverlapPoint(Vector2 worldPoint) const override;
    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;
};

// A circle of `radius` around `offset`; the radius grows with the larger of the node's x and y
// scale.
class CircleCollider2D : public Collider2D {
public:
    const char* TypeName() const override { return "CircleCollider2D"; }
    float radius = 0.5f;
    bool OverlapPoint(Vector2 worldPoint) const override;
    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;
};

struct Physics2D {
    static inline Vector2 gravity{0, -9.81f};
    static inline bool queriesHitTriggers = true;
    // The first live collider at the point (lowest z first), or null.
    static Collider2D* OverlapPoint(Vector2 point, int layerMask = -1);
    // Every live collider at the point, lowest z first.
    static std::vector<Collider2D*> OverlapPointAll(Vector2 point, int layerMask = -1);
    static const std::vector<Collider2D*>& colliders();
};

namespace physics {
// Registers the physics component types with the component registry.
void RegisterComponents();
} // namespace physics

} // namespace engine
