#pragma once

#include "dsp/DrumParameters.h"
#include "dsp/ZeroedLine.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined (__SSE2__) || defined (_M_X64)
 #include <immintrin.h>
#endif

namespace DSP
{

// The metallic body of a drum sound: a dispersion loop (modulated delay, two
// allpass diffusers, DC blocker, signal-dependent delay, feedback) followed by three
// banks of four tuned combs, each bank high-passed, optionally frequency-shifted and
// scaled by its level. Mono in, mono out; the bank outputs of the last sample are
// left in bankOutput for the caller to pan.
class MetalResonator
{
public:
    static constexpr int numBanks = 3;
    static constexpr int combsPerBank = 4;
    static constexpr int numCombs = numBanks * combsPerBank;
    static constexpr int shifterStages = 4;

    static constexpr const std::array<float, numCombs>& defaultFrequencies = metalResonatorDefaultFrequencies;

    // The resonator's settings, copied from the parameter record and clamped.
    struct Controls
    {
        float cymbalStrike = 0.5f;
        float cymbalDecay = 0.5f;
        float cymbalSize = 0.5f;
        float cymbalBrightness = 0.5f;
        float cymbalWash = 0.5f;
        float metalDispDelay = 0.02f;
        float metalDispFeedback = 0.5f;
        float metalAllpass = 0.5f;
        float metalDrive = 0.5f;
        bool metalDispBypass = true;
        float metalDispMix = 1.0f;
        float metalVibratoDepth = 0.0f;
        float metalVibratoSpeed = 2.0f;
        float metalVibratoSmoothing = 0.5f;
        float metalAllpassDelay = 0.7f;
        float metalAllpass1 = 0.618f;
        float metalAllpass2 = 0.618f;
        float metalPhaseDistortion = 0.0f;
        float metalFeedbackDb = -6.0f;
        bool metalCombBypass = true;
        float metalCombMix = 1.0f;
        std::array<float, numCombs> metalCombLevel { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                     1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
        std::array<float, numCombs> metalCombFrequency = metalResonatorDefaultFrequencies;
        std::array<float, numCombs> metalCombFeedbackTrim { 0.995f, 0.995f, 0.995f, 0.995f, 0.995f, 0.995f,
                                                            0.995f, 0.995f, 0.995f, 0.995f, 0.995f, 0.995f };
        std::array<float, numBanks> metalBankShift { 0.0f, 0.0f, 0.0f };
        std::array<float, numBanks> metalBankHighpassCutoff { 120.0f, 120.0f, 120.0f };
        std::array<float, numBanks> metalBankLevel { 1.0f, 1.0f, 1.0f };
        std::array<float, numBanks> metalBankPan { -0.5f, 0.0f, 0.5f };

        // The controls of a record, every value clamped to its legal range.
        static Controls fromParameters (const DrumParameters& record) noexcept;
    };

    struct Comb
    {
        float sampleRate = 44100.0f;
        float delay = 8.0f;
        float fraction = 0.0f; // ceil(delay) - delay
        LineView buffer;
        std::int32_t mask = 0;
        std::int32_t writeIndex = 0;
        std::int32_t delayWhole = 8;
        std::size_t filled = 0;
    };

    struct BankHighpass
    {
        float previousInput = 0.0f;
        float previousOutput = 0.0f;
        float coefficient = 0.0f;
    };

    // A delay line's position and fill, held in locals over a run.
    struct Tap
    {
        float* line;
        std::int32_t size, mask, write, filled;
    };

    MetalResonator() = default;

    // Sizes every delay line for the rate (allocates), then resets.
    void prepare (double newSampleRate);

    // Silences every history without touching the buffers; the tuning is derived
    // again only when the rate changed since.
    void reset() noexcept;

    // Asks for the slots the first chunk after a reset writes, so that a note start
    // finds them in the cache.
    void prefetchStart() const noexcept;

    static bool controlsEqual (const Controls& a, const Controls& b) noexcept;

    // Recomputes what depends on the controls that differ from previous (all when force).
    void updateTuning (const Controls& previous, bool force) noexcept;

    // Takes new controls; switching the dispersion bypass restarts the loop from silence.
    void applyControls (const Controls& next) noexcept;

    inline float process (float input) noexcept;

    // The longest run processBlock takes at once.
    static constexpr int blockChunk = 64;

    // Same as calling process for each of count (at most blockChunk) samples, leaving
    // every sample's bank outputs in banks rather than only the last one's in bankOutput.
    void processBlock (const float* input, float* output, float (*banks)[blockChunk], int count) noexcept;

