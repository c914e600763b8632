#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Bundle {

// LZMA-alone files (the LZMA SDK's ".lzma" format): 5 property bytes (lc/lp/pb, then the
// dictionary size, little-endian), the unpacked size as a 64-bit little-endian signed number
// (-1: not recorded, the stream ends with an end marker), then the compressed stream.
class ZipCompressTool {
public:
    // Bytes of `inFile` read so far and its size.
    using ProgressCallBack = std::function<void(int64_t done, int64_t total)>;

    // Unpacks `inFile` into `outFile`, replacing any file there. The output is written to a
    // temporary file beside `outFile` and renamed over it only when the whole stream decoded:
    // a corrupt or truncated file throws engine::HostError and leaves `outFile` as it was.
    static void DecompressFileLZMA(const std::string& inFile, const std::string& outFile,
                                   const ProgressCallBack& progress = {});

    struct LzmaOptions {
        uint32_t preset = 6;     // 0..9, as the xz tool's levels
        bool recordSize = true;  // write the unpacked size (no end marker); else -1 and an end marker
    };
    // Packs `inFile` into an LZMA-alone `outFile` (atomically, as above).
    static void CompressFileLZMA(const std::string& inFile, const std::string& outFile, const LzmaOptions& options);
    static void CompressFileLZMA(const std::string& inFile, const std::string& outFile) {
        CompressFileLZMA(inFile, outFile, LzmaOptions{});
    }

    // The same two transforms in memory.
    static std::vector<uint8_t> CompressBytesLZMA(const uint8_t* data, size_t size, const LzmaOptions& options);
    static std::vector<uint8_t> CompressBytesLZMA(const std::vector<uint8_t>& data) {
        return CompressBytesLZMA(data.data(), data.size(), LzmaOptions{});
    }
    static std::vector<uint8_t> DecompressBytesLZMA(const uint8_t* data, size_t size);
    static std::vector<uint8_t> DecompressBytesLZMA(const std::vector<uint8_t>& data) {
        return DecompressBytesLZMA(data.data(), data.size());
    }
};

} // namespace Bundle
