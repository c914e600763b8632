// A small UI built from Lua: canvas, rectangles, a button clicked through the event system with a
// Lua listener, controls' events, and the UI raycast.
#include "lua_fixture.h"

using namespace enginelua;

namespace {

// Keeps the scene in Lua globals such as canvasNode, button and onClick, so a test can change it
// by name in later chunks.
class UiLua : public EngineLua {
protected:
    void SetUp() override {
        EngineLua::SetUp();
        // An overlay canvas over the 800 x 600 screen, an event system, and a 200 x 100 button at
        // the centre (screen point 400, 300).
        Run(R"(
            canvasNode = SceneNode.New("Canvas")
            canvas = canvasNode:AddComponent("Canvas")
            canvasNode:AddComponent("GraphicRaycaster")
            SceneNode.New("EventSystem"):AddComponent("EventSystem")
            buttonNode = SceneNode.New("Button", canvasNode)
            buttonNode:AddComponent("Image")
            button = buttonNode:AddComponent("Button")
            buttonNode.transform.sizeDelta = Vector2(200, 100)
            clicks = 0
            onClick = function() clicks = clicks + 1 end
            button.onClick:AddListener(onClick)
        )");
        Frames(1);
    }
    // Spreads a click over three frames, so the event system can see the pointer arrive, go down
    // and come up in turn. The helper itself uses no Lua state, so a test can call it after the
    // state is closed.
    static void ClickAt(engine::Vector2 p) {
        auto& input = engine::Runtime::Get().input;
        input.SetPointerPosition(p);
        Frames(1);
        input.PointerDown(0);
        Frames(1);
        input.PointerUp(0);
        Frames(1);
    }
};

} // namespace

TEST_F(UiLua, AButtonClickedThroughTheEventSystemCallsItsLuaListener) {
    // The button spans x 300 to 500 and y 250 to 350 on the screen, so (400, 300) hits it and (40,
    // 30) does not.
    ClickAt({400, 300});
    EXPECT_EQ(Eval<int>("return clicks"), 1);
    ClickAt({40, 30});  // outside the button
    EXPECT_EQ(Eval<int>("return clicks"), 1);

    // An image in front takes the click, unless it lets rays through.
    Run(R"(
        cover = SceneNode.New("Cover", canvasNode)
        coverImage = cover:AddComponent("Image")
        cover.transform.sizeDelta = Vector2(400, 400)
    )");
    // Cover spans x 200 to 600 and y 100 to 500, which hides the whole button, so the count stays
    // at 1.
    ClickAt({400, 300});
    EXPECT_EQ(Eval<int>("return clicks"), 1);
    EXPECT_EQ(Eval<std::string>("return EventSystem.current:RaycastAll(Vector2(400, 300))[1].gameObject.name"), "Cover");
    Run("coverImage.raycastTarget = false");
    ClickAt({400, 300});
    EXPECT_EQ(Eval<int>("return clicks"), 2);

    // The same function removes its listener; a click can also be delivered to a node directly.
    EXPECT_EQ(Eval<int>("return button.onClick.listenerCount"), 1);
    // Removal needs the same function value that was added; the global onClick holds it.
    Run("button.onClick:RemoveListener(onClick)");
    EXPECT_EQ(Eval<int>("return button.onClick.listenerCount"), 0);
    ClickAt({400, 300});
    EXPECT_EQ(Eval<int>("return clicks"), 2);
    // This click needs no pointer and no frame: the listener has run by the time the chunk
    // returns, taking the count from 2 to 3.
    Run("button.onClick:AddListener(onClick) ExecuteEvents.Click(buttonNode)");
    EXPECT_EQ(Eval<int>("return clicks"), 3);
}

