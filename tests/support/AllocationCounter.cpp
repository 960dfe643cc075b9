/*
 * Routes heap calls and mutex locks through replacement functions that note the event on the
 * calling thread's open scopes and pass the work on to the real allocator or lock. Two
 * thread-local pointers head linked lists of live AllocationCounter and LockWatch objects,
 * innermost first: constructors push, destructors pop, and the note functions walk the whole list.
 * The C++ operators reach the underlying allocator directly, not through the replaced malloc and
 * free, so one new or delete is noted once. Scopes must end on the thread that opened them, in
 * reverse order of opening.
 */
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <malloc.h>

#include <pthread.h>

// Sanitizer runtimes replace the allocator and the mutex functions themselves; there
// only operator new is ours.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KLAVORIN_REPLACES_C_ALLOCATOR 0
#else
 // One switch decides the C replacements, the byte measurement in blockBytes and the answers of
 // seesMalloc and available, so the three stay in agreement.
 #define KLAVORIN_REPLACES_C_ALLOCATOR 1
#endif

namespace TestSupport
{
namespace
{
// Initial-exec, so that reading them inside malloc never allocates.
__attribute__ ((tls_model ("initial-exec"))) thread_local AllocationCounter* activeCounter = nullptr;
__attribute__ ((tls_model ("initial-exec"))) thread_local LockWatch* activeLockWatch = nullptr;
} // namespace

// A friend declaration inside a class is not found by ordinary name lookup; declaring these at
// namespace scope makes them callable from the replacement functions.
void noteAllocation (void* block) noexcept;
void noteRelease (void* block) noexcept;
void noteReallocation (std::size_t oldBytes, void* block) noexcept;
void noteLock (const void* mutex) noexcept;

AllocationCounter::AllocationCounter() noexcept
    : outer (activeCounter)
{
    // The initializer has already saved the previous head in outer, so enclosing counters stay
    // reachable through this one.
    activeCounter = this;
}

AllocationCounter::~AllocationCounter()
{
    // Were the enclosing counter destroyed first, this would put a dangling pointer at the head of
    // the list.
    activeCounter = outer;
}

bool AllocationCounter::seesMalloc() noexcept
{
    return KLAVORIN_REPLACES_C_ALLOCATOR != 0;
}

namespace
{
// Measures the usable size, which may exceed the size requested. Allocation and release both use
// this measure, so a block adds and later subtracts the same amount. Null gives 0, as does a build
// that leaves the C allocator alone.
long long blockBytes (void* block) noexcept
{
    return (KLAVORIN_REPLACES_C_ALLOCATOR != 0 && block != nullptr) ? static_cast<long long> (::malloc_usable_size (block)) : 0;
}
} // namespace

void noteAllocation (void* block) noexcept
{
    if (activeCounter == nullptr)
        return;

    const auto bytes = blockBytes (block);

    // Nested scopes all see the allocation.
    for (auto* counter = activeCounter; counter != nullptr; counter = counter->outer)
    {
        // A failed allocation arrives here as null: it still counts as an attempt, with zero
        // bytes.
        ++counter->allocations;
        counter->liveBytes += bytes;
        // liveBytes may be negative. Freeing an older block of 100 bytes gives -100; taking 150
        // then gives 50, so the peak is 50, not 150.
        counter->peak = std::max (counter->peak, counter->liveBytes);
    }
}

void noteReallocation (std::size_t oldBytes, void* block) noexcept
{
    if (activeCounter == nullptr)
        return;

    const auto bytes = blockBytes (block);

    for (auto* counter = activeCounter; counter != nullptr; counter = counter->outer)
    {
        ++counter->allocations;
        // Only the difference moves the balance: growing a block from 64 to 160 usable bytes adds
        // 96. A moment when old and new block exist side by side does not show in the peak.
        counter->liveBytes += bytes - static_cast<long long> (oldBytes);
        counter->peak = std::max (counter->peak, counter->liveBytes);
    }
}

void noteRelease (void* block) noexcept
{
    if (activeCounter == nullptr)
        return;

    // The block must still be allocated here, because its size is read from the allocator. Callers
    // therefore note a release before they free.
    const auto bytes = blockBytes (block);

    for (auto* counter = activeCounter; counter != nullptr; counter = counter->outer)
    {
        ++counter->frees;
        counter->liveBytes -= bytes;
    }
}

LockWatch::LockWatch() noexcept
    : outer (activeLockWatch)
{
    // Lock scopes form their own list, so they may be interleaved freely with allocation counters.
    activeLockWatch = this;
}

LockWatch::~LockWatch()
{
    activeLockWatch = outer;
}

bool LockWatch::available() noexcept
{
    return KLAVORIN_REPLACES_C_ALLOCATOR != 0;
}

// A mutex has at most one entry, so the first match is the full recorded count. The count test
// keeps unused entries, whose mutex is null, from matching a null argument.
std::size_t LockWatch::countOf (const void* mutex) const noexcept
{
    for (const auto& entry : entries)
        if (entry.mutex == mutex && entry.count > 0)
            return entry.count;
    return 0;
}

// The range is half open: for an object at address 1000 of size 64, a mutex at 1063 is included
// and one at 1064 is not. Only mutexes that got an entry contribute.
std::size_t LockWatch::countWithin (const void* object, std::size_t size) const noexcept
{
    const auto* begin = static_cast<const char*> (object);
    std::size_t sum = 0;
    for (const auto& entry : entries)
    {
        const auto* address = static_cast<const char*> (entry.mutex);
        if (entry.count > 0 && address >= begin && address < begin + size)
            sum += entry.count;
    }
    return sum;
}

void noteLock (const void* mutex) noexcept
{
    for (auto* watch = activeLockWatch; watch != nullptr; watch = watch->outer)
    {
        // The total grows even when the table is full. A 33rd distinct mutex gets no entry, so
        // countOf gives 0 for it, while count and countOtherThan still include it.
        ++watch->total;
        for (auto& entry : watch->entries)
        {
            // Entries fill from the front and are never removed, so reaching an empty one proves
            // the mutex is not recorded further on.
            if (entry.count == 0 || entry.mutex == mutex)
            {
                entry.mutex = mutex;
                ++entry.count;
                break;
            }
        }
    }
}

} // namespace TestSupport

