#include "app/drive_change.h"

#include "app/scoutly.h"
#include "platform/drive/file_error.h"
#include "platform/window/list_box.h"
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

namespace {

// List2 with the drives there are now, the same drives selected.
void refreshDriveList(platform::ListBox& list)
{
    QStringList selected;
    for (int i = 0; i < list.listCount(); ++i) {
        if (list.selected(i))
            selected << list.list(i);
    }
    const QString current = list.listIndex() >= 0 ? list.list(list.listIndex()) : QString();
    list.clear();
    list.addDrives();
    for (int i = 0; i < list.listCount(); ++i) {
        if (selected.contains(list.list(i)))
            list.setSelected(i, true);
        if (list.list(i) == current)
            list.setListIndex(i);
    }
}

}  // namespace

void VolumesChanged(Scoutly& w)
{
    const QString before = w.Drive1.drive();
    w.Drive1.refresh();
    refreshDriveList(w.List2);
    if (!before.isEmpty() && w.Drive1.drive() != before) {
        if (!w.isBusy())
            platform::MsgBox(QStringLiteral("Drive not ready."), 0);
        ChangeDrive(w);
    }
    ReportUnusableDrives();
}
