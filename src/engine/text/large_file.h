#pragma once

#include "engine/text/file_search.h"
#include "engine/text/text_scanner.h"
#include "platform/drive/file_access.h"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// A large file searched in parts by as many threads as come, each part for
// the occurrences that begin in it. Each part reads the same whole chunks
// that a search from the start reads, and the chunk after it for an
// occurrence that crosses its end; the first part with an occurrence or a
// failing read decides the file, so what the search finds, or the failure
// it meets, is what a search from the start would meet first. What it holds
// does not grow with the file: parts are handed out only a window ahead of
// the first that is not done. Each thread reads through a descriptor of its
// own, of a file it checked to be the very file and version that was first
// opened (workers may each have a descriptor table of their own).
namespace engine {

class LargeFileSearch {
public:
    // A file from this length on is searched in parts of PartSize.
    static constexpr int64_t SplitFrom = int64_t{4} << 20;
    static constexpr int64_t PartSize = int64_t{1} << 20;
    // Parts handed out ahead of the first that is not done.
    static constexpr int64_t Window = 256;

    // Whether an opened file is to be searched in parts.
    static bool suits(const platform::ReadOnlyFile& file, const textsearch::Needle& needle,
                      const textsearch::ChunkBuffer& buffer);

    // The file as it was first opened, and the text.
    LargeFileSearch(const platform::ReadOnlyFile& file, const textsearch::Needle& needle);
    LargeFileSearch(const LargeFileSearch&) = delete;
    LargeFileSearch& operator=(const LargeFileSearch&) = delete;

    // Searches parts while there are any to take and goOn() holds, which is
    // also asked between chunks. True when this call decided the file:
    // takeResult() then gives what a search from the start meets first.
    bool searchParts(platform::ReadOnlyFile& file, textsearch::ChunkBuffer& buffer,
                     const std::function<bool()>& goOn);
    // Whether a file another thread opened is the one searched here.
    bool isTheFile(const platform::ReadOnlyFile& file) const;
    // Whether a part can be taken now.
    bool hasPartToTake() const;
    // Whether the file, as first opened, is read once (platform/page_cache.h):
    // the window's thread then leaves its parts to the workers, and the page
    // cache of the parts done is let go of.
    bool isReadOnce() const { return m_readOnce; }
    FileSearch takeResult();

private:
    // The next part to search, or -1.
    int64_t takePart();
    struct Range {
        int64_t from = 0;
        int64_t to = 0;
    };
    // Notes a part done; true when that decides the file. letGoOf: what of
    // the file is done with now, for the page cache of a file read once.
    bool finishPart(int64_t part, FileSearch* stopper, Range& letGoOf);

    const platform::FileIdentity m_identity;
    const platform::FileVersion m_version;
    const textsearch::Needle& m_needle;
    const int64_t m_parts;
    const bool m_readOnce;
    std::atomic<int64_t> m_stopAt;  // the first part that found the text or failed, so far

    mutable std::mutex m_mutex;
    int64_t m_nextPart = 0;
    int64_t m_letGoBelow = 0;         // the page cache let go of up to here
    int64_t m_doneBelow = 0;          // every part before it is done
    std::bitset<Window> m_doneAhead;  // parts from m_doneBelow on that are done, by their place in the window
    bool m_decided = false;
    FileSearch m_result;
};

}  // namespace engine
