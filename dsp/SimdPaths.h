#pragma once

#include <atomic>

namespace DSP
{

// The vector instructions the render code runs on. The widest this processor supports
// is chosen once; every path does the scalar code's operations in the scalar code's
// order, so all give the same bits, and tests pick each in turn to compare them.
enum class SimdPath { scalar = 0, sse2 = 1, avx2 = 2 };

SimdPath supportedSimdPath() noexcept;

// Any thread; read by the audio thread at every kernel it dispatches.
inline std::atomic<int> activeSimdPathValue { -1 };

SimdPath chooseSimdPath() noexcept;

// Whether the processor has PREFETCHW, which asks for a cache line to be written.
bool writePrefetchSupported() noexcept;

inline SimdPath activeSimdPath() noexcept
{
    const int value = activeSimdPathValue.load (std::memory_order_relaxed);
    return value >= 0 ? static_cast<SimdPath> (value) : chooseSimdPath();
}

// Test seam: runs the render code on path, or on the widest supported below it.
// Never called by the system itself.
void setSimdPathForTesting (SimdPath path) noexcept;

} // namespace DSP
