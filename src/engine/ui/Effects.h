#pragma once
#include "engine/ui/Graphic.h"

namespace engine::ui {

// A drop shadow: the mesh drawn once more, offset by effectDistance in effectColor, behind the
// original.
class Shadow : public BaseMeshEffect {
public:
    const char* TypeName() const override { return "Shadow"; }

    Color effectColor() const { return effectColor_; }
    void SetEffectColor(Color c);
    Vector2 effectDistance() const { return effectDistance_; }
    void SetEffectDistance(Vector2 d);
    // The shadow's alpha is multiplied by the graphic's vertex alpha.
    bool useGraphicAlpha() const { return useGraphicAlpha_; }
    void SetUseGraphicAlpha(bool v);

    void ModifyMesh(VertexHelper& vh) override;

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    // Turns stream entries [start, end) into shadows offset by (x, y) and appends the originals
    // after the stream, so they draw on top.
    void ApplyShadow(std::vector<UIVertex>& stream, size_t start, size_t end, float x, float y) const;

private:
    Color effectColor_{0, 0, 0, 0.5f};
    Vector2 effectDistance_{1, -1};
    bool useGraphicAlpha_ = true;
};

// An outline: four shadows, one towards each diagonal.
class Outline : public Shadow {
public:
    const char* TypeName() const override { return "Outline"; }
    void ModifyMesh(VertexHelper& vh) override;
};

} // namespace engine::ui
