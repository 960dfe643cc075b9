#include "dsp/MetalResonator.h"
#include "dsp/SimdPaths.h"

#include <algorithm>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define KLAVORIN_DISPERSION_LANES 1
#endif

namespace DSP
{
#if KLAVORIN_DISPERSION_LANES
// Four resonators' DC blockers in the lanes of one register, each lane with the scalar
// recursion's operations in its order; the phase distortions that follow them go lane
// by lane, off the recursion's path, so that they overlap with it.
void MetalResonator::dispersionRecursionsFour (const DispersionJob* jobs, int numJobs, int count) noexcept
{
    constexpr int lanes = 4;
    const float* signal[lanes];
    float dcIn[lanes], dcOut[lanes], pole[lanes];
    Tap phase[lanes];
    bool phaseOn[lanes];
    float phaseSamples[lanes];

    // Lanes past the jobs repeat the first job's signal, and their results go nowhere.
    for (int k = 0; k < lanes; ++k)
    {
        const bool real = k < numJobs;
        auto& m = *jobs[real ? k : 0].resonator;
        signal[k] = jobs[real ? k : 0].signal;
        dcIn[k] = m.dcInput;
        dcOut[k] = m.dcOutput;
        pole[k] = m.dcCoefficient;
        phaseOn[k] = real && m.phaseDistortionOn;
        phaseSamples[k] = m.phaseDistortionSamples;
        phase[k] = { m.phaseBuffer.data(), static_cast<std::int32_t> (m.phaseBuffer.size()), m.phaseMask, m.phaseWrite,
                     static_cast<std::int32_t> (m.phaseFilled) };
        if (real)
            jobs[k].looped[0] = m.previousOutput;
    }

    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 tiny = _mm_set1_ps (1.0e-15f);
    const __m128 poles = _mm_loadu_ps (pole);
    __m128 previousInput = _mm_loadu_ps (dcIn);
    __m128 previousOutput = _mm_loadu_ps (dcOut);

    for (int i = 0; i < count; ++i)
    {
        const __m128 d = _mm_setr_ps (signal[0][i], signal[1][i], signal[2][i], signal[3][i]);
        const __m128 y = _mm_mul_ps (_mm_sub_ps (_mm_add_ps (previousOutput, d), previousInput), poles);
        const __m128 flushed = _mm_andnot_ps (_mm_cmplt_ps (_mm_and_ps (y, magnitudeBits), tiny), y);
        previousInput = d;
        previousOutput = flushed;

        alignas (16) float ys[lanes];
        _mm_store_ps (ys, flushed);
        for (int k = 0; k < numJobs; ++k)
        {
            const float v = phaseOn[k] ? distortPhase (phase[k], phaseSamples[k], ys[k]) : ys[k];
            jobs[k].looped[i + 1] = clampSafe (v, -1.0f, 1.0f);
        }
    }

    _mm_storeu_ps (dcIn, previousInput);
    _mm_storeu_ps (dcOut, previousOutput);
    for (int k = 0; k < numJobs; ++k)
    {
        auto& m = *jobs[k].resonator;
        m.dcInput = dcIn[k];
        m.dcOutput = dcOut[k];
        if (phaseOn[k])
        {
            m.phaseWrite = phase[k].write;
            m.phaseFilled = static_cast<std::size_t> (phase[k].filled);
        }
    }
}
#else
void MetalResonator::dispersionRecursionsFour (const DispersionJob*, int, int) noexcept {}
#endif

void MetalResonator::dispersionRecursionsTogether (const DispersionJob* jobs, int numJobs, int count) noexcept
{
    count = std::clamp (count, 0, blockChunk);
    int j = 0;
#if KLAVORIN_DISPERSION_LANES
    // A single resonator would wait on itself as the scalar loop does.
    for (; activeSimdPath() >= SimdPath::sse2 && numJobs - j >= 2; j += 4)
        dispersionRecursionsFour (jobs + j, std::min (4, numJobs - j), count);
#endif
    for (; j < numJobs; ++j)
        jobs[j].resonator->runDispersionRecursion (jobs[j].signal, jobs[j].looped, count);
}

} // namespace DSP
