#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Asset.h"

namespace engine {

class SceneLoader;

// A scene load in progress. progress rises over the frames the load takes and stops at 0.9
// until the scene may be activated (allowSceneActivation); activation replaces the active scene
// at the end of a frame, after which progress is 1 and isDone is true.
class AsyncOperation {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation() const { return allow_; }
    void SetAllowSceneActivation(bool allow) { allow_ = allow; }
    int priority = 0;
    const std::string& sceneName() const { return sceneName_; }
    // Called once when the operation is done (at once if it already is).
    void OnCompleted(std::function<void(AsyncOperation&)> fn);

private:
    friend class SceneLoader;
    std::string requested_;
    std::string sceneName_;
    std::shared_ptr<SceneAsset> asset_;
    float progress_ = 0;
    int framesLoaded_ = 0;
    int framesNeeded_ = 1;
    bool allow_ = true;
    bool done_ = false;
    std::vector<std::function<void(AsyncOperation&)>> completed_;
};

// Loads scenes. A scene is a scene asset {"name": ..., "roots": [nodes]} found by name in the
// scene sources (the bundle loader registers one) and then in the built-in resources.
// Activation destroys the nodes of the active scene (nodes kept across scenes survive), makes a
// new active scene with the scene's name and instantiates its roots.
//
// Loads are driven by an end-of-frame hook: each frame every pending load moves on by one frame;
// then the oldest pending load is activated if it is ready and allowed. Loads activate in the
// order they were started, so one held back holds back the ones after it.
class SceneLoader {
public:
    using SceneSource = std::function<std::shared_ptr<SceneAsset>(const std::string&)>;

    // Starts loading; throws HostError when no source has the scene or its document is not one.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    // Loads the scene in full at the end of the current frame.
    static std::shared_ptr<AsyncOperation> LoadScene(const std::string& name);

    // The source asked first (replaces the one set before; null removes it).
    static void SetSceneSource(SceneSource source);
    // More sources, asked after the one set by SetSceneSource, in the order they were added.
    static int AddSceneSource(SceneSource source);
    static void RemoveSceneSource(int id);
    // The scene asset of that name from the sources, then the built-in resources; null if none.
    static std::shared_ptr<SceneAsset> FindScene(const std::string& name);

    static std::string ActiveSceneName();
    // Called with the scene's name after each activation.
    static int AddSceneLoadedListener(std::function<void(const std::string&)> fn);
    static void RemoveSceneLoadedListener(int id);

    // Frames a load takes before it is ready (at least 1).
    static inline int loadFrames = 5;
    static size_t PendingCount();
    // Drops pending loads, sources and listeners (tests). Runtime::Reset alone drops the pending
    // loads (they could never finish) but keeps sources and listeners.
    static void Reset();

private:
    static void EnsureHook();
    static void EndOfFrame();
    static void Activate(AsyncOperation& op);
};

} // namespace engine
