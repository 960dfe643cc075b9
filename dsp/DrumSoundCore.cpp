#include "dsp/DrumSound.h"
#include "dsp/FilterCoefficients.h"
#include "dsp/KvrDspProbe.h"
#include "dsp/SourceKernels.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace DSP
{
namespace
{
constexpr float twoPi = 6.28318530717958647692f;
constexpr float quarterPi = 0.78539816339744830962f;
constexpr float middleC = 261.626f;
// fasterpow2 (0): the cutoff factor of an idle filter envelope; blocks without the
// envelope use it too, so the cutoff does not jump when the envelope ends.
constexpr float idleEnvelopeLevel = 0.9713478f;
constexpr std::array<float, 6> clusterRatios { 800.0f, 540.0f, 522.7f, 369.6f, 304.4f, 205.3f };

void setEnvelopeRates (ShapedEnvelope& envelope, float attackSeconds, float decaySeconds, float shapeSetting) noexcept
{
    const auto sr = static_cast<float> (envelope.sampleRate);
    envelope.attackIncrement = 1.0f / (attackSeconds * sr + 1.0f);
    envelope.decayDecrement = 1.0f / (decaySeconds * sr + 1.0f);
    // The curve table depends on the shape alone; rebuilding it costs about as much as
    // rendering a few hundred samples, so it is redone only when the shape moves.
    const float shape = std::exp2 (-shapeSetting / 20.0f);
    if (! (shape == envelope.shape))
    {
        envelope.shape = shape;
        envelope.tableDirty = true;
    }
}

void silenceEnvelope (ShapedEnvelope& envelope) noexcept
{
    envelope.state = 0;
    envelope.value = 0.0f;
}

constexpr int sourceChunk = 64;

// juce::Random's generator and its nextFloat, inline: the same sequence from the same
// seed without a call per sample.
struct NoiseGenerator
{
    juce::int64 seed;

    std::uint32_t next() noexcept
    {
        seed = static_cast<juce::int64> ((static_cast<std::uint64_t> (seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        return static_cast<std::uint32_t> (seed >> 16);
    }

    static float toFloat (std::uint32_t bits) noexcept
    {
        const float r = static_cast<float> (bits) / 4294967296.0f;
        return r == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : r;
    }
};

// One sample of held noise: the generator always steps, and a new value is taken each
// time the hold counter passes the hold length.
inline void holdNoise (NoiseGenerator& generator, float& counter, float length, float& held) noexcept
{
    const std::uint32_t bits = generator.next();
    counter += 1.0f;
    if (counter >= length)
    {
        counter -= length;
        held = 2.0f * NoiseGenerator::toFloat (bits) - 1.0f;
    }
}

// Leaves an oscillator's phase increment for every sample of a chunk in the array.
// The divisions for a moving frequency are independent of each other and vectorise.
void fillIncrements (PhasorOscillator& o, const float* frequency, double* increment, int count,
                     bool steadyFrequency) noexcept
{
    if (steadyFrequency)
    {
        const float f = frequency[0];
        if (f != o.frequency)
        {
            o.frequency = f;
            o.phaseIncrement = f / o.sampleRate;
        }
        std::fill (increment, increment + count, o.phaseIncrement);
    }
    else
    {
        const double rate = o.sampleRate;
        const auto path = activeSimdPath();
        int i = path >= SimdPath::avx2 ? Avx2::phaseIncrements (frequency, rate, increment, count) : 0;
#if defined (__SSE2__) || defined (_M_X64)
        // The compiler leaves the widening divisions one at a time.
        for (; path >= SimdPath::sse2 && i + 2 <= count; i += 2)
        {
            const __m128 pair = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (frequency + i)));
            _mm_storeu_pd (increment + i, _mm_div_pd (_mm_cvtps_pd (pair), _mm_set1_pd (rate)));
        }
#endif
        for (; i < count; ++i)
            increment[i] = frequency[i] / rate;
        o.frequency = frequency[count - 1];
        o.phaseIncrement = increment[count - 1];
    }
}

// Advances oscillators over a chunk and leaves their phases (before modulation) in the
// arrays. Each phase is a sum in double, one sample after another; the sums of several
// oscillators run side by side, so that one does not wait on its own additions.
template <size_t numOscillators>
void advancePhases (PhasorOscillator* const* oscillators, const double* const* increment, float* const* phase,
                    int count) noexcept
{
    double ph[numOscillators];
    for (size_t k = 0; k < numOscillators; ++k)
        ph[k] = oscillators[k]->phase;

    for (int i = 0; i < count; ++i)
        for (size_t k = 0; k < numOscillators; ++k)
        {
            ph[k] += increment[k][i];
            if (ph[k] >= 1.0)
                ph[k] -= 1.0;
            phase[k][i] = static_cast<float> (ph[k]);
        }

    for (size_t k = 0; k < numOscillators; ++k)
        oscillators[k]->phase = ph[k];
}

constexpr size_t numClusterTones = std::tuple_size<decltype (DrumSound::SoundCore::clusterOscillators)>::value;

// A cluster's six tones over a chunk: their increments, then their phases.
struct ClusterChunk
{
    double increment[numClusterTones][sourceChunk];
    float phase[numClusterTones][sourceChunk];
};

void prepareClusterChunk (std::array<PhasorOscillator, numClusterTones>& clusterOscillators, const float* frequency,
                          int count, bool steadyPitch, ClusterChunk& chunk) noexcept
{
    float ratio[sourceChunk], toneFrequency[sourceChunk];
    for (int i = 0; i < count; ++i)
        ratio[i] = frequency[i] / middleC;

    for (size_t k = 0; k < numClusterTones; ++k)
    {
        const float clusterRatio = clusterRatios[k];
        for (int i = 0; i < count; ++i)
            toneFrequency[i] = ratio[i] * clusterRatio;
        fillIncrements (clusterOscillators[k], toneFrequency, chunk.increment[k], count, steadyPitch);
    }
}

void advanceClusterChunk (std::array<PhasorOscillator, numClusterTones>& clusterOscillators, ClusterChunk& chunk,
                          int count) noexcept
{
    PhasorOscillator* oscillators[numClusterTones];
    const double* increments[numClusterTones];
    float* phases[numClusterTones];
    for (size_t k = 0; k < numClusterTones; ++k)
    {
        oscillators[k] = &clusterOscillators[k];
        increments[k] = chunk.increment[k];
        phases[k] = chunk.phase[k];
    }
    advancePhases<numClusterTones> (oscillators, increments, phases, count);
}

void finishClusterChunk (float& clusterFrequency, const float* frequency, const float* phi, float* x, int count,
                         const ClusterChunk& chunk) noexcept
{
    // Summed in the same order as sample by sample.
    std::fill (x, x + count, 0.0f);
    for (size_t k = 0; k < numClusterTones; ++k)
        SourceKernels::evaluate<PhasorOscillator::square, true> (chunk.phase[k], phi, chunk.increment[k], x, count);

    for (int i = 0; i < count; ++i)
        x[i] = x[i] / 6.0f;

    clusterFrequency = frequency[count - 1];
}

void renderSampleChunk (DrumSound::SoundCore& core, const float* frequency, const float* phi, float* x, int count,
                        float nyquist) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        x[i] = 0.0f;
        if (core.samplePlaying && core.sampleData != nullptr && core.sampleLength > 0)
        {
            const float k = std::max (0.0f, 1.0f + 4.0f * phi[i]);
            const double rate = (core.sampleSourceRate / core.sampleEngineRate) * std::min (nyquist, k * frequency[i]) / middleC;
            const auto i0 = static_cast<int> (core.samplePosition);
            if (i0 >= 0 && i0 < core.sampleLength)
            {
                const float a = core.sampleData[i0];
                const float b = i0 + 1 < core.sampleLength ? core.sampleData[i0 + 1] : 0.0f;
                x[i] = a + (b - a) * static_cast<float> (core.samplePosition - i0);
                core.samplePosition += rate;
                if (core.samplePosition >= core.sampleLength || core.samplePosition < 0.0)
                    core.samplePlaying = false;
            }
            else if (rate > 0.0)
            {
                core.samplePlaying = false;
            }
        }
    }
}
} // namespace

