#pragma once

#include <array>
#include <utility>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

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
            // The ramp first, one addition after another; then the curve over it, whose
            // samples do not depend on each other.
            const float increment = attackIncrement;
            float v = value;
            for (; i < n; ++i)
            {
                v += increment;
                if (v >= 1.0f)
                    break;
                out[i] = v;
            }
            value = v;
            if (! isLinear())
                attackCurve (out, i);
            if (i == n)
                return;
            value = 1.0f;
            state = 2;
            out[i++] = decayCurve (1.0f);
        }

        if (state == 2 && i < n)
            i = decayStage (out, i, i, n);

        for (; i < n; ++i)
            out[i] = 0.0f;
    }

    // processBlock of two envelopes. While both decay, their ramps go side by side, so
    // that neither waits on its own subtractions alone; each envelope's values are its
    // processBlock's.
    static void processBlocks (ShapedEnvelope& a, float* outA, ShapedEnvelope& b, float* outB, int n) noexcept
    {
        if (a.state != 2 || b.state != 2 || n <= 0)
        {
            a.processBlock (outA, n);
            b.processBlock (outB, n);
            return;
        }

        const float decrementA = a.decayDecrement, decrementB = b.decayDecrement;
        float va = a.value, vb = b.value;
        int i = 0;
        for (; i < n; ++i)
        {
            const float nextA = va - decrementA, nextB = vb - decrementB;
            if (nextA <= 0.0f || nextB <= 0.0f)
                break;
            va = nextA;
            vb = nextB;
            outA[i] = va;
            outB[i] = vb;
        }
        a.value = va;
        b.value = vb;
        for (auto [envelope, out] : { std::pair { &a, outA }, std::pair { &b, outB } })
            for (int k = envelope->decayStage (out, 0, i, n); k < n; ++k)
                out[k] = 0.0f;
    }

    // The decay from sample start to n, its ramp already in out up to done (value the
    // last of it): the rest of the ramp, then the table over it; returns the sample
    // after the decay's end, or n.
    int decayStage (float* out, int start, int done, int n) noexcept
    {
        int i = done;
        const float decrement = decayDecrement;
        float v = value;
        for (; i < n; ++i)
        {
            v -= decrement;
            if (v <= 0.0f)
                break;
            out[i] = v;
        }
        value = v;
        if (! isLinear())
        {
            if (tableDirty)
            {
                rebuildTable();
                tableDirty = false;
            }
            decayCurveFromTable (out + start, i - start);
        }
        if (i == n)
            return n;
        value = 0.0f;
        state = 0;
        out[i++] = decayCurve (0.0f);
        return i;
    }

    // Whether count decay steps from here all stay above zero (with room for their
    // rounding), so that a caller may run the ramp, v -= decayDecrement into out[i]
    // from value, inside a loop of its own beside another recursion, and then hand
    // out and the ramp's last value to finishDecayRamp: processBlock's values.
    bool decaysThrough (int count) const noexcept
    {
        return state == 2 && decayDecrement >= 0.0f && value > 2.0f * static_cast<float> (count) * decayDecrement;
    }

    void finishDecayRamp (float* out, int count, float rampEnd) noexcept
    {
        value = rampEnd;
        if (isLinear())
            return;
        if (tableDirty)
        {
            rebuildTable();
            tableDirty = false;
        }
        decayCurveFromTable (out, count);
    }

    // The attack's curve, in place, over ramp values: what process() returns for each.
    void attackCurve (float* values, int count) const noexcept
    {
        int i = 0;
       #if defined (__SSE2__) || defined (_M_X64)
        const __m128 exponent = _mm_set1_ps (shape);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 v = _mm_loadu_ps (values + i);
            const __m128 curved = flushTiny (fastpow2 (_mm_mul_ps (exponent, fastlog2 (v))));
            _mm_storeu_ps (values + i, _mm_and_ps (_mm_cmpgt_ps (v, _mm_setzero_ps()), curved));
        }
       #endif
        for (; i < count; ++i)
            values[i] = values[i] > 0.0f ? flushTiny (fastpow (values[i], shape)) : 0.0f;
    }

    // tableCurve in place over ramp values; the table must be built.
    void decayCurveFromTable (float* values, int count) const noexcept
    {
        int i = 0;
       #if defined (__SSE2__) || defined (_M_X64)
        const float* t = table.data();
        for (; i + 4 <= count; i += 4)
        {
            const __m128 x = _mm_mul_ps (_mm_loadu_ps (values + i), _mm_set1_ps (static_cast<float> (tableSize)));
            const __m128 bounded = _mm_min_ps (_mm_max_ps (x, _mm_setzero_ps()), _mm_set1_ps (static_cast<float> (tableSize - 1)));
            const __m128i segment = _mm_cvttps_epi32 (bounded);
            const __m128 fraction = _mm_sub_ps (x, _mm_cvtepi32_ps (segment));
            // A slow decay keeps four samples in one segment most of the time: its two
            // ends then serve every lane.
            const std::int32_t firstSegment = _mm_cvtsi128_si32 (segment);
            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (segment, _mm_set1_epi32 (firstSegment))) == 0xffff)
            {
                const __m128 lower = _mm_set1_ps (t[firstSegment]);
                const __m128 upper = _mm_set1_ps (t[firstSegment + 1]);
                _mm_storeu_ps (values + i, _mm_add_ps (lower, _mm_mul_ps (_mm_sub_ps (upper, lower), fraction)));
                continue;
            }
            alignas (16) std::int32_t index[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), segment);
            // Each segment's two ends in one load, then sorted into lower and upper ends.
            const auto ends = [t] (std::int32_t k)
            {
                return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (t + k)));
            };
            const __m128 first = _mm_unpacklo_ps (ends (index[0]), ends (index[1]));
            const __m128 second = _mm_unpacklo_ps (ends (index[2]), ends (index[3]));
            const __m128 lower = _mm_movelh_ps (first, second);
            const __m128 upper = _mm_movehl_ps (second, first);
            _mm_storeu_ps (values + i, _mm_add_ps (lower, _mm_mul_ps (_mm_sub_ps (upper, lower), fraction)));
        }
       #endif
        for (; i < count; ++i)
            values[i] = tableCurve (values[i]);
    }

    // How far the envelope has come through its attack and decay together, 0 to 1: the
    // attack takes its share of the whole by its length. Idle counts as 0.
    float elapsedShare() const noexcept
    {
        const float attackLength = attackIncrement > 1.0e-6f ? 1.0f / attackIncrement : 0.0f;
        const float decayLength = decayDecrement > 1.0e-6f ? 1.0f / decayDecrement : 0.0f;
        if (state == 0 || attackLength + decayLength <= 1.0e-6f)
            return 0.0f;

        const float a = attackLength / (attackLength + decayLength);
        const float share = state == 1 ? a * value : a + (1.0f - a) * (1.0f - value);
        return std::isfinite (share) ? share : 0.0f;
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
       #if defined (__SSE2__) || defined (_M_X64)
        // maxss and minss give exactly the comparisons below; written out, the compiler
        // branches on them and threads the branches through the whole decay loop.
        const float bounded = _mm_cvtss_f32 (_mm_min_ss (_mm_max_ss (_mm_set_ss (x), _mm_setzero_ps()),
                                                         _mm_set_ss (lastSegment)));
       #else
        const float bounded = x > 0.0f ? (x < lastSegment ? x : lastSegment) : 0.0f;
       #endif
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

   #if defined (__SSE2__) || defined (_M_X64)
    // The same approximations four at a time, operation for operation. fastlog2 is for
    // positive x, whose bit pattern lies inside the signed range.
    static __m128 fastlog2 (__m128 x) noexcept
    {
        const __m128i bits = _mm_castps_si128 (x);
        const __m128 m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x7FFFFF)),
                                                         _mm_set1_epi32 (0x3F000000)));
        const __m128 scaled = _mm_sub_ps (_mm_mul_ps (_mm_cvtepi32_ps (bits), _mm_set1_ps (1.1920929e-7f)),
                                          _mm_set1_ps (124.22552f));
        return _mm_sub_ps (_mm_sub_ps (scaled, _mm_mul_ps (_mm_set1_ps (1.4980303f), m)),
                           _mm_div_ps (_mm_set1_ps (1.72588f), _mm_add_ps (_mm_set1_ps (0.35208872f), m)));
    }

    static __m128 fastpow2 (__m128 p) noexcept
    {
        const __m128 offset = _mm_and_ps (_mm_cmplt_ps (p, _mm_setzero_ps()), _mm_set1_ps (1.0f));
        // maxps and minps are the comparisons of the scalar form, NaN included.
        const __m128 c = _mm_min_ps (_mm_max_ps (p, _mm_set1_ps (-126.0f)), _mm_set1_ps (127.0f));
        const __m128 z = _mm_add_ps (_mm_sub_ps (c, _mm_cvtepi32_ps (_mm_cvttps_epi32 (c))), offset);
        const __m128 sum = _mm_sub_ps (_mm_add_ps (_mm_add_ps (c, _mm_set1_ps (121.274055f)),
                                                   _mm_div_ps (_mm_set1_ps (27.728024f), _mm_sub_ps (_mm_set1_ps (4.8425255f), z))),
                                       _mm_mul_ps (_mm_set1_ps (1.4901291f), z));
        return _mm_castsi128_ps (_mm_cvttps_epi32 (_mm_mul_ps (sum, _mm_set1_ps (8388608.0f))));
    }

    static __m128 flushTiny (__m128 v) noexcept
    {
        const __m128 tiny = _mm_and_ps (_mm_cmplt_ps (v, _mm_set1_ps (1.0e-20f)), _mm_cmpgt_ps (v, _mm_set1_ps (-1.0e-20f)));
        return _mm_andnot_ps (tiny, v);
    }
   #endif

    // Curve values this small are inaudible; zeroing them keeps every product of the
    // envelope with a signal out of the subnormal range.
    static float flushTiny (float v) noexcept
    {
        return v < 1.0e-20f && v > -1.0e-20f ? 0.0f : v;
    }
};

} // namespace DSP
