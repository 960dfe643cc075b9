#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/PhasorOscillator.h"
#include "dsp/ShapedEnvelope.h"
#include "dsp/SimdKernels.h"
#include "dsp/SimdPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define KLAVORIN_SOURCE_KERNELS_SSE2 1
#endif

namespace DSP
{

// The voice sources' per-sample arithmetic over arrays: the waveforms at modulated
// phases, the pitch-to-frequency curve and the noise's filter-envelope cutoff. Every
// function gives the same bits as the per-sample forms (PhasorOscillator::getSample
// after the phase wrap, ShapedEnvelope's fastpow2, fasterpow2); the loops are written
// four samples at a time where SSE2 is there, and the branch-free scalar forms below
// do the rest and serve other targets.
namespace SourceKernels
{
// floor without a branch or a library call: below 2^23 by truncation, and from there on
// every float is whole.
inline float floorWithoutBranches (float x) noexcept
{
    constexpr float wholeFrom = 8388608.0f;
    const bool small = std::abs (x) < wholeFrom;
    const float bounded = small ? x : 0.0f;
    const float truncated = static_cast<float> (static_cast<std::int32_t> (bounded));
    const float floored = truncated > bounded ? truncated - 1.0f : truncated;
    return small ? floored : x;
}

// The modulated phase brought back into [0, 1). Without modulation it is already in
// range: the floor is then 0 and x comes back unchanged.
inline float wrapPhase (float x) noexcept
{
    const float t = x - floorWithoutBranches (x);
    return t < 1.0f ? t : 0.0f;
}

// PhasorOscillator::polyBlep with one division for whichever side applies.
inline float polyBlep (float t, float dt) noexcept
{
    const bool rising = t < dt;
    const bool falling = t > 1.0f - dt;
    const float x = (rising ? t : t - 1.0f) / dt;
    const float risingValue = 2.0f * x - x * x - 1.0f;
    const float fallingValue = x * x + 2.0f * x + 1.0f;
    return rising ? risingValue : (falling ? fallingValue : 0.0f);
}

template <std::int32_t waveform>
float waveformValue (float t, float dt) noexcept
{
    if constexpr (waveform == PhasorOscillator::sine)
    {
        return PhasorOscillator::bhaskaraSine (t);
    }
    else if constexpr (waveform == PhasorOscillator::triangle)
    {
        return t > 0.5f ? 4.0f * (1.0f - t) - 1.0f : 4.0f * t - 1.0f;
    }
    else if constexpr (waveform == PhasorOscillator::saw)
    {
        return 2.0f * t - 1.0f - polyBlep (t, dt);
    }
    else
    {
        static_assert (waveform == PhasorOscillator::square, "no such waveform");
        const float shifted = t + 0.5f;
        const float wrapped = shifted >= 1.0f ? shifted - 1.0f : shifted;
        return (t < 0.5f ? 1.0f : -1.0f) + polyBlep (t, dt) - polyBlep (wrapped, dt);
    }
}

// 440 Hz * 2^((pitch - 69) / 12) with ShapedEnvelope::fastpow2. Pitch can reach far
// beyond the audible range once envelope depth and pitch follow add up; anything above
// 2^64 times 440 Hz is capped at the ceiling (nyquist) anyway.
inline float pitchToFrequency (float pitch, float ceiling) noexcept
{
    return std::min (ceiling, 440.0f * ShapedEnvelope::fastpow2 (std::min ((pitch - 69.0f) / 12.0f, 64.0f)));
}

#if KLAVORIN_SOURCE_KERNELS_SSE2
namespace Sse2
{
// Lanes where mask is set take a, the others b.
forcedinline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

forcedinline __m128 floorWithoutBranches (__m128 x) noexcept
{
    const __m128 absolute = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    const __m128 small = _mm_cmplt_ps (absolute, _mm_set1_ps (8388608.0f));
    const __m128 bounded = _mm_and_ps (small, x);
    const __m128 truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (bounded));
    const __m128 floored = _mm_sub_ps (truncated, _mm_and_ps (_mm_cmpgt_ps (truncated, bounded), _mm_set1_ps (1.0f)));
    return select (small, floored, x);
}

forcedinline __m128 wrapPhase (__m128 x) noexcept
{
    const __m128 t = _mm_sub_ps (x, floorWithoutBranches (x));
    return _mm_and_ps (_mm_cmplt_ps (t, _mm_set1_ps (1.0f)), t);
}

forcedinline __m128 polyBlep (__m128 t, __m128 dt) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 rising = _mm_cmplt_ps (t, dt);
    const __m128 falling = _mm_cmpgt_ps (t, _mm_sub_ps (one, dt));
    const __m128 x = _mm_div_ps (select (rising, t, _mm_sub_ps (t, one)), dt);
    const __m128 xx = _mm_mul_ps (x, x);
    const __m128 twoX = _mm_mul_ps (two, x);
    const __m128 risingValue = _mm_sub_ps (_mm_sub_ps (twoX, xx), one);
    const __m128 fallingValue = _mm_add_ps (_mm_add_ps (xx, twoX), one);
    return select (rising, risingValue, _mm_and_ps (falling, fallingValue));
}

// Forced inline: it is the body of the waveform loops, and called out of line it
// reloads every constant for each four samples.
template <std::int32_t waveform>
forcedinline __m128 waveformValue (__m128 t, __m128 dt) noexcept
{
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 one = _mm_set1_ps (1.0f);
    if constexpr (waveform == PhasorOscillator::sine)
    {
        const __m128 secondHalf = _mm_cmpgt_ps (t, half);
        const __m128 u = select (secondHalf, _mm_sub_ps (t, half), t);
        const __m128 h = _mm_mul_ps (_mm_sub_ps (half, u), u);
        const __m128 s = _mm_div_ps (_mm_mul_ps (_mm_set1_ps (64.0f), h),
                                     _mm_sub_ps (_mm_set1_ps (5.0f), _mm_mul_ps (_mm_set1_ps (16.0f), h)));
        return _mm_xor_ps (s, _mm_and_ps (secondHalf, _mm_set1_ps (-0.0f)));
    }
    else if constexpr (waveform == PhasorOscillator::triangle)
    {
        const __m128 four = _mm_set1_ps (4.0f);
        const __m128 falling = _mm_sub_ps (_mm_mul_ps (four, _mm_sub_ps (one, t)), one);
        const __m128 rising = _mm_sub_ps (_mm_mul_ps (four, t), one);
        return select (_mm_cmpgt_ps (t, half), falling, rising);
    }
    else if constexpr (waveform == PhasorOscillator::saw)
    {
        return _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), t), one), polyBlep (t, dt));
    }
    else
    {
        const __m128 shifted = _mm_add_ps (t, half);
        const __m128 wrapped = _mm_sub_ps (shifted, _mm_and_ps (_mm_cmpge_ps (shifted, one), one));
        const __m128 level = select (_mm_cmplt_ps (t, half), one, _mm_set1_ps (-1.0f));

        // Unless the increment passes a quarter cycle, no phase lies near both edges: one
        // correction (and one division) per lane then serves both, and the edge that is
        // not near gets the 0 its own correction gives.
        const __m128 nearRise = _mm_or_ps (_mm_cmplt_ps (t, dt), _mm_cmpgt_ps (t, _mm_sub_ps (one, dt)));
        const __m128 nearFall = _mm_or_ps (_mm_cmplt_ps (wrapped, dt), _mm_cmpgt_ps (wrapped, _mm_sub_ps (one, dt)));
        if (_mm_movemask_ps (_mm_and_ps (nearRise, nearFall)) == 0)
        {
            const __m128 correction = polyBlep (select (nearRise, t, wrapped), dt);
            return _mm_sub_ps (_mm_add_ps (level, _mm_and_ps (nearRise, correction)), _mm_andnot_ps (nearRise, correction));
        }
        return _mm_sub_ps (_mm_add_ps (level, polyBlep (t, dt)), polyBlep (wrapped, dt));
    }
}

} // namespace Sse2
#endif