DrumSound::SoundCore::SoundCore()
{
    for (auto& o : clusterOscillators)
        o.waveform = 3;
}

float DrumSound::SoundCore::driveCurve (float u) noexcept
{
    if (u < -4.0f)
        return -1.0f;
    if (u > 4.0f)
        return 1.0f;
    const float u2 = u * u;
    return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
}

void DrumSound::SoundCore::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // The increments belong to the old rate: forget the frequencies they were made for.
    oscillator.sampleRate = newSampleRate;
    oscillator.frequency = -1.0f;
    for (auto& o : clusterOscillators)
    {
        o.sampleRate = newSampleRate;
        o.waveform = 3;
        o.frequency = -1.0f;
    }
    clusterFrequency = -1.0f;
    sampleEngineRate = newSampleRate;

    resonator.prepare (newSampleRate);

    stutterSampleRate = static_cast<float> (newSampleRate);
    oscEnvelope.sampleRate = newSampleRate;
    noiseEnvelope.sampleRate = newSampleRate;
    pitchEnvelope.sampleRate = newSampleRate;
    filterSampleRate = newSampleRate;
    filterHalfInverseRate = stateVariableHalfInverseRate (newSampleRate);
    eqSampleRate = newSampleRate;
    noiseFilterSampleRate = newSampleRate;
    equaliserInputsValid = noiseFilterInputsValid = false;

    const int blockSize = std::max (1, maximumBlockSize);
    if (scratch.getNumChannels() != 4 || scratch.getNumSamples() != blockSize)
        scratch.setSize (4, blockSize);

    silence();
}

void DrumSound::SoundCore::resetFilterAndEqualiserState() noexcept
{
    filterCacheValid = false;
    lowLeft = highLeft = bandLeft = 0.0f;
    lowRight = highRight = bandRight = 0.0f;
    previousInputLeft = previousInputRight = 0.0f;
    eqStateLeft.fill (0.0f);
    eqStateRight.fill (0.0f);
}

void DrumSound::SoundCore::silence() noexcept
{
    hasNote = fromSequencer = outputBusHeld = false;
    silenceEnvelope (oscEnvelope);
    silenceEnvelope (noiseEnvelope);
    silenceEnvelope (pitchEnvelope);
    stutterState = 0;
    stutterPhase = 0.0f;
    stutterDepth = 0.0f;
    resetFilterAndEqualiserState();
    oscillator.phase = 0.0;
    for (auto& o : clusterOscillators)
        o.phase = 0.0;
    samplePosition = 0.0;
    samplePlaying = false;
    resonator.reset();
    noiseRandom.setSeed (12345);
    noiseRandomRight.setSeed (12345);
    noiseHoldCounter = noiseHeld = 0.0f;
    noiseHoldCounterRight = noiseHeldRight = 0.0f;
    noiseFilterLeft = noiseFilterRight = 0.0f;
    ringing = false;
    silentSamples = ringSamples = 0;
}

void DrumSound::SoundCore::resetForNote() noexcept
{
    noiseHoldCounter = noiseHeld = 0.0f;
    noiseHoldCounterRight = noiseHeldRight = 0.0f;
    oscillator.phase = 0.0;
    for (auto& o : clusterOscillators)
        o.phase = 0.0;
    samplePosition = 0.0;
    samplePlaying = true;
    resonator.reset();
    noiseFilterLeft = noiseFilterRight = 0.0f;
    resetFilterAndEqualiserState();
    ringing = false;
    silentSamples = ringSamples = 0;
}

void DrumSound::SoundCore::applySourceSettings (const DrumParameters& p) noexcept
{
    if (p.sourceMix < 0.5f)
    {
        noiseLevel = 2.0f * p.sourceMix;
        oscLevel = 1.0f;
    }
    else
    {
        noiseLevel = 1.0f;
        oscLevel = 2.0f * (1.0f - p.sourceMix);
    }

    oscillator.waveform = p.oscWaveform;
    noiseHoldLength = std::max (1.0f, static_cast<float> (noiseFilterSampleRate) / std::max (20.0f, p.noiseFilterCutoff));
    noiseHoldLengthRight = noiseHoldLength;
    updateNoiseFilterCoefficient (p.noiseFilterCutoff);
}

