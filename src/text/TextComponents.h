#pragma once

// Registers the localised text and sprite components (UIText, UISpriteLanguage, FontHelp,
// SpriteHelp) with engine::ComponentRegistry, so templates can name them.
void RegisterTextComponents();
