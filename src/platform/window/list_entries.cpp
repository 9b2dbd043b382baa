#include "platform/window/list_entries.h"

#include <QLatin1StringView>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Bytes per block: half a megabyte, so that blocks come seldom and little of
// the last one is ever left unused.
constexpr size_t BlockBytes = size_t{1} << 19;
constexpr unsigned PositionShift = 32;

// Makes the pages of new memory ready for writing in one call: touched one
// at a time, each page is a fault of its own, and with the workers' threads
// on the other processors every fault costs the window's thread a flush of
// their translation caches too. Where the system cannot, the pages come as
// they are touched.
void prepareForWriting(void* memory, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace

QString ListEntries::at(int index) const
{
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    const Stored& prefix = m_prefixes[entry.prefix];
    QString text;
    text.reserve(qsizetype{prefix.length} + entry.length);
    appendStored(text, prefix.position, prefix.length, prefix.wide);
    appendStored(text, entry.position, entry.length, entry.wide);
    return text;
}

FoundName ListEntries::foundNameAt(int index) const
{
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    if (!entry.hasInode)
        return {};
    ino_t inode;
    const char* at = m_blocks[entry.position >> PositionShift].get() + (entry.position & 0xFFFFFFFFu);
    std::memcpy(&inode, at - sizeof inode, sizeof inode);
    return {{m_prefixDevices[entry.prefix], inode}, entry.isLink != 0};
}

void ListEntries::appendStored(QString& to, uint64_t position, uint32_t length, bool wide) const
{
    const char* at = m_blocks[position >> PositionShift].get() + (position & 0xFFFFFFFFu);
    if (wide)
        to.append(QStringView(reinterpret_cast<const char16_t*>(at), length));
    else
        to.append(QLatin1StringView(at, length));
}

bool ListEntries::storedEquals(const Stored& stored, QStringView text) const
{
    if (stored.length != static_cast<size_t>(text.size()))
        return false;
    const char* at = m_blocks[stored.position >> PositionShift].get() + (stored.position & 0xFFFFFFFFu);
    if (stored.wide)
        return QStringView(reinterpret_cast<const char16_t*>(at), stored.length) == text;
    return QLatin1StringView(at, stored.length) == text;
}

void ListEntries::append(QStringView text)
{
    const qsizetype split = text.lastIndexOf(u'\\') + 1;
    appendSplit(text.left(split), text.mid(split));
}

void ListEntries::append(QStringView directory, QStringView name)
{
    if (directory.endsWith(u'\\') && !name.contains(u'\\')) {
        appendSplit(directory, name);
        return;
    }
    QString text;
    text.reserve(directory.size() + name.size());
    text.append(directory);
    text.append(name);
    append(text);
}

void ListEntries::append(const QString& directory, QStringView name, const FoundName& found)
{
    appendInRun(directory, name, found);
}

void ListEntries::append(const QString& directory, QLatin1StringView name, const FoundName& found)
{
    appendInRun(directory, name, found);
}

template <typename Name>
void ListEntries::appendInRun(const QString& directory, Name name, const FoundName& found)
{
    if (!directory.endsWith(u'\\') || name.contains(u'\\')) {
        append(QStringView(directory), name.toString());
        return;
    }
    usePrefix(directory, &directory, found.identity.device);
    appendEntry(store(name, found.identity.inode), found.isLink);
}

void ListEntries::appendSplit(QStringView prefix, QStringView restText)
{
    usePrefix(prefix, nullptr);
    appendEntry(store(restText));
}

void ListEntries::usePrefix(QStringView prefix, const QString* owner, dev_t device)
{
    const bool sameDevice = !m_prefixDevices.empty() && m_prefixDevices.back() == device;
    // The very text the last prefix came from: held since, so unchanged.
    if (owner && sameDevice && m_lastPrefix.isSharedWith(*owner) &&
        m_lastPrefix.constData() == owner->constData() && m_lastPrefix.size() == owner->size())
        return;
    if (!sameDevice || !storedEquals(m_prefixes.back(), prefix)) {
        m_prefixes.push_back(store(prefix));
        m_prefixDevices.push_back(device);
    }
    m_lastPrefix = owner ? *owner : QString();
}

void ListEntries::appendEntry(const Stored& rest, bool isLink)
{
    if (m_entries.size() == m_entries.capacity()) {
        // Grown by hand, so that the new table's pages are ready before the
        // entries are moved into it (and a little more, for those to come;
        // the rest comes as it is written, not all at once).
        std::vector<Entry> grown;
        grown.reserve(std::max<size_t>(1024, m_entries.capacity() * 2));
        prepareForWriting(grown.data(), std::min(grown.capacity(), m_entries.size() + 16384) * sizeof(Entry));
        grown.assign(m_entries.begin(), m_entries.end());
        m_entries.swap(grown);
    }
    m_entries.push_back({static_cast<uint32_t>(m_prefixes.size() - 1), rest.length, rest.hasInode, isLink,
                         rest.wide, rest.position});
}

char* ListEntries::makeRoom(size_t bytes, bool wide, uint64_t& position)
{
    // UTF-16 text at an even byte, where its characters can be read in place.
    size_t at = wide ? (m_used + 1) & ~size_t{1} : m_used;
    if (m_blocks.empty() || at + bytes > m_blockSizes.back()) {
        // A text longer than a block has one of its own.
        const size_t size = std::max(BlockBytes, bytes);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        prepareForWriting(m_blocks.back().get(), size);
        m_blockSizes.push_back(size);
        at = 0;
    }
    m_used = at + bytes;
    position = (uint64_t{m_blocks.size() - 1} << PositionShift) | at;
    return m_blocks.back().get() + at;
}

ListEntries::Stored ListEntries::store(QStringView text, ino_t inode)
{
    const bool wide = !QtPrivate::isLatin1(text);
    const size_t length = static_cast<size_t>(text.size());
    const size_t before = inode != 0 ? sizeof inode : 0;
    uint64_t position = 0;
    char* to = makeRoom(before + (wide ? length * sizeof(char16_t) : length), wide, position);
    if (before != 0) {
        std::memcpy(to, &inode, sizeof inode);
        to += before;
        position += before;
    }
    if (wide) {
        std::memcpy(to, text.utf16(), length * sizeof(char16_t));
    } else {
        for (size_t i = 0; i < length; ++i)
            to[i] = static_cast<char>(text[static_cast<qsizetype>(i)].unicode());
    }
    return {position, static_cast<uint32_t>(length), wide, before != 0};
}

ListEntries::Stored ListEntries::store(QLatin1StringView text, ino_t inode)
{
    const size_t length = static_cast<size_t>(text.size());
    const size_t before = inode != 0 ? sizeof inode : 0;
    uint64_t position = 0;
    char* to = makeRoom(before + length, false, position);
    if (before != 0) {
        std::memcpy(to, &inode, sizeof inode);
        to += before;
        position += before;
    }
    std::memcpy(to, text.data(), length);
    return {position, static_cast<uint32_t>(length), false, before != 0};
}

void ListEntries::remove(int index)
{
    // The text stays where it is; only the entry goes.
    m_entries.erase(m_entries.begin() + index);
}

void ListEntries::clear()
{
    // Give the memory back, not only the entries.
    std::vector<Entry>().swap(m_entries);
    std::vector<Stored>().swap(m_prefixes);
    std::vector<dev_t>().swap(m_prefixDevices);
    m_lastPrefix = QString();
    std::vector<std::unique_ptr<char[]>>().swap(m_blocks);
    std::vector<size_t>().swap(m_blockSizes);
    m_used = 0;
}

size_t ListEntries::bytes() const
{
    size_t total = m_entries.capacity() * sizeof(Entry) + m_prefixes.capacity() * sizeof(Stored) +
                   m_prefixDevices.capacity() * sizeof(dev_t);
    for (const size_t size : m_blockSizes)
        total += size;
    return total;
}

}  // namespace platform
