#pragma once
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Asset.h"

namespace engine::ui {

// A font asset with a simple metric: every character advances by a fraction of the font size
// (the em), set per character or by default; East Asian wide characters take a full em and
// combining marks and zero-width characters none. Lines are `lineHeight` ems apart.
class Font : public engine::Asset {
public:
    explicit Font(std::string name, float defaultAdvance = 0.5f, float lineHeight = 1.15f)
        : Asset(std::move(name)), defaultAdvance_(defaultAdvance), lineHeight_(lineHeight) {}
    const char* TypeName() const override { return "Font"; }

    float defaultAdvance() const { return defaultAdvance_; }
    float lineHeight() const { return lineHeight_; }
    // Ascent above the baseline, in ems.
    float ascent() const { return ascent_; }
    void SetAscent(float a) { ascent_ = a; }
    void SetAdvance(char32_t c, float em) { advances_[c] = em; }
    // The advance of one character in ems.
    float Advance(char32_t c) const;

    // The built-in font ("Arial"), shared by texts without a font of their own.
    static std::shared_ptr<Font> Default();
    // A font from its metric description (how content ships fonts):
    //   {"advance": 0.5, "lineHeight": 1.15, "ascent": 0.9, "advances": {"W": 0.9, "i": 0.25}}
    // Every member is optional; "advances" keys are single characters (UTF-8).
    // Throws HostError when the description is not an object or a member has the wrong type.
    static std::shared_ptr<Font> FromDescription(std::string name, const nlohmann::json& description);

private:
    float defaultAdvance_;
    float lineHeight_;
    float ascent_ = 0.9f;
    std::map<char32_t, float> advances_;
};

} // namespace engine::ui
