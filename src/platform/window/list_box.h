#pragma once

#include "platform/window/control.h"
#include "platform/window/list_entries.h"

#include <QStringList>

#include <functional>
#include <memory>

class QDrag;
class QListView;
class QMimeData;

namespace platform {

class ListModel;

// A list box: text entries in the order of adding, a selected flag per
// entry, a current entry (the one with the focus mark), a click and a
// double-click. The entries live in the control, compactly (ListEntries),
// and are read and changed at once; during a ScreenBatch new rows reach the
// view in batches.
class ListBox : public Control {
    Q_OBJECT
public:
    enum class Selection {
        Simple,   // each click toggles one entry
        Extended  // a click selects one entry; Shift and Ctrl extend
    };

    ListBox(Container& container, const QString& name, Selection selection, const TwipsRect& rect,
            int tabIndex);
    ~ListBox() override;

    int listCount() const { return m_entries.size(); }
    QString list(int index) const { return m_entries.at(index); }
    void addItem(const QString& item);
    // An item made of a directory's path and a name in it: for a run of a
    // directory's names, the same text of the directory each time (kept
    // once for the run). A name of bytes (Latin-1) may come as it is.
    // found: what the name the item is of was when it was found, where it
    // is known.
    void addItem(const QString& directory, QStringView name, const FoundName& found = {});
    void addItem(const QString& directory, QLatin1StringView name, const FoundName& found = {});
    // What an item's name was when it was found; unknown where it was added
    // without.
    FoundName foundName(int index) const { return m_entries.foundNameAt(index); }
    void removeItem(int index);
    void clear();

    bool selected(int index) const;
    // Whether any entry is selected.
    bool hasSelection() const;
    // Selecting or deselecting an entry from the program counts as a click on
    // it: it becomes the current entry and clicked() is raised.
    void setSelected(int index, bool selected);

    // The current entry, or -1.
    int listIndex() const;
    // Makes an entry current without changing the selection.
    void setListIndex(int index);

    // Fills the list with the drive listing: one entry "[-c-]" per drive of
    // the drive table, in letter order.
    void addDrives();

    // What the selected entries carry to another program, made when it is
    // asked for: by a drag that starts on a selected entry (a press on an
    // entry that is not selected, or with Shift or Ctrl, and a move still
    // select), or by Ctrl+C, which puts it on the clipboard. Null: nothing
    // to carry, and no drag starts. Without it the list carries nothing.
    using TransferData = std::function<std::unique_ptr<QMimeData>()>;
    void setTransferData(TransferData make);

    // What a screen reader reads for an entry; without it, the entry's text.
    using SpokenText = std::function<QString(const QString& entry)>;
    void setSpokenText(SpokenText spoken);

    QListView* view() const;
    void syncWidget() override;

signals:
    // The user clicked an entry or moved the current entry with the keyboard,
    // or the program changed an entry's selection.
    void clicked();
    void doubleClicked();

private:
    // What adding an entry asks of the view: now, or with the batch.
    void itemAdded();
    friend class ListModel;
    friend class ListView;
    // Announces the rows that the view has not been told of yet.
    void flushRows() const;
    // Whether an announced entry's whole text fits the list's width.
    bool fitsWidth(int index) const;

    ListEntries m_entries;
    TransferData m_transfer;
    SpokenText m_spoken;
    ListModel* m_model;
    QListView* m_view;
};

// Tests carry a drag out of a list to a window of their own: the runner is
// handed each drag, with the actions it offers, in place of the window
// system's drag and drop; it returns the action the drop took.
using DragRunner = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions offered)>;
void setDragRunner(DragRunner runner);

}  // namespace platform
