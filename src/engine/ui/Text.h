#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace engine::ui {

// A text label. Characters are laid out with the font's per-character metric at fontSize:
// lines wrap at spaces (or inside words longer than a line) when horizontalOverflow is Wrap, and
// lines below the rectangle are cut when verticalOverflow is Truncate. With best fit the largest
// size from resizeTextMinSize to resizeTextMaxSize at which the whole text fits is used. The mesh
// has one quad per character (line breaks excepted), corners upper left, upper right, lower
// right, lower left.
class Text : public Graphic, public LayoutElementSource {
public:
    enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
    enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };
    enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
    const char* TypeName() const override { return "Text"; }

    // The displayed text. Subclasses that show looked-up texts override these.
    virtual std::string text() const { return text_; }
    virtual void SetText(const std::string& value);

    const std::shared_ptr<Font>& font() const { return font_; }
    void SetFont(std::shared_ptr<Font> f);
    int fontSize() const { return fontSize_; }
    void SetFontSize(int s);
    FontStyle fontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle s);
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float v);
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor a);
    HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
    void SetHorizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
    void SetVerticalOverflow(VerticalWrapMode m);
    bool supportRichText() const { return supportRichText_; }
    void SetSupportRichText(bool v);
    bool resizeTextForBestFit() const { return bestFit_; }
    void SetResizeTextForBestFit(bool v);
    int resizeTextMinSize() const { return minSize_; }
    void SetResizeTextMinSize(int v);
    int resizeTextMaxSize() const { return maxSize_; }
    void SetResizeTextMaxSize(int v);

    // Size of the whole text at fontSize: width without wrapping, height wrapped to the
    // rectangle's width (when wrapping).
    float preferredWidth() const override;
    float preferredHeight() const override;
    float minWidth() const override { return 0; }
    float minHeight() const override { return 0; }
    float flexibleWidth() const override { return -1; }
    float flexibleHeight() const override { return -1; }
    // The size the text is drawn at (fontSize, or the best-fit result).
    int fontSizeUsedForBestFit() const;
    // The drawn lines, after wrapping and truncation (UTF-8).
    std::vector<std::string> DisplayedLines() const;

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    struct Line {
        std::u32string chars;
        float width = 0;
    };
    struct Layout {
        std::vector<Line> lines;
        int size = 0;
        float lineHeight = 0;
        float width = 0;   // widest line
        float height = 0;  // all lines
    };
    const Font& activeFont() const;
    std::u32string Characters() const;
    Layout LayoutAt(int size, float wrapWidth) const;
    Layout CurrentLayout() const;
    bool Fits(const Layout& l, const Rect& r) const;

    std::string text_;
    std::shared_ptr<Font> font_;
    int fontSize_ = 14;
    FontStyle fontStyle_ = FontStyle::Normal;
    float lineSpacing_ = 1.f;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
    bool supportRichText_ = true;
    bool bestFit_ = false;
    int minSize_ = 10;
    int maxSize_ = 40;
};

} // namespace engine::ui
