/*
 * Enciphers and deciphers text with AES-128-CBC through OpenSSL and carries the cipher bytes as
 * Base64. Process-wide settings sit behind a mutex; a cipher object copies its 16-byte key and IV
 * when constructed, so later changes to the settings leave it as it was. Encode goes from text to
 * cipher bytes to Base64. Decode undoes the Base64 and hands over to Decript, whose output passes
 * through byte-order-mark detection. Bad settings, bad Base64 and failed enciphering throw, while
 * failed deciphering logs and returns an empty string.
 */
#include "crypto/AES_CBCEncodeForLua.h"

#include "crypto/TextDecoding.h"
#include "engine/HostError.h"
#include "engine/Log.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <openssl/err.h>
#include <openssl/evp.h>

namespace {
struct SettingsStore {
    std::mutex mutex;
    std::optional<CipherSettings> settings;
};
SettingsStore& Store() {
    static SettingsStore s;
    return s;
}

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// The reason of the latest OpenSSL failure, or `fallback` when OpenSSL recorded none.
std::string OpenSslReason(const char* fallback) {
    // Takes the oldest code in this thread's OpenSSL error queue.
    unsigned long code = ERR_get_error();
    std::string reason;
    if (code != 0) {
        const char* r = ERR_reason_error_string(code);
        reason = r ? r : "";
        if (reason.empty()) {
            char buf[256];
            ERR_error_string_n(code, buf, sizeof buf);
            reason = buf;
        }
    }
    // Drops whatever is still queued, so that a later failure does not report a reason left over
    // from this one.
    ERR_clear_error();
    return reason.empty() ? fallback : reason;
}

bool IsAscii16(const std::string& s) {
    if (s.size() != 16) return false;
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
} // namespace

void CipherSettings::Validate() const {
    if (!IsAscii16(key)) throw engine::HostError("cipher key must be 16 ASCII characters");
    if (!IsAscii16(iv)) throw engine::HostError("cipher IV must be 16 ASCII characters");
}

void AES_CBCEncodeForLua::SetKey(const std::string& key, const std::string& iv) { SetSettings({key, iv}); }

void AES_CBCEncodeForLua::SetSettings(const CipherSettings& settings) {
    // Checked before the lock is taken and anything is stored: settings that fail throw and leave
    // the previous ones in force.
    settings.Validate();
    auto& s = Store();
    std::lock_guard lock(s.mutex);
    s.settings = settings;
}

bool AES_CBCEncodeForLua::HasSettings() {
    auto& s = Store();
    std::lock_guard lock(s.mutex);
    return s.settings.has_value();
}

void AES_CBCEncodeForLua::ClearSettings() {
    auto& s = Store();
    std::lock_guard lock(s.mutex);
    s.settings.reset();
}

namespace {
// Returns a copy made under the lock, so the caller can go on using it while another thread
// replaces or clears the settings.
CipherSettings CurrentSettings() {
    auto& s = Store();
    std::lock_guard lock(s.mutex);
    if (!s.settings) throw engine::HostError("the string cipher has no key: the app package's cipher settings are not set");
    return *s.settings;
}
} // namespace

AES_CBCEncodeForLua::AES_CBCEncodeForLua() : AES_CBCEncodeForLua(CurrentSettings()) {}

AES_CBCEncodeForLua::AES_CBCEncodeForLua(const CipherSettings& settings) {
    // Guarantees the 16 bytes that each of the two copies below reads.
    settings.Validate();
    std::memcpy(mKey, settings.key.data(), 16);
    std::memcpy(mIV, settings.iv.data(), 16);
}

std::string AES_CBCEncodeForLua::Encode(std::string_view str) const {
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, mKey, mIV) != 1)
        throw engine::HostError("cannot set up the string cipher: " + OpenSslReason("unknown error"));
    // PKCS#7 padding adds 1 to 16 bytes, so one extra block is enough: 5 bytes become 16, and 16
    // bytes become 32.
    std::vector<uint8_t> out(str.size() + 16);
    int n1 = 0, n2 = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &n1, reinterpret_cast<const uint8_t*>(str.data()), int(str.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
        throw engine::HostError("cannot encipher text: " + OpenSslReason("unknown error"));
    return Base64::Encode(out.data(), size_t(n1 + n2));
}

std::string AES_CBCEncodeForLua::Decode(std::string_view str) const {
    std::vector<uint8_t> bytes = Base64::Decode(str);
    return Decript(bytes);
}

std::string AES_CBCEncodeForLua::Decript(const std::vector<uint8_t>& encrypted) const {
    return Decript(encrypted.data(), encrypted.size());
}

std::string AES_CBCEncodeForLua::Decript(const uint8_t* data, size_t size) const {
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    std::vector<uint8_t> out(size + 16);
    int n1 = 0, n2 = 0;
    // The chain stops at the first step that fails. The final step checks the length and padding
    // of the last block, which is where a wrong key or damaged text usually shows.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, mKey, mIV) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out.data(), &n1, data, int(size)) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out.data() + n1, &n2) == 1;
    if (!ok) {
        engine::Log::Error("解析字符串错误" + OpenSslReason("cannot decipher text"));
        return {};
    }
    return crypto_detail::DecodeTextWithBom(out.data(), size_t(n1 + n2));
}

namespace Base64 {
std::string Encode(const uint8_t* data, size_t size) {
    std::string out(4 * ((size + 2) / 3), '\0');
    // Besides the text, OpenSSL writes a terminating zero, which lands on the string's own
    // terminator. For 5 bytes the size is 4 * (7 / 3) = 8 characters.
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, int(size));
    out.resize(size_t(n));
    return out;
}

std::vector<uint8_t> Decode(std::string_view text) {
    // The block decoder needs whole quads: drop whitespace first, then insist on a multiple of 4
    // with "=" only at the end.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    auto bad = [] { return engine::HostError("text is not valid Base64"); };
    if (clean.size() % 4 != 0) throw bad();
    size_t pad = 0;
    if (!clean.empty() && clean.back() == '=') ++pad;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++pad;
    // Only the last two positions may hold "=", so one found any earlier fails this alphabet
    // check.
    for (size_t i = 0; i < clean.size() - pad; ++i) {
        char c = clean[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok) throw bad();
    }
    std::vector<uint8_t> out(clean.size() / 4 * 3);
    if (clean.empty()) return out;
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()), int(clean.size()));
    if (n < 0) throw bad();
    // The block decoder counts padding as zero bytes: "TQ==" gives n = 3 with pad = 2, which
    // leaves the one real byte.
    out.resize(size_t(n) - pad);
    return out;
}
} // namespace Base64
