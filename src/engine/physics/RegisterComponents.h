#pragma once

namespace engine::physics {
// Registers the component types of this folder with the component registry (the host calls it
// once at start, before templates are instantiated).
void RegisterComponents();
} // namespace engine::physics
