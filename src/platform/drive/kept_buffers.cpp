#include "platform/drive/kept_buffers.h"

#include <cstdlib>
#include <new>

namespace platform {

namespace {

// aligned_alloc asks for a size that is a multiple of the alignment.
size_t roundedUp(size_t size, size_t alignment)
{
    return (size + alignment - 1) / alignment * alignment;
}

}  // namespace

KeptBuffers::KeptBuffers(size_t size, size_t alignment)
    : m_size(roundedUp(size, alignment)), m_alignment(alignment)
{
}

KeptBuffers::~KeptBuffers()
{
    for (char* block : m_kept)
        std::free(block);
}

KeptBuffers::Buffer KeptBuffers::take()
{
    {
        const std::lock_guard lock(m_lock);
        if (!m_kept.empty()) {
            char* block = m_kept.back();
            m_kept.pop_back();
            return Buffer(block, GiveBack{this});
        }
    }
    auto* block = static_cast<char*>(std::aligned_alloc(m_alignment, m_size));
    if (!block)
        throw std::bad_alloc();
    return Buffer(block, GiveBack{this});
}

size_t KeptBuffers::kept() const
{
    const std::lock_guard lock(m_lock);
    return m_kept.size();
}

void KeptBuffers::giveBack(char* block)
{
    const std::lock_guard lock(m_lock);
    try {
        m_kept.push_back(block);
    } catch (const std::bad_alloc&) {
        std::free(block);
    }
}

KeptBuffers& keptBuffersOf(size_t size, size_t alignment)
{
    // Few sizes are ever asked for: one list of them does. It is made in
    // storage of its own and never destroyed.
    struct Pools {
        std::mutex lock;
        std::vector<std::unique_ptr<KeptBuffers>> all;
    };
    alignas(Pools) static unsigned char storage[sizeof(Pools)];
    static Pools* const pools = ::new (storage) Pools;
    const std::lock_guard lock(pools->lock);
    for (const std::unique_ptr<KeptBuffers>& pool : pools->all) {
        if (pool->alignment() == alignment && pool->size() == roundedUp(size, alignment))
            return *pool;
    }
    return *pools->all.emplace_back(std::make_unique<KeptBuffers>(size, alignment));
}

}  // namespace platform
