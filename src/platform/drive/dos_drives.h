#pragma once

#include "platform/drive/drive_letters.h"
#include "platform/drive/file_error.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// DOS drive letters over the Linux file system. Each drive maps to a host
// directory; the program speaks DOS paths ("C:\home\ann\LETTER.TXT") and the
// layer translates at the boundary.
namespace platform {

struct Drive {
    char letter;          // 'a' to 'z', lower case
    std::string hostDir;  // absolute, no trailing '/' except for "/" itself
    // A volume whose directory is the root of a mount: while that mount is
    // not there, the drive is not ready, whatever the empty directory holds.
    bool mountRoot = false;
};

// The result of reading a drive table text.
struct DriveTableText {
    std::vector<Drive> drives;  // in letter order
    QStringList badEntries;     // the entries that could not be used, as written
};

class DriveTable {
public:
    // The program's table. On first use it is loaded from SCOUTLY_DRIVES,
    // or the default table when the variable is unset or holds no good entry.
    static DriveTable& instance();

    // "letter=host-directory" pairs separated by ';'. An entry is bad when it
    // has no '=', its letter is not a to z (either case), its letter was
    // given before (by any entry with that letter, good or bad), or its
    // directory is empty or relative. Empty pairs (";;", a trailing ';', only
    // blanks) are ignored, not bad. Blanks around an entry, its letter and
    // its directory do not count; the directory is kept without doubled or
    // trailing separators and "." or ".." names. Characters U+DC80 to U+DCFF and
    // U+F05C stand for host bytes as in host names (dos_names.h), so that a
    // variable holding any bytes is read exactly.
    static DriveTableText parse(const QString& text);

    // c is "/", then the volumes: those mounted under /media, /run/media
    // and /mnt (from /proc/self/mounts), in order of their mount points,
    // then the other volumes the desktop shows (GIO's volume monitor:
    // removable media, shares mounted through GIO with a local path), in
    // order of their paths. Each gets the lowest free letter from d on, in
    // that order (drive_letters.h). The program's table gives them the
    // letters they had before instead, remembered (letters_file.h).
    static std::vector<Drive> defaultDrives();
    // The same from the text of a mounts table (fstab format) and the
    // desktop's volumes, as paths.
    static std::vector<Drive> defaultDrivesFrom(std::string_view mounts,
                                                const std::vector<std::string>& desktopVolumes = {});
    // The volumes of the default table, in that order, each known by where
    // it is mounted.
    static std::vector<Volume> defaultVolumesFrom(std::string_view mounts,
                                                  const std::vector<std::string>& desktopVolumes);

    // Reads the volumes again where the table is the default one, for the
    // window's thread: a volume that is still there keeps its letter, one
    // that has gone leaves its letter free for it while others are free,
    // and a new one takes the lowest free letter. True where the table
    // changed, or a volume found no letter.
    bool refreshVolumes();
    // Whether the table is the default one, which follows the volumes.
    bool followsVolumes() const { return m_default; }
    // A letter given to a volume that is not there now: its paths are on a
    // drive that is not ready (71), not on no drive.
    bool isGone(QChar letter) const;
    // The volumes that found no letter and were not named yet, by their
    // directories; each is named once.
    QStringList takeVolumesWithoutLetter();
    // The bad entries, the first time they are asked for after a load; none
    // after that.
    QStringList takeBadEntriesToName();

    // Reloads from the environment; the bad entries are kept for the program
    // to report once its window is open, as the user typed them (bytes that
    // are not UTF-8 shown as U+FFFD).
    void loadFromEnvironment();
    // Replaces the table (tests); resets every current directory. Letters
    // are taken in either case and the drives put in letter order.
    void setDrives(std::vector<Drive> drives);
    const QStringList& badEntries() const { return m_badEntries; }

    // The table's drives and their look-up, for the window's thread, which
    // alone changes the table.
    const std::vector<Drive>& drives() const { return m_drives; }
    const Drive* find(QChar letter) const;  // either case; nullptr if none
    // A drive is ready when its host directory exists, is a directory and
    // opens, all within the probe's time (drive_probe.h): a share whose
    // server has gone is not ready instead of hanging whoever asks, and the
    // window answers while it waits. Safe on any thread; the probe's
    // threads are made by whoever asks first, at their priority.
    bool isReady(QChar letter) const;

