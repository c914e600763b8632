#pragma once
// Ordinal UTF-16 search-and-replace helpers shared by the script conversions.
#include <cstddef>
#include <string>
#include <string_view>

namespace text_detail {

// Replaces every occurrence of `from` in `text` by `to`, scanning left to right from `start`
// without overlaps (an occurrence found resumes the scan after it). `scratch` is reused storage.
// Returns the number of replacements; an empty `from` replaces nothing.
size_t ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to,
                  std::u16string& scratch, size_t start = 0);

// Same, for when `from` and `to` have the same length: rewrites in place.
size_t ReplaceAllSameLength(std::u16string& text, std::u16string_view from, std::u16string_view to,
                            size_t start = 0);

// ReplaceAll, then again while `text` still contains `from` (a replacement can form a new
// occurrence together with its neighbours). `mayReform` false says that no new occurrence can
// appear (`from` and `to` share no character), so one pass is enough. A row whose result holds
// its own source would never finish; it is applied once.
void ReplaceRepeatedly(std::u16string& text, std::u16string_view from, std::u16string_view to,
                       bool mayReform, std::u16string& scratch);

// True when `a` and `b` have a code unit in common.
bool ShareCodeUnit(std::u16string_view a, std::u16string_view b);

} // namespace text_detail
