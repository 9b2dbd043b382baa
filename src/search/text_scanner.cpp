#include "search/text_scanner.h"

#include "platform/file_access.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textsearch {

namespace {

// Lower case of the two-byte code points U+0080 to U+07FF, where it is a
// two-byte code point too and the letter lies in the blocks we fold;
// otherwise the code point itself.
struct TwoByteFold {
    std::array<char16_t, 0x800> lower{};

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
    }
};

const TwoByteFold& twoByteFold()
{
    static const TwoByteFold table;
    return table;
}

inline bool isLead2(unsigned char c)
{
    return c >= 0xC2 && c <= 0xDF;
}
inline bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// How often a byte turns up in the files people search (text, code, logs,
// and some binaries), on a rough scale of 0 to 255. Only the order matters:
// the skip search looks for the needle's rarest byte.
std::array<unsigned char, 256> makeFrequencies()
{
    std::array<unsigned char, 256> f{};
    for (int c = 0; c < 256; ++c)
        f[c] = c >= 0x80 ? 60 : 30;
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

// The first position of either byte in data[0, size), or size.
size_t findEither(const unsigned char* data, size_t size, unsigned char a, unsigned char b)
{
    if (a == b) {
        const void* hit = std::memchr(data, a, size);
        return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - data) : size;
    }
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    for (; i + 64 <= size; i += 64) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 32));
        const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 48));
        const __m128i m0 = _mm_or_si128(_mm_cmpeq_epi8(x0, va), _mm_cmpeq_epi8(x0, vb));
        const __m128i m1 = _mm_or_si128(_mm_cmpeq_epi8(x1, va), _mm_cmpeq_epi8(x1, vb));
        const __m128i m2 = _mm_or_si128(_mm_cmpeq_epi8(x2, va), _mm_cmpeq_epi8(x2, vb));
        const __m128i m3 = _mm_or_si128(_mm_cmpeq_epi8(x3, va), _mm_cmpeq_epi8(x3, vb));
        const __m128i any = _mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3));
        if (_mm_movemask_epi8(any) == 0)
            continue;
        const __m128i parts[4] = {m0, m1, m2, m3};
        for (int k = 0; k < 4; ++k) {
            const int mask = _mm_movemask_epi8(parts[k]);
            if (mask)
                return i + static_cast<size_t>(k * 16 + __builtin_ctz(static_cast<unsigned>(mask)));
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == a || data[i] == b)
            return i;
    }
    return size;
}

}  // namespace

