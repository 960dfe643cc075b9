/*
 * Rings a signal through a modulated feedback delay with allpasses, then through banks of tuned
 * feedback combs, for a metallic tone. prepare carves one storage block into delay lines, reset
 * empties them by zeroing positions and fill counts, and applyControls retunes what changed. A
 * chunk of at most blockChunk samples passes the dispersion, the combs, then high-pass, optional
 * frequency shift, level, DC blocker and mix. processBlock does all of it; a caller can also run
 * the stages itself, each begin call's bool saying whether the matching later stage is still to be
 * run.
 */
#include "dsp/MetalResonator.h"

#include "dsp/SimdKernels.h"
#include "dsp/SimdPaths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DSP
{
namespace
{
constexpr float twoPi = 6.28318530717958647692f;

// Every bit below the highest set bit set: one less than the next power of two.
std::int32_t smear (std::int32_t n) noexcept
{
    // Each shift doubles the run of ones under the top bit: 90 (binary 1011010) ends as 127. A
    // negative count becomes zero and gives the mask 0.
    auto v = static_cast<std::uint32_t> (std::max (n, 0));
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<std::int32_t> (v);
}

// Mask for a line that holds at least the given time. The line then has mask + 1 slots, a power of
// two, so an index wraps with a single AND, negative ones included.
std::int32_t maskFor (float seconds, float rate, int extra) noexcept
{
    return smear (static_cast<std::int32_t> (std::ceil (seconds * rate)) + extra);
}

// Swapping this for std::clamp would lose the NaN handling: both of its comparisons are false for
// a NaN, so it would hand the NaN back.
float clampControl (float v, float lo, float hi) noexcept
{
    // NaN takes the lower bound: a damaged value must not reach the delay lines.
    const float lower = lo < v ? v : lo;
    return lower < hi ? lower : hi;
}

template <std::size_t N>
std::array<float, N> clampControls (const std::array<float, N>& values, float lo, float hi) noexcept
{
    std::array<float, N> result {};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = clampControl (values[i], lo, hi);
    return result;
}

template <std::size_t N>
bool exactlyEqual (const std::array<float, N>& a, const std::array<float, N>& b) noexcept
{
    // Written as a negated equality so that a NaN in either array counts as a difference and leads
    // to a retune.
    for (std::size_t i = 0; i < N; ++i)
        if (! (a[i] == b[i]))
            return false;
    return true;
}

// The longest delay a line of this mask can be read with. The controls keep every
// delay far inside its line; this only guards controls that were set directly.
float lineLimit (std::int32_t mask) noexcept
{
    return static_cast<float> (std::max (mask - 2, 0));
}

// The same rule as in exactlyEqual: a NaN differs even from itself.
bool changed (float a, float b) noexcept
{
    return ! (a == b);
}

// Rates outside this range are no real audio device's; they would only size the
// delay lines absurdly.
constexpr double lowestRate = 1000.0;
constexpr double highestRate = 768000.0;

// Asks for the slots of a line that the next chunk takes from a position on. The lines
// are far larger than a chunk, and with a dozen voices ringing a slot has long left the
// caches by the time its line comes round to it again; asked for a chunk ahead, it is
// there when it is written or read instead of holding the chunk up.
void prefetchChunk (const float* line, std::int32_t mask, std::int32_t from) noexcept
{
   #if defined (__SSE2__) || defined (_M_X64)
    constexpr int floatsPerCacheLine = 16;
    for (int ahead = 0; ahead < MetalResonator::blockChunk; ahead += floatsPerCacheLine)
        _mm_prefetch (reinterpret_cast<const char*> (line + ((from + ahead) & mask)), _MM_HINT_T1);
    // A chunk that starts in the middle of a cache line reaches into one line more than the stride
    // above visits; asking for its last slot covers that one.
    _mm_prefetch (reinterpret_cast<const char*> (line + ((from + MetalResonator::blockChunk - 1) & mask)), _MM_HINT_T1);
   #else
    (void) line;
    (void) mask;
    (void) from;
   #endif
}

// prefetchChunk for the slots a line writes next. Those were last written a whole line
// ago and have long left this core's caches; asked for only to be read, each comes in
// shared and its store then waits to own it: a fifth of a long-comb kit's time.
void prefetchChunkForWriting (const float* line, std::int32_t mask, std::int32_t from) noexcept
{
    if (activeSimdPath() >= SimdPath::avx2 && writePrefetchSupported())
        Avx2::prefetchChunkForWriting (line, mask, from);
    else
        prefetchChunk (line, mask, from);
}
} // namespace

// Bounds every value on the way in, so that the tuning and the audio loops can rely on the ranges.
// Several limits are what keeps the feedback paths decaying or the delays inside their lines, so
// widening one means checking its user as well.
MetalResonator::Controls MetalResonator::Controls::fromParameters (const DrumParameters& r) noexcept
{
    Controls c;
    c.cymbalStrike = clampControl (r.cymbalStrike, 0.0f, 1.0f);
    c.cymbalDecay = clampControl (r.cymbalDecay, 0.0f, 1.0f);
    c.cymbalSize = clampControl (r.cymbalSize, 0.0f, 1.0f);
    c.cymbalBrightness = clampControl (r.cymbalBrightness, 0.0f, 1.0f);
    c.cymbalWash = clampControl (r.cymbalWash, 0.0f, 1.0f);
    // The vibrato can at most double this delay, so the loop never asks for more than 0.04 s of a
    // line sized for 0.15 s.
    c.metalDispDelay = clampControl (r.metalDispDelay, 0.0f, 0.02f);
    c.metalDispFeedback = clampControl (r.metalDispFeedback, 0.0f, 1.0f);
    c.metalAllpass = clampControl (r.metalAllpass, 0.0f, 1.0f);
    c.metalDrive = clampControl (r.metalDrive, 0.0f, 1.0f);
    c.metalDispBypass = r.metalDispBypass != 0;
    c.metalDispMix = clampControl (r.metalDispMix, 0.0f, 1.0f);
    c.metalVibratoDepth = clampControl (r.metalVibratoDepth, 0.0f, 1.0f);
    c.metalVibratoSpeed = clampControl (r.metalVibratoSpeed, 0.1f, 50.0f);
    c.metalVibratoSmoothing = r.metalVibratoSmoothing;
    c.metalAllpassDelay = clampControl (r.metalAllpassDelay, 0.0f, 1.0f);
    // An allpass feeds its own line back with this gain, so its magnitude has to stay below one or
    // the line would not decay.
    c.metalAllpass1 = clampControl (r.metalAllpass1, -0.98f, 0.98f);
    c.metalAllpass2 = clampControl (r.metalAllpass2, -0.98f, 0.98f);
    c.metalPhaseDistortion = clampControl (r.metalPhaseDistortion, 0.0f, 1.0f);
    // The top of the range is just under unity: -0.1 dB becomes a loop gain of about 0.9886, so
    // the dispersion loop dies away at any setting.
    c.metalFeedbackDb = clampControl (r.metalFeedbackDb, -60.0f, -0.1f);
    c.metalCombBypass = r.metalCombBypass != 0;
    c.metalCombMix = clampControl (r.metalCombMix, 0.0f, 1.0f);
    c.metalCombLevel = clampControls (r.metalCombLevel, 0.0f, 1.0f);
    // The lower bound decides the longest comb delay: 10 Hz takes a tenth of a second, which fits
    // the 0.11 s that prepare gives each comb line.
    c.metalCombFrequency = clampControls (r.metalCombFrequency, 10.0f, 18000.0f);
    // Used directly as the comb's feedback gain, hence a limit below one.
    c.metalCombFeedbackTrim = clampControls (r.metalCombFeedbackTrim, 0.0f, 0.995f);
    c.metalBankShift = clampControls (r.metalBankShift, -1200.0f, 1200.0f);
    c.metalBankHighpassCutoff = clampControls (r.metalBankHighpassCutoff, 20.0f, 18000.0f);
    c.metalBankLevel = clampControls (r.metalBankLevel, 0.0f, 1.0f);
    c.metalBankPan = clampControls (r.metalBankPan, -1.0f, 1.0f);
    return c;
}

// applyControls returns early when this says equal, so a control left out of the list would be
// ignored whenever it is the only one to change.
bool MetalResonator::controlsEqual (const Controls& a, const Controls& b) noexcept
{
    return a.cymbalStrike == b.cymbalStrike
        && a.cymbalDecay == b.cymbalDecay
        && a.cymbalSize == b.cymbalSize
        && a.cymbalBrightness == b.cymbalBrightness
        && a.cymbalWash == b.cymbalWash
        && a.metalDispDelay == b.metalDispDelay
        && a.metalDispFeedback == b.metalDispFeedback
        && a.metalAllpass == b.metalAllpass
        && a.metalDrive == b.metalDrive
        && a.metalDispBypass == b.metalDispBypass
        && a.metalDispMix == b.metalDispMix
        && a.metalVibratoDepth == b.metalVibratoDepth
        && a.metalVibratoSpeed == b.metalVibratoSpeed
        && a.metalVibratoSmoothing == b.metalVibratoSmoothing
        && a.metalAllpassDelay == b.metalAllpassDelay
        && a.metalAllpass1 == b.metalAllpass1
        && a.metalAllpass2 == b.metalAllpass2
        && a.metalPhaseDistortion == b.metalPhaseDistortion
        && a.metalFeedbackDb == b.metalFeedbackDb
        && a.metalCombBypass == b.metalCombBypass
        && a.metalCombMix == b.metalCombMix
        && exactlyEqual (a.metalCombLevel, b.metalCombLevel)
        && exactlyEqual (a.metalCombFrequency, b.metalCombFrequency)
        && exactlyEqual (a.metalCombFeedbackTrim, b.metalCombFeedbackTrim)
        && exactlyEqual (a.metalBankShift, b.metalBankShift)
        && exactlyEqual (a.metalBankHighpassCutoff, b.metalBankHighpassCutoff)
        && exactlyEqual (a.metalBankLevel, b.metalBankLevel)
        && exactlyEqual (a.metalBankPan, b.metalBankPan);
}

// Has to run before the resonator can sound, and again when the rate changes: it allocates, so it
// does not belong in the audio path. Until then the dispersion buffer is empty, which the block
// methods take as the sign to pass the input through.
void MetalResonator::prepare (double newSampleRate)
{
    // std::clamp would let a NaN through, and the line sizes are computed from this value.
    if (! std::isfinite (newSampleRate))
        newSampleRate = 44100.0;
    newSampleRate = std::clamp (newSampleRate, lowestRate, highestRate);

    sampleRate = static_cast<float> (newSampleRate);
    inverseSampleRate = 1.0f / sampleRate;

    dispersionMask = maskFor (0.15f, sampleRate, -1);
    allpassMaskA = maskFor (0.04f, sampleRate, 1);
    allpassMaskB = allpassMaskA;
    phaseMask = maskFor (0.002f, sampleRate, 1);
    // At 44100 Hz, 0.11 s is about 4851 samples, which gives a mask of 8191 and a line of 8192
    // slots.
    const auto combMask = maskFor (0.11f, sampleRate, -1);

    const auto combSize = (std::size_t) combMask + 1;
    const auto dispersionSize = (std::size_t) dispersionMask + 1;
    const auto allpassSize = (std::size_t) allpassMaskA + 1;
    const auto phaseSize = (std::size_t) phaseMask + 1;
    // One allocation holds all the lines. The total here and the carving below have to name the
    // same lines with the same sizes, or the last view would run past the end.
    lineStorage.allocate (numCombs * combSize + dispersionSize + 2 * allpassSize + phaseSize);

    float* next = lineStorage.data();
    // Hands out the next stretch of the storage. The views are plain pointers with a size, so each
    // one has to be carved again whenever the storage is allocated anew.
    const auto carve = [&next] (std::size_t size)
    {
        const LineView line { next, size };
        next += size;
        return line;
    };
    dispersionBuffer = carve (dispersionSize);
    allpassBufferA = carve (allpassSize);
    allpassBufferB = carve (allpassSize);
    phaseBuffer = carve (phaseSize);

    for (auto& comb : combs)
    {
        comb.sampleRate = sampleRate;
        comb.mask = combMask;
        comb.buffer = carve (combSize);
        // Placeholders that keep the comb consistent; the forced tuning in reset replaces the
        // delay at the end of this method.
        comb.delay = 8.0f;
        comb.fraction = 0.0f;
        comb.delayWhole = 8;
        comb.writeIndex = 0;
        comb.filled = 0;
    }

    for (auto& hp : bankHighpass)
        hp.previousInput = hp.previousOutput = 0.0f;

    for (int s = 0; s < shifterStages; ++s)
        for (int b = 0; b < numBanks; ++b)
            shiftStatesI[s][b] = shiftStatesQ[s][b] = 0.0f;

    // A 90 Hz pole.
    dcCoefficient = std::exp (-565.4867f / sampleRate);

    // Clearing the flag first makes reset derive all the tuning again, as every delay and
    // coefficient depends on the rate.
    tuned = false;
    reset();
}

// Silences the resonator for a new note without touching the sample memory, so its cost does not
// grow with the line lengths. The vibrato's random seed is not rewound, so its sequence carries on
// from note to note.
void MetalResonator::reset() noexcept
{
    dispersionWrite = phaseWrite = allpassWriteA = allpassWriteB = 0;
    // Old samples stay in the lines, but a read treats a slot at or above the fill count as
    // silence. That works because writing starts again at slot 0, so position and count have to be
    // zeroed together.
    dispersionFilled = phaseFilled = allpassFilledA = allpassFilledB = 0;

    for (auto& comb : combs)
    {
        comb.writeIndex = 0;
        comb.filled = 0;
    }

    for (auto& hp : bankHighpass)
        hp.previousInput = hp.previousOutput = 0.0f;

    for (int b = 0; b < numBanks; ++b)
    {
        for (int s = 0; s < shifterStages; ++s)
            shiftStatesI[s][b] = shiftStatesQ[s][b] = 0.0f;
        // The rotation starts at angle zero, a vector of length one; shiftBank only turns it and
        // corrects its length, so it must not start at zero length.
        shiftCos[b] = 1.0f;
        shiftSin[b] = 0.0f;
        shiftRenormCounter[b] = 0;
        bankOutput[b] = 0.0f;
    }

    vibratoPhase = vibratoPrevious = vibratoNext = 0.0f;
    previousOutput = 0.0f;
    dcInput = dcOutput = 0.0f;
    combSumPrevious = combDcOutput = 0.0f;

    // The tuning follows from the controls and the rate alone, so every note start
    // keeps what the controls it was tuned to give.
    if (! tuned)
        updateTuning (controls, true);
    tuned = true;
}

// Asks for the first slots of each line, the ones a chunk after reset writes, as reset puts every
// write position at 0.
void MetalResonator::prefetchStart() const noexcept
{
   #if defined (__SSE2__) || defined (_M_X64)
    const auto ask = [] (const LineView& line)
    {
        constexpr std::size_t floatsPerCacheLine = 16;
        // A short line, such as the phase line at a low rate, can be smaller than a chunk, so the
        // request stops at its end.
        const auto slots = std::min (line.size(), (std::size_t) blockChunk);
        for (std::size_t i = 0; i < slots; i += floatsPerCacheLine)
            _mm_prefetch (reinterpret_cast<const char*> (line.data() + i), _MM_HINT_T0);
    };
    for (const auto& comb : combs)
        ask (comb.buffer);
    ask (dispersionBuffer);
    ask (allpassBufferA);
    ask (allpassBufferB);
    ask (phaseBuffer);
   #endif
}

// Empties the loop, the allpasses and the phase line and restarts the vibrato, but leaves the comb
// lines alone, so the combs go on ringing while the dispersion is switched in or out.
void MetalResonator::clearDispersionHistory() noexcept
{
    dispersionWrite = phaseWrite = allpassWriteA = allpassWriteB = 0;
    dispersionFilled = phaseFilled = allpassFilledA = allpassFilledB = 0;
    previousOutput = 0.0f;
    dcInput = dcOutput = 0.0f;
    combSumPrevious = combDcOutput = 0.0f;
    vibratoPhase = vibratoPrevious = vibratoNext = 0.0f;
}

// Derives the running values from the controls. Each one is recomputed only when its control
// differs from the previous set, which spares the exponentials and sines while a single knob
// moves. With force everything is derived, as is needed when the earlier values belong to no
// tuning or to another rate.
void MetalResonator::updateTuning (const Controls& previous, bool force) noexcept
{
    const auto& c = controls;

    // Periods per sample: a speed of 5 Hz at 44100 Hz picks a new random target every 8820
    // samples.
    if (force || changed (c.metalVibratoSpeed, previous.metalVibratoSpeed))
        vibratoIncrement = clampControl (c.metalVibratoSpeed * inverseSampleRate, 0.0f, 1.0f);

    if (force || changed (c.metalVibratoDepth, previous.metalVibratoDepth))
        vibratoOn = c.metalVibratoDepth > 0.0f;

    if (force || changed (c.metalDispDelay, previous.metalDispDelay))
        dispersionDelaySamples = clampControl (c.metalDispDelay * sampleRate, 0.0f, lineLimit (dispersionMask));

    if (force || changed (c.metalAllpassDelay, previous.metalAllpassDelay))
    {
        // Cubing gives the low end of the control fine steps: 0.5 yields 0.125 of the 0.035 s
        // range, about 193 samples at 44100 Hz. The second allpass gets the golden-ratio fraction
        // of that, about 119, so the echoes of the two rarely fall together.
        const float v = c.metalAllpassDelay;
        allpassDelayA = clampControl (v * v * v * 0.035f * sampleRate, 0.0f, lineLimit (allpassMaskA));
        allpassDelayB = allpassDelayA * 0.618034f;
    }

    if (force || changed (c.metalPhaseDistortion, previous.metalPhaseDistortion))
    {
        phaseDistortionOn = c.metalPhaseDistortion > 0.0f;
        // The reach of the phase distortion at full signal: a control of 0.5 at 44100 Hz gives
        // 44.1 samples.
        phaseDistortionSamples = clampControl (c.metalPhaseDistortion * 0.002f * sampleRate, 0.0f, lineLimit (phaseMask));
    }

    if (force || changed (c.metalFeedbackDb, previous.metalFeedbackDb))
        feedbackGain = std::pow (10.0f, c.metalFeedbackDb / 20.0f);

    for (std::size_t k = 0; k < combs.size(); ++k)
    {
        if (! (force || changed (c.metalCombFrequency[k], previous.metalCombFrequency[k])))
            continue;

        // The line's contents and position stay, so a ringing comb changes pitch without a
        // restart. If the new delay is longer than what has been filled so far, runComb echoes
        // silence until the line has caught up.
        auto& comb = combs[k];
        const float d = comb.sampleRate / clampControl (c.metalCombFrequency[k], 10.0f, 19000.0f);
        // At least two samples, because the interpolation reads the slot after the oldest one too
        // and that must already have been written.
        comb.delay = d < 2.0f ? 2.0f : std::min (d, static_cast<float> (comb.mask - 2));
        // The delay is split into the next whole number and the amount to come back from it. 440
        // Hz at 44100 Hz is 100.227 samples: whole 101 and fraction 0.773, so a read starts 101
        // slots back and moves 0.773 of the way to the newer neighbour.
        comb.delayWhole = static_cast<std::int32_t> (std::ceil (comb.delay));
        comb.fraction = static_cast<float> (comb.delayWhole) - comb.delay;
    }

    for (std::size_t b = 0; b < (std::size_t) numBanks; ++b)
    {
        if (force || changed (c.metalBankHighpassCutoff[b], previous.metalBankHighpassCutoff[b]))
            bankHighpass[b].coefficient = std::exp (-twoPi * c.metalBankHighpassCutoff[b] * inverseSampleRate);

        if (force || changed (c.metalBankShift[b], previous.metalBankShift[b]))
        {
            const float shift = c.metalBankShift[b];
            // Shifts under a hundredth of a hertz count as none, so such a bank skips the shifter
            // altogether.
            shiftEnabled[b] = std::abs (shift) >= 0.01f;
            const float step = twoPi * shift / sampleRate;
            shiftStepCos[b] = std::cos (step);
            shiftStepSin[b] = std::sin (step);
        }
    }

    // These flags combine level and shift, so they are worked out on each call, whichever of the
    // two changed. A muted bank does not count as shifted, which lets finishBanks take its
    // single-pass route.
    anyShift = false;
    for (int b = 0; b < numBanks; ++b)
    {
        bankAudible[b] = c.metalBankLevel[(std::size_t) b] > 0.0001f;
        shiftMask[b] = (shiftEnabled[b] && bankAudible[b]) ? 1 : 0;
        anyShift = anyShift || shiftMask[b] != 0;
    }
}

// Cheap to call for each chunk, as an unchanged set returns at once after the comparison.
void MetalResonator::applyControls (const Controls& next) noexcept
{
    if (tuned && controlsEqual (controls, next))
        return;

    // The old set is copied before it is overwritten, since updateTuning compares against it.
    const Controls previous = controls;
    controls = next;

    // While bypassed, the loop is neither read nor written, so its contents would be out of date
    // when it came back; it restarts from silence instead.
    if (previous.metalDispBypass != next.metalDispBypass)
        clearDispersionHistory();

    updateTuning (previous, ! tuned);
    tuned = true;
}

// Runs the whole chain for one chunk. finishBanks is called here only if beginBlock left it to do;
// a second call would filter and scale the banks twice.
void MetalResonator::processBlock (const float* input, float* output, float (*banks)[blockChunk], int count) noexcept
{
    float x[blockChunk];
    if (beginBlock (input, x, output, banks, count))
        finishBanks (x, output, banks, std::clamp (count, 0, blockChunk));
}

// Runs the dispersion into x and starts the combs on it. Returns true when the banks hold raw comb
// sums and finishBanks is still needed, false when output and banks are complete.
bool MetalResonator::beginBlock (const float* input, float* x, float* output, float (*banks)[blockChunk], int count) noexcept
{
    count = std::clamp (count, 0, blockChunk);
    float signal[blockChunk];
    if (beginDispersion (input, x, signal, count))
    {
        // One more than the chunk: slot 0 carries the loop output of the sample before it.
        float looped[blockChunk + 1];
        runDispersionRecursion (signal, looped, count);
        endDispersion (input, looped, x, count);
    }
    return beginCombs (x, output, banks, count);
}

// On true, signal holds the loop's reads after both allpasses, and the caller has to run
// runDispersionRecursion and then endDispersion before the next chunk. On false, x is already
// complete, either as a copy of the input or computed in order.
bool MetalResonator::beginDispersion (const float* input, float* x, float* signal, int count) noexcept
{
    count = std::clamp (count, 0, blockChunk);
    if (dispersionBuffer.empty() || controls.metalDispBypass)
    {
        std::copy (input, input + count, x);
        return false;
    }

    float delays[blockChunk];
    const float shortest = dispersionLoopDelays (delays, count);
    return continueDispersion (input, x, signal, count, delays, shortest);
}

// The same with delays worked out beforehand. The vibrato does not advance here, so
// dispersionLoopDelays must not run again for this chunk.
bool MetalResonator::beginDispersion (const float* input, float* x, float* signal, int count, const DelayJob& delays) noexcept
{
    count = std::clamp (count, 0, blockChunk);
    if (! runsDispersion())
    {
        std::copy (input, input + count, x);
        return false;
    }
    return continueDispersion (input, x, signal, count, delays.delays, delays.shortest);
}

bool MetalResonator::continueDispersion (const float* input, float* x, float* signal, int count,
                                         const float* delays, float shortest) noexcept
{
    // Reading a whole chunk before writing any of it is right only if no delay reaches into the
    // chunk itself. A shorter loop hears its own fresh samples and has to go one by one.
    if (takesDispersionInPasses (shortest, count))
    {
        readDispersionLoop (delays, signal, count);
        return true;
    }
    runDispersionInOrder (input, delays, x, count);
    return false;
}

void MetalResonator::endDispersion (const float* input, const float* looped, float* x, int count) noexcept
{
    writeDispersionLoop (input, looped, x, std::clamp (count, 0, blockChunk));
}

// Returns false when nothing is left to do: on bypass, and when a bank is shifted, in which case
// finishBanks has already run here. On true the caller owes the finishBanks call.
bool MetalResonator::beginCombs (const float* x, float* output, float (*banks)[blockChunk], int count) noexcept
{
    count = std::clamp (count, 0, blockChunk);

    // An unprepared resonator passes its input through.
    if (dispersionBuffer.empty() || controls.metalCombBypass)
    {
        std::copy (x, x + count, output);
        // Each bank holds its last output value across a bypass, so the bank signals do not jump
        // to zero.
        for (int b = 0; b < numBanks; ++b)
            std::fill (banks[b], banks[b] + count, bankOutput[b]);
        return false;
    }

    runCombBanks (x, banks, count);
    if (anyShift)
    {
        finishBanks (x, output, banks, count);
        return false;
    }
    return true;
}

namespace
{
// A local copy of a line's running state. The positions move in the copy alone, so each method
// that writes through a tap has to end with keepTap, or the next chunk would overwrite the same
// slots.
MetalResonator::Tap tapOf (LineView& line, std::int32_t mask, std::int32_t write, std::size_t filled) noexcept
{
    return { line.data(), static_cast<std::int32_t> (line.size()), mask, write, static_cast<std::int32_t> (filled) };
}

void keepTap (const MetalResonator::Tap& tap, std::int32_t& write, std::size_t& filled) noexcept
{
    write = tap.write;
    filled = static_cast<std::size_t> (tap.filled);
}


#if defined (__SSE2__) || defined (_M_X64)
// Lane k holds what the scalar code computes k samples after the run's start: every
// operation is the same IEEE single-precision one, so the lanes are bit-identical.
__m128 clampUnit4 (__m128 v) noexcept
{
    // The operand order matters: _mm_max_ps returns its second operand when one is NaN, so a NaN
    // becomes -1 here. With the operands swapped it would pass into the line.
    return _mm_min_ps (_mm_max_ps (v, _mm_set1_ps (-1.0f)), _mm_set1_ps (1.0f));
}

__m128 flushTiny4 (__m128 v) noexcept
{
    // Clears the sign bit to compare magnitudes. Values under the threshold become zero, so a
    // decaying tail ends in silence instead of lingering in very slow denormal numbers.
    const __m128 magnitude = _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    return _mm_andnot_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (1.0e-15f)), v);
}

