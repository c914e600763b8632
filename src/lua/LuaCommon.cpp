/*
 * Gives scripts a set of static helpers that forward to the engine, the bundle loader and the
 * shared Random, with null objects ignored. Seeded numbers come from SubtractiveRandom, a
 * subtractive generator over a ring of 55 values whose constructor fills the ring and whose Next
 * scales one Sample to a range.
 */
#include "lua/LuaCommon.h"

#include <cstdint>
#include <stdexcept>

#include "bundles/AssetBundleLoad.h"
#include "core/Random.h"
#include "engine/Application.h"
#include "engine/Asset.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"

namespace Zentrik::Game {

namespace {
// Sub(x, -kBig) adds this to a negative difference: -3 becomes 2147483644.
constexpr int32_t kBig = 2147483647;
// Signed 32-bit arithmetic that wraps instead of overflowing.
int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
} // namespace

SubtractiveRandom::SubtractiveRandom(int seed) {
    // Seeds 5 and -5 give the same sequence. The unsigned negation also accepts the smallest int,
    // which stays itself.
    int32_t t = seed < 0 ? int32_t(0u - uint32_t(seed)) : seed;
    int32_t mj = Sub(161803398, t);
    table_[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
        // 21 and 55 share no factor, so the slots 1 to 54 are each filled once; slot 0 stays
        // unused. With seed 0, slot 21 gets 1 and slot 42 gets 161803397.
        int ii = (21 * i) % 55;
        table_[ii] = mk;
        mk = Sub(mj, mk);
        if (mk < 0) mk = Sub(mk, -kBig);
        mj = table_[ii];
    }
    for (int pass = 0; pass < 4; ++pass)
        for (int i = 1; i < 56; ++i) {
            table_[i] = Sub(table_[i], table_[1 + (i + 30) % 55]);
            if (table_[i] < 0) table_[i] = Sub(table_[i], -kBig);
        }
    inext_ = 0;
    inextp_ = 31;
}

double SubtractiveRandom::Sample() {
    // Both positions run from 1 to 55 and wrap together, which keeps them 31 slots apart.
    if (++inext_ >= 56) inext_ = 1;
    if (++inextp_ >= 56) inextp_ = 1;
    int32_t r = Sub(table_[inext_], table_[inextp_]);
    if (r < 0) r = Sub(r, -kBig);
    table_[inext_] = r;
    return r * (1.0 / kBig);
}

int SubtractiveRandom::Next(int min, int max) {
    if (min > max) throw std::invalid_argument("GetRandomNum: min (" + std::to_string(min) + ") is greater than max (" +
                                               std::to_string(max) + ")");
    // Unsigned, so the full int range gives 4294967295 without overflow. A width of 0 or 1 returns
    // min without drawing a sample.
    uint32_t d = uint32_t(max) - uint32_t(min);
    if (d <= 1) return min;
    // With min 10, max 20 and a sample of 0.37 this gives 10 + 3 = 13.
    return int(int64_t(min) + int64_t(double(d) * Sample()));
}

void LuaCommon::SetGameID(int gameID) { Bundle::AssetBundleLoad::SetGameID(gameID); }

engine::Node* LuaCommon::NewGameObject(engine::Object* original) {
    if (!original) return nullptr;
    if (auto* tmpl = dynamic_cast<engine::NodeTemplate*>(original)) return engine::Instantiate(*tmpl);
    if (auto* node = dynamic_cast<engine::Node*>(original)) return engine::Clone(*node);
    return nullptr;
}

float LuaCommon::GetNowTime() { return float(engine::Runtime::Get().time.realtimeSinceStartup); }

void LuaCommon::DontDestroyOnLoad(engine::Node* go) {
    if (go) go->KeepAcrossScenes();
}

void LuaCommon::DestroyGameObj(engine::Node* go) {
    if (go) engine::Destroy(go);
}

// Here x and y bound one random factor that scales the whole vector; they are not coordinates.
engine::Vector2 LuaCommon::GetRandomCircle(float x, float y) { return Random::insideUnitCircle() * Random::Range(x, y); }

// A new generator per call makes the result depend on the arguments alone, unlike Range, which
// draws from the shared Random.
int LuaCommon::GetRandomNum(int seed, int min, int max) { return SubtractiveRandom(seed).Next(min, max); }

int LuaCommon::Range(int min, int max) { return Random::Range(min, max); }

bool LuaCommon::IsInstallApp(const std::string& packageAndroidName, const std::string&) {
    // The desktop build has no package manager to ask: on Android identity this is the
    // "any failure gives false" case, and every other platform gives false by rule.
    (void)packageAndroidName;
    return false;
}

} // namespace Zentrik::Game
