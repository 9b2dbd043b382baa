#include "app/scoutly.h"

#include "actions/actions.h"
#include "app/about_frm.h"
#include "app/drive_change.h"
#include "app/icon.h"
#include "app/mode_switches.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/file_error.h"
#include "platform/window/msgbox.h"
#include "search/search.h"

#include <QMimeData>

namespace {
constexpr int ClientWidth = 7080;
constexpr int ClientHeight = 5385;

// The program's current directory at start. When the working directory
// lies outside every drive and the first drive is not ready (a floppy
// without a disk, a share whose server has gone), the window starts on the
// first drive that is ready; with none ready it stays on the first drive and
// its lists stay empty.
QString startDirectory()
{
    const platform::DriveTable& table = platform::DriveTable::instance();
    const QString start = table.startDirectory();
    if (start.isEmpty() || table.isReady(start.at(0)))
        return start;
    for (const platform::Drive& drive : table.drives()) {
        const QChar letter = QLatin1Char(drive.letter);
        if (table.isReady(letter))
            return table.currentDirectory(letter);
    }
    return start;
}
}  // namespace

Scoutly::Scoutly(const QString& startFolder)
    : Form(QStringLiteral("Scoutly"), platform::BorderStyle::FixedSingle, ClientWidth, ClientHeight)
{
    // Configure: the initial states of the control table.
    setCaption(QStringLiteral("Scoutly V2.0"));
    setWindowIcon(scoutlyIcon());
    platform::setApplicationTitle(caption());

    SpecLbl.setAutoSize(true);
    SearchingTB.setGreyBackground(true);
    // The folder or file the search is in, as a user can see its name.
    SearchingTB.setShowsNames(true);
    SearchingLbl.setVisible(false);
    SearchingTB.setVisible(false);
    Dir2.setVisible(false);
    TextTB.setVisible(false);
    // TextTB shows what the search found; it is read and copied, never typed in.
    TextTB.setLocked(true);
    MatchCaseCB.setVisible(false);
    List2.setVisible(false);
    SpecTB.setText(QStringLiteral("*.*"));
    StopBut.setEnabled(false);
    LaunchBut.setEnabled(false);
    DeleteBut.setEnabled(false);
    setDefaultButton(&FindBut);
    setCancelButton(&StopBut);

    nameForScreenReaders();

    // The program's current drive and directory at start.
    Dir1.setTracksCurrentDirectory(true);
    const QString start = startFolder.isEmpty() ? startDirectory() : startFolder;
    Drive1.setDrive(start);
    for (platform::DirListBox* dir : {&Dir1, &Dir2}) {
        try {
            dir->setPath(start);
        } catch (const platform::FileError&) {
            // The start drive is not ready: the lists stay empty until the
            // user picks a drive.
        }
    }

    connectHandlers();
    applyTabOrder();
    LoadWindow(*this);
}

// What a screen reader calls the controls whose own captions do not say it
// (the mode switches rename SpecTB with its label). It reads the found files
// as the paths they are, and the drives as their letters, and announces each
// new line of file information.
void Scoutly::nameForScreenReaders()
{
    SpecTB.setAccessibleName(QStringLiteral("File name"));
    List1.setAccessibleName(QStringLiteral("Found files"));
    List1.setSpokenText([](const QString& entry) { return entry.mid(3); });
    TextTB.setAccessibleName(QStringLiteral("Found text"));
    SearchingTB.setAccessibleName(QStringLiteral("Searching"));
    Dir1.setAccessibleName(QStringLiteral("Directories"));
    Dir2.setAccessibleName(QStringLiteral("Directories searched"));
    Drive1.setAccessibleName(QStringLiteral("Drive"));
    List2.setAccessibleName(QStringLiteral("Drives"));
    List2.setSpokenText([](const QString& entry) { return entry.mid(2, 1).toUpper() + u':'; });
    FileInfo3DPan.setReportsToScreenReader(true);
    FileInfo3DPan.setAccessibleName(QStringLiteral("File information"));
    FileInfo3DPan.setAccessibleDescription(QStringLiteral("File information"));
}

// Each handler calls the routine that does the work.
void Scoutly::connectHandlers()
{
    connect(&FilesOpt, &platform::SSOption::clicked, this, [this] { SwitchToNameMode(*this); });
    connect(&TextOpt, &platform::SSOption::clicked, this, [this] { SwitchToTextMode(*this); });
    connect(&PathOpt, &platform::SSOption::clicked, this, [this] { SwitchToPathMode(*this); });
    connect(&DriveOpt, &platform::SSOption::clicked, this, [this] { SwitchToDriveMode(*this); });
    connect(&Drive1, &platform::DriveListBox::changed, this, [this] { ChangeDrive(*this); });
    connect(&CloseBut, &platform::CommandButton::clicked, this, [this] { unload(); });
    connect(&Command1, &platform::CommandButton::clicked, this, [] { ShowAboutBox(); });
    connect(&FindBut, &platform::CommandButton::clicked, this, [this] { Find(*this); });
    connect(&StopBut, &platform::CommandButton::clicked, this, [this] { Stop(*this); });
    connect(&List1, &platform::ListBox::clicked, this, [this] { ClickFoundFile(*this); });
    List1.setTransferData([this] { return FoundFilesData(*this); });
    connect(&List1, &platform::ListBox::doubleClicked, this,
            [this] { FileAction(*this, QStringLiteral("Launch")); });
    connect(&LaunchBut, &platform::CommandButton::clicked, this,
            [this] { FileAction(*this, QStringLiteral("Launch")); });
    connect(&DeleteBut, &platform::CommandButton::clicked, this,
            [this] { FileAction(*this, QStringLiteral("Delete")); });
    Dir2.onChange = [this] { WalkDirectory(*this); };
    // Closing through the title bar during a run asks the run to stop; the
    // window closes once it has returned.
    connect(this, &Form::closeRequestedWhileBusy, this, [this] { StopRequested = true; });
}

void ReportUnusableDrives()
{
    const QStringList bad = platform::DriveTable::instance().badEntries();
    if (bad.isEmpty())
        return;
    // The box names the first few and counts the rest, so that it fits on
    // the screen however many entries are bad.
    constexpr qsizetype MaxNamed = 10;
    QStringList lines{QStringLiteral("These drives in SCOUTLY_DRIVES cannot be used:")};
    lines << bad.mid(0, MaxNamed);
    if (bad.size() > MaxNamed)
        lines << QStringLiteral("and %1 more").arg(bad.size() - MaxNamed);
    lines << QStringLiteral(
        "Each drive is a letter a to z, given once, then = and an absolute "
        "directory, as in c=/;d=/srv/data.");
    platform::MsgBox(lines.join(u'\n'));
}

void LoadWindow(Scoutly& window)
{
    window.moveTo(500, 1000);
    window.List2.addDrives();
    window.List2.setListIndex(0);
}
