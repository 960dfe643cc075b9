#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace DSP
{

// Attack-decay envelope with a curved response. The owner writes the rates, the
// curve exponent and the state directly; the decay curve is read from a table
// that is rebuilt lazily after every marking.
struct ShapedEnvelope
{
    static constexpr int tableSize = 1024;

    std::int32_t state = 0; // 0 idle, 1 attack, 2 decay
    double sampleRate = 44100.0;
    float value = 0.0f;
    float attackIncrement = 0.0f;
    float decayDecrement = 0.0f;
    float shape = 1.0f;
    std::array<float, tableSize + 1> table {};
    bool tableDirty = true;

    float process() noexcept
    {
        if (state == 1)
        {
            value += attackIncrement;
            if (value >= 1.0f)
            {
                value = 1.0f;
                state = 2;
                return decayCurve (1.0f);
            }
            if (isLinear())
                return value;
            return value > 0.0f ? flushTiny (fastpow (value, shape)) : 0.0f;
        }

        if (state == 2)
        {
            value -= decayDecrement;
            if (value <= 0.0f)
            {
                value = 0.0f;
                state = 0;
                return decayCurve (0.0f);
            }
            return decayCurve (value);
        }

        return 0.0f;
    }

    bool isLinear() const noexcept
    {
        const float distance = shape - 1.0f;
        return distance < 0.001f && distance > -0.001f;
    }

    float decayCurve (float v) noexcept
    {
        if (isLinear())
            return v;

        if (tableDirty)
        {
            rebuildTable();
            tableDirty = false;
        }

        const float x = v * static_cast<float> (tableSize);
        int i = static_cast<int> (x);
        i = i < tableSize - 1 ? i : tableSize - 1;
        i = i > 0 ? i : 0;
        return table[(std::size_t) i] + (table[(std::size_t) i + 1] - table[(std::size_t) i]) * (x - static_cast<float> (i));
    }

    void rebuildTable() noexcept;

    // Bit-level approximations of log2 and 2^p (P. Mineiro's fastapprox).
    static float fastlog2 (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        const std::uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F000000u;
        float m;
        std::memcpy (&m, &mantissaBits, sizeof m);
        return static_cast<float> (bits) * 1.1920929e-7f - 124.22552f - 1.4980303f * m - 1.72588f / (0.35208872f + m);
    }

    static float fastpow2 (float p) noexcept
    {
        const float offset = p < 0.0f ? 1.0f : 0.0f;
        // The upper bound keeps the bit pattern inside 32 bits; NaN lands on the lower one.
        float c = p < 127.0f ? p : 127.0f;
        c = -126.0f < c ? c : -126.0f;
        const float z = c - static_cast<float> (static_cast<int> (c)) + offset;
        const auto bits = static_cast<std::uint32_t> ((c + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z) * 8388608.0f);
        float result;
        std::memcpy (&result, &bits, sizeof result);
        return result;
    }

    static float fastpow (float x, float exponent) noexcept
    {
        return fastpow2 (exponent * fastlog2 (x));
    }

    // Curve values this small are inaudible; zeroing them keeps every product of the
    // envelope with a signal out of the subnormal range.
    static float flushTiny (float v) noexcept
    {
        return v < 1.0e-20f && v > -1.0e-20f ? 0.0f : v;
    }
};

} // namespace DSP