    // processBlock in two parts, so that the banks' high-passes and DC blockers of several
    // resonators can run side by side: the first does all of it but those and returns
    // true, leaving the dispersion output in x and each bank's comb sum in banks; or does
    // everything and returns false. finishBanks is the rest, finishBanksTogether the rest
    // of several resonators at once, four to an SSE register, each bit for bit the same.
    bool beginBlock (const float* input, float* x, float* output, float (*banks)[blockChunk], int count) noexcept;
    void finishBanks (const float* x, float* output, float (*banks)[blockChunk], int count) noexcept;
    struct BankJob
    {
        MetalResonator* resonator = nullptr;
        const float* x = nullptr;
        float* output = nullptr;
        float (*banks)[blockChunk] = nullptr;
    };
    static void finishBanksTogether (const BankJob* jobs, int numJobs, int count) noexcept;

    // beginBlock in parts, so that the dispersion loops' DC blockers and phase
    // distortions (a recursion each) of several resonators can run side by side.
    // beginDispersion either leaves the loop's reads through the allpasses in signal and
    // returns true, or writes the whole dispersion output (or the input, when there is
    // none to run) to x and returns false. dispersionRecursionsTogether then takes the
    // jobs of the first kind together, each filling looped (count + 1 values) for
    // endDispersion, which writes the loop and its mix to x. beginCombs is the rest of
    // beginBlock, from x on. Each part is bit for bit that of beginBlock.
    struct DispersionJob
    {
        MetalResonator* resonator = nullptr;
        const float* signal = nullptr;
        float* looped = nullptr;
    };
    bool beginDispersion (const float* input, float* x, float* signal, int count) noexcept;

    // The loop's read delays of a chunk come first, and of several resonators at once:
    // their vibratos advance side by side, each as dispersionLoopDelays alone.
    // runsDispersion tells which resonators take part; beginDispersion then takes
    // their delays and the shortest of them.
    struct DelayJob
    {
        MetalResonator* resonator = nullptr;
        float* delays = nullptr;
        float shortest = 0.0f;
    };
    bool runsDispersion() const noexcept { return ! dispersionBuffer.empty() && ! controls.metalDispBypass; }
    static void dispersionDelaysTogether (DelayJob* jobs, int numJobs, int count) noexcept;
    bool beginDispersion (const float* input, float* x, float* signal, int count, const DelayJob& delays) noexcept;
    static void dispersionRecursionsTogether (const DispersionJob* jobs, int numJobs, int count) noexcept;
    void endDispersion (const float* input, const float* looped, float* x, int count) noexcept;
    bool beginCombs (const float* x, float* output, float (*banks)[blockChunk], int count) noexcept;

    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    Controls controls;

    // Every delay line below lives in this one block, taken from the system in one piece.
    ZeroedLine lineStorage;

    LineView dispersionBuffer, phaseBuffer;
    std::int32_t dispersionMask = 0, dispersionWrite = 0, phaseMask = 0, phaseWrite = 0;
    std::size_t dispersionFilled = 0, phaseFilled = 0;

    LineView allpassBufferA;
    std::int32_t allpassMaskA = 0, allpassWriteA = 0;
    std::size_t allpassFilledA = 0;

    LineView allpassBufferB;
    std::int32_t allpassMaskB = 0, allpassWriteB = 0;
    std::size_t allpassFilledB = 0;

    std::array<Comb, numCombs> combs;
    std::array<BankHighpass, numBanks> bankHighpass {};

    float shiftStatesI[shifterStages][numBanks] {};
    float shiftStatesQ[shifterStages][numBanks] {};
    float shiftCos[numBanks] { 1.0f, 1.0f, 1.0f };
    float shiftSin[numBanks] {};
    float shiftStepCos[numBanks] { 1.0f, 1.0f, 1.0f };
    float shiftStepSin[numBanks] {};
    std::int32_t shiftMask[numBanks] {};
    std::int32_t shiftRenormCounter[numBanks] {};
    bool shiftEnabled[numBanks] {};
    bool bankAudible[numBanks] { true, true, true };
    bool anyShift = false;

    float previousOutput = 0.0f;
    float dcInput = 0.0f, dcOutput = 0.0f;
    float combSumPrevious = 0.0f, combDcOutput = 0.0f;

    float vibratoPhase = 0.0f, vibratoPrevious = 0.0f, vibratoNext = 0.0f;
    std::uint32_t vibratoSeed = 0x8A5CD789u;

    float bankOutput[numBanks] {};

    float dcCoefficient = 0.0f;
    float vibratoIncrement = 0.0f;
    float dispersionDelaySamples = 0.0f;
    float allpassDelayB = 0.0f;
    float phaseDistortionSamples = 0.0f;
    bool vibratoOn = false, phaseDistortionOn = false, tuned = false;
    float allpassDelayA = 0.0f;
    float feedbackGain = 0.0f;

private:
    // The loop writes after it reads, so one sample is the shortest delay it can
    // realise; anything shorter would reach round to the oldest slot of the line.
    static constexpr float minimumReadDelay = 1.0f;

