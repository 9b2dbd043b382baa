#include "engine/read_ahead/folder_tree.h"

#include <algorithm>

namespace engine {

namespace {

std::atomic<uint64_t> g_serials{0};

}  // namespace

Folder::Folder(Folder* parent, uint32_t index, std::string hostName)
    : parent(parent),
      index(index),
      depth(parent ? parent->depth + 1 : 0),
      hostName(std::move(hostName)),
      serial(++g_serials)
{
}

Folder::~Folder()
{
    for (size_t i = 0; i < found.segmentCount; ++i)
        delete found.segments[i].load();
}

Segment& Folder::makeSegment(size_t index)
{
    if (Segment* made = segment(index))
        return *made;
    const size_t first = index * Segment::Size;
    auto* made = new Segment(std::min(Segment::Size, fileCount() - first));
    Segment* none = nullptr;
    if (found.segments[index].compare_exchange_strong(none, made, std::memory_order_acq_rel))
        return *made;
    delete made;
    return *none;
}

bool walksBefore(const Folder* a, uint64_t aSlot, const Folder* b, uint64_t bSlot)
{
    bool aClimbed = false;
    bool bClimbed = false;
    while (a->depth > b->depth) {
        aSlot = 1 + uint64_t{a->index};
        a = a->parent;
        aClimbed = true;
    }
    while (b->depth > a->depth) {
        bSlot = 1 + uint64_t{b->index};
        b = b->parent;
        bClimbed = true;
    }
    while (a != b) {
        if (!a->parent || !b->parent)
            return a->serial < b->serial;  // two start directories: the earlier first
        aSlot = 1 + uint64_t{a->index};
        bSlot = 1 + uint64_t{b->index};
        a = a->parent;
        b = b->parent;
        aClimbed = bClimbed = true;
    }
    if (aSlot != bSlot)
        return aSlot < bSlot;
    // The listing of a subdirectory before what lies below it.
    return !aClimbed && bClimbed;
}

}  // namespace engine
