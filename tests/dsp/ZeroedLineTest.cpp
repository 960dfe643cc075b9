#include "dsp/ZeroedLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#if defined (__linux__)
 #include <sys/mman.h>
 #include <sys/resource.h>
 #include <unistd.h>
#endif

namespace
{
using DSP::ZeroedLine;

bool allZero (const ZeroedLine& line)
{
    return std::all_of (line.begin(), line.end(), [] (float v) { return v == 0.0f; });
}

// Short lines come from the allocator, long ones from the system's pages.
class ZeroedLineSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P (ZeroedLineSizes, ReadsAsZerosAndAgainAfterReallocating)
{
    ZeroedLine line;
    EXPECT_TRUE (line.empty());

    line.allocate (GetParam());
    ASSERT_EQ (line.size(), GetParam());
    EXPECT_TRUE (allZero (line));

    std::fill (line.begin(), line.end(), 0.5f);
    line.allocate (GetParam());
    EXPECT_TRUE (allZero (line));

    line.allocate (0);
    EXPECT_TRUE (line.empty());
    EXPECT_EQ (line.data(), nullptr);
}

INSTANTIATE_TEST_SUITE_P (SmallAndLarge, ZeroedLineSizes, ::testing::Values (std::size_t { 128 }, std::size_t { 8192 }, std::size_t { 16384 }));

TEST (ZeroedLine, MovingHandsOverTheStorage)
{
    ZeroedLine a;
    a.allocate (8192);
    a[17] = 3.0f;
    const float* storage = a.data();

    ZeroedLine b (std::move (a));
    EXPECT_TRUE (a.empty());
    EXPECT_EQ (b.data(), storage);
    EXPECT_EQ (b[17], 3.0f);

    ZeroedLine c;
    c.allocate (128);
    c = std::move (b);
    EXPECT_EQ (c.data(), storage);
    EXPECT_EQ (c.size(), 8192u);
    EXPECT_TRUE (b.empty());
}

#if defined (__linux__)
// The audio thread writes into lines a resonator has never used: every page must be
// in memory before then, or the first hit through a resonator faults into the kernel.
TEST (ZeroedLine, EveryPageIsInMemoryOnceAllocated)
{
    const auto page = (std::size_t) ::sysconf (_SC_PAGESIZE);
    for (const auto pages : { std::size_t { 8 }, std::size_t { 64 } })
    {
        ZeroedLine line;
        line.allocate (pages * page / sizeof (float));

        std::vector<unsigned char> resident (pages);
        ASSERT_EQ (::mincore (line.data(), pages * page, resident.data()), 0);
        EXPECT_EQ (std::count_if (resident.begin(), resident.end(), [] (unsigned char r) { return (r & 1) != 0; }), (long) pages)
            << pages << " pages";
    }
}

// Resident is not enough: a page mapped read-only to the system's shared zero page is
// resident too, and faults on its first write. Writing the whole line must not fault.
TEST (ZeroedLine, WritingEveryPageTakesNoFault)
{
    const auto page = (std::size_t) ::sysconf (_SC_PAGESIZE);
    const auto faults = []
    {
        ::rusage usage {};
        ::getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    };

    for (const auto pages : { std::size_t { 3 }, std::size_t { 8 }, std::size_t { 256 } })
    {
        ZeroedLine line;
        line.allocate (pages * page / sizeof (float));

        const auto before = faults();
        for (std::size_t i = 0; i < line.size(); i += page / sizeof (float))
            line[i] = 1.0f;
        EXPECT_EQ (faults() - before, 0) << pages << " pages";
    }
}
#endif
} // namespace
