/*
 * Carries out the longer rotation and 4x4 matrix calculations. The angle and matrix conversions
 * normalise their quaternion first, so one that has drifted in length still gives a pure rotation.
 * Matrices act on column vectors, so in a product the right-hand factor reaches the point first.
 * No state is kept between calls.
 */
#include "engine/Math.h"

namespace engine {

namespace {
// fmod keeps the sign of its input, so -90 stays -90 and is then lifted to 270. Adding 360 to a
// tiny negative angle can round to 360 itself, so values that close to a full turn become 0.
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.f);
    if (r < 0) r += 360.f;
    if (r >= 360.f - 1e-4f) r = 0.f;
    return r;
}
} // namespace

Vector3 Quaternion::EulerAngles() const {
    // Inverse of R = Ry * Rx * Rz (rotation matrix elements of the normalised quaternion).
    Quaternion q = Normalized();
    float r12 = 2.f * (q.y * q.z - q.w * q.x); // row 1, col 2
    // Rounding can push the element just past 1, where asin would return NaN.
    float sx = std::clamp(-r12, -1.f, 1.f);
    float ex, ey, ez;
    // The limit is an X angle of about 89.74 degrees. Beyond it cos(x) nears 0, and both atan2
    // pairs below, which carry that factor, lose their meaning.
    if (std::fabs(sx) < 0.99999f) {
        ex = std::asin(sx);
        float r02 = 2.f * (q.x * q.z + q.w * q.y);
        float r22 = 1.f - 2.f * (q.x * q.x + q.y * q.y);
        float r10 = 2.f * (q.x * q.y + q.w * q.z);
        float r11 = 1.f - 2.f * (q.x * q.x + q.z * q.z);
        ey = std::atan2(r02, r22);
        ez = std::atan2(r10, r11);
    } else {
        // Gimbal lock: z folds into y.
        ex = sx > 0 ? kPi / 2 : -kPi / 2;
        // Only the difference or sum of Y and Z survives here, so (90, 30, 10) reads back as about
        // (90, 20, 0).
        float r20 = 2.f * (q.x * q.z - q.w * q.y);
        float r00 = 1.f - 2.f * (q.y * q.y + q.z * q.z);
        ez = 0.f;
        ey = std::atan2(-r20, r00);
    }
    return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, Quaternion b, float t) {
    float d = Dot(a, b);
    // q and -q are the same rotation; flipping b takes the shorter arc.
    if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
    // For nearly equal rotations sin(theta) is close to 0, so the division below would lose
    // precision.
    if (d > 0.9995f) return Lerp(a, b, t);
    float theta = std::acos(std::min(d, 1.f));
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.Normalized();
}

// t is not clamped here. The straight-line blend is shorter than unit length between the ends,
// hence the final normalisation.
Quaternion Quaternion::Lerp(const Quaternion& a, Quaternion b, float t) {
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .Normalized();
}

// Scales first, then rotates, then moves: each rotation column is multiplied by one component of
// s. The bottom row keeps its identity values.
Matrix4x4 Matrix4x4::TRS(Vector3 t, const Quaternion& r, Vector3 s) {
    Quaternion q = r.Normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 o;
    o.at(0, 0) = (1 - 2 * (yy + zz)) * s.x; o.at(0, 1) = 2 * (xy - wz) * s.y;       o.at(0, 2) = 2 * (xz + wy) * s.z;
    o.at(1, 0) = 2 * (xy + wz) * s.x;       o.at(1, 1) = (1 - 2 * (xx + zz)) * s.y; o.at(1, 2) = 2 * (yz - wx) * s.z;
    o.at(2, 0) = 2 * (xz - wy) * s.x;       o.at(2, 1) = 2 * (yz + wx) * s.y;       o.at(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    o.at(0, 3) = t.x; o.at(1, 3) = t.y; o.at(2, 3) = t.z;
    return o;
}

// Maps the box to -1..1 on each axis, with z = -n going to -1 and z = -f to 1. Opposite sides must
// differ, or the divisions fail.
Matrix4x4 Matrix4x4::Ortho(float l, float r, float b, float t, float n, float f) {
    Matrix4x4 o;
    o.at(0, 0) = 2.f / (r - l); o.at(1, 1) = 2.f / (t - b); o.at(2, 2) = -2.f / (f - n);
    o.at(0, 3) = -(r + l) / (r - l); o.at(1, 3) = -(t + b) / (t - b); o.at(2, 3) = -(f + n) / (f - n);
    return o;
}

Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float n, float f) {
    Matrix4x4 o;
    float c = 1.f / std::tan(fov * kDeg2Rad * 0.5f);
    o.at(0, 0) = c / aspect; o.at(1, 1) = c;
    o.at(2, 2) = -(f + n) / (f - n); o.at(2, 3) = -2.f * f * n / (f - n);
    // Makes w equal to -z, so MultiplyPoint's divide shrinks distant points. The identity's 1 in
    // the corner has to be cleared for that.
    o.at(3, 2) = -1.f; o.at(3, 3) = 0.f;
    return o;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const {
    Matrix4x4 o;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(r, k) * b.at(k, c);
            o.at(r, c) = s;
        }
    return o;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
            at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4{p.x, p.y, p.z, 1.f};
    // With w at 0 there is no finite point, so the undivided values are returned.
    if (r.w != 0.f && r.w != 1.f) return {r.x / r.w, r.y / r.w, r.z / r.w};
    return {r.x, r.y, r.z};
}
// Ignores w, which suits matrices whose bottom row is 0, 0, 0, 1, such as those from TRS.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    Vector4 r = *this * Vector4{p.x, p.y, p.z, 1.f};
    return {r.x, r.y, r.z};
}
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    // A w of 0 drops the translation; scale still applies.
    Vector4 r = *this * Vector4{v.x, v.y, v.z, 0.f};
    return {r.x, r.y, r.z};
}

Matrix4x4 Matrix4x4::Inverse() const {
    // Gauss-Jordan elimination with partial pivoting.
    float a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = at(r, c);
            a[r][c + 4] = r == c ? 1.f : 0.f;
        }
    for (int c = 0; c < 4; ++c) {
        int piv = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
        // Callers can't tell this result from a real identity inverse. A TRS matrix with a zero
        // scale component ends here.
        if (std::fabs(a[piv][c]) < 1e-12f) return Matrix4x4{}; // singular: identity
        if (piv != c)
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[piv][k]);
        float d = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                // Copied first, because the loop overwrites a[r][c].
                float f = a[r][c];
                for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
            }
    }
    Matrix4x4 o;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) o.at(r, c) = a[r][c + 4];
    return o;
}

bool Matrix4x4::operator==(const Matrix4x4& o) const {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (m[c][r] != o.m[c][r]) return false;
    return true;
}

} // namespace engine
