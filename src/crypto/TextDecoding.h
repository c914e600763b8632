#pragma once
#include <cstdint>
#include <string>

namespace crypto_detail {
// Reads bytes as text the way a text reader with byte-order-mark detection does: a UTF-8,
// UTF-16 (LE/BE) or UTF-32 (LE/BE) mark selects that encoding and is dropped, otherwise UTF-8.
// The result is UTF-8; invalid sequences become U+FFFD.
std::string DecodeTextWithBom(const uint8_t* data, size_t size);
} // namespace crypto_detail
