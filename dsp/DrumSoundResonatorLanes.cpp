/*
 * Runs the metal resonator stage for several sound cores in step, so that their recursive parts
 * can be computed together. Jobs are taken in batches, and each batch goes through the samples
 * chunk by chunk. In a chunk the mono input and the vibrato delays come first, then the
 * dispersion, the comb banks and the mix back into each core's scratch buffer. Later stages read
 * what earlier ones left in ResonatorWork, so their order is fixed. With fewer than two jobs, or
 * with the probe on, each core runs renderResonator alone.
 */
#include "dsp/DrumSound.h"
#include "dsp/SimdPaths.h"
#include "dsp/KvrDspProbe.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace DSP
{
namespace
{
constexpr int chunk = MetalResonator::blockChunk;
constexpr int numBanks = MetalResonator::numBanks;
// Bounds the work and job arrays on the stack. As a multiple of four, a full batch can fill the
// four-lane dispersion code without a remainder; 30 jobs go as 12, 12 and 6.
constexpr int coresAtOnce = 12;

// One core's renderResonator, its locals kept across the chunks that all cores take
// in step.
struct ResonatorWork
{
    DrumSound::SoundCore* core = nullptr;
    bool combsBypassed = false;
    float wet = 0.0f;
    float largest = 0.0f;
    bool banksPending = false;
    bool dispersionPending = false;
    float input[chunk];
    float delays[chunk];
    float signal[chunk];
    // One longer than a chunk: element 0 holds the output from before the chunk, and the result
    // for signal[i] goes to looped[i + 1].
    float looped[chunk + 1];
    float x[chunk];
    float mono[chunk];
    float banks[numBanks][chunk];
};
} // namespace

void DrumSound::SoundCore::renderResonators (const FilterJob* jobs, int numJobs, int n) noexcept
{
    // The probe times each core's stage on its own.
    if (numJobs < 2 || KvrDspProbe::enabled.load (std::memory_order_relaxed))
    {
        for (int j = 0; j < numJobs; ++j)
        {
            jobs[j].core->renderResonator (*jobs[j].record, n);
            jobs[j].core->resonatorRendered = true;
        }
        return;
    }

    for (int first = 0; first < numJobs; first += coresAtOnce)
    {
        const int count = std::min (coresAtOnce, numJobs - first);
        // Declared inside the loop so that largest starts at 0 for each batch. The sample arrays
        // hold nothing until a chunk fills them.
        ResonatorWork work[coresAtOnce];
        int numWorking = 0;

        for (int j = first; j < first + count; ++j)
        {
            auto& core = *jobs[j].core;
            const auto& p = *jobs[j].record;
            // Both results are set before the bypass test, so a core that skips the stage still
            // counts as rendered, with a peak of 0 and its scratch samples untouched.
            core.resonatorRendered = true;
            core.resonatorPeak = 0.0f;
            if (p.metalDispBypass != 0 && p.metalCombBypass != 0)
                continue;

            // Working cores are packed to the front: if 5 of 12 are bypassed, slots 0 to 6 are
            // used and the later loops need not skip any.
            auto& w = work[numWorking++];
            w.core = &core;
            w.combsBypassed = p.metalCombBypass != 0;
            // With both effects on, the comb mix decides; the dispersion mix counts only when the
            // combs are bypassed.
            w.wet = juce::jlimit (0.0f, 1.0f, w.combsBypassed ? p.metalDispMix : p.metalCombMix);
        }

        // Each chunk in the resonator's stages: those with a recursion of their own (the
        // vibratos' delays, the dispersions' DC blockers and phase distortions, the banks'
        // finish) take all the cores at once, the stages between go core by core.
        for (int start = 0; start < n; start += chunk)
        {
            const int length = std::min (chunk, n - start);
            MetalResonator::DelayJob delayJobs[coresAtOnce];
            int delayJobOf[coresAtOnce];
            int numDelayJobs = 0;

            for (int k = 0; k < numWorking; ++k)
            {
                auto& w = work[k];
                const float* l = w.core->scratch.getReadPointer (0) + start;
                const float* r = w.core->scratch.getReadPointer (1) + start;
                for (int i = 0; i < length; ++i)
                    w.input[i] = (l[i] + r[i]) * 0.5f;

                // -1 marks a core without a running dispersion. Delay jobs are packed too, so k
                // and the job index can differ: if only cores 0 and 2 run one, core 2 has job 1.
                delayJobOf[k] = -1;
                if (w.core->resonator.runsDispersion())
                {
                    delayJobOf[k] = numDelayJobs;
                    delayJobs[numDelayJobs++] = { &w.core->resonator, w.delays, 0.0f };
                }
            }

            MetalResonator::dispersionDelaysTogether (delayJobs, numDelayJobs, length);

            MetalResonator::DispersionJob dispersionJobs[coresAtOnce];
            int numDispersionJobs = 0;
            for (int k = 0; k < numWorking; ++k)
            {
                auto& w = work[k];
                auto& resonator = w.core->resonator;
                // A core with a delay job hands over the delays just computed. A true result means
                // the recursion still has to run on signal, so the core is queued for it.
                w.dispersionPending = delayJobOf[k] >= 0
                                          ? resonator.beginDispersion (w.input, w.x, w.signal, length, delayJobs[delayJobOf[k]])
                                          : resonator.beginDispersion (w.input, w.x, w.signal, length);
                if (w.dispersionPending)
                    dispersionJobs[numDispersionJobs++] = { &resonator, w.signal, w.looped };
            }

            MetalResonator::dispersionRecursionsTogether (dispersionJobs, numDispersionJobs, length);

            MetalResonator::BankJob bankJobs[coresAtOnce];
            int numBankJobs = 0;
            for (int k = 0; k < numWorking; ++k)
            {
                auto& w = work[k];
                auto& resonator = w.core->resonator;
                // This has to come before beginCombs, which takes x as its input.
                if (w.dispersionPending)
                    resonator.endDispersion (w.input, w.looped, w.x, length);
                w.banksPending = resonator.beginCombs (w.x, w.mono, w.banks, length);
                if (w.banksPending)
                    bankJobs[numBankJobs++] = { &resonator, w.x, w.mono, w.banks };
            }

            MetalResonator::finishBanksTogether (bankJobs, numBankJobs, length);

            // renderResonator's mix, core by core.
            for (int k = 0; k < numWorking; ++k)
            {
                auto& w = work[k];
                auto& core = *w.core;
                float* l = core.scratch.getWritePointer (0) + start;
                float* r = core.scratch.getWritePointer (1) + start;
                float largest = w.largest;
                int i = 0;
#if defined (__SSE2__) || defined (_M_X64)
                // Four samples at a time, each with the scalar loop's operations. The
                // largest never becomes a NaN (a NaN is never larger), so taking it lane
                // by lane and then across the lanes finds the same value.
                if (activeSimdPath() >= SimdPath::sse2)
                {
                    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
                    const __m128 wet = _mm_set1_ps (w.wet);
                    __m128 gainLeft[3], gainRight[3];
                    for (int b = 0; b < 3; ++b)
                    {
                        gainLeft[b] = _mm_set1_ps (core.bankGainLeft[(size_t) b]);
                        gainRight[b] = _mm_set1_ps (core.bankGainRight[(size_t) b]);
                    }
                    __m128 m = _mm_set1_ps (largest);
                    // Stops at the last whole group of four, and i carries over to the scalar
                    // loop. A length of 6 takes four samples here and two there.
                    for (; i + 4 <= length; i += 4)
                    {
                        __m128 outL = _mm_loadu_ps (w.mono + i), outR = outL;
                        // Without the combs, mono goes to both sides; otherwise each side is its
                        // own weighted sum of the three banks.
                        if (! w.combsBypassed)
                        {
                            outL = outR = _mm_setzero_ps();
                            for (int b = 0; b < 3; ++b)
                            {
                                const __m128 bank = _mm_loadu_ps (w.banks[b] + i);
                                outL = _mm_add_ps (outL, _mm_mul_ps (gainLeft[b], bank));
                                outR = _mm_add_ps (outR, _mm_mul_ps (gainRight[b], bank));
                            }
                        }
                        // std::max keeps the running value unless the next is larger: maxps (next, running).
                        m = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (w.input + i), magnitude), m);
                        m = _mm_max_ps (_mm_and_ps (outL, magnitude), m);
                        m = _mm_max_ps (_mm_and_ps (outR, magnitude), m);
                        const __m128 left = _mm_loadu_ps (l + i), right = _mm_loadu_ps (r + i);
                        // Moves the dry sample towards the resonated one: with 0.2 dry, 0.6
                        // resonated and a wet of 0.25 the result is 0.3.
                        _mm_storeu_ps (l + i, _mm_add_ps (left, _mm_mul_ps (_mm_sub_ps (outL, left), wet)));
                        _mm_storeu_ps (r + i, _mm_add_ps (right, _mm_mul_ps (_mm_sub_ps (outR, right), wet)));
                    }
                    alignas (16) float lanes[4];
                    _mm_store_ps (lanes, m);
                    for (const float lane : lanes)
                        largest = std::max (largest, lane);
                }
#endif
                for (; i < length; ++i)
                {
                    float outL = w.mono[i], outR = w.mono[i];
                    if (! w.combsBypassed)
                    {
                        outL = outR = 0.0f;
                        for (size_t b = 0; b < 3; ++b)
                        {
                            outL += core.bankGainLeft[b] * w.banks[b][i];
                            outR += core.bankGainRight[b] * w.banks[b][i];
                        }
                    }
                    // The peak covers the input and both outputs before the mix, so a low wet does
                    // not lower it.
                    largest = std::max ({ largest, std::abs (w.input[i]), std::abs (outL), std::abs (outR) });
                    l[i] += (outL - l[i]) * w.wet;
                    r[i] += (outR - r[i]) * w.wet;
                }
                w.largest = largest;
            }
        }

        // Stored once all chunks are done; bypassed cores keep the 0 set earlier.
        for (int k = 0; k < numWorking; ++k)
            work[k].core->resonatorPeak = work[k].largest;
    }
}

} // namespace DSP
