/*
 * Drives the drum sound to the ends of its parameter ranges and checks what must hold whatever the
 * record: clean and bounded output, correct probe counts and no allocation while rendering.
 * Records are built from everythingOn(), which puts the stages of the voice to work, and
 * hostRange() supplies the limits that are written into them through the field table. The probe is
 * global state, so the tests that switch it save its setting first and restore it at the end. In
 * the allocation test, prepare and setSample must come before counting starts.
 */
#include <gtest/gtest.h>

#include "dsp/DrumParameterFields.h"
#include "dsp/DrumSoundRender.h"
#include "dsp/DrumSoundTesting.h"
#include "dsp/KvrDspProbe.h"
#include "support/AllocationCounter.h"

#include <string_view>

using namespace DrumSoundTesting;

namespace
{
// Integer fields use this too: their limits are given as floats and pass through setFieldValue
// like the others.
struct Range { float lowest; float highest; };

// The host ranges of the record's fields (numbered families share one range).
std::optional<Range> hostRange (std::string_view name)
{
    // These two must be caught before the digits are stripped. Otherwise both would become
    // metalAllpass and get its range of 0 to 1, losing the negative half.
    if (name == "metalAllpass1" || name == "metalAllpass2")
        return Range { -0.98f, 0.98f };

    // Turns a numbered name into its family name, so metalBankPan followed by any number finds the
    // metalBankPan entry. A table entry that itself ended in a digit could therefore not be found.
    // The check for empty keeps back() valid for a name made of digits only.
    while (! name.empty() && name.back() >= '0' && name.back() <= '9')
        name.remove_suffix (1);

    struct Entry { std::string_view name; Range range; };
    // Built once, on the first call, since the lookup runs for many fields.
    static const Entry table[] {
        { "oscWaveform", { 0, 5 } }, { "oscPitch", { 0, 127 } }, { "oscDecay", { 0, 10 } },
        { "oscShape", { -100, 100 } }, { "xModAmount", { 0, 1 } },
        { "cymbalStrike", { 0, 1 } }, { "cymbalDecay", { 0, 1 } }, { "cymbalSize", { 0, 1 } },
        { "cymbalBrightness", { 0, 1 } }, { "cymbalWash", { 0, 1 } },
        { "metalDispDelay", { 0, 0.02f } }, { "metalDispFeedback", { 0, 1 } }, { "metalAllpass", { 0, 1 } },
        { "metalDrive", { 0, 1 } }, { "metalCombFeedback", { 0, 1 } }, { "metalDamping", { 0, 1 } },
        { "metalSpread", { 0, 1 } }, { "metalDispBypass", { 0, 1 } }, { "metalDispMix", { 0, 1 } },
        { "metalVibratoDepth", { 0, 1 } }, { "metalVibratoSpeed", { 0.1f, 50 } },
        { "metalVibratoSmoothing", { 0, 1 } }, { "metalAllpassDelay", { 0, 1 } },
        { "metalPhaseDistortion", { 0, 1 } }, { "metalFeedbackDb", { -60, -0.1f } },
        { "metalCombBypass", { 0, 1 } }, { "metalCombMix", { 0, 1 } }, { "metalCombLevel", { 0, 1 } },
        { "metalCombFrequency", { 10, 18000 } }, { "metalCombFeedbackTrim", { 0, 0.995f } },
        { "metalBankShift", { -1200, 1200 } }, { "metalBankHighpassCutoff", { 20, 18000 } },
        { "metalBankLevel", { 0, 1 } }, { "metalBankPan", { -1, 1 } }, { "sourceMix", { 0, 1 } },
        { "noiseAttack", { 0, 10 } }, { "noiseDecay", { 0, 10 } }, { "noiseShape", { -100, 100 } },
        { "noiseFilterCutoff", { 20, 20000 } }, { "pitchEnvAmount", { -240, 240 } },
        { "pitchEnvAttack", { 0, 10 } }, { "pitchEnvDecay", { 0, 10 } }, { "pitchEnvShape", { -100, 100 } },
        { "noiseFilterEnv", { -1, 1 } }, { "noiseStereo", { 0, 1 } }, { "pitchFollow", { 0, 4 } },
        { "filterCutoff", { 20, 20000 } }, { "filterRes", { 0.1f, 10 } }, { "filterType", { 0, 3 } },
        { "filterEnvAmount", { -1, 1 } }, { "distDrive", { 0, 24 } }, { "eqFreq", { 20, 20000 } },
        { "eqGain", { -30, 30 } }, { "eqQ", { 0.1f, 10 } }, { "stutterLength", { 0, 1 } },
        { "stutterStrength", { 0, 1 } }, { "masterVol", { 0, 1 } }, { "pan", { -1, 1 } },
        { "outputBus", { 1, 12 } }, { "velVol", { 0, 1 } }, { "velCut", { -1, 1 } }, { "velPitch", { -1, 1 } },
        { "velNoise", { -1, 1 } }, { "velOsc", { -1, 1 } }, { "velDecay", { -1, 1 } }, { "velAttack", { -1, 1 } },
        { "chokeGroup", { 0, 2 } },
    };
    for (const auto& entry : table)
        if (entry.name == name)
            return entry.range;
    // A field without an entry is passed over by the builders of extreme records, so it would go
    // untested in silence; EveryFieldHasAHostRange turns that into a failure.
    return std::nullopt;
}

// Every stage of the voice in use at once.
DSP::DrumParameters everythingOn()
{
    DSP::DrumParameters p;
    // Waveform 2 is also what the longest ringing record inherits, which is why the list of
    // further waveforms in extremeRecords() leaves it out.
    p.oscWaveform = 2;
    p.oscPitch = 48.0f;
    p.oscDecay = 0.5f;
    p.xModAmount = 0.3f;
    // Halfway between tone alone at 0 and noise alone at 1, so that both sources are heard.
    p.sourceMix = 0.5f;
    p.noiseAttack = 0.002f;
    p.noiseDecay = 0.4f;
    p.noiseStereo = 0.6f;
    p.pitchEnvAmount = 24.0f;
    p.pitchEnvDecay = 0.05f;
    p.pitchFollow = 1.0f;
    p.filterCutoff = 3000.0f;
    p.filterRes = 3.0f;
    p.filterType = 0.7f;
    p.filterEnvAmount = 0.5f;
    p.stutterStrength = 0.8f;
    p.stutterLength = 0.3f;
    // Zero means the stage runs. Both resonator stages must be on here, or the fields belonging to
    // them would be set to extremes without being rendered.
    p.metalDispBypass = 0;
    p.metalDispDelay = 0.01f;
    p.metalVibratoDepth = 0.3f;
    p.metalPhaseDistortion = 0.5f;
    p.metalCombBypass = 0;
    p.metalCombMix = 0.6f;
    p.metalCombFeedbackTrim.fill (0.9f);
    p.metalBankShift = { 30.0f, -45.0f, 0.0f };
    p.distDrive = 6.0f;
    p.eqGain = 6.0f;
    p.eqFreq = 2500.0f;
    p.pan = 0.3f;
    return p;
}

DSP::DrumParameters withEveryField (DSP::DrumParameters p, bool highest)
{
    // Fields without a known range keep the value they came with.
    for (const auto& field : DSP::drumParameterFields)
        if (const auto range = hostRange (field.name))
            DSP::setFieldValue (p, field, highest ? range->highest : range->lowest);
    return p;
}

// Everything that can ring for long, at once.
DSP::DrumParameters longestRinging()
{
    auto p = everythingOn();
    // These are the upper limits of the host ranges, as are the feedback, resonance and equaliser
    // values below, so this record asks for the longest decay with the strongest feedback.
    p.oscDecay = p.noiseDecay = p.pitchEnvDecay = 10.0f;
    p.noiseAttack = p.pitchEnvAttack = 10.0f;
    p.metalFeedbackDb = -0.1f;
    p.metalDispMix = 1.0f;
    p.metalCombFeedbackTrim.fill (0.995f);
    p.metalCombMix = 1.0f;
    p.filterRes = 10.0f;
    p.eqGain = 30.0f;
    p.eqQ = 10.0f;
    p.velDecay = 1.0f;
    return p;
}

// The label travels with the record because a failure deep in the render loop would otherwise not
// tell which record caused it.
struct Extreme
{
    std::string label;
    DSP::DrumParameters record;
};

std::vector<Extreme> extremeRecords()
{
    std::vector<Extreme> records;
    // Each field is moved alone from this common base, so a failure points to that one field; the
    // combined extremes follow afterwards.
    const auto base = everythingOn();
    for (const auto& field : DSP::drumParameterFields)
    {
        const auto range = hostRange (field.name);
        if (! range)
            continue;
        for (const bool highest : { false, true })
        {
            auto record = base;
            DSP::setFieldValue (record, field, highest ? range->highest : range->lowest);
            records.push_back ({ std::string (field.name) + (highest ? " highest" : " lowest"), record });
        }
    }
    records.push_back ({ "every field lowest", withEveryField (base, false) });
    records.push_back ({ "every field highest", withEveryField (base, true) });
    records.push_back ({ "longest ringing", longestRinging() });
    for (const int waveform : { 0, 1, 3, 4, 5 })
    {
        auto record = longestRinging();
        record.oscWaveform = waveform;
        records.push_back ({ "longest ringing, waveform " + std::to_string (waveform), record });
    }
    // A boost is already covered by the longest ringing records. Here the same long sound meets
    // the full cut at both ends of the frequency range, with the highest Q still set.
    for (const float eqFreq : { 20.0f, 20000.0f })
    {
        auto record = longestRinging();
        record.eqFreq = eqFreq;
        record.eqGain = -30.0f;
        records.push_back ({ "deepest cut at " + std::to_string (eqFreq), record });
    }
    return records;
}
} // namespace

