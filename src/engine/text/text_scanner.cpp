#include "engine/text/text_scanner.h"

#include "platform/drive/ascii.h"
#include "platform/drive/file_access.h"
#include "platform/drive/kept_buffers.h"
#include "platform/drive/utf8.h"

#include <QChar>

#include <algorithm>
#include <stdexcept>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textsearch {

namespace {

namespace utf8 = platform::utf8;
using platform::LowerAscii;

// Up to two distinct bytes; more than two makes the set useless to a skip
// search, which looks for two bytes at once.
struct TwoBytes {
    std::array<unsigned char, 2> bytes{};
    int count = 0;  // 3: more than two

    void add(unsigned char b)
    {
        for (int i = 0; i < std::min(count, 2); ++i) {
            if (bytes[i] == b)
                return;
        }
        if (count < 2)
            bytes[count] = b;
        count = std::min(count + 1, 3);
    }
};

// The case folding of two-byte letters, U+0080 to U+07FF: the lower case
// where it is a two-byte letter too and the letter lies in the blocks we
// fold, otherwise the code point itself. And, for each folded letter, the
// lead and continuation bytes of the letters that fold to it, which the skip
// search looks for in a file.
struct TwoByteFold {
    std::array<char16_t, 0x800> lower{};
    std::array<TwoBytes, 0x800> leadsFoldingTo{};
    std::array<TwoBytes, 0x800> continuationsFoldingTo{};

    TwoByteFold()
    {
        for (char32_t cp = 0; cp < 0x800; ++cp) {
            lower[cp] = static_cast<char16_t>(cp);
            const bool folded = (cp >= 0x80 && cp <= 0x24F) || (cp >= 0x370 && cp <= 0x4FF);
            if (!folded)
                continue;
            const char32_t lc = QChar::toLower(cp);
            if (lc >= 0x80 && lc < 0x800)
                lower[cp] = static_cast<char16_t>(lc);
        }
        for (char16_t cp = 0x80; cp < 0x800; ++cp) {
            leadsFoldingTo[lower[cp]].add(utf8::twoByteLead(cp));
            continuationsFoldingTo[lower[cp]].add(utf8::twoByteContinuation(cp));
        }
    }
};

const TwoByteFold& twoByteFold()
{
    static const TwoByteFold table;
    return table;
}

// The folded byte at i, which depends only on its neighbours: a two-byte
// letter is a lead byte C2 to DF followed by a continuation byte, and no
// byte can be both. Without a byte after a lead byte the lead stands alone.
struct FoldedByte {
    const char16_t* lower = twoByteFold().lower.data();

