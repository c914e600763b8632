#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// A burst of the emission module: `count` particles at `time` seconds into each cycle of the
// system, repeated `cycleCount` times (0: every `repeatInterval` for the rest of the cycle),
// each time with the chance `probability`.
struct ParticleBurst {
    float time = 0;
    int count = 30;
    int cycleCount = 1;
    float repeatInterval = 0.01f;
    float probability = 1.f;
    bool operator==(const ParticleBurst&) const = default;
};

enum class ParticleSystemScalingMode { Hierarchy = 0, Local = 1, Shape = 2 };
enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

// A particle system, simulated headless: particles are emitted by rate and bursts, live for
// their start lifetime in game time (scaled by the simulation speed) and are counted.
//
// States: playing (emitting until the duration ends, or for ever when looping), paused, and
// stopped. After Stop() the particles alive keep ageing until they die; isPlaying is false at once.
// A non-looping system stays playing after its duration until its last particle has died.
class ParticleSystem : public Component {
public:
    struct MainModule {
        float duration = 5.f;
        bool loop = true;
        bool prewarm = false;
        float startDelay = 0.f;
        float startLifetime = 5.f;
        float startSpeed = 5.f;
        float startSize = 1.f;
        Color startColor = Color::White();
        float simulationSpeed = 1.f;
        bool useUnscaledTime = false;
        bool playOnAwake = true;
        int maxParticles = 1000;
        ParticleSystemScalingMode scalingMode = ParticleSystemScalingMode::Local;
    };

    class EmissionModule {
    public:
        bool enabled = true;
        float rateOverTime = 10.f;
        int burstCount() const { return int(bursts_.size()); }
        // Throws HostError for an index outside 0..burstCount-1.
        ParticleBurst GetBurst(int index) const;
        void SetBurst(int index, ParticleBurst b);
        const std::vector<ParticleBurst>& GetBursts() const { return bursts_; }
        void SetBursts(std::vector<ParticleBurst> b) { bursts_ = std::move(b); }
        void SetBurstCount(int n) { bursts_.resize(size_t(std::max(0, n))); }

    private:
        std::vector<ParticleBurst> bursts_;
    };

    const char* TypeName() const override { return "ParticleSystem"; }

    MainModule main;
    EmissionModule emission;
    uint32_t randomSeed = 0;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Advances the simulation by `t` seconds at once (from the start when `restart`).
    void Simulate(float t, bool withChildren = true, bool restart = true);
    // Emits `count` particles now.
    void Emit(int count);

    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isEmitting() const { return emitting_ && !paused_; }
    bool isStopped() const { return !playing_ && !paused_ && particles_.empty(); }
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    int particleCount() const { return int(particles_.size()); }
    // Seconds into the current cycle.
    float time() const { return time_; }
    // Particles emitted since the last Play from the start (bursts and rate).
    int64_t totalEmitted() const { return totalEmitted_; }

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    template <class F>
    void ForEach(bool withChildren, F&& f);
    void Restart();
    void Advance(float dt);
    void EmitAt(int count, float age);
    void AgeParticles(float dt);

    bool playing_ = false;
    bool paused_ = false;
    bool emitting_ = false;
    float time_ = 0;
    float delayLeft_ = 0;
    float rateAccumulator_ = 0;
    int64_t totalEmitted_ = 0;
    std::vector<int> burstCyclesDone_;  // per burst, repeats fired in the current cycle
    std::vector<float> particles_;      // remaining lifetime of each live particle
    std::mt19937 rng_;
};

} // namespace engine
