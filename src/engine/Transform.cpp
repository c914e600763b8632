/*
 * Derives world position, rotation and scale from local values by walking up the parent chain on
 * each call, since no world value is stored. World setters convert into the parent's space and
 * then use the local setters, which bump the version. A change to an ancestor therefore shows in
 * the next world read without touching this version. Hierarchy calls forward to the node.
 */
#include "engine/Transform.h"

#include <nlohmann/json.hpp>

#include "engine/Node.h"

namespace engine {

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 m = localMatrix();
    // Each ancestor multiplies from the left, so a point passes through the node's own matrix
    // first and the topmost one last.
    for (Node* p = node()->GetParent(); p; p = p->GetParent()) m = p->transform().localMatrix() * m;
    return m;
}

Vector3 Transform::position() const {
    Node* p = node() ? node()->GetParent() : nullptr;
    // The local position is expressed in the parent's space, so the parent's matrix applies and
    // this node's own rotation and scale play no part.
    return p ? p->transform().localToWorldMatrix().MultiplyPoint3x4(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 world) {
    Node* p = node() ? node()->GetParent() : nullptr;
    SetLocalPosition(p ? p->transform().worldToLocalMatrix().MultiplyPoint3x4(world) : world);
}

Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    for (Node* p = node() ? node()->GetParent() : nullptr; p; p = p->GetParent()) q = p->transform().localRotation_ * q;
    return q;
}

void Transform::SetRotation(Quaternion world) {
    Node* p = node() ? node()->GetParent() : nullptr;
    // World rotation is parent times local, so the parent's inverse goes on the left to recover
    // the local part.
    SetLocalRotation(p ? p->transform().rotation().Inverse() * world : world);
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    // Scales multiply per axis and rotations are left out, so the result is an approximation under
    // a rotated parent with uneven scale.
    for (Node* p = node() ? node()->GetParent() : nullptr; p; p = p->GetParent()) s = Vector3::Scale(s, p->transform().localScale_);
    return s;
}

void Transform::Translate(Vector3 delta, bool worldSpace) {
    // A delta in own axes is turned by the world rotation but not scaled, so its length stays in
    // world units.
    SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(Vector3 e, bool worldSpace) {
    Quaternion r = Quaternion::Euler(e);
    // Multiplying on the left turns around the world's axes, on the right around the node's own.
    if (worldSpace) SetRotation(r * rotation());
    else SetLocalRotation(localRotation_ * r);
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 f = (target - position()).Normalized();
    // A target at the node's own position gives no direction to face, so the rotation stays as it
    // is.
    if (f.SqrMagnitude() == 0.f) return;
    Vector3 r = Vector3::Cross(worldUp, f).Normalized();
    // worldUp is parallel to the viewing direction, as when looking straight up, so the cross
    // product gives no right axis and a fixed one stands in.
    if (r.SqrMagnitude() == 0.f) r = Vector3::Right();
    Vector3 u = Vector3::Cross(f, r);
    // Rotation matrix with columns r, u, f to quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
    float tr = m00 + m11 + m22;
    Quaternion q;
    // The branches keep the divisor s away from zero: a positive trace makes it exceed 2,
    // otherwise the largest diagonal element picks the component to solve first. Without rotation
    // the trace is 3, s is 4 and the last component is 1.
    if (tr > 0) {
        float s = std::sqrt(tr + 1.f) * 2.f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.f + m00 - m11 - m22) * 2.f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.f + m11 - m00 - m22) * 2.f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.f + m22 - m00 - m11) * 2.f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    SetRotation(q);
}

Transform* Transform::parent() const {
    Node* p = node()->GetParent();
    return p ? &p->transform() : nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    node()->SetParent(parent ? parent->node() : nullptr, worldPositionStays);
}

size_t Transform::childCount() const { return node()->ChildCount(); }

Transform* Transform::GetChild(size_t index) const {
    Node* c = node()->GetChild(index);
    return c ? &c->transform() : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
    Node* c = node()->FindChild(path);
    return c ? &c->transform() : nullptr;
}

namespace {
// A two-element array keeps the default's z: [3, 4] with default z 5 gives (3, 4, 5). A
// non-numeric element throws, which Instantiate catches and logs.
Vector3 ReadVec3(const nlohmann::json& j, Vector3 def) {
    if (!j.is_array() || j.size() < 2) return def;
    return {j[0].get<float>(), j[1].get<float>(), j.size() > 2 ? j[2].get<float>() : def.z};
}
} // namespace

void Transform::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    if (auto it = f.find("position"); it != f.end()) localPosition_ = ReadVec3(*it, localPosition_);
    // Unlike position and scale, rotation falls back to zero angles instead of its present value
    // when the entry is malformed.
    if (auto it = f.find("rotation"); it != f.end()) localRotation_ = Quaternion::Euler(ReadVec3(*it, {}));
    if (auto it = f.find("scale"); it != f.end()) localScale_ = ReadVec3(*it, localScale_);
    // The fields were set directly, so this reports one change for all three.
    Changed();
}

} // namespace engine
