#pragma once

namespace engine::ui {

// Registers every UI component type with engine::ComponentRegistry under its type name, so
// templates can name them. Call once at start (again is harmless). UI components put a
// RectTransform on their node when they are added by name.
void RegisterComponents();

} // namespace engine::ui
