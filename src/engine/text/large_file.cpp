#include "engine/text/large_file.h"

#include "platform/drive/file_error.h"
#include "platform/drive/page_cache.h"

#include <algorithm>
#include <limits>
#include <new>

namespace engine {

bool LargeFileSearch::suits(const platform::ReadOnlyFile& file, const textsearch::Needle& needle,
                            const textsearch::ChunkBuffer& buffer)
{
    return file.size() >= SplitFrom && textsearch::searchableInParts(needle, buffer) &&
           PartSize % static_cast<int64_t>(buffer.chunkSize()) == 0;
}

LargeFileSearch::LargeFileSearch(const platform::ReadOnlyFile& file, const textsearch::Needle& needle)
    : m_identity(file.identity()),
      m_version(file.version()),
      m_needle(needle),
      m_parts((file.size() + PartSize - 1) / PartSize),
      m_readOnce(file.isReadOnce()),
      m_stopAt(std::numeric_limits<int64_t>::max())
{
}

bool LargeFileSearch::hasPartToTake() const
{
    const std::lock_guard lock(m_mutex);
    return !m_decided && m_nextPart < std::min(m_parts, m_stopAt.load()) && m_nextPart < m_doneBelow + Window;
}

int64_t LargeFileSearch::takePart()
{
    const std::lock_guard lock(m_mutex);
    if (m_decided || m_nextPart >= std::min(m_parts, m_stopAt.load()) || m_nextPart >= m_doneBelow + Window)
        return -1;
    return m_nextPart++;
}

bool LargeFileSearch::finishPart(int64_t part, FileSearch* stopper, Range& letGoOf)
{
    const std::lock_guard lock(m_mutex);
    if (m_decided)
        return false;
    if (stopper && part < m_stopAt.load()) {
        m_stopAt.store(part);
        m_result = std::move(*stopper);
    }
    m_doneAhead.set(static_cast<size_t>(part - m_doneBelow));
    while (m_doneAhead.test(0)) {
        m_doneAhead >>= 1;
        ++m_doneBelow;
    }
    // The page cache of a file read once goes in whole blocks, once every
    // part in them is done: a block holds several parts.
    const int64_t behind = platform::pageCacheBlockOf(m_doneBelow * PartSize);
    if (m_readOnce && behind > m_letGoBelow) {
        letGoOf = {m_letGoBelow, behind};
        m_letGoBelow = behind;
    }
    // Decided once every part before the first that stopped it is done.
    if (m_doneBelow < std::min(m_parts, m_stopAt.load()))
        return false;
    m_decided = true;
    if (m_stopAt.load() == std::numeric_limits<int64_t>::max()) {
        m_result = {};
        m_result.identity = m_identity;
        m_result.version = m_version;
    }
    return true;
}

bool LargeFileSearch::isTheFile(const platform::ReadOnlyFile& file) const
{
    return file.isOpen() && file.identity() == m_identity && file.version() == m_version;
}

bool LargeFileSearch::searchParts(platform::ReadOnlyFile& file, textsearch::ChunkBuffer& buffer,
                                  const std::function<bool()>& goOn)
{
    for (int64_t part; goOn() && (part = takePart()) >= 0;) {
        const int64_t start = part * PartSize;
        // Past a part that found the text or failed, nothing matters: given
        // up between chunks.
        const textsearch::BetweenChunks betweenChunks = [&] { return goOn() && part < m_stopAt.load(); };
        FileSearch stopper;
        bool stops = false;
        try {
            const textsearch::FileResult found =
                textsearch::findFirstInRange(file, start, start + PartSize, m_needle, buffer, betweenChunks);
            if (found.outcome == textsearch::FileResult::Stopped && !goOn())
                return false;  // the run is over: this part is never done
            if (found.outcome == textsearch::FileResult::Found) {
                stopper = describeHit(file, found.offset);
                stops = true;
            }
        } catch (const platform::FileError&) {
            stopper.error = std::current_exception();
            stops = true;
        } catch (const std::bad_alloc&) {
            stopper.error = std::current_exception();
            stops = true;
        }
        Range letGoOf;
        const bool decided = finishPart(part, stops ? &stopper : nullptr, letGoOf);
        if (letGoOf.to > letGoOf.from)
            file.letGoOf(letGoOf.from, letGoOf.to);
        if (decided)
            return true;
    }
    return false;
}

FileSearch LargeFileSearch::takeResult()
{
    const std::lock_guard lock(m_mutex);
    return std::move(m_result);
}

}  // namespace engine
