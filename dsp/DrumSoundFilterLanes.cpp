/*
 * Filters the scratch channels of many drum cores at once, giving each stereo core two lanes of a
 * SIMD register. renderFilters picks the route by the active path and the number of jobs:
 * renderWideGroup with four cores to a register, renderGroup with two, or the scalar renderFilter
 * for what is left. Both group routes bind the jobs to Channels, load the filter state, then go
 * through the block in chunks of up to 64 samples: prepare coefficients, gather, filter, scatter.
 * The filter state stays in the registers across the chunks and returns to the cores only at the
 * end, while coefficient updates reach the cores as the chunks go by.
 */
#include "dsp/DrumSound.h"
#include "dsp/SimdKernels.h"
#include "dsp/SimdPaths.h"

#include <algorithm>

#if defined (__SSE2__) || defined (_M_X64)
 #include <xmmintrin.h>
 #include <emmintrin.h>
 #define KLAVORIN_FILTER_LANES 1
#endif

namespace DSP
{
#if KLAVORIN_FILTER_LANES
namespace
{
// The chunk of renderFilter's per-sample coefficients, so that a core's cache goes
// through the same updates in the same order.
constexpr int chunk = 64;
constexpr int coresPerRegister = 2;
// Sizes the register arrays of both routes: eight cores in a narrow group, sixteen in a wide one.
// The switch in filterChunk has no case beyond four.
constexpr int maximumRegisters = 4;

// One core's side of the work: where its channels are, its coefficients over the
// current chunk, and the crossfade of its response as renderFilter picks it.
struct Channels
{
    DrumSound::SoundCore* core = nullptr;
    const DrumParameters* record = nullptr;
    bool perSample = false;
    float* left = nullptr;
    float* right = nullptr;
    const float* cutoff = nullptr;
    // Indexed from the start of the chunk, not of the block: sample 70 of a block uses entry 6 of
    // the second chunk.
    float frequencies[chunk];
    float dampings[chunk];
    // The response is first · firstWeight + second · secondWeight, where first and
    // second pick low, band, high or notch: the terms of the branch renderFilter takes.
    int first = 0, second = 1;
    float firstWeight = 1.0f, secondWeight = 0.0f;
};

// The values index firstIs and secondIs, whose masks are built by loops over 0 to 3, so the
// numbers must stay in that range.
enum Response { low = 0, band = 1, high = 2, notch = 3 };

void chooseResponse (Channels& c, float type) noexcept
{
    if (type <= 1.0f)
    {
        c.first = low;
        c.second = band;
        c.firstWeight = 1.0f - type;
        c.secondWeight = type;
    }
    else if (type <= 2.0f)
    {
        const float m = type - 1.0f;
        c.first = band;
        c.second = high;
        c.firstWeight = 1.0f - m;
        c.secondWeight = m;
    }
    else
    {
        // The limit holds types above 3 at pure notch: 3.5 gives m = 1, which leaves high with no
        // weight.
        const float m = std::min (type - 2.0f, 1.0f);
        c.first = high;
        c.second = notch;
        c.firstWeight = 1.0f - m;
        c.secondWeight = m;
    }
}

__m128 laneMask (bool left, bool right, bool otherLeft, bool otherRight) noexcept
{
    // As an integer, -1 has all 32 bits set, so an AND with it keeps a float as it is, while an
    // AND with 0 gives 0.0.
    const auto bits = [] (bool on) { return on ? -1 : 0; };
    return _mm_castsi128_ps (_mm_setr_epi32 (bits (left), bits (right), bits (otherLeft), bits (otherRight)));
}

// Two cores in one register: lanes 0 and 1 are the first core's left and right,
// lanes 2 and 3 the second's.
struct Register
{
    // filterChunk reads the coefficients through these pointers, so the Channels must stay in
    // place while the register is in use. The weights and masks below are copies that loadState
    // takes once.
    Channels* a;
    Channels* b;
    // previous is the last input sample, kept across chunks and blocks because the first pass of
    // each step averages it with the new one.
    __m128 previous, low, band, high;
    __m128 firstWeight, secondWeight;
    // One mask per response. In each lane exactly one of the four masks of an array is set, and
    // pick depends on that.
    __m128 firstIs[4], secondIs[4];
    // The inputs of a chunk sample by sample, overwritten by the outputs.
    alignas (16) float samples[chunk][4];
};

// Must run after setUpChannels, since it copies the weights and masks along with the state. The
// response is therefore fixed for the whole block, even where the cutoff changes by the sample.
void loadState (Register& r) noexcept
{
    // A register's second half may have no core: its lanes filter silence.
    struct State { float previousLeft, previousRight, lowLeft, lowRight, bandLeft, bandRight, highLeft, highRight; };
    const auto stateOf = [] (const DrumSound::SoundCore* c) -> State
    {
        if (c == nullptr)
            return {};
        return { c->previousInputLeft, c->previousInputRight, c->lowLeft, c->lowRight,
                 c->bandLeft, c->bandRight, c->highLeft, c->highRight };
    };
    const State a = stateOf (r.a->core), b = stateOf (r.b->core);
    r.previous = _mm_setr_ps (a.previousLeft, a.previousRight, b.previousLeft, b.previousRight);
    r.low = _mm_setr_ps (a.lowLeft, a.lowRight, b.lowLeft, b.lowRight);
    r.band = _mm_setr_ps (a.bandLeft, a.bandRight, b.bandLeft, b.bandRight);
    r.high = _mm_setr_ps (a.highLeft, a.highRight, b.highLeft, b.highRight);

    r.firstWeight = _mm_setr_ps (r.a->firstWeight, r.a->firstWeight, r.b->firstWeight, r.b->firstWeight);
    r.secondWeight = _mm_setr_ps (r.a->secondWeight, r.a->secondWeight, r.b->secondWeight, r.b->secondWeight);
    for (int k = 0; k < 4; ++k)
    {
        r.firstIs[k] = laneMask (r.a->first == k, r.a->first == k, r.b->first == k, r.b->first == k);
        r.secondIs[k] = laneMask (r.a->second == k, r.a->second == k, r.b->second == k, r.b->second == k);
    }
}

// Core k of the register owns lanes 2k and 2k + 1. The lanes of a half without a core are dropped.
void storeState (const Register& r) noexcept
{
    alignas (16) float previous[4], lowState[4], bandState[4], highState[4];
    _mm_store_ps (previous, r.previous);
    _mm_store_ps (lowState, r.low);
    _mm_store_ps (bandState, r.band);
    _mm_store_ps (highState, r.high);

    for (int k = 0; k < coresPerRegister; ++k)
    {
        auto* core = (k == 0 ? r.a : r.b)->core;
        if (core == nullptr)
            continue;
        const int lane = 2 * k;
        core->previousInputLeft = previous[lane];
        core->previousInputRight = previous[lane + 1];
        core->lowLeft = lowState[lane];
        core->lowRight = lowState[lane + 1];
        core->bandLeft = bandState[lane];
        core->bandRight = bandState[lane + 1];
        core->highLeft = highState[lane];
        core->highRight = highState[lane + 1];
    }
}

// The inputs of a chunk, laid out sample by sample: four samples of the four channels
// at a time, turned from one vector per channel into one per sample.
void gather (Register& r, int start, int count) noexcept
{
    // Stands in for the channels of a missing core. It is not moved on by start because it is only
    // one chunk long, which is enough as count never exceeds chunk.
    const float zeros[chunk] {};
    const float* channel[4] { r.a->left, r.a->right, r.b->left, r.b->right };
    for (auto& c : channel)
        c = c != nullptr ? c + start : zeros;

    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m128 v0 = _mm_loadu_ps (channel[0] + i), v1 = _mm_loadu_ps (channel[1] + i);
        __m128 v2 = _mm_loadu_ps (channel[2] + i), v3 = _mm_loadu_ps (channel[3] + i);
        _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
        _mm_store_ps (r.samples[i], v0);
        _mm_store_ps (r.samples[i + 1], v1);
        _mm_store_ps (r.samples[i + 2], v2);
        _mm_store_ps (r.samples[i + 3], v3);
    }
    // Runs only for a count that is not a multiple of four: with 22, the vector loop covers 0 to
    // 19 and this one takes 20 and 21.
    for (; i < count; ++i)
        for (int lane = 0; lane < 4; ++lane)
            r.samples[i][lane] = channel[lane][i];
}

// Writes the outputs over the scratch samples that gather read. Only the second core can be
// missing, because renderGroup fills a register from its first half, so one test decides between
// four channels and two.
void scatter (const Register& r, int start, int count) noexcept
{
    const bool second = r.b->left != nullptr;
    float* channel[4] { r.a->left + start, r.a->right + start, second ? r.b->left + start : nullptr,
                        second ? r.b->right + start : nullptr };

    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m128 v0 = _mm_load_ps (r.samples[i]), v1 = _mm_load_ps (r.samples[i + 1]);
        __m128 v2 = _mm_load_ps (r.samples[i + 2]), v3 = _mm_load_ps (r.samples[i + 3]);
        _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
        _mm_storeu_ps (channel[0] + i, v0);
        _mm_storeu_ps (channel[1] + i, v1);
        if (second)
        {
            _mm_storeu_ps (channel[2] + i, v2);
            _mm_storeu_ps (channel[3] + i, v3);
        }
    }
    for (; i < count; ++i)
        for (int lane = 0; lane < (second ? 4 : 2); ++lane)
            channel[lane][i] = r.samples[i][lane];
}

