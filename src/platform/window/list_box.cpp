#include "platform/window/list_box.h"

#include "platform/drive/dos_drives.h"
#include "platform/window/events.h"
#include "platform/window/file_transfer.h"
#include "platform/window/shown_text.h"
#include "platform/window/visible_text.h"
#include "platform/window/accessible_list.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <optional>

namespace platform {

namespace {
DragRunner g_dragRunner;

// New rows reach the view at most this often while a batch is open: every
// announcement makes the view lay out its rows again.
constexpr int RowFlushMs = 100;
}  // namespace

// The view's model over the control's entries. It announces only the rows
// the view has been told of, so the control can grow ahead of it.
class ListModel : public QAbstractListModel {
public:
    explicit ListModel(ListBox* box) : m_box(box) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_announced;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_announced)
            return {};
        // An entry is shown, read out and told in full as a user can see it
        // (visible_text.h); the program acts on the entry itself.
        if (role == Qt::DisplayRole)
            return startShown(visibleText(startShown(m_box->m_entries.at(index.row()))));
        if (role == Qt::AccessibleTextRole && m_box->m_spoken)
            return visibleText(m_box->m_spoken(m_box->m_entries.at(index.row())));
        // An entry cut off at the right edge shows its whole text when the
        // pointer rests on it.
        if (role == Qt::ToolTipRole && !m_box->fitsWidth(index.row()))
            return visibleText(m_box->m_entries.at(index.row()));
        return {};
    }

    void announce()
    {
        const int count = m_box->m_entries.size();
        if (count > m_announced) {
            beginInsertRows(QModelIndex(), m_announced, count - 1);
            m_announced = count;
            endInsertRows();
            m_sinceFlush.start();
        }
    }

    void remove(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_box->m_entries.remove(row);
        --m_announced;
        endRemoveRows();
    }

    void reset()
    {
        beginResetModel();
        m_box->m_entries.clear();
        m_announced = 0;
        endResetModel();
    }

    bool flushDue() const { return !m_sinceFlush.isValid() || m_sinceFlush.elapsed() >= RowFlushMs; }

private:
    ListBox* m_box;
    int m_announced = 0;
    QElapsedTimer m_sinceFlush;
};

// The view reports a click when the user presses on an entry, when a drag
// with the mouse has moved the current entry by the time the button is
// released, and when the keyboard moves the current entry or changes the
// selection. As in a Windows list box, only the left button selects and
// opens; the other buttons change nothing. Where the list carries its
// entries to other programs, a press on a selected entry and a move drag
// them out instead of selecting, and Ctrl+C copies them.
class ListView : public QListView {
public:
    ListView(ListBox* owner, QWidget* parent) : QListView(parent), m_owner(owner) {}

    void watchSelection()
    {
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { m_selectionTouched = true; });
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->accept();
            return;
        }
        const QModelIndex index = indexAt(event->position().toPoint());
        // Only a plain press on an entry that is selected already may
        // become a drag: the selection it carries is the one the user sees.
        const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        m_dragStart = m_owner->m_transfer && plain && index.isValid() && selectionModel()->isSelected(index)
                          ? std::optional<QPoint>(event->position().toPoint())
                          : std::nullopt;
        QListView::mousePressEvent(event);
        m_pressedCurrent = currentIndex();
        if (index.isValid())
            emit m_owner->clicked();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Only a drag with the left button extends the selection.
        if (event->buttons() != Qt::NoButton && !(event->buttons() & Qt::LeftButton)) {
            event->accept();
            return;
        }
        if (m_dragStart && (event->buttons() & Qt::LeftButton)) {
            const int moved = (event->position().toPoint() - *m_dragStart).manhattanLength();
            if (moved < QApplication::startDragDistance() || dragSelection()) {
                event->accept();
                return;
            }
        }
        QListView::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->accept();
            return;
        }
        m_dragStart.reset();
        QListView::mouseReleaseEvent(event);
        // A drag ends on another entry than it began: that one is current
        // now, and the program hears of it once, as of a click on it.
        const QPersistentModelIndex pressed = m_pressedCurrent;
        m_pressedCurrent = QPersistentModelIndex();
        if (currentIndex().isValid() && currentIndex() != pressed)
            emit m_owner->clicked();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_owner->m_transfer && event->matches(QKeySequence::Copy)) {
            copyToClipboard(m_owner->m_transfer(), window()->windowHandle());
            event->accept();
            return;
        }
        const QModelIndex before = currentIndex();
        m_selectionTouched = false;
        QListView::keyPressEvent(event);
        if (currentIndex().isValid() && (currentIndex() != before || m_selectionTouched))
            emit m_owner->clicked();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->accept();
            return;
        }
        const QModelIndex index = indexAt(event->position().toPoint());
        QListView::mouseDoubleClickEvent(event);
        if (index.isValid())
            emit m_owner->doubleClicked();
    }

