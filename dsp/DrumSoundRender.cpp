/*
 * Renders one drum sound offline, block by block, into a stereo buffer, and supplies ready-made
 * parameter records to render. renderDrumSound builds and prepares a DrumSound, hands it to
 * renderDrumSoundInto, then trims the buffer to the returned length. Within a block the sound
 * alternates between process and trigger, so each block is cut at its hits.
 */
#include "dsp/DrumSoundRender.h"

#include <algorithm>
#include <memory>

namespace DSP
{

int renderDrumSoundInto (DrumSound& sound, const DrumParameters& record, const DrumRenderSettings& settings,
                         juce::AudioBuffer<float>& output)
{
    // The shorter of the request and the buffer bounds the render, so nothing is written past the
    // output. A limit of zero or less skips the loop and returns 0.
    const int total = std::min (settings.maximumSamples, output.getNumSamples());
    // At least one sample per block makes position advance; a size of 0 would loop forever.
    const int blockSize = std::max (1, settings.blockSize);

    int lastHit = 0;
    for (const auto& hit : settings.hits)
        lastHit = std::max (lastHit, hit.sampleOffset);

    int position = 0;
    while (position < total)
    {
        const int blockEnd = std::min (total, position + blockSize);
        sound.setParameters (record);

        int cursor = position;
        for (const auto& hit : settings.hits)
        {
            // The range is half-open, so a hit on a block border fires once, in the later block. A
            // negative offset, or one at or past total, never fires.
            if (hit.sampleOffset < position || hit.sampleOffset >= blockEnd)
                continue;
            if (hit.sampleOffset > cursor)
            {
                // Samples before the hit are rendered first. With blocks of 64 and a hit at 100,
                // the block from 64 to 128 renders 36 samples, triggers, then renders the last 28.
                sound.process (output, cursor, hit.sampleOffset - cursor, nullptr);
                cursor = hit.sampleOffset;
            }
            sound.trigger (hit.velocity, hit.note, record, false, false);
        }

        if (blockEnd > cursor)
            sound.process (output, cursor, blockEnd - cursor, nullptr);

        position = blockEnd;
        // position has to pass lastHit, as silence between hits must not end the render. With a
        // hit at 64 and blocks of 64, position is 64 after the first block and that hit is still
        // to come.
        if (settings.stopWhenSilent && position > lastHit && ! sound.isSounding())
            break;
    }
    return position;
}

juce::AudioBuffer<float> renderDrumSound (const DrumParameters& record, const DrumRenderSettings& settings)
{
    auto sound = std::make_unique<DrumSound>();
    sound->prepare (settings.sampleRate, std::max (1, settings.blockSize));
    if (settings.padSample != nullptr)
        sound->setSample (*settings.padSample, settings.padSampleRate);

    juce::AudioBuffer<float> output (2, std::max (0, settings.maximumSamples));
    output.clear();
    const int rendered = renderDrumSoundInto (*sound, record, settings, output);
    // Keeps the rendered samples and the existing allocation, changing only the length.
    output.setSize (2, rendered, true, false, true);
    return output;
}

DrumParameters makeExampleSound (ExampleSound sound)
{
    DrumParameters p;
    // Base values for the examples. A case may override them, as the snare does with eqGain, and
    // fields it leaves alone keep the record's own defaults.
    p.eqGain = 0.0f;
    p.masterVol = 0.9f;

    switch (sound)
    {
        case ExampleSound::kick:
            p.oscWaveform = 0;
            p.oscPitch = 33.0f;
            p.oscDecay = 0.45f;
            p.oscShape = 10.0f;
            p.sourceMix = 0.0f;
            p.pitchEnvAmount = 36.0f;
            p.pitchEnvAttack = 0.0f;
            p.pitchEnvDecay = 0.06f;
            p.pitchEnvShape = -20.0f;
            p.distDrive = 0.5f;
            break;

        case ExampleSound::snare:
            p.oscWaveform = 1;
            p.oscPitch = 54.0f;
            p.oscDecay = 0.12f;
            p.sourceMix = 0.6f;
            p.noiseAttack = 0.0f;
            p.noiseDecay = 0.2f;
            p.noiseShape = -10.0f;
            p.noiseFilterCutoff = 14000.0f;
            p.pitchEnvAmount = 7.0f;
            p.pitchEnvDecay = 0.03f;
            p.filterCutoff = 5000.0f;
            p.filterRes = 1.2f;
            p.filterType = 0.0f;
            p.filterEnvAmount = 0.3f;
            p.eqFreq = 200.0f;
            p.eqGain = 3.0f;
            p.eqQ = 1.0f;
            break;

        case ExampleSound::closedHat:
            p.oscWaveform = 4;
            p.oscPitch = 72.0f;
            p.oscDecay = 0.05f;
            p.oscShape = -20.0f;
            p.sourceMix = 0.4f;
            p.noiseAttack = 0.0f;
            p.noiseDecay = 0.05f;
            p.noiseShape = -20.0f;
            p.noiseFilterCutoff = 20000.0f;
            p.filterCutoff = 7000.0f;
            p.filterRes = 1.5f;
            p.filterType = 2.0f;
            p.masterVol = 0.7f;
            break;

        case ExampleSound::bell:
            p.oscWaveform = 0;
            p.oscPitch = 81.0f;
            p.oscDecay = 0.4f;
            p.sourceMix = 0.15f;
            p.noiseAttack = 0.0f;
            p.noiseDecay = 0.01f;
            p.metalCombBypass = 0;
            p.metalCombMix = 0.7f;
            p.metalCombFeedbackTrim.fill (0.97f);
            p.metalCombFrequency = { 880.0f, 1320.0f, 1760.0f, 2640.0f, 1100.0f, 1650.0f,
                                     2200.0f, 3300.0f, 1480.0f, 2220.0f, 2960.0f, 4440.0f };
            p.metalBankLevel = { 0.8f, 0.6f, 0.4f };
            p.masterVol = 0.6f;
            break;

        case ExampleSound::clap:
            p.sourceMix = 1.0f;
            p.noiseAttack = 0.001f;
            p.noiseDecay = 0.25f;
            p.noiseShape = 20.0f;
            p.noiseFilterCutoff = 15000.0f;
            p.noiseStereo = 0.3f;
            p.filterCutoff = 1200.0f;
            p.filterRes = 1.5f;
            p.filterType = 1.0f;
            p.stutterLength = 0.4f;
            p.stutterStrength = 1.0f;
            break;

        case ExampleSound::samplePad:
            p.oscWaveform = 5;
            p.oscPitch = 60.0f;
            p.oscDecay = 1.0f;
            p.oscShape = 0.0f;
            p.sourceMix = 0.0f;
            break;
    }
    return p;
}

namespace
{
// A name's place here is its ExampleSound value, because the lookup casts the index; a new
// enumerator needs its name at the same place.
const char* const exampleNames[] { "kick", "snare", "closedHat", "bell", "clap", "samplePad" };
} // namespace

std::optional<ExampleSound> exampleSoundFromName (const juce::String& name)
{
    for (int i = 0; i < (int) std::size (exampleNames); ++i)
        if (name.equalsIgnoreCase (exampleNames[i]))
            return static_cast<ExampleSound> (i);
    return std::nullopt;
}

juce::StringArray exampleSoundNames()
{
    juce::StringArray names;
    for (const auto* name : exampleNames)
        names.add (name);
    return names;
}

} // namespace DSP
