#pragma once

#include "platform/window/control.h"
#include "platform/drive/directory.h"
#include "platform/drive/directory_listing.h"
#include "platform/drive/directory_source.h"

#include <QStringList>

#include <functional>
#include <memory>

class QListWidget;

namespace platform {

// A directory list: it shows the chain of directories from the drive's root
// to its current path (open folders) and the subdirectories of the current
// directory (closed folders). A double-click or Enter opens a directory; a
// single click only highlights it. A directory list that is never shown
// works the same way, reading its subdirectories only when asked.
//
// The list opens its directory when its path is set and holds it open while
// its change notification runs (and no longer, so that it never keeps a
// drive busy): whoever handles the change works on the directory that was
// opened, whatever its path leads to by then.
class DirListBox : public Control {
    Q_OBJECT
public:
    DirListBox(Container& container, const QString& name, const TwipsRect& rect, int tabIndex);

    // The current directory, a DOS path with an upper-case drive letter.
    const QString& path() const { return m_path; }
    // Sets the current directory. "c:" (a drive alone) means the drive's
    // current directory. Throws FileError when the path is not a directory
    // that exists (71 for a drive that is not ready; Directory::open).
    // Setting a different path runs onChange before returning, and
    // exceptions from it reach the caller; setting the path it already
    // holds runs nothing.
    void setPath(const QString& path);
    // Goes to a subdirectory as its parent's listing found it, opened
    // relative to the parent. A subdirectory that is left out (gone, no
    // longer a directory, not the user's to enter, a pseudo file system or
    // another drive's root) changes nothing and runs nothing: false.
    bool setPath(const Subdirectory& subdirectory);

    // Runs synchronously on every change of the path.
    std::function<void()> onChange;

    // The directory opened for the change that is running, or for the hold
    // below; null otherwise.
    const Directory* directory() const { return m_held.get(); }
    // One read of the current directory, now: through the directory held
    // open, or the path opened afresh where none is. Throws FileError.
    DirectoryListing readListing() const;

    // Opens the current path afresh and holds it open while the returned
    // hold lives, raising no change: for working on the directory the list
    // already shows.
    class Hold {
    public:
        explicit Hold(DirListBox& box) : m_box(box) {}
        ~Hold() { m_box.m_held.reset(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        DirListBox& m_box;
    };
    [[nodiscard]] Hold reopen();

    // Where the subdirectories are opened and the directories read, for as
    // long as it is set; null for the list itself.
    void setSource(DirectorySource* source) { m_source = source; }

    // Opening a directory here makes it its drive's current directory.
    void setTracksCurrentDirectory(bool tracks) { m_tracksCurrent = tracks; }

    // The subdirectories of the current directory that may be entered, as
    // full DOS paths, in the list's order. Throws FileError when they cannot
    // be read.
    int listCount();
    QString subdirectory(int index);

    QListWidget* listWidget() const { return m_list; }

    // What a double-click or Enter on the entry at a row does.
    void openRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Holds the directory while the view is rebuilt and the change runs.
    void enter(std::shared_ptr<const Directory> directory);
    void loadSubdirectories();
    void rebuildView();

    QListWidget* m_list;
    QString m_path;
    std::shared_ptr<const Directory> m_held;
    std::weak_ptr<const Directory> m_last;  // the one m_path names
    DirectorySource* m_source = nullptr;
    QStringList m_subdirectories;
    bool m_loaded = false;
    bool m_tracksCurrent = false;
    QStringList m_chain;  // the paths of the open folders, root first
};

}  // namespace platform