// Four interpolated reads of a line at four consecutive write positions, each masked
// to silence where its slot was not yet written, exactly as the scalar read.
__m128 readLine4 (const MetalResonator::Tap& tap, int ahead, __m128 delays) noexcept
{
    const __m128i steps = _mm_setr_epi32 (0, 1, 2, 3);
    const __m128i mask = _mm_set1_epi32 (tap.mask);
    const __m128i writes = _mm_and_si128 (_mm_add_epi32 (_mm_set1_epi32 (tap.write + ahead), steps), mask);
    const __m128i filled = _mm_add_epi32 (_mm_set1_epi32 (tap.filled + ahead), steps);

    // Adding the size keeps the position positive, so truncating it rounds down. With write 10,
    // size 128 and delay 3.25 it is 134.75: slots 6 and 7 with fraction 0.75, that is 6.75, just
    // 3.25 behind the write slot.
    const __m128 position = _mm_sub_ps (_mm_cvtepi32_ps (_mm_add_epi32 (writes, _mm_set1_epi32 (tap.size))), delays);
    const __m128i whole = _mm_cvttps_epi32 (position);
    const __m128 fraction = _mm_sub_ps (position, _mm_cvtepi32_ps (whole));
    const __m128i i = _mm_and_si128 (whole, mask);
    const __m128i j = _mm_and_si128 (_mm_add_epi32 (i, _mm_set1_epi32 (1)), mask);

    alignas (16) std::int32_t is[4], js[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (is), i);
    _mm_store_si128 (reinterpret_cast<__m128i*> (js), j);
    const float* line = tap.line;
    __m128 a = _mm_setr_ps (line[is[0]], line[is[1]], line[is[2]], line[is[3]]);
    __m128 b = _mm_setr_ps (line[js[0]], line[js[1]], line[js[2]], line[js[3]]);
    // A slot holds a sample once its index is below the count filled at that sample;
    // the index is always below the size, so the count needs no cap.
    a = _mm_and_ps (a, _mm_castsi128_ps (_mm_cmplt_epi32 (i, filled)));
    b = _mm_and_ps (b, _mm_castsi128_ps (_mm_cmplt_epi32 (j, filled)));
    return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction));
}
#endif
} // namespace

