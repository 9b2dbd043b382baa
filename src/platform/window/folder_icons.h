#pragma once

#include <QPixmap>

namespace platform {

// The directory list's pictures: an open folder for the directories from the
// root down to the current one, a closed folder for its subdirectories.
QPixmap openFolderIcon();
QPixmap closedFolderIcon();

}  // namespace platform
