#include "dsp/ShapedEnvelope.h"

namespace DSP
{

void ShapedEnvelope::rebuildTable() noexcept
{
    constexpr float step = 1.0f / static_cast<float> (tableSize);

    if (shape >= 1.0f)
    {
        table[0] = 0.0f;
        for (int i = 1; i < tableSize; ++i)
            table[(std::size_t) i] = flushTiny (fastpow (static_cast<float> (i) * step, shape));
        table[tableSize] = fastpow2 (shape * fastlog2 (1.0f));
    }
    else
    {
        // Below exponent 1 the decay mirrors the curve, so it falls early instead of late.
        const float inverseShape = 1.0f / shape;
        for (int i = 0; i < tableSize; ++i)
            table[(std::size_t) i] = flushTiny (1.0f - fastpow (1.0f - static_cast<float> (i) * step, inverseShape));
        table[tableSize] = 1.0f;
    }
}

} // namespace DSP