// Runs the dispersion alone. The delays are computed once and shared by both routes, because
// computing them also advances the vibrato.
void MetalResonator::processDispersionBlock (const float* input, float* output, int count) noexcept
{
    float delays[blockChunk];
    if (takesDispersionInPasses (dispersionLoopDelays (delays, count), count))
        runDispersionInPasses (input, delays, output, count);
    else
        runDispersionInOrder (input, delays, output, count);
}

// Fills in the loop delay for each sample and returns the shortest, which decides between the two
// routes. The vibrato glides between random targets, and its state is advanced here, so this may
// run just once per chunk.
float MetalResonator::dispersionLoopDelays (float* delays, int count) noexcept
{
    const bool vibrato = vibratoOn;
    const float increment = vibratoIncrement;
    const float depth = controls.metalVibratoDepth;
    const float loopSamples = dispersionDelaySamples;
    const float longestLoop = static_cast<float> (dispersionMask - 1);
    float phase = vibratoPhase, lfoPrevious = vibratoPrevious, lfoNext = vibratoNext;
    std::uint32_t seed = vibratoSeed;
    float shortest = longestLoop;

    for (int n = 0; n < count; ++n)
    {
        float lfo = 0.0f;
        if (vibrato)
        {
            phase += increment;
            while (phase >= 1.0f)
            {
                phase -= 1.0f;
                lfoPrevious = lfoNext;
                // A new target each time the phase wraps. The generator relies on unsigned
                // overflow, and the top 24 bits, which a float holds exactly, map to the range -1
                // (for 0) to 1 (for 16777215).
                seed = seed * 1664525u + 1013904223u;
                lfoNext = static_cast<float> (seed >> 8) / 8388607.5f - 1.0f;
            }
            const float p = phase;
            // A smoothstep from the old target to the new one: halfway at phase 0.5 and flat at
            // both ends, so the delay has no kink where one target hands over to the next.
            lfo = lfoPrevious + (lfoNext - lfoPrevious) * (3.0f - 2.0f * p) * p * p;
        }

        // With a loop of 200 samples and depth 0.5, the delay moves between 100 and 300. At full
        // depth it can fall to zero, which the lower bound catches.
        delays[n] = clampSafe ((lfo * depth + 1.0f) * loopSamples, minimumReadDelay, longestLoop);
        shortest = delays[n] < shortest ? delays[n] : shortest;
    }

    vibratoPhase = phase;
    vibratoPrevious = lfoPrevious;
    vibratoNext = lfoNext;
    vibratoSeed = seed;
    return shortest;
}

