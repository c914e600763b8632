#pragma once
// Small readers for component fields in node templates (header only, shared by the render,
// animation, physics and audio components). A missing field leaves the value as it is; a field
// of the wrong kind throws, which the template loader reports with the component's name.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/HostError.h"
#include "engine/Math.h"

namespace engine::fields {

inline const nlohmann::json* Find(const nlohmann::json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

template <class T>
void Read(const nlohmann::json& j, const char* key, T& out) {
    if (auto* v = Find(j, key)) out = v->get<T>();
}

inline float Component(const nlohmann::json& a, size_t i, const char* key) {
    if (!a.is_array() || i >= a.size() || !a[i].is_number())
        throw HostError(std::string("field \"") + key + "\" needs " + std::to_string(i + 1) + " numbers");
    return a[i].get<float>();
}

inline void Read(const nlohmann::json& j, const char* key, Vector2& out) {
    if (auto* v = Find(j, key)) out = {Component(*v, 0, key), Component(*v, 1, key)};
}
inline void Read(const nlohmann::json& j, const char* key, Vector3& out) {
    if (auto* v = Find(j, key)) out = {Component(*v, 0, key), Component(*v, 1, key), Component(*v, 2, key)};
}
inline void Read(const nlohmann::json& j, const char* key, Vector4& out) {
    if (auto* v = Find(j, key))
        out = {Component(*v, 0, key), Component(*v, 1, key), Component(*v, 2, key), Component(*v, 3, key)};
}
inline void Read(const nlohmann::json& j, const char* key, Rect& out) {
    if (auto* v = Find(j, key)) out = {Component(*v, 0, key), Component(*v, 1, key), Component(*v, 2, key), Component(*v, 3, key)};
}
inline void Read(const nlohmann::json& j, const char* key, Color& out) {
    if (auto* v = Find(j, key)) {
        out = {Component(*v, 0, key), Component(*v, 1, key), Component(*v, 2, key), 1.f};
        if (v->size() > 3) out.a = Component(*v, 3, key);
    }
}

inline nlohmann::json Json(Vector2 v) { return {v.x, v.y}; }
inline nlohmann::json Json(Vector3 v) { return {v.x, v.y, v.z}; }
inline nlohmann::json Json(Vector4 v) { return {v.x, v.y, v.z, v.w}; }
inline nlohmann::json Json(Rect r) { return {r.x, r.y, r.width, r.height}; }
inline nlohmann::json Json(Color c) { return {c.r, c.g, c.b, c.a}; }

} // namespace engine::fields
