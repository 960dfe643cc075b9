#include "dsp/FilterCoefficients.h"

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace DSP
{

void stateVariableCoefficientBlock (const float* cutoff, int count, float damping, float halfInverseRate,
                                    float* frequencies, float* dampings) noexcept
{
    int i = 0;
#if defined (__SSE2__) || defined (_M_X64)
    // The sine's second half is never reached, as t stays at or below 1/8.
    const __m128 halfInverse = _mm_set1_ps (halfInverseRate);
    const __m128 quarter = _mm_set1_ps (0.25f), half = _mm_set1_ps (0.5f), two = _mm_set1_ps (2.0f);
    const __m128 sixtyFour = _mm_set1_ps (64.0f), five = _mm_set1_ps (5.0f), sixteen = _mm_set1_ps (16.0f);
    const __m128 d = _mm_set1_ps (damping);
    for (; i + 4 <= count; i += 4)
    {
        // std::min (a, b) is b < a ? b : a, which is _mm_min_ps (b, a).
        const __m128 t = _mm_mul_ps (_mm_min_ps (quarter, _mm_mul_ps (_mm_loadu_ps (cutoff + i), halfInverse)), half);
        const __m128 h = _mm_mul_ps (_mm_sub_ps (half, t), t);
        const __m128 sine = _mm_div_ps (_mm_mul_ps (sixtyFour, h), _mm_sub_ps (five, _mm_mul_ps (sixteen, h)));
        const __m128 f = _mm_mul_ps (two, sine);
        const __m128 limit = _mm_sub_ps (_mm_div_ps (two, f), _mm_div_ps (f, two));
        // std::min ({ d, 2, limit }) keeps the first smallest.
        const __m128 q = _mm_min_ps (limit, _mm_min_ps (two, d));
        _mm_storeu_ps (frequencies + i, f);
        _mm_storeu_ps (dampings + i, q);
    }
#endif
    for (; i < count; ++i)
    {
        const auto c = stateVariableCoefficients (cutoff[i], damping, halfInverseRate);
        frequencies[i] = c.frequency;
        dampings[i] = c.damping;
    }
}

} // namespace DSP
