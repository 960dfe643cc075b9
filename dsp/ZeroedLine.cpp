#include "dsp/ZeroedLine.h"

#include <cstdlib>
#include <new>
#include <utility>

#if defined (__unix__) || defined (__APPLE__)
 #include <sys/mman.h>
 #define KLAVORIN_ZEROED_LINE_MAPS 1
#else
 #define KLAVORIN_ZEROED_LINE_MAPS 0
#endif

namespace DSP
{
namespace
{
// Below a few pages the allocator's own zeroing costs less than a mapping.
constexpr std::size_t smallestMappedBytes = 16384;
} // namespace

ZeroedLine::~ZeroedLine()
{
    release();
}

ZeroedLine::ZeroedLine (ZeroedLine&& other) noexcept
    : samples (std::exchange (other.samples, nullptr)),
      count (std::exchange (other.count, 0)),
      mapped (std::exchange (other.mapped, false))
{
}

ZeroedLine& ZeroedLine::operator= (ZeroedLine&& other) noexcept
{
    if (this != &other)
    {
        release();
        samples = std::exchange (other.samples, nullptr);
        count = std::exchange (other.count, 0);
        mapped = std::exchange (other.mapped, false);
    }
    return *this;
}

void ZeroedLine::allocate (std::size_t newCount)
{
    release();
    if (newCount == 0)
        return;

    const std::size_t bytes = newCount * sizeof (float);
   #if KLAVORIN_ZEROED_LINE_MAPS
    if (bytes >= smallestMappedBytes)
    {
        void* block = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        samples = static_cast<float*> (block);
        count = newCount;
        mapped = true;
        return;
    }
   #endif

    void* block = std::calloc (newCount, sizeof (float));
    if (block == nullptr)
        throw std::bad_alloc();
    samples = static_cast<float*> (block);
    count = newCount;
    mapped = false;
}

void ZeroedLine::release() noexcept
{
    if (samples == nullptr)
        return;

   #if KLAVORIN_ZEROED_LINE_MAPS
    if (mapped)
        ::munmap (samples, count * sizeof (float));
    else
   #endif
        std::free (samples);

    samples = nullptr;
    count = 0;
    mapped = false;
}

} // namespace DSP