private:
    // Drags the selected entries out, as the owner makes them. False when
    // there is nothing to carry: the move goes on selecting as it would have.
    bool dragSelection()
    {
        const QPoint start = *m_dragStart;
        m_dragStart.reset();
        std::unique_ptr<QMimeData> data = m_owner->m_transfer();
        if (!data)
            return false;
        auto* drag = new QDrag(this);
        drag->setMimeData(data.release());
        const QPixmap picture = selectionPicture();
        if (!picture.isNull()) {
            drag->setPixmap(picture);
            drag->setHotSpot(start - m_pictureOrigin);
        }
        // Copied or linked, never moved: the found files stay where they are.
        const Qt::DropActions offered = Qt::CopyAction | Qt::LinkAction;
        if (g_dragRunner) {
            g_dragRunner(*drag, offered);
            drag->deleteLater();
        } else {
            drag->exec(offered, Qt::CopyAction);
        }
        // The drag took the button's release: nothing is pressed any more.
        setState(NoState);
        m_pressedCurrent = QPersistentModelIndex();
        return true;
    }

    // The selected entries that can be seen, as they are shown, for the
    // pointer to carry. Only the rows in view are looked at, however many
    // are selected.
    QPixmap selectionPicture()
    {
        const QRect view = viewport()->rect();
        const QModelIndex top = indexAt(view.topLeft());
        if (!top.isValid())
            return {};
        const QModelIndex bottom = indexAt(QPoint(view.left(), view.bottom()));
        const int last = bottom.isValid() ? bottom.row() : model()->rowCount() - 1;
        QRect area;
        QModelIndexList selected;
        for (int row = top.row(); row <= last; ++row) {
            const QModelIndex index = model()->index(row, 0);
            if (selectionModel()->isSelected(index)) {
                selected << index;
                area |= visualRect(index) & view;
            }
        }
        if (area.isEmpty())
            return {};
        m_pictureOrigin = area.topLeft();
        QPixmap picture(area.size() * devicePixelRatio());
        picture.setDevicePixelRatio(devicePixelRatio());
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setOpacity(0.75);
        for (const QModelIndex& index : selected) {
            const QRect row = visualRect(index) & view;
            painter.drawPixmap(row.topLeft() - area.topLeft(), viewport()->grab(row));
        }
        return picture;
    }

    ListBox* m_owner;
    bool m_selectionTouched = false;
    // Where a press that may become a drag was made.
    std::optional<QPoint> m_dragStart;
    QPoint m_pictureOrigin;
    // The current entry right after the last left press.
    QPersistentModelIndex m_pressedCurrent;
};

ListBox::ListBox(Container& container, const QString& name, Selection selection, const TwipsRect& rect,
                 int tabIndex)
    : Control(container, name, rect, tabIndex), m_model(new ListModel(this))
{
    useAccessibleItemLists();
    auto* view = new ListView(this, hostWidget());
    m_view = view;
    m_model->setParent(m_view);
    m_view->setModel(m_model);
    view->watchSelection();
    m_view->setSelectionMode(selection == Selection::Simple ? QAbstractItemView::MultiSelection
                                                            : QAbstractItemView::ExtendedSelection);
    m_view->setUniformItemSizes(true);
    m_view->setLayoutMode(QListView::Batched);
    m_view->setBatchSize(200);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->setFocusPolicy(Qt::StrongFocus);
    attach(m_view);
}

ListBox::~ListBox() = default;

QListView* ListBox::view() const
{
    return m_view;
}

void ListBox::addItem(const QString& item)
{
    m_entries.append(item);
    itemAdded();
}

void ListBox::addItem(const QString& directory, QStringView name, const FoundName& found)
{
    m_entries.append(directory, name, found);
    itemAdded();
}

void ListBox::addItem(const QString& directory, QLatin1StringView name, const FoundName& found)
{
    m_entries.append(directory, name, found);
    itemAdded();
}

void ListBox::itemAdded()
{
    if (ScreenBatch::active())
        detail::scheduleSync(this);
    else
        m_model->announce();
}

void ListBox::flushRows() const
{
    m_model->announce();
}

void ListBox::syncWidget()
{
    if (!ScreenBatch::active() || m_model->flushDue())
        m_model->announce();
    else
        detail::scheduleSync(this);
}

void ListBox::removeItem(int index)
{
    flushRows();
    if (index < 0 || index >= listCount())
        return;
    m_model->remove(index);
}

void ListBox::clear()
{
    m_model->reset();
}

bool ListBox::fitsWidth(int index) const
{
    const QModelIndex modelIndex = m_model->index(index);
    const int right = m_view->visualRect(modelIndex).left() + m_view->sizeHintForIndex(modelIndex).width();
    return right <= m_view->viewport()->width();
}

bool ListBox::selected(int index) const
{
    flushRows();
    if (index < 0 || index >= listCount())
        return false;
    return m_view->selectionModel()->isRowSelected(index, QModelIndex());
}

bool ListBox::hasSelection() const
{
    return m_view->selectionModel()->hasSelection();
}

void ListBox::setSelected(int index, bool selected)
{
    flushRows();
    if (index < 0 || index >= listCount())
        return;
    const QModelIndex modelIndex = m_model->index(index);
    QItemSelectionModel* selection = m_view->selectionModel();
    selection->select(modelIndex, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    selection->setCurrentIndex(modelIndex, QItemSelectionModel::NoUpdate);
    emit clicked();
}

int ListBox::listIndex() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ListBox::setListIndex(int index)
{
    flushRows();
    if (index < 0 || index >= listCount())
        return;
    m_view->selectionModel()->setCurrentIndex(m_model->index(index), QItemSelectionModel::NoUpdate);
}

void setDragRunner(DragRunner runner)
{
    g_dragRunner = std::move(runner);
}

void ListBox::setTransferData(TransferData make)
{
    m_transfer = std::move(make);
}

void ListBox::setSpokenText(SpokenText spoken)
{
    m_spoken = std::move(spoken);
}

void ListBox::addDrives()
{
    for (const Drive& drive : DriveTable::instance().drives())
        addItem(QStringLiteral("[-%1-]").arg(QChar::fromLatin1(drive.letter)));
}

}  // namespace platform
