#pragma once
#include <cstdint>
#include <random>

#include "engine/Math.h"

// The shared pseudo-random generator of the host and its scripts (main thread only).
class Random {
public:
    // Restarts the sequence from `seed`.
    static void InitState(int seed);
    // A float in [0, 1].
    static float value();
    // A float in [min, max] (the bounds may come in either order).
    static float Range(float min, float max);
    // An integer in [min, max); min when they are equal; (max, min] when min is greater.
    static int Range(int min, int max);
    // A uniformly random point inside (or on) the unit circle.
    static engine::Vector2 insideUnitCircle();

private:
    static std::mt19937& Engine();
};