// The sample-by-sample form, valid for any delay: loop read, allpasses, DC blocker, phase
// distortion, then the write back into the loop. The pass form has to give the same result, so a
// change to the arithmetic here belongs there too.
void MetalResonator::runDispersionInOrder (const float* input, const float* delays, float* output, int count) noexcept
{
    // The state lives in locals over the run: every store into a line could
    // otherwise overwrite any member, and each would be reloaded on every sample.
    Tap loop = tapOf (dispersionBuffer, dispersionMask, dispersionWrite, dispersionFilled);
    Tap tapA = tapOf (allpassBufferA, allpassMaskA, allpassWriteA, allpassFilledA);
    Tap tapB = tapOf (allpassBufferB, allpassMaskB, allpassWriteB, allpassFilledB);
    Tap tapPhase = tapOf (phaseBuffer, phaseMask, phaseWrite, phaseFilled);

    const bool allpassOnA = allpassDelayA >= 0.5f;
    const bool allpassOnB = allpassDelayB >= 0.5f;
    const float delayA = allpassDelayA > minimumReadDelay ? allpassDelayA : minimumReadDelay;
    const float delayB = allpassDelayB > minimumReadDelay ? allpassDelayB : minimumReadDelay;
    const float g1 = controls.metalAllpass1;
    const float g2 = controls.metalAllpass2;
    const float dcPole = dcCoefficient;
    float dcIn = dcInput, dcOut = dcOutput;
    const bool phaseOn = phaseDistortionOn;
    const float phaseSamples = phaseDistortionSamples;
    const float feedback = feedbackGain;
    const float mix = controls.metalDispMix;
    float last = previousOutput;

    // One gain feeds forward negatively and back positively, so all frequencies pass at the same
    // level and only their timing is smeared. The line stores g * y + d, not the input.
    const auto allpass = [] (Tap& tap, float delay, float g, float d) noexcept
    {
        const float r = readLine (tap.line, tap.size, tap.mask, tap.write, tap.filled, delay);
        const float y = r - g * d;
        tap.line[tap.write] = flushTiny (g * y + d);
        tap.write = (tap.write + 1) & tap.mask;
        tap.filled += tap.filled < tap.size ? 1 : 0;
        return y;
    };

    for (int n = 0; n < count; ++n)
    {
        const float x0 = input[n];
        float d = readLine (loop.line, loop.size, loop.mask, loop.write, loop.filled, delays[n]);

        if (allpassOnA)
            d = allpass (tapA, delayA, g1, d);
        if (allpassOnB)
            d = allpass (tapB, delayB, g2, d);

        // Blocks DC by passing on differences and leaking the rest away; without it an offset
        // would build up inside the feedback loop.
        float y = flushTiny ((dcOut + d - dcIn) * dcPole);
        dcIn = d;
        dcOut = y;

        if (phaseOn)
        {
            // Stored before it is read, so a delay of zero gives back the present sample. The
            // louder the sample, the further back the read goes: at magnitude 0.5 with a reach of
            // 44.1 samples it is 22.05 samples.
            tapPhase.line[tapPhase.write] = y;
            tapPhase.filled += tapPhase.filled < tapPhase.size ? 1 : 0;
            const float magnitude = y < 0.0f ? -y : y;
            const float delay = (magnitude < 1.0f ? magnitude : 1.0f) * phaseSamples;
            y = readLine (tapPhase.line, tapPhase.size, tapPhase.mask, tapPhase.write, tapPhase.filled, delay);
            tapPhase.write = (tapPhase.write + 1) & tapPhase.mask;
        }

        // The feedback comes from the previous sample's output, as last is renewed only below.
        // That fixed extra sample is what lets the pass form shift the whole step by one slot in
        // looped. The clamp bounds what the loop can store.
        loop.line[loop.write] = flushTiny (clampSafe (last * feedback + x0, -1.0f, 1.0f));
        loop.write = (loop.write + 1) & loop.mask;
        loop.filled += loop.filled < loop.size ? 1 : 0;
        last = clampSafe (y, -1.0f, 1.0f);

        output[n] = flushTiny (x0 + (last - x0) * mix);
    }

    keepTap (loop, dispersionWrite, dispersionFilled);
    keepTap (tapA, allpassWriteA, allpassFilledA);
    keepTap (tapB, allpassWriteB, allpassFilledB);
    keepTap (tapPhase, phaseWrite, phaseFilled);
    dcInput = dcIn;
    dcOutput = dcOut;
    previousOutput = last;
}

