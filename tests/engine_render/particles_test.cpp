#include <gtest/gtest.h>

#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/render/ParticleSystem.h"

using namespace engine;

namespace {
class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        Runtime::Get().time.fixedDeltaTime = 1.f;
    }
    // A system that emits only by bursts.
    ParticleSystem* Make(bool loop, float duration, float lifetime, std::vector<ParticleBurst> bursts) {
        Node* n = Node::Create("fx");
        n->SetActive(false);
        auto* ps = n->AddComponent<ParticleSystem>();
        ps->main.loop = loop;
        ps->main.duration = duration;
        ps->main.startLifetime = lifetime;
        ps->emission.rateOverTime = 0;
        ps->emission.SetBursts(std::move(bursts));
        n->SetActive(true);  // plays on awake
        return ps;
    }
    void Run(int frames, float dt = 0.1f) { Runtime::Get().RunFrames(frames, dt); }
};
} // namespace

TEST_F(Particles, BurstsEmitAtTheirTimesAndParticlesDieAfterTheirLifetime) {
    ParticleSystem* ps = Make(false, 2.f, 1.f, {{0.f, 10}, {1.0f, 5}});
    EXPECT_TRUE(ps->isPlaying());
    Run(1);  // t = 0.1
    EXPECT_EQ(ps->particleCount(), 10);
    Run(10);  // t = 1.1: the first burst has died, the second is alive
    EXPECT_EQ(ps->particleCount(), 5);
    EXPECT_EQ(ps->totalEmitted(), 15);
    Run(8);  // t = 1.9: still within the duration
    EXPECT_EQ(ps->particleCount(), 5);
    EXPECT_TRUE(ps->isPlaying());
    Run(2);  // past the duration, the last burst dead: stopped by itself
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->isStopped());
    EXPECT_EQ(ps->totalEmitted(), 15);
}

TEST_F(Particles, LoopingRepeatsBurstsEveryCycleAndSpeedScalesTime) {
    ParticleSystem* ps = Make(true, 1.f, 0.5f, {{0.25f, 3, 2, 0.5f}});  // at 0.25 and 0.75 of each cycle
    ps->main.simulationSpeed = 2.f;
    Run(10);  // 1 s of game time = 2 s of simulation = two cycles
    EXPECT_EQ(ps->totalEmitted(), 12);
    EXPECT_TRUE(ps->isPlaying());

    // Editing a burst takes effect on the next cycle.
    ParticleBurst b = ps->emission.GetBurst(0);
    b.count = 1;
    ps->emission.SetBurst(0, b);
    EXPECT_EQ(ps->emission.GetBurst(0).count, 1);
    EXPECT_EQ(ps->emission.burstCount(), 1);
    EXPECT_THROW(ps->emission.GetBurst(1), HostError);
    EXPECT_THROW(ps->emission.SetBurst(-1, b), HostError);
}

TEST_F(Particles, RateStopPauseAndClear) {
    Node* n = Node::Create("fx");
    auto* ps = n->AddComponent<ParticleSystem>();  // plays at once: 10 per second, 5 s lifetime
    Run(10);
    EXPECT_EQ(ps->particleCount(), 10);
    ps->Pause();
    EXPECT_TRUE(ps->isPaused());
    EXPECT_FALSE(ps->isPlaying());
    Run(10);
    EXPECT_EQ(ps->particleCount(), 10);
    ps->Play();  // resumes
    Run(5);
    EXPECT_EQ(ps->particleCount(), 15);
    ps->Stop();  // stops emitting; the particles live on
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(ps->isEmitting());
    Run(5);
    EXPECT_EQ(ps->particleCount(), 15);
    EXPECT_TRUE(ps->IsAlive());
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());

    // Game time scaled to zero freezes it; the particle cap holds.
    ps->main.maxParticles = 12;
    ps->Play();
    Runtime::Get().time.timeScale = 0;
    Run(10);
    EXPECT_EQ(ps->particleCount(), 0);
    Runtime::Get().time.timeScale = 1;
    Run(20);
    EXPECT_EQ(ps->particleCount(), 12);
}

TEST_F(Particles, PlayAndStopReachChildSystems) {
    Node* root = Node::Create("fx");
    Node* child = Node::Create("sparks", root);
    auto* a = root->AddComponent<ParticleSystem>();
    auto* b = child->AddComponent<ParticleSystem>();
    a->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_FALSE(b->isPlaying());
    a->Play();
    EXPECT_TRUE(b->isPlaying());
    a->Stop(false);
    EXPECT_TRUE(b->isPlaying());
    EXPECT_FALSE(a->isPlaying());
}
