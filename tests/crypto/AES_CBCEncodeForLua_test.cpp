/*
 * Checks a cipher that turns text into Base64 of AES-128-CBC output and back again, against round
 * trips, a fixed answer, damaged input and byte order marks. Fixture tests use a cipher built from
 * explicit settings, and a helper that calls OpenSSL directly builds input from raw bytes.
 * Failures come in two forms: bytes that cannot be deciphered log an error and give an empty
 * string, while invalid Base64 throws. The default settings are static state, so the test that
 * uses them clears them before and after.
 */
#include "crypto/AES_CBCEncodeForLua.h"

#include "engine/HostError.h"
#include "engine/Log.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {
// Development values of the tests; real ones come from the app package.
const CipherSettings kSettings{"TestKey_0123abcd", "TestIV_9876zyxwv"};
// Shares the IV with kSettings, so only the key differs. Key and IV are 16 bytes each, the size
// AES-128-CBC needs.
const CipherSettings kOtherSettings{"OtherKey_0000000", "TestIV_9876zyxwv"};

class CipherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests search the log and count its errors, so history must be kept and must start out
        // empty.
        engine::Log::SetHistoryCapacity(64);
        engine::Log::ClearHistory();
    }
    AES_CBCEncodeForLua cipher{kSettings};
};

// Enciphers raw bytes with the test key, bypassing Encode, to build fixtures.
std::string EncipherBytes(const std::string& plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // OpenSSL turns block padding on by default for a new context, so no call here sets it.
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const uint8_t*>(kSettings.key.data()),
                       reinterpret_cast<const uint8_t*>(kSettings.iv.data()));
    // Padding adds 1 to 16 bytes, so 16 spare bytes are enough: 5 bytes of text become 16, and 16
    // bytes become 32.
    std::vector<uint8_t> out(plain.size() + 16);
    int n1 = 0, n2 = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n1, reinterpret_cast<const uint8_t*>(plain.data()), int(plain.size()));
    // The final block goes right behind the n1 bytes already written, and the real length is n1 +
    // n2, not out.size().
    EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    return Base64::Encode(out.data(), size_t(n1 + n2));
}
} // namespace

TEST_F(CipherTest, RoundTripsTextsIncludingNonAscii) {
    const std::string cases[] = {
        "",
        "a",
        "exactly 16 bytes",
        "local t = {}\nfunction t.Show() print('你好, मराठी, عربى') end\nreturn t\n",
        "emoji 😀 and a tab\tinside",
        std::string(1000, 'x'),
    };
    for (const auto& s : cases) {
        std::string enc = cipher.Encode(s);
        EXPECT_EQ(enc.size() % 4, 0u);
        EXPECT_EQ(cipher.Decode(enc), s) << s;
    }
    // An empty result is also what a failed decode gives, so the round trip of "" proves something
    // only if no error was logged.
    EXPECT_FALSE(engine::Log::HistoryContains("解析字符串错误"));
}

TEST_F(CipherTest, EmptyTextIsOnePaddedBlock) {
    std::string enc = cipher.Encode("");
    // One block is 16 bytes. Base64 packs 3 bytes into 4 characters, so 16 bytes take 6 groups, or
    // 24 characters, and the last group holds a single byte, hence the "==".
    EXPECT_EQ(enc.size(), 24u);
    EXPECT_EQ(enc.substr(22), "==");
    EXPECT_EQ(Base64::Decode(enc).size(), 16u);
    EXPECT_EQ(cipher.Decode(enc), "");
}

TEST_F(CipherTest, KnownAnswerMatchesAes128CbcPkcs7) {
    // AES-128-CBC of "hello" with this key and IV, computed independently with `openssl enc`.
    EXPECT_EQ(cipher.Encode("hello"), EncipherBytes("hello"));
    EXPECT_EQ(cipher.Encode("hello"), "TmrxvgrNXTCleTLnX+oPJA==");
}