    unsigned char operator()(const unsigned char* data, size_t size, size_t i) const
    {
        const unsigned char c = data[i];
        if (c < 0x80)
            return LowerAscii[c];
        if (utf8::isTwoByteLead(c)) {
            if (i + 1 < size && utf8::isContinuation(data[i + 1]))
                return utf8::twoByteLead(lower[utf8::twoByteCodePoint(c, data[i + 1])]);
            return c;
        }
        if (i > 0 && utf8::isContinuation(c) && utf8::isTwoByteLead(data[i - 1]))
            return utf8::twoByteContinuation(lower[utf8::twoByteCodePoint(data[i - 1], c)]);
        return c;
    }
};

// An ASCII text matches where the bytes, with A to Z lowered, are the text's:
// folding turns no other byte into ASCII.
struct AsciiFoldedByte {
    unsigned char operator()(const unsigned char* data, size_t, size_t i) const
    {
        return LowerAscii[data[i]];
    }
};

struct SameByte {
    unsigned char operator()(const unsigned char* data, size_t, size_t i) const { return data[i]; }
};

// How often a byte turns up in the files people search (text, code, logs,
// and some binaries), on a rough scale of 0 to 255. Only the order matters:
// the skip search looks for the text's rarest byte.
std::array<unsigned char, 256> makeFrequencies()
{
    std::array<unsigned char, 256> f{};
    for (int c = 0; c < 0x80; ++c)
        f[c] = 30;
    // Beyond ASCII: a continuation byte is spread over 64 values; lead bytes
    // are fewer, and those of Latin-1 letters, Greek and Cyrillic come up in
    // almost every word of such a text.
    for (int c = 0x80; c < 0x100; ++c)
        f[c] = 60;
    for (int c = 0x80; c <= 0xBF; ++c)
        f[c] = 50;
    for (int c = 0xC2; c <= 0xDF; ++c)
        f[c] = 90;
    for (const int c : {0xC3, 0xCE, 0xCF, 0xD0, 0xD1, 0xE2, 0xFF})
        f[c] = 130;
    const char* letters = "etaoinsrhldcumfpgwybvkxjqz";
    for (int i = 0; letters[i]; ++i) {
        const unsigned char lower = static_cast<unsigned char>(letters[i]);
        f[lower] = static_cast<unsigned char>(230 - i * 5);
        f[lower - 32] = static_cast<unsigned char>(150 - i * 4);
    }
    for (char c = '0'; c <= '9'; ++c)
        f[static_cast<unsigned char>(c)] = c <= '2' ? 125 : 105;
    f[' '] = 255;
    f['\n'] = 200;
    f['\r'] = 120;
    f['\t'] = 110;
    f[0] = 150;
    for (unsigned char c : {'.', ',', '(', ')', ';', '_', '='})
        f[c] = 140;
    // Code and logs are full of these ("->", dates, paths).
    for (unsigned char c : {'-', '/', ':'})
        f[c] = 160;
    for (unsigned char c : {'*', '"', '\'', '{', '}', '[', ']', '>', '<', '#', '+', '&'})
        f[c] = 100;
    return f;
}

const std::array<unsigned char, 256>& frequencies()
{
    static const std::array<unsigned char, 256> table = makeFrequencies();
    return table;
}

// One bit for each of the 64 bytes at p that equals a or b, the first byte
// in the lowest bit.
inline uint64_t eitherMask64(const unsigned char* p, unsigned char a, unsigned char b)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    const auto either = [&](int k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        return _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb));
    };
    const __m128i m0 = either(0), m1 = either(1), m2 = either(2), m3 = either(3);
    // Most blocks hold neither byte: one test for all four parts.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0)
        return 0;
    const auto bits = [](__m128i m) { return uint64_t(static_cast<unsigned>(_mm_movemask_epi8(m))); };
    return bits(m0) | bits(m1) << 16 | bits(m2) << 32 | bits(m3) << 48;
#else
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= uint64_t(p[i] == a || p[i] == b) << i;
    return mask;
#endif
}

// The first position of either byte in data[0, size), or size.
size_t findEither(const unsigned char* data, size_t size, unsigned char a, unsigned char b)
{
    if (a == b) {
        const void* hit = std::memchr(data, a, size);
        return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - data) : size;
    }
    size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        const uint64_t mask = eitherMask64(data + i, a, b);
        if (mask != 0)
            return i + static_cast<size_t>(__builtin_ctzll(mask));
    }
    for (; i < size; ++i) {
        if (data[i] == a || data[i] == b)
            return i;
    }
    return size;
}

struct NoCount {
    void skipped(size_t) {}
    void compared(size_t) {}
};

struct Count {
    ScanWork& work;
    void skipped(size_t n) { work.skipped += n; }
    void compared(size_t n) { work.compared += n; }
};

}  // namespace

namespace {

// The text as a file's bytes fold, a byte at a time, from the text as typed.
void foldInPlace(std::string& text)
{
    const std::string original = text;
    const FoldedByte fold;
    for (size_t i = 0; i < text.size(); ++i)
        text[i] =
            static_cast<char>(fold(reinterpret_cast<const unsigned char*>(original.data()), text.size(), i));
}

// border[j]: the length of the longest proper prefix of the text's first j
// bytes that is also a suffix of them.
std::vector<size_t> borderTable(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t m = text.size();
    std::vector<size_t> border(m + 1, 0);
    for (size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && bytes[i] != bytes[k])
            k = border[k];
        if (bytes[i] == bytes[k])
            ++k;
        border[i + 1] = k;
    }
    return border;
}

