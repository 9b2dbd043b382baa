#pragma once

#include <QString>

// A host name as the window shows it: every character a user sees as it is.
// A name is bytes that anyone may choose, and some characters are not seen
// but acted on: a right-to-left override shows "c" U+202E "txt.exe" as
// "cexe.txt", a line break shows only the first line, a zero-width space
// or a byte-order mark shows nothing at all. Such characters are written
// out instead, so that two names that differ never look alike; the text the
// program acts on is never this one.
namespace platform {

// Whether a character shows as itself in a line of text: not a control
// character (C0, DEL, C1), a format character (Unicode Cf: the
// bidirectional controls and isolates, the zero-width characters, the
// byte-order mark, the tags, ...), a line or paragraph separator (Zl, Zp)
// or half of a surrogate pair.
bool showsAsItself(char32_t c);

// The text with each character that does not show as itself written as
// \uXXXX (\UXXXXXXXX beyond U+FFFF), in upper-case hexadecimal, and each
// byte of a host name that is not UTF-8 (U+DC80 to U+DCFF in a DOS name) as
// \xHH. A host name's own back-slash is never shown as one (a DOS name
// carries it as U+F05C), so within a name a back-slash always begins such a
// form. A text without such characters comes back as it is.
QString visibleText(const QString& text);

}  // namespace platform
