/*
 * Finds scenes by name, queues their loads and activates them from an end-of-frame hook.
 * LoadSceneAsync checks the document and queues an operation; EndOfFrame advances the queued
 * operations and activates at most the front one per call. Activate swaps the active scene, builds
 * the roots, then tells the operation's own callbacks and after them the global listeners.
 * Sources, listeners, queue and hook share one static state, which Reset clears.
 */
#include "engine/scenes/SceneLoader.h"

#include <algorithm>

#include "engine/BuiltInResources.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Template.h"

namespace engine {

namespace {
struct State {
    SceneLoader::SceneSource primary;
    std::vector<std::pair<int, SceneLoader::SceneSource>> sources;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> listeners;
    std::vector<std::shared_ptr<AsyncOperation>> pending;
    int nextId = 1;
    int hookId = 0;
    bool inHook = false;
    // Held by the registered hook: it expires when the runtime drops its hooks (Runtime::Reset).
    std::weak_ptr<int> hookToken;
};
State& S() {
    static State s;
    return s;
}

std::string LastSegment(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> fn) {
    if (!fn) return;
    // On a finished operation the callback runs inside this call, and its exceptions reach the
    // caller; queued callbacks have theirs caught in Activate.
    if (done_) fn(*this);
    else completed_.push_back(std::move(fn));
}

void SceneLoader::SetSceneSource(SceneSource source) { S().primary = std::move(source); }

int SceneLoader::AddSceneSource(SceneSource source) {
    int id = S().nextId++;
    S().sources.emplace_back(id, std::move(source));
    return id;
}

void SceneLoader::RemoveSceneSource(int id) {
    std::erase_if(S().sources, [id](const auto& p) { return p.first == id; });
}

std::shared_ptr<SceneAsset> SceneLoader::FindScene(const std::string& name) {
    // The primary source wins, then the added sources in the order they were added, and the
    // built-in resources come last.
    if (S().primary)
        if (auto a = S().primary(name)) return a;
    // The loop runs over a copy, so a source may add or remove sources while it is being asked.
    auto sources = S().sources;
    for (auto& [id, src] : sources)
        if (src)
            if (auto a = src(name)) return a;
    return BuiltInResources::LoadScene(name);
}

std::string SceneLoader::ActiveSceneName() { return Runtime::Get().ActiveScene().name(); }

int SceneLoader::AddSceneLoadedListener(std::function<void(const std::string&)> fn) {
    int id = S().nextId++;
    S().listeners.emplace_back(id, std::move(fn));
    return id;
}

void SceneLoader::RemoveSceneLoadedListener(int id) {
    std::erase_if(S().listeners, [id](const auto& p) { return p.first == id; });
}

size_t SceneLoader::PendingCount() { return S().pending.size(); }

void SceneLoader::Reset() {
    State& s = S();
    // While the hook is running it is left registered. Clearing the state empties hookToken, so
    // that old hook no longer matches and does nothing if it is called again.
    if (!s.hookToken.expired() && !s.inHook) Runtime::Get().RemoveHook(s.hookId);
    s = State{};
}

void SceneLoader::EnsureHook() {
    State& s = S();
    if (!s.hookToken.expired()) return;
    // No hook (first load, or the runtime was reset and dropped it): loads still pending belong to
    // the old runtime and can never finish, so they are dropped.
    s.pending.clear();
    // After this function returns, the hook's capture is the only lasting owner of the token, so
    // the weak pointer expires exactly when the hook is destroyed.
    auto token = std::make_shared<int>(0);
    s.hookToken = token;
    s.hookId = Runtime::Get().AddEndOfFrameHook([token] {
        if (S().hookToken.lock() == token) SceneLoader::EndOfFrame();  // a hook left over from before Reset does nothing
    });
}

std::shared_ptr<AsyncOperation> SceneLoader::LoadSceneAsync(const std::string& name) {
    auto asset = FindScene(name);
    // Every check throws before the operation is queued, so a failed request leaves the pending
    // loads as they were.
    if (!asset) throw HostError("scene \"" + name + "\" was not found in the open bundles or the built-in resources");
    const auto& doc = asset->doc();
    if (!doc.is_object()) throw HostError("scene \"" + name + "\" is not a scene document");
    if (auto it = doc.find("roots"); it != doc.end() && !it->is_array())
        throw HostError("scene \"" + name + "\": \"roots\" must be an array of nodes");
    auto op = std::shared_ptr<AsyncOperation>(new AsyncOperation());
    op->requested_ = name;
    auto n = doc.find("name");
    // A non-empty "name" string in the document wins. Otherwise the last part of the requested
    // path is used: "levels/Forest" becomes "Forest".
    op->sceneName_ = n != doc.end() && n->is_string() && !n->get<std::string>().empty() ? n->get<std::string>() : LastSegment(name);
    op->asset_ = asset;
    op->framesNeeded_ = std::max(1, loadFrames);
    // This must come before the push, because it clears the queue when it has to register a new
    // hook.
    EnsureHook();
    S().pending.push_back(op);
    return op;
}

std::shared_ptr<AsyncOperation> SceneLoader::LoadScene(const std::string& name) {
    auto op = LoadSceneAsync(name);
    // Needing no frames, the operation can activate at the next end of frame, but it still waits
    // for loads queued ahead of it and for its activation to be allowed. EndOfFrame skips its
    // progress step, so 0.9 is set here.
    op->framesNeeded_ = 0;
    op->progress_ = 0.9f;
    return op;
}

void SceneLoader::Activate(AsyncOperation& op) {
    Runtime::Get().ReplaceActiveScene(op.sceneName_);
    const auto& doc = op.asset_->doc();
    if (auto it = doc.find("roots"); it != doc.end()) {
        for (auto& root : *it) {
            // A root that throws is logged and skipped, and the remaining roots are still built.
            try {
                Instantiate(root);
            } catch (const std::exception& e) {
                Log::Error("scene " + op.sceneName_ + ": a root node could not be built: " + e.what());
            }
        }
    }
    op.progress_ = 1.f;
    // Set before the callbacks run, so an OnCompleted call made from one of them fires at once
    // instead of joining a list that is no longer read.
    op.done_ = true;
    op.asset_.reset();
    auto completed = std::move(op.completed_);
    for (auto& fn : completed) {
        try {
            fn(op);
        } catch (const std::exception& e) {
            Log::Exception(std::string("scene load completion: ") + e.what());
        }
    }
    // A copy again: listeners may add or remove listeners, and such changes take effect from the
    // next scene load.
    auto listeners = S().listeners;
    for (auto& [id, fn] : listeners) {
        try {
            fn(op.sceneName_);
        } catch (const std::exception& e) {
            Log::Exception(std::string("scene loaded listener: ") + e.what());
        }
    }
}

void SceneLoader::EndOfFrame() {
    State& s = S();
    if (s.pending.empty()) return;
    s.inHook = true;
    struct Leave {
        ~Leave() { S().inHook = false; }
    } leave;
    for (auto& op : s.pending) {
        // Every queued load advances, not just the front one. With three frames needed, progress
        // goes 0.3, 0.6, 0.9; the last step to 1 belongs to Activate.
        if (op->framesLoaded_ < op->framesNeeded_) {
            ++op->framesLoaded_;
            op->progress_ = 0.9f * float(op->framesLoaded_) / float(op->framesNeeded_);
        }
    }
    auto head = s.pending.front();
    // Loads activate in request order, so a front operation that does not allow activation holds
    // back all those behind it.
    if (head->framesLoaded_ >= head->framesNeeded_ && head->allow_) {
        // Removed before activation, since callbacks may queue further loads or call Reset; the
        // local pointer keeps the operation alive meanwhile.
        s.pending.erase(s.pending.begin());
        Activate(*head);
    }
}

} // namespace engine
