/*
 * Pins down how tweens run over time on scene nodes: their values per frame, looping, replacement,
 * stopping, callbacks and the curves that shape them. Begin puts a tween on a node, the runtime's
 * frames advance it, and the tests read either the node's own state or the values a float tween
 * reports to the fixture. Frames last a quarter second unless a test says otherwise, so a
 * one-second linear tween passes 0.25, 0.5, 0.75 and 1. The runtime, curve cache and content
 * loader are shared statics, which is why the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "bundles/AssetBundleLoad.h"
#include "engine/Log.h"
#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "tween/Tweens.h"

using engine::Node;
using engine::Runtime;
using engine::Vector3;

namespace {

// Gives each test an empty runtime with one bare node, plus helpers that step frames and record a
// float tween's output.
class TweenTest : public ::testing::Test {
protected:
    // Also called inside a test to start over between cases; `node` then points to a new node and
    // older component pointers must not be used.
    void SetUp() override {
        Runtime::Reset();
        BaseTween::ClearCurveCache();
        Bundle::AssetBundleLoad::ResetForTests();
        Bundle::AssetBundleLoad::Instance().SetEditorModelLoadResourcesDelegate(nullptr);
        engine::Log::ClearHistory();
        node = Node::Create("target");
    }
    void TearDown() override {
        // A test's delegate captures that test's locals by reference, so it must not stay
        // installed once the test has returned.
        Bundle::AssetBundleLoad::Instance().SetEditorModelLoadResourcesDelegate(nullptr);
        BaseTween::ClearCurveCache();
        Runtime::Reset();
    }
    // (Frames are at most a third of a second long: the engine caps longer ones.)
    static void Frame(float dt = 0.25f) { Runtime::Get().Frame(dt); }
    // Runs frames of `dt`, recording what the float tween reports in each.
    std::vector<float> Values(int frames, float dt = 0.25f) {
        // Clearing first means the result covers just these frames, though the tween itself
        // carries on from where it was.
        seen.clear();
        for (int i = 0; i < frames; ++i) Frame(dt);
        return seen;
    }
    // The callback captures the fixture, so it is usable for as long as the test object exists.
    TweenFloat::SetFloatCallBackDelegate Record() {
        return [this](float v) { seen.push_back(v); };
    }
    Node* node = nullptr;
    std::vector<float> seen;
};

// Needs a CanvasGroup on the node. The target starts without one, so call this after
// TweenAlpha::Begin, which leaves one there.
float Alpha(Node* n) { return n->GetComponent<engine::ui::CanvasGroup>()->alpha(); }

void ExpectValues(const std::vector<float>& got, const std::vector<float>& want) {
    // ASSERT leaves this helper but not the calling test. It keeps the loop from indexing past the
    // shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << "frame " << i;
}

} // namespace

TEST_F(TweenTest, OnceTweenEndsExactlyAtItsTargetAndCallsBackOnce) {
    int finished = 0;
    TweenAlpha* t = TweenAlpha::Begin(node, 0.f, 1.f, 1.f, TweenType::Line, [&] { ++finished; });
    EXPECT_FLOAT_EQ(Alpha(node), 0.f);  // the start value at once
    EXPECT_TRUE(BaseTween::IsPlaying(node));
    // Linear from 0 to 1 over one second, so the alpha equals the elapsed time.
    for (float want : {0.3f, 0.6f, 0.9f}) {
        Frame(0.3f);
        EXPECT_NEAR(Alpha(node), want, 1e-4f);
        EXPECT_EQ(finished, 0);
    }
    Frame(0.3f);  // 1.2 s: clamped to the duration, so the curve is read at exactly 1
    EXPECT_FLOAT_EQ(Alpha(node), 1.f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(t->IsRun);
    EXPECT_FALSE(t->enabled());
    // Progress goes back to 0 at the end, so it can't be used to tell a finished tween from one
    // that has not begun; IsRun can.
    EXPECT_FLOAT_EQ(t->ProgressValue, 0.f);
    EXPECT_FALSE(BaseTween::IsPlaying(node));
    // Further frames show that the finished tween neither calls back again nor moves the alpha.
    Frame();
    Frame();
    EXPECT_EQ(finished, 1);
    EXPECT_FLOAT_EQ(Alpha(node), 1.f);
}

TEST_F(TweenTest, LoopKinds) {
    struct Case {
        TweenLoopType loop;
        std::vector<float> values;
    };
    // Ten frames are 2.5 s of a one-second tween. At 1.25 s Loop has wrapped to 0.25 and reports
    // 2.5, so 0 never appears, while PingPong has turned round and reads 0.75, reporting 7.5. Its
    // 0 comes at 2 s.
    const Case cases[] = {
        {TweenLoopType::Once, {2.5f, 5.f, 7.5f, 10.f}},
        // Back to the beginning after the end.
        {TweenLoopType::Loop, {2.5f, 5.f, 7.5f, 10.f, 2.5f, 5.f, 7.5f, 10.f, 2.5f, 5.f}},
        // The end value, then backwards to the start and forwards again.
        {TweenLoopType::PingPong, {2.5f, 5.f, 7.5f, 10.f, 7.5f, 5.f, 2.5f, 0.f, 2.5f, 5.f}},
    };
    for (const Case& c : cases) {
        // Loop and PingPong do not end by themselves, so each case needs a new node and runtime.
        SetUp();
        int finished = 0;
        TweenFloat::Begin(node, 0.f, 10.f, 1.f, "Line", c.loop, Record(), [&] { ++finished; });
        ExpectValues(Values(10), c.values);
        EXPECT_EQ(finished, c.loop == TweenLoopType::Once ? 1 : 0) << int(c.loop);
        EXPECT_EQ(BaseTween::IsPlaying(node), c.loop != TweenLoopType::Once);
    }
}

TEST_F(TweenTest, StartingAgainReplacesTheRunningTweenOfThatKind) {
    int first = 0, second = 0;
    TweenAlpha* a = TweenAlpha::Begin(node, 0.f, 1.f, 1.f, TweenType::Line, [&] { ++first; });
    Frame();
    // The second Begin reuses the component and drops the first callback without calling it. With
    // a duration of 0.5 s, one frame is half the way, hence the 0.5 below.
    TweenAlpha* b = TweenAlpha::Begin(node, 1.f, 0.f, 0.5f, TweenType::Line, [&] { ++second; });
    EXPECT_EQ(a, b);
    EXPECT_EQ(node->GetComponents<TweenAlpha>().size(), 1u);
    EXPECT_FLOAT_EQ(Alpha(node), 1.f);
    Frame();
    EXPECT_NEAR(Alpha(node), 0.5f, 1e-4f);
    // Six more frames run well past the end, giving the replaced callback ample time to fire if it
    // were still held.
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FLOAT_EQ(Alpha(node), 0.f);

    // A tween of another kind on the same node runs beside it.
    TweenScale::Begin(node, Vector3(2, 2, 2), 1.f);
    // The alpha was left at 0, yet this overload starts from 1: halfway from 1 to 0.5 is the 0.75
    // expected below. The scale tween does start from the node's current 1, reaching 1.5 halfway
    // to 2.
    TweenAlpha::Begin(node, 0.5f, 1.f);
    Frame();
    Frame();
    EXPECT_NEAR(node->transform().localScale().x, 1.5f, 1e-4f);
    EXPECT_NEAR(Alpha(node), 0.75f, 1e-4f);
}

TEST_F(TweenTest, TweensFreezeWhileTimeIsScaledToZero) {
    int finished = 0;
    // Set before Begin, so the very first frame already has a zero time step.
    Runtime::Get().time.timeScale = 0;
    TweenFloat::Begin(node, 0.f, 10.f, 1.f, Record(), [&] { ++finished; });
    ExpectValues(Values(3), {0.f, 0.f, 0.f});  // a first frame without elapsed time does not end it
    EXPECT_TRUE(BaseTween::IsPlaying(node));
    Runtime::Get().time.timeScale = 1;
    // The frozen frames added nothing to the elapsed time, so the values begin at 2.5 as for a
    // fresh tween.
    ExpectValues(Values(2), {2.5f, 5.f});
    Runtime::Get().time.timeScale = 0;
    ExpectValues(Values(4), {5.f, 5.f, 5.f, 5.f});
    // Half the duration is used up; one frame at double speed adds 0.25 x 2 = 0.5 s and completes
    // it.
    Runtime::Get().time.timeScale = 2;
    ExpectValues(Values(1), {10.f});
    EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, StopAndDisablingEndATweenWithoutItsCallback) {
    int finished = 0;
    TweenPosition* t = TweenPosition::Begin(node, Vector3(0, 0, 0), Vector3(4, 0, 0), 1.f, "Line", TweenLoopType::Once,
                                            [&] { ++finished; });
    Frame();
    // One frame has moved the node a quarter of the way to 4, and it stays at x = 1 after the
    // stop.
    TweenPosition::Stop(node);
    EXPECT_FALSE(t->IsRun);
    EXPECT_FALSE(t->enabled());
    EXPECT_TRUE(static_cast<bool>(t->FinishCallBack));  // kept, not called
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_NEAR(node->transform().localPosition().x, 1.f, 1e-4f);
    EXPECT_EQ(finished, 0);
    TweenAlpha::Stop(node);  // no tween of that kind: nothing happens
    TweenAlpha::Stop(nullptr);

    // Deactivating the node stops it; activating it again does not resume it.
    TweenPosition::Begin(node, Vector3(0, 0, 0), Vector3(4, 0, 0), 1.f, "Line", TweenLoopType::Once, [&] { ++finished; });
    // `t` is still valid here because the second Begin took over the same component.
    Frame();
    node->SetActive(false);
    EXPECT_FALSE(t->IsRun);
    node->SetActive(true);
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(BaseTween::IsPlaying(node));
}

TEST_F(TweenTest, FinishCallbackMayStartTheNextTweenOnTheSameNode) {
    std::vector<std::string> calls;
    // The callback restarts the very component that is calling it. The ending tween must therefore
    // do its own cleanup before the call, or it would switch off the new run.
    TweenScale::Begin(node, Vector3(1, 1, 1), Vector3(2, 2, 2), 0.5f, "Line", TweenLoopType::Once, [&] {
        calls.push_back("grown");
        TweenScale::Begin(node, Vector3(2, 2, 2), Vector3(1, 1, 1), 0.5f, "Line", TweenLoopType::Once,
                          [&] { calls.push_back("shrunk"); });
    });
    // Two frames finish the 0.5 s growth. The new tween has been set up but has not advanced, so
    // the scale is still 2.
    for (int i = 0; i < 2; ++i) Frame();
    EXPECT_EQ(calls, std::vector<std::string>({"grown"}));
    EXPECT_TRUE(BaseTween::IsPlaying(node));
    EXPECT_FLOAT_EQ(node->transform().localScale().x, 2.f);
    // Two frames are enough to shrink back; the third shows that nothing follows.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(calls, std::vector<std::string>({"grown", "shrunk"}));
    EXPECT_FLOAT_EQ(node->transform().localScale().x, 1.f);
}

TEST_F(TweenTest, AlphaAndScaleJumpAtOncePositionAndRotationMoveFromTheNextFrame) {
    node->transform().SetLocalScale(Vector3(5, 5, 5));
    TweenScale::Begin(node, Vector3(1, 1, 1), Vector3(3, 3, 3), 1.f, TweenType::Line);
    EXPECT_FLOAT_EQ(node->transform().localScale().y, 1.f);

    // The mover starts away from the tween's start position, so a jump at Begin would show as 0
    // instead of 9.
    Node* mover = Node::Create("mover");
    mover->transform().SetLocalPosition(Vector3(9, 9, 9));
    TweenPosition::Begin(mover, Vector3(0, 0, 0), Vector3(4, 0, 0), 1.f, TweenType::Line);
    TweenRotation::Begin(mover, Vector3(0, 0, 0), Vector3(0, 90, 0), 1.f, TweenType::Line);
    EXPECT_FLOAT_EQ(mover->transform().localPosition().x, 9.f);
    EXPECT_NEAR(mover->transform().localEulerAngles().y, 0.f, 1e-3f);
    Frame();
    Frame();
    EXPECT_NEAR(node->transform().localScale().y, 2.f, 1e-4f);
    EXPECT_NEAR(mover->transform().localPosition().x, 2.f, 1e-4f);
    EXPECT_NEAR(mover->transform().localPosition().y, 0.f, 1e-4f);
    EXPECT_NEAR(mover->transform().localEulerAngles().y, 45.f, 1e-2f);
    Frame();
    Frame();
    EXPECT_NEAR(mover->transform().localEulerAngles().y, 90.f, 1e-2f);
}

TEST_F(TweenTest, BeginOverloadsTakeTheirDefaultsFromTheNodeNow) {
    Node* parent = Node::Create("parent");
    parent->transform().SetPosition(Vector3(10, 0, 0));
    Node* child = Node::Create("child", parent);
    // The parent's offset keeps the two spaces apart: the child is at local x = 1 but world x =
    // 11.
    child->transform().SetLocalPosition(Vector3(1, 0, 0));

    // Local start, local move.
    TweenPosition* t = TweenPosition::Begin(child, Vector3(3, 0, 0), 1.f, TweenCallbackDelegate());
    EXPECT_FLOAT_EQ(t->FromPosition.x, 1.f);
    EXPECT_TRUE(t->isLocal);
    EXPECT_EQ(t->CurveInUse()->GetName(), "TweenAnimationData_Line");
    // Without a start position but with a space: the world position is the start.
    t = TweenPosition::Begin(child, Vector3(20, 0, 0), 1.f, TweenCallbackDelegate(), false);
    EXPECT_FLOAT_EQ(t->FromPosition.x, 11.f);
    EXPECT_FALSE(t->isLocal);
    EXPECT_EQ(t->CurveInUse()->GetName(), "TweenAnimationData_EasyInOut");
    // The target is in world space: 20 less the parent's 10 leaves a local x of 10.
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_NEAR(child->transform().position().x, 20.f, 1e-4f);
    EXPECT_NEAR(child->transform().localPosition().x, 10.f, 1e-4f);
    // The default curve depends on the overload: Line with a callback alone, EasyInOut with a
    // space as well, and EasyIn with neither.
    t = TweenPosition::Begin(child, Vector3(0, 0, 0), 1.f);
    EXPECT_EQ(t->CurveInUse()->GetName(), "TweenAnimationData_EasyIn");

    TweenAlpha* a = TweenAlpha::Begin(child, 0.25f, 1.f);
    // Here the two numbers are target and duration. The start is 1, and it is applied at once.
    EXPECT_FLOAT_EQ(a->FromAlphaValue, 1.f);
    EXPECT_FLOAT_EQ(Alpha(child), 1.f);

    child->transform().SetLocalEulerAngles(Vector3(0, 30, 0));
    TweenRotation* r = TweenRotation::Begin(child, Vector3(0, 60, 0), 1.f);
    EXPECT_NEAR(r->FromRotator.EulerAngles().y, 30.f, 1e-3f);
    child->transform().SetLocalScale(Vector3(2, 2, 2));
    TweenScale* s = TweenScale::Begin(child, Vector3(4, 4, 4), 1.f);
    EXPECT_FLOAT_EQ(s->FromScale.x, 2.f);

    // Starting a tween without a node throws, whereas asking whether one is playing accepts null
    // and answers false.
    EXPECT_THROW(TweenAlpha::Begin(nullptr, 1.f, 1.f), engine::HostError);
    EXPECT_FALSE(BaseTween::IsPlaying(nullptr));
    EXPECT_FALSE(BaseTween::IsPlaying(Node::Create("bare")));
}

TEST_F(TweenTest, ZeroDurationAppliesTheEndValueInItsFirstFrame) {
    int finished = 0;
    TweenFloat::Begin(node, 3.f, 7.f, 0.f, Record(), [&] { ++finished; });
    // Two frames run but one value arrives: the end value, with no report of the start value 3.
    // Contrast a positive duration with no elapsed time, which keeps the tween running.
    ExpectValues(Values(2), {7.f});
    EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, BuiltInCurvesHaveTheShapesTheirNamesSay) {
    struct Case {
        const char* name;
        float at25, at50, at75;
    };
    // The expected numbers follow t² for EasyIn, 1 - (1 - t)² for EasyOut and 3t² - 2t³ for
    // EasyInOut. At t = 0.25 these give 0.0625, 0.4375 and 0.1875 - 0.03125 = 0.15625.
    const Case cases[] = {
        {"Line", 0.25f, 0.5f, 0.75f},
        {"EasyIn", 0.0625f, 0.25f, 0.5625f},
        {"EasyOut", 0.4375f, 0.75f, 0.9375f},
        {"EasyInOut", 0.15625f, 0.5f, 0.84375f},
        {"NoSuchCurve", 0.25f, 0.5f, 0.75f},  // any other name: a straight line
    };
    for (const Case& c : cases) {
        // BuiltIn takes the full asset name, while Begin takes the short one and the prefix is
        // added on the way.
        auto curve = TweenAnimationCuveData::BuiltIn(std::string("TweenAnimationData_") + c.name);
        EXPECT_NEAR(curve->GetValueByProgress(0), 0.f, 1e-5f) << c.name;
        EXPECT_NEAR(curve->GetValueByProgress(0.25f), c.at25, 1e-4f) << c.name;
        EXPECT_NEAR(curve->GetValueByProgress(0.5f), c.at50, 1e-4f) << c.name;
        EXPECT_NEAR(curve->GetValueByProgress(0.75f), c.at75, 1e-4f) << c.name;
        EXPECT_NEAR(curve->GetValueByProgress(1), 1.f, 1e-5f) << c.name;
    }
    // The overshooting ones go past 1 on the way and end at 1.
    for (const char* name : {"OutBack", "ScaleBack"}) {
        auto curve = TweenAnimationCuveData::BuiltIn(std::string("TweenAnimationData_") + name);
        float peak = 0;
        // Samples 101 points to find the highest value, since the peak lies somewhere between the
        // ends.
        for (int i = 0; i <= 100; ++i) peak = std::max(peak, curve->GetValueByProgress(i / 100.f));
        EXPECT_GT(peak, 1.05f) << name;
        EXPECT_LT(peak, 1.25f) << name;
        EXPECT_NEAR(curve->GetValueByProgress(1), 1.f, 1e-5f) << name;
    }
    auto back = TweenAnimationCuveData::BuiltIn("TweenAnimationData_OutBack");
    // The curve is 1 + 2.70158(t - 1)³ + 1.70158(t - 1)². At t = 0.5 the cube is -0.125 and the
    // square 0.25, giving about 1.0877.
    EXPECT_NEAR(back->GetValueByProgress(0.5f), 1 + 2.70158f * -0.125f + 1.70158f * 0.25f, 1e-4f);
}

TEST_F(TweenTest, CurvesComeFromTheContentOnceAndMissingOnesFallBackWithOneWarning) {
    std::vector<std::string> lookups;
    // Stands in for the content loader and logs each path asked for, so the length of `lookups`
    // shows when a cache was used. Returning null means there is no such asset.
    Bundle::AssetBundleLoad::Instance().SetEditorModelLoadResourcesDelegate(
        [&](const std::string& path) -> std::shared_ptr<engine::Asset> {
            lookups.push_back(path);
            std::string lower;
            // The cast matters because tolower is undefined for negative char values. Lowercasing
            // lets the suffix tests below ignore the path's case.
            for (char ch : path) lower += char(std::tolower(static_cast<unsigned char>(ch)));
            auto asset = [](std::string json) {
                return std::make_shared<engine::RawAsset>("curve", "asset", engine::Bytes(json.begin(), json.end()));
            };
            // A curve that doubles its input, in both accepted forms, and a broken one.
            if (lower.ends_with("tweenanimationdata_double"))
                return asset(R"({"kind": "TweenAnimationCuveData", "mAnimationCurve": {"keys": [[0, 0, 2, 2], [1, 2, 2, 2]]}})");
            if (lower.ends_with("tweenanimationdata_easyin"))
                return asset(R"({"kind": "AnimationCurve", "keys": [[0, 0, 1, 1], [1, 1, 1, 1]]})");
            if (lower.ends_with("tweenanimationdata_broken")) return asset(R"({"kind": "Texture"})");
            return nullptr;
        });

    TweenFloat* t = TweenFloat::Begin(node, 0.f, 10.f, 1.f, "Double", TweenLoopType::Once, Record(), nullptr);
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_NE(lookups[0].find("TweenAnimationData_Double"), std::string::npos) << lookups[0];
    // The curve returns twice its input: progress 0.25 gives 0.5 and so 5, and progress 0.5
    // already gives 10.
    ExpectValues(Values(2), {5.f, 10.f});
    TweenFloat::Begin(node, 0.f, 10.f, 1.f, "Double", TweenLoopType::Once, Record(), nullptr);
    EXPECT_EQ(lookups.size(), 1u);  // the curve in use: no lookup at all
    TweenFloat::Begin(node, 0.f, 10.f, 1.f, "EasyIn", TweenLoopType::Once, Record(), nullptr);
    // At progress 0.25 the built-in ease would give 0.625, so 2.5 proves that content takes
    // precedence over a built-in curve of the same name.
    ExpectValues(Values(1), {2.5f});  // the content's straight line, not the built-in ease
    // EasyIn has replaced Double as the curve in use, so this Begin has to find Double again, and
    // does so without a new lookup.
    TweenFloat::Begin(node, 0.f, 10.f, 1.f, "Double", TweenLoopType::Once, Record(), nullptr);
    EXPECT_EQ(lookups.size(), 2u);  // from the cache
    EXPECT_FALSE(engine::Log::HistoryContains("is not in the content"));

    // Repeating both names shows that a failure is looked up and warned about once per name, not
    // once per Begin.
    for (int i = 0; i < 3; ++i) {
        TweenFloat::Begin(node, 0.f, 10.f, 1.f, "Missing", TweenLoopType::Once, Record(), nullptr);
        TweenFloat::Begin(node, 0.f, 10.f, 1.f, "Broken", TweenLoopType::Once, Record(), nullptr);
    }
    EXPECT_EQ(lookups.size(), 4u);  // failures are cached too
    EXPECT_TRUE(BaseTween::TweenAnimDataDic.contains("TweenAnimationData_Missing"));
    // Indexing the map would insert a null entry for an unknown key, so the contains check above
    // has to come first to prove that the failure was stored.
    EXPECT_EQ(BaseTween::TweenAnimDataDic["TweenAnimationData_Missing"], nullptr);
    EXPECT_EQ(t->mTweenData, nullptr);
    int warnings = 0;
    for (const auto& e : engine::Log::History())
        if (e.message.find("is not in the content") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(engine::Log::HistoryContains("not a valid curve"));
    // The last Begin asked for Broken, so these values come from its fallback.
    ExpectValues(Values(2), {2.5f, 5.f});  // the built-in straight line
}
