#include "engine/work_queue.h"

namespace engine {

namespace {

uint64_t slotOf(const WorkQueue::Item& item)
{
    return item.kind == WorkQueue::Kind::Files ? 0 : 1 + uint64_t{item.folder->nextChild};
}

}  // namespace

bool WorkQueue::InWalkOrder::operator()(const Item& a, const Item& b) const
{
    return walksBefore(a.folder, slotOf(a), b.folder, slotOf(b));
}

bool WorkQueue::hasLeft(const Folder& folder, Kind kind)
{
    if (kind == Kind::Files)
        return folder.nextSegment < folder.segmentCount;
    return folder.nextChild < folder.children.size();
}

void WorkQueue::queue(Folder& folder)
{
    if (!folder.filesQueued && hasLeft(folder, Kind::Files)) {
        m_items.insert({&folder, Kind::Files});
        folder.filesQueued = true;
    }
    if (!folder.childrenQueued && hasLeft(folder, Kind::Children)) {
        m_items.insert({&folder, Kind::Children});
        folder.childrenQueued = true;
    }
}

void WorkQueue::remove(Folder& folder)
{
    if (folder.filesQueued) {
        m_items.erase({&folder, Kind::Files});
        folder.filesQueued = false;
    }
    if (folder.childrenQueued) {
        m_items.erase({&folder, Kind::Children});
        folder.childrenQueued = false;
    }
}

bool WorkQueue::allowed(const Item& item, const Counts& counts)
{
    const Folder& folder = *item.folder;
    if (item.kind == Kind::Files)
        return folder.entered || counts.filesAhead < MaxFilesAhead;
    return counts.foldersAhead < MaxFoldersAhead && counts.entriesAhead < MaxEntriesAhead &&
           counts.listingsUnderWay < MaxListingsUnderWay;
}

bool WorkQueue::takeFilesOf(Folder& folder, size_t& segment)
{
    if (!folder.filesQueued || !hasLeft(folder, Kind::Files))
        return false;
    m_items.erase({&folder, Kind::Files});
    folder.filesQueued = false;
    segment = folder.nextSegment++;
    queue(folder);
    return true;
}

bool WorkQueue::takeChildOf(Folder& folder, const Counts& counts, Folder*& child)
{
    if (!folder.childrenQueued || !hasLeft(folder, Kind::Children) ||
        !allowed({&folder, Kind::Children}, counts))
        return false;
    m_items.erase({&folder, Kind::Children});
    folder.childrenQueued = false;
    child = folder.children[folder.nextChild++];
    queue(folder);
    return true;
}

bool WorkQueue::hasWork(const Counts& counts) const
{
    for (const Item& item : m_items) {
        if (allowed(item, counts))
            return true;
    }
    return false;
}

bool WorkQueue::take(const Counts& counts, Folder*& folder, Kind& kind, size_t& segment)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (!allowed(*it, counts))
            continue;
        Item item = *it;
        m_items.erase(it);
        Folder& f = *item.folder;
        if (item.kind == Kind::Files) {
            f.filesQueued = false;
            segment = f.nextSegment++;
        } else {
            f.childrenQueued = false;
            folder = f.children[f.nextChild++];
            kind = item.kind;
            queue(f);
            return true;
        }
        folder = &f;
        kind = item.kind;
        queue(f);
        return true;
    }
    return false;
}

}  // namespace engine
