#pragma once
// UTF-8 <-> UTF-16 for the script boundary: Lua strings are UTF-8, the conversions work on UTF-16.
#include <string>
#include <string_view>

namespace text_detail {

// Invalid or truncated UTF-8 sequences, overlong forms and encoded surrogates each become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace text_detail
