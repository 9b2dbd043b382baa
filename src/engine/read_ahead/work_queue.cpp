#include "engine/read_ahead/work_queue.h"

#include <algorithm>
#include <cstddef>

namespace engine {

namespace {

uint64_t slotOf(const WorkQueue::Item& item, const Hold& hold)
{
    return item.kind == WorkQueue::Kind::Files ? 0 : 1 + uint64_t{hold(item.folder->queued).nextChild};
}

}  // namespace

bool WorkQueue::LaterInTheWalk::operator()(const Item& a, const Item& b) const
{
    return walksBefore(b.folder, slotOf(b, hold), a.folder, slotOf(a, hold));
}

void WorkQueue::insert(const Item& item, const Hold& hold)
{
    m_items.insert(std::lower_bound(m_items.begin(), m_items.end(), item, LaterInTheWalk{hold}), item);
}

void WorkQueue::erase(const Item& item, const Hold& hold)
{
    // No two items stand at the same place in the walk.
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), item, LaterInTheWalk{hold});
    if (it != m_items.end() && it->folder == item.folder && it->kind == item.kind)
        m_items.erase(it);
}

void WorkQueue::eraseAt(size_t fromNext)
{
    m_items.erase(m_items.end() - 1 - static_cast<std::ptrdiff_t>(fromNext));
}

size_t WorkQueue::takeRun(Folder& folder, const Hold& hold, std::optional<size_t> fromNext)
{
    // Its place does not move with the runs taken: it stays where it is
    // while it has more.
    FolderQueued& queued = hold(folder.queued);
    const size_t run = queued.nextSegment++;
    if (!hasLeft(folder, Kind::Files, hold)) {
        if (fromNext)
            eraseAt(*fromNext);
        else
            erase({&folder, Kind::Files}, hold);
        queued.filesQueued = false;
    }
    return run;
}

bool WorkQueue::hasLeft(const Folder& folder, Kind kind, const Hold& hold)
{
    const FolderQueued& queued = hold(folder.queued);
    if (kind == Kind::Files)
        return queued.nextSegment < folder.found.segmentCount;
    return queued.nextChild < folder.children(hold).size();
}

void WorkQueue::queue(Folder& folder, const Hold& hold)
{
    FolderQueued& queued = hold(folder.queued);
    if (!queued.filesQueued && hasLeft(folder, Kind::Files, hold)) {
        insert({&folder, Kind::Files}, hold);
        queued.filesQueued = true;
    }
    if (!queued.childrenQueued && hasLeft(folder, Kind::Children, hold)) {
        insert({&folder, Kind::Children}, hold);
        queued.childrenQueued = true;
    }
}

void WorkQueue::remove(Folder& folder, const Hold& hold)
{
    FolderQueued& queued = hold(folder.queued);
    if (queued.filesQueued) {
        erase({&folder, Kind::Files}, hold);
        queued.filesQueued = false;
    }
    if (queued.childrenQueued) {
        erase({&folder, Kind::Children}, hold);
        queued.childrenQueued = false;
    }
}

bool WorkQueue::allowed(const Item& item, const Counts& counts)
{
    const Folder& folder = *item.folder;
    if (item.kind == Kind::Files)
        return folder.entered.load(std::memory_order_relaxed) || counts.filesAhead < MaxFilesAhead;
    return counts.foldersAhead < MaxFoldersAhead && counts.entriesAhead < MaxEntriesAhead &&
           counts.listingsUnderWay < MaxListingsUnderWay;
}

bool WorkQueue::takeFilesOf(Folder& folder, size_t& segment, const Hold& hold)
{
    if (!hold(folder.queued).filesQueued || !hasLeft(folder, Kind::Files, hold))
        return false;
    segment = takeRun(folder, hold);
    return true;
}

bool WorkQueue::takeChildOf(Folder& folder, const Counts& counts, Folder*& child, const Hold& hold)
{
    FolderQueued& queued = hold(folder.queued);
    if (!queued.childrenQueued || !hasLeft(folder, Kind::Children, hold) ||
        !allowed({&folder, Kind::Children}, counts))
        return false;
    erase({&folder, Kind::Children}, hold);
    queued.childrenQueued = false;
    child = folder.children(hold)[queued.nextChild++];
    queue(folder, hold);
    return true;
}

bool WorkQueue::hasWork(const Counts& counts, const Hold&) const
{
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (allowed(*it, counts))
            return true;
    }
    return false;
}

bool WorkQueue::take(const Counts& counts, Folder*& folder, Kind& kind, size_t& segment, const Hold& hold)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item item = m_items[m_items.size() - 1 - i];
        if (!allowed(item, counts))
            continue;
        Folder& f = *item.folder;
        kind = item.kind;
        if (item.kind == Kind::Files) {
            segment = takeRun(f, hold, i);
            folder = &f;
        } else {
            eraseAt(i);
            FolderQueued& queued = hold(f.queued);
            queued.childrenQueued = false;
            folder = f.children(hold)[queued.nextChild++];
        }
        queue(f, hold);
        return true;
    }
    return false;
}

}  // namespace engine
