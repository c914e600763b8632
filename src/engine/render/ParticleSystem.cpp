/*
 * Simulates particles as a list of remaining lifetimes, with no positions or drawing. Frame
 * updates, Simulate() and prewarming all pass through Advance(), which cuts the time into steps
 * that end no later than the cycle does, and in each step ages the old particles before adding new
 * ones. Restart() resets the clock, the emission counters and the random generator for a new run.
 * The pause flag holds back only the frame update, so Simulate() can still move a paused system
 * on.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/render/JsonFields.h"

namespace engine {

ParticleBurst ParticleSystem::EmissionModule::GetBurst(int index) const {
    if (index < 0 || index >= burstCount())
        throw HostError("burst index " + std::to_string(index) + " out of range (" + std::to_string(burstCount()) + " bursts)");
    return bursts_[size_t(index)];
}

void ParticleSystem::EmissionModule::SetBurst(int index, ParticleBurst b) {
    if (index < 0 || index >= burstCount())
        throw HostError("burst index " + std::to_string(index) + " out of range (" + std::to_string(burstCount()) + " bursts)");
    bursts_[size_t(index)] = b;
}

template <class F>
void ParticleSystem::ForEach(bool withChildren, F&& f) {
    if (!withChildren) {
        f(*this);
        return;
    }
    for (ParticleSystem* ps : node()->GetComponentsInChildren<ParticleSystem>(true)) f(*ps);
}

// Leaves particles_ alone, so particles that outlived a Stop() go on ageing beside the new ones.
// Callers that want an empty start clear the list first.
void ParticleSystem::Restart() {
    playing_ = true;
    paused_ = false;
    emitting_ = true;
    time_ = 0;
    delayLeft_ = std::max(0.f, main.startDelay);
    rateAccumulator_ = 0;
    totalEmitted_ = 0;
    burstCyclesDone_.assign(emission.GetBursts().size(), 0);
    // Reseeding makes the burst chances fall the same way in each run with the same seed.
    rng_.seed(randomSeed);
    // Runs one whole cycle at once and skips the delay. With duration 5, rate 10 and lifetime 5
    // the system starts with 50 live particles, the oldest having 0.1 s left.
    if (main.prewarm && main.loop) {
        delayLeft_ = 0;
        Advance(main.duration);
    }
}

void ParticleSystem::Play(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) {
        // Resuming keeps the cycle time and the counters; a Restart() here would begin the run
        // again.
        if (ps.paused_) {
            ps.paused_ = false;
            return;
        }
        if (!ps.playing_) ps.Restart();
    });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForEach(withChildren, [behavior](ParticleSystem& ps) {
        ps.playing_ = false;
        ps.paused_ = false;
        ps.emitting_ = false;
        ps.time_ = 0;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ps.particles_.clear();
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) {
        if (ps.playing_ || !ps.particles_.empty()) ps.paused_ = true;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) { ps.particles_.clear(); });
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
    ForEach(withChildren, [t, restart](ParticleSystem& ps) {
        if (restart) {
            // Clearing has to come before Restart(), which may already add prewarmed particles.
            ps.particles_.clear();
            ps.Restart();
        } else if (!ps.playing_) {
            ps.Restart();
        }
        // The time is taken as it is, without main.simulationSpeed, which only Update() applies.
        ps.Advance(std::max(0.f, t));
        ps.paused_ = true;  // a simulated system holds still until played
    });
}

void ParticleSystem::Emit(int count) { EmitAt(count, 0); }

void ParticleSystem::EmitAt(int count, float age) {
    for (int i = 0; i < count; ++i) {
        // At the limit the remaining particles are dropped, not kept for later.
        if (int(particles_.size()) >= main.maxParticles) return;
        float life = main.startLifetime - age;
        if (life <= 0) continue;  // born and died within the step
        particles_.push_back(life);
        ++totalEmitted_;
    }
}

void ParticleSystem::AgeParticles(float dt) {
    for (float& p : particles_) p -= dt;
    // The small tolerance stops rounding from keeping a particle alive for one more step.
    std::erase_if(particles_, [](float p) { return p <= 1e-6f; });
}

void ParticleSystem::Advance(float dt) {
    if (dt <= 0) return;
    // Particles from before still age during the delay, and only the rest of dt reaches emission.
    // With 0.1 s of delay left and a dt of 0.3, 0.2 s go on to the loop.
    if (delayLeft_ > 0) {
        float d = std::min(delayLeft_, dt);
        delayLeft_ -= d;
        AgeParticles(d);
        dt -= d;
        if (dt <= 0) return;
    }
    // A duration of zero or less would give steps that use up no time.
    float duration = std::max(main.duration, 1e-4f);
    int guard = 0;
    while (dt > 1e-7f && guard++ < 100000) {
        if (!emitting_) {
            AgeParticles(dt);
            break;
        }
        // The step ends at the end of the cycle at the latest; taking the step from dt itself
        // leaves no rounding residue to loop on.
        float step = std::max(0.f, std::min(dt, duration - time_));
        float stepEnd = time_ + step;
        // Ageing must come before emission: new particles are added with their age within this
        // step already taken off, and would otherwise lose it twice.
        AgeParticles(step);
        if (emission.enabled) {
            // Rate: particles spread evenly over the step; each is aged by the time since its birth.
            rateAccumulator_ += std::max(0.f, emission.rateOverTime) * step;
            // The fraction is carried over. At rate 10 and steps of 0.016 s the sum grows by 0.16,
            // so the seventh step reaches 1.12, emits one particle and keeps 0.12.
            int n = int(std::floor(rateAccumulator_ + 1e-5f));
            rateAccumulator_ -= float(n);
            for (int i = 0; i < n; ++i) EmitAt(1, step * float(n - 1 - i) / float(std::max(n, 1)));
            // Bursts whose time falls in this step.
            const auto& bursts = emission.GetBursts();
            // The burst list can change during a run; bursts added at the end start with no
            // repeats fired.
            if (burstCyclesDone_.size() != bursts.size()) burstCyclesDone_.resize(bursts.size(), 0);
            for (size_t b = 0; b < bursts.size(); ++b) {
                const ParticleBurst& br = bursts[b];
                // Loops because one long step can hold several repeats. With time 1 and interval
                // 0.5, a step from 0 to 2 fires at 1, 1.5 and 2, if cycleCount and the duration
                // allow.
                while (true) {
                    int done = burstCyclesDone_[b];
                    if (br.cycleCount > 0 && done >= br.cycleCount) break;
                    float at = br.time + float(done) * std::max(br.repeatInterval, 1e-4f);
                    if (at >= duration || at > stepEnd + 1e-6f) break;
                    // Counted before the chance is drawn, so a burst that fails its draw still
                    // uses up the repeat and the loop moves on.
                    burstCyclesDone_[b] = done + 1;
                    if (br.probability >= 1.f || std::uniform_real_distribution<float>(0, 1)(rng_) < br.probability)
                        EmitAt(br.count, std::max(0.f, stepEnd - at));
                }
            }
        }
        dt -= step;
        time_ = stepEnd;
        if (time_ >= duration - 1e-6f) {
            if (main.loop) {
                time_ = 0;
                std::fill(burstCyclesDone_.begin(), burstCyclesDone_.end(), 0);
            } else {
                time_ = duration;
                emitting_ = false;
            }
        }
    }
    // Stays playing until the last particle is gone, which may be many calls after emission ended.
    if (playing_ && !emitting_ && !main.loop && particles_.empty()) playing_ = false;
}

void ParticleSystem::Update() {
    if (paused_) return;
    if (!playing_ && particles_.empty()) return;
    const Time& t = Runtime::Get().time;
    float dt = (main.useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime) * main.simulationSpeed;
    Advance(dt);
}

void ParticleSystem::OnEnable() {
    if (main.playOnAwake) {
        particles_.clear();
        // Play() restarts only a system that is not playing.
        playing_ = false;
        Play(false);
    }
}

void ParticleSystem::OnDisable() {
    playing_ = paused_ = emitting_ = false;
    particles_.clear();
}

void ParticleSystem::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    if (auto* m = fields::Find(f, "main")) {
        fields::Read(*m, "duration", main.duration);
        fields::Read(*m, "loop", main.loop);
        fields::Read(*m, "prewarm", main.prewarm);
        fields::Read(*m, "startDelay", main.startDelay);
        fields::Read(*m, "startLifetime", main.startLifetime);
        fields::Read(*m, "startSpeed", main.startSpeed);
        fields::Read(*m, "startSize", main.startSize);
        fields::Read(*m, "startColor", main.startColor);
        fields::Read(*m, "simulationSpeed", main.simulationSpeed);
        fields::Read(*m, "useUnscaledTime", main.useUnscaledTime);
        fields::Read(*m, "playOnAwake", main.playOnAwake);
        fields::Read(*m, "maxParticles", main.maxParticles);
        // Only 0 to 2 are values of the enum; for any other number the current mode stays.
        int sm = int(main.scalingMode);
        fields::Read(*m, "scalingMode", sm);
        if (sm >= 0 && sm <= 2) main.scalingMode = ParticleSystemScalingMode(sm);
    }
    if (auto* e = fields::Find(f, "emission")) {
        fields::Read(*e, "enabled", emission.enabled);
        fields::Read(*e, "rateOverTime", emission.rateOverTime);
        if (auto* bs = fields::Find(*e, "bursts")) {
            // The new list replaces the old one as a whole, and only once each entry has been
            // read.
            std::vector<ParticleBurst> list;
            for (auto& b : *bs) {
                ParticleBurst pb;
                fields::Read(b, "time", pb.time);
                fields::Read(b, "count", pb.count);
                fields::Read(b, "cycleCount", pb.cycleCount);
                fields::Read(b, "repeatInterval", pb.repeatInterval);
                fields::Read(b, "probability", pb.probability);
                list.push_back(pb);
            }
            emission.SetBursts(std::move(list));
        }
    }
    // Takes effect at the next Restart(), where the generator is seeded.
    fields::Read(f, "randomSeed", randomSeed);
}

void ParticleSystem::Serialize(nlohmann::json& f, const Node*) const {
    f["main"] = {{"duration", main.duration}, {"loop", main.loop}, {"prewarm", main.prewarm},
                 {"startDelay", main.startDelay}, {"startLifetime", main.startLifetime}, {"startSpeed", main.startSpeed},
                 {"startSize", main.startSize}, {"startColor", fields::Json(main.startColor)},
                 {"simulationSpeed", main.simulationSpeed}, {"useUnscaledTime", main.useUnscaledTime},
                 {"playOnAwake", main.playOnAwake}, {"maxParticles", main.maxParticles},
                 {"scalingMode", int(main.scalingMode)}};
    // An explicit array, so that no bursts are written as [] and not as null.
    auto bursts = nlohmann::json::array();
    for (auto& b : emission.GetBursts())
        bursts.push_back({{"time", b.time}, {"count", b.count}, {"cycleCount", b.cycleCount},
                          {"repeatInterval", b.repeatInterval}, {"probability", b.probability}});
    f["emission"] = {{"enabled", emission.enabled}, {"rateOverTime", emission.rateOverTime}, {"bursts", bursts}};
    f["randomSeed"] = randomSeed;
}

} // namespace engine
