#pragma once
#include <memory>

#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/Sprite.h"

namespace engine::ui {

// A graphic showing a sprite (or a plain colour without one).
//  - Simple: one quad over the rectangle;
//  - Sliced: nine quads; the border keeps its size, the middle stretches;
//  - Tiled: the sprite's middle repeated at its native size, borders tiled along their edges;
//  - Filled: a part of the picture, cut horizontally, vertically or radially by fillAmount.
class Image : public Graphic, public LayoutElementSource {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    // fillOrigin values: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial90 0 bottom
    // left, 1 top left, 2 top right, 3 bottom right; Radial180 0 bottom, 1 left, 2 top, 3 right;
    // Radial360 0 bottom, 1 right, 2 top, 3 left.
    const char* TypeName() const override { return "Image"; }

    const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> s);
    // Shown instead of the sprite while set.
    const std::shared_ptr<Sprite>& overrideSprite() const { return overrideSprite_ ? overrideSprite_ : sprite_; }
    void SetOverrideSprite(std::shared_ptr<Sprite> s);
    Sprite* activeSprite() const { return overrideSprite().get(); }

    Type type() const { return type_; }
    void SetType(Type t);
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool v);
    bool fillCenter() const { return fillCenter_; }
    void SetFillCenter(bool v);
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod m);
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float v);
    bool fillClockwise() const { return fillClockwise_; }
    void SetFillClockwise(bool v);
    int fillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int v);
    float pixelsPerUnitMultiplier() const { return pixelsPerUnitMultiplier_; }
    void SetPixelsPerUnitMultiplier(float v);

    bool hasBorder() const { return activeSprite() && activeSprite()->hasBorder(); }
    // Sprite pixels per canvas unit: the sprite's pixels per unit over the canvas's reference
    // pixels per unit, times the multiplier.
    float pixelsPerUnit() const;
    engine::Texture* mainTexture() const override;

    // Sizes the rectangle to the sprite's pixels (anchors collapsed to the lower anchor).
    void SetNativeSize() override;

    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    Vector4 DrawingDimensions(bool shouldPreserveAspect) const;
    Vector4 AdjustedBorders(Vector4 border, const Rect& adjusted) const;
    void GenerateSimple(VertexHelper& vh);
    void GenerateSliced(VertexHelper& vh);
    void GenerateTiled(VertexHelper& vh);
    void GenerateFilled(VertexHelper& vh);

    std::shared_ptr<Sprite> sprite_, overrideSprite_;
    Type type_ = Type::Simple;
    bool preserveAspect_ = false;
    bool fillCenter_ = true;
    FillMethod fillMethod_ = FillMethod::Radial360;
    float fillAmount_ = 1.f;
    bool fillClockwise_ = true;
    int fillOrigin_ = 0;
    float pixelsPerUnitMultiplier_ = 1.f;
};

// A graphic showing a whole texture, or the part of it named by uvRect (normalised).
class RawImage : public Graphic {
public:
    const char* TypeName() const override { return "RawImage"; }
    const std::shared_ptr<engine::Texture>& texture() const { return texture_; }
    void SetTexture(std::shared_ptr<engine::Texture> t);
    engine::Texture* mainTexture() const override { return texture_.get(); }
    Rect uvRect() const { return uvRect_; }
    void SetUVRect(Rect r);
    // Sizes the rectangle to the shown part of the texture, in pixels.
    void SetNativeSize() override;

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    std::shared_ptr<engine::Texture> texture_;
    Rect uvRect_{0, 0, 1, 1};
};

} // namespace engine::ui