void foldCase(char* data, size_t size)
{
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    const auto& table = twoByteFold().lower;
    size_t i = 0;
    while (i < size) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                bytes[i] = static_cast<unsigned char>(c + 32);
            ++i;
        } else if (isLead2(c) && i + 1 < size && isContinuation(bytes[i + 1])) {
            const char16_t cp = static_cast<char16_t>(((c & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            const char16_t lc = table[cp];
            if (lc != cp) {
                bytes[i] = static_cast<unsigned char>(0xC0 | (lc >> 6));
                bytes[i + 1] = static_cast<unsigned char>(0x80 | (lc & 0x3F));
            }
            i += 2;
        } else {
            ++i;
        }
    }
}

QByteArray foldedCopy(QByteArrayView text)
{
    QByteArray copy(text.data(), text.size());
    foldCase(copy.data(), static_cast<size_t>(copy.size()));
    return copy;
}

Needle::Needle(QByteArrayView text, bool matchCase)
    : m_text(text.data(), static_cast<size_t>(text.size())), m_matchCase(matchCase)
{
    if (!matchCase)
        foldCase(m_text.data(), m_text.size());
    for (const char c : m_text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            m_ascii = false;
    }
    const auto& freq = frequencies();
    // How often a byte of the text turns up in a file, counted in both cases
    // for a case-blind ASCII letter. Bytes of a two-byte letter have several
    // originals, so a case-blind search skips on ASCII bytes only.
    struct Choice {
        int score = 1 << 30;
        size_t index = SIZE_MAX;
        unsigned char bytes[2] = {0, 0};
    };
    auto choiceAt = [&](size_t i) {
        Choice choice;
        const auto c = static_cast<unsigned char>(m_text[i]);
        if (!matchCase && c >= 0x80)
            return choice;
        unsigned char other = c;
        choice.score = freq[c];
        if (!matchCase && c >= 'a' && c <= 'z') {
            other = static_cast<unsigned char>(c - 32);
            choice.score += freq[other];
        }
        choice.index = i;
        choice.bytes[0] = c;
        choice.bytes[1] = other;
        return choice;
    };
    Choice rarest, second;
    for (size_t i = 0; i < m_text.size(); ++i) {
        const Choice choice = choiceAt(i);
        if (choice.score < rarest.score) {
            second = rarest;
            rarest = choice;
        } else if (choice.score < second.score) {
            second = choice;
        }
    }
    // Case-blind and nothing but two-byte letters: every position is a
    // candidate, checked by matches().
    m_rareIndex = rarest.index;
    std::copy(std::begin(rarest.bytes), std::end(rarest.bytes), m_rare);
    // Without a second byte the check repeats the first, which always holds.
    const Choice& check = second.index != SIZE_MAX ? second : rarest;
    m_checkIndex = check.index;
    std::copy(std::begin(check.bytes), std::end(check.bytes), m_check);
}

bool Needle::matches(const char* data, size_t size, size_t at) const
{
    const size_t m = m_text.size();
    if (m_matchCase)
        return std::memcmp(data + at, m_text.data(), m) == 0;
    if (m_ascii) {
        // Folding turns no other byte into ASCII, so an ASCII text matches
        // where the bytes, with A to Z lowered, are the text's.
        const auto* bytes = reinterpret_cast<const unsigned char*>(data + at);
        for (size_t i = 0; i < m; ++i) {
            const unsigned char c = bytes[i];
            if (static_cast<char>(c - 'A' < 26u ? c + 32 : c) != m_text[i])
                return false;
        }
        return true;
    }
    // Fold the candidate with one byte of context on either side: a
    // two-byte letter may straddle either end.
    const size_t begin = at > 0 ? at - 1 : at;
    const size_t end = std::min(size, at + m + 1);
    char local[256];
    std::string heap;
    char* window = local;
    if (end - begin > sizeof local) {
        heap.assign(data + begin, end - begin);
        window = heap.data();
    } else {
        std::memcpy(local, data + begin, end - begin);
    }
    foldCase(window, end - begin);
    return std::memcmp(window + (at - begin), m_text.data(), m) == 0;
}

int64_t Needle::findIn(const char* data, size_t size, size_t from, bool complete) const
{
    const size_t m = m_text.size();
    if (m == 0 || size < m)
        return -1;
    // The last start whose occurrence can be decided with the bytes here: a
    // case-blind match's last byte may pair with the byte after it.
    size_t last = size - m;
    if (!m_matchCase && !complete) {
        if (last == 0)
            return -1;
        --last;
    }
    if (from > last)
        return -1;

    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (m_rareIndex == SIZE_MAX) {
        for (size_t p = from; p <= last; ++p) {
            if (matches(data, size, p))
                return static_cast<int64_t>(p);
        }
        return -1;
    }

    const size_t k = m_rareIndex;
    size_t q = from + k;
    const size_t qEnd = last + k + 1;
    while (q < qEnd) {
        const size_t hit = findEither(bytes + q, qEnd - q, m_rare[0], m_rare[1]);
        if (hit == qEnd - q)
            return -1;
        q += hit;
        const size_t p = q - k;
        const unsigned char check = bytes[p + m_checkIndex];
        if ((check == m_check[0] || check == m_check[1]) && matches(data, size, p))
            return static_cast<int64_t>(p);
        ++q;
    }
    return -1;
}

namespace {

// The read buffer: the carry of the previous chunk stands just before the
// place each read goes to, and that place is aligned for the kernel's copy,
// which is markedly slower into an unaligned buffer.
class ChunkBuffer {
public:
    static constexpr size_t Alignment = 64;

    // Room for a carry of up to carry bytes and a chunk of chunkSize.
    void reserve(size_t carry, size_t chunkSize)
    {
        m_head = (carry + Alignment - 1) / Alignment * Alignment;
        const size_t wanted = m_head + chunkSize;
        if (wanted > m_size) {
            m_data.reset(static_cast<char*>(std::aligned_alloc(4096, (wanted + 4095) / 4096 * 4096)));
            if (!m_data)
                throw std::bad_alloc();
            m_size = wanted;
        }
    }
    // Where each read goes; the carry is put in the head before it.
    char* readPosition() const { return m_data.get() + m_head; }

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> m_data;
    size_t m_size = 0;
    size_t m_head = 0;
};

// The chunked search behind findFirstInFile: read(data, size) delivers up to
// size bytes, fewer only at the end; knownSize is the length as far as it is
// known, so that the end needs no extra read.
template <typename Read>
int64_t findFirstInChunks(Read read, int64_t knownSize, const Needle& needle, size_t chunkSize,
                          ChunkBuffer& buffer)
{
    const size_t m = needle.size();
    if (m == 0)
        return -1;
    // A chunk plus the carry of the previous one.
    const size_t keep = m + 1;
    buffer.reserve(keep, chunkSize);
    char* const readPosition = buffer.readPosition();

    int64_t base = 0;  // the offset of the first byte searched
    size_t carried = 0;
    size_t from = 0;
    for (;;) {
        const size_t got = read(readPosition, chunkSize);
        const char* text = readPosition - carried;
        const size_t valid = carried + got;
        // The end: a short read, or as many bytes as the file had when it
        // was opened (no extra read for the common small file).
        const bool end = got < chunkSize || base + static_cast<int64_t>(valid) >= knownSize;
        const int64_t hit = needle.findIn(text, valid, from, end);
        if (hit >= 0)
            return base + hit;
        if (end)
            return -1;
        // Carry the tail, so an occurrence across the border is seen whole,
        // and one byte before it for the fold's context. Only a full carry
        // has its first start decided already; a shorter one (a chunk
        // smaller than the text) is all still to search.
        const size_t tail = std::min(valid, keep);
        std::memmove(readPosition - tail, text + valid - tail, tail);
        base += static_cast<int64_t>(valid - tail);
        carried = tail;
        from = tail == keep ? 1 : 0;
    }
}

}  // namespace

int64_t findFirstInFile(platform::ReadOnlyFile& file, const Needle& needle)
{
    // One buffer for every file.
    static ChunkBuffer buffer;
    return findFirstInChunks([&file](char* data, size_t size) { return file.read(data, size); }, file.size(),
                             needle, ChunkSize, buffer);
}

int64_t findFirstInBytes(QByteArrayView bytes, const Needle& needle, size_t chunkSize)
{
    ChunkBuffer buffer;
    size_t position = 0;
    const size_t size = static_cast<size_t>(bytes.size());
    const auto read = [&](char* data, size_t wanted) {
        const size_t n = std::min(wanted, size - position);
        if (n > 0)
            std::memcpy(data, bytes.data() + position, n);
        position += n;
        return n;
    };
    return findFirstInChunks(read, static_cast<int64_t>(size), needle, std::max<size_t>(chunkSize, 1),
                             buffer);
}

}  // namespace textsearch
