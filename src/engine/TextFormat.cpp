/*
 * Formats text without shared state: FormatComposite fills numbered placeholders in one
 * left-to-right scan, and FormatFixed rounds by carrying through decimal digits held as text.
 */
#include "engine/TextFormat.h"

#include <cmath>
#include <cstdio>

namespace engine {

std::string FormatComposite(std::string_view pattern, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // Doubled braces are tested before placeholders, so "{{0}}" yields the literal "{0}".
        if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') { out += '{'; ++i; continue; }
        if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') { out += '}'; ++i; continue; }
        if (c == '{') {
            size_t end = pattern.find('}', i);
            if (end != std::string_view::npos && end > i + 1) {
                std::string_view idx = pattern.substr(i + 1, end - i - 1);
                // At most five digits are accepted, which keeps std::stoul from overflowing;
                // anything else between the braces is copied as text.
                bool digits = idx.find_first_not_of("0123456789") == std::string_view::npos && idx.size() < 6;
                if (digits) {
                    size_t n = std::stoul(std::string(idx));
                    if (n < args.size()) {
                        out += args[n];
                        // Continues after the closing brace, so braces inside the inserted
                        // argument are not expanded again.
                        i = end;
                        continue;
                    }
                }
            }
        }
        out += c;
    }
    return out;
}

std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // The exact decimal expansion has at most ~1100 digits; 40 after the point decide any tie
    // for the magnitudes shown here.
    char buf[512];
    // The largest double has 309 digits before the point, so the text fits in buf. The sign is
    // dropped here and restored at the end, which makes rounding symmetric around zero.
    std::snprintf(buf, sizeof buf, "%.40f", std::fabs(value));
    std::string s(buf);
    size_t dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    // The first dropped digit decides: 0.125 with 2 decimals drops a 5 and becomes 0.13. decimals
    // must lie between 0 and 40, the digits frac holds.
    bool roundUp = frac[size_t(decimals)] >= '5';
    std::string digits = intPart + frac.substr(0, size_t(decimals));
    if (roundUp) {
        int i = int(digits.size()) - 1;
        while (i >= 0) {
            if (digits[size_t(i)] == '9') { digits[size_t(i)] = '0'; --i; }
            else { digits[size_t(i)]++; break; }
        }
        // The carry ran through every digit: 9.996 with 2 decimals goes from "999" to "000", then
        // "1000", and prints as 10.00.
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    std::string out = digits.substr(0, digits.size() - size_t(decimals));
    if (decimals > 0) out += "." + digits.substr(digits.size() - size_t(decimals));
    // A negative value that rounds to zero loses its sign: -0.001 with 2 decimals gives 0.00.
    bool zero = out.find_first_not_of("0.") == std::string::npos;
    if (value < 0 && !zero) out.insert(out.begin(), '-');
    return out;
}

} // namespace engine
