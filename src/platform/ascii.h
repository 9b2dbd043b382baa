#pragma once

#include <array>

namespace platform {

// A to Z lowered, every other byte as it is: the case folding of the fast
// paths that compare host names as bytes.
inline constexpr std::array<unsigned char, 256> LowerAscii = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return table;
}();

}  // namespace platform
