#include "dsp/SimdPaths.h"

#include "dsp/SimdKernels.h"

#include <algorithm>

#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
 #include <cpuid.h>
#endif

namespace DSP
{
namespace
{
bool processorHasWritePrefetch() noexcept
{
#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid (0x80000001u, &a, &b, &c, &d) != 0 && (c & bit_PRFCHW) != 0;
#else
    return false;
#endif
}

// Asked once, when the library loads: CPUID is slow, and in a virtual machine slower still.
const bool hasWritePrefetch = processorHasWritePrefetch();
} // namespace

bool writePrefetchSupported() noexcept
{
    return hasWritePrefetch;
}

SimdPath supportedSimdPath() noexcept
{
#if defined (__x86_64__) || defined (_M_X64)
    // Checked before any kernel built for it can run: the kernels' own file is the
    // only code compiled for AVX2.
   #if defined (__GNUC__)
    __builtin_cpu_init();
    if (Avx2::kernelsBuilt() && __builtin_cpu_supports ("avx2"))
        return SimdPath::avx2;
   #endif
    return SimdPath::sse2;
#else
    return SimdPath::scalar;
#endif
}

SimdPath chooseSimdPath() noexcept
{
    const auto path = supportedSimdPath();
    activeSimdPathValue.store (static_cast<int> (path), std::memory_order_relaxed);
    return path;
}

void setSimdPathForTesting (SimdPath path) noexcept
{
    const int chosen = std::min (static_cast<int> (path), static_cast<int> (supportedSimdPath()));
    activeSimdPathValue.store (chosen, std::memory_order_relaxed);
}

} // namespace DSP