namespace
{
// The coefficient updates run on every note start and every automation chunk, most
// often with the inputs of the last time. Inputs with the same bits give the same
// coefficients, NaNs included, so a bitwise match keeps what was worked out.
template <size_t n>
bool sameInputs (std::array<float, n>& stored, bool& valid, const std::array<float, n>& inputs) noexcept
{
    if (valid && std::memcmp (stored.data(), inputs.data(), sizeof stored) == 0)
        return true;
    stored = inputs;
    valid = true;
    return false;
}
} // namespace

void DrumSound::SoundCore::updateNoiseFilterCoefficient (float cutoff) noexcept
{
    if (sameInputs (noiseFilterInputs, noiseFilterInputsValid, { cutoff }))
        return;
    noiseFilterCoefficient = 1.0f - std::exp (-twoPi * cutoff / static_cast<float> (noiseFilterSampleRate));
}

void DrumSound::SoundCore::updateEqualiserCoefficients (float frequency, float gainDb, float q) noexcept
{
    eqGainDb = gainDb;
    if (sameInputs (equaliserInputs, equaliserInputsValid, { frequency, gainDb, q }))
        return;
    const auto c = peakingCoefficients (frequency, gainDb, q, eqSampleRate);
    eqB0 = c.b0;
    eqB1 = c.b1;
    eqB2 = c.b2;
    eqA1 = c.a1;
    eqA2 = c.a2;
}

void DrumSound::SoundCore::updateFilterCoefficients (float cutoff, float resonance) noexcept
{
    // Runs per sample under a filter envelope; a cutoff that did not move (the envelope
    // idle or at rest) keeps the coefficients it already has.
    if (filterCacheValid && cutoff == cachedCutoff && resonance == cachedResonance)
        return;
    cachedCutoff = cutoff;

    float damping;
    if (filterCacheValid && resonance == cachedResonance)
    {
        damping = cachedDamping;
    }
    else
    {
        damping = stateVariableDamping (resonance);
        cachedDamping = damping;
        cachedResonance = resonance;
    }

    filterCoefficients (cutoff, damping, filterHalfInverseRate, filterFrequency, filterDamping);
    filterCacheValid = true;
}

void DrumSound::SoundCore::filterCoefficientBlock (const float* cutoff, int count, float damping, float halfInverseRate,
                                                   float* frequencies, float* dampings) noexcept
{
    stateVariableCoefficientBlock (cutoff, count, damping, halfInverseRate, frequencies, dampings);
}

void DrumSound::SoundCore::filterCoefficients (float cutoff, float damping, float halfInverseRate,
                                               float& frequency, float& dampingOut) noexcept
{
    const auto c = stateVariableCoefficients (cutoff, damping, halfInverseRate);
    frequency = c.frequency;
    dampingOut = c.damping;
}

void DrumSound::SoundCore::updateBankPanGains (const DrumParameters& p) noexcept
{
    if (sameInputs (bankPanInputs, bankPanInputsValid, p.metalBankPan))
        return;
    for (size_t b = 0; b < 3; ++b)
    {
        const float pan = p.metalBankPan[b];
        const float theta = pan < -1.0f ? 0.0f : (std::min (pan, 1.0f) + 1.0f) * quarterPi;
        bankGainLeft[b] = std::cos (theta);
        bankGainRight[b] = std::sin (theta);
    }
}

void DrumSound::SoundCore::updateInvariants (const DrumParameters& p)
{
    const float v = velocity;

    cutoffVelocityScale = std::max (0.1f, 1.0f + 2.0f * (v - 0.5f) * p.velCut);
    baseCutoff = juce::jlimit (20.0f, 20000.0f, cutoffVelocityScale * p.filterCutoff);

    const auto velocityGain = [v] (float setting)
    {
        const float w = setting < 0.0f ? v : 1.0f - v;
        return std::max (0.0f, 1.0f - w * std::abs (setting));
    };
    oscVelocityGain = velocityGain (p.velOsc);
    noiseVelocityGain = velocityGain (p.velNoise);

    pitchEnvelopeDepth = p.pitchEnvAmount * (1.0f + p.velPitch * (v - 1.0f));
    outputGain = p.masterVol * (1.0f - p.velVol * (1.0f - v));

    const float theta = (p.pan + 1.0f) * quarterPi;
    panLeft = std::cos (theta);
    panRight = std::sin (theta);

    pitchFollowOffset = static_cast<float> (note - firstPadNote) * p.pitchFollow;

    updateFilterCoefficients (baseCutoff, p.filterRes);
    updateNoiseFilterCoefficient (p.noiseFilterCutoff);
    updateEqualiserCoefficients (p.eqFreq, p.eqGain, p.eqQ);

    const float decayScale = std::max (0.1f, 1.0f + (2.0f * v - 1.0f) * p.velDecay);
    const float attackScale = std::max (0.1f, 1.0f + (2.0f * v - 1.0f) * p.velAttack);
    setEnvelopeRates (oscEnvelope, 0.001f, p.oscDecay * decayScale, p.oscShape);
    setEnvelopeRates (noiseEnvelope, p.noiseAttack * attackScale, p.noiseDecay * decayScale, p.noiseShape);
    setEnvelopeRates (pitchEnvelope, p.pitchEnvAttack * attackScale, p.pitchEnvDecay * decayScale, p.pitchEnvShape);
}

void DrumSound::SoundCore::processBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                         const DrumParameters& soundParameters)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = std::max (0, numSamples);
    const DrumParameters& p = recordFor (soundParameters);
    const bool perSampleCoefficients = renderSources (p, n);
    renderFilter (p, n, perSampleCoefficients);
    finishBlock (output, startSample, n, p);
}

bool DrumSound::SoundCore::renderSources (const DrumParameters& p, int n)
{
    const bool perSampleCoefficients = beginSources (p, n);
    if (std::exchange (oscillatorPending, false))
        renderOscillator (p, n);
    if (std::exchange (clapperPending, false))
        renderClapper (n);
    return perSampleCoefficients;
}

