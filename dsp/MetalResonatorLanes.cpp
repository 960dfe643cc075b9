/*
 * Finishes the bank signals of several resonators side by side, one resonator to a SIMD lane,
 * because each sample depends on the one before it and so a single resonator's samples cannot fill
 * a register. finishBanksTogether splits the jobs into groups by the active SIMD path. A group
 * copies its resonators' filter state in, turns the bank sums into levelled signals in place,
 * writes the mixed output and copies the state back. The resonators must therefore stay untouched
 * by others while a group runs, and what no group takes goes through the scalar finishBanks.
 */
#include "dsp/MetalResonator.h"
#include "dsp/SimdKernels.h"
#include "dsp/SimdPaths.h"

#include <algorithm>

#if defined (__SSE2__) || defined (_M_X64)
 #include <xmmintrin.h>
 #include <emmintrin.h>
 // Defined only where SSE2 is a given at compile time; elsewhere the scalar loop at the end does
 // all the work.
 #define KLAVORIN_BANK_LANES 1
#endif

namespace DSP
{
#if KLAVORIN_BANK_LANES
namespace
{
constexpr int lanes = 4;

// Sets lanes with a magnitude below 1e-15 to +0, so that decaying recursions do not sink into slow
// subnormals. The comparison is false for NaN, which passes through.
__m128 flush4 (__m128 v) noexcept
{
    const __m128 magnitude = _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    return _mm_andnot_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (1.0e-15f)), v);
}

// Picks bit by bit, so each mask lane must be all ones or all zeros.
__m128 select4 (__m128 mask, __m128 yes, __m128 no) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no));
}

