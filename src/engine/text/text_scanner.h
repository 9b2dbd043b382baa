#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class KeptBuffers;
class ReadOnlyFile;
}  // namespace platform

// Finding the first occurrence of a text in a file's bytes, fast, in bounded
// memory and in time linear in the file's size whatever the text.
// Case-blind searching folds both texts with a lower-casing that keeps every
// length: ASCII A to Z, and the two-byte UTF-8 letters whose lower case is
// also two bytes (Latin-1 Supplement, Latin Extended-A and -B, Greek,
// Cyrillic). Every position of the folded text is the position of the same
// byte in the original. The fold of a byte depends only on its neighbours (a
// two-byte letter is a lead byte C2 to DF followed by a continuation byte),
// so any stretch of a text folds the same way as the whole text does.
namespace textsearch {

// Bytes read per pass of a large file: small enough that the buffer stays in
// the processor's cache while the kernel copies into it and the search reads
// it back, which measured faster than larger reads.
inline constexpr size_t ChunkSize = size_t{1} << 17;

// How much a search compared, for the tests that hold it to a bounded amount
// of work per byte searched.
struct ScanWork {
    uint64_t skipped = 0;   // bytes the skip search looked at
    uint64_t compared = 0;  // bytes compared with the text
};

// A search text prepared for searching many buffers: folded when the search
// is case-blind, with its rarest bytes picked for a skip search. It does not
// change after construction, so one needle can serve several threads at once.
class Needle {
public:
    Needle(QByteArrayView text, bool matchCase);

    size_t size() const { return m_text.size(); }

    // The offset of the first occurrence in data[0, size) that starts at or
    // after from; -1 when none. When complete is false more bytes follow the
    // data, so a case-blind occurrence that ends at the last byte, whose fold
    // may depend on the next byte, is not decided here (it is found again
    // once that byte is there). The byte before from, when there is one,
    // is read as the fold's context. It makes at most two comparisons per
    // byte of the data and its skip search reads each byte at most once;
    // work, when given, adds up both.
    int64_t findIn(const char* data, size_t size, size_t from, bool complete, ScanWork* work = nullptr) const;

private:
    enum class Fold { None, Ascii, TwoByte };

    // One byte of the text as the skip search and the check look for it: the
    // bytes of a file that can stand there (two, or one twice).
    struct Probe {
        size_t index = SIZE_MAX;  // SIZE_MAX: none
        unsigned char bytes[2] = {0, 0};
    };

    // Picks the rarest byte for the skip search and the next rarest for the
    // check.
    void pickProbes(bool matchCase);
    template <typename FoldAt, typename Counter>
    int64_t scan(const unsigned char* data, size_t size, size_t from, size_t last, FoldAt foldAt,
                 Counter& count) const;
    template <typename Counter>
    size_t nextCandidate(const unsigned char* data, size_t from, size_t last, Counter& count) const;

    std::string m_text;  // folded when case-blind
    Fold m_fold;
    // m_border[j]: the length of the longest proper prefix of the text's first
    // j bytes that is also a suffix of them; after a mismatch the compare goes
    // on from there, never looking at a byte of the file again.
    std::vector<size_t> m_border;
    Probe m_rare;   // the rarest byte, for the skip search
    Probe m_check;  // the next rarest, checked before the compare
};

// The read buffer of one file search at a time, reused from file to file; a
// thread that searches files keeps its own. It holds the chunk read and the
// end of the previous one: about ChunkSize bytes, more only for a text longer
// than a chunk.
class ChunkBuffer {
public:
    explicit ChunkBuffer(size_t chunkSize = ChunkSize);

    size_t chunkSize() const { return m_chunkSize; }

    // Room for a carry of up to carry bytes before a read of readSize bytes;
    // returns where the read goes, aligned for the kernel's copy.
    char* prepare(size_t carry, size_t readSize);

private:
    // A block of the usual size goes back to the process's kept blocks, for
    // the next search; a larger one, for a long text, to the system.
    struct Release {
        platform::KeptBuffers* keptIn;
        void operator()(char* p) const;
    };
    std::unique_ptr<char, Release> m_data{nullptr, Release{nullptr}};
    size_t m_size = 0;
    size_t m_chunkSize;
};

// How the search of one file ended.
struct FileResult {
    enum Outcome { Found, NotFound, Stopped };
    Outcome outcome = NotFound;
    int64_t offset = -1;  // of the first occurrence, when found

    bool operator==(const FileResult&) const = default;
};

// Called between two chunks of a file; returning false ends the search of
// the file at once with Stopped. It lets a caller keep its window answering,
// or give up, inside a file of any size.
using BetweenChunks = std::function<bool()>;

// The first occurrence of the needle in the file, read from its current
// position in chunks into the buffer. Throws FileError when a read fails.
FileResult findFirstInFile(platform::ReadOnlyFile& file, const Needle& needle, ChunkBuffer& buffer,
                           const BetweenChunks& betweenChunks = {});

// The first occurrence that begins in [start, end) of the file, read at
// positions (the file's current position does not move), so that several
// threads may search parts of one file at once: the first part with an
// occurrence or a failing read holds what a search from the start meets
// first. It reads the same chunks as that search, whole; start and end are
// whole chunks, and the text shorter than one (searchableInParts). The file
// ends at its length at opening.
bool searchableInParts(const Needle& needle, const ChunkBuffer& buffer);
FileResult findFirstInRange(platform::ReadOnlyFile& file, int64_t start, int64_t end, const Needle& needle,
                            ChunkBuffer& buffer, const BetweenChunks& betweenChunks = {});

// The same search over bytes in memory, copied into the buffer a chunk at a
// time as a file's would be read, so that tests can put occurrences across
// many chunk borders with little data.
FileResult findFirstInBytes(QByteArrayView bytes, const Needle& needle, ChunkBuffer& buffer,
                            const BetweenChunks& betweenChunks = {});

}  // namespace textsearch
