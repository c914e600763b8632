/*
 * Turns a string into lines of characters and then into one textured quad per character. Setters
 * store a value and mark the graphic dirty; nothing is measured until a size query or
 * OnPopulateMesh asks for it. Each query then runs Characters, LayoutAt and, for the displayed
 * result, CurrentLayout, which picks the font size and drops lines that do not fit. No layout is
 * cached, so results follow the current fields and rectangle, and repeated calls repeat the work.
 */
#include "engine/ui/Text.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/ui/RectTransform.h"
#include "engine/ui/TextUtil.h"
#include "engine/ui/UIAssets.h"

namespace engine::ui {

namespace {
// Slack for comparing summed advances with a limit, so rounding does not wrap or reject text that
// fits exactly: 100.0004 still fits in 100.
constexpr float kEps = 1e-3f;
}

void Text::SetText(const std::string& value) {
    if (value == text_) return;
    text_ = value;
    SetAllDirty();
}

void Text::SetFont(std::shared_ptr<Font> f) {
    if (f == font_) return;
    font_ = std::move(f);
    SetAllDirty();
}
void Text::SetFontSize(int s) {
    if (s == fontSize_) return;
    fontSize_ = s;
    SetAllDirty();
}
void Text::SetFontStyle(FontStyle s) {
    if (s == fontStyle_) return;
    fontStyle_ = s;
    SetAllDirty();
}
void Text::SetLineSpacing(float v) {
    if (v == lineSpacing_) return;
    lineSpacing_ = v;
    SetAllDirty();
}
void Text::SetAlignment(TextAnchor a) {
    if (a == alignment_) return;
    alignment_ = a;
    // Alignment moves the quads but is not read by LayoutAt, so measured sizes stay valid and only
    // the vertices need rebuilding.
    SetVerticesDirty();
}
void Text::SetHorizontalOverflow(HorizontalWrapMode m) {
    if (m == horizontalOverflow_) return;
    horizontalOverflow_ = m;
    SetAllDirty();
}
void Text::SetVerticalOverflow(VerticalWrapMode m) {
    if (m == verticalOverflow_) return;
    verticalOverflow_ = m;
    SetAllDirty();
}
void Text::SetSupportRichText(bool v) {
    if (v == supportRichText_) return;
    supportRichText_ = v;
    SetAllDirty();
}
void Text::SetResizeTextForBestFit(bool v) {
    if (v == bestFit_) return;
    bestFit_ = v;
    SetAllDirty();
}
void Text::SetResizeTextMinSize(int v) {
    if (v == minSize_) return;
    minSize_ = v;
    SetAllDirty();
}
void Text::SetResizeTextMaxSize(int v) {
    if (v == maxSize_) return;
    maxSize_ = v;
    SetAllDirty();
}

const Font& Text::activeFont() const { return font_ ? *font_ : *Font::Default(); }

std::u32string Text::Characters() const {
    std::u32string cps = DecodeUtf8(text());
    if (supportRichText_) cps = StripRichText(cps);
    // Dropping carriage returns makes a CR LF pair count as one line break and keeps CR from
    // adding an advance.
    std::erase(cps, U'\r');
    return cps;
}

// Breaks the text greedily, word by word, at the given font size. A wrapWidth of zero or less
// disables wrapping, leaving only explicit newlines. Empty text gives no lines and zero width and
// height. With advances of 10 and a wrapWidth of 50, "aaa bbb" reaches 40 after the space; "bbb"
// would make 70, so the space is trimmed and the lines are "aaa" and "bbb", each 30 wide.
Text::Layout Text::LayoutAt(int size, float wrapWidth) const {
    const Font& font = activeFont();
    float fs = float(std::max(size, 0));
    Layout out;
    out.size = size;
    out.lineHeight = fs * font.lineHeight() * lineSpacing_;
    bool wrap = horizontalOverflow_ == HorizontalWrapMode::Wrap && wrapWidth > 0;
    std::u32string cps = Characters();
    if (cps.empty()) return out;
    Line line;
    auto adv = [&](char32_t c) { return font.Advance(c) * fs; };
    auto push = [&] {
        out.width = std::max(out.width, line.width);
        out.lines.push_back(std::move(line));
        // The moved-from line must be reset, above all its width, which a move leaves unchanged.
        line = Line{};
    };
    auto trimTrailingSpaces = [&] {
        while (!line.chars.empty() && line.chars.back() == U' ') {
            line.width -= adv(U' ');
            line.chars.pop_back();
        }
    };
    size_t i = 0;
    while (i < cps.size()) {
        char32_t c = cps[i];
        if (c == U'\n') {
            push();
            ++i;
            continue;
        }
        if (c == U' ') {
            float a = adv(c);
            // A space that would overflow becomes the line break itself and is not carried to the
            // next line.
            if (wrap && !line.chars.empty() && line.width + a > wrapWidth + kEps) {
                trimTrailingSpaces();
                push();
            } else {
                line.chars.push_back(c);
                line.width += a;
            }
            ++i;
            continue;
        }
        size_t j = i;
        float wordWidth = 0;
        while (j < cps.size() && cps[j] != U' ' && cps[j] != U'\n') wordWidth += adv(cps[j++]);
        if (wrap && !line.chars.empty() && line.width + wordWidth > wrapWidth + kEps) {
            trimTrailingSpaces();
            push();
        }
        // A word wider than a whole line is split between characters: with advances of 10 and a
        // wrapWidth of 25, "abcde" becomes "ab", "cd", "e". The check for an empty line gives each
        // line at least one character, even one wider than the limit.
        if (wrap && wordWidth > wrapWidth + kEps) {
            for (size_t k = i; k < j; ++k) {
                float a = adv(cps[k]);
                if (!line.chars.empty() && line.width + a > wrapWidth + kEps) push();
                line.chars.push_back(cps[k]);
                line.width += a;
            }
        } else {
            line.chars.append(cps, i, j - i);
            line.width += wordWidth;
        }
        i = j;
    }
    // The last line has no newline to end it. Text ending in a newline therefore gains an empty
    // last line, which counts towards the height.
    push();
    out.height = out.lineHeight * float(out.lines.size());
    return out;
}

bool Text::Fits(const Layout& l, const Rect& r) const {
    if (l.height > r.height + kEps) return false;
    // Width matters only in Overflow mode, since Wrap mode has already broken the lines to the
    // width and shows excess as height.
    if (horizontalOverflow_ == HorizontalWrapMode::Overflow && l.width > r.width + kEps) return false;
    return true;
}

Text::Layout Text::CurrentLayout() const {
    Rect r = GetPixelAdjustedRect();
    Layout l;
    if (bestFit_) {
        int lo = std::min(minSize_, maxSize_), hi = std::max(minSize_, maxSize_);
        int best = lo;
        // Binary search for the largest size that fits, relying on larger sizes needing more room.
        // From 10 to 40 with 30 the largest fit, it tries 25, 33, 29, 31, 30. If nothing fits, the
        // smaller bound is used.
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            if (Fits(LayoutAt(mid, r.width), r)) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        l = LayoutAt(best, r.width);
    } else {
        l = LayoutAt(fontSize_, r.width);
    }
    // Keeps whole lines from the top: a height of 50 with lines of 20 keeps two. The height is
    // updated because vertical alignment uses it.
    if (verticalOverflow_ == VerticalWrapMode::Truncate && l.lineHeight > 0) {
        size_t keep = 0;
        while (keep < l.lines.size() && float(keep + 1) * l.lineHeight <= r.height + kEps) ++keep;
        l.lines.resize(keep);
        l.height = l.lineHeight * float(keep);
    }
    return l;
}

// Zero turns wrapping off, so this is the widest explicit line at fontSize_, even when best fit is
// on.
float Text::preferredWidth() const { return LayoutAt(fontSize_, 0).width; }

float Text::preferredHeight() const {
    float width = horizontalOverflow_ == HorizontalWrapMode::Wrap ? GetPixelAdjustedRect().width : 0;
    return LayoutAt(fontSize_, width).height;
}

int Text::fontSizeUsedForBestFit() const { return bestFit_ ? CurrentLayout().size : fontSize_; }

std::vector<std::string> Text::DisplayedLines() const {
    std::vector<std::string> out;
    for (auto& l : CurrentLayout().lines) out.push_back(EncodeUtf8(l.chars));
    return out;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    Layout l = CurrentLayout();
    if (l.lines.empty()) return;
    Rect r = GetPixelAdjustedRect();
    const Font& font = activeFont();
    float fs = float(l.size);
    // The anchor value is row * 3 + column, so 5 means middle row, right column.
    int col = int(alignment_) % 3, row = int(alignment_) / 3;
    // Y grows upwards. A rectangle from 0 to 100 holding 40 of text in the middle row starts at
    // 70.
    float top = row == 0 ? r.yMax() : row == 1 ? r.yMax() - (r.height - l.height) / 2 : r.yMin() + l.height;
    Color32 c = vertexColor();
    // Line spacing is left out, so it changes the distance between lines but not the quad height.
    float glyphHeight = fs * font.lineHeight();
    for (size_t li = 0; li < l.lines.size(); ++li) {
        const Line& line = l.lines[li];
        float x = col == 0 ? r.xMin() : col == 1 ? r.xMin() + (r.width - line.width) / 2 : r.xMax() - line.width;
        float lineTop = top - l.lineHeight * float(li);
        float y1 = lineTop, y0 = lineTop - glyphHeight;
        for (char32_t ch : line.chars) {
            float a = font.Advance(ch) * fs;
            UIVertex q[4];
            q[0].position = {x, y1};
            q[1].position = {x + a, y1};
            q[2].position = {x + a, y0};
            q[3].position = {x, y0};
            q[0].uv0 = {0, 1, 0, 0};
            q[1].uv0 = {1, 1, 0, 0};
            q[2].uv0 = {1, 0, 0, 0};
            q[3].uv0 = {0, 0, 0, 0};
            for (auto& v : q) {
                v.color = c;
                // The code point travels in uv1.x, while uv0 just spans the quad from 0 to 1.
                v.uv1 = {float(ch), 0, 0, 0};
            }
            vh.AddUIVertexQuad(q);
            x += a;
        }
    }
}

// Absent keys keep their current values. Fields are written directly, bypassing the setters, so
// one SetAllDirty at the end covers them all.
void Text::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    Graphic::Deserialize(f, ctx);
    if (auto it = f.find("text"); it != f.end() && it->is_string()) text_ = it->get<std::string>();
    if (f.contains("font") || f.contains("fontRef")) font_ = UIAssets::FromFields<Font>(f, "font", "fontRef", "Font");
    fontSize_ = f.value("fontSize", fontSize_);
    fontStyle_ = FontStyle(f.value("fontStyle", int(fontStyle_)));
    lineSpacing_ = f.value("lineSpacing", lineSpacing_);
    alignment_ = TextAnchor(f.value("alignment", int(alignment_)));
    horizontalOverflow_ = HorizontalWrapMode(f.value("horizontalOverflow", int(horizontalOverflow_)));
    verticalOverflow_ = VerticalWrapMode(f.value("verticalOverflow", int(verticalOverflow_)));
    supportRichText_ = f.value("richText", supportRichText_);
    bestFit_ = f.value("bestFit", bestFit_);
    minSize_ = f.value("minSize", minSize_);
    maxSize_ = f.value("maxSize", maxSize_);
    SetAllDirty();
}

void Text::Serialize(nlohmann::json& f, const Node* root) const {
    Graphic::Serialize(f, root);
    f["text"] = text_;
    UIAssets::ToFields(f, "font", "fontRef", font_);
    f["fontSize"] = fontSize_;
    f["fontStyle"] = int(fontStyle_);
    f["lineSpacing"] = lineSpacing_;
    f["alignment"] = int(alignment_);
    f["horizontalOverflow"] = int(horizontalOverflow_);
    f["verticalOverflow"] = int(verticalOverflow_);
    f["richText"] = supportRichText_;
    f["bestFit"] = bestFit_;
    f["minSize"] = minSize_;
    f["maxSize"] = maxSize_;
}

} // namespace engine::ui
