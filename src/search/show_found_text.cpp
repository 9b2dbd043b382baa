#include "search/search.h"

#include "app/scoutly.h"

#include <QString>

#include <algorithm>

namespace {

// Valid UTF-8 as what it says; any other byte as its Latin-1 character.
QString decodeForDisplay(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        int length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, cp = c & 0x1F, minimum = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, cp = c & 0x0F, minimum = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, cp = c & 0x07, minimum = 0x10000;
        }
        bool valid = length > 0 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        valid = valid && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (valid) {
            out += QString::fromUcs4(&cp, 1);
            i += length;
        } else {
            out += QChar(c);
            ++i;
        }
    }
    return out;
}

}  // namespace

int64_t foundTextStart(int64_t hitPosition)
{
    if (hitPosition >= 21)
        return hitPosition - 20;
    if (hitPosition >= 11)
        return hitPosition - 10;
    return hitPosition;
}

void ShowFoundText(Scoutly& w, QByteArrayView searched, int64_t textOffset, int64_t hitPosition,
                   int64_t fileLength)
{
    // The window is 100 bytes long or ends with the file's last byte.
    const int64_t start = foundTextStart(hitPosition);
    const int64_t length = std::clamp<int64_t>(fileLength - start + 1, 0, 100);

    const int64_t first = std::clamp<int64_t>(start - 1 - textOffset, 0, searched.size());
    const int64_t last = std::clamp<int64_t>(start - 1 + length - textOffset, first, searched.size());
    QByteArray window(searched.data() + first, static_cast<qsizetype>(last - first));
    window.removeIf([](char c) { return c == '\0'; });
    w.TextTB.setText(decodeForDisplay(window));
}