// Chooses a value per lane without branching: three of the four masks clear their value to zero,
// and the OR then passes the remaining one through bit for bit.
__m128 pick (const __m128* is, __m128 lowValue, __m128 bandValue, __m128 highValue, __m128 notchValue) noexcept
{
    return _mm_or_ps (_mm_or_ps (_mm_and_ps (is[low], lowValue), _mm_and_ps (is[band], bandValue)),
                      _mm_or_ps (_mm_and_ps (is[high], highValue), _mm_and_ps (is[notch], notchValue)));
}

// renderFilter's step and response on every lane, in its operations and their order.
template <int numRegisters>
void filterChunk (Register* registers, int count) noexcept
{
    const __m128 half = _mm_set1_ps (0.5f);
    // The state is worked on in these locals and goes back to the registers after the last sample,
    // where the next chunk picks it up.
    __m128 previous[numRegisters], lowState[numRegisters], bandState[numRegisters], highState[numRegisters];
    for (int k = 0; k < numRegisters; ++k)
    {
        previous[k] = registers[k].previous;
        lowState[k] = registers[k].low;
        bandState[k] = registers[k].band;
        highState[k] = registers[k].high;
    }

    for (int i = 0; i < count; ++i)
    {
        // The registers take turns within a sample: a sample needs the result of the one before it
        // in its own register, but nothing from the others.
        for (int k = 0; k < numRegisters; ++k)
        {
            auto& r = registers[k];
            const __m128 x = _mm_load_ps (r.samples[i]);
            const __m128 f = _mm_setr_ps (r.a->frequencies[i], r.a->frequencies[i], r.b->frequencies[i], r.b->frequencies[i]);
            const __m128 q = _mm_setr_ps (r.a->dampings[i], r.a->dampings[i], r.b->dampings[i], r.b->dampings[i]);

            // The filter advances twice per input sample. This first pass is fed the midpoint
            // between the previous input and the new one, so a jump from 0 to 1 enters as 0.5.
            // Low, high and band must be updated in this order, as each uses the value just
            // computed before it.
            lowState[k] = _mm_add_ps (lowState[k], _mm_mul_ps (f, bandState[k]));
            highState[k] = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (half, _mm_add_ps (x, previous[k])), _mm_mul_ps (q, bandState[k])),
                                       lowState[k]);
            bandState[k] = _mm_add_ps (bandState[k], _mm_mul_ps (f, highState[k]));

            // The second pass repeats the update with the new input itself, starting from the
            // state the first pass left.
            lowState[k] = _mm_add_ps (lowState[k], _mm_mul_ps (f, bandState[k]));
            highState[k] = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (q, bandState[k])), lowState[k]);
            bandState[k] = _mm_add_ps (bandState[k], _mm_mul_ps (f, highState[k]));
            // Replaced only now, since the first pass still needed the older input.
            previous[k] = x;

            // The response is taken after the second pass alone, so two passes still give one
            // output. Notch is no state of its own but the sum of low and high.
            const __m128 notchValue = _mm_add_ps (lowState[k], highState[k]);
            const __m128 first = pick (r.firstIs, lowState[k], bandState[k], highState[k], notchValue);
            const __m128 second = pick (r.secondIs, lowState[k], bandState[k], highState[k], notchValue);
            _mm_store_ps (r.samples[i], _mm_add_ps (_mm_mul_ps (first, r.firstWeight), _mm_mul_ps (second, r.secondWeight)));
        }
    }

    for (int k = 0; k < numRegisters; ++k)
    {
        registers[k].previous = previous[k];
        registers[k].low = lowState[k];
        registers[k].band = bandState[k];
        registers[k].high = highState[k];
    }
}

