#include "actions/actions.h"

#include "app/scoutly.h"
#include "platform/drive/file_error.h"
#include "platform/drive/found_identity.h"
#include "platform/window/msgbox.h"
#include "platform/window/visible_text.h"

void ClickFoundFile(Scoutly& w)
{
    const int current = w.List1.listIndex();
    if (current < 0)
        return;
    // The entry is "-->" and the path; the first three characters are not
    // looked at.
    const QString path = w.List1.list(current).mid(3);
    // The file only while its name is still the one that was found. A
    // failure is handled here, also during a run: the panel keeps its line
    // and the run never sees it.
    try {
        const std::optional<platform::FileIdentity> file =
            platform::foundFileNow(path, w.List1.foundName(current));
        if (file) {
            ShowFileInfo(w, path, *file);
            return;
        }
    } catch (const platform::FileError& error) {
        // A drive that does not answer says so.
        if (error.number() == platform::ErrorNumber::DiskNotReady) {
            platform::MsgBox(QStringLiteral("Drive not ready."), 0);
            return;
        }
    }
    platform::MsgBox(QStringLiteral("File not found.\n") + platform::visibleText(path), 0);
}
