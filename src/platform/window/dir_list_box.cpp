#include "platform/window/dir_list_box.h"

#include "platform/drive/deadline_calls.h"
#include "platform/drive/directory.h"
#include "platform/drive/dos_drives.h"
#include "platform/window/events.h"
#include "platform/drive/file_error.h"
#include "platform/window/folder_icons.h"
#include "platform/window/msgbox.h"
#include "platform/window/visible_text.h"
#include "platform/window/accessible_list.h"

#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

namespace platform {

namespace {

constexpr int IndentRole = Qt::UserRole + 1;
constexpr int PathRole = Qt::UserRole + 2;
constexpr int IndentPixels = 7;

// Each entry stands indented by its depth in the tree.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented(option);
        indented.rect.setLeft(option.rect.left() + index.data(IndentRole).toInt() * IndentPixels);
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += index.data(IndentRole).toInt() * IndentPixels;
        return size;
    }
};

// The last component of a DOS path, or the root as "c:\", as a user can
// see it (visible_text.h).
QString entryCaption(const QString& dosPath)
{
    const qsizetype slash = dosPath.lastIndexOf(u'\\');
    if (slash <= 2 && dosPath.size() <= 3)
        return dosPath.left(2).toLower() + u'\\';
    return visibleText(dosPath.mid(slash + 1));
}

// Opens a directory by its DOS path once its drive has answered the
// readiness probe: a share whose server has gone is "not ready" (71) at
// once, where opening it would wait as long as the server is away.
std::shared_ptr<const Directory> openAnswering(const QString& dosPath)
{
    const char letter = driveLetterOf(dosPath);
    const DriveTable& drives = DriveTable::instance();
    if (letter != 0 && drives.find(QLatin1Char(letter)) && !drives.isReady(QLatin1Char(letter)))
        throw FileError(ErrorNumber::DiskNotReady, dosPath, QStringLiteral("drive not ready"));
    return Directory::open(dosPath);
}

// "C:" alone, or a single letter and a colon in either case.
bool isBareDrive(const QString& path)
{
    return path.size() == 2 && path.at(1) == u':' && path.at(0).isLetter();
}

}  // namespace

DirListBox::DirListBox(Container& container, const QString& name, const TwipsRect& rect, int tabIndex)
    : Control(container, name, rect, tabIndex), m_list(new QListWidget(hostWidget()))
{
    useAccessibleItemLists();
    m_list->setItemDelegate(new IndentDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setIconSize(QSize(16, 12));
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openRow(m_list->row(item)); });
    attach(m_list);
}

void DirListBox::setPath(const QString& path)
{
    QString resolved = path;
    if (isBareDrive(path)) {
        if (!DriveTable::instance().find(path.at(0)))
            throw FileError(ErrorNumber::DeviceUnavailable, path, QStringLiteral("No such drive"));
        resolved = DriveTable::instance().currentDirectory(path.at(0));
    }
    resolved = normalizedDosPath(resolved);
    if (resolved == m_path)
        return;
    std::shared_ptr<const Directory> directory = openAnswering(resolved);
    m_path = resolved;
    enter(std::move(directory));
}

bool DirListBox::setPath(const Subdirectory& subdirectory)
{
    // What the source does on the window's thread (checks of what it made
    // ahead, what it makes itself) is waited for with a deadline where the
    // parent can stop answering, as the list's own calls are.
    std::shared_ptr<const Directory> directory;
    {
        const DeadlineScope scope(subdirectory.parent->device());
        directory = m_source ? m_source->open(subdirectory) : subdirectory.open();
    }
    if (!directory)
        return false;
    // The path the list shows is below the parent's in a walk: cut and
    // added to, instead of made from every name up to the start.
    const Directory* parent = directory->parent();
    const Directory* last = m_last.lock().get();
    while (last && parent && last->depth() > parent->depth())
        last = last->parent();
    if (last && last == parent) {
        m_path = parent->dosPathWithin(m_path);
        if (!m_path.endsWith(u'\\'))
            m_path += u'\\';
        m_path += directory->dosName();
    } else {
        m_path = directory->dosPath();
    }
    enter(std::move(directory));
    return true;
}