// Turns the run-time number of registers into a template argument, so that the inner loops have a
// fixed length. It expects one to four, with four handled by the default case.
void filterChunk (Register* registers, int numRegisters, int count) noexcept
{
    switch (numRegisters)
    {
        case 1:  filterChunk<1> (registers, count); break;
        case 2:  filterChunk<2> (registers, count); break;
        case 3:  filterChunk<3> (registers, count); break;
        default: filterChunk<4> (registers, count); break;
    }
}

// The coefficients renderFilter works out for a chunk, with the same cache updates.
void prepareChunk (Channels& c, int start, int count) noexcept
{
    auto& core = *c.core;
    if (c.perSample)
    {
        const float resonance = c.record->filterRes;
        const float* cutoff = c.cutoff + start;
        // Comes before the block call because core.cachedDamping is read there, after this update;
        // the other way round, the block would be given the damping from before it.
        core.updateFilterCoefficients (cutoff[0], resonance);
        DrumSound::SoundCore::filterCoefficientBlock (cutoff, count, core.cachedDamping, core.filterHalfInverseRate,
                                                      c.frequencies, c.dampings);
        // Leaves the core updated for the last sample of the chunk, which is where the next chunk
        // or block carries on.
        core.updateFilterCoefficients (cutoff[count - 1], resonance);
    }
    else if (start == 0)
    {
        // Fills the whole chunk even if count is smaller, and only once, since later chunks read
        // the same entries. The values come from the update setUpChannels has already made.
        std::fill (c.frequencies, c.frequencies + chunk, core.filterFrequency);
        std::fill (c.dampings, c.dampings + chunk, core.filterDamping);
    }
}