// Four resonators' finishBanks in the lanes of one register. A bank that is not audible
// keeps its high-pass state and gives +0, which finishBanks leaves in the bank; the
// sum over the banks starts at +0 and so never is -0, and adding +0 to it changes
// nothing, so it may add what finishBanks skips.
void finishFour (const MetalResonator::BankJob* jobs, int numJobs, int count) noexcept
{
    constexpr int numBanks = MetalResonator::numBanks;
    MetalResonator* r[lanes];
    // Needs at least one job: idle lanes borrow job 0 so that the gathers below always have a
    // resonator to read.
    for (int k = 0; k < lanes; ++k)
        r[k] = k < numJobs ? jobs[k].resonator : jobs[0].resonator;

    // Lane k holds the field of r[k], since _mm_setr_ps takes its lowest lane first; the
    // write-back by k relies on this order.
    const auto gather = [&r] (auto field)
    {
        return _mm_setr_ps (field (*r[0]), field (*r[1]), field (*r[2]), field (*r[3]));
    };
    const auto maskOf = [&r] (auto on)
    {
        const auto bits = [] (bool b) { return b ? -1 : 0; };
        return _mm_castsi128_ps (_mm_setr_epi32 (bits (on (*r[0])), bits (on (*r[1])), bits (on (*r[2])), bits (on (*r[3]))));
    };

    // The state lives in these locals for the whole run, and coefficient, level, audibility and
    // mix are read once, so they are constant over the chunk.
    __m128 previousInput[numBanks], previousOutput[numBanks], coefficient[numBanks], level[numBanks], audible[numBanks];
    for (int b = 0; b < numBanks; ++b)
    {
        previousInput[b] = gather ([b] (const MetalResonator& m) { return m.bankHighpass[(size_t) b].previousInput; });
        previousOutput[b] = gather ([b] (const MetalResonator& m) { return m.bankHighpass[(size_t) b].previousOutput; });
        coefficient[b] = gather ([b] (const MetalResonator& m) { return m.bankHighpass[(size_t) b].coefficient; });
        level[b] = gather ([b] (const MetalResonator& m) { return m.controls.metalBankLevel[(size_t) b]; });
        audible[b] = maskOf ([b] (const MetalResonator& m) { return m.bankAudible[b]; });
    }
    const __m128 mix = gather ([] (const MetalResonator& m) { return m.controls.metalCombMix; });
    __m128 dcOut = gather ([] (const MetalResonator& m) { return m.combDcOutput; });
    __m128 sumPrevious = gather ([] (const MetalResonator& m) { return m.combSumPrevious; });
    const __m128 pole = _mm_set1_ps (0.995f);

    // Lanes past the jobs repeat the first job's inputs and write nowhere.
    const float* x[lanes];
    float* output[lanes];
    float (*banks[lanes])[MetalResonator::blockChunk];
    alignas (16) float discardOutput[MetalResonator::blockChunk];
    alignas (16) float discardBanks[numBanks][MetalResonator::blockChunk];
    for (int k = 0; k < lanes; ++k)
    {
        const bool real = k < numJobs;
        x[k] = jobs[real ? k : 0].x;
        output[k] = real ? jobs[k].output : discardOutput;
        banks[k] = real ? jobs[k].banks : discardBanks;
    }
    // The loops read their sums from the same buffers they write, so the idle lanes' buffer needs
    // job 0's sums before these are overwritten. One buffer serves all idle lanes because every
    // lane of a step is loaded before any is stored, and they all store the same values.
    if (numJobs < lanes)
        for (int b = 0; b < numBanks; ++b)
            std::copy (jobs[0].banks[b], jobs[0].banks[b] + count, discardBanks[b]);

    // One sample of every lane: the bank sums and the input in, the bank signals and
    // the output out.
    const auto step = [&] (const __m128* sums, __m128 in, __m128* values) noexcept
    {
        __m128 s = _mm_setzero_ps();
        for (int b = 0; b < numBanks; ++b)
        {
            // One-pole high-pass. With previous output 0.2, sum 1.0, previous input 0.4 and
            // coefficient 0.5, h is (0.2 + 1.0 - 0.4) * 0.5 = 0.4.
            const __m128 h = flush4 (_mm_mul_ps (_mm_sub_ps (_mm_add_ps (previousOutput[b], sums[b]), previousInput[b]), coefficient[b]));
            previousOutput[b] = select4 (audible[b], h, previousOutput[b]);
            previousInput[b] = select4 (audible[b], sums[b], previousInput[b]);
            values[b] = _mm_and_ps (audible[b], _mm_mul_ps (level[b], previousOutput[b]));
            s = _mm_add_ps (s, values[b]);
        }
        // Removes the constant part of the sum: a sum that jumps from 0 to 1 and stays gives 1,
        // 0.995, 0.990 and so on. sumPrevious has to be replaced after this line, not before.
        dcOut = flush4 (_mm_add_ps (_mm_mul_ps (pole, dcOut), _mm_sub_ps (s, sumPrevious)));
        sumPrevious = s;
        // Crossfade from input to comb signal: input 0.2, dcOut 0.6 and mix 0.25 give 0.3.
        return flush4 (_mm_add_ps (in, _mm_mul_ps (_mm_sub_ps (dcOut, in), mix)));
    };

    // Four samples at a time, turned from one vector per resonator into one per sample
    // and back.
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m128 sums[numBanks][4], values[4][numBanks], in[4], out[4];
        for (int b = 0; b < numBanks; ++b)
        {
            for (int k = 0; k < lanes; ++k)
                sums[b][k] = _mm_loadu_ps (banks[k][b] + i);
            // Before this, sums[b][k] holds four samples of resonator k; after it, sums[b][j]
            // holds sample j of all four resonators.
            _MM_TRANSPOSE4_PS (sums[b][0], sums[b][1], sums[b][2], sums[b][3]);
        }
        for (int k = 0; k < lanes; ++k)
            in[k] = _mm_loadu_ps (x[k] + i);
        _MM_TRANSPOSE4_PS (in[0], in[1], in[2], in[3]);

        // Has to run in time order, as step carries the filter state from one sample to the next.
        for (int j = 0; j < 4; ++j)
        {
            // The banks are listed by hand, so a larger numBanks would leave the added ones at
            // zero here.
            const __m128 sampleSums[numBanks] { sums[0][j], sums[1][j], sums[2][j] };
            out[j] = step (sampleSums, in[j], values[j]);
        }

        for (int b = 0; b < numBanks; ++b)
        {
            __m128 v0 = values[0][b], v1 = values[1][b], v2 = values[2][b], v3 = values[3][b];
            _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
            _mm_storeu_ps (banks[0][b] + i, v0);
            _mm_storeu_ps (banks[1][b] + i, v1);
            _mm_storeu_ps (banks[2][b] + i, v2);
            _mm_storeu_ps (banks[3][b] + i, v3);
        }
        _MM_TRANSPOSE4_PS (out[0], out[1], out[2], out[3]);
        for (int k = 0; k < lanes; ++k)
            _mm_storeu_ps (output[k] + i, out[k]);
    }

    // The zero to three samples left over: a count of 10 takes two rounds above and leaves samples
    // 8 and 9.
    for (; i < count; ++i)
    {
        __m128 sums[numBanks], values[numBanks];
        for (int b = 0; b < numBanks; ++b)
            sums[b] = _mm_setr_ps (banks[0][b][i], banks[1][b][i], banks[2][b][i], banks[3][b][i]);
        const __m128 in = _mm_setr_ps (x[0][i], x[1][i], x[2][i], x[3][i]);
        alignas (16) float out[lanes], v[numBanks][lanes];
        _mm_store_ps (out, step (sums, in, values));
        for (int b = 0; b < numBanks; ++b)
            _mm_store_ps (v[b], values[b]);
        for (int k = 0; k < lanes; ++k)
        {
            output[k][i] = out[k];
            for (int b = 0; b < numBanks; ++b)
                banks[k][b][i] = v[b][k];
        }
    }

    // Rows 2b and 2b + 1 hold bank b's input and output state, the last two rows the DC filter's.
    alignas (16) float state[2 * numBanks + 2][lanes];
    for (int b = 0; b < numBanks; ++b)
    {
        _mm_store_ps (state[2 * b], previousInput[b]);
        _mm_store_ps (state[2 * b + 1], previousOutput[b]);
    }
    _mm_store_ps (state[2 * numBanks], dcOut);
    _mm_store_ps (state[2 * numBanks + 1], sumPrevious);

    // Stops at numJobs, as jobs has no entries for the idle lanes.
    for (int k = 0; k < numJobs; ++k)
    {
        auto& m = *jobs[k].resonator;
        for (int b = 0; b < numBanks; ++b)
        {
            m.bankHighpass[(size_t) b].previousInput = state[2 * b][k];
            m.bankHighpass[(size_t) b].previousOutput = state[2 * b + 1][k];
            // The buffer now holds the levelled signal, so this keeps its last sample. An
            // inaudible bank keeps its earlier bankOutput, and the count check avoids index -1.
            if (count > 0 && m.bankAudible[b])
                m.bankOutput[b] = jobs[k].banks[b][count - 1];
        }
        m.combDcOutput = state[2 * numBanks][k];
        m.combSumPrevious = state[2 * numBanks + 1][k];
    }
}
// finishFour with eight resonators to a register: the AVX2 path.
constexpr int wideLanes = 8;

