/*
 * Checks that data packed as LZMA comes back unchanged through memory and through files, and that
 * damaged input raises an error without touching the output. The fixture gives each test its own
 * folder with one packed and one unpacked path, and the two generators supply repeatable input
 * that packs well or badly. Header fields are read and altered at their raw offsets to reach the
 * two size modes. The last test exchanges files with the xz command line tool in both directions,
 * so the format is also judged by a second implementation.
 */
#include "AssetUpdate/ZipCompressTool.h"

#include "TempFolder.h"
#include "engine/Files.h"
#include "engine/HostError.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using Bundle::ZipCompressTool;
using Bytes = std::vector<uint8_t>;

namespace {
// Strings short words together in an order drawn from a fixed seed, so each run gets the same
// bytes. The corruption test flips bytes at set places in the packed result and needs that
// repeatability.
Bytes Compressible(size_t n) {
    static const char* words[] = {"local ", "function ", "end\n", "return ", "self.", "mPanel", " = ", "nil", "(", ")"};
    std::mt19937 rng(7);
    Bytes out;
    while (out.size() < n) {
        const char* w = words[rng() % 10];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    // The last word may overshoot n, so the tail is cut to give exactly n bytes.
    out.resize(n);
    return out;
}

// Fixed-seed noise that LZMA cannot shrink, for input whose packed form must stay large.
Bytes Random(size_t n) {
    std::mt19937 rng(11);
    Bytes out(n);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

// A file that cannot be read comes back as empty bytes, so a test expecting an empty file must
// check Exists as well.
Bytes ReadAll(const std::string& path) { return engine::Files::ReadBytes(path).value_or(Bytes{}); }

bool HaveXz() { return std::system("xz --version > /dev/null 2>&1") == 0; }

int Shell(const std::string& command) { return std::system(command.c_str()); }

class LzmaTest : public ::testing::Test {
protected:
    // Must be declared before the two paths, since their initialisers use it and members are built
    // in declaration order.
    TempFolder dir;
    std::string packed = dir / "file_compress";
    std::string unpacked = dir / "file";
};
} // namespace

TEST_F(LzmaTest, RoundTripsInBothSizeModes) {
    const Bytes inputs[] = {Bytes{}, Bytes{'x'}, Compressible(300000), Random(70000)};
    for (bool recordSize : {true, false}) {
        for (const auto& input : inputs) {
            Bytes lz = ZipCompressTool::CompressBytesLZMA(input.data(), input.size(), {1, recordSize});
            // An .lzma header takes 13 bytes: one for properties, four for the dictionary size and
            // eight for the unpacked size, which therefore starts at offset 5.
            ASSERT_GE(lz.size(), 13u);
            int64_t size = 0;
            std::memcpy(&size, lz.data() + 5, 8);
            // -1 marks an unrecorded size; the decoder then has to rely on the end marker in the
            // stream.
            EXPECT_EQ(size, recordSize ? int64_t(input.size()) : -1);
            EXPECT_EQ(ZipCompressTool::DecompressBytesLZMA(lz), input);

            engine::Files::WriteBytes(packed, lz);
            ZipCompressTool::DecompressFileLZMA(packed, unpacked);
            EXPECT_EQ(ReadAll(unpacked), input);
        }
    }
    // Through files, with progress over the input.
    // Incompressible, so the packed file spans several read buffers.
    Bytes big = Random(5 << 19);
    // 5 << 19 is 2,621,440 bytes, which noise keeps at about that size when packed.
    engine::Files::WriteBytes(dir / "src", big);
    ZipCompressTool::CompressFileLZMA(dir / "src", packed, {0, true});
    int calls = 0;
    int64_t last = 0, total = 0;
    ZipCompressTool::DecompressFileLZMA(packed, unpacked, [&](int64_t done, int64_t all) {
        // Progress may repeat a value but must not go backwards. It counts packed bytes, so the
        // final total is compared with the size of the packed file and not with that of the
        // unpacked data.
        EXPECT_GE(done, last);
        ++calls;
        last = done;
        total = all;
    });
    EXPECT_EQ(ReadAll(unpacked), big);
    EXPECT_GE(calls, 2);
    EXPECT_EQ(last, total);
    EXPECT_EQ(total, int64_t(ReadAll(packed).size()));
}

TEST_F(LzmaTest, SizeZeroGivesAnEmptyFile) {
    Bytes header = {0x5D, 0x00, 0x00, 0x80, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    // Runs once with the bare header and once with five bytes after it; a recorded size of zero
    // must give an empty file in both cases.
    for (Bytes lz : {header, [&] { Bytes h = header; h.insert(h.end(), {0, 1, 2, 3, 4}); return h; }()}) {
        engine::Files::WriteBytes(packed, lz);
        // Old content is put there first, so an empty result proves that the file was replaced and
        // not just left alone.
        engine::Files::WriteText(unpacked, "old content");
        ZipCompressTool::DecompressFileLZMA(packed, unpacked);
        ASSERT_TRUE(engine::Files::Exists(unpacked));
        EXPECT_TRUE(ReadAll(unpacked).empty());
    }
}

TEST_F(LzmaTest, BadInputIsAnErrorAndLeavesNoOutput) {
    Bytes input = Compressible(200000);
    // The unsized stream ends with an end marker and the sized one records its length, so
    // truncation is tried against both ways of finding the end.
    Bytes good = ZipCompressTool::CompressBytesLZMA(input.data(), input.size(), {6, false});
    Bytes sized = ZipCompressTool::CompressBytesLZMA(input.data(), input.size(), {6, true});
    auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); };
    // The parameter is a copy, so the shared good stream stays intact. XOR with 0xFF changes every
    // bit, so the byte is sure to differ.
    auto flip = [](Bytes b, size_t at) { b[at] ^= 0xFF; return b; };
    auto withSize = [&](int64_t size) { Bytes b = good; std::memcpy(b.data() + 5, &size, 8); return b; };
    struct Case { const char* what; Bytes data; };
    // The properties byte encodes (pb * 5 + lp) * 9 + lc with a highest legal value of 224, which
    // makes 225 the first invalid one. The last case claims 400,000 bytes for a stream that holds
    // 200,000.
    Case cases[] = {
        {"empty file", {}},
        {"half a header", cut(good, 7)},
        {"header only", cut(good, 13)},
        {"truncated stream", cut(good, good.size() / 2)},
        {"end marker cut off", cut(good, good.size() - 3)},
        {"truncated sized stream", cut(sized, sized.size() - 10)},
        {"corrupt stream", flip(good, good.size() / 3)},
        {"corrupt sized stream", flip(sized, 40)},
        {"bad properties byte", [&] { Bytes b = good; b[0] = 225; return b; }()},
        {"negative size", withSize(-7)},
        {"size beyond the data", withSize(int64_t(input.size()) * 2)},
    };
    for (const auto& c : cases) {
        engine::Files::WriteBytes(packed, c.data);
        EXPECT_THROW(ZipCompressTool::DecompressFileLZMA(packed, unpacked), engine::HostError) << c.what;
        EXPECT_THROW(ZipCompressTool::DecompressBytesLZMA(c.data), engine::HostError) << c.what;
        // Must come before the next write to the same path, as it shows that a failure creates no
        // file where none existed.
        EXPECT_FALSE(engine::Files::Exists(unpacked)) << c.what;
        // An existing output stays as it was.
        engine::Files::WriteText(unpacked, "installed");
        EXPECT_THROW(ZipCompressTool::DecompressFileLZMA(packed, unpacked), engine::HostError) << c.what;
        EXPECT_EQ(engine::Files::ReadText(unpacked), "installed") << c.what;
        engine::Files::Delete(unpacked);
        // With the output deleted, the packed input must be the sole name left, which also rules
        // out a forgotten temporary file.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"file_compress"}) << c.what;
    }
    EXPECT_THROW(ZipCompressTool::DecompressFileLZMA(dir / "missing", unpacked), engine::HostError);
    EXPECT_FALSE(engine::Files::Exists(unpacked));
}

TEST_F(LzmaTest, InteroperatesWithTheXzTool) {
    if (!HaveXz()) GTEST_SKIP() << "xz is not installed";
    Bytes input = Compressible(256 << 10);
    // Adds multi-byte text, a zero and 0xFF, so the exchange is not limited to ASCII.
    input.insert(input.end(), {0xE4, 0xB8, 0xAD, 0x00, 0xFF});
    std::string src = dir / "src.bin";
    engine::Files::WriteBytes(src, input);

    // Written by the tool (unrecorded size, end marker), unpacked by us.
    ASSERT_EQ(Shell("xz --format=lzma -6 -c '" + src + "' > '" + packed + "'"), 0);
    Bytes fromTool = ReadAll(packed);
    ASSERT_GE(fromTool.size(), 13u);
    // Eight 0xFF bytes are -1 as a 64-bit number, which confirms that the tool's file exercises
    // the unrecorded size.
    EXPECT_EQ(Bytes(fromTool.begin() + 5, fromTool.begin() + 13), Bytes(8, 0xFF));
    ZipCompressTool::DecompressFileLZMA(packed, unpacked);
    EXPECT_EQ(ReadAll(unpacked), input);

    // Written by us in both size modes, unpacked by the tool.
    for (bool recordSize : {true, false}) {
        ZipCompressTool::CompressFileLZMA(src, packed, {6, recordSize});
        std::string out = dir / "by_tool.bin";
        ASSERT_EQ(Shell("xz --format=lzma -dc '" + packed + "' > '" + out + "'"), 0) << recordSize;
        EXPECT_EQ(ReadAll(out), input) << recordSize;
    }

    // An empty input from the tool.
    engine::Files::WriteBytes(src, Bytes{});
    ASSERT_EQ(Shell("xz --format=lzma -c '" + src + "' > '" + packed + "'"), 0);
    ZipCompressTool::DecompressFileLZMA(packed, unpacked);
    EXPECT_TRUE(engine::Files::Exists(unpacked));
    EXPECT_TRUE(ReadAll(unpacked).empty());
}
