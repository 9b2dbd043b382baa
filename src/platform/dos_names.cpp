#include "platform/dos_names.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr char16_t EscapeBase = 0xDC00;  // U+DC00 + byte stands for a byte that is not UTF-8

constexpr bool isContinuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at p (at most n bytes left), and its
// code point; 0 when the bytes there are not a complete, shortest,
// non-surrogate encoding of a code point up to U+10FFFF.
int decodeSequence(const uint8_t* p, size_t n, char32_t& cp)
{
    const uint8_t b0 = p[0];
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (n < 2 || !isContinuation(p[1]))
            return 0;
        cp = (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (n < 3)
            return 0;
        // The second byte's range excludes overlong forms (E0) and the
        // surrogates U+D800 to U+DFFF (ED).
        const uint8_t lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const uint8_t hi = b0 == 0xED ? 0x9F : 0xBF;
        if (p[1] < lo || p[1] > hi || !isContinuation(p[2]))
            return 0;
        cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (n < 4)
            return 0;
        // Overlong forms (F0) and code points above U+10FFFF (F4) are out.
        const uint8_t lo = b0 == 0xF0 ? 0x90 : 0x80;
        const uint8_t hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (p[1] < lo || p[1] > hi || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        cp = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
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

}  // namespace

bool isPlainAscii(std::string_view hostName)
{
    // Eight bytes at a time: no high bit set, and no byte equal to '\\'
    // (a zero byte in the word xor-ed with back-slashes).
    constexpr uint64_t HighBits = 0x8080808080808080ull;
    constexpr uint64_t LowBits = 0x0101010101010101ull;
    constexpr uint64_t Backslashes = LowBits * '\\';
    const char* p = hostName.data();
    size_t n = hostName.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const uint64_t x = word ^ Backslashes;
        if (((word | ((x - LowBits) & ~x)) & HighBits) != 0)
            return false;
    }
    for (; n > 0; ++p, --n) {
        if (static_cast<unsigned char>(*p) >= 0x80 || *p == '\\')
            return false;
    }
    return true;
}

QString hostNameToDos(std::string_view hostName)
{
    if (isPlainAscii(hostName))
        return QString::fromLatin1(hostName.data(), static_cast<qsizetype>(hostName.size()));

    // Every byte gives at most one UTF-16 unit (a 4-byte sequence gives two),
    // so the result is never longer than the name.
    const auto* p = reinterpret_cast<const uint8_t*>(hostName.data());
    const size_t n = hostName.size();
    QString result(static_cast<qsizetype>(n), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(result.data());
    qsizetype length = 0;
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            out[length++] = b == '\\' ? BackslashStandIn : char16_t(b);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const int size = decodeSequence(p + i, n - i, cp);
        if (size == 0) {
            // Not part of a valid sequence: carry the byte itself and go on
            // with the next one.
            out[length++] = char16_t(EscapeBase + b);
            ++i;
        } else if (cp == BackslashStandIn) {
            // A real U+F05C would read back as a back-slash; its bytes are
            // carried one by one instead.
            for (int k = 0; k < size; ++k)
                out[length++] = char16_t(EscapeBase + p[i + k]);
            i += size;
        } else if (cp >= 0x10000) {
            out[length++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out[length++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            i += size;
        } else {
            out[length++] = char16_t(cp);
            i += size;
        }
    }
    result.truncate(length);
    return result;
}

std::string dosNameToHost(QStringView dosName)
{
    std::string result;
    result.reserve(static_cast<size_t>(dosName.size()));
    const auto* s = reinterpret_cast<const char16_t*>(dosName.utf16());
    const qsizetype n = dosName.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            result += static_cast<char>(c - EscapeBase);
        } else if (c == BackslashStandIn) {
            result += '\\';
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((char32_t(c - 0xD800) << 10) | (s[i + 1] - 0xDC00));
            appendUtf8(result, cp);
            ++i;
        } else {
            // Includes a lone surrogate that no host name produces; it is
            // written in the three-byte form so that it still names something.
            appendUtf8(result, c);
        }
    }
    return result;
}

}  // namespace platform
