#pragma once

#include <cstddef>

namespace TestSupport
{

// Counts the heap allocations made on the constructing thread while the object
// lives. The test binary replaces the global operator new for this; outside such
// a scope, and on other threads, allocations are not counted.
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

private:
    friend void noteAllocation() noexcept;

    std::size_t allocations = 0;
    AllocationCounter* outer = nullptr;
};

} // namespace TestSupport
