#include "support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace TestSupport
{
namespace
{
thread_local AllocationCounter* activeCounter = nullptr;
} // namespace

void noteAllocation() noexcept;

AllocationCounter::AllocationCounter() noexcept
    : outer (activeCounter)
{
    activeCounter = this;
}

AllocationCounter::~AllocationCounter()
{
    activeCounter = outer;
}

void noteAllocation() noexcept
{
    // Nested scopes all see the allocation.
    for (auto* counter = activeCounter; counter != nullptr; counter = counter->outer)
        ++counter->allocations;
}

} // namespace TestSupport

namespace
{
void* allocate (std::size_t size)
{
    TestSupport::noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    TestSupport::noteAllocation();
    void* p = nullptr;
    const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));
    if (::posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

void* allocateNoThrow (std::size_t size) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* allocateAlignedNoThrow (std::size_t size, std::align_val_t alignment) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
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

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