// The bytes of a file that can stand at position i of an occurrence.
// Case-blind, an ASCII letter has two; a byte of a two-byte letter those of
// the letters that fold to it; a continuation byte at the start, or a lead
// byte at the end, may belong to a letter that the occurrence cuts, so those
// are not looked for.
TwoBytes candidatesAt(const unsigned char* bytes, size_t m, size_t i, bool matchCase)
{
    const auto& table = twoByteFold();
    TwoBytes set;
    const unsigned char c = bytes[i];
    if (matchCase || (c < 0x80 && !(c >= 'a' && c <= 'z'))) {
        set.add(c);
    } else if (c < 0x80) {
        set.add(c);
        set.add(static_cast<unsigned char>(c - ('a' - 'A')));
    } else if (utf8::isTwoByteLead(c) && i + 1 < m && utf8::isContinuation(bytes[i + 1])) {
        set = table.leadsFoldingTo[utf8::twoByteCodePoint(c, bytes[i + 1])];
    } else if (utf8::isContinuation(c) && i > 0 && utf8::isTwoByteLead(bytes[i - 1])) {
        set = table.continuationsFoldingTo[utf8::twoByteCodePoint(bytes[i - 1], c)];
    } else if (!(utf8::isContinuation(c) && i == 0) && !(utf8::isTwoByteLead(c) && i + 1 == m)) {
        set.add(c);
    }
    return set;
}

}  // namespace

Needle::Needle(QByteArrayView text, bool matchCase)
    : m_text(text.data(), static_cast<size_t>(text.size())), m_fold(Fold::None)
{
    if (!matchCase) {
        const bool ascii = std::all_of(m_text.begin(), m_text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        m_fold = ascii ? Fold::Ascii : Fold::TwoByte;
        foldInPlace(m_text);
    }
    m_border = borderTable(m_text);
    pickProbes(matchCase);
}

void Needle::pickProbes(bool matchCase)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_text.data());
    const size_t m = m_text.size();
    const auto& freq = frequencies();
    int rareScore = 1 << 30;
    int checkScore = 1 << 30;
    for (size_t i = 0; i < m; ++i) {
        const TwoBytes set = candidatesAt(bytes, m, i, matchCase);
        if (set.count < 1 || set.count > 2)
            continue;
        Probe probe;
        probe.index = i;
        probe.bytes[0] = set.bytes[0];
        probe.bytes[1] = set.bytes[set.count - 1];
        const int score = freq[probe.bytes[0]] + (set.count == 2 ? freq[probe.bytes[1]] : 0);
        if (score < rareScore) {
            m_check = m_rare;
            checkScore = rareScore;
            m_rare = probe;
            rareScore = score;
        } else if (score < checkScore) {
            m_check = probe;
            checkScore = score;
        }
    }
    // Without a second byte the check repeats the first, which always holds.
    if (m_check.index == SIZE_MAX)
        m_check = m_rare;
}

template <typename Counter>
size_t Needle::nextCandidate(const unsigned char* data, size_t from, size_t last, Counter& count) const
{
    const size_t k = m_rare.index;
    size_t q = from + k;
    const size_t end = last + k + 1;
    while (q < end) {
        const size_t hit = findEither(data + q, end - q, m_rare.bytes[0], m_rare.bytes[1]);
        if (hit == end - q) {
            count.skipped(hit);
            return SIZE_MAX;
        }
        count.skipped(hit + 1);
        q += hit;
        const size_t p = q - k;
        const unsigned char check = data[p + m_check.index];
        if (check == m_check.bytes[0] || check == m_check.bytes[1])
            return p;
        ++q;
    }
    return SIZE_MAX;
}

