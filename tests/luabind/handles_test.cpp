// Engine objects as weak handles: a destroyed object is pushed as nil, a held handle fails
// clearly, IsAlive tells, one object is one Lua value, the dynamic type is used.
#include "Fixtures.h"

using namespace fixtures;

namespace {
// The tests hand the object held here to Lua as a raw pointer, a Ref or a base pointer, then end
// its life and check what scripts still see. The bound functions read this pointer at call time,
// so replacing it changes what Current returns without a new registration. It is the owner: a
// handle kept in a Lua global does not extend the object's life.
std::shared_ptr<Thing> gThing;
Thing* Current() { return gThing.get(); }
engine::Ref<Thing> CurrentRef() { return engine::Ref<Thing>(gThing); }
engine::Object* CurrentAsObject() { return gThing.get(); }
// A Ref parameter can express none, so a destroyed handle is accepted here and not reported as an
// error.
bool IsNone(engine::Ref<Thing> t) { return t.IsNone(); }
std::string NameOrNone(Thing* t) { return t ? t->GetName() : "none"; }
// A reference has no empty form, so a destroyed handle has to be refused before this body runs.
int UseRef(Thing& t) { return t.bonus; }
} // namespace

class Handles : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        gThing = std::make_shared<Thing>("first");
        lua.Function<&Current>("Current")
            .Function<&CurrentRef>("CurrentRef")
            .Function<&CurrentAsObject>("CurrentAsObject")
            .Function<&IsNone>("IsNone")
            .Function<&NameOrNone>("NameOrNone")
            .Function<&UseRef>("UseRef");
    }
    void TearDown() override { gThing.reset(); }
};

TEST_F(Handles, LiveObjectsWorkThroughEveryPointerKind) {
    // The expected 13 is 1 + 2 plus this bonus, which shows that the call reached this very
    // object.
    gThing->bonus = 10;
    EXPECT_EQ(Eval<int>("return Current():Add(1, 2)"), 13);
    EXPECT_EQ(Eval<int>("return CurrentRef():Add(1, 2)"), 13);
    EXPECT_EQ(Eval<std::string>("return Current().name"), "first");
    EXPECT_EQ(Eval<int>("local t = Current() t.bonus = 5 return UseRef(t)"), 5);
    EXPECT_EQ(gThing->bonus, 5);
    EXPECT_TRUE(Eval<bool>("return IsAlive(Current())"));
    EXPECT_EQ(Eval<std::string>("return tostring(Current())"), "first (Thing)");
    EXPECT_FALSE(Eval<bool>("return IsAlive(nil)"));
    EXPECT_FALSE(Eval<bool>("return IsAlive(false)"));
    // A plain table is no handle, yet it counts as alive; of the plain values tried here only nil
    // and false do not.
    EXPECT_TRUE(Eval<bool>("return IsAlive({})"));
}

TEST_F(Handles, OneObjectIsOneLuaValue) {
    // rawequal ignores any __eq metamethod, so this proves one shared Lua value and not merely two
    // that compare equal. The table lookup below depends on the same identity.
    EXPECT_TRUE(Eval<bool>("return rawequal(Current(), Current()) and rawequal(Current(), CurrentRef())"));
    EXPECT_TRUE(Eval<bool>("return rawequal(Current(), CurrentAsObject())"));
    EXPECT_TRUE(Eval<bool>("local t = {} t[Current()] = 1 return t[CurrentRef()] == 1"));
}

TEST_F(Handles, ADestroyedObjectIsPushedAsNil) {
    // The shared pointer still owns the object after Kill, so Current returns a non-null pointer
    // and the nil comes from the destroyed mark alone.
    gThing->Kill();
    EXPECT_TRUE(Eval<bool>("return Current() == nil"));
    EXPECT_TRUE(Eval<bool>("return CurrentRef() == nil"));
    gThing = std::make_shared<Thing>("second");
    lua.DoString("held = Current()");
    gThing.reset();  // freed, not only marked
    EXPECT_TRUE(Eval<bool>("return Current() == nil"));
    EXPECT_FALSE(Eval<bool>("return IsAlive(held)"));
}

TEST_F(Handles, AHeldHandleFailsEveryMemberAccessClearly) {
    lua.DoString("held = Current()");
    gThing->Kill();
    EXPECT_FALSE(Eval<bool>("return IsAlive(held)"));
    EXPECT_EQ(ErrorOf("held:Add(1, 2)"), "test:1: attempt to use a destroyed Thing (calling 'Add')");
    EXPECT_EQ(ErrorOf("return held.bonus"), "test:1: attempt to use a destroyed Thing (property 'bonus')");
    EXPECT_EQ(ErrorOf("held.bonus = 3"), "test:1: attempt to use a destroyed Thing (property 'bonus')");
    EXPECT_EQ(ErrorOf("return held:GetName()"), "test:1: attempt to use a destroyed Thing (calling 'GetName')");
    EXPECT_EQ(ErrorOf("UseRef(held)"), "test:1: attempt to use a destroyed Thing (calling 'UseRef')");
    // Where a handle may be none, a destroyed one reads as none.
    EXPECT_TRUE(Eval<bool>("return IsNone(held)"));
    EXPECT_EQ(Eval<std::string>("return NameOrNone(held)"), "none");
    EXPECT_EQ(Eval<std::string>("return tostring(held)"), "Thing (destroyed)");
}

TEST_F(Handles, TickLetsGoOfDestroyedObjects) {
    // The weak pointer shows that Lua owns nothing: it expires as soon as gThing lets go, although
    // the script still has the handle.
    std::weak_ptr<Thing> watch = gThing;
    lua.DoString("held = Current()");
    gThing->Kill();
    gThing.reset();
    EXPECT_TRUE(watch.expired());
    // The handle must go on reporting a destroyed Thing after the tick, with the type name still
    // in the message.
    lua.Tick();
    EXPECT_FALSE(Eval<bool>("return IsAlive(held)"));
    EXPECT_EQ(ErrorOf("held:Add(1, 2)"), "test:1: attempt to use a destroyed Thing (calling 'Add')");
    // A new object at a reused address gets a new Lua value.
    gThing = std::make_shared<Thing>("third");
    EXPECT_FALSE(Eval<bool>("return rawequal(held, Current())"));
    EXPECT_EQ(Eval<std::string>("return Current():GetName()"), "third");
}

TEST_F(Handles, TheMostDerivedBoundTypeIsUsed) {
    gThing = std::make_shared<SpecialThing>("special");
    EXPECT_EQ(Eval<int>("return CurrentAsObject():Power()"), 9000);
    EXPECT_EQ(Eval<std::string>("return CurrentAsObject():Kind()"), "special");
    EXPECT_EQ(Eval<int>("return CurrentAsObject():Add(1, 1)"), 2);  // base method on derived object
    // A subclass that is not bound arrives as its nearest bound base.
    struct Unbound : SpecialThing {
        using SpecialThing::SpecialThing;
    };
    gThing = std::make_shared<Unbound>("unbound");
    EXPECT_EQ(Eval<int>("return CurrentAsObject():Power()"), 9000);
}

TEST_F(Handles, ObjectsNotOwnedBySharedPtrAreRefused) {
    // A function-local static has no shared_ptr control block to watch, so a weak handle could not
    // tell when it dies.
    lua.Function<[]() -> Thing* { static Thing s("static"); return &s; }>("Unowned");
    EXPECT_NE(ErrorOf("return Unowned()").find("is not owned by a shared_ptr"), std::string::npos);
}