// Runs one allpass over the chunk in place, with the arithmetic of the lambda in
// runDispersionInOrder.
void MetalResonator::runAllpass (Tap& tap, float delay, float g, float* signal, int count) noexcept
{
    int n = 0;

   #if defined (__SSE2__) || defined (_M_X64)
    // From five samples of delay on, four consecutive samples read only slots written
    // before the first of them.
    if (delay >= 5.0f)
    {
        // At a delay of exactly five, the last of the four lanes reads the two slots just before
        // the group's first write, both already stored.
        const __m128 delays = _mm_set1_ps (delay);
        const __m128 gain = _mm_set1_ps (g);
        // A group must not straddle the end of the line. If the write position is not a multiple
        // of four there, the loop stops and the rest of the chunk goes through one by one.
        while (n + 4 <= count && tap.write <= tap.mask - 3)
        {
            const __m128 d = _mm_loadu_ps (signal + n);
            const __m128 y = _mm_sub_ps (readLine4 (tap, 0, delays), _mm_mul_ps (gain, d));
            _mm_storeu_ps (tap.line + tap.write, flushTiny4 (_mm_add_ps (_mm_mul_ps (gain, y), d)));
            _mm_storeu_ps (signal + n, y);
            tap.write = (tap.write + 4) & tap.mask;
            tap.filled = std::min (tap.filled + 4, tap.size);
            n += 4;
        }
    }
   #endif

    for (; n < count; ++n)
    {
        const float d = signal[n];
        const float r = readLine (tap.line, tap.size, tap.mask, tap.write, tap.filled, delay);
        const float y = r - g * d;
        tap.line[tap.write] = flushTiny (g * y + d);
        tap.write = (tap.write + 1) & tap.mask;
        tap.filled += tap.filled < tap.size ? 1 : 0;
        signal[n] = y;
    }
}

// Splits the work so that the reads and the writes can go four at a time, leaving just the true
// sample-to-sample recursion scalar. The caller must have checked that no delay reaches into this
// chunk.
void MetalResonator::runDispersionInPasses (const float* input, const float* delays, float* output, int count) noexcept
{
    float signal[blockChunk];
    float looped[blockChunk + 1];
    readDispersionLoop (delays, signal, count);
    runDispersionRecursion (signal, looped, count);
    writeDispersionLoop (input, looped, output, count);
}

// Does not move the loop's write position; writeDispersionLoop does that. The allpasses do advance
// here, so the method runs once per chunk.
void MetalResonator::readDispersionLoop (const float* delays, float* signal, int count) noexcept
{
    // The loop's reads, all from before this run.
    const Tap loop = tapOf (dispersionBuffer, dispersionMask, dispersionWrite, dispersionFilled);
    int n = 0;
   #if defined (__SSE2__) || defined (_M_X64)
    for (; n + 4 <= count; n += 4)
        _mm_storeu_ps (signal + n, readLine4 (loop, n, _mm_loadu_ps (delays + n)));
   #endif
    // The tap stands still, so the position and fill count of sample n are formed by adding n, as
    // if the samples before it had already been written.
    for (; n < count; ++n)
        signal[n] = readLine (loop.line, loop.size, loop.mask, (loop.write + n) & loop.mask, loop.filled + n, delays[n]);

    // The second allpass takes the output of the first, as in the sample-by-sample form. Below
    // half a sample an allpass is left out, and its line does not advance.
    if (allpassDelayA >= 0.5f)
    {
        Tap tap = tapOf (allpassBufferA, allpassMaskA, allpassWriteA, allpassFilledA);
        runAllpass (tap, allpassDelayA > minimumReadDelay ? allpassDelayA : minimumReadDelay, controls.metalAllpass1, signal, count);
        keepTap (tap, allpassWriteA, allpassFilledA);
    }

    if (allpassDelayB >= 0.5f)
    {
        Tap tap = tapOf (allpassBufferB, allpassMaskB, allpassWriteB, allpassFilledB);
        runAllpass (tap, allpassDelayB > minimumReadDelay ? allpassDelayB : minimumReadDelay, controls.metalAllpass2, signal, count);
        keepTap (tap, allpassWriteB, allpassFilledB);
    }
}

// Fills looped[1] to looped[count], each the clamped loop output after one sample, with slot 0 the
// output left by the last chunk. So looped[n] is what sample n feeds back and looped[n + 1] what
// it is heard as.
void MetalResonator::runDispersionRecursion (const float* signal, float* looped, int count) noexcept
{
    looped[0] = previousOutput;
    const float dcPole = dcCoefficient;
    float dcIn = dcInput, dcOut = dcOutput;
    if (phaseDistortionOn)
    {
        Tap tap = tapOf (phaseBuffer, phaseMask, phaseWrite, phaseFilled);
        const float phaseSamples = phaseDistortionSamples;
        for (int i = 0; i < count; ++i)
        {
            const float d = signal[i];
            const float y = flushTiny ((dcOut + d - dcIn) * dcPole);
            dcIn = d;
            dcOut = y;
            looped[i + 1] = clampSafe (distortPhase (tap, phaseSamples, y), -1.0f, 1.0f);
        }
        keepTap (tap, phaseWrite, phaseFilled);
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float d = signal[i];
            const float y = flushTiny ((dcOut + d - dcIn) * dcPole);
            dcIn = d;
            dcOut = y;
            looped[i + 1] = clampSafe (y, -1.0f, 1.0f);
        }
    }
    dcInput = dcIn;
    dcOutput = dcOut;
}

