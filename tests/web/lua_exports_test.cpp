/*
 * Drives the web download functions from Lua scripts against the test server, to check what a
 * script sees: callback arguments, nil handling and textures on components. Each test starts work
 * in one script, runs frames from C++ until answers or pictures are in, then checks them with Lua
 * asserts in a second script. Both scripts share the globals of one Lua state, which is how
 * callbacks hand over their results.
 */
#include "WebFixture.h"

#include "engine/LuaExports.h"
#include "engine/ui/RegisterComponents.h"
#include "luabind/EngineMath.h"
#include "luabind/Luabind.h"
#include "web/LuaExports.h"

namespace {

class WebLuaTest : public WebTest {
protected:
    // Components and bindings are registered before a script runs, since the scripts call
    // AddComponent("RawImage"). The global base ends in a slash, so base .. "text" addresses
    // /text.
    void SetUp() override {
        WebTest::SetUp();
        engine::ui::RegisterComponents();
        luabind::RegisterEngineMath(lua);
        engine::RegisterEngineLua(lua);
        RegisterWebLua(lua);
        lua.DoString("base = '" + server.Url("/") + "'");
    }
    // nil comes back as false, so a condition may name a field that no callback has set yet.
    bool Holds(const std::string& condition) {
        return lua.DoString("return (" + condition + ") and true or false").at(0).As<bool>();
    }
    luabind::State lua;
};

} // namespace

TEST_F(WebLuaTest, ScriptsRequestAndGetAnswers) {
    lua.DoString(R"(
        assert(WWWDownLoad.EscapeURL("a b/c") == "a+b%2fc")
        answers = {}
        WWWDownLoad.Request(base .. "text", "", 5, function(...) answers.get = table.pack(...) end)
        WWWDownLoad.Request(base .. "form", '{"id":7}', 0, function(...) answers.post = table.pack(...) end)
        WWWDownLoad.Request(base .. "missing", "", 5, function(...) answers.missing = table.pack(...) end)
        WWWDownLoad.Request(base .. "form", "{}", 5)   -- no function: sent all the same
        WWWDownLoad.Request(nil, "", 5, function() answers.none = true end)   -- logged, ignored
    )");
    ASSERT_TRUE(FramesUntil([&] { return Holds("answers.get and answers.post and answers.missing ~= nil"); }));
    // Two posts are due: the one with id 7 and the one without a function, which only the server's
    // count can show.
    ASSERT_TRUE(FramesUntil([&] { return server.Hits("POST /form") == 2; }));
    // table.pack keeps the argument count in n, so n == 1 proves that a failure passes false
    // alone, without a second nil.
    lua.DoString(R"(
        assert(answers.get.n == 2 and answers.get[1] == true and answers.get[2] == "answer")
        assert(answers.post.n == 2 and answers.post[1] == true and answers.post[2] == 'posted:{"id":7}')
        assert(answers.missing.n == 1 and answers.missing[1] == false)
        assert(answers.none == nil)
    )");
    lua.Tick();  // the references to the functions were dropped after their calls
}

TEST_F(WebLuaTest, ScriptsShowWebPictures) {
    lua.DoString(R"(
        timed = SceneNode.New("timed"):AddComponent("RawImage")
        untimed = SceneNode.New("untimed"):AddComponent("RawImage")
        withdrawn = SceneNode.New("withdrawn"):AddComponent("RawImage")
        WWWDownLoad.LoadImage(base .. "red.png", 0, timed)
        ImageDownLoad.LoadImage(base .. "blue.png", untimed)
        ImageDownLoad.LoadImage(base .. "blue.png", withdrawn)
        ImageDownLoad.StopLoadImage(withdrawn)
    )");
    ASSERT_TRUE(FramesUntil([&] { return Holds("timed.texture ~= nil and untimed.texture ~= nil"); }));
    ASSERT_TRUE(FramesUntil([&] { return engine::WebRequest::RunningCount() == 0; }));
    Frames(2);
    lua.DoString(R"(
        assert(timed.texture.width == 3 and untimed.texture.width == 2)
        assert(withdrawn.texture == nil)
        local again = SceneNode.New("again"):AddComponent("RawImage")
        WWWDownLoad.LoadImage(base .. "red.png", 5, again)
        assert(again.texture ~= nil)           -- from the cache, at once
        WWWDownLoad.ReleaseAllTexture()
        ImageDownLoad.ReleaseAllTexture()
        WWWDownLoad.Load(base .. "red.png", 5, again)
        ImageDownLoad.Load(base .. "blue.png", nil)   -- no image: downloads, changes nothing
    )");
    // No frame has run since the release, so the new downloads have not filled the caches yet.
    EXPECT_EQ(WWWDownLoad::CacheCount(), 0u);
    EXPECT_EQ(ImageDownLoad::CacheCount(), 0u);
    ASSERT_TRUE(FramesUntil([&] { return WWWDownLoad::CacheCount() == 1 && engine::WebRequest::RunningCount() == 0; }));
    EXPECT_EQ(ImageDownLoad::CacheCount(), 0u);
}
