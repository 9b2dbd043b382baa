#include "platform/drive/name_order.h"

#include "platform/drive/ascii.h"
#include "platform/drive/dos_names.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace platform {

namespace {

// Folded order, then the shorter first, then the first byte that differs:
// one pass that folds only where the bytes differ.
bool asciiFoldLess(std::string_view a, std::string_view b)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    const size_t common = std::min(a.size(), b.size());
    int byteOrder = 0;
    for (size_t i = 0;; ++i) {
        while (i < common && pa[i] == pb[i])
            ++i;
        if (i == common)
            break;
        const unsigned char ca = LowerAscii[pa[i]];
        const unsigned char cb = LowerAscii[pb[i]];
        if (ca != cb)
            return ca < cb;
        if (byteOrder == 0)
            byteOrder = pa[i] < pb[i] ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return byteOrder < 0;
}

// The first eight bytes folded, as one number that orders like them; a
// shorter name is padded with zeros, which no name holds, so that it sorts
// first as asciiFoldLess() wants. Most names differ within these bytes, so
// most comparisons are one compare of two numbers.
uint64_t foldedPrefix(std::string_view name)
{
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i)
        key = (key << 8) | (i < name.size() ? LowerAscii[static_cast<unsigned char>(name[i])] : 0);
    return key;
}

// Names per sorted run: a run sorts in a few milliseconds, so a pause comes
// often enough however many names there are.
constexpr size_t SortRun = 16384;

// std::sort for few keys; for many, runs sorted one by one and merged, with
// a pause after each run and each merge.
template <typename Key, typename Less>
void sortKeys(std::vector<Key>& keys, Less less, const Pause& pause)
{
    const size_t n = keys.size();
    if (n <= SortRun || !pause) {
        std::sort(keys.begin(), keys.end(), less);
        return;
    }
    for (size_t begin = 0; begin < n; begin += SortRun) {
        std::sort(keys.begin() + begin, keys.begin() + std::min(n, begin + SortRun), less);
        pause();
    }
    std::vector<Key> merged(n);
    for (size_t width = SortRun; width < n; width *= 2) {
        for (size_t low = 0; low < n; low += 2 * width) {
            const size_t middle = std::min(n, low + width);
            const size_t high = std::min(n, low + 2 * width);
            std::merge(std::make_move_iterator(keys.begin() + low),
                       std::make_move_iterator(keys.begin() + middle),
                       std::make_move_iterator(keys.begin() + middle),
                       std::make_move_iterator(keys.begin() + high), merged.begin() + low, less);
            pause();
        }
        keys.swap(merged);
    }
}

template <typename Name>
void sortAsciiNames(std::vector<Name>& names, const Pause& pause)
{
    struct Key {
        uint64_t prefix;
        Name* name;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (Name& name : names)
        keys.push_back({foldedPrefix(name), &name});
    sortKeys(
        keys,
        [](const Key& a, const Key& b) {
            return a.prefix != b.prefix ? a.prefix < b.prefix : asciiFoldLess(*a.name, *b.name);
        },
        pause);
    std::vector<Name> sorted;
    sorted.reserve(names.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(*key.name));
    names = std::move(sorted);
}

template <typename Name>
void sortAnyNames(std::vector<Name>& names, const Pause& pause)
{
    if (names.size() < 2)
        return;
    if (std::all_of(names.begin(), names.end(), [](const Name& name) { return isPlainAscii(name); })) {
        sortAsciiNames(names, pause);
        return;
    }
    struct Key {
        QString dos;
        Name host;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (Name& name : names)
        keys.push_back({hostNameToDos(name), std::move(name)});
    sortKeys(
        keys,
        [](const Key& a, const Key& b) {
            const int order = QString::compare(a.dos, b.dos, Qt::CaseInsensitive);
            return order != 0 ? order < 0 : a.host < b.host;
        },
        pause);
    for (size_t i = 0; i < keys.size(); ++i)
        names[i] = std::move(keys[i].host);
}

}  // namespace

void sortNames(std::vector<std::string>& names, const Pause& pause)
{
    sortAnyNames(names, pause);
}

void sortNames(std::vector<std::string_view>& names, const Pause& pause)
{
    sortAnyNames(names, pause);
}

}  // namespace platform
