#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>

// What a file is, and which state of it was read: the identity that the
// walk and the file actions check before they act on what a name leads to.
namespace platform {

// What a file is, whatever name leads to it: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool isKnown() const { return inode != 0; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity identityOf(const struct stat& st);

// What a file's own metadata says of its bytes: its length and the times of
// its last modification and last change. A file that is written to or
// truncated, or another file that took its place (even one that was given
// the same inode number), has another version.
struct FileVersion {
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};
FileVersion versionOf(const struct stat& st);

// What a directory was when it was looked at: its identity and the times
// of its last change and modification (a name added or removed moves both).
struct DirectoryStamp {
    FileIdentity identity;
    int64_t changedNs = 0;
    int64_t modifiedNs = 0;
};
DirectoryStamp stampOf(const struct stat& st);

// What a name of a directory leads to now, looked at through the directory.
struct EntryStamp {
    FileIdentity identity;
    FileVersion version;
    bool isDirectory = false;
};
// The entry of a name in the directory open at dirFd, a link at its end
// followed where asked; none when it cannot be looked at.
std::optional<EntryStamp> entryAt(int dirFd, const char* name, bool followLinks);
// An open directory's stamp; none when it cannot be looked at.
std::optional<DirectoryStamp> directoryStampOf(int fd);

}  // namespace platform
