#pragma once

namespace engine::audio {
// Registers the component types of this folder with the component registry (the host calls it
// once at start, before templates are instantiated).
void RegisterComponents();
} // namespace engine::audio
