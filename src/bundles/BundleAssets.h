#pragma once

namespace Bundle {

// Teaches the bundle container how to make textures (PNG/JPEG) and sounds (WAV/Ogg) from their
// bytes, and lets templates, animators and the UI find assets of the open bundles by name.
// Called by the bundle loader when it builds its table; harmless to call again.
void InstallBundleAssetSupport();

} // namespace Bundle
