/*
 * Implements a set of static helpers over a layer of file-local functions that do the parsing,
 * calendar arithmetic, UTF-8 scanning and gzip work. Text enters as UTF-8 bytes, is cut up by
 * Split or walked by Utf8Sequence, and leaves as a new string, while bad input mostly ends in an
 * engine::HostError whose message names the failing helper. The time helpers build on the system
 * clock and on the local UTC offset at a given moment. Nothing here keeps mutable state between
 * calls, so the helpers need no set order; what persists lives in the engine's preference store
 * and files.
 */
#include "scriptutil/CommonTool.h"

#include <sys/utsname.h>
#include <zlib.h>

#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "core/AppPackage.h"
#include "crypto/AES_CBCEncodeForLua.h"
#include "crypto/MD5Utils.h"
#include "crypto/TextDecoding.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/PreferenceStore.h"
#include "engine/Transform.h"
#include "engine/audio/Audio.h"
#include "engine/render/Camera.h"
#include "engine/scenes/SceneLoader.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

namespace Zentrik::Game {

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
constexpr int64_t kDaysTo1970 = 719'162;                      // 0001-01-01 to 1970-01-01
constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999;      // 9999-12-31 23:59:59.9999999

// The UTC offset of local time at a moment, in seconds.
int64_t LocalOffsetSeconds(int64_t unixSeconds) {
    // The offset is looked up for the given moment rather than for now, because daylight saving
    // and past zone changes make it vary over time in one place.
    std::time_t t = std::time_t(unixSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

int64_t UnixMicrosNow() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Microseconds from 1970-01-01 00:00 UTC seen as local time to the current local time.
int64_t LocalMicrosSinceLocalEpoch() {
    int64_t now = UnixMicrosNow();
    // Both ends are read as local wall-clock times, so only the difference of their offsets
    // matters. With +1 h at the epoch and +2 h now, the result is 3600 s more than plain Unix
    // time; with equal offsets it is exactly Unix time.
    int64_t offsetChange = LocalOffsetSeconds(now / 1'000'000) - LocalOffsetSeconds(0);
    return now + offsetChange * 1'000'000;
}

// Turns a count of days since 1970-01-01 into a Gregorian date with integer arithmetic alone.
// Years are counted from 1 March, which puts the leap day last and lets one formula cover the
// month lengths. For z = 0 the steps give era 4, doe 135080, yoe 369, doy 306 and mp 10, hence
// 1970-01-01.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Moves day zero from 1970-01-01 to 0000-03-01, the start of a 400-year era.
    z += 719468;
    // An era is 146097 days. Subtracting 146096 first makes the division round down for negative
    // z, where C++ would round toward zero, so doe stays within 0..146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year that began before them, so they need one
    // year more.
    y = int64_t(yoe) + era * 400 + (m <= 2);
}

// Returns a view into the caller's characters, so the result must not outlive them. Text of white
// space alone becomes empty.
std::string_view Trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// A whole integer text: surrounding white space and one leading sign allowed.
template <class Int>
bool ParseInteger(std::string_view text, Int& out) {
    text = Trim(text);
    // std::from_chars accepts a minus but no plus, so the plus is removed by hand. The check after
    // it refuses a second sign; otherwise "+-5" would read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return false;
    }
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Success needs the number to reach the end of the text and to fit Int, so "12a" and an
    // overflowing value both fail. Callers must use the result only on true, since "12a" has
    // already stored 12 in out.
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseFloat(std::string_view text, float& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty()) return false;
    // std::from_chars ignores the locale, so '.' is the decimal point on every device. The general
    // format takes both "1.5" and "1.5e3".
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
    return ec == std::errc() && end == text.data() + text.size();
}

// Yields one part more than there are separators, so the result is never empty: "a##b" gives "a",
// "", "b", and an empty text gives a single empty part.
std::vector<std::string> Split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The length of the well-formed UTF-8 sequence at s[i] (0 when it is not one) and its code point.
size_t Utf8Sequence(std::string_view s, size_t i, uint32_t& cp, size_t& validPrefix) {
    const auto b = [&](size_t k) { return uint8_t(s[k]); };
    uint8_t lead = b(i);
    // Tells the caller how many bytes to step over when the sequence is broken. It starts at 1, so
    // a scan moves on even after a bad lead byte, and grows with each valid continuation byte.
    validPrefix = 1;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    size_t len;
    // The allowed range of the second byte is narrowed for four lead bytes. E0 and F0 would
    // otherwise admit overlong forms, ED would admit surrogates, and F4 would admit values above
    // U+10FFFF. Leads C0 and C1 could only start overlong forms, so they match no branch.
    uint8_t lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return 0;
        uint8_t c = b(i + k);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
        // Each continuation byte adds six low bits. For E4 BD A0, cp goes from 0x4 to 0x13D to
        // 0x4F60.
        cp = (cp << 6) | (c & 0x3F);
        validPrefix = k + 1;
    }
    return len;
}