// 2^p from the bit pattern alone, coarser than ShapedEnvelope::fastpow2.
inline float fasterpow2 (float p) noexcept
{
    const auto bits = static_cast<std::uint32_t> ((p + 126.942696f) * 8388608.0f);
    float result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}

// cutoff[i] = the base cutoff moved by the filter envelope, limited to 20 Hz .. 20 kHz.
inline void envelopeCutoff (const float* envelope, float depth, float base, float* cutoff, int count) noexcept
{
    int i = 0;
   #if KLAVORIN_SOURCE_KERNELS_SSE2
    // Within this depth fasterpow2's bit pattern stays below 2^31 for envelope values up
    // to 1, so the signed conversion gives its bits.
    if (std::abs (depth) <= 64.0f)
    {
        const __m128 depths = _mm_set1_ps (depth), bases = _mm_set1_ps (base);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 p = _mm_mul_ps (depths, _mm_loadu_ps (envelope + i));
            const __m128 factor = _mm_castsi128_ps (_mm_cvttps_epi32 (
                _mm_mul_ps (_mm_add_ps (p, _mm_set1_ps (126.942696f)), _mm_set1_ps (8388608.0f))));
            // jlimit (lo, hi, v) is v < lo ? lo : (hi < v ? hi : v): maxps and minps in this order.
            const __m128 v = _mm_mul_ps (factor, bases);
            _mm_storeu_ps (cutoff + i, _mm_max_ps (_mm_set1_ps (20.0f), _mm_min_ps (_mm_set1_ps (20000.0f), v)));
        }
    }
   #endif
    for (; i < count; ++i)
        cutoff[i] = juce::jlimit (20.0f, 20000.0f, fasterpow2 (depth * envelope[i]) * base);
}

