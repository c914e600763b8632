/*
 * Keeps the measurements of sound clips and the playback clock of audio sources; nothing here
 * produces sound. Decode recognises WAV or Ogg Vorbis by the leading bytes, reads the sample
 * count, channels and rate, and stores the encoded bytes unchanged in the clip. A source tracks
 * its main clip and any number of one-shots, and Update moves both on by the frame time. Each
 * start raises startCount_, so a restart shows even when the playing flag was already set.
 */
#include "engine/audio/Audio.h"
#include "engine/audio/RegisterComponents.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

// Ogg Vorbis: the declarations only; the decoder comes from the system's stb library.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace engine {

AudioClip::AudioClip(std::string name, int samples, int channels, int frequency, Bytes data)
    : Asset(std::move(name)), samples_(std::max(0, samples)), channels_(std::max(0, channels)),
      frequency_(std::max(0, frequency)), data_(std::move(data)) {}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int samples, int channels, int frequency) {
    return std::make_shared<AudioClip>(std::move(name), samples, channels, frequency);
}

namespace {
uint32_t U32(const Bytes& b, size_t at) {
    // Little-endian. Each byte is widened first, since shifting a promoted int by 24 could
    // overflow into the sign bit. Callers make sure the bytes exist.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

bool ReadWav(const Bytes& b, int& samples, int& channels, int& rate, std::string& err) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        err = "not a WAV file";
        return false;
    }
    size_t at = 12;
    int blockAlign = 0;
    bool haveFmt = false;
    // Walks the chunks, each a 4-byte tag, a 4-byte size and a body. With a 16-byte format chunk
    // at 12, the body starts at 20 and the next chunk at 36. The loop condition also guarantees
    // body <= b.size(), which the subtraction for the data chunk relies on.
    while (at + 8 <= b.size()) {
        uint32_t size = U32(b, at + 4);
        size_t body = at + 8;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
            if (size < 16 || body + 16 > b.size()) {
                err = "WAV format chunk is cut short";
                return false;
            }
            uint16_t format = U16(b, body);
            channels = U16(b, body + 2);
            rate = int(U32(b, body + 4));
            blockAlign = U16(b, body + 12);
            // PCM, IEEE float, or the extensible form of either.
            if (format != 1 && format != 3 && format != 0xFFFE) {
                err = "WAV sample format " + std::to_string(format) + " is not supported";
                return false;
            }
            if (channels <= 0 || rate <= 0 || blockAlign <= 0) {
                err = "WAV format chunk has no channels, rate or frame size";
                return false;
            }
            haveFmt = true;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (!haveFmt) {
                err = "WAV data comes before its format";
                return false;
            }
            // A data size past the end (streams written without a final size) counts what is there.
            size_t avail = std::min<size_t>(size, b.size() - body);
            // Counts frames, not single values: 176400 bytes with a frame size of 4 give 44100. A
            // partial last frame is dropped.
            samples = int(avail / size_t(blockAlign));
            return true;
        }
        // Chunks are padded to an even length, so a size of 5 moves on by 6.
        at = body + size + (size & 1);
    }
    err = haveFmt ? "WAV file has no data" : "WAV file has no format chunk";
    return false;
}
} // namespace

