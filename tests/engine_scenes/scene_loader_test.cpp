#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "engine/Application.h"
#include "engine/Asset.h"
#include "engine/BuiltInResources.h"
#include "engine/Component.h"
#include "engine/Files.h"
#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/scenes/SceneLoader.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Waits for a load and records the progress it saw on each frame, as a scene task would.
struct Watcher : Component {
    std::shared_ptr<AsyncOperation> op;
    std::vector<float> seen;
    bool finished = false;
    FrameTask Watch() {
        while (!op->isDone()) {
            seen.push_back(op->progress());
            co_await NextFrame{};
        }
        finished = true;
    }
};

class SceneLoading : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        SceneLoader::Reset();
        SceneLoader::loadFrames = 5;
        scenes["Town"] = std::make_shared<SceneAsset>("Town", nlohmann::json::parse(R"({"name": "Town",
            "roots": [{"name": "TownRoot", "children": [{"name": "Shop"}]}, {"name": "Camera"}]})"));
        scenes["Game"] = std::make_shared<SceneAsset>("Game", nlohmann::json::parse(R"({"name": "Game", "roots": []})"));
        SceneLoader::SetSceneSource([this](const std::string& name) -> std::shared_ptr<SceneAsset> {
            auto it = scenes.find(name);
            return it == scenes.end() ? nullptr : it->second;
        });
    }
    void TearDown() override { SceneLoader::Reset(); }
    std::map<std::string, std::shared_ptr<SceneAsset>> scenes;
};
} // namespace

TEST_F(SceneLoading, HeldActivationStopsAtNineTenthsAndKeptNodesSurviveTheSwitch) {
    Node* old = Node::Create("LoginRoot");
    Ref<Node> oldRef(old);
    Node* kept = Node::Create("UICanvas");
    Node* keptChild = Node::Create("Panel", kept);
    kept->KeepAcrossScenes();
    Node* host = Node::Create("MonoInstance");
    host->KeepAcrossScenes();
    auto* w = host->AddComponent<Watcher>();
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Main");

    auto op = SceneLoader::LoadSceneAsync("Town");
    op->SetAllowSceneActivation(false);
    w->op = op;
    w->StartTask(w->Watch());
    EXPECT_EQ(op->progress(), 0.f);
    EXPECT_FALSE(op->isDone());
    Runtime::Get().RunFrames(30, 0.02f);
    // Rose over the frames, then held at 0.9.
    ASSERT_GE(w->seen.size(), 7u);
    for (size_t i = 1; i < w->seen.size(); ++i) EXPECT_GE(w->seen[i], w->seen[i - 1]);
    // The first step runs in the starting call, the next in the first frame (before the loader
    // moves at its end), then one fifth of 0.9 per frame.
    EXPECT_EQ(w->seen[1], 0.f);
    EXPECT_NEAR(w->seen[2], 0.18f, 1e-6f);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Main");
    EXPECT_TRUE(oldRef);  // the old scene is still shown

    op->SetAllowSceneActivation(true);
    Runtime::Get().Frame(0.02f);  // activated at the end of this frame
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(op->progress(), 1.f);
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Town");
    EXPECT_FALSE(oldRef);
    EXPECT_EQ(Node::Find("UICanvas"), kept);
    EXPECT_EQ(kept->FindChild("Panel"), keptChild);
    EXPECT_NE(Node::Find("TownRoot/Shop"), nullptr);
    EXPECT_NE(Node::Find("Camera"), nullptr);
    EXPECT_EQ(Runtime::Get().ActiveScene().Roots().size(), 2u);
    EXPECT_FALSE(w->finished);
    Runtime::Get().Frame(0.02f);  // the waiting task sees the done flag on its next step
    EXPECT_TRUE(w->finished);
    EXPECT_EQ(SceneLoader::PendingCount(), 0u);
}

