/*
 * Checks how sound clips are decoded from WAV bytes and how a source plays them against game time.
 * The helpers build WAV files byte by byte, so the decoding test can shorten or spoil them at
 * known places. The playback tests call Runtime::Reset first because the runtime is shared, then
 * advance it by fixed frames and read the source's state. Steps of 0.125 s are exact in binary, so
 * the sums carry no rounding error.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Asset.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/audio/Audio.h"

using namespace engine;

namespace {
// WAV numbers are little-endian, so the lowest byte goes first whatever the host's byte order: 16
// becomes 10 00 00 00 in hex.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Copies exactly four characters, so the tag must have at least four; "fmt " needs its trailing
// space.
void PutTag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A PCM WAV file: `frames` frames of `channels` 16-bit samples at `rate` (with an extra chunk
// before the data, as many writers add).
Bytes Wav(int frames, int channels, int rate, int bits = 16, uint16_t format = 1) {
    // Bytes in one frame across all channels: 2 channels of 16 bits make 2 * 16 / 8 = 4.
    int block = channels * bits / 8;
    Bytes b;
    PutTag(b, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk, 12
    // for LIST, 8 for the data header, then the samples. Adding a chunk means changing this sum.
    Put32(b, uint32_t(4 + 24 + 12 + 8 + frames * block));
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, format);
    Put16(b, uint16_t(channels));
    Put32(b, uint32_t(rate));
    Put32(b, uint32_t(rate * block));
    Put16(b, uint16_t(block));
    Put16(b, uint16_t(bits));
    PutTag(b, "LIST");
    Put32(b, 4);
    PutTag(b, "INFO");
    PutTag(b, "data");
    Put32(b, uint32_t(frames * block));
    b.resize(b.size() + size_t(frames * block), 0);
    return b;
}
} // namespace

TEST(AudioClip, ReadsWavShapesAndRejectsOtherData) {
    std::string err;
    auto clip = AudioClip::Decode("click", Wav(8000, 2, 8000), &err);
    ASSERT_NE(clip, nullptr) << err;
    EXPECT_EQ(clip->samples(), 8000);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 8000);
    EXPECT_FLOAT_EQ(clip->length(), 1.f);
    EXPECT_EQ(clip->format(), "wav");
    EXPECT_EQ(clip->data().size(), Wav(8000, 2, 8000).size());

    // A data chunk claiming more than the file holds counts what is there.
    Bytes cut = Wav(4000, 1, 8000);
    // The data held 4000 * 2 = 8000 bytes; dropping 4000 leaves 2000 mono 16-bit samples, while
    // the header still claims 8000 bytes.
    cut.resize(cut.size() - 4000);
    auto partial = AudioClip::Decode("cut", cut);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->samples(), 2000);

    Bytes compressed = Wav(10, 1, 8000, 4, 2);  // ADPCM
    Bytes noFormat = Wav(10, 1, 8000);
    // Offset 12 follows "RIFF", the size and "WAVE", so this overwrites the "fmt " tag and leaves
    // the file without a format chunk.
    std::memcpy(noFormat.data() + 12, "junk", 4);
    for (const Bytes& bad : {Bytes{'n', 'o', 'p', 'e'}, Bytes{'O', 'g', 'g', 'S', 0, 0}, compressed, noFormat, Bytes{}}) {
        err.clear();
        EXPECT_EQ(AudioClip::Decode("bad", bad, &err), nullptr);
        EXPECT_FALSE(err.empty());
    }
}

TEST(AudioSource, PlaysForTheClipLengthOfGameTime) {
    Runtime::Reset();
    Node* n = Node::Create("SourceObj");
    auto* src = n->AddComponent<AudioSource>();
    EXPECT_FALSE(src->isPlaying());
    src->SetClip(AudioClip::Create("bgm", 44100, 2, 44100));  // 1 s
    src->Play();
    EXPECT_TRUE(src->isPlaying());
    Runtime::Get().RunFrames(7, 0.125f);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->time(), 0.875f);
    // 0.875 s * 44100 Hz is 38587.5, which is reported rounded up.
    EXPECT_EQ(src->timeSamples(), 38588);
    // The eighth step brings the time to 1.0 s, the clip's full length, so the source stops by
    // itself.
    Runtime::Get().Frame(0.125f);
    EXPECT_FALSE(src->isPlaying());

    // Looping goes on; pausing and a time scale of 0 hold it.
    src->loop = true;
    src->Play();
    Runtime::Get().RunFrames(10, 0.125f);
    EXPECT_TRUE(src->isPlaying());
    // Ten steps make 1.25 s; wrapped at the 1 s clip length, that leaves 0.25 s.
    EXPECT_FLOAT_EQ(src->time(), 0.25f);
    src->Pause();
    EXPECT_FALSE(src->isPlaying());
    Runtime::Get().RunFrames(4, 0.125f);
    src->UnPause();
    EXPECT_FLOAT_EQ(src->time(), 0.25f);
    Runtime::Get().time.timeScale = 0;
    Runtime::Get().RunFrames(4, 0.125f);
    EXPECT_FLOAT_EQ(src->time(), 0.25f);
    Runtime::Get().time.timeScale = 1;
    src->Stop();
    EXPECT_FALSE(src->isPlaying());

    // One-shots sound beside the clip and count as playing.
    src->loop = false;
    src->PlayOneShot(AudioClip::Create("hit", 11025, 1, 44100));  // 0.25 s
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(src->oneShotCount(), 1);
    Runtime::Get().RunFrames(2, 0.125f);
    EXPECT_FALSE(src->isPlaying());
    // Two calls to Play and one to PlayOneShot; UnPause resumes without counting as a start.
    EXPECT_EQ(src->startCount(), 3);

    src->SetVolume(3.f);
    EXPECT_EQ(src->volume(), 1.f);
    Log::ClearHistory();
    src->SetClip(nullptr);
    src->Play();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_TRUE(Log::HistoryContains("no clip"));
}

TEST(AudioSource, TemplatesPlayOnAwakeAndDisablingStops) {
    Runtime::Reset();
    // Instantiate finds components by their type name, so the audio types are registered before
    // the template is used.
    audio::RegisterComponents();
    auto doc = nlohmann::json::parse(R"({"name": "Music", "components": [{"type": "AudioSource",
        "clip": {"name": "theme", "length": 2}, "loop": true, "volume": 0.5, "playOnAwake": true}]})");
    Node* n = Instantiate(doc);
    auto* src = n->GetComponent<AudioSource>();
    ASSERT_NE(src, nullptr);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_TRUE(src->loop);
    EXPECT_EQ(src->volume(), 0.5f);
    EXPECT_FLOAT_EQ(src->clip()->length(), 2.f);
    n->SetActive(false);
    EXPECT_FALSE(src->isPlaying());
    // The node is inactive when it is cloned; the copy must still carry the clip.
    auto* copy = Clone(*n)->GetComponent<AudioSource>();
    EXPECT_FLOAT_EQ(copy->clip()->length(), 2.f);
}
