/*
 * Adds shadow and outline copies to a UI mesh by expanding it to a flat triangle stream, editing
 * that and writing it back. The setters mark the graphic dirty only on a real change, and
 * ModifyMesh later reads the stored values.
 */
#include "engine/ui/Effects.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace engine::ui {

void Shadow::SetEffectColor(Color c) {
    if (c == effectColor_) return;
    effectColor_ = c;
    MarkGraphicDirty();
}

void Shadow::SetEffectDistance(Vector2 d) {
    constexpr float kMax = 600.f;
    // Clamping comes before the comparison, so asking for 700 when 600 is already stored changes
    // nothing and causes no rebuild.
    d = {std::clamp(d.x, -kMax, kMax), std::clamp(d.y, -kMax, kMax)};
    if (d == effectDistance_) return;
    effectDistance_ = d;
    MarkGraphicDirty();
}

void Shadow::SetUseGraphicAlpha(bool v) {
    if (v == useGraphicAlpha_) return;
    useGraphicAlpha_ = v;
    MarkGraphicDirty();
}

void Shadow::ApplyShadow(std::vector<UIVertex>& stream, size_t start, size_t end, float x, float y) const {
    stream.reserve(stream.size() + (end - start));
    Color32 shadow = Color32::From(effectColor_);
    for (size_t i = start; i < end; ++i) {
        // Copied by value because slot i is overwritten below, while the untouched vertex goes to
        // the end of the stream.
        UIVertex original = stream[i];
        stream.push_back(original);
        UIVertex v = original;
        v.position.x += x;
        v.position.y += y;
        Color32 c = shadow;
        // Alphas multiply as fractions of 255: 128 and 128 give 16384 / 255 = 64.
        if (useGraphicAlpha_) c.a = uint8_t((int(c.a) * int(original.color.a)) / 255);
        v.color = c;
        stream[i] = v;
    }
}

void Shadow::ModifyMesh(VertexHelper& vh) {
    if (!IsActive()) return;
    std::vector<UIVertex> stream;
    vh.GetUIVertexStream(stream);
    ApplyShadow(stream, 0, stream.size(), effectDistance_.x, effectDistance_.y);
    vh.Clear();
    vh.AddUIVertexTriangleStream(stream);
}

void Outline::ModifyMesh(VertexHelper& vh) {
    if (!IsActive()) return;
    std::vector<UIVertex> stream;
    vh.GetUIVertexStream(stream);
    stream.reserve(stream.size() * 5);
    Vector2 d = effectDistance();
    float offsets[4][2] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
    size_t start = 0, end = stream.size();
    for (auto& o : offsets) {
        // Each pass shadows the originals appended by the previous one. Six vertices grow to 12,
        // 18, 24 and 30, with the originals last, in 24 to 29.
        ApplyShadow(stream, start, end, o[0], o[1]);
        start = end;
        end = stream.size();
    }
    vh.Clear();
    vh.AddUIVertexTriangleStream(stream);
}

void Shadow::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    fields::ReadColor(f, "effectColor", effectColor_);
    Vector2 d = effectDistance_;
    // Goes through the setter so that loaded distances are clamped too.
    if (fields::ReadVec2(f, "effectDistance", d)) SetEffectDistance(d);
    useGraphicAlpha_ = f.value("useGraphicAlpha", useGraphicAlpha_);
}

void Shadow::Serialize(nlohmann::json& f, const Node*) const {
    f["effectColor"] = fields::ColorJson(effectColor_);
    f["effectDistance"] = {effectDistance_.x, effectDistance_.y};
    f["useGraphicAlpha"] = useGraphicAlpha_;
}

} // namespace engine::ui