// Binds each job's core to a channel; a register that is not full runs its spare lane
// on the unused channel, a filter held at rest.
void setUpChannels (const DrumSound::SoundCore::FilterJob* jobs, int numJobs,
                    Channels* channels, Channels& unused) noexcept
{
    // With a frequency of 0, a zero starting state and silent input, low and band stay at 0 and
    // high comes out as 0, so the spare lanes never build up a signal.
    std::fill (unused.frequencies, unused.frequencies + chunk, 0.0f);
    std::fill (unused.dampings, unused.dampings + chunk, 2.0f);

    for (int j = 0; j < numJobs; ++j)
    {
        auto& c = channels[j];
        auto& core = *jobs[j].core;
        c.core = &core;
        c.record = jobs[j].record;
        c.perSample = jobs[j].perSampleCoefficients;
        c.left = core.scratch.getWritePointer (0);
        c.right = core.scratch.getWritePointer (1);
        // The third scratch channel carries the cutoff, one value per sample. Without per-sample
        // coefficients only its first value is read.
        c.cutoff = core.scratch.getReadPointer (2);
        chooseResponse (c, c.record->filterType);
        // Has to happen before the first prepareChunk, which copies filterFrequency and
        // filterDamping from the core. Per-sample jobs make their updates there instead.
        if (! c.perSample)
            core.updateFilterCoefficients (c.cutoff[0], c.record->filterRes);
    }
}