    void clearDispersionHistory() noexcept;

    // Clamp that maps NaN to the lower bound, so nothing non-finite enters a delay line.
    // Written with min/max instructions where available: with constant bounds the
    // compiler otherwise branches, and saturating combs make those branches unpredictable.
    static float clampSafe (float v, float lo, float hi) noexcept
    {
       #if defined (__SSE2__) || defined (_M_X64)
        return _mm_cvtss_f32 (_mm_min_ss (_mm_max_ss (_mm_set_ss (v), _mm_set_ss (lo)), _mm_set_ss (hi)));
       #else
        const float lower = v > lo ? v : lo;
        return lower < hi ? lower : hi;
       #endif
    }

    // Bank b's signal through the frequency shifter, in place: the two allpass chains,
    // the quadrature mix and one step of the shift oscillator per sample, renormalised
    // every 256 samples.
    void shiftBank (int b, float* signal, int count) noexcept;

    // Recirculating states decay towards zero; below this they are inaudible and are
    // zeroed before they reach the (slow) subnormal range.
    static float flushTiny (float v) noexcept
    {
        return std::abs (v) < 1.0e-15f ? 0.0f : v;
    }

    // Linear-interpolated read of a line delay samples behind its write position;
    // slots not written since the last reset read as silence. Lines fill from slot 0
    // after a reset, so a slot holds a sample once its index is below the count filled.
    static float readLine (const float* line, std::int32_t size, std::int32_t mask, std::int32_t write,
                           std::int32_t filled, float delay) noexcept
    {
        const float position = static_cast<float> (size + write) - delay;
        const auto whole = static_cast<std::int32_t> (position);
        const float fraction = position - static_cast<float> (whole);
        const std::int32_t i = whole & mask;
        const std::int32_t j = (i + 1) & mask;
        const float a = writtenOrSilence (line[i], i < filled);
        const float b = writtenOrSilence (line[j], j < filled);
        return a + (b - a) * fraction;
    }

    // Selects without a branch: while a line fills, which of its slots are read
    // follows the signal and would defeat branch prediction.
    static float writtenOrSilence (float v, bool written) noexcept
    {
       #if defined (__SSE2__) || defined (_M_X64)
        const __m128 keep = _mm_castsi128_ps (_mm_cvtsi32_si128 (- static_cast<int> (written)));
        return _mm_cvtss_f32 (_mm_and_ps (_mm_set_ss (v), keep));
       #else
        return written ? v : 0.0f;
       #endif
    }

    // When every read of the loop reaches behind the run's first write, the run can
    // go stage by stage (each stage over all its samples) with the same result as
    // sample by sample, and the stages without a recursion take four samples at once.
    // A single sample gains nothing from the stages.
    static bool takesDispersionInPasses (float shortestDelay, int count) noexcept
    {
        return count > 1 && shortestDelay >= static_cast<float> (count + 1);
    }

    // One sample through the phase distortion: y goes into its line and is read back
    // from a delay that follows its magnitude. Without branches: the signal's sign and
    // size would defeat their prediction.
    static float distortPhase (Tap& tap, float phaseSamples, float y) noexcept
    {
        tap.line[tap.write] = y;
        tap.filled += tap.filled < tap.size ? 1 : 0;
       #if defined (__SSE2__) || defined (_M_X64)
        // The magnitude's sign bit cleared: -0 gives +0 rather than -0, the same delay.
        const __m128 magnitude = _mm_and_ps (_mm_set_ss (y), _mm_castsi128_ps (_mm_cvtsi32_si128 (0x7fffffff)));
        const float delay = _mm_cvtss_f32 (_mm_min_ss (magnitude, _mm_set_ss (1.0f))) * phaseSamples;
       #else
        const float magnitude = y < 0.0f ? -y : y;
        const float delay = (magnitude < 1.0f ? magnitude : 1.0f) * phaseSamples;
       #endif
        const float read = readLine (tap.line, tap.size, tap.mask, tap.write, tap.filled, delay);
        tap.write = (tap.write + 1) & tap.mask;
        return read;
    }

    float processDispersion (float x0) noexcept;
    void processDispersionBlock (const float* input, float* output, int count) noexcept;

    float dispersionLoopDelays (float* delays, int count) noexcept;
    void runDispersionInOrder (const float* input, const float* delays, float* output, int count) noexcept;
    void runDispersionInPasses (const float* input, const float* delays, float* output, int count) noexcept;

