#include "actions/actions.h"

#include "app/scoutly.h"
#include "platform/drive/file_access.h"
#include "platform/drive/file_error.h"
#include "platform/drive/found_identity.h"
#include "platform/window/msgbox.h"
#include "platform/window/shell.h"
#include "platform/window/visible_text.h"
#include "search/search.h"

#include <QStringList>

#include <cstdint>
#include <optional>

namespace {

const QString Launch = QStringLiteral("Launch");
const QString Delete = QStringLiteral("Delete");

int16_t launch(Scoutly& w, const QString& path, const platform::FileIdentity& file = {})
{
    return platform::ShellExecute(&w, QStringLiteral("Open"), path, QString(), QStringLiteral("d:\\"), 1,
                                  file);
}

void noteFailure(QStringList& failures, const QString& path, const platform::FileError& error)
{
    failures << platform::visibleText(path) + QStringLiteral(": ") + error.reason();
}

// Deletes one file; a failure is noted, not thrown.
bool deleteNoting(const QString& path, QStringList& failures, const platform::FileIdentity& file = {})
{
    try {
        platform::deleteFile(path, file);
        return true;
    } catch (const platform::FileError& error) {
        noteFailure(failures, path, error);
        return false;
    }
}

// One plain box for a list of paths after all were tried: the first few,
// and how many more, so that it fits on the screen however many there are.
void reportPaths(const QString& heading, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    constexpr qsizetype MaxLines = 10;
    QStringList lines{heading};
    lines << paths.mid(0, MaxLines);
    if (paths.size() > MaxLines)
        lines << QStringLiteral("and %1 more").arg(paths.size() - MaxLines);
    platform::MsgBox(lines.join(u'\n'), 0);
}

// What an action on the selected entries of List1 left to say.
struct Outcome {
    int16_t lastLaunch = 0;
    bool anySelected = false;
    QStringList notFound;  // launches of what is no longer the file found
    QStringList failures;  // deletions not made, with the reason
};

// The file an entry's name leads to, while it is still the file that was
// found; what stands in the way goes into the action's report.
std::optional<platform::FileIdentity> foundNow(const platform::FoundName& found, const QString& path,
                                               const QString& action, Outcome& outcome)
{
    try {
        const std::optional<platform::FileIdentity> file = platform::foundFileNow(path, found);
        if (!file && action == Launch)
            outcome.notFound << platform::visibleText(path);
        if (!file && action == Delete)
            outcome.failures << platform::visibleText(path) +
                                    QStringLiteral(": no longer the file that was found");
        return file;
    } catch (const platform::FileError& error) {
        // A path that leads nowhere now: the shell would find nothing to
        // open, and a deletion fails for the reason, as it always has.
        if (action == Delete)
            noteFailure(outcome.failures, path, error);
        return std::nullopt;
    }
}

// Launches or deletes every selected entry, in list order, each only while
// its name is still the file that was found.
Outcome actOnSelected(Scoutly& w, const QString& action)
{
    Outcome outcome;
    // The count is read afresh every time: deleting shrinks the list. A
    // deletion that does not happen moves past its entry, so the walk
    // always ends.
    int index = 0;
    while (index <= w.List1.listCount() - 1) {
        if (!w.List1.selected(index)) {
            ++index;
            continue;
        }
        outcome.anySelected = true;
        const QString path = w.List1.list(index).mid(3);
        const std::optional<platform::FileIdentity> file =
            foundNow(w.List1.foundName(index), path, action, outcome);
        if (file && action == Launch)
            outcome.lastLaunch = launch(w, path, *file);
        if (file && action == Delete && deleteNoting(path, outcome.failures, *file))
            w.List1.removeItem(index);
        else
            ++index;
    }
    return outcome;
}

}  // namespace

void FileAction(Scoutly& w, const QString& action)
{
    if (action != Launch && action != Delete)
        return;
    if (action == Delete) {
        const int answer =
            platform::MsgBox(QStringLiteral("Are you sure want to delete these files?"), 36, QString());
        if (answer != platform::MsgBoxAnswer::Yes)
            return;
    }

    int16_t lastLaunch = 0;
    QStringList failures;
    if (w.FilesOpt.value()) {
        const Outcome outcome = actOnSelected(w, action);
        if (action == Launch && !outcome.anySelected) {
            platform::MsgBox(QStringLiteral("No file selected to launch."), 0);
            return;
        }
        reportPaths(QStringLiteral("File not found."), outcome.notFound);
        lastLaunch = outcome.lastLaunch;
        failures = outcome.failures;
    } else {
        // The file of the hit that TextTB shows, and only while its path
        // still leads to the very file that was searched.
        const QString path = w.FoundTextPath;
        if (path.isEmpty())
            return;
        if (!platform::leadsTo(path, w.FoundTextFile, w.FoundTextVersion)) {
            platform::MsgBox(QStringLiteral("File not found.\n") + platform::visibleText(path), 0);
            return;
        }
        if (action == Launch) {
            lastLaunch = launch(w, path, w.FoundTextFile);
        } else if (deleteNoting(path, failures, w.FoundTextFile)) {
            // Nothing is left to act on: the hit is gone with its file.
            w.forgetTextHit();
            EnableFileButtons(w, false);
        }
    }
    reportPaths(QStringLiteral("These files could not be deleted:"), failures);

    if (lastLaunch == 31)
        platform::MsgBox(QStringLiteral("Execution failed!"), 0);
}