// Last of the three passes. It writes input plus feedback into the loop and mixes the output, then
// stores the positions and the last output for the next chunk.
void MetalResonator::writeDispersionLoop (const float* input, const float* looped, float* output, int count) noexcept
{
    Tap loop = tapOf (dispersionBuffer, dispersionMask, dispersionWrite, dispersionFilled);
    const float feedback = feedbackGain;
    const float mix = controls.metalDispMix;
    int n = 0;
   #if defined (__SSE2__) || defined (_M_X64)
    {
        const __m128 gain = _mm_set1_ps (feedback);
        const __m128 wet = _mm_set1_ps (mix);
        while (n + 4 <= count && loop.write <= loop.mask - 3)
        {
            const __m128 x0 = _mm_loadu_ps (input + n);
            const __m128 written = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (looped + n), gain), x0);
            _mm_storeu_ps (loop.line + loop.write, flushTiny4 (clampUnit4 (written)));
            // The same array one slot on: the wet signal is the output of this sample, while the
            // feedback above used that of the one before.
            const __m128 after = _mm_loadu_ps (looped + n + 1);
            _mm_storeu_ps (output + n, flushTiny4 (_mm_add_ps (x0, _mm_mul_ps (_mm_sub_ps (after, x0), wet))));
            loop.write = (loop.write + 4) & loop.mask;
            n += 4;
        }
    }
   #endif
    for (; n < count; ++n)
    {
        const float x0 = input[n];
        loop.line[loop.write] = flushTiny (clampSafe (looped[n] * feedback + x0, -1.0f, 1.0f));
        loop.write = (loop.write + 1) & loop.mask;
        output[n] = flushTiny (x0 + (looped[n + 1] - x0) * mix);
    }
    // The fill count is raised once for the whole chunk, as nothing in this pass reads the loop.
    loop.filled = std::min (loop.filled + count, loop.size);

    keepTap (loop, dispersionWrite, dispersionFilled);
    previousOutput = looped[count];

    prefetchChunkForWriting (dispersionBuffer.data(), dispersionMask, dispersionWrite);
    // Vibrato is left out of this guess at the next read position; a wrong guess costs time but
    // changes no sample.
    prefetchChunk (dispersionBuffer.data(), dispersionMask, dispersionWrite - static_cast<std::int32_t> (dispersionDelaySamples));
    if (allpassDelayA >= 0.5f)
        prefetchChunkForWriting (allpassBufferA.data(), allpassMaskA, allpassWriteA);
    if (allpassDelayB >= 0.5f)
        prefetchChunkForWriting (allpassBufferB.data(), allpassMaskB, allpassWriteB);
}

// Moves all partials of a bank by the same number of hertz. Two allpass chains make copies of the
// signal that differ in phase, and these are combined with a rotating cosine and sine. Runs in
// place and keeps chain states and angle per bank.
void MetalResonator::shiftBank (int b, float* signal, int count) noexcept
{
    // Coefficients of the in-phase and quadrature allpass chains.
    static constexpr float chainI[shifterStages] { 0.0417f, 0.131f, 0.338f, 0.73f };
    static constexpr float chainQ[shifterStages] { 0.071f, 0.236f, 0.527f, 0.86f };

    // The states live in locals over the run: the stores into signal could otherwise
    // overwrite them, and each would be reloaded on every sample.
    float zi[shifterStages], zq[shifterStages];
    for (int k = 0; k < shifterStages; ++k)
    {
        zi[k] = shiftStatesI[k][b];
        zq[k] = shiftStatesQ[k][b];
    }
    float c = shiftCos[b], s = shiftSin[b];
    const float stepCos = shiftStepCos[b], stepSin = shiftStepSin[b];
    std::int32_t counter = shiftRenormCounter[b];

    for (int n = 0; n < count; ++n)
    {
        float xi = signal[n];
        float xq = signal[n];
        for (int k = 0; k < shifterStages; ++k)
        {
            const float yi = zi[k] - chainI[k] * xi;
            zi[k] = flushTiny (chainI[k] * yi + xi);
            xi = yi;

            const float yq = zq[k] - chainQ[k] * xq;
            zq[k] = flushTiny (chainQ[k] * yq + xq);
            xq = yq;
        }

        // The difference of the two products cancels one sideband as far as the chains are a
        // quarter turn apart; a plain product with the cosine would keep both.
        signal[n] = xi * c - xq * s;

        // Turns the vector by one step with four products instead of calling sine and cosine per
        // sample. The old cosine has to be kept, since the sine's update needs it as well.
        const float previousCos = c;
        c = previousCos * stepCos - s * stepSin;
        s = s * stepCos + previousCos * stepSin;

        // Only the low eight bits matter, so the counter wraps instead of overflowing.
        counter = (counter + 1) & 0xFF;
        if (counter == 0)
        {
            // Rounding slowly changes the vector's length and with it the bank's level, so every
            // 256 samples it is scaled back to one.
            const float length = std::sqrt (c * c + s * s);
            if (length > 0.0f)
            {
                c /= length;
                s /= length;
            }
        }
    }

    for (int k = 0; k < shifterStages; ++k)
    {
        shiftStatesI[k][b] = zi[k];
        shiftStatesQ[k][b] = zq[k];
    }
    shiftCos[b] = c;
    shiftSin[b] = s;
    shiftRenormCounter[b] = counter;
}

// Needs a line that already holds at least delay samples, as the history is read back from it. The
// line is still written at each step, so the next chunk can take up from memory. Returns the new
// write position.
template <int delay>
std::int32_t MetalResonator::runShortComb (float* line, std::int32_t mask, std::int32_t write, float fraction,
                                           float trim, const float* x, float* sum, int count) noexcept
{
    // A comb this short waits on its own output of a few samples ago; keeping those
    // outputs in registers takes the trip through memory out of that wait.
    constexpr auto length = static_cast<std::size_t> (delay);
    std::array<float, length> history;
    for (std::size_t k = 0; k < length; ++k)
        history[k] = line[(write - 1 - static_cast<std::int32_t> (k)) & mask];

    for (int n = 0; n < count; ++n)
    {
        // With a delay of 3, history[2] is the sample three steps ago and history[1] its newer
        // neighbour, the same two slots the step in runComb reads.
        const float a = history[length - 1];
        const float o = a + (history[length - 2] - a) * fraction;
        const float v = flushTiny (clampSafe (trim * o + x[n], -1.0f, 1.0f));
        line[write] = v;
        write = (write + 1) & mask;
        sum[n] += o;
        for (std::size_t k = length - 1; k > 0; --k)
            history[k] = history[k - 1];
        history[0] = v;
    }
    return write;
}

