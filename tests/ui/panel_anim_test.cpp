// Panel show and hide animation: no animation, scripted kinds, the panel's animator.
#include "UiFixture.h"

#include "engine/HostError.h"

namespace {

class PanelAnim : public UiHost {};

// Entry 10 has kind 0 both ways and the node has no animator, so nothing is left to wait for and
// both callbacks have run when the calls return.
TEST_F(PanelAnim, WithoutKindOrAnimatorShowAndHideFinishInsideTheCall) {
    BasePanel* p = MakePanel("Plain");
    p->ShowPanel(std::nullopt);
    int shown = 0, hidden = 0;
    BasePanel* reported = nullptr;
    p->TweenShowPanel(Entry(10), [&] { ++shown; });
    EXPECT_EQ(shown, 1);
    p->ClosePanel([&](BasePanel* b) { ++hidden; reported = b; });
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(reported, p);
    EXPECT_FALSE(p->node()->activeSelf());
    // The template lists just the panel component, so this one was added on the way, and the panel
    // refers to that same instance. Its show animation stays null because kind 0 resolves to none.
    auto* anim = p->node()->GetComponent<UIPanelTweenAnimComponent>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(p->mUIPanelTweenAnimComponent.get(), anim);
    EXPECT_EQ(anim->mTweenShowPanelAnim.get(), nullptr);
}

TEST_F(PanelAnim, ScriptedKindFinishesWhenTheScriptCallsBack) {
    BasePanel* p = MakePanel("Slide");
    p->ShowPanel(std::nullopt);
    int shown = 0;
    // Drops what ShowPanel recorded, so the next Take holds the animation's calls alone.
    Take();
    p->TweenShowPanel(Entry(11), [&] { ++shown; });
    EXPECT_EQ(Take(), (Calls{"TweenGo Slide"}));
    EXPECT_EQ(shown, 0);
    // "Awake" of the kind got the animation component, which reaches the panel's node.
    EXPECT_EQ(Eval<std::string>("SlideComp.gameObject.name"), "Slide");
    Run("finishSlide()");
    EXPECT_EQ(shown, 1);
    // The script's own completion function runs when the animation ends, not when the show starts.
    EXPECT_EQ(Take(), (Calls{"ShowDone 0"}));
    Run("finishSlide()");  // a second call runs the completion again
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(Take(), (Calls{"ShowDone 0"}));

    int hidden = 0;
    p->ClosePanel([&](BasePanel*) { ++hidden; });
    // Events are removed before the hide animation starts, so a panel that is still visible no
    // longer listens.
    EXPECT_EQ(Take(), (Calls{"RemoveUIEvent 0", "TweenGo Fade"}));
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(p->node()->activeSelf());  // closing: hidden flag set, node still active
    EXPECT_FALSE(p->IsShow);
    Run("finishFade()");
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(p->node()->activeSelf());
}

// The kinds are resolved on the first animated show and stay with the node. Entry 11 gives Slide
// and Fade; entry 12 asks for the reverse, yet Slide still shows and Fade still hides.
TEST_F(PanelAnim, OneShowAndOneHideKindPerNodeWhateverTheEntry) {
    BasePanel* p = MakePanel("Shared");
    p->ShowPanel(std::nullopt);
    p->TweenShowPanel(Entry(11), {});  // show: Slide
    Run("finishSlide()");
    p->ClosePanel({});                  // hide: Fade
    Run("finishFade()");
    p->ShowPanel(std::nullopt);
    Take();
    p->TweenShowPanel(Entry(12), {});  // the entry names Fade for show; the resolved Slide stays
    EXPECT_EQ(Take(), (Calls{"TweenGo Slide"}));
    p->ClosePanel({});
    EXPECT_EQ(Take(), (Calls{"RemoveUIEvent 0", "TweenGo Fade"}));
    // Two shows and two closes leave one component of each base type, so the resolved ones were
    // reused and not added again.
    EXPECT_EQ(p->node()->GetComponents<BasePanelTweenShowAnimType>().size(), 1u);
    EXPECT_EQ(p->node()->GetComponents<BasePanelTweenHideAnimType>().size(), 1u);
}

TEST_F(PanelAnim, AnimatorPlaysAndWaitsForTheFinishEvent) {
    BasePanel* p = MakePanel("Animated", true);
    auto* animator = p->node()->GetComponent<engine::Animator>();
    ASSERT_NE(animator, nullptr);
    // Stopped on purpose: finding speed 1 after the show proves that the show set it.
    animator->speed = 0.f;
    p->ShowPanel(std::nullopt);
    int shown = 0, hidden = 0;
    p->TweenShowPanel(Entry(10), [&] { ++shown; });
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(animator->GetBool("Show"));
    EXPECT_EQ(animator->speed, 1.f);
    // The controller has no layers and so no clip to end; the test sends the finish message
    // itself.
    engine::Messages::Send(*p->node(), "OnAnimationFinish");
    EXPECT_EQ(shown, 1);

    p->ClosePanel([&](BasePanel*) { ++hidden; });
    EXPECT_FALSE(animator->GetBool("Show"));
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(p->node()->activeSelf());
    // The same message ends a show or a hide. The counts tell them apart: hidden becomes 1 while
    // shown stays 1, so the show's callback is not run again.
    engine::Messages::Send(*p->node(), "OnAnimationFinish");
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(p->node()->activeSelf());
}

// Calls the animation component directly with an empty callback. Even with an animator present,
// the "Show" parameter stays false and no finish callback is stored.
TEST_F(PanelAnim, AnimationCallbackWithoutFinishStepPlaysNothing) {
    BasePanel* p = MakePanel("Quiet", true);
    auto* anim = p->node()->AddComponent<UIPanelTweenAnimComponent>();
    anim->TweenShowPanel(Entry(10), {});
    EXPECT_FALSE(p->node()->GetComponent<engine::Animator>()->GetBool("Show"));
    EXPECT_FALSE(anim->FinishCallBack);
}

// Entry 13 fails because kind 99 is not in the table, entry 14 because its module has no TweenGo.
// Neither failure runs the completion, so shown stays 0.
TEST_F(PanelAnim, UnknownKindAndScriptWithoutTweenGoAreErrors) {
    BasePanel* p = MakePanel("Bad");
    p->ShowPanel(std::nullopt);
    int shown = 0;
    EXPECT_THROW(p->TweenShowPanel(Entry(13), [&] { ++shown; }), engine::HostError);
    EXPECT_THROW(p->TweenShowPanel(Entry(14), [&] { ++shown; }), engine::HostError);
    EXPECT_EQ(shown, 0);
}

TEST_F(PanelAnim, PanelDestroyedBeforeItsHideEndsStillReportsTheEnd) {
    BasePanel* p = MakePanel("Gone");
    p->ShowPanel(std::nullopt);
    p->TweenShowPanel(Entry(11), {});
    int hidden = 0;
    // Starts as the panel, so the null checked at the end must have come from the callback.
    BasePanel* reported = p;
    p->ClosePanel([&](BasePanel* b) { ++hidden; reported = b; });
    // Fade is pending here and its Lua callback outlives the node. Finishing it must still call
    // back once, with null in place of the panel, so that a caller counting finished hides is not
    // left waiting.
    engine::DestroyImmediate(p->node());
    Run("finishFade()");
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(reported, nullptr);
}

} // namespace
