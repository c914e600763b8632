/*
 * Checks decoding of PNG and JPEG data into textures, pixel access, the numbers a sprite derives
 * from its texture, and loading a texture through a web request. The images are encoded in memory
 * with stb_image_write, whose output Append collects, so the tests need no image files of their
 * own. Source rows run from the top while texture rows run from the bottom, which is why the
 * expected pixels look swapped. Bad input must give a null texture together with a reason.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/HostError.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/WebTexture.h"
#include "engine/web/WebRequest.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

using namespace engine;

namespace {
// Write callback for stb: ctx is the byte buffer handed to the writer. The encoder may deliver its
// output in several pieces, so each call appends and never replaces.
void Append(void* ctx, void* data, int size) {
    auto* out = static_cast<Bytes*>(ctx);
    auto* p = static_cast<uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// A 3 x 2 image, top row red green blue, bottom row white, black, half-transparent grey.
const uint8_t kPixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                           255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 128};
} // namespace

TEST(Texture, DecodesPngWithTheBottomRowFirst) {
    Bytes png;
    // The last argument is the row stride in bytes: 3 pixels of 4 channels, 12 in all.
    ASSERT_NE(stbi_write_png_to_func(Append, &png, 3, 2, 4, kPixels, 3 * 4), 0);
    std::string err;
    auto tex = Texture2D::Decode(png, "pic", &err);
    ASSERT_NE(tex, nullptr) << err;
    EXPECT_EQ(tex->width(), 3);
    EXPECT_EQ(tex->height(), 2);
    EXPECT_EQ(tex->GetName(), "pic");
    EXPECT_EQ(tex->GetPixel32(0, 0), (Color32{255, 255, 255, 255}));  // bottom-left
    // The colour stays 128 beside an alpha of 128, so decoding does not multiply colour by alpha.
    EXPECT_EQ(tex->GetPixel32(2, 0), (Color32{128, 128, 128, 128}));
    EXPECT_EQ(tex->GetPixel32(0, 1), (Color32{255, 0, 0, 255}));      // top-left
    EXPECT_EQ(tex->GetPixel32(2, 1), (Color32{0, 0, 255, 255}));
    // Outside coordinates clamp to the edge.
    EXPECT_EQ(tex->GetPixel32(9, 9), tex->GetPixel32(2, 1));
}

TEST(Texture, DecodesJpegAndRejectsBadData) {
    uint8_t flat[8 * 8 * 3];
    for (int i = 0; i < 64; ++i) {
        flat[i * 3] = 200;
        flat[i * 3 + 1] = 40;
        flat[i * 3 + 2] = 90;
    }
    Bytes jpg;
    ASSERT_NE(stbi_write_jpg_to_func(Append, &jpg, 8, 8, 3, flat, 100), 0);
    auto tex = Texture2D::Decode(jpg);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 8);
    // JPEG is lossy even at quality 100, hence the margin of 4 around each channel. The format
    // carries no alpha, so the pixel is expected to be opaque.
    Color32 c = tex->GetPixel32(4, 4);
    EXPECT_NEAR(c.r, 200, 4);
    EXPECT_NEAR(c.g, 40, 4);
    EXPECT_NEAR(c.b, 90, 4);
    EXPECT_EQ(c.a, 255);

    // Not an image, a cut-off PNG, and nothing at all: no texture, a reason, the old one kept.
    Bytes png;
    stbi_write_png_to_func(Append, &png, 3, 2, 4, kPixels, 3 * 4);
    Bytes cut(png.begin(), png.begin() + long(png.size() / 2));
    // A header claiming a picture wider than any texture may be (IHDR width at bytes 16..19).
    Bytes huge = png;
    huge[16] = 0; huge[17] = 1; huge[18] = 0; huge[19] = 0;  // 65536 wide
    for (const Bytes& bad : {Bytes{'h', 'e', 'l', 'l', 'o'}, cut, Bytes{}, huge}) {
        // Declared inside the loop so that each bad input has to supply its own reason.
        std::string err;
        EXPECT_EQ(Texture2D::Decode(bad, "x", &err), nullptr);
        EXPECT_FALSE(err.empty());
        // A failed load must leave the earlier 8 pixel wide picture in place.
        EXPECT_FALSE(tex->LoadImage(bad));
        EXPECT_EQ(tex->width(), 8);
    }
}

TEST(Texture, PixelsAndSprites) {
    auto tex = std::make_shared<Texture2D>(4, 2);
    // A new texture starts out as transparent black.
    EXPECT_EQ(tex->GetPixel32(1, 1), (Color32{0, 0, 0, 0}));
    tex->Fill(Color{1, 0, 0, 1});
    tex->SetPixel(3, 1, Color::White());
    EXPECT_EQ(tex->GetPixel(3, 1), Color::White());
    EXPECT_EQ(tex->GetPixel32(0, 0), (Color32{255, 0, 0, 255}));
    // A 4 x 2 texture needs 8 pixels; an array of another length is refused.
    EXPECT_THROW(tex->SetPixels32(std::vector<Color32>(3)), HostError);

    // The rectangle covers the right half of the texture, so the outer UVs run from 2 / 4 to 4 /
    // 4. Borders of one pixel on the left and right move both inner edges to 3 / 4, leaving a
    // middle of zero width.
    Sprite sprite("tile", tex, {2, 0, 2, 2}, {0, 0}, 100.f, {1, 0, 1, 0}, {4, 2});
    EXPECT_TRUE(sprite.hasBorder());
    EXPECT_EQ(sprite.outerUV(), (Vector4{0.5f, 0, 1, 1}));
    EXPECT_EQ(sprite.innerUV(), (Vector4{0.75f, 0, 0.75f, 1}));
    EXPECT_EQ(sprite.pivot(), (Vector2{0, 0}));
    EXPECT_EQ(sprite.texture(), tex);
    Bounds b = sprite.bounds();  // 2 px at 100 px per unit, pivot bottom-left
    EXPECT_NEAR(b.center.x, 0.01f, 1e-6f);
    EXPECT_NEAR(b.extents.x, 0.01f, 1e-6f);
}

TEST(Texture, FromTheBodyOfAWebRequest) {
    Bytes png;
    ASSERT_NE(stbi_write_png_to_func(Append, &png, 3, 2, 4, kPixels, 3 * 4), 0);
    // The process id keeps test runs going on at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("lobby_webtex_" + std::to_string(::getpid()) + ".png");
    Files::WriteAtomic(path.string(), png.data(), png.size());
    auto load = [](const std::string& url, std::string& err) {
        auto req = WebRequest::Get(url);
        std::string early;
        EXPECT_EQ(TextureFromWebRequest(*req, &early), nullptr);  // not done yet
        EXPECT_FALSE(early.empty());
        // The bound on the number of pumps makes a request that never finishes fail the test
        // instead of hanging it.
        for (int i = 0; i < 1000 && !req->IsDone(); ++i) WebRequest::PumpAll();
        return TextureFromWebRequest(*req, &err);
    };
    std::string err;
    auto tex = load("file://" + path.string(), err);
    ASSERT_NE(tex, nullptr) << err;
    EXPECT_EQ(tex->GetPixel32(0, 1), (Color32{255, 0, 0, 255}));
    // A missing file is the request's error; a body that is no image is the decoder's.
    EXPECT_EQ(load("file://" + path.string() + ".missing", err), nullptr);
    EXPECT_FALSE(err.empty());
    // The same path now holds text, so the request itself succeeds and the message has to come
    // from decoding.
    Files::WriteAtomic(path.string(), std::string("plain text"));
    EXPECT_EQ(load("file://" + path.string(), err), nullptr);
    EXPECT_NE(err.find("image"), std::string::npos);
    std::filesystem::remove(path);
}
