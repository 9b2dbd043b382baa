#include "search/walk_levels.h"

#include "platform/drive/process_limits.h"

#include <algorithm>

namespace {

// Descriptors kept free for what the window, the shell and the libraries
// open while a walk goes on.
constexpr size_t KeptFree = 48;
// However low the limit, a walk holds this many.
constexpr size_t LeastShare = 4;

}  // namespace

WalkLevels::WalkLevels(size_t heldShare) : m_heldShare(std::max(heldShare, LeastShare)) {}

WalkLevels::~WalkLevels()
{
    // From the deepest up: each directory lets go of its parent in turn.
    while (!m_levels.empty())
        m_levels.pop_back();
}

size_t WalkLevels::shareOfDescriptors(size_t heldElsewhere)
{
    const size_t limit = platform::descriptorLimit();
    const size_t used = platform::openDescriptors() + heldElsewhere + KeptFree;
    return limit > used ? limit - used : 0;
}

void WalkLevels::push(platform::DirectoryListing listing)
{
    m_levels.push_back({std::move(listing), 0});
    // Past the share, the levels furthest up let go of their descriptors;
    // the directory the walk started in keeps its own.
    while (platform::Directory::heldCount() > m_heldShare && m_firstHeld + 1 < m_levels.size()) {
        const platform::Directory& directory = *m_levels[m_firstHeld].listing.directory();
        directory.park();
        ++m_firstHeld;
    }
}

void WalkLevels::pop()
{
    const size_t below = m_levels.size() - 1;
    if (below >= 1) {
        const Level& level = m_levels[below - 1];
        const platform::Directory& directory = *level.listing.directory();
        // Taken again from the one just done, which still holds its own,
        // where the walk will enter more below it.
        if (!level.done() && !directory.isHeld() &&
            directory.holdThroughChild(*m_levels.back().listing.directory()))
            m_firstHeld = std::min(m_firstHeld, std::max<size_t>(below - 1, 1));
    }
    m_levels.pop_back();
    m_firstHeld = std::clamp<size_t>(m_firstHeld, 1, std::max<size_t>(m_levels.size(), 1));
}
