/*
 * Advances the recursive parts of the resonators' dispersion, namely the vibrato delays and the DC
 * blocker with its phase distortion, for up to four resonators at once. The two Together methods
 * send groups of two to four jobs to the Four methods, and a lone remainder, or everything when
 * SSE2 is not in use, to the scalar ones. The Four methods copy each resonator's state into lanes,
 * loop over the samples and copy it back for real jobs only. A resonator must not appear twice in
 * a group, as both lanes would start from the same state and the last copy back would win.
 */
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
// Four resonators' DC blockers and phase distortions in the lanes of one register,
// each lane with the scalar code's operations in its order. Each phase distortion
// writes its sample into its own line before reading it back, so only those writes
// and the reads of the line go lane by lane.
void MetalResonator::dispersionRecursionsFour (const DispersionJob* jobs, int numJobs, int count) noexcept
{
    constexpr int lanes = 4;
    const float* signal[lanes];
    float* line[lanes];
    alignas (16) float dcIn[lanes], dcOut[lanes], pole[lanes], phaseSamples[lanes];
    alignas (16) std::int32_t size[lanes], mask[lanes], write[lanes], filled[lanes], distorted[lanes];

    // Lanes past the jobs repeat the first job's signal and read its phase line, but
    // write nothing; their results go nowhere.
    for (int k = 0; k < lanes; ++k)
    {
        const bool real = k < numJobs;
        auto& m = *jobs[real ? k : 0].resonator;
        signal[k] = jobs[real ? k : 0].signal;
        dcIn[k] = m.dcInput;
        dcOut[k] = m.dcOutput;
        pole[k] = m.dcCoefficient;
        // -1 sets all the bits of a lane, so the value serves both as a test in the lane-by-lane
        // steps and as a mask in the register.
        distorted[k] = real && m.phaseDistortionOn ? -1 : 0;
        phaseSamples[k] = m.phaseDistortionSamples;
        // The line is read in every lane, even with the distortion off, so phaseBuffer must not be
        // empty and phaseMask must stay below its size.
        line[k] = m.phaseBuffer.data();
        size[k] = static_cast<std::int32_t> (m.phaseBuffer.size());
        mask[k] = m.phaseMask;
        write[k] = m.phaseWrite;
        filled[k] = static_cast<std::int32_t> (m.phaseFilled);
        if (real)
            jobs[k].looped[0] = m.previousOutput;
    }

    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 tiny = _mm_set1_ps (1.0e-15f);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 minusOne = _mm_set1_ps (-1.0f);
    const __m128i oneStep = _mm_set1_epi32 (1);
    const __m128 poles = _mm_load_ps (pole);
    const __m128 samples = _mm_load_ps (phaseSamples);
    const __m128 distort = _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (distorted)));
    const __m128i sizes = _mm_load_si128 (reinterpret_cast<const __m128i*> (size));
    const __m128i masks = _mm_load_si128 (reinterpret_cast<const __m128i*> (mask));
    __m128i writes = _mm_load_si128 (reinterpret_cast<const __m128i*> (write));
    __m128i fills = _mm_load_si128 (reinterpret_cast<const __m128i*> (filled));
    __m128 previousInput = _mm_load_ps (dcIn);
    __m128 previousOutput = _mm_load_ps (dcOut);

    for (int i = 0; i < count; ++i)
    {
        const __m128 d = _mm_setr_ps (signal[0][i], signal[1][i], signal[2][i], signal[3][i]);
        // The DC blocker: the last output plus the change in input, times the pole. With a pole of
        // 0.5 and a constant input of 1 from rest it gives 0.5, 0.25, 0.125, so an offset dies
        // away.
        const __m128 raw = _mm_mul_ps (_mm_sub_ps (_mm_add_ps (previousOutput, d), previousInput), poles);
        // Magnitudes under 1e-15 become exactly 0, so a decay ends instead of lingering in slow
        // denormal values.
        const __m128 y = _mm_andnot_ps (_mm_cmplt_ps (_mm_and_ps (raw, magnitudeBits), tiny), raw);
        previousInput = d;
        previousOutput = y;

        // distortPhase, lane by lane where it must be.
        alignas (16) float ys[lanes];
        alignas (16) std::int32_t at[lanes], is[lanes], js[lanes];
        _mm_store_ps (ys, y);
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), writes);
        for (int k = 0; k < lanes; ++k)
            if (distorted[k] != 0)
                line[k][at[k]] = ys[k];
        // The count filled goes up to the size: it is below it exactly where cmplt gives -1.
        fills = _mm_sub_epi32 (fills, _mm_cmplt_epi32 (fills, sizes));

        // A louder sample reads further back, from 0 up to phaseDistortionSamples.
        const __m128 delay = _mm_mul_ps (_mm_min_ps (_mm_and_ps (y, magnitudeBits), one), samples);
        // Adding the size keeps the position positive, so truncation rounds down. With a size of
        // 8, a mask of 7, a write index of 2 and a delay of 2.5 the position is 7.5: slots 7 and 0
        // are read and blended half and half.
        const __m128 position = _mm_sub_ps (_mm_cvtepi32_ps (_mm_add_epi32 (sizes, writes)), delay);
        const __m128i whole = _mm_cvttps_epi32 (position);
        const __m128 fraction = _mm_sub_ps (position, _mm_cvtepi32_ps (whole));
        const __m128i first = _mm_and_si128 (whole, masks);
        const __m128i second = _mm_and_si128 (_mm_add_epi32 (first, oneStep), masks);
        _mm_store_si128 (reinterpret_cast<__m128i*> (is), first);
        _mm_store_si128 (reinterpret_cast<__m128i*> (js), second);
        __m128 a = _mm_setr_ps (line[0][is[0]], line[1][is[1]], line[2][is[2]], line[3][is[3]]);
        __m128 b = _mm_setr_ps (line[0][js[0]], line[1][js[1]], line[2][js[2]], line[3][js[3]]);
        // Slots not yet filled read as 0, so old contents are never heard. In the example above
        // with 3 filled, slot 7 counts as 0 and slot 0 keeps its sample.
        a = _mm_and_ps (a, _mm_castsi128_ps (_mm_cmplt_epi32 (first, fills)));
        b = _mm_and_ps (b, _mm_castsi128_ps (_mm_cmplt_epi32 (second, fills)));
        const __m128 read = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction));
        writes = _mm_and_si128 (_mm_add_epi32 (writes, oneStep), masks);

        // Lanes without distortion pass y. The clamp to -1..1 affects only what is handed on; the
        // blocker's recursion keeps the unclamped y.
        const __m128 v = _mm_or_ps (_mm_and_ps (distort, read), _mm_andnot_ps (distort, y));
        alignas (16) float out[lanes];
        _mm_store_ps (out, _mm_min_ps (_mm_max_ps (v, minusOne), one));
        for (int k = 0; k < numJobs; ++k)
            jobs[k].looped[i + 1] = out[k];
    }

    _mm_store_ps (dcIn, previousInput);
    _mm_store_ps (dcOut, previousOutput);
    _mm_store_si128 (reinterpret_cast<__m128i*> (write), writes);
    _mm_store_si128 (reinterpret_cast<__m128i*> (filled), fills);
    for (int k = 0; k < numJobs; ++k)
    {
        auto& m = *jobs[k].resonator;
        m.dcInput = dcIn[k];
        m.dcOutput = dcOut[k];
        // With the distortion off the line was not written, so the indices advanced in the
        // register are dropped.
        if (distorted[k] != 0)
        {
            m.phaseWrite = write[k];
            m.phaseFilled = static_cast<std::size_t> (filled[k]);
        }
    }
}

