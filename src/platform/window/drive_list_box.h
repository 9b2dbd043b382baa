#pragma once

#include "platform/window/control.h"

class QComboBox;

namespace platform {

// A drop-down list of the drive table's drives, captioned "c: [/]" after the
// host directory. changed() is raised whenever the current drive changes,
// also when the program sets it.
class DriveListBox : public Control {
    Q_OBJECT
public:
    DriveListBox(Container& container, const QString& name, const TwipsRect& rect, int tabIndex);

    // The current drive as "c:".
    QString drive() const;
    // Sets the current drive from the first character of a drive or path
    // ("d:", "D:\X"); an unknown letter changes nothing.
    void setDrive(const QString& driveOrPath);
    // Reads the drive table again.
    void refresh();

    QComboBox* comboBox() const { return m_combo; }

signals:
    void changed();

private:
    QComboBox* m_combo;
};

}  // namespace platform
