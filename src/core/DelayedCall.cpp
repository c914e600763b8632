/*
 * Runs delayed calls as frame tasks on one host component, made on demand and made again if it was
 * destroyed. CallLater hands each call to that host, and the target is looked up only when the
 * wait is over.
 */
#include "core/DelayedCall.h"

#include "engine/Component.h"
#include "engine/FrameTask.h"
#include "engine/Node.h"

namespace core {
namespace {

class DelayedCallHost : public engine::Component {
public:
    const char* TypeName() const override { return "DelayedCallHost"; }
    static DelayedCallHost* Get() {
        if (!host.get()) {
            engine::Node* n = engine::Node::Create("DelayedCalls");
            n->KeepAcrossScenes();
            host = engine::Ref<DelayedCallHost>(n->AddComponent<DelayedCallHost>());
        }
        return host.get();
    }

private:
    static inline engine::Ref<DelayedCallHost> host;
};

// The parameters are taken by value because the coroutine outlives CallLater; references to that
// function's arguments would dangle after the first wait.
engine::FrameTask Later(engine::Ref<engine::Object> target, std::function<void()> fn, float seconds) {
    co_await engine::WaitSeconds{seconds};
    if (target.get()) fn();
}

} // namespace

void CallLater(engine::Ref<engine::Object> target, std::function<void()> fn, float seconds) {
    DelayedCallHost::Get()->StartTask(Later(std::move(target), std::move(fn), seconds));
}

} // namespace core
