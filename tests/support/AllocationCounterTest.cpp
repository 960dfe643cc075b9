/*
 * Checks that a counter sees allocations within its lifetime, including those of nested scopes,
 * and none from other threads.
 */
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

TEST (AllocationCounter, CountsAllocationsInsideItsScopeOnly)
{
    auto before = std::make_unique<int> (1);

    TestSupport::AllocationCounter counter;
    EXPECT_EQ (counter.count(), 0u);

    auto inside = std::make_unique<int> (2);
    std::vector<float> grown (64);
    // One block for the int and one for the vector's 64 floats; the earlier int predates the
    // counter.
    EXPECT_EQ (counter.count(), 2u);

    {
        TestSupport::AllocationCounter inner;
        auto nested = std::make_unique<double> (3.0);
        EXPECT_EQ (inner.count(), 1u);
    }
    EXPECT_EQ (counter.count(), 3u);
}

TEST (AllocationCounter, IgnoresOtherThreads)
{
    TestSupport::AllocationCounter counter;
    std::size_t afterStart = 0;
    {
        std::thread worker ([] { std::vector<int> v (100); (void) v; });
        // Read before join, while the worker may still be running.
        afterStart = counter.count();
        worker.join();
    }
    // Starting the thread allocates here; the worker's own vector does not count.
    EXPECT_EQ (counter.count(), afterStart);
}
