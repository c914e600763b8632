// Cameras, textures, materials, particles, the animation player and animator, physics, audio,
// scene loading and web requests from Lua.
#include <unistd.h>

#include <filesystem>
#include <map>

#include "engine/Files.h"
#include "engine/anim/Animator.h"
#include "engine/scenes/SceneLoader.h"
#include "lua_fixture.h"

namespace fs = std::filesystem;
using namespace enginelua;

TEST_F(EngineLua, CameraConvertsBetweenWorldAndScreen) {
    Run(R"(
        camNode = SceneNode.New("Main Camera")
        camNode.tag = "MainCamera"
        cam = camNode:AddComponent("Camera")
        cam.orthographic = true
        cam.orthographicSize = 3
        camNode.transform.position = Vector3(0, 0, -10)
    )");
    EXPECT_TRUE(Eval<bool>("return Camera.main == cam and Camera.allCamerasCount == 1"));
    // Six world units cover the 600 pixel height: one unit is 100 pixels.
    EXPECT_TRUE(Eval<bool>("local p = cam:WorldToScreenPoint(Vector3(1, 2, 0)) return math.abs(p.x - 500) < 1e-3 and math.abs(p.y - 500) < 1e-3"));
    // The inverse: (300 - 400) / 100 = -1 and (150 - 300) / 100 = -1.5. The z of 10 is the
    // distance from the camera at z = -10, which lands the point on z = 0.
    EXPECT_TRUE(Eval<bool>("local w = cam:ScreenToWorldPoint(Vector3(300, 150, 10)) return (w - Vector3(-1, -1.5, 0)).magnitude < 1e-4"));
    EXPECT_TRUE(Eval<bool>("local r = cam:ScreenPointToRay(Vector3(400, 300, 0)) return (r.direction - Vector3.forward).magnitude < 1e-5"));
    Run("cam.targetTexture = RenderTexture(64, 32)");
    EXPECT_EQ(Eval<int>("return cam.targetTexture.width * 100 + cam.targetTexture.height"), 6432);
}

TEST_F(EngineLua, TexturesAndMaterialsMadeByScripts) {
    Run(R"(
        tex = Texture2D(2, 2)
        tex:SetPixel(1, 0, Color(1, 0, 0, 1))
        tex:Apply()
        mat = Material(Shader.Find("Sprites/Default"))
        mat.mainTexture = tex
        mat.mainTextureOffset = Vector2(0.5, 0)
        mat.renderQueue = RenderQueue.Overlay + 1
        r = SceneNode.New("Sprite"):AddComponent("SpriteRenderer")
        r.sharedMaterial = mat
        r.sortingOrder = 7
    )");
    EXPECT_TRUE(Eval<bool>("collectgarbage() return tex:GetPixel(1, 0) == Color(1, 0, 0, 1) and mat.mainTexture == tex"));
    EXPECT_EQ(Eval<int>("return r.sharedMaterial.renderQueue"), 4001);
    EXPECT_TRUE(Eval<bool>("return r.sharedMaterial.mainTextureOffset == Vector2(0.5, 0)"));
    // The renderer's own material is a copy; changing it leaves the shared one alone.
    Run("r.material.renderQueue = 3000");
    // Both queues are checked at once: 4001 * 10000 + 3000. If the write had reached the shared
    // material, the sum would be 30003000.
    EXPECT_EQ(Eval<int>("return mat.renderQueue * 10000 + r.material.renderQueue"), 40013000);
    // Pixel coordinates start at 0, so 1 is the last valid x in a texture 2 wide.
    EXPECT_NE(ErrorOf("tex:GetPixel(2, 0)").find("outside the 2 x 2 texture"), std::string::npos);
    EXPECT_NE(ErrorOf("Texture2D(100000, 1)").find("out of range"), std::string::npos);
    // Bytes that cannot be decoded give false here instead of a Lua error.
    EXPECT_FALSE(Eval<bool>("return tex:LoadImage('not a picture')"));
}

