/*
 * Runs one pad's sound on two cores: the voice plays the current note and the tail fades out the
 * one before it. A trigger or choke swaps the two roles, then resets whichever core has become the
 * voice. Rendering has two halves: beginProcess decides which cores take part and fills their
 * jobs, the static SoundCore stages run over those jobs, and finishProcess mixes voice and tail,
 * then feeds the scope and the display values. The pending flags link the halves, so both need the
 * same arguments and nothing may swap the cores in between. Sample data is held once per core.
 */
#include "dsp/DrumSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace DSP
{
namespace
{
// Each step can be undone (a shift folded in by xor, or a product with an odd constant), so
// different inputs never collide on one result.
std::uint32_t mixBits (std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The curve table stays: updateInvariants marks it whenever the shape changes.
void startEnvelope (ShapedEnvelope& envelope) noexcept
{
    // A state other than 0 in the oscillator or noise envelope is what isSounding looks for, so
    // the core counts as sounding from here on.
    envelope.state = 1;
    envelope.value = 0.0f;
}
} // namespace

DrumSound::DrumSound()
    : scopeBuffer (static_cast<size_t> (scopeSize))
{
    // The vector gets its full size at construction because atomics cannot be moved, which rules
    // out growing it later.
    for (auto& value : scopeBuffer)
        value.store (0.0f, std::memory_order_relaxed);
}

void DrumSound::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    for (auto& core : cores)
        core.prepare (newSampleRate, maximumBlockSize);

    const int blockSize = std::max (1, maximumBlockSize);
    if (tailBuffer.getNumChannels() != 2 || tailBuffer.getNumSamples() != blockSize)
        tailBuffer.setSize (2, blockSize);
}

// Covers the settings that depend on the record alone. Those that also need the velocity or the
// note, such as gains and envelope rates, come from updateInvariants.
void DrumSound::applyRecordToCore (SoundCore& core, const DrumParameters& record)
{
    core.applySourceSettings (record);
    core.updateEqualiserCoefficients (record.eqFreq, record.eqGain, record.eqQ);
    core.resonator.applyControls (MetalResonator::Controls::fromParameters (record));
    core.updateBankPanGains (record);
}

void DrumSound::setParameters (const DrumParameters& record)
{
    // hasParameters lets the first record through even when it equals the default one.
    if (hasParameters && parameters == record)
        return;

    parameters = record;
    hasParameters = true;
    ++parametersRevision;

    for (auto* core : { &voice(), &tail() })
    {
        // A core with a note renders from the copy it took at its trigger, so a new record must
        // not disturb it; applyLiveParameters is the way to change a note under way.
        if (core->hasNote)
            continue;

        applyRecordToCore (*core, record);
        if (core->isSounding())
            core->updateInvariants (record);
    }
}

void DrumSound::trigger (float velocity, int note, const DrumParameters& record, bool fromSequencer, bool outputBusHeld)
{
    secondsSinceTrigger.store (0.0f, std::memory_order_relaxed);

    // The swap brings back the core that held the older tail. If that was still fading, it is cut
    // here, as there are only two cores.
    if (voice().isSounding())
        moveVoiceToTail();

    // Fetched after the swap, since voice() may now name the other core.
    auto& core = voice();

    // Written so that a velocity that is not a number starts nothing either.
    if (! (velocity > 0.001f))
    {
        // The previous note has already moved to the tail, so a trigger at zero velocity ends it
        // with a fade, much as choke does.
        core.silence();
        return;
    }

    core.note = note;
    core.velocity = std::min (velocity, 1.0f);
    core.parameters = record;
    core.hasNote = true;
    core.fromSequencer = fromSequencer;
    core.outputBusHeld = outputBusHeld;

    applyRecordToCore (core, record);

    // The noise pattern follows the noise colour, so the same sound hits the same way.
    std::uint32_t bits;
    std::memcpy (&bits, &record.noiseFilterCutoff, sizeof bits);
    // Both seeds come from the same bits, mixed with different constants so that left and right
    // differ. They are set on every note because the generators otherwise run on from wherever the
    // last note or silence left them.
    core.noiseRandom.setSeed (static_cast<juce::int64> (mixBits (bits ^ 0x9E3779B9u) & 0x7FFFFFFFu));
    core.noiseRandomRight.setSeed (static_cast<juce::int64> (static_cast<std::int32_t> (mixBits (bits ^ 0x85EBCA6Bu))));

    core.resetForNote();

    startEnvelope (core.oscEnvelope);
    startEnvelope (core.noiseEnvelope);
    startEnvelope (core.pitchEnvelope);

    if (record.stutterStrength > 0.01f)
    {
        // A stutterLength of 0.5 gives 0.002 + 0.009 = 0.011 s for the first ramp and 0.022 s for
        // the second: the level falls, jumps back up, falls again over twice the time, and the
        // clapper ends after 33 ms.
        core.stutterFirstLength = 0.002f + 0.018f * record.stutterLength;
        core.stutterSecondLength = 2.0f * core.stutterFirstLength;
        core.stutterPhase = 0.0f;
        core.stutterState = 1;
        core.stutterDepth = record.stutterStrength;
    }
    else
    {
        // The core may have been cut off in the middle of an earlier note's stutter, so the state
        // has to be cleared explicitly.
        core.stutterState = 0;
        core.stutterDepth = 0.0f;
    }

    // Comes last because it reads the velocity and note stored above, and because resetForNote has
    // dropped the cached filter coefficients, which this works out again.
    core.updateInvariants (record);
}

void DrumSound::choke()
{
    // Only a sounding note moves to the tail: swapping a silent core in would cut a
    // tail that is still fading, which clicks.
    if (voice().isSounding())
        moveVoiceToTail();
    // After a swap this silences the core that held the older tail, not the note that has just
    // begun to fade.
    voice().silence();
}

void DrumSound::moveVoiceToTail() noexcept
{
    // Flips between 0 and 1. The core that becomes the voice still holds its old state, so the
    // caller must reset or silence it.
    voiceIndex = 1u - voiceIndex;
    tailActive = true;
    // Every handover starts a full fade: 256 samples, about 5.8 ms at 44.1 kHz.
    tailSamplesRemaining = tailFadeSamples;
}

void DrumSound::applyLiveParameters (const DrumParameters& record, bool onlyFromSequencer)
{
    auto& core = voice();
    if (! core.isSounding() || (onlyFromSequencer && ! core.fromSequencer))
        return;

    // Replaces the note's own copy, which recordFor hands to the renderer. Phases, envelope
    // positions and noise seeds stay, so the note carries on; the equaliser follows through
    // updateInvariants.
    core.parameters = record;
    core.applySourceSettings (record);
    core.resonator.applyControls (MetalResonator::Controls::fromParameters (record));
    core.updateBankPanGains (record);
    core.updateInvariants (record);
}

void DrumSound::process (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                         juce::AudioBuffer<float>* tailOutput)
{
    juce::ScopedNoDenormals noDenormals;

    SoundCore::FilterJob jobs[maxJobs];
    const int numJobs = beginProcess (output, startSample, numSamples, tailOutput, jobs);
    SoundCore::finishSources (jobs, numJobs, numSamples);
    SoundCore::renderFilters (jobs, numJobs, numSamples);
    SoundCore::renderResonators (jobs, numJobs, numSamples);
    SoundCore::renderEqualisers (jobs, numJobs, numSamples);
    finishProcess (output, startSample, numSamples, tailOutput);
}

int DrumSound::beginProcess (const juce::AudioBuffer<float>& output, int startSample, int numSamples,
                             const juce::AudioBuffer<float>* tailOutput, SoundCore::FilterJob* jobs)
{
    // Cleared before the range checks, so that a rejected span makes finishProcess return at once,
    // without output or elapsed time.
    pendingSpan = pendingVoice = pendingTail = false;

    if (startSample < 0 || numSamples < 0 || output.getNumSamples() < startSample + numSamples)
        return 0;
    if (tailOutput != nullptr && tailOutput->getNumSamples() < startSample + numSamples)
        return 0;

    pendingSpan = true;
    int numJobs = 0;

    auto& core = voice();
    if (core.isSounding())
    {
        pendingVoice = true;
        // The job keeps a pointer to this record, either the core's copy or the sound's
        // parameters, so neither may change before finishProcess.
        const auto& record = core.recordFor (parameters);
        jobs[numJobs++] = { &core, &record, core.beginSources (record, numSamples) };
    }

    // A tail that renders the whole span goes through its stages beside the voice; a
    // shorter one ends within the span and renders on its own.
    if (tailActive && numSamples > 0 && tailSamplesRemaining >= numSamples)
    {
        pendingTail = true;
        clearTailBuffer (numSamples);
        auto& fading = tail();
        const auto& record = fading.recordFor (parameters);
        jobs[numJobs++] = { &fading, &record, fading.beginSources (record, numSamples) };
    }
    return numJobs;
}

void DrumSound::finishProcess (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                               juce::AudioBuffer<float>* tailOutput)
{
    if (! pendingSpan)
        return;
    pendingSpan = false;

    // Read before the tail is mixed, because addTail and renderTail clear tailActive when the fade
    // ends, and that last block still counts as rendered.
    bool rendered = tailActive;
    if (pendingVoice)
    {
        pendingVoice = false;
        auto& core = voice();
        core.finishBlock (output, startSample, numSamples, core.recordFor (parameters));
        rendered = true;
    }

    auto& tailDestination = tailOutput != nullptr ? *tailOutput : output;
    if (pendingTail)
    {
        pendingTail = false;
        auto& fading = tail();
        // Rendered at full level from index 0 of its own buffer; the fade is applied in addTail.
        fading.finishBlock (tailBuffer, 0, numSamples, fading.recordFor (parameters));
        addTail (tailDestination, startSample, numSamples);
    }
    else if (tailActive)
    {
        renderTail (tailDestination, startSample, numSamples);
    }

    // Runs for silent spans too, so the ring keeps moving when nothing plays.
    if (scopeEnabled.load (std::memory_order_relaxed))
        writeScope (output, startSample, numSamples, tailOutput);

    if (rendered)
    {
        secondsSinceTrigger.store (secondsSinceTrigger.load (std::memory_order_relaxed)
                                       + static_cast<float> (numSamples / sampleRate),
                                   std::memory_order_relaxed);
        publishEnvelopeProgress();
    }
}

void DrumSound::publishEnvelopeProgress() noexcept
{
    const auto& core = voice();
    envelopeProgress[oscillatorAmplitude].store (core.oscEnvelope.elapsedShare(), std::memory_order_relaxed);
    envelopeProgress[noiseAmplitude].store (core.noiseEnvelope.elapsedShare(), std::memory_order_relaxed);
    envelopeProgress[pitch].store (core.pitchEnvelope.elapsedShare(), std::memory_order_relaxed);
}

void DrumSound::renderTail (juce::AudioBuffer<float>& destination, int startSample, int numSamples)
{
    if (tailSamplesRemaining < 1)
    {
        tailActive = false;
        return;
    }

    const int m = clearTailBuffer (numSamples);
    tail().processBlock (tailBuffer, 0, m, parameters);
    addTail (destination, startSample, m);
}

// The tail renders at most what its fade has left; returns that many samples.
int DrumSound::clearTailBuffer (int numSamples)
{
    const int m = std::min (tailSamplesRemaining, numSamples);
    // Grows only for a block longer than prepared for. The contents need not survive, since they
    // are cleared next.
    if (tailBuffer.getNumChannels() < 2 || tailBuffer.getNumSamples() < m)
        tailBuffer.setSize (2, m, false, false, true);

    // The core adds into this buffer, so whatever the last block left would be heard again.
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::clear (tailBuffer.getWritePointer (channel), m);
    return m;
}

// Needs m to be no more than tailSamplesRemaining, or the gain would turn negative;
// clearTailBuffer and the check in beginProcess see to that.
void DrumSound::addTail (juce::AudioBuffer<float>& destination, int startSample, int m) noexcept
{
    const auto* tailLeft = tailBuffer.getReadPointer (0);
    const auto* tailRight = tailBuffer.getReadPointer (1);
    auto* left = destination.getNumChannels() > 0 ? destination.getWritePointer (0, startSample) : nullptr;
    auto* right = destination.getNumChannels() > 1 ? destination.getWritePointer (1, startSample) : nullptr;
    const float inverseFade = 1.0f / static_cast<float> (tailFadeSamples);

    for (int t = 0; t < m; ++t)
    {
        // The gain starts at 256 / 256 = 1 and ends at 1 / 256. The counter is a member, so the
        // fade continues across blocks: after 128 samples the next block starts at 0.5.
        const float g = static_cast<float> (tailSamplesRemaining) * inverseFade;
        if (left != nullptr)
            left[t] += tailLeft[t] * g;
        if (right != nullptr)
            right[t] += tailRight[t] * g;
        // Counts down even when the destination has no channels, so the tail still ends.
        --tailSamplesRemaining;
    }

    if (tailSamplesRemaining <= 0)
        tailActive = false;
}

void DrumSound::writeScope (const juce::AudioBuffer<float>& output, int startSample, int numSamples,
                            const juce::AudioBuffer<float>* tailOutput) noexcept
{
    const auto channel = [startSample] (const juce::AudioBuffer<float>* buffer, int index) -> const float*
    {
        return buffer != nullptr && buffer->getNumChannels() > index ? buffer->getReadPointer (index, startSample) : nullptr;
    };
    const float* sources[] { channel (&output, 0), channel (&output, 1), channel (tailOutput, 0), channel (tailOutput, 1) };

    int position = scopeWritePosition.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (const auto* source : sources)
            if (source != nullptr)
                sum += source[i];

        // Half the sum of up to four channels: the mean of left and right for the output, plus
        // that of a separate tail buffer.
        scopeBuffer[static_cast<size_t> (position)].store (0.5f * sum, std::memory_order_relaxed);
        position = (position + 1) % scopeSize;
    }
    // The release store publishes the samples written above to a reader that loads the position
    // with acquire, as copyScope does.
    scopeWritePosition.store (position, std::memory_order_release);
}

