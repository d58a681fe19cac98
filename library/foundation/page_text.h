// Texts and byte runs placed at an offset inside a chip page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zorvik {

// True when every character of signature equals the page byte at offset +
// its position. A signature that reaches past the end of the page (or an
// offset beyond it) is not equal; nothing outside the page is read.
bool signatureAt(std::span<const uint8_t> page, size_t offset, std::string_view signature);

// Copies bytes into the page from offset on; what does not fit inside the
// page is dropped, nothing outside it is written.
void copyIntoPage(std::span<uint8_t> page, size_t offset, std::span<const uint8_t> bytes);
void copyIntoPage(std::span<uint8_t> page, size_t offset, std::string_view text);

}  // namespace zorvik
