#include "platform/window/drive_list_box.h"

#include "platform/window/accessible.h"
#include "platform/drive/dos_drives.h"
#include "platform/window/visible_text.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace platform {

namespace {

// The drop-down as Windows draws it: a white field like every list and
// edit box, and a grey arrow button beside it. The "Windows" style fills a
// drop-down that cannot be edited with the button colour, so the field is
// drawn with the white of the base colour instead.
class DriveCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);

        QStyleOptionComboBox field = option;
        field.palette.setBrush(QPalette::Button, option.palette.base());
        field.subControls &= ~QStyle::SC_ComboBoxArrow;
        painter.drawComplexControl(QStyle::CC_ComboBox, field);

        QStyleOptionComboBox arrow = option;
        arrow.subControls = QStyle::SC_ComboBoxArrow;
        painter.drawComplexControl(QStyle::CC_ComboBox, arrow);

        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// Qt names a drop-down after its current entry on Linux and leaves its
// label to a relation; the drive list has no label, so a screen reader
// finds it under its own name ("Drive"), the current drive as its value,
// and its entries in the list it drops down.
class DriveComboAccessible : public QAccessibleWidget {
public:
    explicit DriveComboAccessible(DriveCombo* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return combo()->currentText();
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return combo()->currentText();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            if (combo()->view()->isVisible())
                combo()->hidePopup();
            else
                combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

}  // namespace

DriveListBox::DriveListBox(Container& container, const QString& name, const TwipsRect& rect, int tabIndex)
    : Control(container, name, rect, tabIndex), m_combo(new DriveCombo(hostWidget()))
{
    useAccessibleInterface<DriveCombo, DriveComboAccessible>();
    m_combo->setFocusPolicy(Qt::StrongFocus);
    m_combo->setEditable(false);
    refresh();
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { emit changed(); });
    attach(m_combo);
}

void DriveListBox::refresh()
{
    const QSignalBlocker quiet(m_combo);
    const QString current = drive();
    m_combo->clear();
    for (const Drive& d : DriveTable::instance().drives()) {
        const QString caption = QStringLiteral("%1: [%2]")
                                    .arg(QChar::fromLatin1(d.letter))
                                    .arg(visibleText(QString::fromStdString(d.hostDir)));
        m_combo->addItem(caption, QChar::fromLatin1(d.letter));
    }
    if (!current.isEmpty())
        setDrive(current);
}

QString DriveListBox::drive() const
{
    const QVariant letter = m_combo->currentData();
    if (!letter.isValid())
        return {};
    return letter.toChar() + QStringLiteral(":");
}

void DriveListBox::setDrive(const QString& driveOrPath)
{
    if (driveOrPath.isEmpty())
        return;
    const int index = m_combo->findData(driveOrPath.at(0).toLower());
    if (index >= 0 && index != m_combo->currentIndex())
        m_combo->setCurrentIndex(index);
}

}  // namespace platform