int DrumSound::copyScope (float* destination, int numValues) const noexcept
{
    const int position = scopeWritePosition.load (std::memory_order_acquire);
    const int count = std::min (numValues, scopeSize);
    // Copies in slot order, not by age. After a full copy the returned position is the slot due to
    // be overwritten next, so reading from there and wrapping round gives oldest to newest.
    for (int i = 0; i < count; ++i)
        destination[i] = scopeBuffer[static_cast<size_t> (i)].load (std::memory_order_relaxed);
    return position;
}

void DrumSound::setSample (const juce::AudioBuffer<float>& buffer, double sourceSampleRate)
{
    for (auto& c : cores)
    {
        auto* core = &c;
        core->sampleBuffer.makeCopyOf (buffer);
        // A damaged file may report no usable rate; such a sample plays at the engine's rate.
        core->sampleSourceRate = std::isfinite (sourceSampleRate) && sourceSampleRate > 0.0 ? sourceSampleRate
                                                                                           : core->sampleEngineRate;
        const bool hasData = core->sampleBuffer.getNumChannels() > 0 && core->sampleBuffer.getNumSamples() > 0;
        // Taken again after the copy, which may have moved the storage. An empty buffer leaves a
        // null pointer and length 0, which the sample source renders as silence.
        core->sampleData = hasData ? core->sampleBuffer.getReadPointer (0) : nullptr;
        core->sampleLength = hasData ? core->sampleBuffer.getNumSamples() : 0;
    }
}

