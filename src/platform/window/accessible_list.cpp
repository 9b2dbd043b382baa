#include "platform/window/accessible_list.h"

#include "platform/window/accessible.h"

#include <QAbstractItemModel>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <QHash>

namespace platform {

namespace {

// One entry of a list, known by its index, which follows it as entries are
// added and removed around it.
class AccessibleListItem : public QAccessibleInterface {
public:
    AccessibleListItem(QListView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    const QListView* view() const { return m_view; }
    int row() const { return m_index.isValid() ? m_index.row() : -1; }

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            const QString spoken = m_index.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : spoken;
        }
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override
    {
        if (!isValid() || !m_view->isVisible())
            return {};
        const QRect inView = m_view->visualRect(m_index) & m_view->viewport()->rect();
        if (inView.isEmpty())
            return {};
        return QRect(m_view->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.invisible = rect().isEmpty();
        const QItemSelectionModel* selection = m_view->selectionModel();
        s.selected = selection->isSelected(m_index);
        s.focused = m_view->hasFocus() && selection->currentIndex() == m_index;
        if (m_index.flags() & Qt::ItemIsSelectable) {
            s.selectable = true;
            s.focusable = true;
            s.multiSelectable = m_view->selectionMode() == QAbstractItemView::MultiSelection;
            s.extSelectable = m_view->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        return s;
    }

private:
    QPointer<QListView> m_view;
    QPersistentModelIndex m_index;
};

// The list itself, as Qt makes it but for its entries, which it makes and
// keeps here: each the same object for as long as its entry lives, as a
// screen reader expects.
class AccessibleItemList : public QAccessibleWidget {
public:
    explicit AccessibleItemList(QListView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~AccessibleItemList() override
    {
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0;
    }

    QAccessibleInterface* child(int row) const override
    {
        QAbstractItemModel* model = view()->model();
        if (!model || row < 0 || row >= childCount())
            return nullptr;
        const QPersistentModelIndex index(model->index(row, view()->modelColumn(), view()->rootIndex()));
        if (const auto known = m_items.constFind(index); known != m_items.constEnd())
            return QAccessible::accessibleInterface(*known);
        // Now and then, not at every entry, so that reading a long list
        // costs in proportion to its length.
        if (m_items.size() >= m_forgetAt) {
            forgetGone();
            m_forgetAt = 2 * m_items.size() + 64;
        }
        auto* item = new AccessibleListItem(view(), index);
        m_items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const AccessibleListItem*>(child);
        return item && item->view() == view() ? item->row() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(at);
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = view()->selectionMode() == QAbstractItemView::MultiSelection;
        s.extSelectable = view()->selectionMode() == QAbstractItemView::ExtendedSelection;
        return s;
    }

private:
    QListView* view() const { return static_cast<QListView*>(widget()); }

    // Entries that were removed since they were read let go of theirs.
    void forgetGone() const
    {
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it.key().isValid()) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_items.erase(it);
        }
    }

    // Known by the persistent index, which is the same object for an entry
    // wherever rows come and go around it.
    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_items;
    mutable qsizetype m_forgetAt = 64;
};

}  // namespace

void useAccessibleItemLists()
{
    useAccessibleInterface<QListView, AccessibleItemList>();
}

}  // namespace platform
