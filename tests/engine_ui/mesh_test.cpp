#include "ui_fixture.h"

#include <nlohmann/json.hpp>

#include "engine/Template.h"
#include "engine/render/Texture.h"
#include "engine/ui/Effects.h"
#include "engine/ui/Text.h"

using namespace uitest;

namespace {
std::shared_ptr<Sprite> MakeSprite(Rect rect, Vector4 border = {}, float ppu = 100, Vector2 texSize = {256, 256}) {
    return std::make_shared<Sprite>("s", nullptr, rect, Vector2{0.5f, 0.5f}, ppu, border, texSize);
}

// Moves the vertices of character c (quad c) right by c * spacing, through the triangle stream,
// the way text spacing effects do.
struct SpacingEffect : BaseMeshEffect {
    float spacing = 2;
    int calls = 0;
    void ModifyMesh(VertexHelper& vh) override {
        ++calls;
        std::vector<UIVertex> stream;
        vh.GetUIVertexStream(stream);
        for (size_t i = 6; i < stream.size(); ++i) {
            int c = int(i / 6);
            int pos = int(i % 6);
            if (pos == 3 || pos == 5) continue;  // repeats of vertices 2 and 0
            UIVertex v = stream[i];
            v.position.x += float(c) * spacing;
            int quadVertex = pos == 4 ? 3 : pos;
            vh.SetUIVertex(v, c * 4 + quadVertex);
        }
    }
};

struct Tint : BaseMeshEffect {
    void ModifyMesh(VertexHelper& vh) override {
        UIVertex v;
        for (int i = 0; i < vh.currentVertCount(); ++i) {
            vh.PopulateUIVertex(v, i);
            v.color = {0, 0, 255, 255};
            vh.SetUIVertex(v, i);
        }
    }
};
} // namespace

class Mesh : public UiTest {};

