#pragma once

#include "platform/drive/file_identity.h"

#include <QString>

#include <sys/types.h>

#include <optional>
#include <string_view>

// What a found file is: the identity of its name as the walk found it,
// taken then, and checked whenever the file is acted on, so that an action
// reaches only the file that was found and never what was put under its
// name since. A found name that is a link is that link: another link, or a
// file, put in its place is not what was found.
namespace platform {

class Directory;
class FoundPath;

// What a found name was: the identity of the name itself (for a link, the
// link's own), and whether it was a link. Unknown where it was not taken.
struct FoundName {
    FileIdentity identity;
    bool isLink = false;

    bool isKnown() const { return identity.isKnown(); }
    friend bool operator==(const FoundName&, const FoundName&) = default;
};

// Whether the directory entries of a file system (its statfs type) give
// every name the inode number of its file, the one a stat gives: the
// common local file systems and tmpfs. Others may not: overlayfs can give
// a lower layer's number, FUSE the daemon's choice, FAT a number made up as
// the entry is read, network file systems the server's.
bool entriesGiveInodes(long fileSystemType);

// The identities of the names a walk finds: from the directory entry where
// the file system gives the file's own inode number there (the directory's
// device and that number, so nothing more is asked of the system), and by a
// stat of the name that follows no link where it does not. A file system
// not known to give them is tried on its first name: where its entry and a
// stat agree, its entries are taken from then on. For one walk, on the
// thread that walks; each file system is asked its type once.
class FoundIdentities {
public:
    // A name of a directory, ended by a zero byte as a listing holds it, and
    // what its entry said of it. Unknown where the name can no longer be
    // looked at.
    FoundName of(const Directory& directory, std::string_view hostName, ino_t entryInode, bool entryIsLink);

private:
    bool m_asked = false;
    dev_t m_device = 0;
    bool m_fromEntries = false;
};

// The file a found name leads to now, while the name is still the very one
// that was found (foundName, as FoundIdentities took it): the
// identity of the regular file it is, or that it links to, which an action
// then expects. None when the name is another file or another link now, or
// no longer leads to a regular file. The path is resolved beneath its drive
// (FoundPath); throws FileError where it or the name cannot be looked at
// (gone: 53). Where foundName is unknown, the name is taken as it is now.
std::optional<FileIdentity> foundFileNow(const QString& dosPath, const FoundName& foundName);
// The same for its path resolved already.
std::optional<FileIdentity> foundFileNow(const FoundPath& found, const FoundName& foundName);

}  // namespace platform