TEST_F(CipherTest, WrongKeyOrDamagedTextLogsAndYieldsEmpty) {
    AES_CBCEncodeForLua other(kOtherSettings);
    std::string enc = cipher.Encode("print('secret source of a game')");
    std::vector<uint8_t> bytes = Base64::Decode(enc);
    // The text is 32 bytes and gets a full block of padding, 48 in all. Cutting 3 leaves 45, which
    // is not a multiple of 16.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 3);
    std::vector<uint8_t> flipped = bytes;
    // Changing one ciphertext byte scrambles the whole block it belongs to, here the one holding
    // only padding, so the padding check fails.
    flipped.back() ^= 0x5A;

    struct Case { const char* what; std::string result; };
    // A wrong key passes the padding check with a chance of about 1/256; this fixture does not.
    Case cases[] = {
        {"wrong key", other.Decode(enc)},
        {"wrong length", cipher.Decript(truncated)},
        {"damaged last block", cipher.Decript(flipped)},
        {"no bytes", cipher.Decript(std::vector<uint8_t>{})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, "") << c.what;
    auto history = engine::Log::History();
    int errors = 0;
    // Counts only entries that start with the error prefix and have more text behind it, so the
    // reason has to be logged too. One entry is expected for each of the four cases.
    for (const auto& e : history)
        if (e.level == engine::LogLevel::Error && e.message.rfind("解析字符串错误", 0) == 0 &&
            e.message.size() > std::string("解析字符串错误").size())
            ++errors;
    EXPECT_EQ(errors, 4);
}

TEST_F(CipherTest, DecodeOfInvalidBase64Throws) {
    // These cover a length that is not a multiple of 4, a character outside the alphabet, too many
    // "=" signs, and "=" ahead of other characters.
    for (const char* bad : {"abc", "ab!d", "a===", "=abc", "ab=c"})
        EXPECT_THROW(cipher.Decode(bad), engine::HostError) << bad;
    // Whitespace inside Base64 is ignored, as line-wrapped texts carry it.
    std::string enc = cipher.Encode("wrapped");
    std::string wrapped = enc.substr(0, 10) + "\r\n" + enc.substr(10);
    EXPECT_EQ(cipher.Decode(wrapped), "wrapped");
}

TEST_F(CipherTest, DeciphersTextWithByteOrderMarks) {
    struct Case { std::string plain; std::string expected; };
    // Lengths are passed for the texts with zero bytes, as a plain literal would end at the first
    // one. The fourth mark starts with the same two bytes as the UTF-16 little-endian one, so the
    // four-byte mark must be tried first. The lone \xC3 lacks its second byte and becomes U+FFFD.
    Case cases[] = {
        {"\xEF\xBB\xBFprint('x')", "print('x')"},
        {std::string("\xFF\xFEh\0i\0", 6), "hi"},
        {std::string("\xFE\xFF\0h\0i", 6), "hi"},
        {std::string("\xFF\xFE\0\0h\0\0\0", 8), "h"},
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(cipher.Decode(EncipherBytes(c.plain)), c.expected);
}

TEST(CipherSettingsTest, KeyAndIvAreSettings) {
    AES_CBCEncodeForLua::ClearSettings();
    EXPECT_THROW(AES_CBCEncodeForLua{}, engine::HostError);
    EXPECT_THROW(AES_CBCEncodeForLua::SetKey("short", "TestIV_9876zyxwv"), engine::HostError);
    // This IV has 15 characters but 16 bytes in UTF-8, so a check of the byte length alone would
    // accept it.
    EXPECT_THROW(AES_CBCEncodeForLua::SetKey("TestKey_0123abcd", "ünicode_iv_1234"), engine::HostError);
    // A rejected key or IV leaves nothing stored.
    EXPECT_FALSE(AES_CBCEncodeForLua::HasSettings());
    AES_CBCEncodeForLua::SetSettings(kSettings);
    AES_CBCEncodeForLua fromSettings;
    EXPECT_EQ(fromSettings.Encode("same"), AES_CBCEncodeForLua(kSettings).Encode("same"));
    AES_CBCEncodeForLua::ClearSettings();
}