bool DrumSound::SoundCore::beginSources (const DrumParameters& p, int n)
{
    if (scratch.getNumChannels() < 4 || scratch.getNumSamples() < n)
        scratch.setSize (4, n, false, false, true);

    const bool oscActive = oscEnvelope.state != 0;
    const bool noiseActive = noiseEnvelope.state != 0;

    if (n > 0)
    {
        juce::FloatVectorOperations::clear (scratch.getWritePointer (0), n);
        juce::FloatVectorOperations::clear (scratch.getWritePointer (1), n);
        if (oscActive && ! noiseActive)
            juce::FloatVectorOperations::clear (scratch.getWritePointer (3), n);
        if (! noiseActive)
            juce::FloatVectorOperations::fill (scratch.getWritePointer (2),
                                               juce::jlimit (20.0f, 20000.0f, idleEnvelopeLevel * baseCutoff), n);
    }

    bool perSampleCoefficients = false;
    if (oscActive || noiseActive)
    {
        if (noiseActive)
            renderNoise (p, n);
        oscillatorPending = oscActive;
        clapperPending = true;
        perSampleCoefficients = p.filterEnvAmount != 0.0f;
    }
    return perSampleCoefficients;
}

void DrumSound::SoundCore::finishBlock (juce::AudioBuffer<float>& output, int startSample, int n, const DrumParameters& p)
{
    if (equalised)
    {
        equalised = false;
    }
    else
    {
        if (resonatorRendered)
            resonatorRendered = false;
        else
            renderResonator (p, n);
        renderDrive (p, n);
        renderEqualiser (n);
    }

    float peak = 0.0f;
    renderLevel (output, startSample, n, peak);
    detectSilence (n, peak);
}

void DrumSound::SoundCore::renderNoise (const DrumParameters& p, int n) noexcept
{
    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);
    auto* cutoff = scratch.getWritePointer (2);
    auto* modulation = scratch.getWritePointer (3);

    const float c = noiseFilterCoefficient;
    const float stereoAmount = p.noiseStereo;
    const bool stereo = stereoAmount > 0.0f;
    const bool filterEnvelope = p.filterEnvAmount != 0.0f;
    const float modulationGain = 2.0f * noiseVelocityGain * p.xModAmount;
    const float level = noiseLevel * noiseVelocityGain;
    const float envelopeDepth = 4.0f * p.filterEnvAmount;
    const float cutoffBase = baseCutoff;

    // The generators' states, the holds and the filters live in locals for the block:
    // the samples are floats too, so the compiler would otherwise reload every member
    // after each store.
    NoiseGenerator generatorLeft { noiseRandom.getSeed() }, generatorRight { noiseRandomRight.getSeed() };
    float holdCounter = noiseHoldCounter, held = noiseHeld;
    float holdCounterRight = noiseHoldCounterRight, heldRight = noiseHeldRight;
    const float holdLength = noiseHoldLength, holdLengthRight = noiseHoldLengthRight;
    float filterLeft = noiseFilterLeft, filterRight = noiseFilterRight;

    for (int start = 0; start < n; start += sourceChunk)
    {
        const int count = std::min (sourceChunk, n - start);
        float* l = left + start;
        float* r = right + start;
        float noiseLeft[sourceChunk], noiseRight[sourceChunk], envelope[sourceChunk];

        // The recursive part first, one sample after another, with the envelope's decay
        // ramp where it cannot end in the chunk: its subtractions then wait beside the
        // filters' instead of after them...
        const auto recurse = [&] (auto withRamp)
        {
            constexpr bool ramp = decltype (withRamp)::value;
            const float decrement = noiseEnvelope.decayDecrement;
            float v = noiseEnvelope.value;
            if (stereo)
            {
                for (int i = 0; i < count; ++i)
                {
                    holdNoise (generatorLeft, holdCounter, holdLength, held);
                    holdNoise (generatorRight, holdCounterRight, holdLengthRight, heldRight);
                    filterLeft += c * (held - filterLeft);
                    filterRight += c * (heldRight - filterRight);
                    noiseLeft[i] = filterLeft;
                    noiseRight[i] = filterRight;
                    if constexpr (ramp)
                        envelope[i] = v -= decrement;
                }
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    holdNoise (generatorLeft, holdCounter, holdLength, held);
                    filterLeft += c * (held - filterLeft);
                    noiseLeft[i] = filterLeft;
                    noiseRight[i] = 0.0f;
                    if constexpr (ramp)
                        envelope[i] = v -= decrement;
                }
            }
            if constexpr (ramp)
                noiseEnvelope.finishDecayRamp (envelope, count, v);
            else
                noiseEnvelope.processBlock (envelope, count);
        };
        if (noiseEnvelope.decaysThrough (count))
            recurse (std::true_type {});
        else
            recurse (std::false_type {});

        // ...then the element-wise part, which vectorises.
        for (int i = 0; i < count; ++i)
        {
            const float nL = noiseLeft[i];
            const float nR = noiseRight[i];
            const float g = level * envelope[i];
            modulation[start + i] = modulationGain * nL;
            l[i] += 0.5f * nL * g;
            r[i] += 0.5f * ((1.0f - stereoAmount) * nL * g + stereoAmount * nR * g);
        }

        if (filterEnvelope)
            SourceKernels::envelopeCutoff (envelope, envelopeDepth, cutoffBase, cutoff + start, count);
    }

    noiseRandom.setSeed (generatorLeft.seed);
    noiseRandomRight.setSeed (generatorRight.seed);
    noiseHoldCounter = holdCounter;
    noiseHeld = held;
    noiseHoldCounterRight = holdCounterRight;
    noiseHeldRight = heldRight;
    noiseFilterLeft = filterLeft;
    noiseFilterRight = filterRight;

    if (! filterEnvelope && n > 0)
        cutoff[0] = juce::jlimit (20.0f, 20000.0f, idleEnvelopeLevel * baseCutoff);
}

namespace
{
// One core's oscillator over the chunks of a block: what renderOscillator works out
// once, and a chunk's envelopes, frequencies and phases. The phase sums of several
// cores' tones run side by side (advancePhases), each core's in its own order.
struct OscillatorPass
{
    DrumSound::SoundCore* core = nullptr;
    const float* modulation = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    float nyquist = 0.0f, level = 0.0f, pitchOffset = 0.0f, follow = 0.0f, depth = 0.0f;
    float steadyFrequency = 0.0f;
    std::int32_t waveform = 0;
    bool steadyPitch = false;

    float frequency[sourceChunk], envelope[sourceChunk], x[sourceChunk], phase[sourceChunk], pitchCurve[sourceChunk];
    double increment[sourceChunk];
    ClusterChunk cluster;

