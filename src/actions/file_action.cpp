#include "actions/actions.h"

#include "app/scoutly.h"
#include "platform/drive/file_access.h"
#include "platform/drive/file_error.h"
#include "platform/window/msgbox.h"
#include "platform/window/shell.h"
#include "platform/window/visible_text.h"
#include "search/search.h"

#include <QStringList>

#include <cstdint>

namespace {

const QString Launch = QStringLiteral("Launch");
const QString Delete = QStringLiteral("Delete");

int16_t launch(Scoutly& w, const QString& path, const platform::FileIdentity& file = {})
{
    return platform::ShellExecute(&w, QStringLiteral("Open"), path, QString(), QStringLiteral("d:\\"), 1,
                                  file);
}

// Deletes one file; a failure is noted, not thrown.
bool deleteNoting(const QString& path, QStringList& failures, const platform::FileIdentity& file = {})
{
    try {
        platform::deleteFile(path, file);
        return true;
    } catch (const platform::FileError& error) {
        failures << platform::visibleText(path) + QStringLiteral(": ") + error.reason();
        return false;
    }
}

// One plain box for every deletion that failed, after all were tried.
void reportFailedDeletions(const QStringList& failures)
{
    if (failures.isEmpty())
        return;
    constexpr qsizetype MaxLines = 10;
    QStringList lines{QStringLiteral("These files could not be deleted:")};
    lines << failures.mid(0, MaxLines);
    if (failures.size() > MaxLines)
        lines << QStringLiteral("and %1 more").arg(failures.size() - MaxLines);
    platform::MsgBox(lines.join(u'\n'), 0);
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
        bool anySelected = false;
        // The count is read afresh every time: deleting shrinks the list.
        // A failed deletion moves past its entry, so the walk always ends.
        int index = 0;
        while (index <= w.List1.listCount() - 1) {
            if (!w.List1.selected(index)) {
                ++index;
                continue;
            }
            anySelected = true;
            const QString path = w.List1.list(index).mid(3);
            if (action == Launch) {
                lastLaunch = launch(w, path);
                ++index;
            } else if (deleteNoting(path, failures)) {
                w.List1.removeItem(index);
            } else {
                ++index;
            }
        }
        if (action == Launch && !anySelected) {
            platform::MsgBox(QStringLiteral("No file selected to launch."), 0);
            return;
        }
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
    reportFailedDeletions(failures);

    if (lastLaunch == 31)
        platform::MsgBox(QStringLiteral("Execution failed!"), 0);
}