void renderGroup (const DrumSound::SoundCore::FilterJob* jobs, int numJobs, int n) noexcept
{
    Channels channels[coresPerRegister * maximumRegisters];
    Channels unused;
    setUpChannels (jobs, numJobs, channels, unused);

    // Rounds up, so five jobs take three registers and the last one runs its second half on the
    // unused channel.
    const int numRegisters = (numJobs + coresPerRegister - 1) / coresPerRegister;
    Register registers[maximumRegisters];
    for (int k = 0; k < numRegisters; ++k)
    {
        registers[k].a = &channels[2 * k];
        registers[k].b = 2 * k + 1 < numJobs ? &channels[2 * k + 1] : &unused;
        loadState (registers[k]);
    }

    for (int start = 0; start < n; start += chunk)
    {
        // A block of 150 samples goes through as 64, 64 and 22.
        const int count = std::min (chunk, n - start);
        // Goes over the jobs only: the unused channel has no core to update, and its coefficients
        // were filled once for all chunks.
        for (int j = 0; j < numJobs; ++j)
            prepareChunk (channels[j], start, count);
        for (int k = 0; k < numRegisters; ++k)
            gather (registers[k], start, count);
        filterChunk (registers, numRegisters, count);
        for (int k = 0; k < numRegisters; ++k)
            scatter (registers[k], start, count);
    }

    for (int k = 0; k < numRegisters; ++k)
        storeState (registers[k]);
}
// renderGroup with four cores to a register: the AVX2 path.
constexpr int coresPerWideRegister = 4;
using WideRegister = Avx2::FilterRegister;
// The wide register reads the coefficient arrays of Channels and is filled in steps of this file's
// chunk, so both sizes have to agree.
static_assert (WideRegister::chunk == chunk);

// Core c owns lanes 2c and 2c + 1, so the third core sits in lanes 4 and 5. A place without a core
// starts from zeros, as in loadState.
void loadWideState (WideRegister& r, Channels* const* cores) noexcept
{
    for (int c = 0; c < coresPerWideRegister; ++c)
    {
        const auto& channel = *cores[c];
        const auto* core = channel.core;
        const int lane = 2 * c;
        r.previous[lane] = core != nullptr ? core->previousInputLeft : 0.0f;
        r.previous[lane + 1] = core != nullptr ? core->previousInputRight : 0.0f;
        r.low[lane] = core != nullptr ? core->lowLeft : 0.0f;
        r.low[lane + 1] = core != nullptr ? core->lowRight : 0.0f;
        r.band[lane] = core != nullptr ? core->bandLeft : 0.0f;
        r.band[lane + 1] = core != nullptr ? core->bandRight : 0.0f;
        r.high[lane] = core != nullptr ? core->highLeft : 0.0f;
        r.high[lane + 1] = core != nullptr ? core->highRight : 0.0f;
        r.firstWeight[lane] = r.firstWeight[lane + 1] = channel.firstWeight;
        r.secondWeight[lane] = r.secondWeight[lane + 1] = channel.secondWeight;
        for (int k = 0; k < 4; ++k)
        {
            r.firstIs[k][lane] = r.firstIs[k][lane + 1] = channel.first == k ? -1 : 0;
            r.secondIs[k][lane] = r.secondIs[k][lane + 1] = channel.second == k ? -1 : 0;
        }
        // Keeps pointers, not copies, so what prepareChunk writes for later chunks is seen without
        // loading again. The Channels must not move until the last chunk is done.
        r.frequencies[c] = channel.frequencies;
        r.dampings[c] = channel.dampings;
    }
    // A core without per-sample coefficients fills its arrays with one value (and the
    // unused channel holds one too).
    r.steady = true;
    // One core with per-sample coefficients is enough to clear the flag for the whole register.
    for (int c = 0; c < coresPerWideRegister; ++c)
        r.steady = r.steady && ! cores[c]->perSample;
}

