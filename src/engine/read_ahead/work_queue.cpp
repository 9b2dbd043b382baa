#include "engine/read_ahead/work_queue.h"

#include <algorithm>
#include <cstddef>

namespace engine {

namespace {

uint64_t slotOf(const WorkQueue::Item& item)
{
    return item.kind == WorkQueue::Kind::Files ? 0 : 1 + uint64_t{item.folder->nextChild};
}

}  // namespace

bool WorkQueue::LaterInTheWalk::operator()(const Item& a, const Item& b) const
{
    return walksBefore(b.folder, slotOf(b), a.folder, slotOf(a));
}

void WorkQueue::insert(const Item& item)
{
    m_items.insert(std::lower_bound(m_items.begin(), m_items.end(), item, LaterInTheWalk()), item);
}

void WorkQueue::erase(const Item& item)
{
    // No two items stand at the same place in the walk.
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), item, LaterInTheWalk());
    if (it != m_items.end() && it->folder == item.folder && it->kind == item.kind)
        m_items.erase(it);
}

void WorkQueue::eraseAt(size_t fromNext)
{
    m_items.erase(m_items.end() - 1 - static_cast<std::ptrdiff_t>(fromNext));
}

size_t WorkQueue::takeRun(Folder& folder, std::optional<size_t> fromNext)
{
    // Its place does not move with the runs taken: it stays where it is
    // while it has more.
    const size_t run = folder.nextSegment++;
    if (!hasLeft(folder, Kind::Files)) {
        if (fromNext)
            eraseAt(*fromNext);
        else
            erase({&folder, Kind::Files});
        folder.filesQueued = false;
    }
    return run;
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
        insert({&folder, Kind::Files});
        folder.filesQueued = true;
    }
    if (!folder.childrenQueued && hasLeft(folder, Kind::Children)) {
        insert({&folder, Kind::Children});
        folder.childrenQueued = true;
    }
}

void WorkQueue::remove(Folder& folder)
{
    if (folder.filesQueued) {
        erase({&folder, Kind::Files});
        folder.filesQueued = false;
    }
    if (folder.childrenQueued) {
        erase({&folder, Kind::Children});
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
    segment = takeRun(folder);
    return true;
}

bool WorkQueue::takeChildOf(Folder& folder, const Counts& counts, Folder*& child)
{
    if (!folder.childrenQueued || !hasLeft(folder, Kind::Children) ||
        !allowed({&folder, Kind::Children}, counts))
        return false;
    erase({&folder, Kind::Children});
    folder.childrenQueued = false;
    child = folder.children[folder.nextChild++];
    queue(folder);
    return true;
}

bool WorkQueue::hasWork(const Counts& counts) const
{
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (allowed(*it, counts))
            return true;
    }
    return false;
}

bool WorkQueue::take(const Counts& counts, Folder*& folder, Kind& kind, size_t& segment)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item item = m_items[m_items.size() - 1 - i];
        if (!allowed(item, counts))
            continue;
        Folder& f = *item.folder;
        kind = item.kind;
        if (item.kind == Kind::Files) {
            segment = takeRun(f, i);
            folder = &f;
        } else {
            eraseAt(i);
            f.childrenQueued = false;
            folder = f.children[f.nextChild++];
        }
        queue(f);
        return true;
    }
    return false;
}

}  // namespace engine
