/*
 * Runs resonator, drive and equaliser over a batch of drum cores, with the equalisers of several
 * cores worked out side by side. renderEqualisers takes the jobs in order, finishes a core's
 * resonator and drive, then queues the core if its equaliser is active. A flush at eight queued
 * cores, and once more at the end, sends pairs to equaliseTogether and what is left to the scalar
 * renderEqualiser. equaliseTogether copies coefficients and filter state into registers, filters
 * the scratch channels in place and writes the state back, so the state held in a core is out of
 * date in between.
 */
#include "dsp/DrumSound.h"
#include "dsp/SimdPaths.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__) || defined (_M_X64)
 #include <xmmintrin.h>
 #include <emmintrin.h>
 #define KLAVORIN_EQUALISER_LANES 1
#endif

namespace DSP
{
#if KLAVORIN_EQUALISER_LANES
namespace
{
constexpr int coresPerRegister = 2;
// With two cores to a register this allows eight cores, the same number as perGroup in
// renderEqualisers; raising one means raising the other and adding cases to the switch in
// equaliseTogether.
constexpr int maximumRegisters = 4;

// Two cores' equalisers in one register: lanes 0 and 1 are the first core's left and
// right, lanes 2 and 3 the second's.
struct Register
{
    DrumSound::SoundCore* a;
    DrumSound::SoundCore* b;
    float* channel[4];
    __m128 b0, b1, b2, a1, a2;
    __m128 x1, x2, y1, y2;
};

// Needs a and b to be set. The state arrays hold x1, x2, y1, y2 in that order, and store must
// write them back the same way.
void load (Register& r) noexcept
{
    const auto& a = *r.a;
    const auto& b = *r.b;
    r.channel[0] = r.a->scratch.getWritePointer (0);
    r.channel[1] = r.a->scratch.getWritePointer (1);
    r.channel[2] = r.b->scratch.getWritePointer (0);
    r.channel[3] = r.b->scratch.getWritePointer (1);
    r.b0 = _mm_setr_ps (a.eqB0, a.eqB0, b.eqB0, b.eqB0);
    r.b1 = _mm_setr_ps (a.eqB1, a.eqB1, b.eqB1, b.eqB1);
    r.b2 = _mm_setr_ps (a.eqB2, a.eqB2, b.eqB2, b.eqB2);
    r.a1 = _mm_setr_ps (a.eqA1, a.eqA1, b.eqA1, b.eqA1);
    r.a2 = _mm_setr_ps (a.eqA2, a.eqA2, b.eqA2, b.eqA2);
    r.x1 = _mm_setr_ps (a.eqStateLeft[0], a.eqStateRight[0], b.eqStateLeft[0], b.eqStateRight[0]);
    r.x2 = _mm_setr_ps (a.eqStateLeft[1], a.eqStateRight[1], b.eqStateLeft[1], b.eqStateRight[1]);
    r.y1 = _mm_setr_ps (a.eqStateLeft[2], a.eqStateRight[2], b.eqStateLeft[2], b.eqStateRight[2]);
    r.y2 = _mm_setr_ps (a.eqStateLeft[3], a.eqStateRight[3], b.eqStateLeft[3], b.eqStateRight[3]);
}

void store (const Register& r) noexcept
{
    alignas (16) float x1[4], x2[4], y1[4], y2[4];
    _mm_store_ps (x1, r.x1);
    _mm_store_ps (x2, r.x2);
    _mm_store_ps (y1, r.y1);
    _mm_store_ps (y2, r.y2);
    r.a->eqStateLeft = { x1[0], x2[0], y1[0], y2[0] };
    r.a->eqStateRight = { x1[1], x2[1], y1[1], y2[1] };
    r.b->eqStateLeft = { x1[2], x2[2], y1[2], y2[2] };
    r.b->eqStateRight = { x1[3], x2[3], y1[3], y2[3] };
}

// renderEqualiser's step: its operations in their order.
forcedinline __m128 step (Register& r, __m128 x) noexcept
{
    const __m128 y = _mm_sub_ps (_mm_sub_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (r.b0, x), _mm_mul_ps (r.b1, r.x1)),
                                                         _mm_mul_ps (r.b2, r.x2)),
                                              _mm_mul_ps (r.a1, r.y1)),
                                   _mm_mul_ps (r.a2, r.y2));
    // The older value moves before the newer one is overwritten; with these two lines swapped, x2
    // would end up holding x as well.
    r.x2 = r.x1;
    r.x1 = x;
    r.y2 = r.y1;
    r.y1 = y;
    return y;
}

