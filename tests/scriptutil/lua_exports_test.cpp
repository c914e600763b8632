/*
 * Runs CommonTool as scripts see it, to check how the binding converts arguments, results,
 * overloads and errors; the functions' own rules are tested from C++. Each test prepares the host,
 * registers the bindings in a Lua state and runs one script whose asserts are the checks. What
 * happens on the C++ side, such as the paths the loader receives, is collected there and compared
 * after the script ends.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "bundles/AssetBundleLoad.h"
#include "engine/Asset.h"
#include "engine/LuaExports.h"
#include "luabind/EngineMath.h"
#include "luabind/Luabind.h"
#include "scriptutil/LuaExports.h"

namespace {

// The bindings are registered after the host is ready and before a script runs, since the scripts
// use the math types and engine globals as well as CommonTool.
class CommonToolLua : public ::testing::Test, protected scriptutil_test::HostFixtureBase {
protected:
    void SetUp() override {
        SetUpHost("common_tool_lua", R"({"version": "1.0.0", "deployment": {"loginTokenSuffix": "_unittest1"}})");
        luabind::RegisterEngineMath(lua);
        engine::RegisterEngineLua(lua);
        RegisterScriptUtilLua(lua);
    }
    void TearDown() override {
        // The delegate refers to a local vector of the test, so it must not stay in the shared
        // loader.
        Bundle::AssetBundleLoad::Instance().SetEditorModelLoadResourcesDelegate(nullptr);
        TearDownHost();
    }
    // A new state for each test, so globals set by one script do not reach another. As a member it
    // is destroyed after TearDown, so objects Lua still holds then are released when the host is
    // already gone.
    luabind::State lua;
};

} // namespace

TEST_F(CommonToolLua, TextsListsAndTimeFromScripts) {
    // The script expects stamp "0" to read 05:30:00, which holds in this zone.
    scriptutil_test::ScopedTimeZone zone("IST-5:30");
    engine::Application::deviceUniqueIdentifier = "dev-123";
    // Lists arrive as tables counted from 1, and a C++ error becomes a failed pcall with its
    // message. FormatStr and Rad must be nil, so exporting them would fail here. The millisecond
    // check allows a difference of 1 because the second may change between the two clock reads.
    lua.DoString(R"(
        local parts = CommonTool.GetListStringByStr("a##b")
        assert(#parts == 3 and parts[1] == "a" and parts[2] == "" and parts[3] == "b")
        local ints = CommonTool.GetListIntByStr("3#x#-2#")
        assert(#ints == 2 and ints[1] == 3 and ints[2] == -2 and math.type(ints[1]) == "integer")
        local v = CommonTool.GetVector3ByStr("1#2.5#-3")
        assert(v.x == 1 and v.y == 2.5 and v.z == -3)
        assert(CommonTool.StringFormat("{0} has {1,3}", "Asha|7") == "Asha has   7")
        local ok, err = pcall(CommonTool.StringFormat, "{2}", "a|b")
        assert(not ok and tostring(err):find("index 2", 1, true), tostring(err))
        assert(CommonTool.FormatStr == nil and CommonTool.Rad == nil)
        assert(CommonTool.ReturnStrWithoutEmoji("hi😀") == "hi")
        assert(CommonTool.GetMD5("abc") == "900150983cd24fb0d6963f7d28e17f72")
        assert(CommonTool.ByteToString(CommonTool.GetByte("हि")) == "हि")

        assert(CommonTool.GetLoginToken() ~= CommonTool.GetLoginToken(""))
        assert(CommonTool.GetLoginToken() == CommonTool.GetLoginToken("dev-123"))
        assert(CommonTool.GetLoginToken("") == "X3VuaXR0ZXN0MQ==")   -- "_unittest1"

        assert(CommonTool.GetTimeStamp(DateTime.New(1970, 1, 1, 8, 0, 1)) == 1)
        assert(math.type(CommonTool.GetTimeStamp()) == "integer")
        assert(CommonTool.GetTimeStamp() >= os.time() - 1)
        assert(math.abs(CommonTool.GetTimeStampMs() // 1000 - CommonTool.GetTimeStamp()) <= 1)
        assert(CommonTool.ConvertStringToDateTime("0") == "1970/01/01/ 05:30:00")
        assert(not pcall(CommonTool.ConvertStringToDateTime, "soon"))
        assert(not pcall(CommonTool.GetTimeStamp, "not a date"))
        local now = CommonTool.GetDate()
        assert(now.Year >= 2024 and not now.IsUtc)

        CommonTool.SetIntPlayerPrefs("coins", 5)
        assert(CommonTool.GetIntPlayerPrefs("coins", 0) == 5)
        assert(CommonTool.GetStringPlayerPrefs("nothing") == "")
        assert(CommonTool.GetStringPlayerPrefs("nothing", "d") == "d")
        assert(CommonTool.GetMacAddress() == nil)
        assert(math.abs(CommonTool.GetDistance(0, 0, 0, 1) - CommonTool.EARTH_RADIUS * math.pi / 180) < 1e-6)
        assert(CommonTool.GetSqrDis(Vector3(0, 0, 0), Vector3(3, 4, 0)) == 25)
    )");
}

TEST_F(CommonToolLua, LoadResourceOverloadsAndAudioSource) {
    std::vector<std::string> asked;
    Bundle::AssetBundleLoad::Instance().SetEditorModelLoadResourcesDelegate([&](const std::string& path) {
        asked.push_back(path);
        return std::make_shared<engine::TextAsset>("loaded", engine::Bytes{'h', 'i'});
    });
    // In Lua the output name comes back as a second result, and passing a third argument selects
    // that overload. A nil path behaves like an empty one and gives nil.
    lua.DoString(R"(
        assert(CommonTool.LoadResource(nil, "texture") == nil)
        assert(CommonTool.LoadResource("", LoadBundleType.texture) == nil)
        local a = CommonTool.LoadResource("assets/ui/main/login", LoadBundleType.gameobject)
        assert(IsAlive(a) and a.text == "hi")
        local b = CommonTool.LoadResource("assets/ui/main/login", "gameobject")
        local c, name = CommonTool.LoadResource("assets/ui/main/login", "gameobject", "")
        assert(IsAlive(b) and IsAlive(c) and name == "login")
        local source = CommonTool.AddAudioSource()
        assert(IsAlive(source) and source.gameObject.name == "SourceObj")
    )");
    // Five load calls but three requests: the nil and empty paths never reach the loader.
    ASSERT_EQ(asked.size(), 3u);
    // The enumeration value, its text and the overload with a name must all lead to the same path.
    EXPECT_EQ(asked[0], asked[1]);
    EXPECT_EQ(asked[0], asked[2]);
}