TEST (DrumSoundSafety, EveryFieldHasAHostRange)
{
    for (const auto& field : DSP::drumParameterFields)
        EXPECT_TRUE (hostRange (field.name).has_value()) << field.name;
}

TEST (DrumSoundSafety, ExtremeRecordsRenderCleanAtEveryRate)
{
    // A short pad sample so that the sample waveform has something to play.
    juce::AudioBuffer<float> sample (1, 2000);
    for (int i = 0; i < 2000; ++i)
        sample.setSample (0, i, std::sin (0.03f * static_cast<float> (i)));

    const auto records = extremeRecords();
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        // Kept to 0.3 s because the number of renders is the number of records times three rates.
        const int length = static_cast<int> (0.3 * sampleRate);
        DSP::DrumRenderSettings settings;
        settings.sampleRate = sampleRate;
        settings.maximumSamples = length;
        // The render goes on through silence to the full length, so trouble that only appears in a
        // decayed signal is also seen.
        settings.stopWhenSilent = false;
        settings.padSample = &sample;
        // Different from the three render rates, so the sample is always resampled.
        settings.padSampleRate = 22050.0;
        // Loud and soft hits at the note range ends, one within the fade of the last.
        settings.hits = { { 0, 1.0f, 127 }, { length / 3, 0.002f, 0 }, { length / 3 + 100, 1.0f, 36 },
                          { length / 2, 1.0f, 0 } };

        for (const auto& extreme : records)
        {
            // The limit below allows for two cores at full scale, a gain of 30 dB, which is a
            // factor of about 31.6, and a margin of 20 percent: about 76 in all.
            const auto audio = DSP::renderDrumSound (extreme.record, settings);
            int bad = -1;
            ASSERT_TRUE (isCleanSignal (audio, &bad)) << extreme.label << " at " << sampleRate << ", sample " << bad;
            // Voice and fading tail are each clipped before the equaliser, which may add 30 dB.
            ASSERT_LE (audio.getMagnitude (0, audio.getNumSamples()), 2.0f * 31.63f * 1.2f) << extreme.label << " at " << sampleRate;
        }
    }
}

