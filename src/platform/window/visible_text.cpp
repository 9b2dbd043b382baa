#include "platform/window/visible_text.h"

#include <QChar>

namespace platform {

namespace {

// The byte of a host name that is not UTF-8, as a DOS name carries it.
constexpr char16_t FirstByteStandIn = 0xDC80;
constexpr char16_t LastByteStandIn = 0xDCFF;

void appendHex(QString& to, char32_t value, int digits)
{
    to += QStringLiteral("%1").arg(static_cast<uint>(value), digits, 16, QLatin1Char('0')).toUpper();
}

// The code point at i (a pair counts as one), and how many units it takes.
char32_t codePointAt(const QString& text, qsizetype i, qsizetype& units)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    units = 1;
    return c.unicode();
}

}  // namespace

bool showsAsItself(char32_t c)
{
    switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Surrogate:
            return false;
        default:
            return true;
    }
}

QString visibleText(const QString& text)
{
    qsizetype i = 0;
    qsizetype units = 1;
    // Nearly every name shows as it is: it is handed back, not copied.
    for (; i < text.size(); i += units) {
        if (!showsAsItself(codePointAt(text, i, units)))
            break;
    }
    if (i == text.size())
        return text;

    QString shown = text.left(i);
    for (; i < text.size(); i += units) {
        const char32_t c = codePointAt(text, i, units);
        if (showsAsItself(c)) {
            shown += QStringView(text).mid(i, units);
        } else if (c >= FirstByteStandIn && c <= LastByteStandIn) {
            shown += QLatin1StringView("\\x");
            appendHex(shown, c - 0xDC00, 2);
        } else if (c > 0xFFFF) {
            shown += QLatin1StringView("\\U");
            appendHex(shown, c, 8);
        } else {
            shown += QLatin1StringView("\\u");
            appendHex(shown, c, 4);
        }
    }
    return shown;
}

}  // namespace platform
