/*
 * Every draw comes from one generator, seeded from the random device on first use, so InitState
 * makes the whole later sequence repeatable and each call advances the state that the others read.
 */
#include "core/Random.h"

#include <cmath>

std::mt19937& Random::Engine() {
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}

void Random::InitState(int seed) { Engine().seed(static_cast<uint32_t>(seed)); }

// The upper bound is the next float above 1, so the half-open distribution can return 1 itself.
float Random::value() { return std::uniform_real_distribution<float>(0.f, std::nextafter(1.f, 2.f))(Engine()); }

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
    if (min == max) return min;
    if (min < max) return int(std::uniform_int_distribution<int64_t>(min, int64_t(max) - 1)(Engine()));
    return int(std::uniform_int_distribution<int64_t>(int64_t(max) + 1, min)(Engine()));
}

engine::Vector2 Random::insideUnitCircle() {
    // Area-uniform: radius as the square root of a uniform draw.
    float angle = value() * 2.f * engine::kPi;
    float r = std::sqrt(value());
    return {r * std::cos(angle), r * std::sin(angle)};
}