// Feeds x through one comb and adds its output to sum, which the caller has to clear first. It
// goes from filling the line to the widest groups the delay allows, then to single samples; all of
// these write the same values.
void MetalResonator::runComb (Comb& comb, float trim, const float* x, float* sum, int count) noexcept
{
    float* const line = comb.buffer.data();
    const std::size_t size = comb.buffer.size();
    const std::int32_t mask = comb.mask;
    const std::int32_t delayWhole = comb.delayWhole;
    const float fraction = comb.fraction;
    std::int32_t write = comb.writeIndex;
    std::size_t filled = comb.filled;
    int i = 0;

    const auto path = activeSimdPath();

    // Until the line holds a whole delay the comb echoes silence.
   #if defined (__SSE2__) || defined (_M_X64)
    if (path >= SimdPath::sse2)
    {
        const __m128 silence = _mm_setzero_ps();
        const __m128 g = _mm_set1_ps (trim);
        while (i + 4 <= count && filled + 4 <= static_cast<std::size_t> (delayWhole) && write <= mask - 3)
        {
            const __m128 v = _mm_add_ps (_mm_mul_ps (g, silence), _mm_loadu_ps (x + i));
            _mm_storeu_ps (line + write, flushTiny4 (clampUnit4 (v)));
            _mm_storeu_ps (sum + i, _mm_add_ps (_mm_loadu_ps (sum + i), silence));
            write = (write + 4) & mask;
            filled += 4;
            i += 4;
        }
    }
   #endif
    for (; i < count && filled < static_cast<std::size_t> (delayWhole); ++i)
    {
        const float o = 0.0f;
        line[write] = flushTiny (clampSafe (trim * o + x[i], -1.0f, 1.0f));
        write = (write + 1) & mask;
        ++filled;
        sum[i] += o;
    }
    // Counts the samples that the code below is about to write, so the steps need not keep the
    // count themselves. From here on the line holds a whole delay.
    filled = std::min (size, filled + static_cast<std::size_t> (count - i));

    const auto step = [&] (int n) noexcept
    {
        const std::int32_t r = (write - delayWhole) & mask;
        const float a = line[r];
        const float o = a + (line[(r + 1) & mask] - a) * fraction;
        line[write] = flushTiny (clampSafe (trim * o + x[n], -1.0f, 1.0f));
        write = (write + 1) & mask;
        sum[n] += o;
    };

   #if defined (__SSE2__) || defined (_M_X64)
    // A delay of five samples or more means four consecutive outputs read only slots
    // written before the first of them, so four samples go through at once, each lane
    // with exactly the arithmetic of one scalar step. Groups that would run across the
    // end of the line take the scalar step.
    if (delayWhole > 4 && path >= SimdPath::sse2)
    {
        const __m128 f = _mm_set1_ps (fraction);
        const __m128 g = _mm_set1_ps (trim);
        // Eight at once needs a delay of at least nine, for the reason that four need five: the
        // last lane also reads the slot after its own.
        const bool eightAtOnce = path >= SimdPath::avx2 && delayWhole > 8;

        while (i + 4 <= count)
        {
            if (eightAtOnce && i + 8 <= count)
            {
                Avx2::CombLine l { line, mask, write, delayWhole, fraction, trim };
                // Returns how many samples it took. If that is none, the code below still moves on
                // by a group or a step, so the loop cannot stall.
                i += Avx2::combGroups (l, x + i, sum + i, count - i);
                write = l.write;
                if (i + 4 > count)
                    break;
            }

            const std::int32_t r = (write - delayWhole) & mask;
            // Four slots are written from write on, but five are read from r on, because of the
            // newer neighbour; hence the two different bounds.
            if (write > mask - 3 || r > mask - 4)
            {
                step (i++);
                continue;
            }

            const __m128 a = _mm_loadu_ps (line + r);
            const __m128 o = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (line + r + 1), a), f));
            const __m128 v = _mm_add_ps (_mm_mul_ps (g, o), _mm_loadu_ps (x + i));
            _mm_storeu_ps (line + write, flushTiny4 (clampUnit4 (v)));
            _mm_storeu_ps (sum + i, _mm_add_ps (_mm_loadu_ps (sum + i), o));
            write = (write + 4) & mask;
            i += 4;
        }
    }
   #endif

    // Delays of three and four are too short for groups of four and take the register version.
    // Others arrive here with a rest of fewer than four samples, with a delay of two, or without
    // SIMD.
    if (delayWhole == 3 && i < count)
        write = runShortComb<3> (line, mask, write, fraction, trim, x + i, sum + i, count - i);
    else if (delayWhole == 4 && i < count)
        write = runShortComb<4> (line, mask, write, fraction, trim, x + i, sum + i, count - i);
    else
        for (; i < count; ++i)
            step (i);

    comb.writeIndex = write;
    comb.filled = filled;
}

#if defined (__SSE2__) || defined (_M_X64)
// Runs the four combs of a bank side by side and stores their sum in bank. Returns false before it
// has changed any comb, so the caller can still run them one by one.
bool MetalResonator::runBankTogether (int b, const float* x, float* bank, int count) noexcept
{
    using Line = Avx2::CombLine;
    static_assert (combsPerBank == 4);
    const auto path = activeSimdPath();
    if (path < SimdPath::sse2)
        return false;

    Line lines[combsPerBank];
    std::int32_t shortest = std::numeric_limits<std::int32_t>::max();
    for (int c = 0; c < combsPerBank; ++c)
    {
        const auto k = (std::size_t) (b * combsPerBank + c);
        auto& comb = combs[k];
        // A comb still filling echoes silence for part of the run: it goes on its own.
        if (comb.filled < static_cast<std::size_t> (comb.delayWhole))
            return false;
        lines[c] = { comb.buffer.data(), comb.mask, comb.writeIndex, comb.delayWhole,
                     comb.fraction, controls.metalCombFeedbackTrim[k] };
        shortest = std::min (shortest, comb.delayWhole);
    }

    // Combs of long delays never wait on themselves and run faster one by one, unless
    // eight samples go at once: then the bank's sum stays in a register.
    if (shortest >= 32 && path < SimdPath::avx2)
        return false;

    const auto step = [x] (Line& l, int n) noexcept
    {
        const std::int32_t r = (l.write - l.delayWhole) & l.mask;
        const float a = l.data[r];
        const float o = a + (l.data[(r + 1) & l.mask] - a) * l.fraction;
        l.data[l.write] = flushTiny (clampSafe (l.trim * o + x[n], -1.0f, 1.0f));
        l.write = (l.write + 1) & l.mask;
        return o;
    };

    // The four combs take each group of four samples in turn: a comb of a short delay
    // waits on its own recent output, and running the others between its steps fills
    // that wait. Each comb's arithmetic is that of runComb, and the bank's sum adds the
    // combs in their order to zero, so the result is the same.
    const auto group = [&step] (Line& l, int i, __m128 input, __m128 sum) noexcept
    {
        const std::int32_t r = (l.write - l.delayWhole) & l.mask;
        // The same bounds as in runComb, tested per comb, since each has its own position and
        // delay. A comb that fails takes four single steps while the others keep their groups.
        if (l.delayWhole > 4 && l.write <= l.mask - 3 && r <= l.mask - 4)
        {
            const __m128 a = _mm_loadu_ps (l.data + r);
            const __m128 o = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (l.data + r + 1), a), _mm_set1_ps (l.fraction)));
            const __m128 v = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (l.trim), o), input);
            _mm_storeu_ps (l.data + l.write, flushTiny4 (clampUnit4 (v)));
            l.write = (l.write + 4) & l.mask;
            return _mm_add_ps (sum, o);
        }
        const float o0 = step (l, i);
        const float o1 = step (l, i + 1);
        const float o2 = step (l, i + 2);
        const float o3 = step (l, i + 3);
        return _mm_add_ps (sum, _mm_setr_ps (o0, o1, o2, o3));
    };

    // Takes as many samples as it can from the start and moves the positions in lines; the loops
    // below finish whatever remains.
    int i = path >= SimdPath::avx2 ? Avx2::bankGroups (lines, x, bank, count) : 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 input = _mm_loadu_ps (x + i);
        __m128 sum = group (lines[0], i, input, _mm_setzero_ps());
        sum = group (lines[1], i, input, sum);
        sum = group (lines[2], i, input, sum);
        sum = group (lines[3], i, input, sum);
        _mm_storeu_ps (bank + i, sum);
    }

    for (; i < count; ++i)
    {
        float sum = 0.0f;
        for (auto& l : lines)
            sum += step (l, i);
        bank[i] = sum;
    }

    for (int c = 0; c < combsPerBank; ++c)
    {
        auto& comb = combs[(std::size_t) (b * combsPerBank + c)];
        comb.writeIndex = lines[c].write;
        comb.filled = std::min (comb.buffer.size(), comb.filled + static_cast<std::size_t> (count));
    }
    return true;
}
#endif