TEST (DrumSoundSafety, ProbeCountsTheResonatorStageOnlyWhileEnabled)
{
    auto record = everythingOn();
    DSP::DrumRenderSettings settings;
    // At the default block size of 64 this makes ten blocks, which gives the expected 10 calls and
    // 640 samples.
    settings.maximumSamples = 640;
    settings.stopWhenSilent = false;

    // The counters are shared by the whole process and keep their values between renders, so they
    // are cleared before the first reading.
    KvrDspProbe::metalCalls = 0;
    KvrDspProbe::metalSamples = 0;
    KvrDspProbe::metalNs = 0;
    const bool wasEnabled = KvrDspProbe::enabled.load();

    // A disabled probe must leave the count at zero although the resonator stage itself runs.
    KvrDspProbe::enabled = false;
    DSP::renderDrumSound (record, settings);
    EXPECT_EQ (KvrDspProbe::metalCalls.load(), 0u);

    KvrDspProbe::enabled = true;
    DSP::renderDrumSound (record, settings);
    EXPECT_EQ (KvrDspProbe::metalCalls.load(), 10u);
    EXPECT_EQ (KvrDspProbe::metalSamples.load(), 640u);
    EXPECT_GT (KvrDspProbe::metalNs.load(), 0u);

    // With both bypasses the stage does not run, but its time is still measured.
    record.metalDispBypass = record.metalCombBypass = 1;
    DSP::renderDrumSound (record, settings);
    // The counters are not cleared between the two renders, so unchanged totals mean that the
    // bypassed render added nothing.
    EXPECT_EQ (KvrDspProbe::metalCalls.load(), 10u);
    EXPECT_EQ (KvrDspProbe::metalSamples.load(), 640u);

    // Reached even after a failed check, because the checks above are of the EXPECT kind and do
    // not leave the test.
    KvrDspProbe::enabled = wasEnabled;
    KvrDspProbe::metalCalls = 0;
    KvrDspProbe::metalSamples = 0;
    KvrDspProbe::metalNs = 0;
}