#if KLAVORIN_REPLACES_C_ALLOCATOR
// glibc's own allocator and mutex entry points, under the names it keeps for
// exactly this kind of interposition.
extern "C"
{
// Calling malloc or free from inside their own replacements would recurse without end; these names
// lead past them.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
int klavorinRealMutexLock (pthread_mutex_t*);
int klavorinRealMutexTrylock (pthread_mutex_t*);
}
// Binds the local name to glibc's versioned symbol, since calling pthread_mutex_lock would
// re-enter the replacement below. Linking needs a glibc that offers this symbol version, as on
// x86-64.
__asm__ (".symver klavorinRealMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver klavorinRealMutexTrylock,__pthread_mutex_trylock@GLIBC_2.2.5");

extern "C"
{
void* malloc (std::size_t size) noexcept
{
    void* block = __libc_malloc (size);
    TestSupport::noteAllocation (block);
    return block;
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    void* block = __libc_calloc (count, size);
    TestSupport::noteAllocation (block);
    return block;
}

void* realloc (void* p, std::size_t size) noexcept
{
    // Counted as the old block handed back and a new one taken, without a release count.
    const auto oldBytes = p != nullptr ? ::malloc_usable_size (p) : 0u;
    // The old size is taken before this call because p may no longer be valid after it.
    void* block = __libc_realloc (p, size);
    TestSupport::noteReallocation (oldBytes, block);
    return block;
}

void free (void* p) noexcept
{
    if (p != nullptr)
        TestSupport::noteRelease (p);
    __libc_free (p);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    void* block = __libc_memalign (alignment, size);
    TestSupport::noteAllocation (block);
    return block;
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    // Goes straight to glibc rather than through the memalign above, which would note the block a
    // second time.
    void* block = __libc_memalign (alignment, size);
    TestSupport::noteAllocation (block);
    return block;
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // A power of two shares no bit with its predecessor: 32 & 31 is 0, but 24 & 23 is 16, so 24 is
    // refused. Refused requests are not counted, and *result is written only on success.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22;   // EINVAL
    void* p = __libc_memalign (alignment, size);
    TestSupport::noteAllocation (p);
    if (p == nullptr)
        return 12;   // ENOMEM
    *result = p;
    return 0;
}

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    TestSupport::noteLock (mutex);
    return klavorinRealMutexLock (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    // Noted before the outcome is known, so a trylock that fails to get the mutex counts too.
    TestSupport::noteLock (mutex);
    return klavorinRealMutexTrylock (mutex);
}
}
#endif

namespace
{
#if KLAVORIN_REPLACES_C_ALLOCATOR
void* rawAllocate (std::size_t size) noexcept { return __libc_malloc (size); }
void* rawAllocateAligned (std::size_t size, std::size_t align) noexcept { return __libc_memalign (align, size); }
void rawFree (void* p) noexcept { __libc_free (p); }
#else
void* rawAllocate (std::size_t size) noexcept { return std::malloc (size); }
void* rawAllocateAligned (std::size_t size, std::size_t align) noexcept
{
    void* p = nullptr;
    return ::posix_memalign (&p, align, size) == 0 ? p : nullptr;
}
void rawFree (void* p) noexcept { std::free (p); }
#endif

void* allocate (std::size_t size)
{
    // operator new must return a non-null pointer even for size 0, so one byte is requested.
    void* p = rawAllocate (size == 0 ? 1 : size);
    TestSupport::noteAllocation (p);
    if (p != nullptr)
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    // posix_memalign refuses alignments below the size of a pointer, so with 8-byte pointers an
    // alignment of 4 is raised to 8.
    const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));
    void* p = rawAllocateAligned (size == 0 ? 1 : size, align);
    TestSupport::noteAllocation (p);
    if (p != nullptr)
        return p;
    throw std::bad_alloc();
}

void* allocateNoThrow (std::size_t size) noexcept
{
    // Wrapping the throwing version keeps the counting and the zero-size rule in one place.
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* allocateAlignedNoThrow (std::size_t size, std::align_val_t alignment) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}

void release (void* p) noexcept
{
    if (p != nullptr)
        TestSupport::noteRelease (p);
    rawFree (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAlignedNoThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAlignedNoThrow (size, a); }

// Size and alignment arguments can be ignored in all these forms, because the underlying free
// takes plain and aligned blocks alike.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
