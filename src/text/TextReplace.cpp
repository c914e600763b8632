/*
 * Replaces substrings by comparing UTF-16 code units. ReplaceAll passes pairs of equal length to
 * the in-place version and otherwise builds the result in the caller's scratch buffer;
 * ReplaceRepeatedly runs it again for as long as replacements form new matches.
 */
#include "text/TextReplace.h"

#include <algorithm>

namespace text_detail {

size_t ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to,
                  std::u16string& scratch, size_t start) {
    if (from.empty() || start >= text.size()) return 0;
    if (from.size() == to.size()) return ReplaceAllSameLength(text, from, to, start);
    const std::u16string_view view(text);
    size_t pos = view.find(from, start);
    if (pos == std::u16string_view::npos) return 0;
    scratch.clear();
    // Room for 16 growing replacements; more of them only cost a reallocation.
    scratch.reserve(text.size() + (to.size() > from.size() ? 16 * (to.size() - from.size()) : 0));
    size_t done = 0;
    size_t count = 0;
    while (pos != std::u16string_view::npos) {
        scratch.append(view.substr(done, pos - done));
        scratch.append(to);
        done = pos + from.size();
        ++count;
        pos = view.find(from, done);
    }
    scratch.append(view.substr(done));
    // The old buffer moves into scratch, where its capacity serves the next call.
    text.swap(scratch);
    return count;
}

size_t ReplaceAllSameLength(std::u16string& text, std::u16string_view from, std::u16string_view to,
                            size_t start) {
    if (from.empty() || start >= text.size()) return 0;
    size_t count = 0;
    size_t pos = std::u16string_view(text).find(from, start);
    while (pos != std::u16string_view::npos) {
        // Nothing checks the lengths here: callers must pass equal ones, or the copy would not
        // cover exactly the match.
        std::copy(to.begin(), to.end(), text.begin() + std::ptrdiff_t(pos));
        ++count;
        pos = std::u16string_view(text).find(from, pos + from.size());
    }
    return count;
}

void ReplaceRepeatedly(std::u16string& text, std::u16string_view from, std::u16string_view to,
                       bool mayReform, std::u16string& scratch) {
    if (ReplaceAll(text, from, to, scratch) == 0 || !mayReform) return;
    if (to.find(from) != std::u16string_view::npos) return;
    // Each further pass needs an occurrence that the previous pass formed; rows of our tables
    // settle after one or two passes, the bound only guards against unforeseen data.
    for (int pass = 0; pass < 1000; ++pass) {
        // With "ab" to "b", "aab" becomes "ab" in the first pass and "b" in the next; the pass
        // after that finds nothing and returns.
        if (ReplaceAll(text, from, to, scratch) == 0) return;
    }
}

bool ShareCodeUnit(std::u16string_view a, std::u16string_view b) {
    return std::any_of(a.begin(), a.end(), [&](char16_t c) { return b.find(c) != std::u16string_view::npos; });
}

} // namespace text_detail
