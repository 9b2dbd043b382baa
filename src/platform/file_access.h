#pragma once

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
        NotRegular    // it is no longer a regular file (replaced since it was listed)
    };

    // Throws FileError for every other failure to open or examine the file.
    explicit ReadOnlyFile(const QString& dosPath);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Open; }
    // The length at opening.
    int64_t size() const { return m_size; }

    // Reads up to size bytes from the current position, retrying short reads
    // and EINTR until size bytes or the end (the length at opening, or a read
    // that delivers nothing); returns the count (0 at the end).
    // Throws FileError on failure.
    size_t read(void* buffer, size_t size);
    // The same at a position; does not move the current position.
    size_t readAt(void* buffer, size_t size, int64_t offset);

private:
    // Calls readSome(at, wanted, done) until size bytes, or at least
    // enough, are read, or it reads nothing; retries EINTR, throws on failure.
    template <typename ReadSome>
    size_t readLoop(char* bytes, size_t size, size_t enough, ReadSome readSome) const;

    QString m_path;
    int m_fd = -1;
    Status m_status = Status::NotReadable;
    int64_t m_size = 0;
    int64_t m_position = 0;
};

// The modification time of a file, in local time. Throws FileError (53 when
// the file is gone).
QDateTime fileDateTime(const QString& dosPath);
// The length of a file in bytes. Throws FileError.
int64_t fileLen(const QString& dosPath);

// Deletes one file: only a regular file or a link (the link itself), checked
// with lstat just before the unlink; a directory or anything else is refused
// with FileError, and so is every failure of the unlink.
void deleteFile(const QString& dosPath);

}  // namespace platform