void DirListBox::enter(std::shared_ptr<const Directory> directory)
{
    m_last = directory;
    m_held = std::move(directory);
    const Hold hold(*this);
    m_loaded = false;
    m_subdirectories.clear();
    if (m_tracksCurrent)
        DriveTable::instance().setCurrentDirectory(m_path);
    if (m_tracksCurrent || visible())
        rebuildView();
    if (onChange)
        onChange();
}

DirListBox::Hold DirListBox::reopen()
{
    m_held = openAnswering(m_path);
    m_last = m_held;
    m_loaded = false;
    return Hold(*this);
}

DirectoryListing DirListBox::readListing() const
{
    std::shared_ptr<const Directory> directory = m_held ? m_held : openAnswering(m_path);
    const DeadlineScope scope(directory->device());
    return m_source ? m_source->read(directory) : DirectoryListing(std::move(directory), keepResponsive);
}

int DirListBox::listCount()
{
    if (!m_loaded)
        loadSubdirectories();
    return static_cast<int>(m_subdirectories.size());
}

QString DirListBox::subdirectory(int index)
{
    if (!m_loaded)
        loadSubdirectories();
    return m_subdirectories.value(index);
}

void DirListBox::loadSubdirectories()
{
    QStringList enterable;
    const DirectoryListing listing = readListing();
    for (const Subdirectory& subdirectory : listing.subdirectories()) {
        if (subdirectory.mayBeEntered())
            enterable << subdirectory.dosPath();
    }
    m_subdirectories = enterable;
    m_loaded = true;
}

void DirListBox::rebuildView()
{
    // The chain of open folders from the root down to the current directory.
    m_chain.clear();
    const QString root = m_path.left(3);
    m_chain << root;
    const QStringList parts = m_path.mid(3).split(u'\\', Qt::SkipEmptyParts);
    QString walked = root;
    for (const QString& part : parts) {
        walked = walked.endsWith(u'\\') ? walked + part : walked + u'\\' + part;
        m_chain << walked;
    }

    QStringList subdirectories;
    try {
        listCount();
        subdirectories = m_subdirectories;
    } catch (const FileError&) {
        // The list shows what it can; a directory that cannot be read has no
        // subdirectories to offer.
    }

    m_list->clear();
    const QPixmap open = openFolderIcon();
    const QPixmap closed = closedFolderIcon();
    int depth = 0;
    for (const QString& dir : m_chain) {
        auto* item = new QListWidgetItem(QIcon(open), entryCaption(dir), m_list);
        item->setData(IndentRole, depth++);
        item->setData(PathRole, dir);
    }
    for (const QString& dir : subdirectories) {
        auto* item = new QListWidgetItem(QIcon(closed), entryCaption(dir), m_list);
        item->setData(IndentRole, depth);
        item->setData(PathRole, dir);
    }
    const int current = static_cast<int>(m_chain.size()) - 1;
    m_list->setCurrentRow(current);
    m_list->scrollToItem(m_list->item(current));
}

void DirListBox::openRow(int row)
{
    QListWidgetItem* item = m_list->item(row);
    if (!item)
        return;
    const QString target = item->data(PathRole).toString();
    try {
        setPath(target);
    } catch (const FileError& error) {
        MsgBox(QStringLiteral("Cannot open %1\n%2").arg(visibleText(target), error.reason()), 16);
        // The directory may be gone: show what is there now.
        m_loaded = false;
        rebuildView();
    }
}

bool DirListBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            openRow(m_list->currentRow());
            return true;
        }
    }
    if (watched == m_list && event->type() == QEvent::Show && !m_path.isEmpty() && m_list->count() == 0)
        rebuildView();
    return Control::eventFilter(watched, event);
}

}  // namespace platform