// A surrogate code unit written as three UTF-8 bytes (ED A0..BF xx), as some encoders emit.
bool IsEncodedSurrogate(std::string_view s, size_t i) {
    // Utf8Sequence returns 0 for these bytes, because it caps the second byte after ED at 9F; this
    // check tells them apart from other broken input.
    return i + 2 < s.size() && uint8_t(s[i]) == 0xED && uint8_t(s[i + 1]) >= 0xA0 && uint8_t(s[i + 1]) <= 0xBF &&
           uint8_t(s[i + 2]) >= 0x80 && uint8_t(s[i + 2]) <= 0xBF;
}

// Inflates the whole input through a fixed 16 KB buffer, appending each filled piece to the
// result. Empty input gives an empty string, not an error. Once inflateInit2 has succeeded, the
// loop's exits, by break or by throw, must be matched by inflateEnd, which frees zlib's state.
std::string Gunzip(const std::vector<uint8_t>& data) {
    std::string out;
    if (data.empty()) return out;
    z_stream zs{};
    // Adding 16 to the window bits makes zlib accept only the gzip wrapper, so a bare zlib stream
    // fails as bad data.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw engine::HostError("Decompress: cannot start the inflater");
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    std::array<char, 16384> buf;
    int rc = Z_OK;
    while (true) {
        zs.next_out = reinterpret_cast<Bytef*>(buf.data());
        zs.avail_out = uInt(buf.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf.data(), buf.size() - zs.avail_out);
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0) break;
            // The reset leaves next_in and avail_in alone, so the next round starts at the first
            // byte after the finished member. Bytes there that are not a gzip header end in the
            // error below.
            inflateReset(&zs);  // a further gzip member follows
            continue;
        }
        if (rc == Z_OK) continue;
        // With a fresh output buffer on each round, no progress and no input left means the stream
        // ended before its trailer.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            inflateEnd(&zs);
            throw engine::HostError("Decompress: the gzip data is cut short");
        }
        // The message is copied while the stream is still live, before inflateEnd tears it down.
        std::string why = zs.msg ? zs.msg : "not gzip data";
        inflateEnd(&zs);
        throw engine::HostError("Decompress: " + why);
    }
    inflateEnd(&zs);
    return out;
}

[[noreturn]] void FormatError(const std::string& why) {
    throw engine::HostError("StringFormat: " + why);
}

const char* const kLanguages[] = {
    "Afrikaans", "Arabic",     "Basque",   "Belarusian", "Bulgarian",     "Catalan",  "Chinese",   "Czech",
    "Danish",    "Dutch",      "English",  "Estonian",   "Faroese",       "Finnish",  "French",    "German",
    "Greek",     "Hebrew",     "Hungarian", "Icelandic", "Indonesian",    "Italian",  "Japanese",  "Korean",
    "Latvian",   "Lithuanian", "Norwegian", "Polish",    "Portuguese",    "Romanian", "Russian",   "SerboCroatian",
    "Slovak",    "Slovenian",  "Spanish",  "Swedish",    "Thai",          "Turkish",  "Ukrainian", "Vietnamese",
    "ChineseSimplified", "ChineseTraditional", "Unknown"};

} // namespace

// ---- resources ---------------------------------------------------------------------------------

std::string CommonTool::BundleTypeName(Bundle::LoadBundleType type) {
    switch (type) {
    case Bundle::LoadBundleType::texture: return "texture";
    case Bundle::LoadBundleType::gameobject: return "gameobject";
    case Bundle::LoadBundleType::sound: return "sound";
    case Bundle::LoadBundleType::textasset: return "textasset";
    case Bundle::LoadBundleType::asset: return "asset";
    case Bundle::LoadBundleType::scene: return "scene";
    }
    // The switch has no default, which lets a compiler warn when a new enum member lacks a case
    // here.
    return std::to_string(int(type));  // a value without a member reads as its number
}

