/*
 * Covers two kinds of shared service, one living as a component on an engine node and one that is
 * a plain object, together with the InstanceManager list through which they are cleaned up. The
 * node tests reset the runtime first, then ask for the service, and run a frame wherever a
 * destruction has to take effect. List sizes are compared with a count taken inside the test, so
 * they hold whatever was registered earlier.
 */
#include <gtest/gtest.h>

#include "core/InstanceManager.h"
#include "engine/Runtime.h"

using namespace Zentrik::Game;

namespace {
struct Counter : BaseMonoInstance<Counter> {
    static constexpr const char* kClassName = "Counter";
    int data = 0;
    int cleaned = 0;
    void CleanUpData() override { ++cleaned; data = 0; }
};

// The constructor and InitInstance leave separate marks, so a test can tell that both ran and that
// initialisation was not repeated.
struct Plain : BaseInstance<Plain> {
    int inits = 0;
    bool constructed = false;
    Plain() { constructed = true; }
    void InitInstance() override { ++inits; }
    void CleanUpData() override {}
};

// Looks at root nodes only, in the active and the kept scene alike, because a service node may be
// in either. Nodes already marked destroyed are skipped.
size_t NodesNamed(const std::string& name) {
    size_t n = 0;
    for (auto* s : {&engine::Runtime::Get().ActiveScene(), &engine::Runtime::Get().KeptScene()})
        for (auto& r : s->Roots())
            if (r->GetName() == name && !r->IsDestroyed()) ++n;
    return n;
}
} // namespace

TEST(Singletons, MonoInstanceMadeOnceKeptAndRegistered) {
    engine::Runtime::Reset();
    size_t before = InstanceManager::Instance().Entries().size();
    Counter* a = Counter::Instance();
    Counter* b = Counter::Instance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(NodesNamed("Counter"), 1u);
    EXPECT_TRUE(a->node()->IsKeptAcrossScenes());
    EXPECT_EQ(InstanceManager::Instance().Entries().size(), before + 1);
    // Registering again changes nothing.
    InstanceManager::Instance().AddInstance(std::shared_ptr<InstanceInterFace>(a->shared_from_this(), a), a);
    EXPECT_EQ(InstanceManager::Instance().Entries().size(), before + 1);
}

TEST(Singletons, DestroyedServiceIsRebuiltEmptyAndBothStayListed) {
    engine::Runtime::Reset();
    Counter* a = Counter::Instance();
    a->data = 5;
    // Taken after the first service is registered, so its own entry is at before - 1. If before is
    // 3, index 2 is the old service and the rebuilt one makes the size 4.
    size_t before = InstanceManager::Instance().Entries().size();
    engine::Destroy(a->node());
    // Destroy takes effect at the end of a frame, so the rebuild can be seen only after this call.
    // From here on the first pointer must not be dereferenced.
    engine::Runtime::Get().Frame(0.02f);
    Counter* b = Counter::Instance();
    EXPECT_EQ(b->data, 0);
    EXPECT_EQ(NodesNamed("Counter"), 1u);
    EXPECT_EQ(InstanceManager::Instance().Entries().size(), before + 1);
    EXPECT_FALSE(InstanceManager::Instance().Entries()[before - 1].Alive());
    // Clean-up reaches live services only.
    b->data = 3;
    InstanceManager::Instance().CleanUpAllInstanceData();
    EXPECT_EQ(b->cleaned, 1);
    EXPECT_EQ(b->data, 0);
}

TEST(Singletons, ComponentPlacedByHandReplacesInstance) {
    engine::Runtime::Reset();
    Counter* first = Counter::Instance();
    engine::Node* n = engine::Node::Create("Placed");
    Counter* placed = n->AddComponent<Counter>();
    EXPECT_NE(first, placed);
    // No frame has run since the attach, so the replacement happens within AddComponent itself.
    EXPECT_EQ(Counter::Instance(), placed);
    EXPECT_TRUE(n->IsKeptAcrossScenes());
}

TEST(Singletons, PlainInstanceConstructedOnceAndInitialised) {
    Plain& p = Plain::Instance();
    EXPECT_TRUE(p.constructed);
    EXPECT_EQ(p.inits, 1);
    EXPECT_EQ(&Plain::Instance(), &p);
    EXPECT_EQ(p.inits, 1);
}

TEST(Singletons, UpdateLibraryHostNodeSurvivesScenesAndRebuildsAfterDestroy) {
    engine::Runtime::Reset();
    auto* m = Bundle::MonoInstance::Instance();
    EXPECT_EQ(Bundle::MonoInstance::Instance(), m);
    engine::Runtime::Get().ReplaceActiveScene("Other");
    EXPECT_EQ(Bundle::MonoInstance::Instance(), m);
    engine::Destroy(m->node());
    engine::Runtime::Get().Frame(0.02f);
    auto* m2 = Bundle::MonoInstance::Instance();
    // Compared with null and not with the old pointer, since a new object may be given the freed
    // address.
    EXPECT_NE(m2, nullptr);
    EXPECT_EQ(NodesNamed("MonoInstance"), 1u);
}
