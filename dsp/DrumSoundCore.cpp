#include "dsp/DrumSound.h"
#include "dsp/KvrDspProbe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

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

float floatFromBits (std::uint32_t bits) noexcept
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

float fasterpow2 (float p) noexcept
{
    return floatFromBits (static_cast<std::uint32_t> ((p + 126.942696f) * 8388608.0f));
}

float wrapPhase (float x) noexcept
{
    // Without modulation the phase is already in range; floor is a library call here.
    if (x >= 0.0f && x < 1.0f)
        return x;
    float t = x - std::floor (x);
    return t < 1.0f ? t : 0.0f;
}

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

// Pitch in semitones can reach far beyond the audible range once envelope depth and
// pitch follow add up; anything above 2^64 times 440 Hz is capped at nyquist anyway.
float pitchToFrequency (float pitch) noexcept
{
    return 440.0f * ShapedEnvelope::fastpow2 (std::min ((pitch - 69.0f) / 12.0f, 64.0f));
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

bool DrumSound::SoundCore::isSounding() const noexcept
{
    return oscEnvelope.state != 0 || noiseEnvelope.state != 0 || ringing;
}

void DrumSound::SoundCore::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    oscillator.sampleRate = newSampleRate;
    for (auto& o : clusterOscillators)
    {
        o.sampleRate = newSampleRate;
        o.waveform = 3;
    }
    clusterFrequency = -1.0f;
    sampleEngineRate = newSampleRate;

    resonator.prepare (newSampleRate);

    stutterSampleRate = static_cast<float> (newSampleRate);
    oscEnvelope.sampleRate = newSampleRate;
    noiseEnvelope.sampleRate = newSampleRate;
    pitchEnvelope.sampleRate = newSampleRate;
    filterSampleRate = newSampleRate;
    filterHalfInverseRate = static_cast<float> (1.0 / (2.0 * newSampleRate));
    eqSampleRate = newSampleRate;
    noiseFilterSampleRate = newSampleRate;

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

void DrumSound::SoundCore::updateNoiseFilterCoefficient (float cutoff) noexcept
{
    noiseFilterCoefficient = 1.0f - std::exp (-twoPi * cutoff / static_cast<float> (noiseFilterSampleRate));
}

void DrumSound::SoundCore::updateEqualiserCoefficients (float frequency, float gainDb, float q) noexcept
{
    eqGainDb = gainDb;
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float w = twoPi * frequency / static_cast<float> (eqSampleRate);
    const float alpha = std::sin (w) / (2.0f * q);
    const float cosW = std::cos (w);
    const float a0 = 1.0f + alpha / a;
    eqB0 = (1.0f + alpha * a) / a0;
    eqB1 = -2.0f * cosW / a0;
    eqB2 = (1.0f - alpha * a) / a0;
    eqA1 = -2.0f * cosW / a0;
    eqA2 = (1.0f - alpha / a) / a0;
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
        const float d = 1.0f - 1.0f / resonance;
        damping = d < 0.0f ? 2.0f : 2.0f * (1.0f - std::sqrt (std::sqrt (std::min (d, 1.0f))));
        cachedDamping = damping;
        cachedResonance = resonance;
    }

    const float t = std::min (cutoff * filterHalfInverseRate, 0.25f) * 0.5f;
    const float f = 2.0f * PhasorOscillator::bhaskaraSine (t);
    filterFrequency = f;
    filterDamping = std::min ({ damping, 2.0f, 2.0f / f - f / 2.0f });
    filterCacheValid = true;
}

void DrumSound::SoundCore::updateBankPanGains (const DrumParameters& p) noexcept
{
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

    pitchFollowOffset = static_cast<float> (note - 36) * p.pitchFollow;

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
    if (scratch.getNumChannels() < 4 || scratch.getNumSamples() < n)
        scratch.setSize (4, n, false, false, true);

    const DrumParameters& p = hasNote ? parameters : soundParameters;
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
        if (oscActive)
            renderOscillator (p, n);
        renderClapper (n);
        perSampleCoefficients = p.filterEnvAmount != 0.0f;
    }

    renderFilter (p, n, perSampleCoefficients);
    renderResonator (p, n);

    float peak = 0.0f;
    renderDriveEqualiserAndLevel (p, n, peak);
    detectSilence (n, peak);

    if (n > 0 && output.getNumChannels() > 0)
    {
        output.addFrom (0, startSample, scratch, 0, 0, n);
        if (output.getNumChannels() > 1)
            output.addFrom (1, startSample, scratch, 1, 0, n);
    }
}

