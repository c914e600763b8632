#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Key and IV of the string cipher. Both are deployment settings of the app package (shared with
// the content build that enciphers the Lua sources): 16 ASCII characters each.
struct CipherSettings {
    std::string key;
    std::string iv;

    // Throws engine::HostError unless key and IV are 16 ASCII characters each.
    void Validate() const;
};

// The cipher of the Lua sources shipped inside bundles: Base64 of AES-128-CBC (PKCS#7 padding)
// of the UTF-8 source text, with the key and IV of the app package's settings.
class AES_CBCEncodeForLua {
public:
    // Process-wide settings used by the default constructor; the host sets them from the app
    // package before any source is deciphered.
    static void SetKey(const std::string& key, const std::string& iv);
    static void SetSettings(const CipherSettings& settings);
    static bool HasSettings();
    static void ClearSettings();

    // Configures the cipher with the process-wide settings; throws engine::HostError when none
    // are set.
    AES_CBCEncodeForLua();
    explicit AES_CBCEncodeForLua(const CipherSettings& settings);

    // Base64 of the cipher text of `str` (UTF-8, no byte-order mark).
    std::string Encode(std::string_view str) const;
    // Base64-decodes `str` (throws engine::HostError when it is not Base64) and deciphers it.
    std::string Decode(std::string_view str) const;
    // Deciphers `encrypted` into UTF-8 text. Damaged text or text made with other settings logs
    // "解析字符串错误" with the reason and yields the empty string.
    std::string Decript(const std::vector<uint8_t>& encrypted) const;
    std::string Decript(const uint8_t* data, size_t size) const;

private:
    uint8_t mKey[16];
    uint8_t mIV[16];
};

// Standard Base64 with "=" padding (shared by the cipher and its tools).
namespace Base64 {
std::string Encode(const uint8_t* data, size_t size);
// Throws engine::HostError when `text` is not valid Base64 (whitespace is ignored).
std::vector<uint8_t> Decode(std::string_view text);
} // namespace Base64
