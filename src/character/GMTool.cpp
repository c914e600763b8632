/*
 * Sets up the text styles of the debug overlay and scrolls a material's texture. The scroller
 * loads its speeds from the template fields, zeroes its offset in Start and then adds to it in
 * Update.
 */
#include "character/GMTool.h"

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

std::shared_ptr<engine::Texture2D> GMTool::GetTexture(engine::Color color) {
    auto tex = std::make_shared<engine::Texture2D>(10, 10);
    tex->Fill(color);
    tex->Apply();
    return tex;
}

void GMTool::Awake() {
    Style.fontSize = 30;
    Style.bold = true;
    Style.background = GetTexture(engine::Color(0.5f, 0.5f, 0.5f, 0.5f));
    textStyle.fontSize = 30;
}

void test_uv::Deserialize(const nlohmann::json& fields, const engine::TemplateContext&) {
    // A field absent from the template keeps the value the member already has.
    x1speed = fields.value("x1speed", x1speed);
    y1speed = fields.value("y1speed", y1speed);
}

void test_uv::Serialize(nlohmann::json& fields, const engine::Node*) const {
    fields["x1speed"] = x1speed;
    fields["y1speed"] = y1speed;
}

void test_uv::Start() { v1 = engine::Vector2(0, 0); }

void test_uv::Update() {
    float step = engine::Runtime::Get().time.fixedDeltaTime;
    // With a fixed step of 0.02 and x1speed 0.5, each frame adds 0.01 to x. The sum advances even
    // when no renderer is found.
    v1 = engine::Vector2(v1.x + step * x1speed, v1.y + step * y1speed);
    auto* renderer = node()->GetComponent<engine::Renderer>();
    if (!renderer) return;
    if (auto mat = renderer->material()) mat->SetMainTextureOffset(v1);
}
