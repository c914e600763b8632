#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Asset.h"
#include "engine/Component.h"
#include "engine/Files.h"

namespace engine {

// A sound: its encoded data and what the decoder learnt from it (sample frames per channel,
// channels, frames per second). Headless: nothing is played out; the length drives playback state.
class AudioClip : public Asset {
public:
    AudioClip(std::string name, int samples, int channels, int frequency, Bytes data = {});
    const char* TypeName() const override { return "AudioClip"; }

    // A clip of the given shape (no data).
    static std::shared_ptr<AudioClip> Create(std::string name, int samples, int channels, int frequency);
    // Reads a WAV (PCM or float) or Ogg Vorbis file. Returns nullptr and fills `error` for data
    // that is neither, or is damaged.
    static std::shared_ptr<AudioClip> Decode(std::string name, Bytes data, std::string* error = nullptr);

    int samples() const { return samples_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Seconds: samples / frequency.
    float length() const { return frequency_ > 0 ? float(double(samples_) / frequency_) : 0.f; }
    const Bytes& data() const { return data_; }
    // "wav", "ogg" or "" (made with Create).
    const std::string& format() const { return format_; }

    // Where templates find clips they name (bundles register themselves here).
    static inline std::function<std::shared_ptr<AudioClip>(const std::string&)> Lookup;

private:
    int samples_, channels_, frequency_;
    Bytes data_;
    std::string format_;
};

// Global listener settings.
struct AudioListener {
    static inline float volume = 1.f;
    static inline bool pause = false;
};

// Plays a clip on a node. Playback advances with game time times the pitch; a clip that does not
// loop stops at its end. PlayOneShot sounds play beside the main clip (isPlaying counts them).
class AudioSource : public Component {
public:
    const char* TypeName() const override { return "AudioSource"; }

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    void SetClip(std::shared_ptr<AudioClip> c);
    float volume() const { return volume_; }
    void SetVolume(float v);  // clamped to 0..1
    float pitch = 1.f;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;
    int priority = 128;
    float spatialBlend = 0.f;

    void Play();
    void PlayDelayed(float seconds);
    void Stop();
    void Pause();
    void UnPause();
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.f);

    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Seconds into the main clip.
    float time() const { return time_; }
    void SetTime(float t);
    int timeSamples() const;
    // One-shot sounds still sounding.
    int oneShotCount() const { return int(oneShots_.size()); }
    // Times the main clip or a one-shot started (what would have been heard).
    int startCount() const { return startCount_; }

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct OneShot {
        std::shared_ptr<AudioClip> clip;
        float left;
        float volume;
    };
    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.f;
    bool playing_ = false;
    bool paused_ = false;
    float delay_ = 0;
    float time_ = 0;
    int startCount_ = 0;
    std::vector<OneShot> oneShots_;
};

namespace audio {
// Registers the audio component types with the component registry.
void RegisterComponents();
} // namespace audio

} // namespace engine
