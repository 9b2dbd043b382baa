#include "search/search.h"

#include "actions/actions.h"
#include "app/scoutly.h"
#include "platform/drive/deadline_calls.h"
#include "platform/window/events.h"
#include "engine/text/file_search.h"
#include "engine/read_ahead/read_ahead.h"

#include <QByteArray>

#include <exception>
#include <optional>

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
    engine::FileSearch found;
    if (w.readAhead) {
        // What the read-ahead checks or searches on the window's thread is
        // waited for with a deadline where the directory can stop answering.
        const platform::Directory* const directory = w.Dir2.directory();
        const platform::DeadlineScope scope(directory ? directory->device() : dev_t{});
        found = w.readAhead->take(directory, path, matchCase);
    } else {
        // A run prepares its text once; a call outside one (a test's)
        // prepares it for the call.
        std::optional<engine::FileSearcher> own;
        engine::FileSearcher& searcher =
            w.fileSearcher ? *w.fileSearcher : own.emplace(w.SpecTB.text().toUtf8());
        found = searcher.search(w.Dir2.directory(), path, matchCase, [] {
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
    // Its facts as the search looked at them just now, in this very file.
    ShowFileInfo(w, found.version);
    return true;
}