    // runDispersionInPasses' three parts: the loop's reads and the allpasses into
    // signal; the DC blocker and phase distortion, sample after sample, into looped
    // (the loop's output before each sample, and after the last); the loop's writes
    // and the mix.
    void readDispersionLoop (const float* delays, float* signal, int count) noexcept;
    void runDispersionRecursion (const float* signal, float* looped, int count) noexcept;
    void writeDispersionLoop (const float* input, const float* looped, float* output, int count) noexcept;
    static void dispersionRecursionsFour (const DispersionJob* jobs, int numJobs, int count) noexcept;
    static void dispersionDelaysFour (DelayJob* jobs, int numJobs, int count) noexcept;
    bool continueDispersion (const float* input, float* x, float* signal, int count, const float* delays, float shortest) noexcept;
    static void runAllpass (Tap& tap, float delay, float g, float* signal, int count) noexcept;
    float processCombs (float x) noexcept;
    void runCombBanks (const float* x, float (*banks)[blockChunk], int count) noexcept;

    // The audible banks of short combs, full, all at once where the processor has the
    // instructions for it; returns the bit 1 << b of each bank it ran.
    int runShortBanks (const float* x, float (*banks)[blockChunk], int count) noexcept;
    void prefetchBank (int b) const noexcept;

    // One comb over a run of x, its echoes added to sum.
    static void runComb (Comb& comb, float trim, const float* x, float* sum, int count) noexcept;

   #if defined (__SSE2__) || defined (_M_X64)
    // Bank b's four combs over a run together, their summed echoes written to bank;
    // false (nothing done) while a comb is still filling or when none is short.
    bool runBankTogether (int b, const float* x, float* bank, int count) noexcept;
   #endif

    // A comb of a three- or four-sample delay (its line full) over a run; returns the
    // write position after it.
    template <int delay>
    static std::int32_t runShortComb (float* line, std::int32_t mask, std::int32_t write, float fraction,
                                      float trim, const float* x, float* sum, int count) noexcept;
};

//==============================================================================
inline float MetalResonator::processDispersion (float x0) noexcept
{
    float y = 0.0f;
    processDispersionBlock (&x0, &y, 1);
    return y;
}

inline float MetalResonator::processCombs (float x) noexcept
{
    float bankSignal[numBanks];

    for (int b = 0; b < numBanks; ++b)
    {
        if (! bankAudible[b])
        {
            bankOutput[b] = 0.0f;
            bankSignal[b] = 0.0f;
            continue;
        }

        float sum = 0.0f;
        for (int c = 0; c < combsPerBank; ++c)
        {
            const int k = b * combsPerBank + c;
            auto& comb = combs[(std::size_t) k];
            float o = 0.0f;
            if (comb.filled >= static_cast<std::size_t> (comb.delayWhole))
            {
                const std::int32_t i = (comb.writeIndex - comb.delayWhole) & comb.mask;
                const float a = comb.buffer[(std::size_t) i];
                o = a + (comb.buffer[(std::size_t) ((i + 1) & comb.mask)] - a) * comb.fraction;
            }
            comb.buffer[(std::size_t) comb.writeIndex] = flushTiny (clampSafe (controls.metalCombFeedbackTrim[(std::size_t) k] * o + x, -1.0f, 1.0f));
            comb.writeIndex = (comb.writeIndex + 1) & comb.mask;
            if (comb.filled < comb.buffer.size())
                ++comb.filled;
            sum += o;
        }

        auto& hp = bankHighpass[(std::size_t) b];
        const float h = flushTiny ((hp.previousOutput + sum - hp.previousInput) * hp.coefficient);
        hp.previousInput = sum;
        hp.previousOutput = h;
        bankSignal[b] = h;
    }

    if (anyShift)
        for (int b = 0; b < numBanks; ++b)
            if (shiftMask[b] != 0)
                shiftBank (b, &bankSignal[b], 1);

    float s = 0.0f;
    for (int b = 0; b < numBanks; ++b)
    {
        if (bankAudible[b])
        {
            bankOutput[b] = controls.metalBankLevel[(std::size_t) b] * bankSignal[b];
            s += bankOutput[b];
        }
    }

    combDcOutput = flushTiny (0.995f * combDcOutput + (s - combSumPrevious));
    combSumPrevious = s;

    return flushTiny (x + (combDcOutput - x) * controls.metalCombMix);
}

inline float MetalResonator::process (float input) noexcept
{
    // An unprepared resonator has no delay lines to run.
    if (dispersionBuffer.empty())
        return input;

    float x = input;
    if (! controls.metalDispBypass)
        x = processDispersion (input);

    if (controls.metalCombBypass)
        return x;

    return processCombs (x);
}

} // namespace DSP
