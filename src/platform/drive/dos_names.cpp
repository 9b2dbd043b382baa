#include "platform/drive/dos_names.h"

#include "platform/drive/utf8.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr char16_t EscapeBase = 0xDC00;  // U+DC00 + byte stands for a byte that is not UTF-8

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

void appendHostNameAsDos(QString& path, std::string_view hostName)
{
    if (isPlainAscii(hostName))
        path.append(QLatin1StringView(hostName.data(), static_cast<qsizetype>(hostName.size())));
    else
        path += hostNameToDos(hostName);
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
        const int size = utf8::decode(p + i, n - i, cp);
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
            utf8::append(result, cp);
            ++i;
        } else {
            // Includes a lone surrogate that no host name produces; it is
            // written in the three-byte form so that it still names something.
            utf8::append(result, c);
        }
    }
    return result;
}

}  // namespace platform