TEST_F(EngineLua, ParticleSettingsWriteThroughToTheSystem) {
    // These lines fetch ps.main and ps.emission again and again, so a setting survives only if the
    // object returned writes to the system itself and not to a copy.
    Run(R"(
        ps = SceneNode.New("Sparks"):AddComponent("ParticleSystem")
        ps.main.loop = false
        ps.main.duration = 1
        ps.main.startLifetime = 5
        ps.emission.rateOverTime = 0
        ps.emission:SetBursts({ParticleBurst(0, 12), ParticleBurst(0.5, 3)})
        ps:Play()
    )");
    EXPECT_EQ(Eval<int>("return ps.emission.burstCount"), 2);
    // Bursts are indexed from 0, so index 1 is the second one, with 3 particles.
    EXPECT_EQ(Eval<int>("return ps.emission:GetBurst(1).count"), 3);
    // At 0.75 s the bursts at 0 and 0.5 s have both fired, and with a lifetime of 5 s no particle
    // has died: 12 + 3 = 15. The steady rate is 0 and adds none.
    engine::Runtime::Get().RunSeconds(0.75f, 1.f / 30.f);
    EXPECT_EQ(Eval<int>("return ps.particleCount"), 15);
    EXPECT_FALSE(Eval<bool>("return ps.main.loop"));
    // settings outlives its particle system here; reading through it has to raise an error that
    // names the cause.
    Run("settings = ps.main Object.DestroyImmediate(ps)");
    EXPECT_NE(ErrorOf("return settings.duration").find("destroyed ParticleSystem"), std::string::npos);
}