void finishEight (const MetalResonator::BankJob* jobs, int numJobs, int count) noexcept
{
    constexpr int numBanks = MetalResonator::numBanks;
    // r is filled with this class's dimensions but declared with its own, so the two must agree.
    static_assert (numBanks == Avx2::BankRegister::numBanks && MetalResonator::blockChunk == Avx2::BankRegister::chunk);

    Avx2::BankRegister r;
    alignas (16) float discardOutput[MetalResonator::blockChunk];
    // One bank buffer per lane, so no idle lane's writes can reach the sums another one reads.
    alignas (16) float discardBanks[wideLanes][numBanks][MetalResonator::blockChunk];
    for (int k = 0; k < wideLanes; ++k)
    {
        // Lanes past the jobs repeat the first job's inputs and write nowhere.
        const bool real = k < numJobs;
        const auto& m = *jobs[real ? k : 0].resonator;
        for (int b = 0; b < numBanks; ++b)
        {
            r.previousInput[b][k] = m.bankHighpass[(size_t) b].previousInput;
            r.previousOutput[b][k] = m.bankHighpass[(size_t) b].previousOutput;
            r.coefficient[b][k] = m.bankHighpass[(size_t) b].coefficient;
            r.level[b][k] = m.controls.metalBankLevel[(size_t) b];
            // -1 sets every bit, the form a lane mask needs.
            r.audible[b][k] = m.bankAudible[b] ? -1 : 0;
        }
        r.mix[k] = m.controls.metalCombMix;
        r.dcOutput[k] = m.combDcOutput;
        r.sumPrevious[k] = m.combSumPrevious;
        r.x[k] = jobs[real ? k : 0].x;
        r.output[k] = real ? jobs[k].output : discardOutput;
        r.banks[k] = real ? jobs[k].banks : discardBanks[k];
        if (! real)
            for (int b = 0; b < numBanks; ++b)
                std::copy (jobs[0].banks[b], jobs[0].banks[b] + count, discardBanks[k][b]);
    }

    // Works on r in place: the state fields read back below are the ones loaded above, advanced by
    // count samples.
    Avx2::finishBanks (r, count);

    for (int k = 0; k < numJobs; ++k)
    {
        auto& m = *jobs[k].resonator;
        for (int b = 0; b < numBanks; ++b)
        {
            m.bankHighpass[(size_t) b].previousInput = r.previousInput[b][k];
            m.bankHighpass[(size_t) b].previousOutput = r.previousOutput[b][k];
            if (count > 0 && m.bankAudible[b])
                m.bankOutput[b] = jobs[k].banks[b][count - 1];
        }
        m.combDcOutput = r.dcOutput[k];
        m.combSumPrevious = r.sumPrevious[k];
    }
}
} // namespace
#endif

// Each resonator may appear only once in jobs. Two jobs of one group would both start from the
// same old state, and the later write-back would replace the earlier.
void MetalResonator::finishBanksTogether (const BankJob* jobs, int numJobs, int count) noexcept
{
    // The discard buffers hold blockChunk samples, so a larger count would overrun them; samples
    // past that are not processed. A negative count becomes 0, which leaves the filter state as it
    // was.
    count = std::clamp (count, 0, blockChunk);
    int j = 0;
#if KLAVORIN_BANK_LANES
    // On the AVX2 path, 11 jobs run as eight and then three in a register of four, while 9 run as
    // eight and one scalar. With SSE2 alone, 9 run as four, four and one. j moves on by the full
    // register width even for a partly filled group, so it can pass numJobs, which ends the later
    // loops too.
    const auto path = activeSimdPath();
    // Five resonators or more fill most of a register of eight lanes.
    for (; path >= SimdPath::avx2 && numJobs - j >= 5; j += wideLanes)
        finishEight (jobs + j, std::min (wideLanes, numJobs - j), count);
    // A single resonator would wait on itself as the scalar loop does.
    for (; path >= SimdPath::sse2 && numJobs - j >= 2; j += lanes)
        finishFour (jobs + j, std::min (lanes, numJobs - j), count);
#endif
    for (; j < numJobs; ++j)
        jobs[j].resonator->finishBanks (jobs[j].x, jobs[j].output, jobs[j].banks, count);
}

} // namespace DSP