// Fills banks with the raw comb sums, before high-pass, shift and level. The short banks are tried
// together first; each remaining bank then goes as a group of four or comb by comb.
void MetalResonator::runCombBanks (const float* x, float (*banks)[blockChunk], int count) noexcept
{
    // Each comb runs over the whole chunk on its own; the combs only read the
    // dispersion's output, so the order across combs does not matter, while each
    // bank's sum keeps the per-sample order of its combs.
    const int shortDone = runShortBanks (x, banks, count);
    for (int b = 0; b < numBanks; ++b)
    {
        float* bank = banks[b];
        // The combs of a silent bank do not run at all: their lines and positions stand still
        // until the bank is audible again.
        if (! bankAudible[b])
        {
            std::fill (bank, bank + count, 0.0f);
            if (count > 0)
                bankOutput[b] = 0.0f;
            continue;
        }

        // This bank's sums are already in place, so it must not reach the clearing below.
        if ((shortDone & (1 << b)) != 0)
        {
            prefetchBank (b);
            continue;
        }
        // Cleared for runComb, which adds to the bank, unlike runBankTogether, which overwrites
        // it.
        std::fill (bank, bank + count, 0.0f);

       #if defined (__SSE2__) || defined (_M_X64)
        if (! runBankTogether (b, x, bank, count))
       #endif
        {
            for (int c = 0; c < combsPerBank; ++c)
            {
                const auto k = (std::size_t) (b * combsPerBank + c);
                runComb (combs[k], controls.metalCombFeedbackTrim[k], x, bank, count);
            }
        }

        prefetchBank (b);
    }
}

// Called after the bank's positions have been stored, since they tell which slots the next chunk
// writes and reads.
void MetalResonator::prefetchBank (int b) const noexcept
{
    for (int c = 0; c < combsPerBank; ++c)
    {
        const auto& comb = combs[(std::size_t) (b * combsPerBank + c)];
        prefetchChunkForWriting (comb.buffer.data(), comb.mask, comb.writeIndex);
        prefetchChunk (comb.buffer.data(), comb.mask, comb.writeIndex - comb.delayWhole);
    }
}

// Returns a bit for each bank it completed: 5 means banks 0 and 2. Zero means that none was taken
// and runCombBanks has to do them all.
int MetalResonator::runShortBanks (const float* x, float (*banks)[blockChunk], int count) noexcept
{
    static_assert (combsPerBank == 4 && numBanks <= 3);
    if (activeSimdPath() < SimdPath::avx2 || count <= 0)
        return 0;

    // The audible banks whose combs are all full and of at most eight samples go
    // through together; the others, as before, bank by bank.
    Avx2::CombLine lines[numCombs];
    float* sums[numBanks];
    int taken = 0, numTaken = 0;
    for (int b = 0; b < numBanks; ++b)
    {
        if (! bankAudible[b])
            continue;
        bool takes = true;
        for (int c = 0; c < combsPerBank && takes; ++c)
        {
            const auto& comb = combs[(std::size_t) (b * combsPerBank + c)];
            // Up to eight samples are just the delays for which runComb cannot take eight at a
            // time.
            takes = comb.filled >= static_cast<std::size_t> (comb.delayWhole) && comb.delayWhole <= 8;
        }
        if (! takes)
            continue;
        for (int c = 0; c < combsPerBank; ++c)
        {
            const auto k = (std::size_t) (b * combsPerBank + c);
            auto& comb = combs[k];
            lines[numTaken * combsPerBank + c] = { comb.buffer.data(), comb.mask, comb.writeIndex, comb.delayWhole,
                                                   comb.fraction, controls.metalCombFeedbackTrim[k] };
        }
        sums[numTaken++] = banks[b];
        taken |= 1 << b;
    }

    // Anything but the full count is treated as not taken. The positions moved in the local lines
    // are dropped, so the combs start the chunk from where they were.
    if (numTaken == 0 || Avx2::shortBanksRun (lines, numTaken, x, sums, count) != count)
        return 0;

    int t = 0;
    for (int b = 0; b < numBanks; ++b)
    {
        if ((taken & (1 << b)) == 0)
            continue;
        for (int c = 0; c < combsPerBank; ++c)
        {
            auto& comb = combs[(std::size_t) (b * combsPerBank + c)];
            comb.writeIndex = lines[t * combsPerBank + c].write;
            comb.filled = std::min (comb.buffer.size(), comb.filled + static_cast<std::size_t> (count));
        }
        ++t;
    }
    return taken;
}

// Turns the raw comb sums into the finished banks and the output. The order is high-pass, shift,
// level, sum, DC blocker, mix, and both branches have to keep to it, or switching a shift on would
// alter the sound of the other banks.
void MetalResonator::finishBanks (const float* x, float* output, float (*banks)[blockChunk], int count) noexcept
{
    const float mix = controls.metalCombMix;
    float dcOut = combDcOutput, sumPrevious = combSumPrevious;

    if (! anyShift)
    {
        // Without a shifter the three high-passes, the levels and the DC blocker go
        // through in one pass: four short recursions the processor can overlap.
        const bool audible0 = bankAudible[0], audible1 = bankAudible[1], audible2 = bankAudible[2];
        float in0 = bankHighpass[0].previousInput, out0 = bankHighpass[0].previousOutput;
        float in1 = bankHighpass[1].previousInput, out1 = bankHighpass[1].previousOutput;
        float in2 = bankHighpass[2].previousInput, out2 = bankHighpass[2].previousOutput;
        const float c0 = bankHighpass[0].coefficient, c1 = bankHighpass[1].coefficient, c2 = bankHighpass[2].coefficient;
        const float level0 = controls.metalBankLevel[0], level1 = controls.metalBankLevel[1], level2 = controls.metalBankLevel[2];
        float* const bank0 = banks[0];
        float* const bank1 = banks[1];
        float* const bank2 = banks[2];

        for (int i = 0; i < count; ++i)
        {
            float s = 0.0f;
            if (audible0)
            {
                const float sum = bank0[i];
                out0 = flushTiny ((out0 + sum - in0) * c0);
                in0 = sum;
                bank0[i] = level0 * out0;
                s += bank0[i];
            }
            if (audible1)
            {
                const float sum = bank1[i];
                out1 = flushTiny ((out1 + sum - in1) * c1);
                in1 = sum;
                bank1[i] = level1 * out1;
                s += bank1[i];
            }
            if (audible2)
            {
                const float sum = bank2[i];
                out2 = flushTiny ((out2 + sum - in2) * c2);
                in2 = sum;
                bank2[i] = level2 * out2;
                s += bank2[i];
            }

            // Passes on changes of the sum and lets a constant level fade: a step from 0 to 1
            // gives 1, 0.995, 0.990 and so on.
            dcOut = flushTiny (0.995f * dcOut + (s - sumPrevious));
            sumPrevious = s;
            output[i] = flushTiny (x[i] + (dcOut - x[i]) * mix);
        }

        bankHighpass[0].previousInput = in0;
        bankHighpass[0].previousOutput = out0;
        bankHighpass[1].previousInput = in1;
        bankHighpass[1].previousOutput = out1;
        bankHighpass[2].previousInput = in2;
        bankHighpass[2].previousOutput = out2;
    }
    else
    {
        // The shifter takes a bank's whole run at once, so here each bank is finished by itself
        // and the sum has to wait for a second loop.
        for (int b = 0; b < numBanks; ++b)
        {
            if (! bankAudible[b])
                continue;

            float* bank = banks[b];
            auto& hp = bankHighpass[(std::size_t) b];
            float lastInput = hp.previousInput, lastOutput = hp.previousOutput;
            const float coefficient = hp.coefficient;
            for (int i = 0; i < count; ++i)
            {
                const float sum = bank[i];
                const float h = flushTiny ((lastOutput + sum - lastInput) * coefficient);
                lastInput = sum;
                lastOutput = h;
                bank[i] = h;
            }
            hp.previousInput = lastInput;
            hp.previousOutput = lastOutput;

            if (shiftMask[b] != 0)
                shiftBank (b, bank, count);

            const float level = controls.metalBankLevel[(std::size_t) b];
            for (int i = 0; i < count; ++i)
                bank[i] = level * bank[i];
        }

        for (int i = 0; i < count; ++i)
        {
            float s = 0.0f;
            for (int b = 0; b < numBanks; ++b)
                if (bankAudible[b])
                    s += banks[b][i];

            dcOut = flushTiny (0.995f * dcOut + (s - sumPrevious));
            sumPrevious = s;
            output[i] = flushTiny (x[i] + (dcOut - x[i]) * mix);
        }
    }

    combDcOutput = dcOut;
    combSumPrevious = sumPrevious;

    // The last value of each bank is what beginCombs holds during a bypass. An empty chunk has no
    // last sample, so the index is guarded.
    if (count > 0)
        for (int b = 0; b < numBanks; ++b)
            if (bankAudible[b])
                bankOutput[b] = banks[b][count - 1];
}

} // namespace DSP