// Four resonators' dispersionLoopDelays in the lanes of one register: each vibrato's
// phase waits on its last sum, and the four sums share that wait. A lane whose phase
// comes round to a new point takes the scalar code's steps for it.
void MetalResonator::dispersionDelaysFour (DelayJob* jobs, int numJobs, int count) noexcept
{
    constexpr int lanes = 4;
    alignas (16) float phase[lanes], previous[lanes], next[lanes], increment[lanes], depth[lanes], loopSamples[lanes], longest[lanes];
    alignas (16) std::int32_t vibrato[lanes];
    std::uint32_t seed[lanes];
    float* delays[lanes];
    // Takes the spare lanes' delays; its size is one reason why count has to stay within
    // blockChunk.
    alignas (16) float discard[blockChunk];

    // Lanes past the jobs repeat the first job's settings and write their delays nowhere.
    for (int k = 0; k < lanes; ++k)
    {
        const bool real = k < numJobs;
        const auto& m = *jobs[real ? k : 0].resonator;
        vibrato[k] = m.vibratoOn ? -1 : 0;
        phase[k] = m.vibratoPhase;
        previous[k] = m.vibratoPrevious;
        next[k] = m.vibratoNext;
        seed[k] = m.vibratoSeed;
        increment[k] = m.vibratoOn ? m.vibratoIncrement : 0.0f;
        depth[k] = m.controls.metalVibratoDepth;
        loopSamples[k] = m.dispersionDelaySamples;
        longest[k] = static_cast<float> (m.dispersionMask - 1);
        delays[k] = real ? jobs[k].delays : discard;
    }

    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 three = _mm_set1_ps (3.0f);
    const __m128 shortestRead = _mm_set1_ps (minimumReadDelay);
    const __m128 vibratoLanes = _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (vibrato)));
    const __m128 increments = _mm_load_ps (increment);
    const __m128 depths = _mm_load_ps (depth);
    const __m128 loops = _mm_load_ps (loopSamples);
    const __m128 longestLoops = _mm_load_ps (longest);
    __m128 phases = _mm_load_ps (phase);
    __m128 previousPoints = _mm_load_ps (previous);
    __m128 nextPoints = _mm_load_ps (next);
    // Without a vibrato a lane adds nothing to its phase, so it never comes round.
    __m128 shortest = longestLoops;

    for (int n = 0; n < count; ++n)
    {
        phases = _mm_add_ps (phases, increments);
        // The lanes go out to memory only when some vibrato's phase reaches 1; for other samples
        // the state stays in registers.
        if (_mm_movemask_ps (_mm_and_ps (vibratoLanes, _mm_cmpge_ps (phases, one))) != 0)
        {
            _mm_store_ps (phase, phases);
            _mm_store_ps (previous, previousPoints);
            _mm_store_ps (next, nextPoints);
            for (int k = 0; k < lanes; ++k)
            {
                if (vibrato[k] == 0)
                    continue;
                // A loop rather than one subtraction, so an increment above 1 still ends below 1,
                // drawing a new point per turn. The old next becomes previous, which keeps the
                // curve continuous.
                while (phase[k] >= 1.0f)
                {
                    phase[k] -= 1.0f;
                    previous[k] = next[k];
                    // Unsigned arithmetic wraps, which the generator relies on. The top 24 bits, 0
                    // to 16777215, fit a float exactly and are scaled to -1 to 1.
                    seed[k] = seed[k] * 1664525u + 1013904223u;
                    next[k] = static_cast<float> (seed[k] >> 8) / 8388607.5f - 1.0f;
                }
            }
            phases = _mm_load_ps (phase);
            previousPoints = _mm_load_ps (previous);
            nextPoints = _mm_load_ps (next);
        }

        const __m128 p = phases;
        // Eases from the previous point to the next with a slope of 0 at both ends. From -1 to 1
        // at a phase of 0.25 the weight is 2.5 * 0.0625 = 0.15625, giving -0.6875.
        const __m128 curve = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (nextPoints, previousPoints), _mm_sub_ps (three, _mm_mul_ps (two, p))), p), p);
        const __m128 lfo = _mm_and_ps (vibratoLanes, _mm_add_ps (previousPoints, curve));
        // A loop of 100 samples, a depth of 0.1 and an lfo of -0.5 give 95 samples. The upper
        // limit is applied last, so it wins if the two cross. Without a vibrato lfo is 0 and the
        // delay stays constant.
        const __m128 delay = _mm_min_ps (_mm_max_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (lfo, depths), one), loops), shortestRead), longestLoops);
        shortest = _mm_min_ps (delay, shortest);

        alignas (16) float values[lanes];
        _mm_store_ps (values, delay);
        for (int k = 0; k < lanes; ++k)
            delays[k][n] = values[k];
    }

    _mm_store_ps (phase, phases);
    _mm_store_ps (previous, previousPoints);
    _mm_store_ps (next, nextPoints);
    alignas (16) float shortestOf[lanes];
    _mm_store_ps (shortestOf, shortest);
    // The shortest delay covers the whole chunk; with a count of 0 it is the longest allowed.
    for (int k = 0; k < numJobs; ++k)
    {
        auto& m = *jobs[k].resonator;
        m.vibratoPhase = phase[k];
        m.vibratoPrevious = previous[k];
        m.vibratoNext = next[k];
        m.vibratoSeed = seed[k];
        jobs[k].shortest = shortestOf[k];
    }
}
#else
// These give the class's declarations a definition; the loops below that would call them are left
// out under the same macro.
void MetalResonator::dispersionRecursionsFour (const DispersionJob*, int, int) noexcept {}
void MetalResonator::dispersionDelaysFour (DelayJob*, int, int) noexcept {}
#endif

