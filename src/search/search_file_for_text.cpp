#include "search/search.h"

#include "actions/actions.h"
#include "app/scoutly.h"
#include "platform/file_access.h"
#include "search/text_scanner.h"

#include <QByteArray>

#include <array>

namespace {

// The 21 entries of SkippedExtensions, each exactly three characters.
bool isSkippedEnding(const QString& ending)
{
    const QString list = QString::fromLatin1(SkippedExtensions);
    for (qsizetype i = 0; i + 3 <= list.size(); i += 4) {
        if (QStringView(list).mid(i, 3) == ending)
            return true;
    }
    return false;
}

}  // namespace

bool SearchFileForText(Scoutly& w, const QString& path)
{
    // Skipped by the last three characters of the path alone: never opened.
    if (isSkippedEnding(path.right(3).toLower()))
        return false;

    const QByteArray text = w.SpecTB.text().toUtf8();
    platform::ReadOnlyFile file(path);
    if (!file.isOpen())
        return false;  // not readable by this user, or no longer a regular file

    const textsearch::Needle needle(text, w.MatchCaseCB.value());
    const int64_t hit = textsearch::findFirstInFile(file, needle);
    if (hit < 0)
        return false;

    // Read the window around the hit from the file itself, as it is there.
    const int64_t hitPosition = hit + 1;
    const int64_t start = foundTextStart(hitPosition);
    std::array<char, 100> window{};
    const size_t got = file.readAt(window.data(), window.size(), start - 1);
    ShowFoundText(w, QByteArrayView(window.data(), static_cast<qsizetype>(got)), start - 1, hitPosition,
                  file.size());
    ShowFileInfo(w, path);
    w.FoundTextPath = path;
    return true;
}