    bool isTone() const noexcept { return waveform != 4 && waveform != 5; }
    bool isCluster() const noexcept { return waveform == 4; }

    void begin (DrumSound::SoundCore& c, const DrumParameters& p, float oscLevel, float velocityGain) noexcept
    {
        core = &c;
        left = c.scratch.getWritePointer (0);
        right = c.scratch.getWritePointer (1);
        modulation = c.scratch.getReadPointer (3);

        nyquist = static_cast<float> (c.sampleRate) * 0.5f;
        level = 0.5f * oscLevel * velocityGain;
        waveform = p.oscWaveform;
        pitchOffset = p.oscPitch;
        follow = c.pitchFollowOffset;
        depth = c.pitchEnvelopeDepth;

        // An idle pitch envelope gives 0 every sample, and without depth its value has no
        // effect: either way the frequency is the same for the whole block.
        steadyPitch = c.pitchEnvelope.state == 0 || depth == 0.0f;
        steadyFrequency = steadyPitch
            ? SourceKernels::pitchToFrequency (0.0f * depth + pitchOffset + follow, nyquist)
            : 0.0f;
    }

    // The envelopes of a chunk; true when the amplitude envelope runs alone, which the
    // caller then runs (beside another core's).
    bool prepareEnvelopes (int count) noexcept
    {
        auto& c = *core;
        if (c.pitchEnvelope.state == 0 && steadyPitch)
            return true;
        ShapedEnvelope::processBlocks (c.pitchEnvelope, pitchCurve, c.oscEnvelope, envelope, count);
        return false;
    }

    // The frequencies of a chunk and, for a tone, its increments.
    void prepareFrequencies (int count) noexcept
    {
        if (steadyPitch)
            std::fill (frequency, frequency + count, steadyFrequency);
        else
            SourceKernels::pitchCurveToFrequency (pitchCurve, depth, pitchOffset, follow, nyquist, frequency, count);

        if (isTone())
            fillIncrements (core->oscillator, frequency, increment, count, steadyPitch);
        else if (isCluster())
            prepareClusterChunk (core->clusterOscillators, frequency, count, steadyPitch, cluster);
    }

    // The waveform over the chunk's phases (a tone's already advanced), into the channels.
    void finishChunk (int start, int count) noexcept
    {
        auto& c = *core;
        const float* phi = modulation + start;
        if (isCluster())
            finishClusterChunk (c.clusterFrequency, frequency, phi, x, count, cluster);
        else if (waveform == 5)
            renderSampleChunk (c, frequency, phi, x, count, nyquist);
        else
            evaluateTone (c.oscillator.waveform, phi, count);

        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < count; ++i)
        {
            const float s = level * envelope[i] * x[i];
            l[i] += s;
            r[i] += s;
        }
    }

    void evaluateTone (std::int32_t oscillatorWaveform, const float* phi, int count) noexcept
    {
        using namespace SourceKernels;
        switch (oscillatorWaveform)
        {
            case PhasorOscillator::sine:     evaluate<PhasorOscillator::sine, false> (phase, phi, increment, x, count); break;
            case PhasorOscillator::triangle: evaluate<PhasorOscillator::triangle, false> (phase, phi, increment, x, count); break;
            case PhasorOscillator::saw:      evaluate<PhasorOscillator::saw, false> (phase, phi, increment, x, count); break;
            case PhasorOscillator::square:   evaluate<PhasorOscillator::square, false> (phase, phi, increment, x, count); break;
            default:                         std::fill (x, x + count, 0.0f); break;
        }
    }
};

constexpr int oscillatorsTogether = 4;

void advanceTones (OscillatorPass* const* tones, int numTones, int count) noexcept
{
    PhasorOscillator* oscillators[oscillatorsTogether];
    const double* increments[oscillatorsTogether];
    float* phases[oscillatorsTogether];
    for (int k = 0; k < numTones; ++k)
    {
        oscillators[k] = &tones[k]->core->oscillator;
        increments[k] = tones[k]->increment;
        phases[k] = tones[k]->phase;
    }
    switch (numTones)
    {
        case 1: advancePhases<1> (oscillators, increments, phases, count); break;
        case 2: advancePhases<2> (oscillators, increments, phases, count); break;
        case 3: advancePhases<3> (oscillators, increments, phases, count); break;
        case 4: advancePhases<4> (oscillators, increments, phases, count); break;
        default: break;
    }
}

// The clusters' tones of up to oscillatorsTogether cores: on the AVX2 path all of
// them side by side, four to a register, else each cluster's six beside each other.
void advanceClusters (OscillatorPass* passes, int numPasses, int count) noexcept
{
    static_assert (oscillatorsTogether * numClusterTones <= Avx2::PhaseLanes::most);
    if (activeSimdPath() < SimdPath::avx2)
    {
        for (int k = 0; k < numPasses; ++k)
            if (passes[k].isCluster())
                advanceClusterChunk (passes[k].core->clusterOscillators, passes[k].cluster, count);
        return;
    }

    Avx2::PhaseLanes lanes;
    lanes.steady = true;
    for (int k = 0; k < numPasses; ++k)
    {
        auto& pass = passes[k];
        if (! pass.isCluster())
            continue;
        // Unsteady increments are filled per sample, steady ones with one value.
        lanes.steady = lanes.steady && pass.steadyPitch;
        for (size_t t = 0; t < numClusterTones; ++t)
        {
            const int o = lanes.numOscillators++;
            lanes.phase[o] = pass.core->clusterOscillators[t].phase;
            lanes.increment[o] = pass.cluster.increment[t];
            lanes.out[o] = pass.cluster.phase[t];
        }
    }
    if (lanes.numOscillators == 0)
        return;
    Avx2::advancePhases (lanes, count);

    int o = 0;
    for (int k = 0; k < numPasses; ++k)
        if (passes[k].isCluster())
            for (auto& tone : passes[k].core->clusterOscillators)
                tone.phase = lanes.phase[o++];
}