void DrumSound::SoundCore::renderNoise (const DrumParameters& p, int n) noexcept
{
    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);
    auto* cutoff = scratch.getWritePointer (2);
    auto* modulation = scratch.getWritePointer (3);

    const float c = noiseFilterCoefficient;
    const bool stereo = p.noiseStereo > 0.0f;
    const bool filterEnvelope = p.filterEnvAmount != 0.0f;
    const float modulationGain = 2.0f * noiseVelocityGain * p.xModAmount;

    for (int i = 0; i < n; ++i)
    {
        const float r = noiseRandom.nextFloat();
        noiseHoldCounter += 1.0f;
        if (noiseHoldCounter >= noiseHoldLength)
        {
            noiseHoldCounter -= noiseHoldLength;
            noiseHeld = 2.0f * r - 1.0f;
        }

        float nR = 0.0f;
        if (stereo)
        {
            const float rr = noiseRandomRight.nextFloat();
            noiseHoldCounterRight += 1.0f;
            if (noiseHoldCounterRight >= noiseHoldLengthRight)
            {
                noiseHoldCounterRight -= noiseHoldLengthRight;
                noiseHeldRight = 2.0f * rr - 1.0f;
            }
            noiseFilterLeft += c * (noiseHeld - noiseFilterLeft);
            noiseFilterRight += c * (noiseHeldRight - noiseFilterRight);
            nR = noiseFilterRight;
        }
        else
        {
            noiseFilterLeft += c * (noiseHeld - noiseFilterLeft);
        }
        const float nL = noiseFilterLeft;

        const float e = noiseEnvelope.process();
        modulation[i] = modulationGain * nL;

        const float g = noiseLevel * noiseVelocityGain * e;
        left[i] += 0.5f * nL * g;
        right[i] += 0.5f * ((1.0f - p.noiseStereo) * nL * g + p.noiseStereo * nR * g);

        if (filterEnvelope)
            cutoff[i] = juce::jlimit (20.0f, 20000.0f, fasterpow2 (4.0f * p.filterEnvAmount * e) * baseCutoff);
    }

    if (! filterEnvelope && n > 0)
        cutoff[0] = juce::jlimit (20.0f, 20000.0f, idleEnvelopeLevel * baseCutoff);
}

void DrumSound::SoundCore::renderOscillator (const DrumParameters& p, int n) noexcept
{
    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);
    const auto* modulation = scratch.getReadPointer (3);

    const float nyquist = static_cast<float> (sampleRate) * 0.5f;
    const float level = 0.5f * oscLevel * oscVelocityGain;
    const auto waveform = p.oscWaveform;

    // An idle pitch envelope gives 0 every sample, and without depth its value has no
    // effect: either way the frequency is the same for the whole block.
    const bool steadyPitch = pitchEnvelope.state == 0 || pitchEnvelopeDepth == 0.0f;
    const float steadyFrequency = steadyPitch
        ? std::min (nyquist, pitchToFrequency (0.0f * pitchEnvelopeDepth + p.oscPitch + pitchFollowOffset))
        : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        float f = steadyFrequency;
        if (steadyPitch)
        {
            if (pitchEnvelope.state != 0)
                pitchEnvelope.process();
        }
        else
        {
            const float pe = pitchEnvelope.process();
            const float pitch = pe * pitchEnvelopeDepth + p.oscPitch + pitchFollowOffset;
            f = std::min (nyquist, pitchToFrequency (pitch));
        }
        const float phi = modulation[i];

        float x = 0.0f;
        if (waveform == 4)
        {
            if (f != clusterFrequency)
            {
                clusterFrequency = f;
                const float ratio = f / middleC;
                for (size_t k = 0; k < clusterOscillators.size(); ++k)
                {
                    auto& o = clusterOscillators[k];
                    const float fk = ratio * clusterRatios[k];
                    if (fk != o.frequency)
                    {
                        o.frequency = fk;
                        o.phaseIncrement = fk / o.sampleRate;
                    }
                }
            }

            float sum = 0.0f;
            for (auto& o : clusterOscillators)
            {
                o.phase += o.phaseIncrement;
                if (o.phase >= 1.0)
                    o.phase -= 1.0;
                sum += o.getSample (wrapPhase (static_cast<float> (o.phase) + phi), static_cast<float> (o.phaseIncrement));
            }
            x = sum / 6.0f;
        }
        else if (waveform == 5)
        {
            if (samplePlaying && sampleData != nullptr && sampleLength > 0)
            {
                const float k = std::max (0.0f, 1.0f + 4.0f * phi);
                const double rate = (sampleSourceRate / sampleEngineRate) * std::min (nyquist, k * f) / middleC;
                const auto i0 = static_cast<int> (samplePosition);
                if (i0 >= 0 && i0 < sampleLength)
                {
                    const float a = sampleData[i0];
                    const float b = i0 + 1 < sampleLength ? sampleData[i0 + 1] : 0.0f;
                    x = a + (b - a) * static_cast<float> (samplePosition - i0);
                    samplePosition += rate;
                    if (samplePosition >= sampleLength || samplePosition < 0.0)
                        samplePlaying = false;
                }
                else if (rate > 0.0)
                {
                    samplePlaying = false;
                }
            }
        }
        else
        {
            if (f != oscillator.frequency)
            {
                oscillator.frequency = f;
                oscillator.phaseIncrement = f / oscillator.sampleRate;
            }
            oscillator.phase += oscillator.phaseIncrement;
            if (oscillator.phase >= 1.0)
                oscillator.phase -= 1.0;
            x = oscillator.getSample (wrapPhase (static_cast<float> (oscillator.phase) + phi),
                                      static_cast<float> (oscillator.phaseIncrement));
        }

        const float s = level * oscEnvelope.process() * x;
        left[i] += s;
        right[i] += s;
    }
}

