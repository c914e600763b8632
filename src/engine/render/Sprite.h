#pragma once
// The engine's sprite is shared by the UI (images) and the world renderers (sprite renderers);
// it is defined once, header-only, in the UI folder so neither library links the other.
#include "engine/ui/Sprite.h"
