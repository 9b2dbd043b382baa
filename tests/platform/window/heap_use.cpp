#include "heap_use.h"

#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SCOUTLY_HEAP_USE_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SCOUTLY_HEAP_USE_SANITIZER 1
#endif
#endif

namespace {

// Per thread, so that what other threads do meanwhile is not counted; set up
// with the thread itself, so that reading it never allocates.
struct Counts {
    bool on = false;
    int64_t allocations = 0;
    int64_t bytes = 0;
};
constinit thread_local Counts t_counts;

void noteGiven(size_t size)
{
    if (t_counts.on) {
        ++t_counts.allocations;
        t_counts.bytes += static_cast<int64_t>(size);
    }
}

void noteGivenBack(size_t size)
{
    if (t_counts.on)
        t_counts.bytes -= static_cast<int64_t>(size);
}

}  // namespace

#if defined(SCOUTLY_HEAP_USE_SANITIZER)

// AddressSanitizer and ThreadSanitizer have an allocator of their own, which tells every block it
// gives and takes back to the hooks installed with it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*given)(const volatile void*, size_t),
                                              void (*givenBack)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}

namespace {

void onGiven(const volatile void*, size_t size)
{
    noteGiven(size);
}

void onGivenBack(const volatile void* block)
{
    if (t_counts.on)
        noteGivenBack(__sanitizer_get_allocated_size(block));
}

void startWatching()
{
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onGiven, onGivenBack) != 0;
    if (!hooked)
        throw std::runtime_error("the sanitizer's allocator takes no more hooks");
}

}  // namespace

#else

// Without the sanitizer, the C library's allocator: these entry points take
// the place of its own in the whole process (new, Qt and the C library itself
// call them) and hand every call on to the functions behind them. The sizes
// counted are the blocks' usable sizes. The obsolete valloc and pvalloc are
// left to the C library, uncounted.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

void* given(void* block)
{
    if (block && t_counts.on)
        noteGiven(malloc_usable_size(block));
    return block;
}

size_t usableSize(void* block)
{
    return block && t_counts.on ? malloc_usable_size(block) : 0;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept
{
    return given(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) noexcept
{
    return given(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size) noexcept
{
    const size_t before = usableSize(block);
    void* moved = __libc_realloc(block, size);
    // A failed reallocation keeps the block; one to no size frees it.
    if (moved || size == 0)
        noteGivenBack(before);
    return given(moved);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    return given(__libc_memalign(alignment, size));
}

void* memalign(size_t alignment, size_t size) noexcept
{
    return given(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, size_t alignment, size_t size) noexcept
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* aligned = __libc_memalign(alignment, size);
    if (!aligned)
        return ENOMEM;
    *block = given(aligned);
    return 0;
}

void free(void* block) noexcept
{
    noteGivenBack(usableSize(block));
    __libc_free(block);
}

}  // extern "C"

namespace {

// The entry points above are in place from the start.
void startWatching() {}

}  // namespace

#endif

HeapUse heapUseOf(const std::function<void()>& work)
{
    startWatching();
    struct Watch {
        Watch() { t_counts = {true, 0, 0}; }
        ~Watch() { t_counts.on = false; }
    };
    {
        const Watch watch;
        work();
    }
    return {t_counts.allocations, t_counts.bytes};
}