TEST_F(UiLua, AListenerErrorStaysInTheEventAndAnEventOfADestroyedControlFailsClearly) {
    // The failing listener is added second, after the counting one from SetUp, so a count of 1
    // shows that the earlier call still took place.
    Run("button.onClick:AddListener(function() error('boom') end)");
    ClickAt({400, 300});
    EXPECT_EQ(Eval<int>("return clicks"), 1) << "the listener before the failing one ran";
    Run("held = button.onClick Object.DestroyImmediate(buttonNode)");
    // ErrorOf returns an empty string when nothing is raised; find then gives npos, so a missing
    // error fails the check too.
    EXPECT_NE(ErrorOf("held:AddListener(function() end)").find("destroyed UI control"), std::string::npos);
}

TEST_F(UiLua, RectanglesStretchWithTheirParentAndTextMeasuresItself) {
    Run(R"(
        panel = SceneNode.New("Panel", canvasNode)
        panel:AddComponent("RectTransform")
        panelRect = panel.transform
        panelRect.sizeDelta = Vector2(300, 200)
        fill = SceneNode.New("Fill", panel)
        fill:AddComponent("RectTransform")
        fill.transform.anchorMin = Vector2(0, 0)
        fill.transform.anchorMax = Vector2(1, 1)
        fill.transform.sizeDelta = Vector2(-20, -20)
        label = SceneNode.New("Label", panel):AddComponent("Text")
        label.fontSize = 20
        label.text = "abcd"
    )");
    // With anchors at 0 and 1 the width is the parent's plus sizeDelta.x: 300 - 20 = 280.
    EXPECT_FLOAT_EQ(Eval<float>("return fill.transform.rect.width"), 280.f);
    // No frame runs between this write and the next read, so the stretched width must follow the
    // parent at once: 500 - 20 = 480.
    Run("panelRect.sizeDelta = Vector2(500, 200)");
    EXPECT_FLOAT_EQ(Eval<float>("return fill.transform.rect.width"), 480.f);
    EXPECT_EQ(Eval<int>("return #fill.transform:GetWorldCorners()"), 4);
    // The default font advances half an em per Latin letter.
    EXPECT_FLOAT_EQ(Eval<float>("return label.preferredWidth"), 40.f);
    EXPECT_TRUE(Eval<bool>("return label.alignment == TextAnchor.UpperLeft and label.fontStyle == FontStyle.Normal"));
    // The panel is centred at (400, 300), so the point lies 10 units right of its centre. The
    // chunk folds flag and point into one boolean because Eval converts just the first result.
    EXPECT_TRUE(Eval<bool>(R"(
        local ok, p = RectTransformUtility.ScreenPointToLocalPointInRectangle(panelRect, Vector2(410, 300), nil)
        return ok and p == Vector2(10, 0)
    )"));
}

TEST_F(UiLua, ControlsReportTheirValuesToLuaListeners) {
    Run(R"(
        seen = {}
        toggle = SceneNode.New("Toggle", canvasNode):AddComponent("Toggle")
        toggle.onValueChanged:AddListener(function(on) seen[#seen + 1] = tostring(on) end)
        toggle.isOn = false
        toggle:SetIsOnWithoutNotify(true)

        slider = SceneNode.New("Slider", canvasNode):AddComponent("Slider")
        slider.maxValue = 10
        slider.wholeNumbers = true
        slider.onValueChanged:AddListener(function(v) seen[#seen + 1] = v end)
        slider.value = 3.6

        field = SceneNode.New("Field", canvasNode):AddComponent("InputField")
        field.onValueChanged:AddListener(function(s) seen[#seen + 1] = s end)
        field.text = "hello"

        drop = SceneNode.New("Drop", canvasNode):AddComponent("Dropdown")
        drop:AddOptions({"one", DropdownOptionData("two"), "three"})
        drop.onValueChanged:AddListener(function(i) seen[#seen + 1] = "#" .. i end)
        drop.value = 2
    )");
    // Five writes leave four entries, because SetIsOnWithoutNotify calls no listener. The slider
    // rounds 3.6 to the whole number 4, yet passes it as a float, which Lua prints as 4.0.
    EXPECT_EQ(Eval<std::string>("return table.concat(seen, ',')"), "false,4.0,hello,#2");
    EXPECT_EQ(Eval<std::string>("return drop.options[2].text"), "two");
    EXPECT_TRUE(Eval<bool>("return toggle.isOn and slider.value == 4"));
    EXPECT_NE(ErrorOf("drop:AddOptions({1})").find("neither a text nor a DropdownOptionData"), std::string::npos);
}

TEST_F(UiLua, CanvasGroupsAndCanvasCameraAreScriptable) {
    Run(R"(
        group = canvasNode:AddComponent("CanvasGroup")
        group.alpha = 2
        group.blocksRaycasts = false
    )");
    EXPECT_FLOAT_EQ(Eval<float>("return group.alpha"), 1.f);
    // The group sits on the canvas node, so its setting reaches the button below it.
    ClickAt({400, 300});
    EXPECT_EQ(Eval<int>("return clicks"), 0) << "a group that lets rays through keeps the button from being hit";
    Run(R"(
        camNode = SceneNode.New("UICamera")
        cam = camNode:AddComponent("Camera")
        canvas.renderMode = RenderMode.ScreenSpaceCamera
        canvas.worldCamera = cam
    )");
    EXPECT_TRUE(Eval<bool>("return canvas.worldCamera == cam and canvas.isRootCanvas"));
}

TEST_F(UiLua, LayoutGroupWritesRelayoutAndSpritesMadeByScriptsStayWithTheirImage) {
    Run(R"(
        row = SceneNode.New("Row", canvasNode)
        row:AddComponent("RectTransform")
        row.transform.sizeDelta = Vector2(300, 50)
        group = row:AddComponent("HorizontalLayoutGroup")
        for i = 1, 3 do SceneNode.New("Cell" .. i, row):AddComponent("LayoutElement") end
        group.spacing = 30
    )");
    // Three cells share 300 units less two gaps of 30: (300 - 60) / 3 = 80. Without spacing it is
    // 300 / 3 = 100. A frame runs after each write so that the layout is up to date when the width
    // is read.
    Frames(1);
    EXPECT_FLOAT_EQ(Eval<float>("return row.transform:GetChild(1).rect.width"), 80.f);
    Run("group.spacing = 0");
    Frames(1);
    EXPECT_FLOAT_EQ(Eval<float>("return row.transform:GetChild(1).rect.width"), 100.f);

    // The sprite is a chunk local and its texture has no name at all, so after this chunk the
    // script holds neither; the image's own reference has to keep them.
    Run(R"(
        icon = SceneNode.New("Icon", canvasNode):AddComponent("Image")
        local sprite = Sprite.Create(Texture2D(64, 32), Rect(0, 0, 64, 32))
        icon.sprite = sprite
        icon:SetNativeSize()
    )");
    EXPECT_TRUE(Eval<bool>("return icon.rectTransform.sizeDelta == Vector2(64, 32)"));
    lua.Tick();
    // Lua frees an object with a finalizer only in a cycle after the one that finalizes it, so a
    // single collection could leave the sprite in place and prove nothing.
    Run("collectgarbage() collectgarbage() collectgarbage()");
    EXPECT_TRUE(Eval<bool>("return icon.sprite ~= nil and icon.sprite.texture.width == 64"))
        << "the image keeps the sprite (and the sprite its texture) after the script let go";
}

TEST_F(UiLua, ListenersOfAClosedLuaStateFailWithoutHarm) {
    auto* node = Eval<engine::Node*>("return buttonNode");
    ASSERT_NE(node, nullptr);
    engine::Ref<engine::Node> keep(node);
    // TearDown closes the state again, so Close has to accept a second call.
    lua.Close();
    // The control outlives the environment (a node kept across scenes, say): a click reaches a
    // stale script function, which the event system logs; nothing else happens.
    EXPECT_NO_THROW(ClickAt({400, 300}));
    ASSERT_TRUE(keep);
    // The button still holds the stale listener here, so destroying it must also work without a
    // Lua state.
    EXPECT_NO_THROW(engine::DestroyImmediate(keep.get()));
}
