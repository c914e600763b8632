/*
 * Evaluates curves and colour gradients at chosen times and compares the results with values
 * worked out by hand, then checks key editing and JSON round trips. Nothing here needs a runtime
 * or a node, so each test stands alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/HostError.h"
#include "engine/anim/AnimationCurve.h"
#include "engine/anim/Gradient.h"

using namespace engine;

TEST(AnimationCurve, HermiteSegmentsBetweenKeys) {
    struct Case {
        const char* what;
        AnimationCurve curve;
        float t, expected;
    };
    // Keyframe takes time, value, in tangent and out tangent. The steep start lifts the curve to
    // the end value 1 already at half time.
    AnimationCurve overshoot({Keyframe(0, 0, 0, 4), Keyframe(1, 1, 0, 0)});
    // With default wrap modes, times outside the keys take the nearest end value; a single key
    // gives a constant and an empty curve gives 0. The ranged line at 3 is halfway from 2 to 4,
    // hence 15.
    const Case cases[] = {
        {"line start", AnimationCurve::Linear(0, 0, 1, 1), 0.f, 0.f},
        {"line middle", AnimationCurve::Linear(0, 0, 1, 1), 0.3f, 0.3f},
        {"line over a range", AnimationCurve::Linear(2, 10, 4, 20), 3.f, 15.f},
        {"ease middle", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
        {"ease quarter", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},  // 3s^2 - 2s^3
        {"ease end", AnimationCurve::EaseInOut(0, 0, 1, 1), 1.f, 1.f},
        // out tangent 4 at 0: h10 * 4 + h01 at 0.5 = 0.125 * 4 + 0.5
        {"steep start overshoots", overshoot, 0.5f, 1.0f},
        {"clamped before", AnimationCurve::Linear(0, 0, 1, 1), -3.f, 0.f},
        {"clamped after", AnimationCurve::Linear(0, 0, 1, 1), 7.f, 1.f},
        {"one key", AnimationCurve({Keyframe(5, 2)}), 0.f, 2.f},
        {"no keys", AnimationCurve(), 1.f, 0.f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.t), c.expected, 1e-5f) << c.what;
}

TEST(AnimationCurve, WrapModesStepsAndKeyEditing) {
    // Rises by 0.5 per second over a lap of 2 s. Time 2.5 loops to 0.5 and gives 0.25; time -3
    // mirrors to 3, then folds back at 2 to 1 and gives 0.5.
    AnimationCurve c = AnimationCurve::Linear(0, 0, 2, 1);
    c.postWrapMode = WrapMode::Loop;
    c.preWrapMode = WrapMode::PingPong;
    EXPECT_NEAR(c.Evaluate(2.5f), 0.25f, 1e-5f);   // loop: 0.5 into the next lap
    EXPECT_NEAR(c.Evaluate(-0.5f), 0.25f, 1e-5f);  // ping-pong mirrors: 0.5
    EXPECT_NEAR(c.Evaluate(-3.f), 0.5f, 1e-5f);    // back at 1 after the mirror

    float inf = std::numeric_limits<float>::infinity();
    // An infinite tangent turns the segment into a step: the left value holds until the next key's
    // time is reached.
    AnimationCurve step({Keyframe(0, 1, 0, inf), Keyframe(1, 5, inf, 0)});
    EXPECT_EQ(step.Evaluate(0.99f), 1.f);
    EXPECT_EQ(step.Evaluate(1.f), 5.f);

    AnimationCurve e;
    EXPECT_EQ(e.AddKey(1, 10), 0);
    EXPECT_EQ(e.AddKey(0, 0), 0);  // sorted in front
    // AddKey returns the index of the new key, or -1 when that time is already taken.
    EXPECT_EQ(e.AddKey(1, 99), -1);
    // The moved key passes the one at time 1, so it lands at index 1 and the other becomes index
    // 0.
    EXPECT_EQ(e.MoveKey(0, Keyframe(2, 20)), 1);
    EXPECT_EQ(e.keys()[0].time, 1.f);
    e.RemoveKey(0);
    EXPECT_EQ(e.length(), 1);
}

TEST(AnimationCurve, FromJsonRoundTrip) {
    // Keys may be arrays of four numbers or objects that leave fields out.
    auto doc = nlohmann::json::parse(R"({"keys": [[0, 0, 0, 2], {"time": 1, "value": 1, "inTangent": 0}],
                                         "postWrapMode": "PingPong"})");
    AnimationCurve c = AnimationCurve::FromJson(doc);
    EXPECT_EQ(c.length(), 2);
    EXPECT_EQ(c.postWrapMode, WrapMode::PingPong);
    AnimationCurve back = AnimationCurve::FromJson(c.ToJson());
    // 1.4 lies past the last key, so it also checks that the wrap mode survived.
    for (float t : {0.1f, 0.5f, 1.4f}) EXPECT_EQ(back.Evaluate(t), c.Evaluate(t));
    EXPECT_THROW(AnimationCurve::FromJson(nlohmann::json::parse(R"({"keys": [[1]]})")), HostError);
    EXPECT_THROW(AnimationCurve::FromJson(nlohmann::json::parse(R"({"keys": [], "postWrapMode": "Bounce"})")), HostError);
}

TEST(Gradient, BlendsColourAndAlphaKeysAndFixedModeSteps) {
    Gradient plain;
    // Without keys the gradient is white everywhere.
    EXPECT_EQ(plain.Evaluate(0.3f), Color::White());
    // Black at 0 to white at 1, alpha from 1 down to 0.5 at 0.5 and held after.
    Gradient g({{Color::Black(), 0}, {Color::White(), 1}}, {{1, 0}, {0.5f, 0.5f}});
    struct Case {
        float t;
        Color expected;
    };
    for (Case c : {Case{0, {0, 0, 0, 1}}, Case{0.25f, {0.25f, 0.25f, 0.25f, 0.75f}}, Case{0.5f, {0.5f, 0.5f, 0.5f, 0.5f}},
                   Case{0.75f, {0.75f, 0.75f, 0.75f, 0.5f}}, Case{-1, {0, 0, 0, 1}}, Case{2, {1, 1, 1, 0.5f}}}) {
        Color v = g.Evaluate(c.t);
        // The expected colours are greys, so red stands in for the other channels.
        EXPECT_NEAR(v.r, c.expected.r, 1e-6f) << c.t;
        EXPECT_NEAR(v.a, c.expected.a, 1e-6f) << c.t;
    }
    g.mode = GradientMode::Fixed;
    // Fixed mode does not blend: 0.25 already takes white from the key at 1, while 0 falls on the
    // black key itself.
    EXPECT_EQ(g.Evaluate(0.25f).r, 1.f);  // the key at or after 0.25
    EXPECT_EQ(g.Evaluate(0.f).r, 0.f);
    Gradient back = Gradient::FromJson(g.ToJson());
    EXPECT_EQ(back.mode, GradientMode::Fixed);
    EXPECT_EQ(back.colorKeys().size(), 2u);
}