// The envelopes of up to oscillatorsTogether cores over a chunk on the AVX2 path: every
// decay ramp that cannot end in it runs in the lanes of one register, the others
// (attacks, ends, idle) as processBlock; either way each envelope's values are its
// processBlock's.
void prepareEnvelopesTogether (OscillatorPass* passes, int numPasses, int count) noexcept
{
    static_assert (2 * oscillatorsTogether <= Avx2::RampLanes::most);
    Avx2::RampLanes ramps;
    ShapedEnvelope* ramping[Avx2::RampLanes::most];
    const auto take = [&] (ShapedEnvelope& envelope, float* out)
    {
        if (! envelope.decaysThrough (count))
        {
            envelope.processBlock (out, count);
            return;
        }
        const int k = ramps.numRamps++;
        ramps.value[k] = envelope.value;
        ramps.decrement[k] = envelope.decayDecrement;
        ramps.out[k] = out;
        ramping[k] = &envelope;
    };
    for (int k = 0; k < numPasses; ++k)
    {
        auto& pass = passes[k];
        auto& c = *pass.core;
        // As prepareEnvelopes: an idle pitch envelope without effect is left alone.
        if (! (c.pitchEnvelope.state == 0 && pass.steadyPitch))
            take (c.pitchEnvelope, pass.pitchCurve);
        take (c.oscEnvelope, pass.envelope);
    }
    if (ramps.numRamps == 0)
        return;
    Avx2::decayRamps (ramps, count);
    for (int k = 0; k < ramps.numRamps; ++k)
        ramping[k]->finishDecayRamp (ramps.out[k], count, ramps.value[k]);
}

// Up to oscillatorsTogether cores' oscillators over the same n samples.
void renderOscillatorGroup (OscillatorPass* passes, int numPasses, int n) noexcept
{
    for (int start = 0; start < n; start += sourceChunk)
    {
        const int count = std::min (sourceChunk, n - start);
        if (activeSimdPath() >= SimdPath::avx2)
        {
            prepareEnvelopesTogether (passes, numPasses, count);
        }
        else
        {
            // Amplitude envelopes without a pitch envelope beside them ramp in pairs, so
            // that neither waits on its own subtractions alone.
            OscillatorPass* alone[oscillatorsTogether];
            int numAlone = 0;
            for (int k = 0; k < numPasses; ++k)
                if (passes[k].prepareEnvelopes (count))
                    alone[numAlone++] = &passes[k];
            for (int k = 0; k + 1 < numAlone; k += 2)
                ShapedEnvelope::processBlocks (alone[k]->core->oscEnvelope, alone[k]->envelope,
                                               alone[k + 1]->core->oscEnvelope, alone[k + 1]->envelope, count);
            if (numAlone % 2 != 0)
                alone[numAlone - 1]->core->oscEnvelope.processBlock (alone[numAlone - 1]->envelope, count);
        }

        OscillatorPass* tones[oscillatorsTogether];
        int numTones = 0;
        for (int k = 0; k < numPasses; ++k)
        {
            passes[k].prepareFrequencies (count);
            if (passes[k].isTone())
                tones[numTones++] = &passes[k];
        }
        advanceTones (tones, numTones, count);
        advanceClusters (passes, numPasses, count);
        for (int k = 0; k < numPasses; ++k)
            passes[k].finishChunk (start, count);
    }
}
} // namespace

void DrumSound::SoundCore::renderOscillator (const DrumParameters& p, int n) noexcept
{
    OscillatorPass pass;
    pass.begin (*this, p, oscLevel, oscVelocityGain);
    renderOscillatorGroup (&pass, 1, n);
}

void DrumSound::SoundCore::finishSources (const FilterJob* jobs, int numJobs, int n) noexcept
{
    OscillatorPass passes[oscillatorsTogether];
    int numPasses = 0;
    for (int j = 0; j < numJobs; ++j)
    {
        auto& core = *jobs[j].core;
        if (! core.oscillatorPending)
            continue;
        passes[numPasses++].begin (core, *jobs[j].record, core.oscLevel, core.oscVelocityGain);
        if (numPasses == oscillatorsTogether)
        {
            renderOscillatorGroup (passes, numPasses, n);
            numPasses = 0;
        }
    }
    if (numPasses > 0)
        renderOscillatorGroup (passes, numPasses, n);

    for (int j = 0; j < numJobs; ++j)
    {
        auto& core = *jobs[j].core;
        if (core.oscillatorPending || core.clapperPending)
        {
            core.oscillatorPending = false;
            if (std::exchange (core.clapperPending, false))
                core.renderClapper (n);
        }
    }
}

void DrumSound::SoundCore::renderClapper (int n) noexcept
{
    if (stutterState == 0)
        return;

    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);

    // The same quotients every sample: worked out once.
    const float firstStep = 1.0f / stutterSampleRate / stutterFirstLength;
    const float secondStep = 1.0f / stutterSampleRate / stutterSecondLength;
    const float depth = stutterDepth;
    float phase = stutterPhase;
    std::int32_t state = stutterState;

    // The gains one sample after another, then the multiplications, which vectorise.
    for (int start = 0; start < n && state != 0; start += sourceChunk)
    {
        const int count = std::min (sourceChunk, n - start);
        float gain[sourceChunk];
        int ended = count;
        for (int i = 0; i < count; ++i)
        {
            float g;
            if (state == 1)
            {
                phase += firstStep;
                g = 1.0f - phase;
                if (phase >= 1.0f)
                {
                    phase = 0.0f;
                    state = 2;
                }
            }
            else if (state == 2)
            {
                phase += secondStep;
                if (phase >= 1.0f)
                {
                    state = 0;
                    g = 0.0f;
                }
                else
                {
                    g = 1.0f - phase;
                }
            }
            else
            {
                ended = i; // the clapper ended earlier in this block: full level from here on
                break;
            }
            gain[i] = 1.0f - (1.0f - std::max (g, 0.0f)) * depth;
        }

        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < ended; ++i)
        {
            l[i] *= gain[i];
            r[i] *= gain[i];
        }
    }

    stutterPhase = phase;
    stutterState = state;
}

