#pragma once
#include <string>

#include "core/Callbacks.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "lua/LuaManager.h"

namespace engine {
class Node;
}

namespace Zentrik::Game {

// Static helpers for scripts: values by dotted path, nodes, times, random numbers.
class LuaCommon {
public:
    // Script-visible; the host never reads or writes it.
    static inline int GameID = -1;

    // The value at dotted path `tag` of the global table ("ScenesType.LoginScenes").
    template <class T>
    static T GetLuaValue(const std::string& tag) {
        return LuaManager::Instance()->Env().GetPath(tag).template As<T>();
    }
    // Hands the id to AssetBundleLoad.SetGameID (GameID is not touched).
    static void SetGameID(int gameID);
    // A copy of a node template (or of a node); none when the copy is not a scene node.
    static engine::Node* NewGameObject(engine::Object* original);
    // Real seconds since the app started (not scaled).
    static float GetNowTime();
    static void DontDestroyOnLoad(engine::Node* go);
    static void DestroyGameObj(engine::Node* go);
    // A random point inside the unit circle times a random float between x and y.
    static engine::Vector2 GetRandomCircle(float x, float y);
    // The first draw in [min, max) of a fresh subtractive generator seeded with `seed`: the same
    // arguments give the same number on every device. min greater than max is an argument error
    // (std::invalid_argument).
    static int GetRandomNum(int seed, int min, int max);
    // The shared generator's integer draw, min inclusive, max exclusive.
    static int Range(int min, int max);
    // On Android: the system knows a launch intent for the package. False on every other
    // platform and on any failure.
    static bool IsInstallApp(const std::string& packageAndroidName, const std::string& packageIOSName);
};

// A plain pair for scripts: a host callback and a script function.
struct LuaCallBackData {
    CompleteDelegate ResCall;
    luabind::LuaFunction LuaCall;
};

// Knuth's subtractive generator (seeded table of 55, lags 24 and 55), all arithmetic on signed
// 32-bit integers. GetRandomNum takes its first draw.
class SubtractiveRandom {
public:
    explicit SubtractiveRandom(int seed);
    // The next sample in [0, 1).
    double Sample();
    // min + truncated (max - min) * Sample(); throws std::invalid_argument when min > max.
    int Next(int min, int max);

private:
    int inext_ = 0, inextp_ = 31;
    int table_[56] = {};
};

} // namespace Zentrik::Game
