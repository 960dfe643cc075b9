#include "dsp/SimdPaths.h"

#include "dsp/SimdKernels.h"

#include <algorithm>

namespace DSP
{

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