// Only places with a core are written back; the lanes of the unused channel are left behind.
void storeWideState (const WideRegister& r, Channels* const* cores) noexcept
{
    for (int c = 0; c < coresPerWideRegister; ++c)
    {
        auto* core = cores[c]->core;
        if (core == nullptr)
            continue;
        const int lane = 2 * c;
        core->previousInputLeft = r.previous[lane];
        core->previousInputRight = r.previous[lane + 1];
        core->lowLeft = r.low[lane];
        core->lowRight = r.low[lane + 1];
        core->bandLeft = r.band[lane];
        core->bandRight = r.band[lane + 1];
        core->highLeft = r.high[lane];
        core->highRight = r.high[lane + 1];
    }
}

// The channels of four cores turned into eight lanes per sample, four channels at a time.
void gatherWide (WideRegister& r, Channels* const* cores, int start, int count) noexcept
{
    const float zeros[chunk] {};
    // The first half puts cores 0 and 1 into lanes 0 to 3, the second puts cores 2 and 3 into
    // lanes 4 to 7, each with the same turn of four channels as in gather.
    for (int half = 0; half < 2; ++half)
    {
        const auto& a = *cores[2 * half];
        const auto& b = *cores[2 * half + 1];
        const float* channel[4] { a.left, a.right, b.left, b.right };
        for (auto& c : channel)
            c = c != nullptr ? c + start : zeros;

        const int lane = 4 * half;
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            __m128 v0 = _mm_loadu_ps (channel[0] + i), v1 = _mm_loadu_ps (channel[1] + i);
            __m128 v2 = _mm_loadu_ps (channel[2] + i), v3 = _mm_loadu_ps (channel[3] + i);
            _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
            // An aligned store: the offset is 0 or 4 floats, that is 0 or 16 bytes, so the second
            // half keeps the 16-byte alignment of the first.
            _mm_store_ps (r.samples[i] + lane, v0);
            _mm_store_ps (r.samples[i + 1] + lane, v1);
            _mm_store_ps (r.samples[i + 2] + lane, v2);
            _mm_store_ps (r.samples[i + 3] + lane, v3);
        }
        for (; i < count; ++i)
            for (int k = 0; k < 4; ++k)
                r.samples[i][lane + k] = channel[k][i];
    }
}

void scatterWide (const WideRegister& r, Channels* const* cores, int start, int count) noexcept
{
    for (int half = 0; half < 2; ++half)
    {
        const auto& a = *cores[2 * half];
        const auto& b = *cores[2 * half + 1];
        float* channel[4] { a.left, a.right, b.left, b.right };
        // Null stays null here, where gatherWide puts in zeros, because there is nowhere to write
        // the output of a spare lane.
        for (auto& c : channel)
            c = c != nullptr ? c + start : nullptr;

        const int lane = 4 * half;
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            __m128 v0 = _mm_load_ps (r.samples[i] + lane), v1 = _mm_load_ps (r.samples[i + 1] + lane);
            __m128 v2 = _mm_load_ps (r.samples[i + 2] + lane), v3 = _mm_load_ps (r.samples[i + 3] + lane);
            _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
            const __m128 v[4] { v0, v1, v2, v3 };
            // Tests each channel, since up to three of the four cores can be missing, not just the
            // last as in scatter.
            for (int k = 0; k < 4; ++k)
                if (channel[k] != nullptr)
                    _mm_storeu_ps (channel[k] + i, v[k]);
        }
        for (; i < count; ++i)
            for (int k = 0; k < 4; ++k)
                if (channel[k] != nullptr)
                    channel[k][i] = r.samples[i][lane + k];
    }
}

