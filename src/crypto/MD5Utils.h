#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Hexadecimal MD5 texts for scripts. The letter case differs per operation and scripts compare
// the texts as strings.
class MD5Utils {
public:
    // MD5 of the UTF-8 bytes of `source`, 32 uppercase hex digits.
    static std::string EncodeText(std::string_view source);
    // MD5 of the file's bytes, 32 lowercase hex digits. Throws engine::HostError
    // "md5file() fail, error:" + reason when the file cannot be read.
    static std::string EncodeFile(const std::string& filePath);
};

// MD5 texts of the common tools.
class Md5Help {
public:
    // MD5 of the ASCII bytes of `input` (every character outside ASCII counts as "?"),
    // 32 lowercase hex digits.
    static std::string Md5Sum(std::string_view input);
    // MD5 of the bytes, 32 uppercase hex digits.
    static std::string Md5Buffer(const std::vector<uint8_t>& inputBytes);
    static std::string Md5Buffer(const uint8_t* data, size_t size);
};

namespace Md5Detail {
// Two hex digits per byte, high nibble first.
std::string Hex(const uint8_t* digest, size_t size, bool upper);
// UTF-8 text to ASCII bytes: each code point outside ASCII (and each invalid byte) becomes '?'.
std::string ToAscii(std::string_view utf8);
} // namespace Md5Detail