TEST_F(SceneLoading, LoadsRunInOrderAndCompletionCallbacksAndListenersRun) {
    std::vector<std::string> events;
    SceneLoader::AddSceneLoadedListener([&](const std::string& n) { events.push_back("loaded " + n); });
    auto first = SceneLoader::LoadSceneAsync("Town");
    first->SetAllowSceneActivation(false);
    auto second = SceneLoader::LoadSceneAsync("Game");
    second->OnCompleted([&](AsyncOperation& op) { events.push_back("done " + op.sceneName()); });
    Runtime::Get().RunFrames(10, 0.02f);
    // The second is ready but waits behind the held first one.
    EXPECT_FLOAT_EQ(second->progress(), 0.9f);
    EXPECT_FALSE(second->isDone());
    first->SetAllowSceneActivation(true);
    Runtime::Get().Frame(0.02f);
    EXPECT_TRUE(first->isDone());
    EXPECT_FALSE(second->isDone());  // one activation per frame
    Runtime::Get().Frame(0.02f);
    EXPECT_TRUE(second->isDone());
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Game");
    EXPECT_EQ(events, (std::vector<std::string>{"loaded Town", "done Game", "loaded Game"}));
    bool late = false;
    second->OnCompleted([&](AsyncOperation&) { late = true; });
    EXPECT_TRUE(late);
}

TEST_F(SceneLoading, ScenesFromBuiltInResourcesAndErrors) {
    auto dir = fs::temp_directory_path() / ("lobby_scenes_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Scenes");
    Files::WriteAtomic((dir / "Scenes" / "Login.json").string(),
                       std::string(R"({"name": "Login", "roots": [{"name": "LoginPanel"}]})"));
    Files::WriteAtomic((dir / "Scenes" / "Broken.json").string(), std::string(R"({"name": "Broken", "roots": {}})"));
    Application::builtInPath = dir.string();
    BuiltInResources::ClearCache();

    auto op = SceneLoader::LoadScene("Scenes/Login");  // the whole load at the end of this frame
    Runtime::Get().Frame(0.02f);
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Login");
    EXPECT_NE(Node::Find("LoginPanel"), nullptr);

    EXPECT_THROW(SceneLoader::LoadSceneAsync("Nowhere"), HostError);
    EXPECT_THROW(SceneLoader::LoadSceneAsync("Scenes/Broken"), HostError);
    EXPECT_EQ(SceneLoader::PendingCount(), 0u);

    // More sources are asked after the first one.
    int id = SceneLoader::AddSceneSource([](const std::string& n) -> std::shared_ptr<SceneAsset> {
        if (n != "Extra") return nullptr;
        return std::make_shared<SceneAsset>("Extra", nlohmann::json::parse(R"({"roots": [{"name": "X"}]})"));
    });
    auto extra = SceneLoader::LoadSceneAsync("Extra");
    Runtime::Get().RunFrames(6, 0.02f);
    EXPECT_TRUE(extra->isDone());
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Extra");  // no name in the document: the one asked for
    SceneLoader::RemoveSceneSource(id);
    EXPECT_THROW(SceneLoader::LoadSceneAsync("Extra"), HostError);

    Application::builtInPath.clear();
    BuiltInResources::ClearCache();
    fs::remove_all(dir);
}

TEST_F(SceneLoading, ARuntimeResetDropsLoadsThatCanNeverFinish) {
    auto held = SceneLoader::LoadSceneAsync("Town");
    held->SetAllowSceneActivation(false);
    Runtime::Get().RunFrames(10, 0.02f);
    Runtime::Reset();  // the loader's hook is gone with the old runtime; its source stays
    auto next = SceneLoader::LoadSceneAsync("Game");
    EXPECT_EQ(SceneLoader::PendingCount(), 1u);
    Runtime::Get().RunFrames(6, 0.02f);
    EXPECT_TRUE(next->isDone());
    EXPECT_FALSE(held->isDone());
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Game");
}