TEST (DrumSoundSafety, RenderingAllocatesNothingAfterPrepare)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;
    constexpr int length = 24000;

    juce::AudioBuffer<float> sample (2, 4000);
    for (int i = 0; i < 4000; ++i)
        sample.setSample (0, i, std::sin (0.02f * static_cast<float> (i)));

    std::vector<DSP::DrumParameters> records;
    for (const auto& name : DSP::exampleSoundNames())
        records.push_back (DSP::makeExampleSound (*DSP::exampleSoundFromName (name)));
    records.push_back (everythingOn());
    records.push_back (longestRinging());
    // The other records do not bring both of these waveforms together with all the stages, and
    // they take their own paths through the oscillator code.
    auto clusterAndSample = everythingOn();
    clusterAndSample.oscWaveform = 4;
    records.push_back (clusterAndSample);
    clusterAndSample.oscWaveform = 5;
    records.push_back (clusterAndSample);

    DSP::DrumSound sound;
    // The buffers are sized here, for blocks of up to 64 samples, and must then last for all that
    // follows.
    sound.prepare (sampleRate, blockSize);
    sound.setSample (sample, 44100.0);
    // Switched on so that writing to the scope ring is part of what is counted.
    sound.scopeEnabled = true;
    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> tails (2, length);
    DSP::DrumRenderSettings settings;
    settings.sampleRate = sampleRate;
    settings.blockSize = blockSize;
    settings.maximumSamples = length;
    settings.stopWhenSilent = false;
    // The hit at 5100 falls into the fade that began at 5000, so a running tail is replaced. The
    // one at 12000 is below the velocity floor and only fades the note; 50 samples later a full
    // hit arrives during that fade.
    settings.hits = { { 0, 1.0f, 36 }, { 5000, 0.7f, 40 }, { 5100, 1.0f, 30 }, { 12000, 0.0005f, 36 }, { 12050, 1.0f, 50 } };

    // The addresses are noted before rendering, because a buffer that was resized and moved would
    // show up as a changed address.
    const auto* scratchBefore = sound.voice().scratch.getReadPointer (0);
    const auto* tailScratchBefore = sound.tail().scratch.getReadPointer (0);
    const auto* tailBufferBefore = sound.tailBuffer.getReadPointer (0);
    const bool probeWasEnabled = KvrDspProbe::enabled.load();
    KvrDspProbe::enabled = true;

    // Declared outside the scope so that the checks run after the counter is gone and their own
    // messages cannot be counted.
    std::size_t allocations = 0;
    {
        TestSupport::AllocationCounter counter;
        for (const auto& record : records)
        {
            output.clear();
            DSP::renderDrumSoundInto (sound, record, settings, output);

            // Live changes, chokes and a separate tail destination on the same sound.
            auto changed = record;
            // Copying a record happens inside the counted part, so it must not allocate either.
            changed.filterCutoff *= 0.5f;
            changed.metalBankShift[0] += 10.0f;
            // Flips the stage, so it is switched on or off in the middle of a note.
            changed.metalDispBypass = record.metalDispBypass != 0 ? 0 : 1;
            sound.trigger (1.0f, 36, record, true, false);
            sound.process (output, 0, blockSize, &tails);
            // The note was triggered as coming from the sequencer, so the change does reach it
            // although it is limited to such notes.
            sound.applyLiveParameters (changed, true);
            sound.setParameters (changed);
            sound.process (output, blockSize, blockSize, &tails);
            sound.choke();
            sound.process (output, 2 * blockSize, blockSize, &tails);
            sound.trigger (0.8f, 38, changed, false, true);
            // Runs 37 more blocks, 2368 samples, so the fade of 256 samples started by the trigger
            // ends within the loop.
            for (int position = 3 * blockSize; position < 40 * blockSize; position += blockSize)
                sound.process (output, position, blockSize, &tails);
        }
        allocations = counter.count();
    }
    KvrDspProbe::enabled = probeWasEnabled;

    EXPECT_EQ (allocations, 0u);
    // JUCE's audio buffers allocate with malloc, which the counter does not see; the
    // cores swap at every retrigger, so each must still hold one of the two blocks.
    EXPECT_TRUE (sound.voice().scratch.getReadPointer (0) == scratchBefore
                 || sound.voice().scratch.getReadPointer (0) == tailScratchBefore);
    EXPECT_TRUE (sound.tail().scratch.getReadPointer (0) == scratchBefore
                 || sound.tail().scratch.getReadPointer (0) == tailScratchBefore);
    // The tail buffer is not part of the swap, so it has to stay at the very same address.
    EXPECT_EQ (sound.tailBuffer.getReadPointer (0), tailBufferBefore);
}
