#include "dsp/ZeroedLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#if defined (__linux__)
 #include <sys/mman.h>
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
// The point of the type: a line nobody writes takes no memory.
TEST (ZeroedLine, LongLineTakesMemoryOnlyWhereWritten)
{
    const auto page = (std::size_t) ::sysconf (_SC_PAGESIZE);
    ZeroedLine line;
    line.allocate (64 * page / sizeof (float));

    auto residentPages = [&]
    {
        std::vector<unsigned char> resident (64);
        if (::mincore (line.data(), 64 * page, resident.data()) != 0)
            return -1;
        return (int) std::count_if (resident.begin(), resident.end(), [] (unsigned char r) { return (r & 1) != 0; });
    };

    EXPECT_EQ (residentPages(), 0);
    line[0] = 1.0f;
    line[line.size() - 1] = 1.0f;
    EXPECT_EQ (residentPages(), 2);
}
#endif
} // namespace