std::shared_ptr<engine::Asset> CommonTool::LoadResource(const std::string& resPath, const std::string& type,
                                                        std::string& newFileName) {
    // An empty path returns before the loader runs, so newFileName keeps whatever the caller had
    // in it. The other two overloads end up here as well.
    if (resPath.empty()) return nullptr;
    return Bundle::AssetBundleLoad::Instance().LoadResources(resPath, type, newFileName);
}

std::shared_ptr<engine::Asset> CommonTool::LoadResource(const std::string& resPath, const std::string& type) {
    std::string newFileName;
    return LoadResource(resPath, type, newFileName);
}

std::shared_ptr<engine::Asset> CommonTool::LoadResource(const std::string& resPath, Bundle::LoadBundleType type) {
    return LoadResource(resPath, BundleTypeName(type));
}

engine::AudioSource* CommonTool::AddAudioSource() {
    // Every call makes another node, so repeated calls add up rather than share one source.
    engine::Node* node = engine::Node::Create("SourceObj");
    return node->AddComponent<engine::AudioSource>();
}

// ---- time ------------------------------------------------------------------------------------

int64_t CommonTool::GetTimeStamp() { return LocalMicrosSinceLocalEpoch() / 1'000'000; }

int64_t CommonTool::GetTimeStampMs() { return LocalMicrosSinceLocalEpoch() / 1'000; }

int32_t CommonTool::GetTimeStamp(int64_t dateTimeTicks) {
    // The base is a fixed eight hours past midnight, whatever the device's own zone, so the result
    // does not depend on local settings.
    const int64_t base = kDaysTo1970 * kTicksPerDay + 8 * 3600 * kTicksPerSecond;  // 1970-01-01 08:00:00
    double seconds = double(dateTimeTicks - base) / double(kTicksPerSecond);
    // A date 1.5 s after the base gives 2, and one 2.5 s after it also gives 2.
    double rounded = std::nearbyint(seconds);  // the default rounding mode: halves to even
    // The range is tested while the value is still a double, because converting one that does not
    // fit to int32_t is undefined behaviour.
    if (!(rounded >= double(std::numeric_limits<int32_t>::min()) &&
          rounded <= double(std::numeric_limits<int32_t>::max())))
        throw engine::HostError("GetTimeStamp: the date is too far from 1970 for a 32-bit time stamp");
    return int32_t(rounded);
}

int64_t CommonTool::GetDateTicks() {
    int64_t now = UnixMicrosNow();
    // The full current offset is added here, not a difference of offsets, since ticks count
    // wall-clock time from year 1. A microsecond is ten ticks.
    return (now + LocalOffsetSeconds(now / 1'000'000) * 1'000'000) * 10 + kDaysTo1970 * kTicksPerDay;
}

// Works in whole seconds since 0001-01-01 of the local wall clock, then splits them into days and
// a time of day. At an epoch offset of +8 h, "86399" lands 115199 s after local midnight of
// 1970-01-01: one day and 28799 s, giving "1970/01/02/ 07:59:59".
std::string CommonTool::ConvertStringToDateTime(const std::string& timeStamp) {
    int64_t seconds = 0;
    if (!ParseInteger(timeStamp, seconds))
        throw engine::HostError("ConvertStringToDateTime: \"" + timeStamp + "\" is not an integer");
    // Seconds since 0001-01-01 00:00 of the local wall clock.
    const int64_t maxSeconds = kMaxTicks / kTicksPerSecond;
    const int64_t epoch = kDaysTo1970 * 86'400 + LocalOffsetSeconds(0);
    // The limits are moved to the other side of the comparison so that a huge input cannot
    // overflow the sum. Past this check the total is never negative, so / and % below give a
    // proper day and time, and the year stays within 1..9999.
    if (seconds > maxSeconds - epoch || seconds < -epoch)
        throw engine::HostError("ConvertStringToDateTime: " + timeStamp + " is outside the calendar");
    int64_t total = epoch + seconds;
    int64_t y;
    unsigned m, d;
    CivilFromDays(total / 86'400 - kDaysTo1970, y, m, d);
    int64_t rest = total % 86'400;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u/ %02d:%02d:%02d", int(y), m, d, int(rest / 3600),
                  int(rest / 60 % 60), int(rest % 60));
    return buf;
}

// ---- texts and lists --------------------------------------------------------------------------

std::vector<std::string> CommonTool::GetListStringByStr(std::string_view resStr) { return Split(resStr, '#'); }

std::vector<int32_t> CommonTool::GetListIntByStr(std::string_view resStr) {
    std::vector<int32_t> out;
    for (const std::string& part : Split(resStr, '#')) {
        int32_t v;
        // Skipped parts leave no gap, so positions in the result need not match positions in the
        // text: "1#x#3" gives 1, 3. A number too large for 32 bits is skipped as well.
        if (ParseInteger(part, v)) out.push_back(v);
    }
    return out;
}

engine::Vector3 CommonTool::GetVector3ByStr(std::string_view resStr) {
    std::vector<std::string> parts = Split(resStr, '#');
    // Parts after the third are ignored.
    if (parts.size() < 3)
        throw engine::HostError("GetVector3ByStr: \"" + std::string(resStr) + "\" has fewer than three parts");
    float v[3];
    for (int k = 0; k < 3; ++k)
        if (!ParseFloat(parts[size_t(k)], v[k]))
            throw engine::HostError("GetVector3ByStr: \"" + parts[size_t(k)] + "\" is not a number");
    return {v[0], v[1], v[2]};
}

// A std::string already holds raw bytes, so this is a plain copy.
std::string CommonTool::GetByte(std::string_view str) { return std::string(str); }

std::string CommonTool::ByteToString(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp;
        size_t prefix;
        // A broken sequence is skipped up to its last valid byte, not byte by byte. E4 BD 41 gives
        // one replacement character followed by "A", because the 41 is left for the next round.
        size_t len = Utf8Sequence(bytes, i, cp, prefix);
        if (len) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";  // one replacement character per broken sequence
            i += prefix;
        }
    }
    return out;
}

