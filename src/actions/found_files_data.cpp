#include "actions/actions.h"

#include "app/scoutly.h"
#include "platform/window/file_transfer.h"

#include <QMimeData>

#include <vector>

std::unique_ptr<QMimeData> FoundFilesData(Scoutly& w)
{
    // The selected entries in list order, each "-->" and the path, as
    // Launch takes them, and what each file was when it was found.
    std::vector<platform::TransferredFile> files;
    for (int index = 0; index < w.List1.listCount(); ++index) {
        if (w.List1.selected(index))
            files.push_back({w.List1.list(index).mid(3), w.List1.foundName(index)});
    }
    return platform::fileTransferData(files);
}