void DrumSound::SoundCore::renderFilter (const DrumParameters& p, int n, bool perSampleCoefficients) noexcept
{
    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);
    const auto* cutoff = scratch.getReadPointer (2);

    if (n > 0 && ! perSampleCoefficients)
        updateFilterCoefficients (cutoff[0], p.filterRes);

    const float type = p.filterType;
    const auto respond = [type] (float low, float band, float high)
    {
        if (type <= 1.0f)
            return low * (1.0f - type) + band * type;
        if (type <= 2.0f)
        {
            const float m = type - 1.0f;
            return band * (1.0f - m) + high * m;
        }
        const float m = std::min (type - 2.0f, 1.0f);
        return high * (1.0f - m) + (low + high) * m;
    };

    const auto step = [] (float x, float& xp, float& low, float& band, float& high, float f, float q)
    {
        low += f * band;
        high = 0.5f * (x + xp) - q * band - low;
        band += f * high;

        low += f * band;
        high = x - q * band - low;
        band += f * high;
        xp = x;
    };

    // The states live in locals for the loop: the samples are floats too, so the
    // compiler would otherwise reload every member after each store.
    float xpL = previousInputLeft, lowL = lowLeft, bandL = bandLeft, highL = highLeft;
    float xpR = previousInputRight, lowR = lowRight, bandR = bandRight, highR = highRight;
    const float resonance = p.filterRes;

    if (perSampleCoefficients)
    {
        // The coefficients of a chunk are worked out before it is filtered: called from
        // inside the filter loop, the update would push the states out of registers on
        // every sample, and the loop is bound by the latency of those states.
        constexpr int chunk = 64;
        float frequencies[chunk], dampings[chunk];
        for (int start = 0; start < n; start += chunk)
        {
            const int count = std::min (chunk, n - start);
            const float* c = cutoff + start;

            // The coefficients depend on the cutoff and the resonance alone. The update
            // leaves the damping of this resonance in the cache first, and at the end the
            // state the per-sample updates would have left.
            updateFilterCoefficients (c[0], resonance);
            filterCoefficientBlock (c, count, cachedDamping, filterHalfInverseRate, frequencies, dampings);
            updateFilterCoefficients (c[count - 1], resonance);

            float* l = left + start;
            float* r = right + start;
            for (int i = 0; i < count; ++i)
            {
                step (l[i], xpL, lowL, bandL, highL, frequencies[i], dampings[i]);
                step (r[i], xpR, lowR, bandR, highR, frequencies[i], dampings[i]);
                l[i] = respond (lowL, bandL, highL);
                r[i] = respond (lowR, bandR, highR);
            }
        }
    }
    else
    {
        const float f = filterFrequency;
        const float q = filterDamping;
        for (int i = 0; i < n; ++i)
        {
            step (left[i], xpL, lowL, bandL, highL, f, q);
            step (right[i], xpR, lowR, bandR, highR, f, q);
            left[i] = respond (lowL, bandL, highL);
            right[i] = respond (lowR, bandR, highR);
        }
    }

    previousInputLeft = xpL;
    lowLeft = lowL;
    bandLeft = bandL;
    highLeft = highL;
    previousInputRight = xpR;
    lowRight = lowR;
    bandRight = bandR;
    highRight = highR;
}

void DrumSound::SoundCore::renderResonator (const DrumParameters& p, int n) noexcept
{
    const bool probing = KvrDspProbe::enabled.load (std::memory_order_relaxed);
    const auto started = probing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point {};

    const bool bypassed = p.metalDispBypass != 0 && p.metalCombBypass != 0;
    resonatorPeak = 0.0f;
    if (! bypassed)
    {
        auto* left = scratch.getWritePointer (0);
        auto* right = scratch.getWritePointer (1);
        const bool combsBypassed = p.metalCombBypass != 0;
        const float wet = juce::jlimit (0.0f, 1.0f, combsBypassed ? p.metalDispMix : p.metalCombMix);

        constexpr int chunk = MetalResonator::blockChunk;
        float input[chunk], mono[chunk], banks[MetalResonator::numBanks][chunk];
        float largest = 0.0f;

        for (int start = 0; start < n; start += chunk)
        {
            const int count = std::min (chunk, n - start);
            float* l = left + start;
            float* r = right + start;

            for (int i = 0; i < count; ++i)
                input[i] = (l[i] + r[i]) * 0.5f;

            resonator.processBlock (input, mono, banks, count);

            for (int i = 0; i < count; ++i)
            {
                float outL = mono[i], outR = mono[i];
                if (! combsBypassed)
                {
                    outL = outR = 0.0f;
                    for (size_t b = 0; b < 3; ++b)
                    {
                        outL += bankGainLeft[b] * banks[b][i];
                        outR += bankGainRight[b] * banks[b][i];
                    }
                }
                largest = std::max ({ largest, std::abs (input[i]), std::abs (outL), std::abs (outR) });
                l[i] += (outL - l[i]) * wet;
                r[i] += (outR - r[i]) * wet;
            }
        }
        resonatorPeak = largest;

        if (probing)
        {
            KvrDspProbe::metalCalls.fetch_add (1, std::memory_order_relaxed);
            KvrDspProbe::metalSamples.fetch_add (static_cast<std::uint64_t> (n), std::memory_order_relaxed);
        }
    }

    if (probing)
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - started);
        KvrDspProbe::metalNs.fetch_add (static_cast<std::uint64_t> (std::max<std::int64_t> (0, elapsed.count())),
                                        std::memory_order_relaxed);
    }
}

void DrumSound::SoundCore::driveBlock (float* data, int n, float drive) noexcept
{
    int i = activeSimdPath() >= SimdPath::avx2 ? Avx2::driveGroups (data, n, drive) : 0;
#if defined (__SSE2__) || defined (_M_X64)
    // Four samples per step, the two clamps as masks: the same operations in the same
    // order as driveCurve, so each sample comes out bit for bit the same.
    const __m128 gain = _mm_set1_ps (drive);
    const __m128 nine = _mm_set1_ps (9.0f), twentySeven = _mm_set1_ps (27.0f);
    const __m128 lowEdge = _mm_set1_ps (-4.0f), highEdge = _mm_set1_ps (4.0f);
    const __m128 minusOne = _mm_set1_ps (-1.0f), one = _mm_set1_ps (1.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 u = _mm_mul_ps (_mm_loadu_ps (data + i), gain);
        const __m128 u2 = _mm_mul_ps (u, u);
        __m128 y = _mm_div_ps (_mm_mul_ps (u, _mm_add_ps (u2, twentySeven)),
                               _mm_add_ps (_mm_mul_ps (nine, u2), twentySeven));
        const __m128 below = _mm_cmplt_ps (u, lowEdge);
        const __m128 above = _mm_cmpgt_ps (u, highEdge);
        y = _mm_or_ps (_mm_andnot_ps (below, y), _mm_and_ps (below, minusOne));
        y = _mm_or_ps (_mm_andnot_ps (above, y), _mm_and_ps (above, one));
        _mm_storeu_ps (data + i, y);
    }
#endif
    for (; i < n; ++i)
        data[i] = driveCurve (data[i] * drive);
}

