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

    // Writes the next n values of process() into out: the same sequence, with the
    // state kept in locals and the curve checks made once per stage instead of per sample.
    void processBlock (float* out, int n) noexcept
    {
        int i = 0;
        if (state == 1)
        {
            const bool linear = isLinear();
            const float increment = attackIncrement;
            const float exponent = shape;
            float v = value;
            for (; i < n; ++i)
            {
                v += increment;
                if (v >= 1.0f)
                    break;
                out[i] = linear ? v : (v > 0.0f ? flushTiny (fastpow (v, exponent)) : 0.0f);
            }
            value = v;
            if (i == n)
                return;
            value = 1.0f;
            state = 2;
            out[i++] = decayCurve (1.0f);
        }

        if (state == 2 && i < n)
        {
            const bool linear = isLinear();
            if (! linear && tableDirty)
            {
                rebuildTable();
                tableDirty = false;
            }
            const float decrement = decayDecrement;
            float v = value;
            for (; i < n; ++i)
            {
                v -= decrement;
                if (v <= 0.0f)
                    break;
                out[i] = linear ? v : tableCurve (v);
            }
            value = v;
            if (i == n)
                return;
            value = 0.0f;
            state = 0;
            out[i++] = decayCurve (0.0f);
        }

        for (; i < n; ++i)
            out[i] = 0.0f;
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

        return tableCurve (v);
    }

    // The curve read from a built table.
    float tableCurve (float v) const noexcept
    {
        const float x = v * static_cast<float> (tableSize);
        // Bounded before the conversion, which a value outside the table (or NaN) would overflow.
        constexpr float lastSegment = static_cast<float> (tableSize - 1);
        const float bounded = x > 0.0f ? (x < lastSegment ? x : lastSegment) : 0.0f;
        const auto i = static_cast<int> (bounded);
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
        float c = p > -126.0f ? p : -126.0f;
        c = c < 127.0f ? c : 127.0f;
        const float z = c - static_cast<float> (static_cast<int> (c)) + offset;
        // Over the clamped range the pattern lies between 2^22 and 2^31, so the signed
        // conversion gives the same bits and lets loops over this function vectorise.
        const auto bits = static_cast<std::uint32_t> (static_cast<std::int32_t> (
            (c + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z) * 8388608.0f));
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
