/*
 * Checks that materials are shared until a renderer asks for its own copy, and that renderers,
 * cameras and particle systems can be built from a JSON template and cloned without losing their
 * settings. The template test registers the component types and sorting layers first, since the
 * document refers to both by name. It then runs one set of checks on the instantiated tree and
 * again on a clone of it, and ends with lookups by base type and among inactive children.
 */
#include <gtest/gtest.h>

#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"

using namespace engine;

TEST(Materials, QueuesOffsetsAndPerRendererInstances) {
    Runtime::Reset();
    auto shader = Shader::Find("Standard");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader, Shader::Find("Standard"));
    EXPECT_EQ(Shader::Find("No/Such/Shader"), nullptr);
    // Registration makes the shader available to Find by name, with the queue given here.
    Shader::Register(std::make_shared<Shader>("Game/Glow", 3100));
    EXPECT_EQ(Shader::Find("Game/Glow")->renderQueue(), 3100);

    auto shared = std::make_shared<Material>(shader, "Body");
    EXPECT_EQ(shared->renderQueue(), RenderQueue::Geometry);  // from the shader
    // Set before the renderer makes its copy, so the copy is expected to start with this offset.
    shared->SetMainTextureOffset({0.25f, 0.5f});
    EXPECT_EQ(shared->GetTextureOffset("_MainTex"), (Vector2{0.25f, 0.5f}));
    EXPECT_EQ(shared->mainTextureScale(), (Vector2{1, 1}));

    Node* n = Node::Create("hero");
    auto* r = n->AddComponent<SkinnedMeshRenderer>();
    // Both slots hold the same material, which lets the test see whether a copy made for one slot
    // touches the other.
    r->SetSharedMaterials({shared, shared});
    auto own = r->material();
    ASSERT_NE(own, shared);
    // Writing to the copy must not reach the shared material, whose queue still comes from the
    // shader.
    own->SetRenderQueue(3500);
    EXPECT_EQ(r->material(), own);  // made once
    EXPECT_EQ(r->material()->renderQueue(), 3500);
    EXPECT_EQ(shared->renderQueue(), RenderQueue::Geometry);
    EXPECT_EQ(own->mainTextureOffset(), (Vector2{0.25f, 0.5f}));
    EXPECT_EQ(own->GetName(), "Body (Instance)");
    // Making the copy for the first slot leaves the second one shared; materials() then hands out
    // a separate copy for the second slot too.
    EXPECT_EQ(r->sharedMaterials()[1], shared);
    EXPECT_NE(r->materials()[1], shared);
}

TEST(Renderers, TemplatesConfigureAndClonesKeepTheFields) {
    Runtime::Reset();
    render::RegisterComponents();
    SortingLayer::Define({"Background", "UI"});
    // The rootBone path starts at the template's root and names a node below the component that
    // uses it, so it can be resolved only once the children exist.
    auto doc = nlohmann::json::parse(R"({
      "name": "Effect", "children": [
        {"name": "Cam", "components": [{"type": "Camera", "orthographic": true, "orthographicSize": 3,
                                        "rect": [0, 0.1, 1, 0.8], "depth": 2,
                                        "targetTexture": {"width": 512, "height": 512, "depth": 0}}]},
        {"name": "Sprite", "components": [{"type": "SpriteRenderer", "sortingOrder": 7, "sortingLayerName": "UI",
             "sprite": {"name": "star", "texture": {"width": 64, "height": 32}, "rect": [0, 0, 32, 32],
                        "pixelsPerUnit": 32, "border": [4, 4, 4, 4]}}]},
        {"name": "Fx", "components": [{"type": "ParticleSystem",
             "main": {"duration": 1, "loop": false, "startLifetime": 0.5, "playOnAwake": false},
             "emission": {"rateOverTime": 0, "bursts": [{"time": 0, "count": 4}]}},
             {"type": "SortingGroup", "sortingOrder": 3}]},
        {"name": "Body", "components": [{"type": "SkinnedMeshRenderer", "rootBone": "Body/Bones/Hip",
             "materials": [{"shader": "Standard", "renderQueue": 2500, "mainTextureOffset": [0.5, 0]}]}],
         "children": [{"name": "Bones", "children": [{"name": "Hip"}]}]}]})");
    Node* root = Instantiate(doc);
    // An ASSERT that fails in here leaves just the lambda, so the clone is still checked after a
    // failure on the original.
    auto check = [](Node* root) {
        auto* cam = root->FindChild("Cam")->GetComponent<Camera>();
        ASSERT_NE(cam, nullptr);
        EXPECT_TRUE(cam->orthographic);
        EXPECT_EQ(cam->orthographicSize, 3.f);
        EXPECT_EQ(cam->rect(), (Rect{0, 0.1f, 1, 0.8f}));
        ASSERT_NE(cam->targetTexture(), nullptr);
        EXPECT_EQ(cam->targetTexture()->width(), 512);
        auto* sr = root->FindChild("Sprite")->GetComponent<SpriteRenderer>();
        ASSERT_NE(sr, nullptr);
        EXPECT_EQ(sr->sortingOrder, 7);
        EXPECT_EQ(sr->sortingLayerName(), "UI");
        // "UI" is the second name passed to Define and has id 2.
        EXPECT_EQ(sr->sortingLayerID(), 2);
        ASSERT_NE(sr->sprite(), nullptr);
        EXPECT_EQ(sr->sprite()->border(), (Vector4{4, 4, 4, 4}));
        // 32 pixels at 32 pixels per unit make one unit; the size comes from the sprite's
        // rectangle, not from the 64 pixel wide texture.
        EXPECT_EQ(sr->size(), (Vector2{1, 1}));
        auto* ps = root->FindChild("Fx")->GetComponent<ParticleSystem>();
        ASSERT_NE(ps, nullptr);
        EXPECT_FALSE(ps->isPlaying());
        EXPECT_EQ(ps->emission.GetBurst(0).count, 4);
        EXPECT_EQ(root->FindChild("Fx")->GetComponent<SortingGroup>()->sortingOrder, 3);
        auto* skin = root->FindChild("Body")->GetComponent<SkinnedMeshRenderer>();
        ASSERT_NE(skin, nullptr);
        // Looked up from the root passed in, so for the clone the bone must be the clone's own Hip
        // and not the original's.
        EXPECT_EQ(skin->rootBone(), &root->FindChild("Body/Bones/Hip")->transform());
        EXPECT_EQ(skin->sharedMaterial()->renderQueue(), 2500);
        EXPECT_EQ(skin->sharedMaterial()->mainTextureOffset(), (Vector2{0.5f, 0}));
    };
    check(root);
    check(Clone(*root));
    // The base type finds any kind of renderer but cannot be added itself.
    Node* spriteNode = root->FindChild("Sprite");
    EXPECT_EQ(spriteNode->GetComponentByTypeName("Renderer"), spriteNode->GetComponent<SpriteRenderer>());
    EXPECT_THROW(spriteNode->AddComponentByTypeName("Renderer"), HostError);
    // The particle system found among the children, inactive ones included.
    root->FindChild("Fx")->SetActive(false);
    EXPECT_EQ(root->GetComponentsInChildren<ParticleSystem>(true).size(), 1u);
    EXPECT_EQ(root->GetComponentsInChildren<ParticleSystem>(false).size(), 0u);
    // The layers were defined through a static call and not on this test's nodes, so the list is
    // emptied again at the end.
    SortingLayer::Define({});
}
