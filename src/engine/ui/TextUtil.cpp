/*
 * Converts between UTF-8 bytes and code points, and builds UTF-16 measuring, truncation and tag
 * removal on code points. Measuring and truncating both decode first, so a malformed byte weighs
 * one unit, like the U+FFFD that replaces it. No state is kept between calls, and malformed text
 * is replaced rather than reported.
 */
#include "engine/ui/TextUtil.h"

#include <array>

namespace engine::ui {

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        // The lead byte's high bits give the sequence length and its low bits start the code
        // point. E2 82 AC starts as 2 with two bytes to follow, then grows to 0x82 and 0x20AC.
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(0xFFFD); ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + size_t(k) >= s.size()) { ok = false; break; }
            unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is skipped after a broken sequence, so the byte that broke it is read
        // again: E2 41 yields U+FFFD, then "A".
        if (!ok) { out.push_back(0xFFFD); ++i; continue; }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) out.push_back(char(c));
        else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

size_t Utf16Length(std::string_view utf8) {
    size_t n = 0;
    for (char32_t c : DecodeUtf8(utf8)) n += c >= 0x10000 ? 2 : 1;
    return n;
}

std::string TruncateUtf16(std::string_view utf8, size_t units) {
    std::u32string cps = DecodeUtf8(utf8);
    size_t n = 0, keep = 0;
    for (; keep < cps.size(); ++keep) {
        size_t w = cps[keep] >= 0x10000 ? 2 : 1;
        // A character of two units is dropped whole when one unit is left, so no surrogate pair is
        // split.
        if (n + w > units) break;
        n += w;
    }
    return EncodeUtf8(std::u32string_view(cps).substr(0, keep));
}

std::u32string StripRichText(std::u32string_view s) {
    static const std::array<std::u32string_view, 8> tags = {U"b>", U"/b>", U"i>", U"/i>", U"color=", U"/color>", U"size=", U"/size>"};
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == U'<') {
            std::u32string_view rest = s.substr(i + 1);
            bool matched = false;
            for (auto t : tags) {
                if (rest.substr(0, t.size()) != t) continue;
                // Tags listed with their '>' end at a known place, while "color=" and "size=" run
                // to the next '>'. If there is none, the '<' stays as text.
                size_t close = t.back() == U'>' ? t.size() - 1 : rest.find(U'>');
                if (close == std::u32string_view::npos) break;
                i += 1 + close + 1;
                matched = true;
                break;
            }
            if (matched) continue;
        }
        out.push_back(s[i++]);
    }
    return out;
}

} // namespace engine::ui
