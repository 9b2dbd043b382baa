#include "platform/list_entries.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Characters per block: half a megabyte, so that blocks come seldom and
// little of the last one is ever left unused.
constexpr size_t BlockChars = size_t{1} << 18;
constexpr unsigned PositionShift = 32;

}  // namespace

QString ListEntries::at(int index) const
{
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    const QString& prefix = m_prefixes[entry.prefix];
    const char16_t* rest = m_blocks[entry.position >> PositionShift].get() + (entry.position & 0xFFFFFFFFu);
    QString text;
    text.reserve(prefix.size() + entry.length);
    text.append(prefix);
    text.append(QStringView(rest, entry.length));
    return text;
}

void ListEntries::append(QStringView text)
{
    const qsizetype split = text.lastIndexOf(u'\\') + 1;
    const QStringView prefix = text.left(split);
    if (m_prefixes.empty() || QStringView(m_prefixes.back()) != prefix)
        m_prefixes.emplace_back(prefix.toString());
    const QStringView rest = text.mid(split);
    m_entries.push_back(
        {static_cast<uint32_t>(m_prefixes.size() - 1), static_cast<uint32_t>(rest.size()), store(rest)});
}

uint64_t ListEntries::store(QStringView rest)
{
    const size_t length = static_cast<size_t>(rest.size());
    if (m_blocks.empty() || m_used + length > m_blockSizes.back()) {
        // A text longer than a block has one of its own.
        const size_t size = std::max(BlockChars, length);
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        m_blockSizes.push_back(size);
        m_used = 0;
    }
    const uint64_t position = (uint64_t{m_blocks.size() - 1} << PositionShift) | m_used;
    std::memcpy(m_blocks.back().get() + m_used, rest.utf16(), length * sizeof(char16_t));
    m_used += length;
    return position;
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
    std::vector<QString>().swap(m_prefixes);
    std::vector<std::unique_ptr<char16_t[]>>().swap(m_blocks);
    std::vector<size_t>().swap(m_blockSizes);
    m_used = 0;
}

size_t ListEntries::bytes() const
{
    size_t total = m_entries.capacity() * sizeof(Entry) + m_prefixes.capacity() * sizeof(QString);
    for (const QString& prefix : m_prefixes)
        total += static_cast<size_t>(prefix.capacity()) * sizeof(char16_t);
    for (const size_t size : m_blockSizes)
        total += size * sizeof(char16_t);
    return total;
}

}  // namespace platform
