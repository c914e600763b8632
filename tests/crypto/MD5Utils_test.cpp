/*
 * Pins down the letter case and text encoding of each MD5 operation, using known digests, and then
 * digests of files. EncodeText and Md5Buffer give uppercase hex, Md5Sum and EncodeFile lowercase;
 * Md5Sum first folds text to ASCII, so its digest of non-ASCII text differs in more than case.
 */
#include "crypto/MD5Utils.h"

#include "engine/Files.h"
#include "engine/HostError.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// The process id in the directory name keeps test processes that run at the same time from
// overwriting each other's files.
std::string TempPath(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("md5test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}
} // namespace

TEST(Md5Test, EachOperationHasItsEncodingAndCase) {
    // Reference digests from md5sum.
    EXPECT_EQ(MD5Utils::EncodeText("hello"), "5D41402ABC4B2A76B9719D911017C592");
    EXPECT_EQ(Md5Help::Md5Sum("hello"), "5d41402abc4b2a76b9719d911017c592");
    EXPECT_EQ(Md5Help::Md5Buffer(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}), "5D41402ABC4B2A76B9719D911017C592");
    EXPECT_EQ(MD5Utils::EncodeText(""), "D41D8CD98F00B204E9800998ECF8427E");

    // Non-ASCII: UTF-8 bytes against one "?" per character.
    EXPECT_EQ(MD5Utils::EncodeText("中文"), "A7BAC2239FCDCB3A067903D8077C4A07");
    EXPECT_EQ(Md5Help::Md5Sum("中文"), "ea03fcb8c47822bce772cf6c07d0ebbb"); // md5("??")
    EXPECT_NE(Md5Help::Md5Sum("中文"), MD5Utils::EncodeText("中文"));
}

TEST(Md5Test, AsciiFoldingCountsCharactersNotBytes) {
    // The text is 5 characters in 11 bytes; the 2-, 3- and 4-byte characters each become a single
    // "?".
    EXPECT_EQ(Md5Detail::ToAscii("aé中😀b"), "a???b");
    EXPECT_EQ(Md5Detail::ToAscii("x\xFFy\xC3"), "x?y?");
}

TEST(Md5Test, EncodeFileDigestsBytesInLowercase) {
    std::string empty = TempPath("empty.bin");
    engine::Files::WriteText(empty, "");
    EXPECT_EQ(MD5Utils::EncodeFile(empty), "d41d8cd98f00b204e9800998ecf8427e");

    std::string big = TempPath("big.bin");
    std::string content(200000, '\0');
    // Since 7 is odd, i * 7 runs through all 256 byte values, zero and line ends included, so
    // stopping at a zero byte or translating line ends would change the digest.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7);
    engine::Files::WriteText(big, content);
    std::string lower = Md5Help::Md5Buffer(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    for (auto& c : lower) c = char(std::tolower(c));
    EXPECT_EQ(MD5Utils::EncodeFile(big), lower);
}

TEST(Md5Test, EncodeFileOfMissingFileFails) {
    try {
        MD5Utils::EncodeFile(TempPath("does-not-exist"));
        FAIL() << "no error";
    } catch (const engine::HostError& e) {
        // rfind with position 0 is a prefix test, which leaves the rest of the message free to
        // vary.
        EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u) << e.what();
    }
}
