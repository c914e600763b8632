// Scene nodes, transforms, components by name, input, screen, built-in resources, geometry values
// and date-time, as scripts use them.
#include <filesystem>

#include "engine/Asset.h"
#include "engine/Files.h"
#include "lua_fixture.h"

namespace fs = std::filesystem;
using namespace enginelua;

TEST_F(EngineLua, NodesTransformsAndVectorsWorkTogether) {
    // Names assigned without "local" are Lua globals, which is how later Eval calls can still
    // reach root and child.
    Run(R"(
        root = SceneNode.New("Root")
        child = SceneNode.New("Child", root)
        root.transform.position = Vector3(1, 2, 3)
        root.transform.localScale = Vector3.one * 2
        child.transform.localPosition = Vector3(1, 0, 0) + Vector3.up
        root.transform:Rotate(Vector3(0, 90, 0))
    )");
    // Parent scale 2 and a quarter turn around Y: local (1, 1, 0) lands at (0, 2, -2) from the parent.
    auto p = Eval<engine::Vector3>("return child.transform.position");
    // Adding the root's own position (1, 2, 3) to the offset (0, 2, -2) gives (1, 4, 1).
    EXPECT_NEAR(p.x, 1.f, 1e-4);
    EXPECT_NEAR(p.y, 4.f, 1e-4);
    EXPECT_NEAR(p.z, 1.f, 1e-4);
    EXPECT_EQ(Eval<std::string>("return child.transform.parent.gameObject.name"), "Root");
    EXPECT_EQ(Eval<std::string>("return root.transform:Find('Child').gameObject.path"), "Root/Child");
    // Vectors compare by value, so two separately built ones are equal; calling Vector3 and
    // calling Vector3.New build the same thing.
    EXPECT_TRUE(Eval<bool>("return Vector3(1, 2, 3) == Vector3.New(1, 2, 3) and -Vector3.one == Vector3(-1, -1, -1)"));
    // A quarter turn around Y carries forward, the Z axis, onto X.
    EXPECT_NEAR(Eval<float>("return (Quaternion.Euler(0, 90, 0) * Vector3.forward).x"), 1.f, 1e-5);
}

// The tree is Panel with A and Hidden below it, and B below A. The Button sits on B and the Toggle
// on the inactive Hidden, so the counts tell whether inactive nodes were searched.
TEST_F(EngineLua, ComponentsAreFoundByTypeNameAndComeBackAsTheirOwnClass) {
    Run(R"(
        panel = SceneNode.New("Panel")
        a = SceneNode.New("A", panel)
        b = SceneNode.New("B", a)
        b:AddComponent("Button")
        a:AddComponent("Text")
        hidden = SceneNode.New("Hidden", panel)
        hidden:AddComponent("Toggle")
        hidden:SetActive(false)
    )");
    // A Button is a Selectable: asking for the (registered) base type finds it, and the value is
    // a Button, with the Button's members.
    EXPECT_EQ(Eval<std::string>("return b:GetComponent('Selectable'):GetTypeName()"), "Button");
    EXPECT_EQ(Eval<int>("return b:GetComponent('Selectable').onClick.listenerCount"), 0);
    // Only the Button counts by default; passing true also takes in the Toggle on the inactive
    // node.
    EXPECT_EQ(Eval<int>("return #panel:GetComponentsInChildren('Selectable')"), 1);
    EXPECT_EQ(Eval<int>("return #panel:GetComponentsInChildren('Selectable', true)"), 2);
    // B has no Text of its own, so the search climbs to A.
    EXPECT_EQ(Eval<std::string>("return b:GetComponentInParent('Text').gameObject.name"), "A");
    // This has to run before the next check, which adds an Image to the same node.
    EXPECT_TRUE(Eval<bool>("return b:GetComponent('Image') == nil"));
    // The first GetOrAddComponent creates the Image and the second returns that same one, which
    // the comparison with i confirms.
    EXPECT_TRUE(Eval<bool>("local i = b:GetOrAddComponent('Image') return i == b:GetComponent('Image') and i == b:GetOrAddComponent('Image')"));
    EXPECT_NE(ErrorOf("b:AddComponent('NoSuchThing')").find("unknown component type NoSuchThing"), std::string::npos);
    // UI components put a RectTransform on their node; the node's transform reads as one.
    EXPECT_EQ(Eval<std::string>("return b.transform:GetTypeName()"), "RectTransform");
}

// After destruction the script still holds n and img. Lookups no longer find the node, while using
// a held handle raises an error that names its type.
TEST_F(EngineLua, DestroyedObjectsReadAsNilAndHeldHandlesFailClearly) {
    Run(R"(
        n = SceneNode.New("Doomed")
        img = n:AddComponent("Image")
        Object.DestroyImmediate(n)
    )");
    EXPECT_FALSE(Eval<bool>("return IsAlive(n)"));
    EXPECT_TRUE(Eval<bool>("return SceneNode.Find('Doomed') == nil"));
    EXPECT_NE(ErrorOf("return n.name").find("attempt to use a destroyed SceneNode"), std::string::npos);
    // Destroying the node takes its components with it, though only the node was named.
    EXPECT_NE(ErrorOf("img.color = Color.white").find("destroyed Image"), std::string::npos);
    // Printing a dead handle must not raise, so that scripts can still log it.
    EXPECT_EQ(Eval<std::string>("return tostring(n)"), "SceneNode (destroyed)");
}

