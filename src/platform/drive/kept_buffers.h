#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Blocks of memory of one size that the process keeps once it has made
// them. A thread takes one for the work it repeats (a directory's records,
// a file's chunk) and gives it back when it ends, for the next thread to
// take. Handing a block of that size back to the system instead unmaps it,
// and while other threads of the process run, every unmapping stops each
// processor they run on to flush its address translations: at the end of a
// search, with fourteen workers ending at once, that took the window 4 ms.
// The blocks kept are at most as many as the threads that ever held one at
// the same time.
class KeptBuffers {
public:
    // Blocks of size bytes, aligned to alignment (a power of two).
    KeptBuffers(size_t size, size_t alignment);
    KeptBuffers(const KeptBuffers&) = delete;
    KeptBuffers& operator=(const KeptBuffers&) = delete;
    ~KeptBuffers();

    struct GiveBack {
        KeptBuffers* to = nullptr;
        void operator()(char* block) const { to->giveBack(block); }
    };
    using Buffer = std::unique_ptr<char, GiveBack>;

    size_t size() const { return m_size; }
    size_t alignment() const { return m_alignment; }
    // A kept block, or a new one. Throws std::bad_alloc.
    Buffer take();
    // How many blocks wait to be taken.
    size_t kept() const;

private:
    void giveBack(char* block);

    const size_t m_size;
    const size_t m_alignment;
    mutable std::mutex m_lock;
    std::vector<char*> m_kept;
};

// The process's blocks of a size and alignment, made at the first call for
// them and kept until the process ends (never destroyed, so that a thread
// ending after main has returned can still give its block back).
KeptBuffers& keptBuffersOf(size_t size, size_t alignment);

}  // namespace platform