// Four samples of every register at a time, turned from one vector per channel into
// one per sample and back, so that each register's recursion waits beside the others.
template <int numRegisters>
void equaliseGroup (Register* registers, int n) noexcept
{
    int i = 0;
    // With n = 10 this loop covers samples 0 to 7 and the loop after it takes 8 and 9, carrying on
    // from the same state.
    for (; i + 4 <= n; i += 4)
    {
        __m128 v[numRegisters][4];
        for (int k = 0; k < numRegisters; ++k)
        {
            for (int c = 0; c < 4; ++c)
                v[k][c] = _mm_loadu_ps (registers[k].channel[c] + i);
            _MM_TRANSPOSE4_PS (v[k][0], v[k][1], v[k][2], v[k][3]);
        }
        // Samples go outermost because a step needs the previous output of its own register, while
        // the registers do not depend on each other.
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < numRegisters; ++k)
                v[k][s] = step (registers[k], v[k][s]);
        for (int k = 0; k < numRegisters; ++k)
        {
            _MM_TRANSPOSE4_PS (v[k][0], v[k][1], v[k][2], v[k][3]);
            for (int c = 0; c < 4; ++c)
                _mm_storeu_ps (registers[k].channel[c] + i, v[k][c]);
        }
    }
    for (; i < n; ++i)
        for (int k = 0; k < numRegisters; ++k)
        {
            auto& r = registers[k];
            alignas (16) float y[4];
            _mm_store_ps (y, step (r, _mm_setr_ps (r.channel[0][i], r.channel[1][i], r.channel[2][i], r.channel[3][i])));
            for (int c = 0; c < 4; ++c)
                r.channel[c][i] = y[c];
        }
}

// Expects an even numCores of at most eight; zero reaches the default case and touches nothing.
void equaliseTogether (DrumSound::SoundCore* const* cores, int numCores, int n) noexcept
{
    Register registers[maximumRegisters];
    const int numRegisters = numCores / coresPerRegister;
    for (int k = 0; k < numRegisters; ++k)
    {
        registers[k].a = cores[coresPerRegister * k];
        registers[k].b = cores[coresPerRegister * k + 1];
        load (registers[k]);
    }
    switch (numRegisters)
    {
        case 1: equaliseGroup<1> (registers, n); break;
        case 2: equaliseGroup<2> (registers, n); break;
        case 3: equaliseGroup<3> (registers, n); break;
        case 4: equaliseGroup<4> (registers, n); break;
        default: break;
    }
    for (int k = 0; k < numRegisters; ++k)
        store (registers[k]);
}
} // namespace
#endif

void DrumSound::SoundCore::renderEqualisers (const FilterJob* jobs, int numJobs, int numSamples) noexcept
{
    // Leaves before the flags are touched, so an empty block neither uses up resonatorRendered nor
    // sets equalised.
    if (numSamples <= 0)
        return;

    constexpr int perGroup = 8;
    SoundCore* waiting[perGroup];
    int numWaiting = 0;
    const auto flush = [&]
    {
#if KLAVORIN_EQUALISER_LANES
        // Rounds down to an even number: five waiting cores give four together and one for the
        // scalar loop. Below SSE2 it is zero and the scalar loop takes them all.
        const int together = activeSimdPath() >= SimdPath::sse2 ? numWaiting - numWaiting % 2 : 0;
        equaliseTogether (waiting, together, numSamples);
#else
        const int together = 0;
#endif
        // A core alone would fill half a register and wait on itself as the scalar loop does.
        for (int k = together; k < numWaiting; ++k)
            waiting[k]->renderEqualiser (numSamples);
        numWaiting = 0;
    };

    for (int j = 0; j < numJobs; ++j)
    {
        auto& core = *jobs[j].core;
        // The flag spares one resonator pass and is used up here, so the next call renders the
        // resonator unless it has been set again.
        if (core.resonatorRendered)
            core.resonatorRendered = false;
        else
            core.renderResonator (*jobs[j].record, numSamples);
        core.renderDrive (*jobs[j].record, numSamples);
        core.equalised = true;

        if (core.equaliserActive())
        {
            // Queued only after renderDrive, so the delayed equaliser still comes last for this
            // core.
            waiting[numWaiting++] = &core;
            if (numWaiting == perGroup)
                flush();
        }
    }
    flush();
}

} // namespace DSP