std::string CommonTool::GetMD5(std::string_view resStr) { return Md5Help::Md5Sum(resStr); }

// Scans the content once, copying plain text and expanding items; inserted arguments are not
// scanned again. Unlike FormatStr, it throws on malformed items. Splitting yields at least one
// argument, so "{0}" with an empty tempParame inserts nothing instead of failing.
std::string CommonTool::StringFormat(std::string_view content, std::string_view tempParame) {
    const std::vector<std::string> args = Split(tempParame, '|');
    std::string out;
    const size_t n = content.size();
    size_t i = 0;
    auto skipSpaces = [&] {
        while (i < n && content[i] == ' ') ++i;
    };
    while (i < n) {
        char c = content[i];
        if (c == '}') {
            // Doubled braces are recognised only outside an item. In "{0}}}" the first brace
            // closes the item and the other two print one "}".
            if (i + 1 < n && content[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            FormatError("a closing brace without an opening one");
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && content[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        ++i;  // the format item
        // The digit must follow the brace directly, so "{ 0}" is refused, although spaces after
        // the index are accepted.
        if (i >= n || !std::isdigit(uint8_t(content[i]))) FormatError("a format item without an index");
        size_t index = 0;
        while (i < n && std::isdigit(uint8_t(content[i]))) {
            index = index * 10 + size_t(content[i] - '0');
            // Checked after each digit, so the value is below a million before every
            // multiplication and cannot overflow however long the digit run is. The width below is
            // guarded the same way.
            if (index >= 1'000'000) FormatError("an index out of range");
            ++i;
        }
        if (index >= args.size())
            FormatError("index " + std::to_string(index) + " has no argument (" + std::to_string(args.size()) +
                        " given)");
        skipSpaces();
        long width = 0;
        bool left = false;
        if (i < n && content[i] == ',') {
            ++i;
            skipSpaces();
            if (i < n && content[i] == '-') {
                left = true;
                ++i;
            }
            if (i >= n || !std::isdigit(uint8_t(content[i]))) FormatError("an alignment without a width");
            while (i < n && std::isdigit(uint8_t(content[i]))) {
                width = width * 10 + (content[i] - '0');
                if (width >= 1'000'000) FormatError("an alignment out of range");
                ++i;
            }
            skipSpaces();
        }
        if (i < n && content[i] == ':') {
            ++i;
            while (i < n && content[i] != '}') {  // a format text, which a string argument ignores
                if (content[i] == '{') FormatError("an opening brace inside a format text");
                ++i;
            }
        }
        if (i >= n || content[i] != '}') FormatError("a format item is not closed");
        ++i;
        const std::string& arg = args[index];
        // The width is a minimum, so a longer argument is never cut. "{0,5}" with "abc" puts two
        // spaces before it, and "{0,-5}" puts them after it.
        size_t pad = size_t(width) > arg.size() ? size_t(width) - arg.size() : 0;
        if (!left) out.append(pad, ' ');
        out += arg;
        if (left) out.append(pad, ' ');
    }
    return out;
}

std::string CommonTool::FormatStr(std::string str, const std::vector<std::string>& param) {
    // Without parameters the text comes back unchanged, placeholders included.
    if (param.empty()) return str;
    // One pass from left to right: each placeholder {n} with a parameter n is replaced; text a
    // parameter brings in is not scanned again.
    std::string out;
    out.reserve(str.size());
    size_t i = 0;
    while (i < str.size()) {
        size_t open = str.find('{', i);
        if (open == std::string::npos) break;
        out.append(str, i, open - i);
        // Only a single digit between braces counts, so "{10}" stays as written, and so does "{5}"
        // when just two parameters are given. The length test comes first to keep both lookups
        // inside the string.
        if (open + 2 < str.size() && std::isdigit(uint8_t(str[open + 1])) && str[open + 2] == '}' &&
            size_t(str[open + 1] - '0') < param.size()) {
            out += param[size_t(str[open + 1] - '0')];
            i = open + 3;
        } else {
            // Only the brace is consumed, so the scan resumes right behind it and "{{0}" still has
            // its inner {0} replaced.
            out += '{';
            i = open + 1;
        }
    }
    // Copies what follows the last brace handled, or the whole text when it has none.
    if (i < str.size()) out.append(str, i, std::string::npos);
    return out;
}

std::string CommonTool::ReturnStrWithoutEmoji(std::string_view str) {
    std::string out;
    out.reserve(str.size());
    for (size_t i = 0; i < str.size();) {
        uint32_t cp;
        size_t prefix;
        size_t len = Utf8Sequence(str, i, cp, prefix);
        // The test is the sequence length, not a list of emoji. U+1F600 is dropped, and so is a
        // rare ideograph such as U+20000, while a three-byte symbol like U+2764 stays.
        if (len == 4) {  // outside the Basic Multilingual Plane
            i += 4;
        } else if (len == 0 && IsEncodedSurrogate(str, i)) {
            // A surrogate pair written this way takes six bytes and is removed in two rounds, one
            // half each.
            i += 3;
        } else {
            size_t take = len ? len : 1;  // other bytes stay as they are
            out.append(str.substr(i, take));
            i += take;
        }
    }
    return out;
}

// Returns the filtered text, not a yes or no answer. A byte search is enough because F0 occurs in
// UTF-8 only as a lead byte, so a match cannot begin inside another character.
std::string CommonTool::ContainsInvalidSymbol(std::string_view str) {
    static constexpr std::string_view kLetterF = "\xF0\x9F\x87\xAB";  // U+1F1EB
    std::string out;
    out.reserve(str.size());
    size_t i = 0;
    while (true) {
        size_t at = str.find(kLetterF, i);
        if (at == std::string_view::npos) break;
        out.append(str.substr(i, at - i));
        i = at + kLetterF.size();
    }
    out.append(str.substr(i));
    return out;
}

// Undoes three layers in order: base64, gzip, then the text encoding. The decoder's error is
// replaced so that the message names this call; Gunzip's errors already do and pass through.
std::string CommonTool::Decompress(std::string_view str) {
    std::vector<uint8_t> packed;
    try {
        packed = Base64::Decode(str);
    } catch (const engine::HostError&) {
        throw engine::HostError("Decompress: the text is not base64");
    }
    std::string raw = Gunzip(packed);
    return crypto_detail::DecodeTextWithBom(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

// ---- preferences -------------------------------------------------------------------------------

int32_t CommonTool::GetIntPlayerPrefs(const std::string& key, int32_t def) {
    return engine::PreferenceStore::GetInt(key, def);
}
float CommonTool::GetFloatPlayerPrefs(const std::string& key, float def) {
    return engine::PreferenceStore::GetFloat(key, def);
}
std::string CommonTool::GetStringPlayerPrefs(const std::string& key, const std::string& def) {
    return engine::PreferenceStore::GetString(key, def);
}
void CommonTool::SetIntPlayerPrefs(const std::string& key, int32_t value) { engine::PreferenceStore::SetInt(key, value); }
void CommonTool::SetFloatPlayerPrefs(const std::string& key, float value) {
    engine::PreferenceStore::SetFloat(key, value);
}
void CommonTool::SetStringPlayerPrefs(const std::string& key, const std::string& value) {
    engine::PreferenceStore::SetString(key, value);
}

// ---- device and scene ----------------------------------------------------------------------------

std::string CommonTool::GetSystemLanguage() {
    // The comparison is exact, so each table entry must be spelled and capitalised just as the
    // engine reports the language.
    for (const char* name : kLanguages)
        if (engine::Application::systemLanguage == name) return name;
    return "Unknown";
}

int CommonTool::PlatformCode() {
    switch (engine::Application::platform) {
    case engine::RuntimePlatform::Android: return 1;
    case engine::RuntimePlatform::IPhonePlayer: return 2;
    case engine::RuntimePlatform::WindowsEditor: return 3;
    default: return 0;
    }
}

std::string CommonTool::OperatingSystem() {
    struct utsname u {};
    // Falls back to a fixed word when the system call fails, so GetSystemInfo still has text for
    // this field.
    if (uname(&u) != 0) return "Unknown";
    return std::string(u.sysname) + " " + u.release;
}

std::string CommonTool::GetSystemInfo() {
    return std::to_string(PlatformCode()) + "#" + engine::Application::deviceName + "#" + OperatingSystem() + "#" +
           engine::Application::deviceUniqueIdentifier;
}

std::string CommonTool::GetLoginToken(const std::optional<std::string>& baseStr) {
    const std::string suffix = AppPackage::Deployment("loginTokenSuffix");
    if (suffix.empty())
        throw engine::HostError("GetLoginToken: the app package has no deployment setting \"loginTokenSuffix\"");
    // Only an absent baseStr falls back to the device identifier. An empty string counts as given,
    // which leaves the suffix alone to be encoded.
    const std::string text = baseStr.value_or(engine::Application::deviceUniqueIdentifier) + suffix;
    return Base64::Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool CommonTool::IsActiveScene(const std::string& sceneName) {
    return engine::SceneLoader::ActiveSceneName() == sceneName;
}

// ---- geometry and UI ------------------------------------------------------------------------------

float CommonTool::GetSqrDis(engine::Vector3 from, engine::Vector3 to) {
    // The square root is left out, so compare the result with a squared radius: points 3 and 4
    // apart on two axes give 25, not 5.
    float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    return dx * dx + dy * dy + dz * dz;
}

double CommonTool::Rad(double d) { return d * 3.141592653589793 / 180.0; }

double CommonTool::GetDistance(double lat1, double lng1, double lat2, double lng2) {
    double radLat1 = Rad(lat1), radLat2 = Rad(lat2);
    double a = radLat1 - radLat2;
    double b = Rad(lng1) - Rad(lng2);
    double sa = std::sin(a / 2), sb = std::sin(b / 2);
    // The sines are squared, so a longitude difference that is off by a full turn changes nothing:
    // 179 and -179 count as two degrees apart. One degree along a meridian gives s of about
    // 0.01745, or roughly 111,195 m.
    double s = 2 * std::asin(std::sqrt(sa * sa + std::cos(radLat1) * std::cos(radLat2) * sb * sb));
    return s * EARTH_RADIUS;
}

engine::Vector2 CommonTool::GetCanvas2DPosition(engine::Node* canvas, engine::Transform* cankaoObj) {
    // Failures return (0, 0), which is also a valid local point, so callers cannot tell the two
    // apart from the result.
    if (!canvas || !cankaoObj) return {};
    auto* rect = dynamic_cast<engine::ui::RectTransform*>(&canvas->transform());
    if (!rect) return {};
    engine::Camera* camera = canvas->GetComponent<engine::Camera>();
    engine::Vector3 p = cankaoObj->position();
    engine::Vector2 local;
    if (!engine::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, {p.x, p.y}, camera, local))
        return {};
    return local;
}

void CommonTool::InitBaseXmlData(const std::string& filePath) {
    // An existing file is left untouched whatever it contains, so repeated calls do not wipe saved
    // data.
    if (engine::Files::Exists(filePath)) return;
    engine::Files::WriteAtomic(filePath, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n</Root>\n");
}

} // namespace Zentrik::Game