// x[i] = (or += for the cluster's sum) the waveform at phase[i] + phi[i], with the
// phase increment as the band limit.
static_assert (PhasorOscillator::sine == 0 && PhasorOscillator::triangle == 1 && PhasorOscillator::saw == 2
               && PhasorOscillator::square == 3, "the AVX2 kernel takes the waveforms by number");

template <std::int32_t waveform, bool accumulate>
void evaluate (const float* phase, const float* phi, const double* increment, float* x, int count) noexcept
{
    const auto path = activeSimdPath();
    int i = path >= SimdPath::avx2 ? Avx2::evaluateWaveform (waveform, accumulate, phase, phi, increment, x, count) : 0;
   #if KLAVORIN_SOURCE_KERNELS_SSE2
    for (; path >= SimdPath::sse2 && i + 4 <= count; i += 4)
    {
        const __m128 t = Sse2::wrapPhase (_mm_add_ps (_mm_loadu_ps (phase + i), _mm_loadu_ps (phi + i)));
        const __m128 dt = _mm_movelh_ps (_mm_cvtpd_ps (_mm_loadu_pd (increment + i)),
                                         _mm_cvtpd_ps (_mm_loadu_pd (increment + i + 2)));
        const __m128 v = Sse2::waveformValue<waveform> (t, dt);
        _mm_storeu_ps (x + i, accumulate ? _mm_add_ps (_mm_loadu_ps (x + i), v) : v);
    }
   #endif
    for (; i < count; ++i)
    {
        const float v = waveformValue<waveform> (wrapPhase (phase[i] + phi[i]), static_cast<float> (increment[i]));
        x[i] = accumulate ? x[i] + v : v;
    }
}

// frequency[i] = pitchToFrequency (curve[i] * depth + offset + follow, ceiling).
inline void pitchCurveToFrequency (const float* curve, float depth, float offset, float follow, float ceiling,
                                   float* frequency, int count) noexcept
{
    int i = 0;
   #if KLAVORIN_SOURCE_KERNELS_SSE2
    const __m128 depths = _mm_set1_ps (depth), offsets = _mm_set1_ps (offset), follows = _mm_set1_ps (follow);
    const __m128 ceilings = _mm_set1_ps (ceiling);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 pitch = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_loadu_ps (curve + i), depths), offsets), follows);
        // std::min (a, b) is b < a ? b : a: minps with the operands swapped, NaN included.
        const __m128 octaves = _mm_min_ps (_mm_set1_ps (64.0f),
                                           _mm_div_ps (_mm_sub_ps (pitch, _mm_set1_ps (69.0f)), _mm_set1_ps (12.0f)));
        const __m128 f = _mm_mul_ps (_mm_set1_ps (440.0f), ShapedEnvelope::fastpow2 (octaves));
        _mm_storeu_ps (frequency + i, _mm_min_ps (f, ceilings));
    }
   #endif
    for (; i < count; ++i)
        frequency[i] = pitchToFrequency (curve[i] * depth + offset + follow, ceiling);
}
} // namespace SourceKernels
} // namespace DSP