    // Whether a host directory is the root of one of the drives, as the
    // table is now, and the host directory of a drive by its lower-case
    // letter (empty for no such drive). Safe on any thread.
    static bool isDriveRoot(const std::string& hostDir);
    std::string hostDirectoryOf(char letter) const;

    // "C:\" for drive c.
    static QString rootOf(QChar letter);
    // The directory last opened on the drive (its root at first), as a DOS path.
    QString currentDirectory(QChar letter) const;
    void setCurrentDirectory(const QString& dosPath);

    // The program's current directory at start: the process's working
    // directory mapped to the drive whose host directory is its longest
    // prefix; outside every drive, the first drive's root.
    QString startDirectory() const;

    // A folder named on the command line as the DOS directory the program
    // starts in, as if it had been started from there: its real path (links
    // resolved, as the working directory's path is) on the drive whose host
    // directory is its longest prefix. Where that cannot be, the DOS path is
    // empty and the error says why in one sentence: the folder does not
    // exist, is no folder, may not be read and entered, or is on no drive.
    struct Folder {
        QString dosPath;
        QString error;
    };
    Folder folderOnDrive(const std::string& hostPath) const;

    // DOS path to host path. Accepts "C:\x\y", "c:\x\y\", "C:" (the drive's
    // root) and forward-looking names only: "." and ".." components and
    // empty components are refused with FileError 76 (path not found); an
    // unknown drive letter gives 68 and a drive that is not ready 71.
    // Forward slashes separate names like back-slashes.
    std::string toHost(const QString& dosPath) const;
    // The same without looking at the drive's directory first. The layer's
    // own calls use it and learn that a drive is not ready from their own
    // failure (fileErrorFor), which saves a stat per call.
    std::string toHostUnchecked(const QString& dosPath) const;
    // The same in parts: the drive's host directory and the host names
    // below it, with the same checks and errors as toHostUnchecked.
    struct HostParts {
        std::string driveDir;
        std::vector<std::string> names;
        bool mountRoot = false;  // the drive's directory must be the root of a mount
    };
    HostParts toHostParts(const QString& dosPath) const;
    // The host path that parts name.
    static std::string joinedHostPath(const HostParts& parts);
    // Host path to DOS path on the drive whose host directory is the longest
    // prefix of it; empty when no drive holds it.
    QString toDos(const std::string& hostPath) const;

private:
    DriveTable();
    HostParts mapToHost(const QString& dosPath, bool checkReady) const;
    int indexOf(char letter) const;
    // Makes the table the root and the volumes with their letters; true
    // where it changed.
    bool takeVolumes(const std::vector<Volume>& volumes);
    // A drive as the copy that other threads read has it.
    std::optional<Drive> sharedDriveOf(char letter) const;
    // Writes the letters given to the file that remembers them
    // (letters_file.h).
    void rememberLetters() const;
    std::vector<Drive> m_drives;
    // The default table's: the letters given to volumes, and the volumes
    // that found none, named once.
    bool m_default = false;
    std::string m_configDirectory;
    DriveLetters m_letters;
    QStringList m_withoutLetter;
    size_t m_gone = 0;  // letters given to volumes that are away
    bool m_badEntriesNamed = false;
    std::vector<std::string> m_namedWithoutLetter;
    // A copy of the drives for any thread, replaced whole when the table
    // changes.
    mutable std::mutex m_sharedLock;
    std::shared_ptr<const std::vector<Drive>> m_shared;
    std::vector<QString> m_current;  // parallel to m_drives
    QStringList m_badEntries;
    bool m_fromVariable = false;  // the table is SCOUTLY_DRIVES's
};

// The error for a failed call on a DOS path: 71 (drive not ready) when the
// path's drive is not ready, so that a missing drive directory never reads
// as a missing file or path; otherwise the number for errno (file_error.h).
// The readiness probe itself is not a fault point of sys_calls.h.
FileError fileErrorFor(int err, Target target, const QString& dosPath);

// The letter of a DOS path ("C:\x" gives 'c'), or 0 when it has none.
char driveLetterOf(const QString& dosPath);

// Normalises a DOS directory path: upper-case drive letter, back-slashes,
// no trailing back-slash except after the root ("C:\").
QString normalizedDosPath(const QString& dosPath);

}  // namespace platform
