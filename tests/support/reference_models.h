#pragma once

// Slow, plain versions of the name mapping both ways, the wildcard matcher and the text
// search, written from their contracts alone and sharing no code with the
// program. The randomised tests and the fuzz targets check the fast versions
// against them.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// A host name in DOS form, decoded one character at a time: where a
// well-formed UTF-8 sequence starts (the length its lead byte announces,
// continuation bytes after it, the shortest form, no surrogate, at most
// U+10FFFF) it is one character; any other byte stands for itself as
// U+DC00 + byte. A back-slash becomes U+F05C, and a real U+F05C is carried as
// its three bytes, each escaped, so that it cannot be taken for a back-slash.
inline QString hostNameToDos(std::string_view bytes)
{
    QString out;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        char32_t cp = length == 1   ? lead
                      : length == 2 ? (lead & 0x1F)
                      : length == 3 ? (lead & 0x0F)
                                    : (lead & 0x07);
        bool wellFormed = length > 0 && i + static_cast<size_t>(length) <= bytes.size();
        for (int k = 1; wellFormed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            wellFormed = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        wellFormed =
            wellFormed && cp >= Smallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!wellFormed) {
            out += QChar(char16_t(0xDC00 + lead));
            ++i;
            continue;
        }
        if (cp == U'\\') {
            out += QChar(char16_t(0xF05C));
        } else if (cp == 0xF05C) {
            for (int k = 0; k < length; ++k)
                out +=
                    QChar(char16_t(0xDC00 + static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)])));
        } else {
            out += QString::fromUcs4(&cp, 1);
        }
        i += static_cast<size_t>(length);
    }
    return out;
}

// The host bytes a DOS name stands for, one UTF-16 unit (or surrogate pair)
// at a time: ASCII as itself; U+DC80 to U+DCFF as the byte it escapes;
// U+F05C as a back-slash; a surrogate pair as its code point in UTF-8; any
// other unit, a lone surrogate included, as its code point in UTF-8 (three
// bytes at most), so that it still names something.
inline std::string dosNameToHost(QStringView name)
{
    const auto utf8 = [](char32_t cp) {
        std::string bytes;
        if (cp < 0x80) {
            bytes += char(cp);
        } else if (cp < 0x800) {
            bytes += char(0xC0 | (cp >> 6));
            bytes += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            bytes += char(0xE0 | (cp >> 12));
            bytes += char(0x80 | ((cp >> 6) & 0x3F));
            bytes += char(0x80 | (cp & 0x3F));
        } else {
            bytes += char(0xF0 | (cp >> 18));
            bytes += char(0x80 | ((cp >> 12) & 0x3F));
            bytes += char(0x80 | ((cp >> 6) & 0x3F));
            bytes += char(0x80 | (cp & 0x3F));
        }
        return bytes;
    };
    std::string host;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            host += char(unit - 0xDC00);
        } else if (unit == 0xF05C) {
            host += '\\';
        } else if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            host += utf8(QChar::surrogateToUcs4(unit, name[i + 1].unicode()));
            ++i;
        } else {
            host += utf8(unit);
        }
    }
    return host;
}

// The characters of a DOS name or pattern: a surrogate pair is one code
// point; every other unit, a lone surrogate such as an escaped byte included,
// is a character by itself.
inline std::u32string characters(QStringView text)
{
    std::u32string out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
        } else {
            out += char32_t(unit);
        }
    }
    return out;
}

// "*" any run, "?" one character, anything else itself, compared after
// case folding; the whole table of pattern prefixes against name prefixes.
inline bool globMatches(const std::u32string& pattern, const std::u32string& name)
{
    const size_t p = pattern.size();
    const size_t n = name.size();
    // row[j]: the pattern's first i characters match the name's first j.
    std::vector<char> row(n + 1, 0);
    row[0] = 1;
    for (size_t i = 1; i <= p; ++i) {
        const char32_t c = pattern[i - 1];
        std::vector<char> next(n + 1, 0);
        next[0] = c == U'*' && row[0];
        for (size_t j = 1; j <= n; ++j) {
            if (c == U'*')
                next[j] = row[j] || next[j - 1];
            else
                next[j] = row[j - 1] && (c == U'?' || c == name[j - 1]);
        }
        row = std::move(next);
    }
    return row[n] != 0;
}

inline std::u32string caseFolded(std::u32string text)
{
    for (char32_t& c : text)
        c = QChar::toCaseFolded(c);
    return text;
}

// DOS wildcards: case-blind; a run of stars is one star; a pattern ending in
// ".*" also matches a name without a dot with the part before the ".*"; a
// pattern ending in dots matches only names without a dot, with the part
// before the dots. A pattern that holds a back-slash or a slash names a path,
// never a name.
inline bool matchesWildcard(QStringView pattern, QStringView name)
{
    if (pattern.contains(QLatin1Char('\\')) || pattern.contains(QLatin1Char('/')))
        return false;
    std::u32string p;
    for (const char32_t c : caseFolded(characters(pattern))) {
        if (!(c == U'*' && !p.empty() && p.back() == U'*'))
            p += c;
    }
    const std::u32string n = caseFolded(characters(name));
    const bool nameHasDot = n.find(U'.') != std::u32string::npos;
    if (p.size() >= 2 && p.ends_with(U".*"))
        return globMatches(p, n) || (!nameHasDot && globMatches(p.substr(0, p.size() - 2), n));
    if (!p.empty() && p.back() == U'.') {
        while (!p.empty() && p.back() == U'.')
            p.pop_back();
        return !nameHasDot && globMatches(p, n);
    }
    return globMatches(p, n);
}

// The text search's case fold: A to Z, and each two-byte UTF-8 letter of
// Latin-1 Supplement, Latin Extended-A and -B, Greek and Cyrillic whose lower
// case is one two-byte letter, become lower case; every other byte is kept.
inline QByteArray foldText(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 'A' && b <= 'Z') {
            out += char(b + ('a' - 'A'));
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            const QByteArrayView letter = text.sliced(i, 2);
            const QString decoded = QString::fromUtf8(letter);
            const char16_t cp = decoded.at(0).unicode();
            const bool inFoldedBlocks = (cp >= 0x80 && cp <= 0x24F) || (cp >= 0x370 && cp <= 0x4FF);
            const QString lower = decoded.toLower();
            const QByteArray lowerUtf8 = lower.toUtf8();
            if (inFoldedBlocks && lower.size() == 1 && lowerUtf8.size() == 2)
                out += lowerUtf8;
            else
                out += letter;
            i += 2;
            continue;
        }
        out += char(b);
        ++i;
    }
    return out;
}

// The first position at or after from where the needle's bytes stand in the
// haystack, both folded when the search is case-blind; -1 for none and for
// an empty needle.
inline int64_t firstOccurrence(QByteArrayView haystack, QByteArrayView needle, bool matchCase,
                               int64_t from = 0)
{
    if (needle.isEmpty())
        return -1;
    const QByteArray h = matchCase ? haystack.toByteArray() : foldText(haystack);
    const QByteArray n = matchCase ? needle.toByteArray() : foldText(needle);
    for (int64_t i = from; i + n.size() <= h.size(); ++i) {
        if (std::memcmp(h.constData() + i, n.constData(), static_cast<size_t>(n.size())) == 0)
            return i;
    }
    return -1;
}

}  // namespace reference
