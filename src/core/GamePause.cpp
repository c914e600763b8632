/*
 * Passes the platform's pause and resume notices on to script or host callbacks. ApplicationPaused
 * gathers the active, enabled components of the active and the kept scene, parents before
 * children, and then notifies them one by one.
 */
#include "core/GamePause.h"

#include <vector>

#include "engine/Node.h"
#include "engine/Runtime.h"

namespace Zentrik::Game {

namespace {
void Collect(engine::Node* n, std::vector<engine::Ref<GamePause>>& out) {
    for (auto* c : n->GetComponents<GamePause>())
        if (c->isActiveAndEnabled()) out.emplace_back(c);
    for (auto& ch : n->Children()) Collect(ch.get(), out);
}
} // namespace

GamePause* GamePause::Get() {
    engine::Node* n = engine::Node::Find("GamePause");
    if (!n) {
        n = engine::Node::Create("GamePause");
        n->KeepAcrossScenes();
    }
    return n->GetOrAddComponent<GamePause>();
}

void GamePause::ApplicationPaused(bool paused) {
    std::vector<engine::Ref<GamePause>> all;
    auto& rt = engine::Runtime::Get();
    for (auto* s : {&rt.ActiveScene(), &rt.KeptScene()})
        for (auto& r : s->Roots()) Collect(r.get(), all);
    // Callbacks run only after the walk over the nodes is finished, so they may change the tree. A
    // component destroyed by an earlier callback yields null here and is skipped.
    for (auto& p : all)
        if (GamePause* g = p.get()) g->OnApplicationPause(paused);
}

void GamePause::OnApplicationPause(bool paused) {
    PauseDelegate cb = paused ? onPause : onResume;
    if (cb) cb();
}

} // namespace Zentrik::Game