// Instantiate takes either a parent or a position with a rotation. The parent is given as a
// transform, yet the copy reports the holder node as its parent.
TEST_F(EngineLua, InstantiateCopiesANodeUnderAParent) {
    Run(R"(
        original = SceneNode.New("Card")
        original:AddComponent("Image").color = Color(1, 0, 0, 1)
        holder = SceneNode.New("Holder")
        copy = Object.Instantiate(original, holder.transform)
        moved = Object.Instantiate(original, Vector3(5, 0, 0), Quaternion.identity)
    )");
    EXPECT_TRUE(Eval<bool>("return copy ~= original and copy.parent == holder"));
    // The colour was set after the component was added, so the copy must take over current values,
    // not defaults.
    EXPECT_TRUE(Eval<bool>("return copy:GetComponent('Image').color == Color(1, 0, 0, 1)"));
    EXPECT_NEAR(Eval<float>("return moved.transform.position.x"), 5.f, 1e-5);
}

// Input is posted to the engine first and reaches scripts with the next frame, so each group of
// events is followed by Frames(1) before anything is read.
TEST_F(EngineLua, InputAndScreenReadTheFrameState) {
    auto& input = engine::Runtime::Get().input;
    input.PressKey(engine::KeyCode::Escape);
    input.SetPointerPosition({120, 80});
    input.PointerDown(0);
    Frames(1);
    EXPECT_TRUE(Eval<bool>("return Input.GetKeyDown(KeyCode.Escape) and Input.GetKey(KeyCode.Escape)"));
    EXPECT_FALSE(Eval<bool>("return Input.GetKeyDown(KeyCode.Return)"));
    // The pointer position is two-dimensional; scripts see it as a Vector3 with z at 0.
    EXPECT_TRUE(Eval<bool>("return Input.GetMouseButtonDown(0) and Input.mousePosition == Vector3(120, 80, 0)"));
    Frames(1);
    EXPECT_FALSE(Eval<bool>("return Input.GetKeyDown(KeyCode.Escape)")) << "down holds for one frame only";
    input.SetTouches({engine::Touch{3, {10, 20}, {1, 0}, engine::TouchPhase::Moved}});
    Frames(1);
    EXPECT_EQ(Eval<int>("return Input.touchCount"), 1);
    // GetTouch takes the position in the current list, starting at 0, which is unrelated to the
    // finger's id of 3.
    EXPECT_TRUE(Eval<bool>("local t = Input.GetTouch(0) return t.fingerId == 3 and t.phase == TouchPhase.Moved"));
    // Packs both sizes into one number: 800 * 1000 + 600 = 800600 means 800 by 600.
    EXPECT_EQ(Eval<int>("return Screen.width * 1000 + Screen.height"), 800600);
    Run("Screen.sleepTimeout = SleepTimeout.NeverSleep");
    // Read on the engine side to show that a script's assignment gets through.
    EXPECT_EQ(engine::Runtime::Get().screen.sleepTimeout, -1);
    EXPECT_GT(Eval<int>("return Time.frameCount"), 0);
}

