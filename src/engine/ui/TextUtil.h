#pragma once
#include <string>
#include <string_view>

namespace engine::ui {

// UTF-8 to code points (bad bytes become U+FFFD) and back.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);
// Length in UTF-16 code units (characters outside the BMP count twice).
size_t Utf16Length(std::string_view utf8);
// The longest prefix of whole code points within `units` UTF-16 code units.
std::string TruncateUtf16(std::string_view utf8, size_t units);
// Removes the markup tags texts may carry (<b>, <i>, <color=...>, <size=...> and their ends).
std::u32string StripRichText(std::u32string_view s);

} // namespace engine::ui
