#include "search/search.h"

#include "app/scoutly.h"
#include "platform/drive/utf8.h"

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
        char32_t cp = 0;
        const int length = platform::utf8::decode(b + i, static_cast<size_t>(n - i), cp);
        if (length > 0) {
            out += QString::fromUcs4(&cp, 1);
            i += length;
        } else {
            out += QChar(b[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace

void ShowFoundText(Scoutly& w, QByteArrayView searched, int64_t textOffset, int64_t hitPosition,
                   int64_t fileLength)
{
    // The window is 100 bytes long or ends with the file's last byte.
    const int64_t start = foundTextStart(hitPosition);
    const int64_t length = std::clamp<int64_t>(fileLength - start + 1, 0, FoundTextLength);

    const int64_t first = std::clamp<int64_t>(start - 1 - textOffset, 0, searched.size());
    const int64_t last = std::clamp<int64_t>(start - 1 + length - textOffset, first, searched.size());
    QByteArray window(searched.data() + first, static_cast<qsizetype>(last - first));
    window.removeIf([](char c) { return c == '\0'; });
    w.TextTB.setText(decodeForDisplay(window));
}