TEST_F(Mesh, SimpleImageIsOneQuadWithTheTriangleStreamInOrder) {
    Image* img = ImageAt("Img", {0, 0}, {100, 40});
    img->SetColor({1, 0, 0, 0.5f});
    const UIMesh& m = img->mesh();
    ASSERT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.triangles, (std::vector<int>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(m.vertices[0], (Vector3{-50, -20, 0}));
    EXPECT_EQ(m.vertices[1], (Vector3{-50, 20, 0}));
    EXPECT_EQ(m.vertices[2], (Vector3{50, 20, 0}));
    EXPECT_EQ(m.vertices[3], (Vector3{50, -20, 0}));
    for (auto c : m.colors) EXPECT_EQ(c, (Color32{255, 0, 0, 128}));

    VertexHelper vh(m);
    std::vector<UIVertex> stream;
    vh.GetUIVertexStream(stream);
    ASSERT_EQ(stream.size(), 6u);
    int order[] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(stream[size_t(i)].position, m.vertices[size_t(order[i])]) << i;

    // With a sprite the quad carries the sprite's texture coordinates.
    img->SetSprite(MakeSprite({64, 0, 128, 64}));
    const UIMesh& s = img->mesh();
    EXPECT_EQ(s.uv0[0], (Vector4{0.25f, 0, 0, 0}));
    EXPECT_EQ(s.uv0[2], (Vector4{0.75f, 0.25f, 0, 0}));
}

TEST_F(Mesh, GeometryIsRebuiltOnlyWhenDirtyOrResized) {
    Image* img = ImageAt("Img", {0, 0}, {100, 40});
    img->mesh();
    int built = img->rebuildCount();
    img->mesh();
    Frame();
    EXPECT_EQ(img->rebuildCount(), built);
    img->SetVerticesDirty();
    Frame();  // the canvas rebuilds dirty graphics every frame
    EXPECT_EQ(img->rebuildCount(), built + 1);
    GetRectTransform(img->node())->SetSizeDelta({200, 40});
    EXPECT_EQ(img->mesh().vertices[2], (Vector3{100, 20, 0}));
    EXPECT_EQ(img->rebuildCount(), built + 2);
    GetRectTransform(img->node())->SetAnchoredPosition({30, 30});  // moving does not change local geometry
    img->mesh();
    EXPECT_EQ(img->rebuildCount(), built + 2);
}

TEST_F(Mesh, MeshEffectsChangeTheBuiltMeshWhileActive) {
    Node* n = Ui("Label", {0, 0}, {400, 40});
    auto* text = n->AddComponent<Text>();
    text->SetFontSize(10);
    text->SetText("abc");
    auto plain = text->mesh().vertices;
    ASSERT_EQ(plain.size(), 12u);
    auto* effect = n->AddComponent<SpacingEffect>();
    const UIMesh& m = text->mesh();  // adding the effect marked the mesh dirty
    EXPECT_EQ(effect->calls, 1);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(m.vertices[size_t(c * 4 + k)].x, plain[size_t(c * 4 + k)].x + float(c) * 2) << c << k;
    // Effects run in component order: the tint sees the spaced mesh and colours it.
    n->AddComponent<Tint>();
    EXPECT_EQ(text->mesh().colors[5], (Color32{0, 0, 255, 255}));
    EXPECT_FLOAT_EQ(text->mesh().vertices[8].x, plain[8].x + 4);
    effect->SetEnabled(false);
    EXPECT_FLOAT_EQ(text->mesh().vertices[8].x, plain[8].x);
    EXPECT_EQ(effect->calls, 2);
}

TEST_F(Mesh, SlicedImageKeepsItsBorders) {
    Image* img = ImageAt("Frame", {0, 0}, {200, 100});
    img->SetSprite(MakeSprite({0, 0, 64, 64}, {10, 20, 10, 20}, 100, {64, 64}));
    img->SetType(Image::Type::Sliced);
    const UIMesh& m = img->mesh();
    ASSERT_EQ(m.vertices.size(), 36u);  // nine quads
    ASSERT_EQ(m.triangles.size(), 54u);
    // The lower-left quad spans the left and bottom borders at their pixel size.
    EXPECT_EQ(m.vertices[0], (Vector3{-100, -50, 0}));
    EXPECT_EQ(m.vertices[2], (Vector3{-90, -30, 0}));
    EXPECT_EQ(m.uv0[2], (Vector4{10.f / 64, 20.f / 64, 0, 0}));
    // The centre quad (x 1, y 1 = fifth) stretches.
    EXPECT_EQ(m.vertices[16], (Vector3{-90, -30, 0}));
    EXPECT_EQ(m.vertices[18], (Vector3{90, 30, 0}));
    img->SetFillCenter(false);
    EXPECT_EQ(img->mesh().vertices.size(), 32u);
    // Borders wider than the rectangle shrink to fit it.
    GetRectTransform(img->node())->SetSizeDelta({10, 100});
    EXPECT_EQ(img->mesh().vertices[2].x, 0.f);
}

TEST_F(Mesh, TiledAndFilledImages) {
    Image* img = ImageAt("Tiles", {0, 0}, {250, 100});
    img->SetSprite(MakeSprite({0, 0, 100, 100}, {}, 100, {100, 100}));
    img->SetType(Image::Type::Tiled);
    const UIMesh& t = img->mesh();
    ASSERT_EQ(t.vertices.size(), 3u * 4);  // 2.5 tiles across, one down
    EXPECT_EQ(t.vertices[8], (Vector3{75, -50, 0}));
    EXPECT_EQ(t.vertices[10], (Vector3{125, 50, 0}));
    EXPECT_FLOAT_EQ(t.uv0[10].x, 0.5f);  // the last tile shows half the picture

    img->SetType(Image::Type::Filled);
    img->SetFillMethod(Image::FillMethod::Horizontal);
    img->SetFillAmount(0.4f);
    const UIMesh& h = img->mesh();
    ASSERT_EQ(h.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(h.vertices[2].x, -125 + 100);
    EXPECT_FLOAT_EQ(h.uv0[2].x, 0.4f);
    img->SetFillOrigin(1);  // from the right
    EXPECT_FLOAT_EQ(img->mesh().vertices[0].x, 125 - 100);

    GetRectTransform(img->node())->SetSizeDelta({100, 100});
    img->SetFillMethod(Image::FillMethod::Radial360);
    img->SetFillAmount(1);
    EXPECT_EQ(img->mesh().vertices.size(), 4u);  // a full fill is the plain quad
    img->SetFillAmount(0.75f);
    EXPECT_EQ(img->mesh().vertices.size(), 12u);  // three of the four quarters
    img->SetFillAmount(0.25f);
    // A quarter turn clockwise from the bottom: only the lower-left quarter is drawn.
    const UIMesh& r = img->mesh();
    ASSERT_EQ(r.vertices.size(), 4u);
    for (auto& v : r.vertices) {
        EXPECT_LE(v.x, 0.001f);
        EXPECT_LE(v.y, 0.001f);
    }
    img->SetFillAmount(0);
    EXPECT_TRUE(img->mesh().vertices.empty());
}

TEST_F(Mesh, NativeSizeFollowsTheSpritesPixelsPerUnit) {
    Image* img = ImageAt("Icon", {0, 0}, {10, 10});
    auto* rt = GetRectTransform(img->node());
    rt->SetAnchors({0, 0}, {1, 1});
    img->SetSprite(MakeSprite({0, 0, 120, 60}, {}, 200));
    img->SetNativeSize();
    EXPECT_EQ(rt->anchorMax(), rt->anchorMin());
    EXPECT_EQ(rt->rect().size(), (Vector2{60, 30}));
    canvas->referencePixelsPerUnit = 50;
    img->SetNativeSize();
    EXPECT_EQ(rt->rect().size(), (Vector2{30, 15}));
    EXPECT_FLOAT_EQ(img->preferredWidth(), 30);
}

TEST_F(Mesh, PixelPerfectCanvasSnapsCornersToPixels) {
    Image* img = ImageAt("Img", {0.3f, 0.2f}, {100.4f, 50});
    EXPECT_FLOAT_EQ(img->GetPixelAdjustedRect().x, -50.2f);
    canvas->pixelPerfect = true;
    Rect r = img->GetPixelAdjustedRect();
    auto* rt = GetRectTransform(img->node());
    Vector3 w = rt->TransformPoint({r.x, r.y, 0});
    EXPECT_NEAR(w.x, std::round(w.x), 1e-3f);
    EXPECT_NEAR(w.y, std::round(w.y), 1e-3f);
}

TEST_F(Mesh, CopiesShareTheSpriteAndRawImagesShowTextures) {
    Image* img = ImageAt("Img", {0, 0}, {10, 10});
    auto sprite = MakeSprite({0, 0, 16, 16});  // registered nowhere
    img->SetSprite(sprite);
    img->SetType(Image::Type::Sliced);
    Node* copy = Clone(*img->node(), canvasNode);
    auto* ci = copy->GetComponent<Image>();
    EXPECT_EQ(ci->sprite(), sprite);
    EXPECT_EQ(ci->type(), Image::Type::Sliced);

    auto tex = std::make_shared<Texture2D>(64, 32, "photo");
    Node* rn = Ui("Raw", {0, 0}, {10, 10});
    auto* raw = rn->AddComponent<RawImage>();
    raw->SetTexture(tex);
    raw->SetUVRect({0.5f, 0, 0.5f, 1});
    raw->SetNativeSize();
    EXPECT_EQ(GetRectTransform(rn)->rect().size(), (Vector2{32, 32}));
    EXPECT_EQ(raw->mesh().uv0[0], (Vector4{0.5f, 0, 0, 0}));
    EXPECT_EQ(raw->mainTexture(), tex.get());
    // Templates name textures; any kind of texture answers to "Texture".
    UIAssets::Add(tex);
    nlohmann::json doc = {{"name", "Photo"}, {"components", {{{"type", "RawImage"}, {"texture", "photo"}}}}};
    EXPECT_EQ(Instantiate(doc, canvasNode)->GetComponent<RawImage>()->texture(), tex);
    // A sprite made over a texture takes its texture coordinates from the texture's size.
    Sprite half("half", tex, {0, 0, 32, 32});
    EXPECT_EQ(half.outerUV(), (Vector4{0, 0, 0.5f, 1}));
}

TEST_F(Mesh, OutlineDrawsFourOffsetCopiesBehindTheOriginal) {
    Image* img = ImageAt("Img", {0, 0}, {10, 10});
    img->SetColor({1, 1, 1, 0.5f});
    auto* outline = img->node()->AddComponent<Outline>();
    outline->SetEffectDistance({2, 3});
    const UIMesh& m = img->mesh();
    ASSERT_EQ(m.vertices.size(), 30u);  // five copies of the six-entry stream
    ASSERT_EQ(m.triangles.size(), 30u);
    // The last six entries are the original quad, drawn on top.
    EXPECT_EQ(m.vertices[24], (Vector3{-5, -5, 0}));
    EXPECT_EQ(m.colors[24], (Color32{255, 255, 255, 128}));
    // The first copy is offset by (2, 3); its alpha is the shadow's times the graphic's.
    EXPECT_EQ(m.vertices[0], (Vector3{-3, -2, 0}));
    EXPECT_EQ(m.colors[0], (Color32{0, 0, 0, 64}));
    std::vector<Vector3> offsets;
    for (int copy = 0; copy < 4; ++copy) offsets.push_back(m.vertices[size_t(copy * 6)] - Vector3{-5, -5, 0});
    EXPECT_EQ(offsets, (std::vector<Vector3>{{2, 3, 0}, {2, -3, 0}, {-2, 3, 0}, {-2, -3, 0}}));
    outline->SetEnabled(false);
    EXPECT_EQ(img->mesh().vertices.size(), 4u);
}
