/*
 * Checks CommonTool from C++, from text splitting and formatting through encodings, time stamps
 * and distances to the services that need a host. Many tests walk a table of inputs and expected
 * results in one loop, so a new case is usually one more row. Tests that touch preferences,
 * settings, scenes, nodes or the loader run on a fixture that rebuilds the engine state and a
 * temporary folder around each of them. Time tests build their input as ticks or set a zone for a
 * block, which keeps the results independent of the machine's own zone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>

#include "TestSupport.h"
#include "bundles/AssetBundleLoad.h"
#include "crypto/AES_CBCEncodeForLua.h"
#include "engine/Asset.h"
#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/audio/Audio.h"
#include "engine/render/Camera.h"
#include "engine/scenes/SceneLoader.h"
#include "engine/ui/RectTransform.h"
#include "scriptutil/CommonTool.h"

using Zentrik::Game::CommonTool;
using scriptutil_test::ScopedTimeZone;

namespace {

using Strings = std::vector<std::string>;

// The size is passed along because gzip data can contain zero bytes, which would end a C string
// early.
std::string B64(const std::string& bytes) {
    return Base64::Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

constexpr int64_t kTicksPerSecond = 10'000'000;
// Ticks (100 ns since 0001-01-01) of 1970-01-01 00:00:00 plus `seconds`.
int64_t TicksAt1970(double seconds) {
    // 719,162 is the number of days from 0001-01-01 to 1970-01-01. The fraction is rounded to the
    // nearest tick: 0.5 seconds adds 5,000,000 ticks.
    return 719'162LL * 86'400 * kTicksPerSecond + int64_t(std::llround(seconds * kTicksPerSecond));
}

// Host for the tests below that use TEST_F. The suffix in its settings is the one the login token
// tests expect behind the value, so both must change together.
class CommonToolHost : public ::testing::Test, protected scriptutil_test::HostFixtureBase {
protected:
    void SetUp() override {
        SetUpHost("common_tool", R"({"version": "1.0.0", "deployment": {"loginTokenSuffix": "_unittest1"}})");
    }
    void TearDown() override {
        // The loader is a single shared instance, and a test's delegate captures a local vector by
        // reference. Clearing it here, which also happens after a failed assertion, prevents a
        // later call into a vector that no longer exists.
        Bundle::AssetBundleLoad::Instance().SetEditorModelLoadResourcesDelegate(nullptr);
        TearDownHost();
    }
};

} // namespace

// ---- splitting and number lists -----------------------------------------------------------------

TEST(CommonToolLists, SplitsAtHashKeepingEmptyParts) {
    // A text with n separators gives n + 1 parts: "x#y#" has two, so an empty third part follows
    // "y". Empty text therefore gives one empty part and not an empty list.
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"a##b", {"a", "", "b"}},
        {"whole text", {"whole text"}},
        {"", {""}},
        {"#", {"", ""}},
        {"x#y#", {"x", "y", ""}},
    };
    for (const auto& [text, parts] : cases) EXPECT_EQ(CommonTool::GetListStringByStr(text), parts) << text;
}

TEST(CommonToolLists, IntListSkipsPartsThatAreNotIntegers) {
    // Surrounding spaces and one leading sign are accepted, while fractions, hex and double signs
    // drop the part. Values outside 32 bits are dropped too, not clamped: 2147483647 stays and
    // 2147483648 disappears, so positions in the result need not match positions in the text.
    const std::vector<std::pair<std::string, std::vector<int32_t>>> cases = {
        {"3#x#-2#", {3, -2}},
        {" 7 #+8#1.5#0x10", {7, 8}},
        {"2147483647#2147483648#-2147483648#-2147483649", {INT32_MAX, INT32_MIN}},
        {"", {}},
        {"+-1#--1#+", {}},
    };
    for (const auto& [text, values] : cases) EXPECT_EQ(CommonTool::GetListIntByStr(text), values) << text;
}

TEST(CommonToolLists, Vector3FromTheFirstThreeParts) {
    // Exponents are read, so "3e1" gives 30, and parts after the third are not looked at.
    engine::Vector3 v = CommonTool::GetVector3ByStr("1.5#-2#3e1#ignored");
    EXPECT_FLOAT_EQ(v.x, 1.5f);
    EXPECT_FLOAT_EQ(v.y, -2.f);
    EXPECT_FLOAT_EQ(v.z, 30.f);
    // Unlike the integer list, which skips what it cannot read, a vector needs three readable
    // parts. A missing, empty or partly numeric one throws instead of counting as 0.
    for (const char* bad : {"1#2", "", "1#a#3", "1,5#2#3", "1##3", "1#2#3x"})
        EXPECT_THROW(CommonTool::GetVector3ByStr(bad), engine::HostError) << bad;
}

// ---- formatting ---------------------------------------------------------------------------------

TEST(CommonToolFormat, FormatStrReplacesNumberedPlaceholders) {
    struct Case {
        std::string text;
        Strings params;
        std::string expected;
    };
    // A placeholder without a matching parameter stays in the text: {5} with two parameters, {10}
    // with one. StringFormat below throws in that situation, so the two are not interchangeable.
    const std::vector<Case> cases = {
        {"{0} and {1}", {"A", "B"}, "A and B"},
        {"{5} and {1}", {"A", "B"}, "{5} and B"},
        {"ends {1", {"A", "B"}, "ends {1"},
        {"ends {", {"A"}, "ends {"},
        {"{0}{0}", {"xy"}, "xyxy"},
        {"{x}{0}{10}", {"A"}, "{x}A{10}"},
        {"{0}", {}, "{0}"},
        // A short replacement does not hide the placeholder right after it.
        {"{0}{1}", {"", "B"}, "B"},
        {"{0}{1}", {"a", "B"}, "aB"},
        // Text a parameter brings in is not substituted again (a player name "{1}" stays).
        {"{0}!", {"{1}", "Z"}, "{1}!"},
    };
    for (const auto& c : cases) EXPECT_EQ(CommonTool::FormatStr(c.text, c.params), c.expected) << c.text;
}

TEST(CommonToolFormat, StringFormatItems) {
    // The parameters come as one text split at "|", so "a||c" has an empty item 1 and "<{1}>"
    // becomes "<>". A width pads on the left and a negative one on the right: "ab" at width 5 gets
    // three spaces. A width shorter than the text cuts nothing, a format such as N2 leaves text as
    // it is, and doubled braces give one literal brace.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"{0}-{1}", "a|b", "a-b"},
        {"{1}{0}{1}", "a|b", "bab"},
        {"{{{0}}}", "x", "{x}"},
        {"[{0,5}]", "ab", "[   ab]"},
        {"[{0,-5}]", "ab", "[ab   ]"},
        {"[{0,1}]", "abc", "[abc]"},
        {"{0:N2}|{0 , 4:x}", "ab", "ab|  ab"},
        {"<{1}>", "a||c", "<>"},
        {"no items", "", "no items"},
    };
    for (const auto& [content, params, expected] : cases)
        EXPECT_EQ(CommonTool::StringFormat(content, params), expected) << content;
}

TEST(CommonToolFormat, StringFormatRejectsBadItems) {
    // "a|b" offers indexes 0 and 1, so {2} is out of range. The other rows break the item syntax:
    // an unclosed or stray brace, an index or width that is missing or no number, a brace inside
    // the format, a negative index.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{2}", "a|b"}, {"{0", "a"}, {"x}", "a"}, {"{a}", "a"}, {"{}", "a"},
        {"{0,}", "a"},  {"{0,x}", "a"}, {"{0:a{b}", "a"}, {"{-1}", "a"},
    };
    for (const auto& [content, params] : cases)
        EXPECT_THROW(CommonTool::StringFormat(content, params), engine::HostError) << content;
}

// ---- text encodings -------------------------------------------------------------------------------

TEST(CommonToolText, EmojiOutsideTheBasicPlaneAreRemovedWhole) {
    // The limit is U+FFFF: the thumb and its skin tone are two characters above it and both go,
    // while ☺ and ♥ lie below it and stay.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"नमस्ते😀 ok👍🏽!", "नमस्ते ok!"},
        {"ব্যাংক ગુજરાતી తెలుగు ☺ ♥", "ব্যাংক ગુજરાતી తెలుగు ☺ ♥"},
        {"🇮🇳", ""},
        {"a\xED\xA0\xBD\xED\xB8\x80z", "az"},  // a surrogate pair written as two 3-byte units
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CommonTool::ReturnStrWithoutEmoji(in), out) << in;
}

TEST(CommonToolText, RegionalLetterFIsRemoved) {
    // The result is the text without that letter, not a yes or no. Other regional letters, such as
    // the one at the end, stay.
    EXPECT_EQ(CommonTool::ContainsInvalidSymbol("a🇫b🇫🇫c🇮"), "abc🇮");
    EXPECT_EQ(CommonTool::ContainsInvalidSymbol("plain"), "plain");
}

TEST(CommonToolText, BytesAndTextRoundTripAndBrokenBytesBecomeReplacements) {
    EXPECT_EQ(CommonTool::GetByte("हिंदी"), "हिंदी");
    // The number of replacements follows how far the bytes could still be a valid sequence. E0 A4
    // can start a character and counts once. C0 can start none, so C0 and AF count separately, and
    // since A0 may not follow ED, the surrogate gives three.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ok é हि", "ok é हि"},
        {"ok\xFF!", "ok\xEF\xBF\xBD!"},
        {"\xE0\xA4", "\xEF\xBF\xBD"},          // a cut-off sequence is one replacement
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone surrogate
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CommonTool::ByteToString(in), out);
}

TEST(CommonToolText, Md5OfAsciiBytes) {
    EXPECT_EQ(CommonTool::GetMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // A character outside ASCII is hashed as one "?", although é takes two bytes in UTF-8. Texts
    // that differ just in such characters therefore share a hash.
    EXPECT_EQ(CommonTool::GetMD5("é"), CommonTool::GetMD5("?"));
}

// The UTF-16 sample is built with its length of 6 because its zero bytes would otherwise end the
// string after "h".
TEST(CommonToolText, DecompressReadsGzipBase64Text) {
    EXPECT_EQ(CommonTool::Decompress(B64(scriptutil_test::Gzip("héllo हिंदी"))), "héllo हिंदी");
    // A UTF-16 byte-order mark selects UTF-16.
    EXPECT_EQ(CommonTool::Decompress(B64(scriptutil_test::Gzip(std::string("\xFF\xFE" "h\0i\0", 6)))), "hi");
    // Two gzip members read as one text.
    EXPECT_EQ(CommonTool::Decompress(B64(scriptutil_test::Gzip("ab") + scriptutil_test::Gzip("cd"))), "abcd");
}

TEST(CommonToolText, DecompressRejectsWhatIsNotBase64Gzip) {
    // Half of this data still begins with a gzip header but lacks the end of the stream, so the
    // error has to come from the early end and not from a bad start.
    std::string gz = scriptutil_test::Gzip(std::string(2000, 'x') + "tail");
    const std::vector<std::string> bad = {
        "!!not base64!!",
        B64("plain text, not gzip"),
        B64(gz.substr(0, gz.size() / 2)),  // cut short
    };
    for (const auto& text : bad) EXPECT_THROW(CommonTool::Decompress(text), engine::HostError) << text;
}

// ---- time -------------------------------------------------------------------------------------

TEST(CommonToolTime, StampOfADateCountsFromEightOClock) {
    // 08:00 on 1970-01-01 is stamp 0, which puts midnight at -28800. Halves round to the even
    // second: 0.5 gives 0, while 1.5 and 2.5 both give 2.
    const std::vector<std::pair<double, int32_t>> cases = {
        {8 * 3600 + 1, 1}, {8 * 3600, 0}, {8 * 3600 + 0.5, 0}, {8 * 3600 + 1.5, 2},
        {8 * 3600 + 2.5, 2}, {8 * 3600 - 0.6, -1}, {0, -8 * 3600},
    };
    for (const auto& [at, stamp] : cases) EXPECT_EQ(CommonTool::GetTimeStamp(TicksAt1970(at)), stamp) << at;
    EXPECT_EQ(CommonTool::GetTimeStamp(TicksAt1970(8 * 3600 + double(INT32_MAX))), INT32_MAX);
    // One second past the 32-bit range throws instead of wrapping to a negative stamp.
    EXPECT_THROW(CommonTool::GetTimeStamp(TicksAt1970(8 * 3600 + double(INT32_MAX) + 1)), engine::HostError);
}

TEST(CommonToolTime, StampTextsInTheLocalZone) {
    struct Case {
        const char* tz;
        std::string stamp;
        std::string text;
    };
    // POSIX zone rules count westward, so "IST-5:30" is ahead of UTC by 5:30 and "EST5" is behind
    // it by five hours, which moves stamp 0 to the previous day. Spaces around the number are
    // accepted.
    const std::vector<Case> cases = {
        {"IST-5:30", "0", "1970/01/01/ 05:30:00"},
        {"UTC0", "0", "1970/01/01/ 00:00:00"},
        {"UTC0", "86399", "1970/01/01/ 23:59:59"},
        {"UTC0", " -1 ", "1969/12/31/ 23:59:59"},
        {"UTC0", "1700000000", "2023/11/14/ 22:13:20"},
        {"EST5", "0", "1969/12/31/ 19:00:00"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each case restores the old zone before the next one
        // sets its own.
        ScopedTimeZone zone(c.tz);
        EXPECT_EQ(CommonTool::ConvertStringToDateTime(c.stamp), c.text) << c.tz << " " << c.stamp;
    }
    ScopedTimeZone zone("UTC0");
    // The last two are the first second of year 10000 and the last second before year 1, one step
    // outside the dates that ticks can express here.
    for (const char* bad : {"", "abc", "1.5", "12x", "99999999999999999999", "253402300800", "-62135596801"})
        EXPECT_THROW(CommonTool::ConvertStringToDateTime(bad), engine::HostError) << bad;
    EXPECT_EQ(CommonTool::ConvertStringToDateTime("253402300799"), "9999/12/31/ 23:59:59");
}

TEST(CommonToolTime, CurrentStampsFollowTheClock) {
    ScopedTimeZone zone("IST-5:30");
    // The clock is read before and after the calls, so the checks hold even if the second changes
    // in between.
    int64_t before = int64_t(std::time(nullptr));
    int64_t s = CommonTool::GetTimeStamp();
    int64_t ms = CommonTool::GetTimeStampMs();
    int64_t after = int64_t(std::time(nullptr));
    EXPECT_GE(s, before);
    EXPECT_LE(s, after);
    EXPECT_GE(ms / 1000, before);
    EXPECT_LE(ms / 1000, after);
    // The local date is the UTC time moved by the zone's offset.
    int64_t localSeconds = CommonTool::GetDateTicks() / kTicksPerSecond - 719'162LL * 86'400;
    // 19'800 seconds are the zone's 5 hours 30 minutes.
    EXPECT_GE(localSeconds, before + 19'800);
    // The clock is read anew because GetDateTicks ran after `after` was taken.
    EXPECT_LE(localSeconds, std::time(nullptr) + 19'800);
}

// ---- geometry ---------------------------------------------------------------------------------

TEST(CommonToolGeometry, Distances) {
    EXPECT_DOUBLE_EQ(CommonTool::Rad(180), 3.141592653589793);
    // One degree of longitude on the equator is 1/360 of the circumference, or radius * pi / 180.
    EXPECT_NEAR(CommonTool::GetDistance(0, 0, 0, 1), CommonTool::EARTH_RADIUS * 3.141592653589793 / 180, 1e-6);
    EXPECT_EQ(CommonTool::GetDistance(12.5, 77.25, 12.5, 77.25), 0.0);
    // Pole to pole is half the circumference. This row also fixes the argument order, latitude
    // before longitude, which the equator row alone would leave open.
    EXPECT_NEAR(CommonTool::GetDistance(90, 0, -90, 0), CommonTool::EARTH_RADIUS * 3.141592653589793, 1e-6);
    // Mumbai to Delhi, about 1150 km.
    EXPECT_NEAR(CommonTool::GetDistance(19.076, 72.8777, 28.6139, 77.209), 1.1485e6, 2e3);
    // The squares are summed without a root: 9 + 16 + 0 = 25.
    EXPECT_FLOAT_EQ(CommonTool::GetSqrDis({1, 2, 3}, {4, 6, 3}), 25.f);
}

// ---- services with a host ---------------------------------------------------------------------

TEST_F(CommonToolHost, PreferencesWithDefaults) {
    EXPECT_EQ(CommonTool::GetIntPlayerPrefs("coins", 7), 7);
    EXPECT_FLOAT_EQ(CommonTool::GetFloatPlayerPrefs("volume", 0.25f), 0.25f);
    EXPECT_EQ(CommonTool::GetStringPlayerPrefs("name"), "");
    // Still the default passed in, which shows that the read above did not store its empty result.
    EXPECT_EQ(CommonTool::GetStringPlayerPrefs("name", "guest"), "guest");
    CommonTool::SetIntPlayerPrefs("coins", 42);
    CommonTool::SetFloatPlayerPrefs("volume", 0.5f);
    CommonTool::SetStringPlayerPrefs("name", "Asha");
    EXPECT_EQ(CommonTool::GetIntPlayerPrefs("coins", 7), 42);
    EXPECT_FLOAT_EQ(CommonTool::GetFloatPlayerPrefs("volume", 0.25f), 0.5f);
    EXPECT_EQ(CommonTool::GetStringPlayerPrefs("name", "guest"), "Asha");
    EXPECT_EQ(CommonTool::GetIntPlayerPrefs("name", -1), -1);  // another type reads as the default
}

TEST_F(CommonToolHost, SystemInfoCarriesThePlatformCode) {
    engine::Application::deviceName = "Pixel 7";
    engine::Application::deviceUniqueIdentifier = "dev-123";
    using P = engine::RuntimePlatform;
    const std::vector<std::pair<P, std::string>> cases = {
        {P::Android, "1"}, {P::IPhonePlayer, "2"}, {P::WindowsEditor, "3"},
        {P::WindowsPlayer, "0"}, {P::LinuxPlayer, "0"}, {P::OSXEditor, "0"},
    };
    for (const auto& [platform, code] : cases) {
        engine::Application::platform = platform;
        auto parts = CommonTool::GetListStringByStr(CommonTool::GetSystemInfo());
        // Stops the test before the indexing below could run past the list. A "#" in the device
        // name would add a part.
        ASSERT_EQ(parts.size(), 4u);
        EXPECT_EQ(parts[0], code);
        EXPECT_EQ(parts[1], "Pixel 7");
        EXPECT_EQ(parts[2], CommonTool::OperatingSystem());
        EXPECT_FALSE(parts[2].empty());
        EXPECT_EQ(parts[3], "dev-123");
    }
}

TEST_F(CommonToolHost, SystemLanguageIsAKnownNameOrUnknown) {
    // Names must match exactly, including case, and a language outside the known set becomes
    // "Unknown" instead of passing through.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"English", "English"}, {"SerboCroatian", "SerboCroatian"}, {"ChineseTraditional", "ChineseTraditional"},
        {"Hindi", "Unknown"},   {"english", "Unknown"},            {"", "Unknown"},
    };
    for (const auto& [set, name] : cases) {
        engine::Application::systemLanguage = set;
        EXPECT_EQ(CommonTool::GetSystemLanguage(), name) << set;
    }
}

TEST_F(CommonToolHost, LoginTokenOfAValueOrTheDevice) {
    engine::Application::deviceUniqueIdentifier = "dev-123";
    EXPECT_EQ(CommonTool::GetLoginToken("player9"), B64("player9_unittest1"));
    EXPECT_EQ(CommonTool::GetLoginToken(), B64("dev-123_unittest1"));
    // An empty string is a value of its own and leaves the bare suffix, while a call without an
    // argument falls back to the device identifier. Treating the two alike would break both this
    // line and the next.
    EXPECT_EQ(CommonTool::GetLoginToken(std::string()), B64("_unittest1"));
    EXPECT_NE(CommonTool::GetLoginToken(), CommonTool::GetLoginToken(std::string()));
    EXPECT_EQ(CommonTool::GetLoginToken("नम"), B64("नम_unittest1"));
}

TEST_F(CommonToolHost, LoginTokenNeedsTheDeploymentSuffix) {
    // Unloading takes the settings away. The call must then throw, not return a token without its
    // suffix.
    Zentrik::Game::AppPackage::Unload();
    EXPECT_THROW(CommonTool::GetLoginToken("x"), engine::HostError);
}

TEST_F(CommonToolHost, ActiveSceneByExactName) {
    // The name is asked from the engine, so the test does not depend on what the initial scene is
    // called.
    const std::string name = engine::SceneLoader::ActiveSceneName();
    EXPECT_TRUE(CommonTool::IsActiveScene(name));
    EXPECT_FALSE(CommonTool::IsActiveScene(name + "x"));
    EXPECT_FALSE(CommonTool::IsActiveScene("no such scene"));
}

TEST_F(CommonToolHost, AudioSourceOnANewNode) {
    engine::AudioSource* source = CommonTool::AddAudioSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->node()->GetName(), "SourceObj");
    EXPECT_EQ(source->node()->GetComponent<engine::AudioSource>(), source);
    // Each call makes its own node, so two sources never share one even though their names are
    // equal.
    EXPECT_NE(CommonTool::AddAudioSource()->node(), source->node());
}

TEST_F(CommonToolHost, InitBaseXmlDataWritesOnlyAMissingFile) {
    std::string path = (dir_ / "Root.xml").string();
    CommonTool::InitBaseXmlData(path);
    EXPECT_EQ(engine::Files::ReadText(path).value_or(""),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n</Root>\n");
    // Different content stands in for a file already in use. A second call must leave it alone, or
    // saved data would be replaced by the empty root.
    engine::Files::WriteText(path, "<Root><Item/></Root>");
    CommonTool::InitBaseXmlData(path);
    EXPECT_EQ(engine::Files::ReadText(path).value_or(""), "<Root><Item/></Root>");
}

TEST_F(CommonToolHost, LoadResourceByTypeGoesToTheLoader) {
    // Records what the loader is asked for, so the test can tell a refused request from one that
    // was passed on.
    std::vector<std::string> asked;
    Bundle::AssetBundleLoad::Instance().SetEditorModelLoadResourcesDelegate([&](const std::string& path) {
        asked.push_back(path);
        return std::make_shared<engine::TextAsset>("loaded", engine::Bytes{});
    });
    std::string name = "unset";
    // An empty path ends before the loader is reached, and the output name keeps its old value.
    EXPECT_EQ(CommonTool::LoadResource("", "texture", name), nullptr);
    EXPECT_EQ(name, "unset");
    EXPECT_TRUE(asked.empty());

    auto asset = CommonTool::LoadResource("assets/ui/main/login", "gameobject", name);
    ASSERT_NE(asset, nullptr);
    // The output name is the last part of the path.
    EXPECT_EQ(name, "login");
    ASSERT_EQ(asked.size(), 1u);
    // The enumeration member names the same type as its text.
    CommonTool::LoadResource("assets/ui/main/login", Bundle::LoadBundleType::gameobject);
    CommonTool::LoadResource("assets/ui/main/login", "gameobject");
    ASSERT_EQ(asked.size(), 3u);
    // Requests are compared with each other and not with a fixed text, so the test does not depend
    // on how the loader spells the path.
    EXPECT_EQ(asked[1], asked[0]);
    EXPECT_EQ(asked[2], asked[0]);
    CommonTool::LoadResource("assets/ui/main/bg", Bundle::LoadBundleType::texture);
    std::string textureName;
    CommonTool::LoadResource("assets/ui/main/bg", "texture", textureName);
    // Indexes 3 and 4 are the two texture requests, which follow the three made for the game
    // object.
    EXPECT_EQ(asked[3], asked[4]);
    EXPECT_EQ(CommonTool::BundleTypeName(Bundle::LoadBundleType::textasset), "textasset");
}

TEST_F(CommonToolHost, CanvasPositionOfANodeTakenAsAScreenPoint) {
    engine::Node* canvas = engine::Node::Create("Canvas");
    // The node counts as a canvas once its transform is a RectTransform. The target's position
    // minus the canvas position gives (130 - 100, 90 - 50) = (30, 40).
    auto* rect = canvas->ReplaceTransform<engine::ui::RectTransform>();
    rect->SetPosition({100, 50, 0});
    engine::Node* target = engine::Node::Create("Target");
    target->transform().SetPosition({130, 90, 0});
    engine::Vector2 local = CommonTool::GetCanvas2DPosition(canvas, &target->transform());
    EXPECT_NEAR(local.x, 30, 1e-4);
    EXPECT_NEAR(local.y, 40, 1e-4);
    // Local units are twice as large now, so the same offset halves to (15, 20).
    rect->SetLocalScale({2, 2, 1});
    local = CommonTool::GetCanvas2DPosition(canvas, &target->transform());
    EXPECT_NEAR(local.x, 15, 1e-4);
    EXPECT_NEAR(local.y, 20, 1e-4);
    // A plain node is no canvas; a missing node gives the origin.
    EXPECT_EQ(CommonTool::GetCanvas2DPosition(target, &target->transform()).x, 0.f);
    EXPECT_EQ(CommonTool::GetCanvas2DPosition(canvas, nullptr).y, 0.f);
}
