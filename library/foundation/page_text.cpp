#include "foundation/page_text.h"

#include <algorithm>

namespace zorvik {

namespace {

std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool signatureAt(std::span<const uint8_t> page, size_t offset, std::string_view signature) {
    if (offset > page.size() || signature.size() > page.size() - offset) return false;
    const std::span<const uint8_t> expected = bytesOf(signature);
    return std::equal(expected.begin(), expected.end(), page.begin() + static_cast<ptrdiff_t>(offset));
}

void copyIntoPage(std::span<uint8_t> page, size_t offset, std::span<const uint8_t> bytes) {
    if (offset >= page.size()) return;
    const size_t count = std::min(bytes.size(), page.size() - offset);
    std::copy_n(bytes.begin(), count, page.begin() + static_cast<ptrdiff_t>(offset));
}

void copyIntoPage(std::span<uint8_t> page, size_t offset, std::string_view text) {
    copyIntoPage(page, offset, bytesOf(text));
}

}  // namespace zorvik