TEST_F(EngineLua, TextAssetsLoadedByScriptsLiveWhileTheScriptHoldsThem) {
    fs::path dir = fs::temp_directory_path() / ("engine_lua_builtin_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The file has the .txt ending, while the script asks for the bare name "AppID".
    engine::Files::WriteAtomic((dir / "AppID.txt").string(), "lobby-7");
    // The path is shared by the whole process, so it is saved here and put back at the end for the
    // tests that follow.
    std::string saved = engine::Application::builtInPath;
    engine::Application::builtInPath = dir.string();

    // The global asset is the script's only hold on the object; the forced collections show that
    // this is enough to keep it alive.
    Run("asset = BuiltInResources.LoadTextAsset('AppID') collectgarbage() collectgarbage()");
    EXPECT_EQ(Eval<std::string>("return asset.text"), "lobby-7");
    // A Ref observes the asset without owning it, so it can later show that the asset is gone.
    auto weak = Eval<engine::Ref<engine::TextAsset>>("return asset");
    ASSERT_TRUE(weak);
    // Dropped by the script: released by the collector, not kept for ever.
    lua.Tick();  // lets go of the references the test's own evaluations took
    // Several full collections are forced because Lua frees an object with a finalizer only in a
    // cycle after the one that ran it.
    Run("asset = nil collectgarbage() collectgarbage() collectgarbage()");
    EXPECT_FALSE(weak);
    EXPECT_TRUE(Eval<bool>("return BuiltInResources.LoadTextAsset('Missing') == nil"));

    engine::Application::builtInPath = saved;
    fs::remove_all(dir);
}

TEST_F(EngineLua, GeometryValues) {
    // The lower edges belong to the rectangle and the upper ones do not: x runs from 10 up to, but
    // not including, 10 + 100 = 110.
    EXPECT_TRUE(Eval<bool>("local r = Rect(10, 20, 100, 50) return r:Contains(Vector2(10, 20)) and not r:Contains(Vector2(110, 20))"));
    EXPECT_TRUE(Eval<bool>("return Rect.MinMaxRect(0, 0, 4, 2) == Rect(0, 0, 4, 2)"));
    // Bounds takes a centre and a full size, so it spans -1 to 1 on each axis. Including (3, 0, 0)
    // moves only the upper x to 3, which lets (2.5, 0, 0) fall inside.
    EXPECT_TRUE(Eval<bool>(R"(
        local b = Bounds(Vector3.zero, Vector3(2, 2, 2))
        b:Encapsulate(Vector3(3, 0, 0))
        return b.min == Vector3(-1, -1, -1) and b.max == Vector3(3, 1, 1) and b:Contains(Vector3(2.5, 0, 0))
    )"));
    // The direction is normalized, (0, 0, 5) to (0, 0, 1), so GetPoint(2) is a distance of 2 and
    // not 2 * 5.
    EXPECT_TRUE(Eval<bool>("local r = Ray(Vector3.zero, Vector3(0, 0, 5)) return r.direction == Vector3.forward and r:GetPoint(2) == Vector3(0, 0, 2)"));
    // The same in the plane: (1, 1) plus 2 * (1, 0) gives (3, 1).
    EXPECT_TRUE(Eval<bool>("local r = Ray2D(Vector2(1, 1), Vector2(3, 0)) return r:GetPoint(2) == Vector2(3, 1)"));
}

TEST_F(EngineLua, DateTimeCalendarArithmeticAndFormatting) {
    // 29 February of a leap year puts the calendar steps below at the edge of a month.
    Run("d = DateTime(2024, 2, 29, 13, 5, 9)");
    EXPECT_EQ(Eval<std::string>("return d:ToString('yyyy-MM-dd HH:mm:ss')"), "2024-02-29 13:05:09");
    EXPECT_EQ(Eval<std::string>("return d:ToString('d/M/yy h:mm tt')"), "29/2/24 1:05 PM");
    // Quoted text is copied as it is, and a backslash makes the next letter literal. After C++ and
    // Lua have each removed a level of escaping, the format is 'at' HH\h, so the final h is
    // printed and not read as the hour.
    EXPECT_EQ(Eval<std::string>("return d:ToString(\"'at' HH\\\\h\")"), "at 13h");
    // Days count from Sunday as 0.
    EXPECT_EQ(Eval<int>("return d.DayOfWeek"), 4);  // a Thursday
    // 31 days of January plus 29 make 60.
    EXPECT_EQ(Eval<int>("return d.DayOfYear"), 60);
    EXPECT_EQ(Eval<std::string>("return tostring(d:AddDays(1))"), "2024-03-01 13:05:09");
    // 13:05:09 lies 47109 seconds after midnight and 47110 are taken away, so the result falls one
    // second before midnight, on the previous day.
    EXPECT_EQ(Eval<std::string>("return tostring(d:AddSeconds(-13 * 3600 - 5 * 60 - 10))"), "2024-02-28 23:59:59");
    EXPECT_DOUBLE_EQ(Eval<double>("return d:AddMinutes(90):SecondsSince(d)"), 5400.0);
    EXPECT_TRUE(Eval<bool>("return d < d:AddMilliseconds(1) and d == DateTime(2024, 2, 29, 13, 5, 9)"));
    EXPECT_EQ(Eval<std::string>("return tostring(DateTime.FromUnixTimeSeconds(0))"), "1970-01-01 00:00:00");
    EXPECT_DOUBLE_EQ(Eval<double>("return DateTime.FromUnixTimeSeconds(1700000000):ToUnixTimeSeconds()"), 1700000000.0);
    // In turn: a leap day in an ordinary year, a month past 12, the year 0, and hour 24, since
    // hours end at 23.
    for (const char* bad : {"DateTime(2023, 2, 29)", "DateTime(2024, 13, 1)", "DateTime(0, 1, 1)", "DateTime(2024, 1, 1, 24)"})
        EXPECT_NE(ErrorOf(bad).find("not a valid date"), std::string::npos) << bad;
    // The starting date is valid, so the addition itself has to notice that it would leave the
    // year 9999.
    EXPECT_NE(ErrorOf("DateTime(9999, 12, 31):AddDays(1)").find("out of range"), std::string::npos);
    // Now is local time, UtcNow universal time; both are close to each other and to the clock.
    EXPECT_LT(Eval<double>("return math.abs(DateTime.UtcNow:SecondsSince(DateTime.Now:ToUniversalTime()))"), 5.0);
    // A date remembers whether it is universal or local time, and Today is the local date at
    // midnight, hence hour 0.
    EXPECT_TRUE(Eval<bool>("return DateTime.UtcNow.IsUtc and not DateTime.Now.IsUtc and DateTime.Today.Hour == 0"));
}
