// The example at the top of luabind/Luabind.h, compiled and run as written there.
#include "Fixtures.h"

namespace {

// A small engine object is bound to Lua, one script drives it through methods, overloads,
// properties, statics and enumerations, and the test reads the results back on the C++ side.
// RegisterWidget has to run before the script names Widget, and the static instance has to be
// filled before the script looks it up by name. The callback the script hands over is stored in
// the object and runs only when the host calls Finish.
class Widget : public engine::Object {
public:
    enum class Mode { Off = 0, On = 1 };
    static inline std::shared_ptr<Widget> instance;
    static Widget* Find(const std::string& name) { return instance && instance->GetName() == name ? instance.get() : nullptr; }
    static Widget* Instance() { return instance.get(); }
    int Add(int a, int b) const { return a + b; }
    void Move(engine::Vector3 by) { moved = moved + by; }
    void Move(float x, float y) { moved = moved + engine::Vector3(x, y, 0); }
    const std::string& Title() const { return title_; }
    void SetTitle(std::string t) { title_ = std::move(t); }
    int count = 0;
    void OnDone(engine::Delegate<void(int)> done) { done_ = std::move(done); }
    void Finish() { if (done_) done_(count); }
    engine::Vector3 moved;

private:
    std::string title_;
    engine::Delegate<void(int)> done_;
};

int SomeFreeFunction(int x) { return x + 1; }

void RegisterWidget(luabind::State& lua) {
    // Select picks one signature, because &Widget::Move alone is ambiguous. Both overloads share
    // one Lua name, so the script's arguments decide between them.
    lua.Bind<Widget>("Widget")
        .Base<engine::Object>()
        .Method<&Widget::Add>("Add")
        .Method<luabind::Select<void(engine::Vector3)>(&Widget::Move)>("Move")
        .Method<luabind::Select<void(float, float)>(&Widget::Move)>("Move")
        .Method<[](Widget& w, int n) { return w.count * n; }>("Times")
        .Method<&Widget::OnDone>("OnDone")
        .Property<&Widget::Title, &Widget::SetTitle>("title")
        .Property<&Widget::count>("count")
        .ReadOnly<&Widget::Title>("Title")
        .Static<&Widget::Find>("Find")
        .StaticProperty<&Widget::Instance>("Instance")
        .Enum<Widget::Mode>("Mode", {{"Off", Widget::Mode::Off}, {"On", Widget::Mode::On}});
    lua.Function<&SomeFreeFunction>("SomeFreeFunction");
    lua.Enum<Widget::Mode>("WidgetMode", {{"Off", Widget::Mode::Off}});
}

} // namespace

using Example = fixtures::LuaTest;

TEST_F(Example, TheHeaderExampleWorksAsDocumented) {
    RegisterWidget(lua);
    Widget::instance = std::make_shared<Widget>();
    Widget::instance->SetName("w");
    // Add gives 5, which becomes count, so the result is 5 * 2 + 1 + 1 + 0 = 12. The two moves add
    // (1, 2, 3) and (1, 1, 0).
    lua.DoString(R"(
        local w = Widget.Find("w")
        assert(rawequal(w, Widget.Instance))
        w:Move(Vector3(1, 2, 3))
        w:Move(1, 1)
        w.title = "hello"
        w.count = w:Add(2, 3)
        result = w:Times(2) + SomeFreeFunction(0) + Widget.Mode.On + WidgetMode.Off
        w:OnDone(function(n) finished = n end)
        title = w.Title
    )");
    Widget::instance->Finish();
    EXPECT_EQ(lua.Get<int>("result"), 12);
    EXPECT_EQ(lua.Get<int>("finished"), 5);
    EXPECT_EQ(lua.Get<std::string>("title"), "hello");
    EXPECT_EQ(Widget::instance->moved, engine::Vector3(2, 3, 3));
    // Drops the stored Lua function while the state that owns it is still open.
    Widget::instance->OnDone({});
    Widget::instance.reset();
}
