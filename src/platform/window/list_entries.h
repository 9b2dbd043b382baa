#pragma once

#include "platform/drive/found_identity.h"

#include <QLatin1StringView>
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
// entry costs its name and a few bytes. A text whose characters all fit in
// a byte (Latin-1, as nearly every path's do) is kept a byte a character,
// any other as UTF-16. A text is made whole again when it is asked for.
// An entry may also name the very file it is of (its identity): the device
// once for its run, the inode in the block before the entry's name.
class ListEntries {
public:
    int size() const { return static_cast<int>(m_entries.size()); }
    QString at(int index) const;
    // What an entry's name was when it was found, as it was added; unknown
    // where it was added without.
    FoundName foundNameAt(int index) const;
    void append(QStringView text);
    // The same for a text made of a directory's path (ending at its
    // back-slash) and a name in it, without the whole text made first.
    void append(QStringView directory, QStringView name);
    // The same for a run of names in one directory, the directory handed in
    // as the same text each time: it is known again by the text itself, not
    // compared again. A name whose characters are all bytes (Latin-1) may
    // come as they are. found: what the name the entry is of was, where it
    // is known.
    void append(const QString& directory, QStringView name, const FoundName& found = {});
    void append(const QString& directory, QLatin1StringView name, const FoundName& found = {});
    void remove(int index);
    void clear();

    // The memory the entries take, in bytes, blocks and tables included.
    size_t bytes() const;

private:
    // Where a text stands in the blocks.
    struct Stored {
        uint64_t position;  // block in the high half, byte in it in the low
        uint32_t length;    // in characters
        bool wide;          // UTF-16, two bytes a character; else Latin-1
        bool hasInode = false;
    };
    struct Entry {
        uint32_t prefix;
        uint32_t length : 29;   // of the rest
        uint32_t hasInode : 1;  // stored just before the rest
        uint32_t isLink : 1;    // found as a link
        uint32_t wide : 1;
        uint64_t position;  // of the rest
    };
    // A text, after an inode number where one is given (not 0).
    Stored store(QStringView text, ino_t inode = 0);
    Stored store(QLatin1StringView text, ino_t inode = 0);
    // Room for a text of so many bytes in the last block, or a new one.
    char* makeRoom(size_t bytes, bool wide, uint64_t& position);
    void appendSplit(QStringView prefix, QStringView rest);
    // A name of a run in one directory, either kind of name.
    template <typename Name>
    void appendInRun(const QString& directory, Name name, const FoundName& found);
    // The prefix of the entry to come: the last one's again, or stored.
    // owner: the text the prefix is, where the caller has one; device: that
    // of the entry's found name.
    void usePrefix(QStringView prefix, const QString* owner, dev_t device = 0);
    void appendEntry(const Stored& rest, bool isLink = false);
    void appendStored(QString& to, uint64_t position, uint32_t length, bool wide) const;
    bool storedEquals(const Stored& stored, QStringView text) const;

    std::vector<Entry> m_entries;
    std::vector<Stored> m_prefixes;
    std::vector<dev_t> m_prefixDevices;  // one for each prefix
    // The text the last prefix was stored from, where it came as one: held,
    // so that its characters cannot change while it is held, and the same
    // text handed in again is the same prefix.
    QString m_lastPrefix;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<size_t> m_blockSizes;
    size_t m_used = 0;  // in the last block
};

}  // namespace platform
