/*
 * Evaluates a colour over a parameter t from two independent key lists, one for RGB and one for
 * alpha, and converts both to and from JSON. Keys given through the constructors or FromJson pass
 * through SetKeys, which sorts them by time. Evaluate depends on that order, because Locate finds
 * the keys around t by binary search.
 */
#include "engine/anim/Gradient.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/HostError.h"

namespace engine {

Gradient::Gradient() : Gradient({{Color::White(), 0}, {Color::White(), 1}}, {{1, 0}, {1, 1}}) {}

Gradient::Gradient(std::vector<GradientColorKey> c, std::vector<GradientAlphaKey> a) { SetKeys(std::move(c), std::move(a)); }

void Gradient::SetKeys(std::vector<GradientColorKey> c, std::vector<GradientAlphaKey> a) {
    // A stable sort keeps keys of equal time in the order given, so two keys at 0.5 make a hard
    // step: t = 0.5 yields the first, and anything just above starts from the second.
    std::stable_sort(c.begin(), c.end(), [](const auto& x, const auto& y) { return x.time < y.time; });
    std::stable_sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.time < y.time; });
    colorKeys_ = std::move(c);
    alphaKeys_ = std::move(a);
}

namespace {
// Index of the first key at or after t, and the interpolation factor from the key before it.
template <class K>
bool Locate(const std::vector<K>& keys, float t, size_t& hi, float& f) {
    if (keys.empty()) return false;
    // With keys at 0.2 and 0.6, t = 0.3 gives hi = 1 and f = 0.1 / 0.4 = 0.25.
    hi = size_t(std::lower_bound(keys.begin(), keys.end(), t, [](const K& k, float v) { return k.time < v; }) - keys.begin());
    if (hi == 0) {
        f = 1;
        return true;
    }
    // Past the last key its value holds, just as the first key's does before it; f = 1 stops
    // Evaluate from blending.
    if (hi == keys.size()) {
        hi = keys.size() - 1;
        f = 1;
        return true;
    }
    float span = keys[hi].time - keys[hi - 1].time;
    f = span > 0 ? (t - keys[hi - 1].time) / span : 1.f;
    return true;
}
} // namespace

Color Gradient::Evaluate(float t) const {
    // A channel whose key list is empty keeps its value from white.
    Color out = Color::White();
    size_t hi;
    float f;
    if (Locate(colorKeys_, t, hi, f)) {
        Color c = colorKeys_[hi].color;
        // In Fixed mode the key at or after t applies unblended, so each key's colour covers the
        // stretch leading up to it.
        if (mode == GradientMode::Blend && hi > 0 && f < 1) {
            Color p = colorKeys_[hi - 1].color;
            c = p + (c - p) * f;
        }
        out.r = c.r;
        out.g = c.g;
        out.b = c.b;
    }
    if (Locate(alphaKeys_, t, hi, f)) {
        float a = alphaKeys_[hi].alpha;
        if (mode == GradientMode::Blend && hi > 0 && f < 1) a = alphaKeys_[hi - 1].alpha + (a - alphaKeys_[hi - 1].alpha) * f;
        out.a = a;
    }
    return out;
}

Gradient Gradient::FromJson(const nlohmann::json& doc) {
    if (!doc.is_object()) throw HostError("a gradient must be an object");
    std::vector<GradientColorKey> c;
    std::vector<GradientAlphaKey> a;
    if (auto it = doc.find("colorKeys"); it != doc.end())
        for (auto& k : *it) {
            auto col = k.at("color");
            if (!col.is_array() || col.size() < 3) throw HostError("a gradient colour needs three numbers");
            // The alpha of 1 is a filler, since Evaluate takes only r, g and b from colour keys.
            c.push_back({Color{col[0].get<float>(), col[1].get<float>(), col[2].get<float>(), 1}, k.value("time", 0.f)});
        }
    if (auto it = doc.find("alphaKeys"); it != doc.end())
        for (auto& k : *it) a.push_back({k.value("alpha", 1.f), k.value("time", 0.f)});
    Gradient g(std::move(c), std::move(a));
    std::string mode = doc.value("mode", std::string("Blend"));
    if (mode == "Fixed") g.mode = GradientMode::Fixed;
    else if (mode != "Blend") throw HostError("unknown gradient mode \"" + mode + "\"");
    return g;
}

nlohmann::json Gradient::ToJson() const {
    auto c = nlohmann::json::array();
    for (auto& k : colorKeys_) c.push_back({{"color", {k.color.r, k.color.g, k.color.b}}, {"time", k.time}});
    auto a = nlohmann::json::array();
    for (auto& k : alphaKeys_) a.push_back({{"alpha", k.alpha}, {"time", k.time}});
    return {{"colorKeys", c}, {"alphaKeys", a}, {"mode", mode == GradientMode::Fixed ? "Fixed" : "Blend"}};
}

} // namespace engine
