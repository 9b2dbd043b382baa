#pragma once

#include "platform/control.h"

#include <QStringList>

#include <functional>

class QListWidget;

namespace platform {

// A directory list: it shows the chain of directories from the drive's root
// to its current path (open folders) and the subdirectories of the current
// directory (closed folders). A double-click or Enter opens a directory; a
// single click only highlights it. A directory list that is never shown
// works the same way, reading its subdirectories only when asked.
class DirListBox : public Control {
    Q_OBJECT
public:
    DirListBox(Container& container, const QString& name, const TwipsRect& rect, int tabIndex);

    // The current directory, a DOS path with an upper-case drive letter.
    const QString& path() const { return m_path; }
    // Sets the current directory. "c:" (a drive alone) means the drive's
    // current directory. Throws FileError when the path is not a directory
    // that exists (71 for a drive that is not ready). Setting a different
    // path runs onChange before returning, and exceptions from it reach the
    // caller; setting the path it already holds runs nothing.
    void setPath(const QString& path);

    // Runs synchronously on every change of the path.
    std::function<void()> onChange;

    // Opening a directory here makes it its drive's current directory.
    void setTracksCurrentDirectory(bool tracks) { m_tracksCurrent = tracks; }

    // The subdirectories of the current directory, as full DOS paths, in the
    // list's order. Throws FileError when they cannot be read.
    int listCount();
    QString subdirectory(int index);

    QListWidget* listWidget() const { return m_list; }

    // What a double-click or Enter on the entry at a row does.
    void openRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadSubdirectories();
    void rebuildView();

    QListWidget* m_list;
    QString m_path;
    QStringList m_subdirectories;
    bool m_loaded = false;
    bool m_tracksCurrent = false;
    QStringList m_chain;  // the paths of the open folders, root first
};

}  // namespace platform
