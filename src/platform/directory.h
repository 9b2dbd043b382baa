#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

// Reading DOS directories. One read of a directory gives both its ordinary
// files and its subdirectories; the file type comes from the directory entry
// wherever it tells it, so most names cost no stat.
namespace platform {

// Ordinary files only: regular files and links to regular files; never
// directories, devices, sockets, FIFOs, dangling links, or hidden files (a
// name beginning with "."). Names are matched against a DOS wildcard
// (wildcard.h) and come sorted without regard to case, ties in byte order.
//
// Reading the directory also keeps its subdirectories aside (one directory
// at a time, the last one enumerated), so that the listSubdirectories() that
// follows for the same directory costs no second read. The first
// listSubdirectories() after an enumeration uses them up, whichever directory
// it asks for; every other call reads the directory afresh.
class FileEnumeration {
public:
    // Reads the directory at once; throws FileError when it cannot be opened
    // or read. The wildcard is matched against names only: it never names a
    // directory, so a back-slash in it matches nothing. An empty wildcard
    // matches every name, as "*.*" does.
    FileEnumeration(const QString& dosDirectory, const QString& wildcard);
    // While it lives, the directory stays open and the files in it open
    // relative to it (openInListedDirectory): the walk searches them with no
    // path to map and look up again.
    ~FileEnumeration();
    FileEnumeration(const FileEnumeration&) = delete;
    FileEnumeration& operator=(const FileEnumeration&) = delete;

    // The next matching name (DOS form, without the directory), or an empty
    // text when there is none left.
    QString next();

    int count() const { return static_cast<int>(m_names.size()); }

private:
    friend bool openInListedDirectory(const QString& dosPath, int flags, int& fd);

    std::vector<std::string> m_names;  // host names, sorted
    size_t m_next = 0;
    QString m_dosDir;  // normalized
    int m_fd = -1;
    FileEnumeration* m_outer = nullptr;
};

// Opens a file of a directory that a live FileEnumeration holds open,
// relative to that directory. Returns false, opening nothing, when no live
// enumeration holds the file's directory; otherwise true, with the result of
// the open in fd (a descriptor, or -1 with errno set).
bool openInListedDirectory(const QString& dosPath, int flags, int& fd);

// The subdirectories of a DOS directory, as full DOS paths ("C:\A\B"), sorted
// without regard to case. Only real directories the user may read and
// enter; never links to directories, hidden ones, the mount points of pseudo
// file systems (proc, sysfs, ...) or another drive's root. A subdirectory
// that vanished since its directory was read is left out. Throws FileError
// when the directory cannot be opened or read.
QStringList listSubdirectories(const QString& dosDirectory);

// Checks that a DOS path names a directory that exists; throws FileError
// (71 for a drive that is not ready, 76 for a missing path) otherwise.
void checkDirectory(const QString& dosDirectory);

// The file-system types whose mount points are never listed as
// subdirectories.
bool isPseudoFileSystem(const std::string& fsType);
// The mount points of pseudo file systems are read once from
// /proc/self/mountinfo; this reads them again (after a mount or unmount).
void refreshMountPoints();
// A field of /proc's mount tables with its octal escapes ("\040" for a
// blank) undone.
std::string unescapeMountField(std::string_view field);

}  // namespace platform
