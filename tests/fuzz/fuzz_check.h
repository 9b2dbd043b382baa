#pragma once

// What the fuzz targets share: a check that stops the fuzzer with the input's
// story when a property fails, and printable forms of texts.

#include <QByteArrayView>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline std::string hex(QByteArrayView bytes)
{
    return bytes.toByteArray().toHex(' ').toStdString();
}

// The UTF-16 units of a DOS text, in hex.
inline std::string units(const QString& text)
{
    std::string out;
    char unit[8];
    for (const QChar c : text) {
        std::snprintf(unit, sizeof unit, "%s%04X", out.empty() ? "" : " ", c.unicode());
        out += unit;
    }
    return out;
}

// The file of the input being replayed (replay.cpp); libFuzzer names its
// own inputs.
inline std::string replayedInput;

// libFuzzer saves the input that made the process abort as a crash file.
inline void check(bool holds, const char* property, const std::string& details)
{
    if (holds)
        return;
    if (!replayedInput.empty())
        std::fprintf(stderr, "\ninput %s", replayedInput.c_str());
    std::fprintf(stderr, "\nproperty failed: %s\n%s\n", property, details.c_str());
    std::abort();
}

}  // namespace fuzz
