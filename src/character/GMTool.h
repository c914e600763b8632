#pragma once
#include <vector>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class Node;
class Texture2D;
} // namespace engine

// The debug switches scripts read, and the settings of the debug overlay.
class GMTool : public engine::Component {
public:
    // A text style of the debug overlay.
    struct TextStyle {
        int fontSize = 0;
        bool bold = false;
        std::shared_ptr<engine::Texture2D> background;  // none: no background
    };

    const char* TypeName() const override { return "GMTool"; }

    static inline int RandomNum = 0;
    static inline bool IsActiveOutTime = true;
    static inline bool LuckyDrawGM = false;
    static inline bool IsDebug = false;
    static inline bool IsForceToEndPoint = false;
    static inline bool IsSignNext = false;
    static inline bool IsDailyTask = false;
    static inline bool IsEvaluation1 = false;
    static inline bool IsEvaluation2 = false;
    static inline bool IsEvaluation3 = false;
    static inline bool ElectWait = false;

    bool isGray = false;
    bool IsShowGMTool = false;
    TextStyle Style;
    TextStyle textStyle;
    std::vector<std::string> SelectNumStr{"随机", "1", "2", "3", "4", "5", "6"};
    std::string logStr;

    // A new 10 x 10 texture filled with `color`.
    static std::shared_ptr<engine::Texture2D> GetTexture(engine::Color color);

protected:
    void Awake() override;
};

// Scrolls the main texture of the node renderer's first material by a fixed-step length per frame,
// so the scrolling speed follows the frame rate.
class test_uv : public engine::Component {
public:
    const char* TypeName() const override { return "test_uv"; }
    float x1speed = 0, y1speed = 0;  // texture units per second of fixed step
    engine::Vector2 v1;              // the current offset

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

protected:
    void Start() override;
    void Update() override;
};

// Markers that content templates carry; they have no behaviour of their own.
class SingleAnim : public engine::Component {
public:
    const char* TypeName() const override { return "SingleAnim"; }
};
class SetDefaultTran : public engine::Component {
public:
    const char* TypeName() const override { return "SetDefaultTran"; }
};
class AnimationManager {};
struct TranData {
    engine::Ref<engine::Node> go;
    engine::Vector3 DefaultPos, DefaultScale, DefaultRotation;
};