// Follows the same order as renderGroup: channels first, then state, then the chunks, and the
// state back at the end. It takes up to sixteen jobs.
void renderWideGroup (const DrumSound::SoundCore::FilterJob* jobs, int numJobs, int n) noexcept
{
    Channels channels[coresPerWideRegister * maximumRegisters];
    Channels unused;
    setUpChannels (jobs, numJobs, channels, unused);

    const int numRegisters = (numJobs + coresPerWideRegister - 1) / coresPerWideRegister;
    WideRegister registers[maximumRegisters];
    Channels* cores[maximumRegisters][coresPerWideRegister];
    for (int k = 0; k < numRegisters; ++k)
    {
        for (int c = 0; c < coresPerWideRegister; ++c)
        {
            const int j = coresPerWideRegister * k + c;
            // Several places can share the one unused channel because it is only read after it has
            // been set up. With five jobs, the second register holds one core and three times the
            // unused channel.
            cores[k][c] = j < numJobs ? &channels[j] : &unused;
        }
        loadWideState (registers[k], cores[k]);
    }

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        for (int j = 0; j < numJobs; ++j)
            prepareChunk (channels[j], start, count);
        for (int k = 0; k < numRegisters; ++k)
            gatherWide (registers[k], cores[k], start, count);
        Avx2::filterChunk (registers, numRegisters, count);
        for (int k = 0; k < numRegisters; ++k)
            scatterWide (registers[k], cores[k], start, count);
    }

    for (int k = 0; k < numRegisters; ++k)
        storeWideState (registers[k], cores[k]);
}
} // namespace
#endif

void DrumSound::SoundCore::renderFilters (const FilterJob* jobs, int numJobs, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

#if KLAVORIN_FILTER_LANES
    constexpr int perGroup = coresPerRegister * maximumRegisters;
    const auto path = activeSimdPath();
    // Shared by the loops below, each starting where the one before stopped. It moves on by a full
    // group even if fewer jobs were left: five jobs on the AVX2 path put it at 16, and the later
    // loops then do nothing. With 18 jobs, the wide loop takes 16 and the narrow one the last two.
    int j = 0;
    // Three cores or more fill most of a register of eight lanes.
    if (path >= SimdPath::avx2)
        for (constexpr int perWideGroup = coresPerWideRegister * maximumRegisters; numJobs - j >= 3; j += perWideGroup)
            renderWideGroup (jobs + j, std::min (perWideGroup, numJobs - j), numSamples);
    // A core alone would fill half a register and wait on itself as the scalar loop does.
    for (; path >= SimdPath::sse2 && numJobs - j >= coresPerRegister; j += perGroup)
        renderGroup (jobs + j, std::min (perGroup, numJobs - j), numSamples);
    // With SSE2 or better at most one job is left for this loop, such as the ninth of nine on the
    // SSE2 path. Below SSE2 it takes them all.
    for (; j < numJobs; ++j)
        jobs[j].core->renderFilter (*jobs[j].record, numSamples, jobs[j].perSampleCoefficients);
#else
    for (int j = 0; j < numJobs; ++j)
        jobs[j].core->renderFilter (*jobs[j].record, numSamples, jobs[j].perSampleCoefficients);
#endif
}

} // namespace DSP
