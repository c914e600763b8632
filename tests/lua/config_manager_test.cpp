/*
 * Checks how ConfigManager turns Lua configuration modules into maps the host can read. Each test
 * writes modules below the "Res" parent path and then calls an accessor, which loads the module on
 * first use and afterwards returns the same map. The id maps hold views into the Lua tables, while
 * the language map holds plain strings under each entry's Key. Files must therefore be written
 * before the first access, because even a failed load counts as the one attempt.
 */
#include "LuaHostFixture.h"
#include "lua/ConfigManager.h"

class Configs : public LuaHost {
protected:
    // The "Res" prefix has to match AssetResParentPath in the fixture's JSON, or the manager would
    // look in another folder.
    void Config(const std::string& file, const std::string& text) { Write("Res/LuaFile/GameConfig/" + file, text); }
    ConfigManager& Cm() { return *ConfigManager::Instance(); }
};

TEST_F(Configs, PanelMapLoadsOnceAndStaysALiveView) {
    Config("MainUIConfig", R"(
        ConfigRuns = (ConfigRuns or 0) + 1
        return {
          [101] = { ID = 101, Descript = 'login', RootLayer = 2, ShowAnimType = 1, HideAnimType = 0,
                    AttachUIFrame = 0, Path = 'UI/Login/LoginPanel' },
          [102] = { ID = 102, Descript = 'town', RootLayer = 1, Path = 'UI/Town/TownPanel' },
          [103] = 'not an entry',
          name = 'ignored: not an integer key',
        })");
    EXPECT_EQ(ConfigManager::ConfigParentPath(), "Res");
    const auto& map = Cm().MainUIConfigDic();
    // Four keys go in and two come out: 103 is skipped because its value is not a table, and
    // `name` because its key is not an integer.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(101).Path(), "UI/Login/LoginPanel");
    EXPECT_EQ(map.at(101).RootLayer(), 2);
    EXPECT_EQ(map.at(102).ShowAnimType(), 0);  // a missing field reads as zero
    // The same address proves that the second call hands back the existing map, so references held
    // by callers stay usable.
    EXPECT_EQ(&Cm().MainUIConfigDic(), &map);
    EXPECT_EQ(Eval<int>("ConfigRuns"), 1);
    // A script that changes the table changes what the host reads next.
    Run("require('Res/LuaFile/GameConfig/MainUIConfig')[101].RootLayer = 3");
    EXPECT_EQ(map.at(101).RootLayer(), 3);
    // And the host writes through to the table.
    MainUIConfig entry = map.at(102);
    // `entry` is a copy of the view, not of the data, so the setter still changes the one Lua
    // table behind both.
    entry.SetDescript("changed");
    EXPECT_EQ(Eval<std::string>("require('Res/LuaFile/GameConfig/MainUIConfig')[102].Descript"), "changed");
    // Scripts read the same views.
    EXPECT_EQ(Eval<std::string>("ConfigManager.Instance.MainUIConfigDic[101].Path"), "UI/Login/LoginPanel");
    // Still one run after host access, two require calls and a script read: they all share a
    // single load of the module.
    EXPECT_EQ(Eval<int>("ConfigRuns"), 1);
}

TEST_F(Configs, TheOtherIdMaps) {
    Config("UIAnimTypeConfig", "return { [1] = { ID = 1, Descript = 'fade', LuaFilePath = 'Anim/Fade' } }");
    Config("ScenesConfig", "return { [1] = { ID = 1, ScenesName = 'Login', Type = ScenesType.LoginScenes, ScenesPath = 'Scenes/Login' } }");
    Config("CommonConfig", "return { [1] = { ID = 1, FontPath = 'Fonts/Set', HinFont = 'Hind', TelFont = 'Tel' } }");
    EXPECT_EQ(Cm().UIAnimTypeConfigDic().at(1).LuaFilePath(), "Anim/Fade");
    EXPECT_EQ(Cm().ScenesConfigDic().at(1).Type(), 1);
    EXPECT_EQ(Cm().ScenesConfigDic().at(1).ScenesName(), "Login");
    EXPECT_EQ(Cm().CommonConfigDic().at(1).HinFont(), "Hind");
    // A missing text field reads as an empty string, the counterpart of zero for numbers.
    EXPECT_EQ(Cm().CommonConfigDic().at(1).EnglishFont(), "");
}

TEST_F(Configs, FailedLoadLeavesEmptyMapThatIsNeverRetried) {
    EXPECT_THROW(Cm().ScenesConfigDic(), engine::HostError);  // the file is missing
    Config("ScenesConfig", "return { [1] = { ID = 1 } }");
    EXPECT_NO_THROW(Cm().ScenesConfigDic());
    // The file is valid by now and would give one entry; an empty map shows that the earlier
    // failure used up the load.
    EXPECT_TRUE(Cm().ScenesConfigDic().empty());
    // The module itself runs without error here, but its result is not a table, which fails the
    // load just as a missing file does.
    Config("CommonConfig", "return 42");
    EXPECT_THROW(Cm().CommonConfigDic(), engine::HostError);
    EXPECT_TRUE(Cm().CommonConfigDic().empty());
}

TEST_F(Configs, LanguageEntriesByKeyLaterWinsMissingKeyStopsTheLoad) {
    Config("LanguageEnglishConfig", R"(
        return {
          [1] = { ID = 1, Key = 'hello', English = 'Hello', Hin = 'नमस्ते' },
          [2] = { ID = 2, Key = 'bye', English = 'Bye' },
          [3] = { ID = 3, Key = 'hello', English = 'Hello again' },
        })");
    const auto& map = Cm().LanguageConfigDic();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("hello").at("English"), "Hello again");
    EXPECT_EQ(map.at("hello").count("Hin"), 0u);  // the later entry replaced the whole map
    // Values are stored as text whatever their Lua type, so the number 2 comes back as "2".
    EXPECT_EQ(map.at("bye").at("ID"), "2");
    EXPECT_EQ(map.at("bye").at("Key"), "bye");
}

TEST_F(Configs, LanguageEntryWithoutKeyIsAnErrorAndTheEarlierOnesStay) {
    // A sequence, so the entries are visited in order.
    Config("LanguageEnglishConfig", R"(
        return { { ID = 1, Key = 'a', English = 'A' }, { ID = 2, English = 'no key' }, { ID = 3, Key = 'c' } })");
    EXPECT_THROW(Cm().LanguageConfigDic(), engine::HostError);
    // The second call does not throw: it returns what was stored before the failure. Entry 1 is
    // kept, entry 2 stopped the load, and 'c' was never reached.
    const auto& map = Cm().LanguageConfigDic();
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("a").at("English"), "A");
}

TEST_F(Configs, ParentPathIsQuotedIntoTheChunk) {
    // The quote and parenthesis would end a single-quoted argument if the path were pasted raw
    // into Lua source, and the trailing dashes would comment out the rest.
    engine::Files::WriteText((root / "BuiltIn/GameResData/GameResDataBase_AppID1.json").string(),
                             R"({"AssetResParentPath": "Res') Injected = true --"})");
    // Without this the parent path would still be the "Res" read from the fixture's first JSON.
    Bundle::BundleCommon::ResetForTests();
    EXPECT_EQ(ConfigManager::ConfigParentPath(), "Res') Injected = true --");
    EXPECT_THROW(Cm().MainUIConfigDic(), engine::HostError);
    EXPECT_EQ(Eval<std::string>("tostring(Injected)"), "nil");
}
