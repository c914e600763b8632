/*
 * Computes MD5 digests through OpenSSL and renders them as hex text. Input already in memory goes
 * through Digest in one call, whereas EncodeFile streams the file in blocks; both end in
 * Md5Detail::Hex, where the caller picks the letter case. Md5Sum first reduces its input to ASCII,
 * so texts that differ only in their non-ASCII characters can share a digest.
 */
#include "crypto/MD5Utils.h"

#include "engine/HostError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

namespace {
struct MdDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string Digest(const void* data, size_t size, bool upper) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data, size, md, &len, EVP_md5(), nullptr) != 1) throw engine::HostError("MD5 is not available");
    return Md5Detail::Hex(md, len, upper);
}
} // namespace

namespace Md5Detail {
std::string Hex(const uint8_t* digest, size_t size, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        // For the byte 0x3A the high nibble 3 gives '3' and the low nibble 10 gives 'A' or 'a'.
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 0xF];
    }
    return out;
}

std::string ToAscii(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        // One "?" per code point: skip the continuation bytes of a well-formed sequence.
        size_t len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
        // Bytes above 0xF4 also match the 0xE0 test above, but none of them can start a sequence.
        if (b > 0xF4) len = 1;
        size_t k = 1;
        while (k < len && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) ++k;
        // A cut-off sequence consumes its first byte only: C3 A9 gives one "?", while C3 followed
        // by "a" gives "?a".
        if (k != len) k = 1; // invalid: this byte alone
        out += '?';
        i += k;
    }
    return out;
}
} // namespace Md5Detail

std::string MD5Utils::EncodeText(std::string_view source) { return Digest(source.data(), source.size(), true); }

std::string MD5Utils::EncodeFile(const std::string& filePath) {
    // The owning pointer closes the file on each way out, including the throws below.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(filePath.c_str(), "rb"), &std::fclose);
    if (!f) throw engine::HostError(std::string("md5file() fail, error:") + std::strerror(errno) + ": " + filePath);
    std::unique_ptr<EVP_MD_CTX, MdDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        throw engine::HostError("md5file() fail, error:MD5 is not available");
    // Reading in 64 KiB blocks keeps memory use constant whatever the file's size.
    std::vector<unsigned char> buf(1 << 16);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) EVP_DigestUpdate(ctx.get(), buf.data(), n);
    // fread returns 0 both at the end of the file and on a read error, so the stream is asked
    // which one ended the loop.
    if (std::ferror(f.get())) throw engine::HostError(std::string("md5file() fail, error:") + std::strerror(errno) + ": " + filePath);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    return Md5Detail::Hex(md, len, false);
}

std::string Md5Help::Md5Sum(std::string_view input) {
    std::string ascii = Md5Detail::ToAscii(input);
    return Digest(ascii.data(), ascii.size(), false);
}

std::string Md5Help::Md5Buffer(const std::vector<uint8_t>& inputBytes) { return Md5Buffer(inputBytes.data(), inputBytes.size()); }

std::string Md5Help::Md5Buffer(const uint8_t* data, size_t size) { return Digest(data, size, true); }
