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

// The smallest page of the systems built for: a write every this many floats reaches
// every page (where pages are larger, some are written more than once).
constexpr std::size_t floatsPerPage = 4096 / sizeof (float);

#if defined (MAP_POPULATE)
constexpr int populateFlag = MAP_POPULATE;
#else
constexpr int populateFlag = 0;
#endif
} // namespace

ZeroedLine::~ZeroedLine()
{
    release();
}

ZeroedLine::ZeroedLine (ZeroedLine&& other) noexcept
    : LineView { std::exchange (other.samples, nullptr), std::exchange (other.count, 0) },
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
        // Populated, the pages arrive zeroed and in memory in one call rather than one
        // fault each, and need no clearing of their own.
        void* block = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populateFlag, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        samples = static_cast<float*> (block);
        count = newCount;
        mapped = true;
        commitPages();
        return;
    }
   #endif

    void* block = std::calloc (newCount, sizeof (float));
    if (block == nullptr)
        throw std::bad_alloc();
    samples = static_cast<float*> (block);
    count = newCount;
    mapped = false;
    commitPages();
}

void ZeroedLine::commitPages() noexcept
{
    // The storage already reads as zeros. A page the system has not supplied yet (calloc's
    // fresh memory, or a mapping it could not populate in full) is supplied by its first
    // write: one zero written into every page costs no fault where the page is there.
    volatile float* const line = samples;
    for (std::size_t i = 0; i < count; i += floatsPerPage)
        line[i] = 0.0f;
    line[count - 1] = 0.0f;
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
