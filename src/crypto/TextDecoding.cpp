/*
 * Turns bytes in one of several Unicode encodings into valid UTF-8. DecodeTextWithBom picks a
 * decoder from the leading bytes, drops the mark and passes on the rest. The UTF-16 and UTF-32
 * decoders rebuild code points and write them through AppendUtf8, while the UTF-8 path copies
 * well-formed bytes unchanged and uses it just for replacements. Malformed input does not stop the
 * decoding: U+FFFD is written and reading goes on.
 */
#include "crypto/TextDecoding.h"

namespace crypto_detail {
namespace {
void AppendUtf8(std::string& out, uint32_t cp) {
    // Surrogates and values above U+10FFFF have no valid UTF-8 form; replacing them here covers
    // both wide decoders.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// UTF-8 with each maximal invalid subpart replaced by U+FFFD.
std::string SanitizeUtf8(const uint8_t* p, size_t n) {
    std::string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            // Copy a run of ASCII in one go.
            size_t j = i + 1;
            while (j < n && p[j] < 0x80) ++j;
            out.append(reinterpret_cast<const char*>(p + i), j - i);
            i = j;
            continue;
        }
        int len = 0;
        // Range allowed for the second byte. The special cases below narrow it: E0 and F0 exclude
        // overlong forms, ED excludes surrogates, and F4 excludes values above U+10FFFF.
        uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        }
        if (len == 0) {
            AppendUtf8(out, 0xFFFD);
            ++i;
            continue;
        }
        // k counts the bytes accepted so far. For E2 82 41 it stops at 2, so one U+FFFD stands for
        // E2 82 and 41 is then read afresh as "A".
        size_t k = 1;
        while (k < size_t(len) && i + k < n) {
            uint8_t c = p[i + k];
            uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (c < l || c > h) break;
            ++k;
        }
        if (k == size_t(len)) {
            out.append(reinterpret_cast<const char*>(p + i), k);
        } else {
            AppendUtf8(out, 0xFFFD);
        }
        i += k;
    }
    return out;
}

std::string FromUtf16(const uint8_t* p, size_t n, bool bigEndian) {
    std::string out;
    out.reserve(n);
    auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(p[i]) << 8 | p[i + 1]) : (uint32_t(p[i + 1]) << 8 | p[i]);
    };
    size_t i = 0;
    while (i + 1 < n) {
        uint32_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            uint32_t v = unit(i);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                i += 2;
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. When the second unit is not
                // a low surrogate, i stays on it and the next round decodes it by itself.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                continue;
            }
        }
        AppendUtf8(out, u); // lone surrogates become U+FFFD
    }
    // An odd byte left at the end cannot form a unit and counts as one error.
    if (i < n) AppendUtf8(out, 0xFFFD);
    return out;
}

std::string FromUtf32(const uint8_t* p, size_t n, bool bigEndian) {
    std::string out;
    out.reserve(n / 2);
    size_t i = 0;
    for (; i + 3 < n; i += 4) {
        uint32_t cp = bigEndian
            ? (uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3])
            : (uint32_t(p[i + 3]) << 24 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 1]) << 8 | p[i]);
        AppendUtf8(out, cp);
    }
    if (i < n) AppendUtf8(out, 0xFFFD);
    return out;
}
} // namespace

std::string DecodeTextWithBom(const uint8_t* p, size_t n) {
    // The UTF-32 marks are tested before the UTF-16 ones because FF FE 00 00 begins with the
    // UTF-16 little-endian mark FF FE.
    if (n >= 4 && p[0] == 0x00 && p[1] == 0x00 && p[2] == 0xFE && p[3] == 0xFF) return FromUtf32(p + 4, n - 4, true);
    if (n >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0x00 && p[3] == 0x00) return FromUtf32(p + 4, n - 4, false);
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return SanitizeUtf8(p + 3, n - 3);
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return FromUtf16(p + 2, n - 2, true);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return FromUtf16(p + 2, n - 2, false);
    return SanitizeUtf8(p, n);
}

} // namespace crypto_detail
