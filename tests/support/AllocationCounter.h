#pragma once

#include <array>
#include <cstddef>

namespace TestSupport
{

// Counts the heap allocations made on the constructing thread while the object
// lives. The test binary replaces the global operator new for this, and, outside
// sanitizer builds (whose runtimes own the allocator), malloc, calloc, realloc, the
// aligned allocators and free as well, so memory that JUCE's buffers take through
// malloc is seen too. Outside such a scope, and on other threads, nothing is counted.
//
//     TestSupport::AllocationCounter counter;
//     resonator.process (0.5f);
//     EXPECT_EQ (counter.count(), 0u);
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    std::size_t count() const noexcept { return allocations; }
    // Blocks handed back (free, operator delete).
    std::size_t releases() const noexcept { return frees; }

    // True when the C allocator is replaced too; false in sanitizer builds.
    static bool seesMalloc() noexcept;

    // The most heap the thread held at once while the object lived, above what it held at the
    // start (blocks freed that were taken before count against it, so this never overstates).
    // Outside sanitizer builds only.
    std::size_t peakBytes() const noexcept { return peak > 0 ? static_cast<std::size_t> (peak) : 0u; }

private:
    friend void noteAllocation (void* block) noexcept;
    friend void noteRelease (void* block) noexcept;
    friend void noteReallocation (std::size_t oldBytes, void* block) noexcept;

    std::size_t allocations = 0;
    std::size_t frees = 0;
    long long liveBytes = 0;
    long long peak = 0;
    AllocationCounter* outer = nullptr;
};

// Records the pthread mutexes locked (pthread_mutex_lock and pthread_mutex_trylock)
// on the constructing thread while the object lives. Only outside sanitizer builds:
// their runtimes intercept the same functions. Recording itself allocates nothing.
//
//     TestSupport::LockWatch locks;
//     processor.processBlock (buffer, midi);
//     EXPECT_EQ (locks.countOtherThan (&processor.getCallbackLock()), 0u);
class LockWatch
{
public:
    LockWatch() noexcept;
    ~LockWatch();

    LockWatch (const LockWatch&) = delete;
    LockWatch& operator= (const LockWatch&) = delete;

    static bool available() noexcept;

    std::size_t count() const noexcept { return total; }
    std::size_t countOf (const void* mutex) const noexcept;
    std::size_t countOtherThan (const void* mutex) const noexcept { return total - countOf (mutex); }
    // Locks of mutexes that lie inside the object at `object`, of `size` bytes.
    std::size_t countWithin (const void* object, std::size_t size) const noexcept;

private:
    friend void noteLock (const void* mutex) noexcept;

    struct Entry
    {
        const void* mutex = nullptr;
        std::size_t count = 0;
    };

    std::array<Entry, 32> entries {};
    std::size_t total = 0;
    LockWatch* outer = nullptr;
};

} // namespace TestSupport
