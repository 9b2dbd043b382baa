#include "platform/drive_list_box.h"

#include "platform/dos_drives.h"

#include <QComboBox>

namespace platform {

DriveListBox::DriveListBox(Container& container, const QString& name, const TwipsRect& rect, int tabIndex)
    : Control(container, name, rect, tabIndex), m_combo(new QComboBox(hostWidget()))
{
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
                                    .arg(QString::fromStdString(d.hostDir));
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
