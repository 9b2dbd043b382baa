#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

// DOS wildcard matching, without regard to letter case: "*" matches any run
// of characters, "?" any one character; a pattern ending in ".*" also matches
// a name without a dot (so "*.*" matches every name), and a pattern ending in
// "." matches only names without a dot.
namespace platform {

// A pattern compiled once for a directory full of host names: ASCII patterns
// match ASCII host names on their bytes without any conversion; other names
// are matched in their DOS form (dos_names.h), code point by code point.
// Matching takes time in proportion to the pattern's length times the name's
// at worst, whatever the stars.
class WildcardMatcher {
public:
    explicit WildcardMatcher(const QString& pattern);
    bool matches(std::string_view hostName) const;
    // The same for a name already in DOS form.
    bool matchesDosName(QStringView dosName) const;
    bool matchesEverything() const { return m_everything; }

private:
    // What the pattern's end asks of a name's dot.
    enum class Tail {
        Plain,    // nothing more
        DotStar,  // ends in ".*": a name without a dot may also match the part before it
        Dot       // ends in ".": only names without a dot, matched by the part before it
    };

    QString m_pattern;
    std::string m_asciiFolded;  // the pattern lower-cased, when it is ASCII
    std::u32string m_folded;    // the pattern's code points, case-folded
    Tail m_tail = Tail::Plain;
    bool m_ascii = false;
    bool m_everything = false;
    bool m_never = false;  // it holds a back-slash or '/', which no name can match
};

}  // namespace platform
