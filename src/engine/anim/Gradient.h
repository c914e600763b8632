#pragma once
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Math.h"

namespace engine {

struct GradientColorKey {
    Color color = Color::White();
    float time = 0;
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};

enum class GradientMode { Blend = 0, Fixed = 1 };

// A colour gradient over times 0 to 1: colour keys give red, green and blue, alpha keys give
// alpha. Blend interpolates linearly between neighbouring keys; Fixed takes the first key at or
// after the time. Before the first key and after the last the end keys hold. A new gradient is
// opaque white throughout.
class Gradient {
public:
    Gradient();
    Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);

    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }
    GradientMode mode = GradientMode::Blend;

    Color Evaluate(float time) const;

    // {"colorKeys": [{"color": [r,g,b], "time": 0}], "alphaKeys": [{"alpha": 1, "time": 0}],
    //  "mode": "Blend"}
    static Gradient FromJson(const nlohmann::json& doc);
    nlohmann::json ToJson() const;

private:
    std::vector<GradientColorKey> colorKeys_;
    std::vector<GradientAlphaKey> alphaKeys_;
};

} // namespace engine
