#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// The texts of a list box, kept compactly: a list of found files holds
// hundreds of thousands of paths, most of them in runs from one directory.
// Each text is split at its last back-slash; the part up to it is kept
// once for a run of texts that share it, the rest in large blocks, so an
// entry costs its name and a few bytes. A text is made whole again when it
// is asked for.
class ListEntries {
public:
    int size() const { return static_cast<int>(m_entries.size()); }
    QString at(int index) const;
    void append(QStringView text);
    void remove(int index);
    void clear();

    // The memory the entries take, in bytes, blocks and tables included.
    size_t bytes() const;

private:
    struct Entry {
        uint32_t prefix;
        uint32_t length;    // of the rest
        uint64_t position;  // of the rest, in the blocks
    };
    // Room for new text in the last block, a new block where it is full.
    uint64_t store(QStringView rest);

    std::vector<Entry> m_entries;
    std::vector<QString> m_prefixes;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    std::vector<size_t> m_blockSizes;
    size_t m_used = 0;  // in the last block
};

}  // namespace platform