void DrumSound::SoundCore::renderDrive (const DrumParameters& p, int n) noexcept
{
    const float drive = p.distDrive + 1.0f;
    driveBlock (scratch.getWritePointer (0), n, drive);
    driveBlock (scratch.getWritePointer (1), n, drive);
}

void DrumSound::SoundCore::renderEqualiser (int n) noexcept
{
    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);

    if (equaliserActive())
    {
        // Both channels in one loop: each recursion waits on its own previous output,
        // so the two run side by side rather than one after the other.
        const float b0 = eqB0, b1 = eqB1, b2 = eqB2, a1 = eqA1, a2 = eqA2;
        float xl1 = eqStateLeft[0], xl2 = eqStateLeft[1], yl1 = eqStateLeft[2], yl2 = eqStateLeft[3];
        float xr1 = eqStateRight[0], xr2 = eqStateRight[1], yr1 = eqStateRight[2], yr2 = eqStateRight[3];
        for (int i = 0; i < n; ++i)
        {
            const float xl = left[i];
            const float xr = right[i];
            const float yl = b0 * xl + b1 * xl1 + b2 * xl2 - a1 * yl1 - a2 * yl2;
            const float yr = b0 * xr + b1 * xr1 + b2 * xr2 - a1 * yr1 - a2 * yr2;
            xl2 = xl1;
            xl1 = xl;
            yl2 = yl1;
            yl1 = yl;
            xr2 = xr1;
            xr1 = xr;
            yr2 = yr1;
            yr1 = yr;
            left[i] = yl;
            right[i] = yr;
        }
        eqStateLeft = { xl1, xl2, yl1, yl2 };
        eqStateRight = { xr1, xr2, yr1, yr2 };
    }
}

namespace
{
// The levelled channels into the output, as juce::AudioBuffer::addFrom adds them: into
// a buffer marked clear the first channel is copied and the second added, so that a
// negative zero comes out as it did.
template <bool copyFirst, int numChannels>
void addLevelled (const float* left, const float* right, float gainLeft, float gainRight, float* first, float* second,
                  int n, float& peak) noexcept
{
    const auto put = [] (float* destination, int i, float value, bool copy)
    {
        destination[i] = copy ? value : destination[i] + value;
    };
    // The peak is a local: through the reference every sample would store and reload it.
    // A sample that is not a number never becomes the peak, on either path.
    float largest = peak;
    int i = 0;
#if defined (__SSE2__) || defined (_M_X64)
    const __m128 gl = _mm_set1_ps (gainLeft), gr = _mm_set1_ps (gainRight);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 m = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_mul_ps (_mm_loadu_ps (left + i), gl);
        const __m128 r = _mm_mul_ps (_mm_loadu_ps (right + i), gr);
        if constexpr (numChannels > 0)
            _mm_storeu_ps (first + i, copyFirst ? l : _mm_add_ps (_mm_loadu_ps (first + i), l));
        if constexpr (numChannels > 1)
            _mm_storeu_ps (second + i, _mm_add_ps (_mm_loadu_ps (second + i), r));
        // maxps returns its second operand when either is not a number.
        m = _mm_max_ps (_mm_and_ps (l, magnitude), m);
        m = _mm_max_ps (_mm_and_ps (r, magnitude), m);
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, m);
    for (const float lane : lanes)
        largest = std::max (largest, lane);
#endif
    for (; i < n; ++i)
    {
        const float l = left[i] * gainLeft;
        const float r = right[i] * gainRight;
        if constexpr (numChannels > 0)
            put (first, i, l, copyFirst);
        if constexpr (numChannels > 1)
            put (second, i, r, false);
        largest = std::max ({ largest, std::abs (l), std::abs (r) });
    }
    peak = largest;
}
} // namespace

void DrumSound::SoundCore::renderLevel (juce::AudioBuffer<float>& output, int startSample, int n, float& peak) noexcept
{
    const auto* left = scratch.getReadPointer (0);
    const auto* right = scratch.getReadPointer (1);
    const float gainLeft = outputGain * panLeft;
    const float gainRight = outputGain * panRight;

    const int numChannels = n > 0 ? std::min (2, output.getNumChannels()) : 0;
    const bool copyFirst = output.hasBeenCleared();
    float* first = numChannels > 0 ? output.getWritePointer (0) + startSample : nullptr;
    float* second = numChannels > 1 ? output.getWritePointer (1) + startSample : nullptr;

    if (numChannels == 2)
        (copyFirst ? addLevelled<true, 2> : addLevelled<false, 2>) (left, right, gainLeft, gainRight, first, second, n, peak);
    else if (numChannels == 1)
        (copyFirst ? addLevelled<true, 1> : addLevelled<false, 1>) (left, right, gainLeft, gainRight, first, second, n, peak);
    else
        addLevelled<false, 0> (left, right, gainLeft, gainRight, first, second, n, peak);
}

void DrumSound::SoundCore::detectSilence (int n, float peak) noexcept
{
    if (oscEnvelope.state != 0 || noiseEnvelope.state != 0)
    {
        ringing = true;
        silentSamples = ringSamples = 0;
        return;
    }

    // A click into a long comb ends before its first echo returns, so what the resonator
    // takes in counts as sound too. Its longest path (a 0.04 s dispersion loop and a
    // 0.1 s comb) is shorter than the silence the detector waits for, so an echo
    // still on its way always arrives before the core is let go.
    const bool silent = n < 1 || std::max (peak, resonatorPeak) < 1.0e-4f;
    if (silent && ! ringing)
        return;

    if (silent)
    {
        silentSamples += n;
    }
    else
    {
        ringing = true;
        silentSamples = 0;
    }

    ringSamples += n;
    if (silentSamples >= std::lround (0.15 * sampleRate) || ringSamples >= std::lround (8.0 * sampleRate))
    {
        ringing = false;
        silentSamples = ringSamples = 0;
    }
}

} // namespace DSP