// Compares from a start p, byte after byte, where j bytes agree already.
// After a mismatch the text's border tells how far the start moves on and
// how many bytes still agree there, so the file's bytes are never read
// twice; with no bytes agreeing, the skip search finds the next start.
template <typename FoldAt, typename Counter>
int64_t Needle::scan(const unsigned char* data, size_t size, size_t from, size_t last, FoldAt foldAt,
                     Counter& count) const
{
    const auto* text = reinterpret_cast<const unsigned char*>(m_text.data());
    const size_t m = m_text.size();
    const bool skip = m_rare.index != SIZE_MAX;
    size_t p = from;
    size_t j = 0;
    for (;;) {
        if (j == 0 && skip) {
            p = nextCandidate(data, p, last, count);
            if (p == SIZE_MAX)
                return -1;
        }
        const size_t agreed = j;
        while (j < m && foldAt(data, size, p + j) == text[j])
            ++j;
        count.compared(j - agreed + (j < m ? 1 : 0));
        if (j == m)
            return static_cast<int64_t>(p);
        if (j == 0) {
            ++p;
        } else {
            const size_t border = m_border[j];
            p += j - border;
            j = border;
        }
        if (p > last)
            return -1;
    }
}

int64_t Needle::findIn(const char* data, size_t size, size_t from, bool complete, ScanWork* work) const
{
    const size_t m = m_text.size();
    if (m == 0 || size < m)
        return -1;
    // The last start whose occurrence can be decided with the bytes here: a
    // case-blind match's last byte may pair with the byte after it.
    size_t last = size - m;
    if (m_fold != Fold::None && !complete) {
        if (last == 0)
            return -1;
        --last;
    }
    if (from > last)
        return -1;

    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const auto run = [&](auto& count) -> int64_t {
        switch (m_fold) {
            case Fold::None:
                return scan(bytes, size, from, last, SameByte{}, count);
            case Fold::Ascii:
                return scan(bytes, size, from, last, AsciiFoldedByte{}, count);
            case Fold::TwoByte:
                return scan(bytes, size, from, last, FoldedByte{}, count);
        }
        return -1;
    };
    if (work) {
        Count count{*work};
        return run(count);
    }
    NoCount count;
    return run(count);
}

void ChunkBuffer::Release::operator()(char* p) const
{
    if (keptIn)
        platform::KeptBuffers::GiveBack{keptIn}(p);
    else
        std::free(p);
}

ChunkBuffer::ChunkBuffer(size_t chunkSize) : m_chunkSize(std::max<size_t>(chunkSize, 1)) {}

char* ChunkBuffer::prepare(size_t carry, size_t readSize)
{
    // The carry of the previous chunk stands just before the place each read
    // goes to, and that place is aligned for the kernel's copy, which is
    // markedly slower into an unaligned buffer.
    constexpr size_t Alignment = 64;
    constexpr size_t Page = 4096;
    const size_t head = (carry + Alignment - 1) / Alignment * Alignment;
    const size_t wanted = head + readSize;
    if (wanted > m_size) {
        m_data.reset();
        m_size = 0;
        // The usual block: a chunk, and a page for the carry of any text
        // shorter than that.
        platform::KeptBuffers& usual = platform::keptBuffersOf(m_chunkSize + Page, Page);
        if (wanted <= usual.size()) {
            m_data = std::unique_ptr<char, Release>(usual.take().release(), Release{&usual});
            m_size = usual.size();
        } else {
            const size_t rounded = (wanted + Page - 1) / Page * Page;
            m_data = std::unique_ptr<char, Release>(static_cast<char*>(std::aligned_alloc(Page, rounded)),
                                                    Release{nullptr});
            if (!m_data)
                throw std::bad_alloc();
            m_size = rounded;
        }
    }
    return m_data.get() + head;
}