std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, Bytes data, std::string* error) {
    std::string err;
    int samples = 0, channels = 0, rate = 0;
    std::string format;
    if (data.size() >= 4 && std::memcmp(data.data(), "RIFF", 4) == 0) {
        if (!ReadWav(data, samples, channels, rate, err)) {
            if (error) *error = err;
            return nullptr;
        }
        format = "wav";
    } else if (data.size() >= 4 && std::memcmp(data.data(), "OggS", 4) == 0 && data.size() < size_t(INT32_MAX)) {
        int e = 0;
        // Opened just to read the stream's properties. It works on data's own buffer, so it is
        // closed before data moves into the clip.
        stb_vorbis* v = stb_vorbis_open_memory(data.data(), int(data.size()), &e, nullptr);
        if (!v) {
            if (error) *error = "damaged Ogg Vorbis data (decoder error " + std::to_string(e) + ")";
            return nullptr;
        }
        stb_vorbis_info info = stb_vorbis_get_info(v);
        channels = info.channels;
        rate = int(info.sample_rate);
        samples = int(stb_vorbis_stream_length_in_samples(v));
        stb_vorbis_close(v);
        format = "ogg";
    } else {
        if (error) *error = "not a WAV or Ogg Vorbis sound";
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>(std::move(name), samples, channels, rate, std::move(data));
    clip->format_ = format;
    return clip;
}

// ---- AudioSource -----------------------------------------------------------------------------

void AudioSource::SetClip(std::shared_ptr<AudioClip> c) {
    // Setting the same clip again leaves playback alone; another clip, or null, stops and rewinds.
    // One-shots carry on.
    if (c != clip_) {
        playing_ = false;
        paused_ = false;
        time_ = 0;
    }
    clip_ = std::move(c);
}

void AudioSource::SetVolume(float v) { volume_ = std::clamp(v, 0.f, 1.f); }

void AudioSource::Play() {
    if (!clip_) {
        Log::Warning("AudioSource.Play on " + std::string(node() ? node()->GetName() : "?") + ": no clip");
        return;
    }
    playing_ = true;
    paused_ = false;
    delay_ = 0;
    time_ = 0;
    ++startCount_;
}

void AudioSource::PlayDelayed(float seconds) {
    Play();
    // Play sets delay_ to 0, so the delay must be set after it.
    if (playing_) delay_ = std::max(0.f, seconds);
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    delay_ = 0;
    time_ = 0;
    oneShots_.clear();
}

void AudioSource::Pause() {
    // With nothing playing, the flag stays off, so a later one-shot isn't held back by it.
    if (playing_ || !oneShots_.empty()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale) {
    if (!c) {
        Log::Warning("AudioSource.PlayOneShot: no clip");
        return;
    }
    float len = c->length();
    oneShots_.push_back({std::move(c), len, volumeScale});
    ++startCount_;
}

bool AudioSource::isPlaying() const { return !paused_ && (playing_ || !oneShots_.empty()); }

void AudioSource::SetTime(float t) {
    float len = clip_ ? clip_->length() : 0.f;
    time_ = std::clamp(t, 0.f, len);
}

// Computed in double because a float can't hold every whole number above 16777216, reached after
// about 380 seconds at 44100 Hz.
int AudioSource::timeSamples() const { return clip_ ? int(std::lround(double(time_) * clip_->frequency())) : 0; }

void AudioSource::Update() {
    if (paused_ || AudioListener::pause) return;
    // A negative pitch advances as fast as a positive one, and 0 holds the clock still. The scaled
    // time also counts down delays and one-shots.
    float dt = Runtime::Get().time.deltaTime * std::fabs(pitch);
    for (auto& o : oneShots_) o.left -= dt;
    // One-shots age before the playing_ test because they run without a main clip.
    std::erase_if(oneShots_, [](const OneShot& o) { return o.left <= 0; });
    if (!playing_) return;
    if (delay_ > 0) {
        // The delay uses up its share of the frame and the rest plays: with delay 0.04 and dt 0.1,
        // time_ advances by 0.06.
        float d = std::min(delay_, dt);
        delay_ -= d;
        dt -= d;
    }
    time_ += dt;
    float len = clip_ ? clip_->length() : 0.f;
    if (time_ >= len) {
        if (loop && len > 0) {
            // Keeps the overshoot, so 2.3 in a 2-second clip becomes 0.3. The len > 0 test avoids
            // fmod by zero, which gives NaN.
            time_ = std::fmod(time_, len);
        } else {
            playing_ = false;
            time_ = 0;
        }
    }
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() {
    // Playback is dropped, not paused: enabling again starts from 0, and just when playOnAwake is
    // set.
    playing_ = false;
    paused_ = false;
    time_ = 0;
    oneShots_.clear();
}

void AudioSource::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    // A missing or null clip keeps the current one, while a name that isn't found clears it. The
    // other fields keep their values when absent.
    if (auto it = f.find("clip"); it != f.end() && !it->is_null()) {
        if (it->is_string()) {
            std::string n = it->get<std::string>();
            std::shared_ptr<AudioClip> c = AudioClip::Lookup ? AudioClip::Lookup(n) : nullptr;
            if (!c) Log::Warning("audio clip \"" + n + "\" not found");
            clip_ = c;
        } else if (it->is_object()) {
            // {"name", "samples", "channels", "frequency"} or {"name", "length"} (at 44100 Hz).
            int freq = it->value("frequency", 44100);
            // samples wins over length; a length of 1.5 at 44100 Hz gives 66150.
            int samples = it->contains("samples") ? it->value("samples", 0) : int(std::lround(it->value("length", 0.0) * freq));
            clip_ = AudioClip::Create(it->value("name", std::string()), samples, it->value("channels", 2), freq);
        }
    }
    SetVolume(f.value("volume", volume_));
    pitch = f.value("pitch", pitch);
    loop = f.value("loop", loop);
    mute = f.value("mute", mute);
    playOnAwake = f.value("playOnAwake", playOnAwake);
    priority = f.value("priority", priority);
    spatialBlend = f.value("spatialBlend", spatialBlend);
}

void AudioSource::Serialize(nlohmann::json& f, const Node*) const {
    if (clip_) {
        // The name alone is written when Lookup returns this very clip. Otherwise the measurements
        // are stored, from which Deserialize builds a clip without its sound data.
        if (AudioClip::Lookup && AudioClip::Lookup(clip_->GetName()) == clip_) f["clip"] = clip_->GetName();
        else f["clip"] = {{"name", clip_->GetName()}, {"samples", clip_->samples()}, {"channels", clip_->channels()}, {"frequency", clip_->frequency()}};
    }
    f["volume"] = volume_;
    f["pitch"] = pitch;
    f["loop"] = loop;
    f["mute"] = mute;
    f["playOnAwake"] = playOnAwake;
    f["priority"] = priority;
    f["spatialBlend"] = spatialBlend;
}

namespace audio {
void RegisterComponents() { ComponentRegistry::Register<AudioSource>("AudioSource"); }
} // namespace audio

} // namespace engine