DrumSound::PreparedSample DrumSound::prepareSample (const juce::AudioBuffer<float>& buffer, double sourceSampleRate)
{
    PreparedSample prepared;
    for (auto& copy : prepared.buffers)
        copy.makeCopyOf (buffer);
    // Stored unchecked: the fallback is a core's engine rate, which this static function cannot
    // know, so swapSample applies it.
    prepared.sourceSampleRate = sourceSampleRate;
    return prepared;
}

void DrumSound::swapSample (PreparedSample& prepared) noexcept
{
    for (size_t i = 0; i < cores.size(); ++i)
    {
        auto& core = cores[i];
        // The play position stays, so a sounding sample goes on at the same index in the new data
        // and stops if that lies past its end.
        std::swap (core.sampleBuffer, prepared.buffers[i]);
        core.sampleSourceRate = std::isfinite (prepared.sourceSampleRate) && prepared.sourceSampleRate > 0.0
                                    ? prepared.sourceSampleRate
                                    : core.sampleEngineRate;
        const bool hasData = core.sampleBuffer.getNumChannels() > 0 && core.sampleBuffer.getNumSamples() > 0;
        // The pointer must follow the swap: the old one refers to storage that prepared now owns
        // and the caller will free.
        core.sampleData = hasData ? core.sampleBuffer.getReadPointer (0) : nullptr;
        core.sampleLength = hasData ? core.sampleBuffer.getNumSamples() : 0;
    }
}

} // namespace DSP