TEST_F(EngineLua, AnimatorStatesPlayByNameAndTheNamedClipPlayerRunsClips) {
    Run("actor = SceneNode.New('Actor') animator = actor:AddComponent('Animator')");
    auto* animator = Eval<engine::Animator*>("return animator");
    ASSERT_NE(animator, nullptr);
    // Idle comes first in the layer and is the state found playing after one frame, though nothing
    // asks for it by name.
    animator->SetRuntimeAnimatorController(engine::AnimatorController::FromJson(nlohmann::json::parse(R"({
        "parameters": [{"name": "moving", "type": "Bool"}],
        "layers": [{"states": [
            {"name": "Idle", "clip": {"name": "idle", "length": 2, "wrapMode": "Loop"}},
            {"name": "Run", "clip": {"name": "run", "length": 0.5}}]}]})")));
    Frames(1);
    EXPECT_TRUE(Eval<bool>("return animator:GetCurrentAnimatorStateInfo(0):IsName('Idle')"));
    Run("animator:Play('Run') animator:SetBool('moving', true)");
    // Six frames of 0.05 s are 0.3 s, or 0.6 of the 0.5 s clip. The bound of 0.4 leaves room for a
    // frame lost at the switch, and the clip has not yet ended.
    Frames(6, 0.05f);
    EXPECT_TRUE(Eval<bool>(R"(
        local info = animator:GetCurrentAnimatorStateInfo(0)
        return info:IsName('Run') and info.length == 0.5 and info.normalizedTime > 0.4 and animator:GetBool('moving')
    )"));
    EXPECT_EQ(Eval<int>("return #animator.animationClips"), 2);

    Run(R"(
        player = actor:AddComponent('Animation')
        walk = AnimationClip('walk', 1)
        player:AddClip(walk)
        player:Play('walk')
        player:GetState('walk').speed = 2
    )");
    EXPECT_TRUE(Eval<bool>("return player:IsPlaying('walk') and player.isPlaying"));
    Frames(20, 0.05f);  // one second at double speed: the clip is over
    EXPECT_FALSE(Eval<bool>("return player:IsPlaying('walk')"));
    EXPECT_TRUE(Eval<bool>("return player:GetState('nope') == nil"));
}

TEST_F(EngineLua, CurvesAndKeyFramesAreValues) {
    EXPECT_FLOAT_EQ(Eval<float>("return AnimationCurve.Linear(0, 0, 2, 10):Evaluate(1)"), 5.f);
    // AddKey changes c itself; keys is a Lua list from 1, so the key added at time 2 is the third.
    EXPECT_TRUE(Eval<bool>(R"(
        local c = AnimationCurve({Keyframe(0, 1), Keyframe(1, 3)})
        c:AddKey(2, 0)
        return c.length == 3 and c.keys[3].value == 0
    )"));
    EXPECT_NE(ErrorOf("AnimationCurve():RemoveKey(0)").find("out of range"), std::string::npos);
}

TEST_F(EngineLua, CharacterMovesUntilAnObstacleAndCollidersAnswerPointQueries) {
    Run(R"(
        hero = SceneNode.New("Hero")
        hero.transform.position = Vector3(0, 1, 0)
        cc = hero:AddComponent("CharacterController")
        wall = SceneNode.New("Wall")
        wall.transform.position = Vector3(3, 1, 0)
        wall:AddComponent("BoxCollider").size = Vector3(1, 4, 4)
        coin = SceneNode.New("Coin")
        coin.transform.position = Vector3(10, 0, 0)
        coin:AddComponent("CircleCollider2D").radius = 0.5
    )");
    // A hundred moves at 5 units per second would carry the hero well past the wall, so ending
    // short of it is due to the collision.
    for (int i = 0; i < 100; ++i) {
        Frames(1);
        Run("cc:SimpleMove(Vector3(5, 0, 0))");
    }
    // The wall's near face is at 3 - 0.5 = 2.5, and the hero's own radius holds its centre short
    // of that; the lower bound shows that it did walk.
    float x = Eval<float>("return hero.transform.position.x");
    EXPECT_LT(x, 2.5f) << "the wall stops the move";
    EXPECT_GT(x, 1.5f);
    EXPECT_TRUE(Eval<bool>("return cc.isGrounded"));
    EXPECT_TRUE(Eval<bool>("return Physics2D.OverlapPoint(Vector2(10.3, 0)).gameObject == coin and Physics2D.OverlapPoint(Vector2(11, 0)) == nil"));
    // At y = 2.5 the ray is below the wall's top, 1 + 2 = 3, and passes over the hero, so the
    // first hit is the wall's face 2.5 units away.
    EXPECT_TRUE(Eval<bool>(R"(
        local hit, info = Physics.Raycast(Ray(Vector3(0, 2.5, 0), Vector3.right))
        return hit and info.collider.gameObject == wall and math.abs(info.distance - 2.5) < 1e-3
    )"));
}

TEST_F(EngineLua, AudioSourcesPlayClipsForTheirLength) {
    Run(R"(
        src = SceneNode.New("Speaker"):AddComponent("AudioSource")
        src.clip = AudioClip.Create("beep", 22050, 1, 44100)
        src:Play()
    )");
    EXPECT_TRUE(Eval<bool>("collectgarbage() return src.isPlaying and src.clip.length == 0.5"));
    // The clip lasts 22050 / 44100 = 0.5 s, so 0.6 s takes the source past its end.
    engine::Runtime::Get().RunSeconds(0.6f, 1.f / 30.f);
    EXPECT_FALSE(Eval<bool>("return src.isPlaying"));
    EXPECT_NE(ErrorOf("AudioClip.Create('x', 10, 0, 44100)").find("channels 1 to 8"), std::string::npos);
}

TEST_F(EngineLua, HeldSceneActivationFromLua) {
    std::map<std::string, std::shared_ptr<engine::SceneAsset>> scenes;
    scenes["Town"] = std::make_shared<engine::SceneAsset>(
        "Town", nlohmann::json::parse(R"({"name": "Town", "roots": [{"name": "TownRoot"}]})"));
    // The lambda holds the local map by reference, so it must not be called after the test body
    // returns; TearDown then resets the loader. An unknown name gives a null asset.
    engine::SceneLoader::SetSceneSource([&](const std::string& name) -> std::shared_ptr<engine::SceneAsset> {
        auto it = scenes.find(name);
        return it == scenes.end() ? nullptr : it->second;
    });
    Run(R"(
        keep = SceneNode.New("UIRoot")
        Object.DontDestroyOnLoad(keep)
        SceneNode.New("LoginRoot")
        completed = nil
        op = SceneLoader.LoadSceneAsync("Town")
        op.allowSceneActivation = false
        op:OnCompleted(function(o) completed = o.sceneName end)
    )");
    Frames(20);
    // While activation is held back, progress waits at 0.9 and isDone stays false, even after 20
    // frames.
    EXPECT_FLOAT_EQ(Eval<float>("return op.progress"), 0.9f);
    EXPECT_FALSE(Eval<bool>("return op.isDone"));
    Run("op.allowSceneActivation = true");
    Frames(2);
    EXPECT_TRUE(Eval<bool>("return op.isDone and op.progress == 1"));
    EXPECT_EQ(Eval<std::string>("return SceneLoader.activeSceneName"), "Town");
    EXPECT_EQ(Eval<std::string>("return completed"), "Town");
    // Activating Town drops LoginRoot with the old scene, while UIRoot survives through
    // DontDestroyOnLoad.
    EXPECT_TRUE(Eval<bool>("return SceneNode.Find('TownRoot') ~= nil and SceneNode.Find('LoginRoot') == nil and IsAlive(keep)"));
}

TEST_F(EngineLua, WebRequestsFromLuaCompleteOverFrames) {
    // The process id in the name keeps test processes that run side by side from sharing the file.
    fs::path file = fs::temp_directory_path() / ("engine_lua_web_" + std::to_string(::getpid()) + ".txt");
    engine::Files::WriteAtomic(file.string(), "payload");
    Run("req = WebRequest.Get('file://" + file.string() + "')");
    // The cap of 100 frames makes a request that never completes fail in the check below instead
    // of hanging the test.
    for (int i = 0; i < 100 && !Eval<bool>("return req.isDone"); ++i) Frames(1);
    EXPECT_TRUE(Eval<bool>("return req.isDone and req.error == '' and req.text == 'payload' and req.bytes == 'payload'"));
    EXPECT_TRUE(Eval<bool>("return req.texture == nil")) << "the body is no picture";
    fs::remove(file);
}
