#include "search/search.h"

#include "actions/actions.h"
#include "app/scoutly.h"
#include "platform/events.h"
#include "search/read_ahead.h"
#include "search/text_scanner.h"

#include <QByteArray>

#include <exception>
#include <optional>
#include <string_view>

// The 21 entries of SkippedExtensions, each exactly three characters, are
// compared with the path's last three characters in lower case. (Compared
// as whole entries: a Linux name may hold a comma, as in "a,dl".)
bool isSkippedPath(const QString& path)
{
    if (path.size() < 3)
        return false;
    char16_t ending[3];
    for (int i = 0; i < 3; ++i)
        ending[i] = path.at(path.size() - 3 + i).toLower().unicode();
    constexpr std::string_view entries = SkippedExtensions;
    for (size_t i = 0; i + 3 <= entries.size(); i += 4) {
        if (ending[0] == char16_t(entries[i]) && ending[1] == char16_t(entries[i + 1]) &&
            ending[2] == char16_t(entries[i + 2]))
            return true;
    }
    return false;
}

namespace {

// The search text prepared once for as long as it stays the same: SpecTB
// is disabled during a run, so that is the whole run.
const textsearch::Needle& needleFor(const QString& text, bool matchCase)
{
    static QString lastText;
    static bool lastMatchCase = false;
    static std::optional<textsearch::Needle> needle;
    if (!needle || text != lastText || matchCase != lastMatchCase) {
        needle.emplace(text.toUtf8(), matchCase);
        lastText = text;
        lastMatchCase = matchCase;
    }
    return *needle;
}

}  // namespace

bool SearchFileForText(Scoutly& w, const QString& path)
{
    // Skipped by the last three characters of the path alone: never opened.
    if (isSkippedPath(path))
        return false;

    // Opened relative to the directory the walk holds open, where it was
    // listed, and searched: here, or ahead by a worker. A large file
    // searched here keeps the window answering between its chunks, and a
    // Stop there ends the run without a hit for it.
    const bool matchCase = w.MatchCaseCB.value();
    FileSearch found;
    if (w.readAhead) {
        found = w.readAhead->take(w.Dir2.directory(), path, matchCase);
    } else {
        // The window's thread is the only one that searches here: one
        // buffer serves every file.
        static textsearch::ChunkBuffer buffer;
        found = searchFile(w.Dir2.directory(), path, needleFor(w.SpecTB.text(), matchCase), buffer, [] {
            platform::keepResponsive();
            return true;
        });
    }
    if (found.error)
        std::rethrow_exception(found.error);
    if (!found.found)
        return false;

    const int64_t start = foundTextStart(found.hitPosition);
    ShowFoundText(w, found.window, start - 1, found.hitPosition, found.fileLength);
    // TextTB shows this hit now, so Launch and Delete act on this very file
    // (by its identity, not only its name), also when examining it fails and
    // ends the run.
    w.FoundTextPath = path;
    w.FoundTextFile = found.identity;
    w.FoundTextVersion = found.version;
    ShowFileInfo(w, path, w.FoundTextFile);
    return true;
}
