#pragma once

#include "platform/drive/directory.h"
#include "platform/drive/file_identity.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

// Reading, examining and deleting single files, by DOS path.
namespace platform {

// A file opened for reading as raw bytes: read-only, close-on-exec,
// non-blocking (a FIFO never hangs the program), and checked to be a regular
// file after opening. Closed on every way out.
class ReadOnlyFile {
public:
    enum class Status {
        Open,         // ready to read
        NotReadable,  // the user may not read it (EACCES, EPERM): not an error
        NotRegular,   // it is no longer a regular file (replaced since it was listed)
        Gone          // a listed file that no longer exists (ENOENT)
    };

    // A file by DOS path, resolved beneath its drive (FoundPath). Throws
    // FileError for every failure but the first two statuses.
    explicit ReadOnlyFile(const QString& dosPath);
    // A file of a directory that a walk holds, relative to it, when the
    // path names one of its files; any other path as above. A listed file
    // that is gone by now (or whose directory is) is Gone, not an error.
    ReadOnlyFile(const Directory* listedIn, const QString& dosPath);
    // A listed file by its host name in a directory open at dirFd (on any
    // thread, in any descriptor table); dosPath names it in a FileError.
    ReadOnlyFile(int dirFd, const char* hostName, const QString& dosPath);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Open; }
    // The length at opening.
    int64_t size() const { return m_size; }
    // What was opened, whatever its name leads to later.
    const FileIdentity& identity() const { return m_identity; }
    // Its version at opening.
    const FileVersion& version() const { return m_version; }

    // Reads up to size bytes from the current position, retrying short reads
    // and EINTR until size bytes or the end (the length at opening, or a read
    // that delivers nothing); returns the count (0 at the end).
    // Throws FileError on failure.
    size_t read(void* buffer, size_t size);
    // The same at a position; does not move the current position.
    size_t readAt(void* buffer, size_t size, int64_t offset);
    // A file too large for the page cache is read once (page_cache.h): read
    // lets go of the cache behind itself, in whole PageCacheBlocks; what is
    // read at positions is let go of with letGoOf, by whoever knows it is
    // done with.
    bool isReadOnce() const { return m_readOnce; }
    void letGoOf(int64_t from, int64_t to) const;
    // Whether its first byte can be read without waiting for a disk: true
    // for an empty file, and where the system cannot tell.
    bool startIsInMemory() const;

private:
    // Calls readSome(at, wanted, done) until size bytes, or at least
    // enough, are read, or it reads nothing; retries EINTR, throws on failure.
    template <typename ReadSome>
    size_t readLoop(char* bytes, size_t size, size_t enough, ReadSome readSome) const;
    // Takes the result of the open: a descriptor, or -1 with errno.
    void takeOpened(int fd, bool listed);

    QString m_path;
    int m_fd = -1;
    Status m_status = Status::NotReadable;
    int64_t m_size = 0;
    int64_t m_position = 0;
    FileIdentity m_identity;
    FileVersion m_version;
    bool m_readOnce = false;
    int64_t m_letGoBelow = 0;  // read lets go of the cache up to here
    // A file read once: read asks for what comes next itself, this much at a
    // time, and has asked up to here.
    static constexpr int64_t AskedAhead = int64_t{1} << 20;
    int64_t m_askedBelow = 0;
    void askAhead(int64_t upTo);
};

// A found file is examined, opened and deleted through its path resolved
// beneath its drive (FoundPath). Where the file's identity is given (the
// file of a text hit), the path must still lead to that very file, or the
// file counts as gone: FileError 53, and nothing is done to whatever is
// there now.

// The modification time of a file, in local time. Throws FileError (53 when
// the file is gone).
QDateTime fileDateTime(const QString& dosPath, const FileIdentity& expected = {});
// The length of a file in bytes. Throws FileError.
int64_t fileLen(const QString& dosPath, const FileIdentity& expected = {});
// Both at once, from one look at the file: what the file information
// shows. A path many directories deep is resolved once, not twice.
struct FileFacts {
    QDateTime modified;
    int64_t length = 0;
};
FileFacts fileFacts(const QString& dosPath, const FileIdentity& expected = {});
// The same, as a look at the file just now gave them.
FileFacts factsOf(const FileVersion& version);
// True when the path still leads to the file, without throwing.
bool leadsTo(const QString& dosPath, const FileIdentity& expected);
// The same, and the file still has the version it had (its length and its
// modification and change times): a file written over, even with its
// modification time put back, or removed and made again under the same
// inode number, is not the file that was read.
bool leadsTo(const QString& dosPath, const FileIdentity& expected, const FileVersion& version);
// True when the name of a file of a directory that a walk holds open,
// looked at relative to it as ReadOnlyFile opens it, still leads to the very
// file, unchanged since the version was taken; any other path through its
// drive. Never throws.
bool isUnchanged(const Directory* listedIn, const QString& dosPath, const FileIdentity& file,
                 const FileVersion& version);

// Asks the system to begin reading the first bytes of a listed regular file
// (by its name in a directory open at dirFd, no link followed) into memory,
// and returns without waiting for them: a search that reads many files from
// a disk gives it many reads to make at a time. Nothing is reported, and the
// file is not kept open.
void readSoon(int dirFd, const char* hostName, size_t bytes);

// Deletes one file: only a regular file or a link (the link itself), looked
// at through its directory just before the unlink from that directory; a
// directory or anything else is refused with FileError, and so is every
// failure of the unlink.
void deleteFile(const QString& dosPath, const FileIdentity& expected = {});

}  // namespace platform
