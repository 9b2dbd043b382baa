#pragma once

#include "engine/text/text_scanner.h"
#include "platform/drive/file_access.h"
#include "platform/drive/file_identity.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>

namespace platform {
class Directory;
}

// The search of one file for the text of a run, on whichever thread it
// runs: the window's, or a worker reading ahead. One path for both, so that
// a result made ahead is exactly what the window's thread would have made.
namespace engine {

// What searching one file for the text found.
struct FileSearch {
    bool found = false;
    int64_t hitPosition = 0;  // 1-based
    int64_t fileLength = 0;
    platform::FileIdentity identity;
    platform::FileVersion version;
    // The file's bytes from the start of the window around the hit on, up
    // to its hundred bytes.
    QByteArray window;
    // How the file was opened; anything but Open means there was nothing to
    // search (not readable by this user, gone, no longer a regular file).
    platform::ReadOnlyFile::Status status = platform::ReadOnlyFile::Status::Open;
    // The failure that ends the run, met when the walk comes to the file.
    std::exception_ptr error;
};

// What a search that found its text at offset tells about the hit: the
// window around it, read from the file itself as it is.
FileSearch describeHit(platform::ReadOnlyFile& file, int64_t offset);

// Searches an opened file from its start. Failures are kept in the result,
// not thrown; betweenChunks runs between two chunks and may throw to
// abandon the search, or return false to end it without a hit.
FileSearch searchOpened(platform::ReadOnlyFile& file, const textsearch::Needle& needle,
                        textsearch::ChunkBuffer& buffer, const textsearch::BetweenChunks& betweenChunks);

// Opens a file to search, or keeps the failure in failed; null with no
// failure when there is nothing to search (status says why).
std::unique_ptr<platform::ReadOnlyFile> openToSearch(const platform::Directory* directory,
                                                     const QString& dosPath, FileSearch& failed);

// The text a run searches for, prepared both ways (Match Case may change
// during a run; the walk reads it afresh for every file), and the read
// buffer of the window's thread. One per run, made when it starts; the
// needles do not change, so workers share them.
class FileSearcher {
public:
    explicit FileSearcher(QByteArrayView text);

    const textsearch::Needle& needle(bool matchCase) const { return matchCase ? m_matchCase : m_caseBlind; }

    // Searches one file of a directory the walk holds, on the window's
    // thread.
    FileSearch search(const platform::Directory* directory, const QString& dosPath, bool matchCase,
                      const textsearch::BetweenChunks& betweenChunks);
    textsearch::ChunkBuffer& windowBuffer() { return m_buffer; }

private:
    const textsearch::Needle m_caseBlind;
    const textsearch::Needle m_matchCase;
    textsearch::ChunkBuffer m_buffer;
};

}  // namespace engine
