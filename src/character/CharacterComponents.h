#pragma once

// Registers the character display components with the component registry, so that templates and
// scripts can name them ("SkillConfigDataPlay", "AnimationAnim", "StateAnim", "test_uv" ...).
void RegisterCharacterComponents();
