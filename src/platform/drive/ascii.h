#pragma once

#include <array>

namespace platform {

// A to Z lowered, every other character as it is: the case folding of the
// fast paths that compare names, drive letters and texts as bytes.
template <typename Char>
constexpr Char lowerAscii(Char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c;
}

// The same as a table, for the loops that fold a byte at a time.
inline constexpr std::array<unsigned char, 256> LowerAscii = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = lowerAscii(static_cast<unsigned char>(c));
    return table;
}();

}  // namespace platform
