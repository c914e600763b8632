/*
 * Generates the quads that show a sprite or texture: whole, nine-sliced, tiled or partly filled.
 * Setters ignore unchanged values and otherwise mark the mesh dirty, and the layout too where the
 * preferred size may change; a later mesh read then reaches OnPopulateMesh, which picks one
 * generator by type. The sliced and tiled generators divide sprite pixels by pixelsPerUnit() to
 * get local sizes, while the filled one cuts positions and texture coordinates by the same
 * fractions, so the picture is uncovered and not squeezed.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIAssets.h"

namespace engine::ui {

namespace {
void AddQuad(VertexHelper& vh, Vector2 posMin, Vector2 posMax, Color32 c, Vector2 uvMin, Vector2 uvMax) {
    // Triangle indices are relative to the whole mesh, so each quad must offset its own by the
    // vertices already present.
    int start = vh.currentVertCount();
    vh.AddVert({posMin.x, posMin.y}, c, {uvMin.x, uvMin.y, 0, 0});
    vh.AddVert({posMin.x, posMax.y}, c, {uvMin.x, uvMax.y, 0, 0});
    vh.AddVert({posMax.x, posMax.y}, c, {uvMax.x, uvMax.y, 0, 0});
    vh.AddVert({posMax.x, posMin.y}, c, {uvMax.x, uvMin.y, 0, 0});
    vh.AddTriangle(start, start + 1, start + 2);
    vh.AddTriangle(start + 2, start + 3, start);
}

// Takes four free corners, because a radial cut leaves shapes that a minimum and maximum cannot
// describe.
void AddQuad(VertexHelper& vh, const Vector2 (&xy)[4], Color32 c, const Vector2 (&uv)[4]) {
    int start = vh.currentVertCount();
    for (int i = 0; i < 4; ++i) vh.AddVert({xy[i].x, xy[i].y}, c, {uv[i].x, uv[i].y, 0, 0});
    vh.AddTriangle(start, start + 1, start + 2);
    vh.AddTriangle(start + 2, start + 3, start);
}

// Cuts one quad (corners in order lower left, upper left, upper right, lower right) along a ray
// from corner `corner`, leaving the part swept by `cos`/`sin` of the fill angle.
void CutCorner(Vector2 (&xy)[4], float cos, float sin, bool invert, int corner) {
    int i0 = corner, i1 = (corner + 1) % 4, i2 = (corner + 2) % 4, i3 = (corner + 3) % 4;
    // From an odd corner the next corner `i1` lies along x, from an even one along y, so the two
    // branches mirror each other with the axes swapped.
    if ((corner & 1) == 1) {
        if (sin > cos) {
            cos /= sin;
            sin = 1.f;
            if (invert) {
                xy[i1].x = std::lerp(xy[i0].x, xy[i2].x, cos);
                xy[i2].x = xy[i1].x;
            }
        } else if (cos > sin) {
            sin /= cos;
            cos = 1.f;
            if (!invert) {
                xy[i2].y = std::lerp(xy[i0].y, xy[i2].y, sin);
                xy[i3].y = xy[i2].y;
            }
        } else {
            cos = sin = 1.f;
        }
        // The step above moved `i2` on one axis only, and this one reads the other axis, so the
        // original extent is still intact here.
        if (!invert) xy[i3].x = std::lerp(xy[i0].x, xy[i2].x, cos);
        else xy[i1].y = std::lerp(xy[i0].y, xy[i2].y, sin);
    } else {
        if (cos > sin) {
            // Dividing by the larger value finds where the ray leaves the quad. At 30 degrees cos
            // is 0.866 and sin 0.5, so sin becomes 0.577 and cos 1: the ray exits through the far
            // side at 57.7% of the height.
            sin /= cos;
            cos = 1.f;
            // Not inverted keeps the part between the ray and the horizontal edge, so both upper
            // corners drop to the exit point and the quad becomes a triangle.
            if (!invert) {
                xy[i1].y = std::lerp(xy[i0].y, xy[i2].y, sin);
                xy[i2].y = xy[i1].y;
            }
        } else if (sin > cos) {
            cos /= sin;
            sin = 1.f;
            if (invert) {
                xy[i2].x = std::lerp(xy[i0].x, xy[i2].x, cos);
                xy[i3].x = xy[i2].x;
            }
        } else {
            // At exactly 45 degrees the ray hits the opposite corner, and the final step alone
            // folds the quad into a triangle.
            cos = sin = 1.f;
        }
        if (invert) xy[i3].y = std::lerp(xy[i0].y, xy[i2].y, sin);
        else xy[i1].x = std::lerp(xy[i0].x, xy[i2].x, cos);
    }
}

bool RadialCut(Vector2 (&xy)[4], Vector2 (&uv)[4], float fill, bool invert, int corner) {
    // False means there is nothing to draw and the caller must add no quad; true means `xy` and
    // `uv` are ready, cut or whole.
    if (fill < 0.001f) return false;
    // The edge from which a sweep starts alternates between neighbouring corners, so the flag
    // flips on odd ones to keep one turning direction.
    if ((corner & 1) == 1) invert = !invert;
    if (!invert && fill > 0.999f) return true;
    float angle = Clamp01(fill);
    // An inverted cut keeps the far side of the ray, so the angle is the complement. Corner 0 with
    // fill 0.25 and `invert` set puts the ray at 67.5 degrees and keeps the 22.5 degrees beside
    // the left edge.
    if (invert) angle = 1.f - angle;
    angle *= 90.f * kDeg2Rad;
    float c = std::cos(angle), s = std::sin(angle);
    // The same cosine and sine cut both arrays, which keeps each texture coordinate attached to
    // its position.
    CutCorner(xy, c, s, invert, corner);
    CutCorner(uv, c, s, invert, corner);
    return true;
}

// A sprite field: a name (or a live reference), or a sprite described in place.
std::shared_ptr<Sprite> FindSprite(const nlohmann::json& f, const char* key, const char* refKey) {
    auto it = f.find(key);
    if (it != f.end() && it->is_object()) return engine::SpriteRenderer::SpriteFromJson(*it);
    auto s = UIAssets::FromFields<Sprite>(f, key, refKey, "Sprite");
    // Warns only when a name was given but not resolved; a missing key passes quietly as no
    // sprite.
    if (!s && it != f.end() && it->is_string() && !it->get<std::string>().empty())
        Log::Warning("Image: sprite \"" + it->get<std::string>() + "\" not found");
    return s;
}
} // namespace

void Image::SetSprite(std::shared_ptr<Sprite> s) {
    // Compares pointers, so changing a sprite object in place does not mark the image dirty.
    if (s == sprite_) return;
    sprite_ = std::move(s);
    // The preferred size is derived from the sprite, so the layout has to be redone along with the
    // mesh.
    SetAllDirty();
}
void Image::SetOverrideSprite(std::shared_ptr<Sprite> s) {
    if (s == overrideSprite_) return;
    overrideSprite_ = std::move(s);
    SetAllDirty();
}
void Image::SetType(Type t) {
    if (t == type_) return;
    type_ = t;
    SetAllDirty();
}
void Image::SetPreserveAspect(bool v) {
    if (v == preserveAspect_) return;
    preserveAspect_ = v;
    // Aspect only affects where the picture is drawn inside the rectangle, not the preferred size,
    // so the layout is left alone.
    SetVerticesDirty();
}
void Image::SetFillCenter(bool v) {
    if (v == fillCenter_) return;
    fillCenter_ = v;
    SetVerticesDirty();
}
void Image::SetFillMethod(FillMethod m) {
    if (m == fillMethod_) return;
    fillMethod_ = m;
    // An origin means a different edge or corner under each method, so it restarts at 0. Set the
    // method first and the origin after it.
    fillOrigin_ = 0;
    SetVerticesDirty();
}
void Image::SetFillAmount(float v) {
    // Clamped before the comparison, so setting 1.5 on an already full image causes no rebuild.
    v = Clamp01(v);
    if (v == fillAmount_) return;
    fillAmount_ = v;
    SetVerticesDirty();
}
void Image::SetFillClockwise(bool v) {
    if (v == fillClockwise_) return;
    fillClockwise_ = v;
    SetVerticesDirty();
}
void Image::SetFillOrigin(int v) {
    if (v == fillOrigin_) return;
    fillOrigin_ = v;
    SetVerticesDirty();
}
void Image::SetPixelsPerUnitMultiplier(float v) {
    // The multiplier ends up in a divisor for sizes and borders, so it is kept above zero.
    v = std::max(0.01f, v);
    if (v == pixelsPerUnitMultiplier_) return;
    pixelsPerUnitMultiplier_ = v;
    SetAllDirty();
}

float Image::pixelsPerUnit() const {
    float spritePpu = activeSprite() ? activeSprite()->pixelsPerUnit() : 100.f;
    Canvas* c = canvas();
    float reference = c ? c->referencePixelsPerUnit : 100.f;
    // Sprite pixels per local unit. A sprite with 200 pixels per unit on a canvas with reference
    // 100 gives 2, so 64 pixels measure 32 units.
    return spritePpu / reference * pixelsPerUnitMultiplier_;
}

engine::Texture* Image::mainTexture() const { return activeSprite() ? activeSprite()->texture().get() : nullptr; }

void Image::SetNativeSize() {
    Sprite* s = activeSprite();
    auto* rt = rectTransform();
    if (!s || !rt) return;
    float ppu = pixelsPerUnit();
    // Collapsing the anchors to one point makes the size delta the full size and not an offset
    // from the parent's size.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta({s->rect().width / ppu, s->rect().height / ppu});
    SetAllDirty();
}

float Image::preferredWidth() const {
    Sprite* s = activeSprite();
    if (!s) return 0;
    // Sliced and tiled pictures can shrink to their borders, so only these count: borders of 8 and
    // 8 at 2 pixels per unit give 8. Without borders the result is 0.
    if (type_ == Type::Sliced || type_ == Type::Tiled) return (s->border().x + s->border().z) / pixelsPerUnit();
    return s->rect().width / pixelsPerUnit();
}

float Image::preferredHeight() const {
    Sprite* s = activeSprite();
    if (!s) return 0;
    if (type_ == Type::Sliced || type_ == Type::Tiled) return (s->border().y + s->border().w) / pixelsPerUnit();
    return s->rect().height / pixelsPerUnit();
}

Vector4 Image::DrawingDimensions(bool shouldPreserveAspect) const {
    Rect r = GetPixelAdjustedRect();
    Sprite* s = activeSprite();
    // The height checks protect the two divisions below.
    if (shouldPreserveAspect && s && s->rect().height > 0 && r.height > 0) {
        float spriteRatio = s->rect().width / s->rect().height;
        float rectRatio = r.width / r.height;
        Vector2 pivot = rectTransform() ? rectTransform()->pivot() : Vector2{0.5f, 0.5f};
        if (spriteRatio > rectRatio) {
            float old = r.height;
            r.height = r.width / spriteRatio;
            // The pivot decides how the freed space is shared. In the other branch, a square
            // sprite in a 200 x 100 rectangle gets width 100, and a pivot of 0.5 moves it right by
            // 50.
            r.y += (old - r.height) * pivot.y;
        } else {
            float old = r.width;
            r.width = r.height * spriteRatio;
            r.x += (old - r.width) * pivot.x;
        }
    }
    return {r.xMin(), r.yMin(), r.xMax(), r.yMax()};
}

Vector4 Image::AdjustedBorders(Vector4 border, const Rect& adjusted) const {
    Rect original = rectTransform() ? rectTransform()->rect() : adjusted;
    // Left and right sit at indices 0 and 2, bottom and top at 1 and 3, so `axis` and `axis + 2`
    // are the two ends of one axis.
    float b[4] = {border.x, border.y, border.z, border.w};
    for (int axis = 0; axis < 2; ++axis) {
        float os = axis == 0 ? original.width : original.height;
        float as = axis == 0 ? adjusted.width : adjusted.height;
        if (os != 0) {
            // Follows the pixel snapping: if the rectangle grew or shrank, the borders scale with
            // it.
            float ratio = as / os;
            b[axis] *= ratio;
            b[axis + 2] *= ratio;
        }
        float combined = b[axis] + b[axis + 2];
        // Borders that do not fit are shrunk together so that they meet without overlapping. With
        // 20 + 20 in a width of 30 the ratio is 0.75 and each becomes 15.
        if (as < combined && combined != 0) {
            float ratio = as / combined;
            b[axis] *= ratio;
            b[axis + 2] *= ratio;
        }
    }
    return {b[0], b[1], b[2], b[3]};
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    if (!activeSprite()) {
        // Without a sprite the image is still visible as a plain quad in its colour.
        Graphic::OnPopulateMesh(vh);
        return;
    }
    switch (type_) {
    case Type::Simple: GenerateSimple(vh); break;
    case Type::Sliced: GenerateSliced(vh); break;
    case Type::Tiled: GenerateTiled(vh); break;
    case Type::Filled: GenerateFilled(vh); break;
    }
}

void Image::GenerateSimple(VertexHelper& vh) {
    Vector4 v = DrawingDimensions(preserveAspect_);
    Vector4 uv = activeSprite()->outerUV();
    AddQuad(vh, {v.x, v.y}, {v.z, v.w}, vertexColor(), {uv.x, uv.y}, {uv.z, uv.w});
}

void Image::GenerateSliced(VertexHelper& vh) {
    if (!hasBorder()) {
        GenerateSimple(vh);
        return;
    }
    Sprite* s = activeSprite();
    Vector4 outer = s->outerUV(), inner = s->innerUV();
    Rect r = GetPixelAdjustedRect();
    float ppu = pixelsPerUnit();
    Vector4 b = AdjustedBorders(Vector4{s->border().x / ppu, s->border().y / ppu, s->border().z / ppu, s->border().w / ppu}, r);
    // These are cut lines more than points: x and y are later taken from different entries. A
    // width of 100 with borders of 10 gives x lines at 0, 10, 90 and 100.
    Vector2 vert[4] = {{0, 0}, {b.x, b.y}, {r.width - b.z, r.height - b.w}, {r.width, r.height}};
    for (auto& p : vert) p = p + Vector2{r.x, r.y};
    Vector2 uv[4] = {{outer.x, outer.y}, {inner.x, inner.y}, {inner.z, inner.w}, {outer.z, outer.w}};
    Color32 c = vertexColor();
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            // Leaves out the middle cell only, which turns the picture into a frame.
            if (!fillCenter_ && x == 1 && y == 1) continue;
            AddQuad(vh, {vert[x].x, vert[y].y}, {vert[x + 1].x, vert[y + 1].y}, c, {uv[x].x, uv[y].y},
                    {uv[x + 1].x, uv[y + 1].y});
        }
}

void Image::GenerateTiled(VertexHelper& vh) {
    Sprite* s = activeSprite();
    Vector4 outer = s->outerUV(), inner = s->innerUV();
    Vector4 border = s->border();
    Rect r = GetPixelAdjustedRect();
    float ppu = pixelsPerUnit();
    // The repeated tile is the sprite without its borders, converted to local units.
    float tileW = (s->rect().width - border.x - border.z) / ppu;
    float tileH = (s->rect().height - border.y - border.w) / ppu;
    Vector4 b = AdjustedBorders(Vector4{border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu}, r);
    float xMin = b.x, xMax = r.width - b.z, yMin = b.y, yMax = r.height - b.w;
    // With no inner width in the sprite, a single tile spans the whole inner area, which also
    // avoids a division by zero below.
    if (tileW <= 0) tileW = xMax - xMin;
    if (tileH <= 0) tileH = yMax - yMin;
    // Keep the tile count within what one mesh can hold.
    constexpr double kMaxQuads = 65000.0 / 4.0;
    if (tileW > 0 && tileH > 0) {
        double nx = std::ceil((xMax - xMin) / tileW), ny = std::ceil((yMax - yMin) / tileH);
        if (nx * ny > kMaxQuads) {
            // Both sides grow by the square root of the excess, so tiles keep their proportions.
            // 200 x 200 tiles make 40000 quads against 16250, which scales each side by about
            // 1.57.
            double scale = std::sqrt(nx * ny / kMaxQuads);
            tileW = float(tileW * scale);
            tileH = float(tileH * scale);
        }
    }
    Color32 c = vertexColor();
    Vector2 origin{r.x, r.y};
    // Fills [x0, x1] x [y0, y1] with tiles of the given size (0: one tile across), each tile showing
    // uvMin..uvMax; the last tile on each axis shows only its part of the picture.
    auto tile = [&](float x0, float x1, float y0, float y1, float tw, float th, Vector2 uvMin, Vector2 uvMax) {
        // An absent border gives an empty strip, so the calls below need no checks of their own.
        if (x1 <= x0 || y1 <= y0) return;
        if (tw <= 0) tw = x1 - x0;
        if (th <= 0) th = y1 - y0;
        // The small margin stops rounding errors in the running sum from adding a sliver of a tile
        // at the end.
        for (float ty = y0; ty < y1 - 1e-4f; ty += th) {
            float ty2 = std::min(ty + th, y1);
            // Cuts the texture in step with the tile. Over a length of 25 with tiles of 10, the
            // last one is 5 long and shows half the picture.
            float vMax = uvMin.y + (uvMax.y - uvMin.y) * (ty2 - ty) / th;
            for (float tx = x0; tx < x1 - 1e-4f; tx += tw) {
                float tx2 = std::min(tx + tw, x1);
                float uMax = uvMin.x + (uvMax.x - uvMin.x) * (tx2 - tx) / tw;
                // Tiles are laid out from zero and moved to the rectangle's position only here.
                AddQuad(vh, Vector2{tx, ty} + origin, Vector2{tx2, ty2} + origin, c, uvMin, {uMax, vMax});
            }
        }
    };
    if (fillCenter_) tile(xMin, xMax, yMin, yMax, tileW, tileH, {inner.x, inner.y}, {inner.z, inner.w});
    if (!s->hasBorder()) return;
    // Edges repeat along their length; corners are drawn once.
    tile(0, xMin, yMin, yMax, 0, tileH, {outer.x, inner.y}, {inner.x, inner.w});
    tile(xMax, r.width, yMin, yMax, 0, tileH, {inner.z, inner.y}, {outer.z, inner.w});
    tile(xMin, xMax, 0, yMin, tileW, 0, {inner.x, outer.y}, {inner.z, inner.y});
    tile(xMin, xMax, yMax, r.height, tileW, 0, {inner.x, inner.w}, {inner.z, outer.w});
    tile(0, xMin, 0, yMin, 0, 0, {outer.x, outer.y}, {inner.x, inner.y});
    tile(xMax, r.width, 0, yMin, 0, 0, {inner.z, outer.y}, {outer.z, inner.y});
    tile(0, xMin, yMax, r.height, 0, 0, {outer.x, inner.w}, {inner.x, outer.w});
    tile(xMax, r.width, yMax, r.height, 0, 0, {inner.z, inner.w}, {outer.z, outer.w});
}

void Image::GenerateFilled(VertexHelper& vh) {
    // Leaves the mesh empty, so nothing is drawn at practically zero fill.
    if (fillAmount_ < 0.001f) return;
    Vector4 v = DrawingDimensions(preserveAspect_);
    Vector4 outer = activeSprite()->outerUV();
    float tx0 = outer.x, ty0 = outer.y, tx1 = outer.z, ty1 = outer.w;
    if (fillMethod_ == FillMethod::Horizontal || fillMethod_ == FillMethod::Vertical) {
        if (fillMethod_ == FillMethod::Horizontal) {
            float fill = (tx1 - tx0) * fillAmount_;
            // Origin 1 keeps the far end. From 0 to 100 with fill 0.25 it leaves 75 to 100, any
            // other origin 0 to 25, and the texture range shrinks by the same share.
            if (fillOrigin_ == 1) {
                v.x = v.z - (v.z - v.x) * fillAmount_;
                tx0 = tx1 - fill;
            } else {
                v.z = v.x + (v.z - v.x) * fillAmount_;
                tx1 = tx0 + fill;
            }
        } else {
            float fill = (ty1 - ty0) * fillAmount_;
            if (fillOrigin_ == 1) {
                v.y = v.w - (v.w - v.y) * fillAmount_;
                ty0 = ty1 - fill;
            } else {
                v.w = v.y + (v.w - v.y) * fillAmount_;
                ty1 = ty0 + fill;
            }
        }
    }
    Vector2 xy[4] = {{v.x, v.y}, {v.x, v.w}, {v.z, v.w}, {v.z, v.y}};
    Vector2 uv[4] = {{tx0, ty0}, {tx0, ty1}, {tx1, ty1}, {tx1, ty0}};
    Color32 c = vertexColor();
    // A complete radial fill needs no cutting and falls through to the single quad at the end.
    if (fillAmount_ < 1.f && fillMethod_ != FillMethod::Horizontal && fillMethod_ != FillMethod::Vertical) {
        // Resets both arrays to a fraction of the full picture. It must run before each cut,
        // because RadialCut changes them in place.
        auto part = [&](float fx0, float fx1, float fy0, float fy1) {
            xy[0] = {std::lerp(v.x, v.z, fx0), std::lerp(v.y, v.w, fy0)};
            xy[1] = {xy[0].x, std::lerp(v.y, v.w, fy1)};
            xy[2] = {std::lerp(v.x, v.z, fx1), xy[1].y};
            xy[3] = {xy[2].x, xy[0].y};
            uv[0] = {std::lerp(tx0, tx1, fx0), std::lerp(ty0, ty1, fy0)};
            uv[1] = {uv[0].x, std::lerp(ty0, ty1, fy1)};
            uv[2] = {std::lerp(tx0, tx1, fx1), uv[1].y};
            uv[3] = {uv[2].x, uv[0].y};
        };
        if (fillMethod_ == FillMethod::Radial90) {
            if (RadialCut(xy, uv, fillAmount_, fillClockwise_, fillOrigin_)) AddQuad(vh, xy, c, uv);
        } else if (fillMethod_ == FillMethod::Radial180) {
            for (int side = 0; side < 2; ++side) {
                float fx0, fx1, fy0, fy1;
                // Picks which side index gets the left or upper half, so that side 0 is the first
                // one filled when turning clockwise.
                int even = fillOrigin_ > 1 ? 1 : 0;
                if (fillOrigin_ == 0 || fillOrigin_ == 2) {
                    fy0 = 0, fy1 = 1;
                    if (side == even) fx0 = 0, fx1 = 0.5f;
                    else fx0 = 0.5f, fx1 = 1;
                } else {
                    fx0 = 0, fx1 = 1;
                    if (side == even) fy0 = 0.5f, fy1 = 1;
                    else fy0 = 0, fy1 = 0.5f;
                }
                part(fx0, fx1, fy0, fy1);
                // Each half covers 0.5 of the fill. Clockwise at 0.75, side 0 gets 1.5, clamped to
                // 1, and side 1 gets 0.5.
                float val = fillClockwise_ ? fillAmount_ * 2.f - float(side) : fillAmount_ * 2.f - float(1 - side);
                // The corner formula selects the corner of this half that lies at the middle of
                // the origin edge. For origin 0 that is corner 3 of the left half and corner 0 of
                // the right one, both at the bottom centre.
                if (RadialCut(xy, uv, Clamp01(val), fillClockwise_, (side + fillOrigin_ + 3) % 4)) AddQuad(vh, xy, c, uv);
            }
        } else {
            for (int corner = 0; corner < 4; ++corner) {
                float fx0 = corner < 2 ? 0.f : 0.5f, fx1 = corner < 2 ? 0.5f : 1.f;
                float fy0 = (corner == 0 || corner == 3) ? 0.f : 0.5f, fy1 = (corner == 0 || corner == 3) ? 0.5f : 1.f;
                part(fx0, fx1, fy0, fy1);
                int k = (corner + fillOrigin_) % 4;
                // Each quarter covers 0.25 of the fill, in turning order `k`. Clockwise from
                // origin 0 at 0.6 the values are 2.4, 1.4, 0.4 and -0.6: two full quarters, one
                // cut at 0.4 and one left out.
                float val = fillClockwise_ ? fillAmount_ * 4.f - float(k) : fillAmount_ * 4.f - float(3 - k);
                // Seen from any quarter, the opposite corner is the centre of the whole picture,
                // around which the sweep turns.
                if (RadialCut(xy, uv, Clamp01(val), fillClockwise_, (corner + 2) % 4)) AddQuad(vh, xy, c, uv);
            }
        }
        // Needed so that the last part left in `xy` is not added a second time below.
        return;
    }
    AddQuad(vh, xy, c, uv);
}

void Image::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    Graphic::Deserialize(f, ctx);
    // The sprite is replaced only when one of its keys is present; a failed lookup then leaves the
    // image without one.
    if (f.contains("sprite") || f.contains("spriteRef")) sprite_ = FindSprite(f, "sprite", "spriteRef");
    type_ = Type(f.value("imageType", int(type_)));
    preserveAspect_ = f.value("preserveAspect", preserveAspect_);
    fillCenter_ = f.value("fillCenter", fillCenter_);
    fillMethod_ = FillMethod(f.value("fillMethod", int(fillMethod_)));
    fillAmount_ = Clamp01(f.value("fillAmount", fillAmount_));
    fillClockwise_ = f.value("fillClockwise", fillClockwise_);
    // Assigned directly and not through SetFillMethod, which would reset the origin.
    fillOrigin_ = f.value("fillOrigin", fillOrigin_);
    // Repeats the lower limit of the setter, which is bypassed here.
    pixelsPerUnitMultiplier_ = std::max(0.01f, f.value("pixelsPerUnitMultiplier", pixelsPerUnitMultiplier_));
    SetAllDirty();
}

void Image::Serialize(nlohmann::json& f, const Node* root) const {
    Graphic::Serialize(f, root);
    // Only the base sprite is written; an override sprite is not part of the saved fields.
    UIAssets::ToFields(f, "sprite", "spriteRef", sprite_);
    f["imageType"] = int(type_);  // "type" names the component
    f["preserveAspect"] = preserveAspect_;
    f["fillCenter"] = fillCenter_;
    f["fillMethod"] = int(fillMethod_);
    f["fillAmount"] = fillAmount_;
    f["fillClockwise"] = fillClockwise_;
    f["fillOrigin"] = fillOrigin_;
    f["pixelsPerUnitMultiplier"] = pixelsPerUnitMultiplier_;
}

// ---- RawImage --------------------------------------------------------------------------------

void RawImage::SetTexture(std::shared_ptr<engine::Texture> t) {
    if (t == texture_) return;
    texture_ = std::move(t);
    SetVerticesDirty();
}

void RawImage::SetUVRect(Rect r) {
    if (r == uvRect_) return;
    uvRect_ = r;
    SetVerticesDirty();
}

void RawImage::SetNativeSize() {
    auto* rt = rectTransform();
    // A texture without a size leaves the rectangle as it was.
    if (!rt || !texture_ || texture_->width() <= 0 || texture_->height() <= 0) return;
    rt->SetAnchorMax(rt->anchorMin());
    // One texture pixel becomes one local unit, scaled by the part shown: 256 pixels with a UV
    // width of 0.5 give 128.
    rt->SetSizeDelta({std::round(float(texture_->width()) * uvRect_.width),
                      std::round(float(texture_->height()) * uvRect_.height)});
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    Rect r = GetPixelAdjustedRect();
    Color32 c = vertexColor();
    Rect u = uvRect_;
    // UV coordinates are passed on unclamped, so a rectangle larger than 1 reaches beyond the
    // texture's edge.
    AddQuad(vh, {r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}, c, {u.xMin(), u.yMin()}, {u.xMax(), u.yMax()});
}

void RawImage::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    Graphic::Deserialize(f, ctx);
    Vector4 r;
    // Reads into a temporary because the stored type is a Rect; the order x, y, width, height
    // matches Serialize.
    if (fields::ReadVec4(f, "uvRect", r)) uvRect_ = {r.x, r.y, r.z, r.w};
    if (f.contains("texture") || f.contains("textureRef"))
        texture_ = UIAssets::FromFields<engine::Texture>(f, "texture", "textureRef", "Texture");
}

void RawImage::Serialize(nlohmann::json& f, const Node* root) const {
    Graphic::Serialize(f, root);
    f["uvRect"] = {uvRect_.x, uvRect_.y, uvRect_.width, uvRect_.height};
    UIAssets::ToFields(f, "texture", "textureRef", texture_);
}

} // namespace engine::ui
