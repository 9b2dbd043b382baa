#include "app/drive_change.h"

#include "app/scoutly.h"
#include "platform/drive/file_error.h"
#include "platform/window/msgbox.h"

void ChangeDrive(Scoutly& w)
{
    try {
        w.Dir1.setPath(w.Drive1.drive());
    } catch (const platform::FileError&) {
        platform::MsgBox(QStringLiteral("Drive not ready."), 0);
        // Going back is itself a change of the drive, so this runs once more
        // for the restored drive, which Dir1 already shows.
        try {
            w.Drive1.setDrive(w.Dir1.path());
        } catch (const platform::FileError&) {
        }
    }
}