void DrumSound::SoundCore::renderClapper (int n) noexcept
{
    if (stutterState == 0)
        return;

    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        float g;
        if (stutterState == 1)
        {
            stutterPhase += 1.0f / stutterSampleRate / stutterFirstLength;
            g = 1.0f - stutterPhase;
            if (stutterPhase >= 1.0f)
            {
                stutterPhase = 0.0f;
                stutterState = 2;
            }
        }
        else if (stutterState == 2)
        {
            stutterPhase += 1.0f / stutterSampleRate / stutterSecondLength;
            if (stutterPhase >= 1.0f)
            {
                stutterState = 0;
                g = 0.0f;
            }
            else
            {
                g = 1.0f - stutterPhase;
            }
        }
        else
        {
            break; // the clapper ended earlier in this block: full level from here on
        }

        const float gain = 1.0f - (1.0f - std::max (g, 0.0f)) * stutterDepth;
        left[i] *= gain;
        right[i] *= gain;
    }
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
    float f = filterFrequency;
    float q = filterDamping;
    const float resonance = p.filterRes;

    for (int i = 0; i < n; ++i)
    {
        if (perSampleCoefficients)
        {
            updateFilterCoefficients (cutoff[i], resonance);
            f = filterFrequency;
            q = filterDamping;
        }

        step (left[i], xpL, lowL, bandL, highL, f, q);
        step (right[i], xpR, lowR, bandR, highR, f, q);
        left[i] = respond (lowL, bandL, highL);
        right[i] = respond (lowR, bandR, highR);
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
    if (! bypassed)
    {
        auto* left = scratch.getWritePointer (0);
        auto* right = scratch.getWritePointer (1);
        const bool combsBypassed = p.metalCombBypass != 0;
        const float wet = juce::jlimit (0.0f, 1.0f, combsBypassed ? p.metalDispMix : p.metalCombMix);

        constexpr int chunk = MetalResonator::blockChunk;
        float input[chunk], mono[chunk], banks[MetalResonator::numBanks][chunk];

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
                l[i] += (outL - l[i]) * wet;
                r[i] += (outR - r[i]) * wet;
            }
        }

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

void DrumSound::SoundCore::renderDriveEqualiserAndLevel (const DrumParameters& p, int n, float& peak) noexcept
{
    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);

    const float drive = p.distDrive + 1.0f;
    for (int i = 0; i < n; ++i)
    {
        left[i] = DrumSound::SoundCore::driveCurve (left[i] * drive);
        right[i] = DrumSound::SoundCore::driveCurve (right[i] * drive);
    }

    if (std::abs (eqGainDb) > 1.0e-6f)
    {
        const auto biquad = [this] (float* data, std::array<float, 4>& state, int count)
        {
            const float b0 = eqB0, b1 = eqB1, b2 = eqB2, a1 = eqA1, a2 = eqA2;
            float x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3];
            for (int i = 0; i < count; ++i)
            {
                const float x = data[i];
                const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                data[i] = y;
            }
            state = { x1, x2, y1, y2 };
        };
        biquad (left, eqStateLeft, n);
        biquad (right, eqStateRight, n);
    }

    const float gainLeft = outputGain * panLeft;
    const float gainRight = outputGain * panRight;
    for (int i = 0; i < n; ++i)
    {
        left[i] *= gainLeft;
        right[i] *= gainRight;
        peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
    }
}

void DrumSound::SoundCore::detectSilence (int n, float peak) noexcept
{
    if (oscEnvelope.state != 0 || noiseEnvelope.state != 0)
    {
        ringing = true;
        silentSamples = ringSamples = 0;
        return;
    }

    const bool silent = n < 1 || peak < 1.0e-4f;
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