namespace {

// The chunked search behind findFirstInFile: read(data, size) delivers up to
// size bytes, fewer only at the end; knownSize is the length as far as it is
// known, so that the end needs no extra read.
// A search may begin further in, at start, with the byte before it given
// as context (context, when it is not negative).
template <typename Read>
FileResult findFirstInChunks(Read read, int64_t knownSize, const Needle& needle, ChunkBuffer& buffer,
                             const BetweenChunks& betweenChunks, int64_t start = 0, int context = -1)
{
    const size_t m = needle.size();
    if (m == 0)
        return {};
    // The end of each chunk is carried in front of the next, so that an
    // occurrence across the border is seen whole: the text's length, and one
    // byte before it for the fold's context. A read is never shorter than
    // the carry, so each byte is searched at most twice whatever the text.
    const size_t keep = m + 1;
    const size_t readSize = std::max(buffer.chunkSize(), keep);
    char* const readPosition = buffer.prepare(keep, readSize);

    int64_t base = start;  // the offset of the first byte searched
    size_t carried = 0;
    size_t from = 0;
    if (context >= 0) {
        readPosition[-1] = static_cast<char>(context);
        base = start - 1;
        carried = 1;
        from = 1;
    }
    for (;;) {
        const size_t got = read(readPosition, readSize);
        const char* text = readPosition - carried;
        const size_t valid = carried + got;
        // The end: a short read, or as many bytes as the file had when it
        // was opened (no extra read for the common small file).
        const bool end = got < readSize || base + static_cast<int64_t>(valid) >= knownSize;
        const int64_t hit = needle.findIn(text, valid, from, end);
        if (hit >= 0)
            return {FileResult::Found, base + hit};
        if (end)
            return {};
        // A full read, so at least keep bytes are there. The first start in
        // the carry was decided already; the byte before it is context.
        std::memmove(readPosition - keep, text + valid - keep, keep);
        base += static_cast<int64_t>(valid - keep);
        carried = keep;
        from = 1;
        if (betweenChunks && !betweenChunks())
            return {FileResult::Stopped, -1};
    }
}

}  // namespace

FileResult findFirstInFile(platform::ReadOnlyFile& file, const Needle& needle, ChunkBuffer& buffer,
                           const BetweenChunks& betweenChunks)
{
    return findFirstInChunks([&file](char* data, size_t size) { return file.read(data, size); }, file.size(),
                             needle, buffer, betweenChunks);
}

bool searchableInParts(const Needle& needle, const ChunkBuffer& buffer)
{
    return needle.size() > 0 && needle.size() + 1 <= buffer.chunkSize();
}

FileResult findFirstInRange(platform::ReadOnlyFile& file, int64_t start, int64_t end, const Needle& needle,
                            ChunkBuffer& buffer, const BetweenChunks& betweenChunks)
{
    const auto chunk = static_cast<int64_t>(buffer.chunkSize());
    if (!searchableInParts(needle, buffer) || start % chunk != 0 || end % chunk != 0)
        throw std::invalid_argument("findFirstInRange: a range of whole chunks, for a text shorter than one");
    // Read as a search from the start reads: the same chunks, each whole,
    // so that a failing read fails where it would fail there. The byte
    // before the range is the fold's context; the chunk after it holds the
    // end of an occurrence that begins in it and crosses its end.
    const int64_t last = std::min(file.size(), end + chunk);
    if (last <= start)
        return {};
    int context = -1;
    if (start > 0) {
        unsigned char byte = 0;
        if (file.readAt(&byte, 1, start - 1) != 1)
            return {};
        context = byte;
    }
    int64_t position = start;
    const auto read = [&](char* data, size_t wanted) {
        const int64_t left = last - position;
        if (left <= 0)
            return size_t{0};
        const size_t got = file.readAt(data, std::min(wanted, static_cast<size_t>(left)), position);
        position += static_cast<int64_t>(got);
        return got;
    };
    const FileResult found = findFirstInChunks(read, last, needle, buffer, betweenChunks, start, context);
    // One that begins at the end or later is the next range's.
    if (found.outcome == FileResult::Found && found.offset >= end)
        return {};
    return found;
}

FileResult findFirstInBytes(QByteArrayView bytes, const Needle& needle, ChunkBuffer& buffer,
                            const BetweenChunks& betweenChunks)
{
    size_t position = 0;
    const size_t size = static_cast<size_t>(bytes.size());
    const auto read = [&](char* data, size_t wanted) {
        const size_t n = std::min(wanted, size - position);
        if (n > 0)
            std::memcpy(data, bytes.data() + position, n);
        position += n;
        return n;
    };
    return findFirstInChunks(read, static_cast<int64_t>(size), needle, buffer, betweenChunks);
}

}  // namespace textsearch
