#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class ReadOnlyFile;
}

// Finding the first occurrence of a text in a file's bytes, fast and in
// bounded memory. Case-blind searching folds both texts with a lower-casing
// that keeps every length: ASCII A to Z, and the two-byte UTF-8 letters whose
// lower case is also two bytes (Latin-1 Supplement, Latin Extended-A and -B,
// Greek, Cyrillic). Every position of the folded text is the position of the
// same byte in the original.
namespace textsearch {

// Folds in place. The fold of a byte depends only on its neighbours (a
// two-byte letter is a lead byte C2 to DF followed by a continuation byte),
// so any stretch of a text folds the same way as the whole text does.
void foldCase(char* data, size_t size);
QByteArray foldedCopy(QByteArrayView text);

// A search text prepared for searching many buffers: folded when the search
// is case-blind, with the rarest of its bytes picked for a skip search.
class Needle {
public:
    Needle(QByteArrayView text, bool matchCase);

    size_t size() const { return m_text.size(); }
    bool matchCase() const { return m_matchCase; }

    // The offset of the first occurrence in data[0, size) that starts at or
    // after from; -1 when none. When complete is false more bytes follow the
    // data, so an occurrence whose fold depends on the next byte is not
    // decided here (it is found again once that byte is there).
    int64_t findIn(const char* data, size_t size, size_t from, bool complete) const;

private:
    bool matches(const char* data, size_t size, size_t at) const;

    std::string m_text;  // folded when case-blind
    bool m_matchCase;
    bool m_ascii = true;  // every byte below 0x80: a case-blind match folds in place
    size_t m_rareIndex = 0;
    unsigned char m_rare[2] = {0, 0};  // the rare byte in its two cases (equal if caseless)
    // A second rare byte, checked before the whole text is compared.
    size_t m_checkIndex = 0;
    unsigned char m_check[2] = {0, 0};
};

// The offset of the first occurrence of the needle in the file, read from
// its current position in chunks into one buffer reused for every file, or
// -1. Throws FileError when a read fails.
int64_t findFirstInFile(platform::ReadOnlyFile& file, const Needle& needle);

// The same search over bytes in memory, read chunkSize bytes at a time, so
// that tests can put occurrences across many chunk borders with little data.
int64_t findFirstInBytes(QByteArrayView bytes, const Needle& needle, size_t chunkSize);

// Bytes read per pass of a large file: small enough that the buffer stays in
// the processor's cache while the kernel copies into it and the search reads
// it back, which measured faster than 1 MiB.
inline constexpr size_t ChunkSize = size_t{1} << 17;

}  // namespace textsearch
