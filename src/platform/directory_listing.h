#pragma once

#include "platform/directory.h"
#include "platform/pause.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reading a directory: one read gives both its ordinary files and its
// subdirectories; the file type comes from the directory entry wherever it
// tells it, so most names cost no stat.
namespace platform {

// One read of a directory, made when it is constructed: the candidates for
// its ordinary files and its subdirectories. Hidden names (beginning with
// ".") are never among them.
class DirectoryListing {
public:
    // Reads the directory now; throws FileError when it cannot be read.
    explicit DirectoryListing(std::shared_ptr<const Directory> directory, const Pause& pause = {});

    const std::shared_ptr<const Directory>& directory() const { return m_directory; }
    // Real directories, sorted without regard to case. Whether each may be
    // entered is decided when it is opened.
    const std::vector<Subdirectory>& subdirectories() const { return m_contents->subdirectories; }
    // How many files (and links) and subdirectories the read found.
    size_t entryCount() const { return m_contents->files.size() + m_contents->subdirectories.size(); }

    // Matches and sorts the files for a wildcard now (on whichever thread
    // reads ahead), so that a FileEnumeration of this listing for the same
    // wildcard takes them as they are.
    void prepareFiles(const QString& wildcard, const Pause& pause = {});
    // Host names, sorted, that keep what they point into alive.
    using HostNames = std::shared_ptr<const std::vector<std::string_view>>;
    // The host names prepared for a wildcard, sorted; null when none are.
    HostNames preparedFiles(const QString& wildcard) const;

private:
    friend class FileEnumeration;
    struct FileEntry {
        size_t offset;  // of its name in the names
        uint32_t length;
        bool isLink;
    };
    // What the read found, shared by copies of the listing: a copy costs
    // next to nothing, and whichever copy goes last lets go of it. The
    // files' names are kept end to end, each ended by a zero byte: a
    // directory of a million files is a few large blocks, not a million
    // small ones to allocate and free.
    struct Contents {
        std::string names;
        std::vector<FileEntry> files;  // regular files and links, in the directory's order
        std::vector<Subdirectory> subdirectories;
        std::string_view nameOf(const FileEntry& file) const
        {
            return {names.data() + file.offset, file.length};
        }
    };
    std::shared_ptr<const Directory> m_directory;
    std::shared_ptr<const Contents> m_contents;
    QString m_preparedWildcard;
    HostNames m_prepared;
};

// Ordinary files only: regular files and links to regular files; never
// directories, devices, sockets, FIFOs, dangling links, or hidden files.
// Names are matched against a DOS wildcard (wildcard.h) and come sorted
// without regard to case, ties in byte order. The wildcard is matched
// against names only: it never names a directory, so a back-slash in it
// matches nothing. An empty wildcard matches every name, as "*.*" does.
class FileEnumeration {
public:
    // The files of a listing that match.
    FileEnumeration(const DirectoryListing& listing, const QString& wildcard, const Pause& pause = {});
    // Opens and reads a DOS directory first; throws FileError when it cannot.
    FileEnumeration(const QString& dosDirectory, const QString& wildcard);

    // The next matching name (DOS form, without the directory), or an empty
    // text when there is none left.
    QString next();
    int count() const { return static_cast<int>(m_names->size()); }

    // The matching names as the host names them, in order.
    static DirectoryListing::HostNames matching(const DirectoryListing& listing, const QString& wildcard,
                                                const Pause& pause);

private:
    std::shared_ptr<const Directory> m_directory;
    DirectoryListing::HostNames m_names;  // sorted
    size_t m_next = 0;
};

// The subdirectories of a DOS directory that may be entered, as full DOS
// paths, sorted without regard to case. Throws FileError when the directory
// cannot be opened or read.
QStringList listSubdirectories(const QString& dosDirectory);

}  // namespace platform
