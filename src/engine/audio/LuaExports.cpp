// Script-visible names of the audio folder: AudioClip, AudioSource, AudioListener.
// See docs/lua-api.md.
#include "engine/LuaExports.h"

#include <string>

#include "engine/HostError.h"
#include "engine/LuaScriptOwned.h"
#include "engine/audio/Audio.h"
#include "luabind/Luabind.h"

using namespace engine;

namespace {

// A silent clip of `samples` frames (scripts fill nothing in; the length is what counts).
ScriptOwned<AudioClip> NewClip(const std::string& name, int samples, int channels, int frequency) {
    // These bounds hold for clips made by scripts, as AudioClip::Create is called only after the
    // check. The limits are inclusive: 0 samples gives a clip of length 0, and a frequency of at
    // least 1 gives length() a usable divisor. For example, 22050 samples at 44100 last 0.5
    // seconds.
    if (samples < 0 || channels < 1 || channels > 8 || frequency < 1 || frequency > 384000)
        throw HostError("AudioClip.Create: samples must be >= 0, channels 1 to 8 and frequency 1 to 384000");
    return AudioClip::Create(name, samples, channels, frequency);
}
// The pointer is borrowed from the source's shared_ptr, and is null while no clip is set.
AudioClip* SrcClip(const AudioSource& s) { return s.clip().get(); }
void SrcSetClip(AudioSource& s, std::shared_ptr<AudioClip> c) { s.SetClip(std::move(c)); }
void SrcPlayOneShot(AudioSource& s, std::shared_ptr<AudioClip> c, std::optional<float> volume) {
    if (!c) throw HostError("PlayOneShot: a clip is required");
    // A script that leaves the volume out gets a scale of 1.
    s.PlayOneShot(std::move(c), volume.value_or(1.f));
}

// Empty type that gives Bind something to name; the values themselves live in the statics of
// AudioListener.
struct AudioListenerApi {};

} // namespace

void engine::RegisterEngineAudioLua(luabind::State& lua) {
    lua.Bind<AudioClip>("AudioClip")
        .Base<Asset>()
        .Static<&NewClip>("Create")
        .ReadOnly<&AudioClip::samples>("samples")
        .ReadOnly<&AudioClip::channels>("channels")
        .ReadOnly<&AudioClip::frequency>("frequency")
        .ReadOnly<&AudioClip::length>("length");
    // The volume and time properties write through their setters, so the clamp to 0..1 also
    // applies to scripts. Fields such as pitch and loop are bound directly and take the value as
    // given.
    lua.Bind<AudioSource>("AudioSource")
        .Base<Component>()
        .Property<&SrcClip, &SrcSetClip>("clip")
        .Property<&AudioSource::volume, &AudioSource::SetVolume>("volume")
        .Property<&AudioSource::pitch>("pitch")
        .Property<&AudioSource::loop>("loop")
        .Property<&AudioSource::mute>("mute")
        .Property<&AudioSource::playOnAwake>("playOnAwake")
        .Property<&AudioSource::priority>("priority")
        .Property<&AudioSource::spatialBlend>("spatialBlend")
        .Property<&AudioSource::time, &AudioSource::SetTime>("time")
        .ReadOnly<&AudioSource::timeSamples>("timeSamples")
        .ReadOnly<&AudioSource::isPlaying>("isPlaying")
        .ReadOnly<&AudioSource::isPaused>("isPaused")
        .Method<&AudioSource::Play>("Play")
        .Method<&AudioSource::PlayDelayed>("PlayDelayed")
        .Method<&AudioSource::Stop>("Stop")
        .Method<&AudioSource::Pause>("Pause")
        .Method<&AudioSource::UnPause>("UnPause")
        .Method<&SrcPlayOneShot>("PlayOneShot");
    // Both accessors work on process-wide statics, so a change made by one script is seen by every
    // other reader. The volume is stored without a clamp here.
    lua.Bind<AudioListenerApi>("AudioListener")
        .StaticProperty<[] { return AudioListener::volume; }, [](float v) { AudioListener::volume = v; }>("volume")
        .StaticProperty<[] { return AudioListener::pause; }, [](bool v) { AudioListener::pause = v; }>("pause");
}