void MetalResonator::dispersionDelaysTogether (DelayJob* jobs, int numJobs, int count) noexcept
{
    count = std::clamp (count, 0, blockChunk);
    int j = 0;
#if KLAVORIN_DISPERSION_LANES
    // A group may be short: 7 jobs go as four and three, and j ends at 8, past numJobs, so the
    // scalar loop has nothing left. With 5 jobs the last one is scalar.
    for (; activeSimdPath() >= SimdPath::sse2 && numJobs - j >= 2; j += 4)
        dispersionDelaysFour (jobs + j, std::min (4, numJobs - j), count);
#endif
    for (; j < numJobs; ++j)
        jobs[j].shortest = jobs[j].resonator->dispersionLoopDelays (jobs[j].delays, count);
}

void MetalResonator::dispersionRecursionsTogether (const DispersionJob* jobs, int numJobs, int count) noexcept
{
    count = std::clamp (count, 0, blockChunk);
    int j = 0;
#if KLAVORIN_DISPERSION_LANES
    // A single resonator would wait on itself as the scalar loop does.
    for (; activeSimdPath() >= SimdPath::sse2 && numJobs - j >= 2; j += 4)
        dispersionRecursionsFour (jobs + j, std::min (4, numJobs - j), count);
#endif
    // Takes the lone remainder, or all the jobs when the active path is below SSE2 or the lanes
    // are not compiled in.
    for (; j < numJobs; ++j)
        jobs[j].resonator->runDispersionRecursion (jobs[j].signal, jobs[j].looped, count);
}

} // namespace DSP
