/*
 * Fills the component registry with the character display components, so that they can be looked
 * up and attached by name. Ordinary kinds use the registry's typed call, while the two abstract
 * roles go through RegisterBase, which supplies a factory that throws and a matcher built on
 * dynamic_cast.
 */
#include "character/CharacterComponents.h"

#include <string>

#include "character/AnimatorBase.h"
#include "character/GMTool.h"
#include "character/SkillDataPlay.h"
#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"

namespace {
// A base type: finding it finds any kind; it cannot be added.
template <class T>
void RegisterBase(const char* name) {
    // The factory lambda keeps the name pointer itself, not a copy of the text, so the argument
    // must outlive the registry entry. The string literals passed below do.
    engine::ComponentRegistry::Register(engine::ComponentRegistry::Entry{
        name,
        [name](engine::Node&) -> engine::Component* {
            throw engine::HostError(std::string(name) + " is a base type: add one of its kinds");
        },
        [](const engine::Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }});
}
} // namespace

void RegisterCharacterComponents() {
    using engine::ComponentRegistry;
    RegisterBase<BaseSkillDataPlay>("BaseSkillDataPlay");
    ComponentRegistry::Register<ActionSkillDataPlay>("ActionSkillDataPlay");
    ComponentRegistry::Register<EffectSkillDataPlay>("EffectSkillDataPlay");
    ComponentRegistry::Register<SkillConfigDataPlay>("SkillConfigDataPlay");
    // A search by this name matches an AnimationAnim, a StateAnim or a SkeletalAnim alike.
    RegisterBase<AnimatorBase>("AnimatorBase");
    ComponentRegistry::Register<AnimationAnim>("AnimationAnim");
    ComponentRegistry::Register<StateAnim>("StateAnim");
    ComponentRegistry::Register<SkeletalAnim>("SkeletalAnim");
    ComponentRegistry::Register<AnimatorCommon>("AnimatorCommon");
    ComponentRegistry::Register<GMTool>("GMTool");
    ComponentRegistry::Register<test_uv>("test_uv");
    ComponentRegistry::Register<SingleAnim>("SingleAnim");
    ComponentRegistry::Register<SetDefaultTran>("SetDefaultTran");
}
