#pragma once

#include <cstddef>
#include <string>

// UTF-8 read strictly: a sequence is valid only in its shortest form, without
// the surrogates U+D800 to U+DFFF and up to U+10FFFF. Host names, the text
// shown around a hit and the case folding of the text search all read it
// this way.
namespace platform::utf8 {

constexpr bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// C0 and C1 would only begin overlong forms of ASCII.
constexpr bool isTwoByteLead(unsigned char b)
{
    return b >= 0xC2 && b <= 0xDF;
}

// A two-byte sequence and its code point, U+0080 to U+07FF.
constexpr char16_t twoByteCodePoint(unsigned char lead, unsigned char continuation)
{
    return static_cast<char16_t>(((lead & 0x1F) << 6) | (continuation & 0x3F));
}
constexpr unsigned char twoByteLead(char16_t cp)
{
    return static_cast<unsigned char>(0xC0 | (cp >> 6));
}
constexpr unsigned char twoByteContinuation(char16_t cp)
{
    return static_cast<unsigned char>(0x80 | (cp & 0x3F));
}

// The length of the valid sequence at p, with n bytes there, and its code
// point; 0 when the bytes there are not one.
constexpr int decode(const unsigned char* p, size_t n, char32_t& cp)
{
    if (n == 0)
        return 0;
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if (isTwoByteLead(b0)) {
        if (n < 2 || !isContinuation(p[1]))
            return 0;
        cp = twoByteCodePoint(b0, p[1]);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (n < 3)
            return 0;
        // The second byte's range excludes overlong forms (E0) and the
        // surrogates (ED).
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (p[1] < lo || p[1] > hi || !isContinuation(p[2]))
            return 0;
        cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (n < 4)
            return 0;
        // Overlong forms (F0) and code points above U+10FFFF (F4) are out.
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (p[1] < lo || p[1] > hi || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        cp = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

// Appends the encoding of a code point below U+110000; a surrogate gets the
// three-byte form, so that even a lone one still names something.
inline void append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(twoByteLead(static_cast<char16_t>(cp)));
        out += static_cast<char>(twoByteContinuation(static_cast<char16_t>(cp)));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace platform::utf8
