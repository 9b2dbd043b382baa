#pragma once

#include "platform/drive/directory.h"
#include "platform/drive/pause.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstring>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reading a directory: one read gives both its ordinary files and its
// subdirectories; the file type comes from the directory entry wherever it
// tells it, so most names cost no stat.
namespace platform {

// What one read of a directory found: the candidates for its ordinary files
// and its subdirectories, hidden names (beginning with ".") never among
// them. Made on any thread from a descriptor, then shared and never changed.
// The names are kept end to end, each ended by a zero byte: a directory of
// a million files is a few large blocks, not a million small ones. Each
// file's name comes after what its directory entry said of it when it was
// read: the inode number, then whether it is a link (entryInode,
// entryIsLink).
struct ListingContents {
    struct Name {
        size_t offset;
        uint32_t length;
        bool isLink;  // files only: a link, to be followed when matched
    };
    std::string names;
    std::vector<Name> files;           // regular files and links, in the directory's order
    std::vector<Name> subdirectories;  // sorted without regard to case
    bool hasLinks = false;             // among the files

    std::string_view nameOf(const Name& name) const { return {names.data() + name.offset, name.length}; }
    // The inode number in the directory entry of a file's name, a view of
    // names as nameOf gives it: for a link, the link's own.
    static ino_t entryInode(std::string_view fileName)
    {
        ino_t inode;
        std::memcpy(&inode, fileName.data() - 1 - sizeof inode, sizeof inode);
        return inode;
    }
    static bool entryIsLink(std::string_view fileName) { return fileName.data()[-1] != 0; }
    size_t entryCount() const { return files.size() + subdirectories.size(); }
};

// Reads the directory open at fd from its start: atItsStart, where the
// descriptor was opened just now by the caller and read by nobody, from
// where it stands, else from its start again. dosPath names it in a
// FileError and is asked for only then.
std::shared_ptr<const ListingContents> readListingContents(int fd, const std::function<QString()>& dosPath,
                                                           const Pause& pause = {}, bool atItsStart = false);

// Host names, sorted, that keep what they point into alive.
using HostNames = std::shared_ptr<const std::vector<std::string_view>>;

// The ordinary files of a read that match a DOS wildcard, sorted without
// regard to case, ties in byte order: regular files, and links that lead to
// a regular file on a file system that is not a pseudo one (a link into
// /proc or a device is not an ordinary file). fd is the directory the read
// was made of, device its device. An empty wildcard matches every name.
HostNames matchFiles(const std::shared_ptr<const ListingContents>& contents, int fd, dev_t device,
                     const QString& wildcard, const Pause& pause = {});

// One read of a directory and the directory it is of.
class DirectoryListing {
public:
    // Reads the directory now; throws FileError when it cannot be read. A
    // directory that is gone since it was found lists as empty.
    explicit DirectoryListing(std::shared_ptr<const Directory> directory, const Pause& pause = {});
    // A read made elsewhere (on a worker), with the files matched for a
    // wildcard where they were.
    DirectoryListing(std::shared_ptr<const Directory> directory,
                     std::shared_ptr<const ListingContents> contents, QString preparedWildcard = {},
                     HostNames prepared = {});

    const std::shared_ptr<const Directory>& directory() const { return m_directory; }
    const std::shared_ptr<const ListingContents>& contents() const { return m_contents; }
    // Real directories, sorted without regard to case. Whether each may be
    // entered is decided when it is opened.
    size_t subdirectoryCount() const { return m_contents->subdirectories.size(); }
    Subdirectory subdirectory(size_t index) const;
    std::vector<Subdirectory> subdirectories() const;
    // How many files (and links) and subdirectories the read found.
    size_t entryCount() const { return m_contents->entryCount(); }

    // Matches and sorts the files for a wildcard now, so that a
    // FileEnumeration of this listing for the same wildcard takes them as
    // they are.
    void prepareFiles(const QString& wildcard, const Pause& pause = {});
    // The host names prepared for a wildcard, sorted; null when none are.
    HostNames preparedFiles(const QString& wildcard) const;

private:
    std::shared_ptr<const Directory> m_directory;
    std::shared_ptr<const ListingContents> m_contents;
    QString m_preparedWildcard;
    HostNames m_prepared;
};

// Ordinary files only (matchFiles): never directories, devices, sockets,
// FIFOs, dangling links, or hidden files. Names are matched against a DOS
// wildcard (wildcard.h) and come sorted without regard to case, ties in byte
// order. The wildcard is matched against names only: it never names a
// directory, so a back-slash in it matches nothing. An empty wildcard
// matches every name, as "*.*" does.
class FileEnumeration {
public:
    // The files of a listing that match.
    FileEnumeration(const DirectoryListing& listing, const QString& wildcard, const Pause& pause = {});
    // Opens and reads a DOS directory first; throws FileError when it cannot.
    FileEnumeration(const QString& dosDirectory, const QString& wildcard);

    // The next matching name (DOS form, without the directory), or an empty
    // text when there is none left.
    QString next();
    // The same without making a text of a name that is plain ASCII, which is
    // its own DOS name: its bytes come in ascii, and dosName is left null;
    // any other name comes in dosName. False when none is left.
    bool next(QLatin1StringView& ascii, QString& dosName);
    int count() const { return static_cast<int>(m_names->size()); }
    // The host name that next() gave last, and the inode number its
    // directory entry gave.
    std::string_view hostName() const { return (*m_names)[m_next - 1]; }
    ino_t entryInode() const { return ListingContents::entryInode(hostName()); }
    bool entryIsLink() const { return ListingContents::entryIsLink(hostName()); }

private:
    HostNames m_names;  // sorted
    size_t m_next = 0;
};

// The subdirectories of a DOS directory that may be entered, as full DOS
// paths, sorted without regard to case. Throws FileError when the directory
// cannot be opened or read.
QStringList listSubdirectories(const QString& dosDirectory);

}  // namespace platform
