#include "platform/drive/wildcard.h"

#include "platform/drive/ascii.h"
#include "platform/drive/dos_names.h"

#include <QChar>
#include <QVarLengthArray>

#include <array>
#include <cstring>

namespace platform {

namespace {

constexpr size_t NoStar = static_cast<size_t>(-1);

// Star matching without recursion: on a mismatch the last star takes one
// more character and matching resumes after it. Earlier stars never need to
// be revisited, so the work is at most pattern length times name length.
// fold() gives a name element in the pattern's folded form.
template <typename P, typename N, typename Fold>
bool globMatch(const P* pattern, size_t patternLength, const N* name, size_t nameLength, Fold fold)
{
    size_t p = 0;
    size_t n = 0;
    size_t afterStar = NoStar;
    size_t starName = 0;
    while (n < nameLength) {
        if (p < patternLength && pattern[p] == P('*')) {
            afterStar = ++p;
            starName = n;
        } else if (p < patternLength && (pattern[p] == P('?') || pattern[p] == fold(name[n]))) {
            ++p;
            ++n;
        } else if (afterStar != NoStar) {
            p = afterStar;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == P('*'))
        ++p;
    return p == patternLength;
}

// The part of the pattern that the no-dot alternative of a ".*" tail matches.
template <typename S>
size_t withoutDotStar(const S& body)
{
    return body.size() - 2;
}

using FoldedName = QVarLengthArray<char32_t, 256>;

void foldName(QStringView name, FoldedName& out)
{
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = name[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && name[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
            ++i;
        }
        out.append(QChar::toCaseFolded(cp));
    }
}

}  // namespace

WildcardMatcher::WildcardMatcher(const QString& pattern) : m_pattern(pattern)
{
    if (pattern.contains(QLatin1Char('\\')) || pattern.contains(QLatin1Char('/'))) {
        m_never = true;
        return;
    }

    // Case-folded characters, read the way names are (so an escaped byte,
    // a lone surrogate, stands for itself), runs of stars made one.
    FoldedName characters;
    foldName(pattern, characters);
    std::u32string folded;
    for (const char32_t cp : characters) {
        if (cp == U'*' && !folded.empty() && folded.back() == U'*')
            continue;
        folded += cp;
    }

    if (folded.size() >= 2 && folded.ends_with(U".*")) {
        m_tail = Tail::DotStar;
    } else if (!folded.empty() && folded.back() == U'.') {
        m_tail = Tail::Dot;
        while (!folded.empty() && folded.back() == U'.')
            folded.pop_back();
    }
    m_everything = (m_tail == Tail::Plain && folded == U"*") || (m_tail == Tail::DotStar && folded == U"*.*");

    m_ascii = true;
    for (const char32_t cp : folded) {
        if (cp >= 0x80) {
            m_ascii = false;
            break;
        }
    }
    if (m_ascii) {
        m_asciiFolded.reserve(folded.size());
        for (const char32_t cp : folded)
            m_asciiFolded += static_cast<char>(cp);
    }
    m_folded = std::move(folded);
}

bool WildcardMatcher::matches(std::string_view hostName) const
{
    if (m_never)
        return false;
    if (m_everything)
        return true;

    if (m_ascii) {
        bool asciiName = true;
        for (const char c : hostName) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                asciiName = false;
                break;
            }
        }
        if (asciiName) {
            const auto* name = reinterpret_cast<const unsigned char*>(hostName.data());
            const size_t length = hostName.size();
            const auto fold = [](unsigned char c) { return static_cast<char>(LowerAscii[c]); };
            const bool hasDot = std::memchr(name, '.', length) != nullptr;
            switch (m_tail) {
                case Tail::Plain:
                    return globMatch(m_asciiFolded.data(), m_asciiFolded.size(), name, length, fold);
                case Tail::DotStar:
                    return globMatch(m_asciiFolded.data(), m_asciiFolded.size(), name, length, fold) ||
                           (!hasDot && globMatch(m_asciiFolded.data(), withoutDotStar(m_asciiFolded), name,
                                                 length, fold));
                case Tail::Dot:
                    return !hasDot &&
                           globMatch(m_asciiFolded.data(), m_asciiFolded.size(), name, length, fold);
            }
        }
    }
    return matchesDosName(hostNameToDos(hostName));
}

bool WildcardMatcher::matchesDosName(QStringView dosName) const
{
    if (m_never)
        return false;
    if (m_everything)
        return true;

    FoldedName name;
    foldName(dosName, name);
    const auto same = [](char32_t c) { return c; };
    const bool hasDot = dosName.contains(QLatin1Char('.'));
    switch (m_tail) {
        case Tail::Plain:
            return globMatch(m_folded.data(), m_folded.size(), name.data(), name.size(), same);
        case Tail::DotStar:
            return globMatch(m_folded.data(), m_folded.size(), name.data(), name.size(), same) ||
                   (!hasDot &&
                    globMatch(m_folded.data(), withoutDotStar(m_folded), name.data(), name.size(), same));
        case Tail::Dot:
            return !hasDot && globMatch(m_folded.data(), m_folded.size(), name.data(), name.size(), same);
    }
    return false;
}

}  // namespace platform
