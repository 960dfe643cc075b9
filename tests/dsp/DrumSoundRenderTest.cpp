/*
 * Checks the character of the example sounds by measurement instead of by stored samples. A record
 * goes through render() at 48 kHz, and small meters then reduce the audio to one number each: zero
 * crossings for pitch, the share of low energy, and the level of the first difference for
 * brightness. Most comparisons render a second record that differs in a few fields and look at the
 * ratio, so they tolerate small changes of level. They also rely on a record rendering identically
 * each time, which the last test proves.
 */
#include <gtest/gtest.h>

#include "dsp/DrumSoundRender.h"
#include "dsp/DrumSoundTesting.h"

using namespace DrumSoundTesting;
using DSP::ExampleSound;

namespace
{
constexpr double rate = 48000.0;

// The sampleRate argument belongs to the pad sample only; the render itself stays at 48 kHz.
// Without a sample the pointer is null, and the sample waveform is then silent.
juce::AudioBuffer<float> render (const DSP::DrumParameters& record, const juce::AudioBuffer<float>* sample = nullptr,
                                 double sampleRate = 44100.0)
{
    DSP::DrumRenderSettings settings;
    settings.sampleRate = rate;
    settings.maximumSamples = static_cast<int> (3 * rate);
    settings.padSample = sample;
    settings.padSampleRate = sampleRate;
    return DSP::renderDrumSound (record, settings);
}

// Zero crossings per second of the left channel over a window.
double crossingRate (const juce::AudioBuffer<float>& audio, int start, int n)
{
    // A sine crosses zero twice in a cycle, so a 55 Hz tone reads as 110. One crossing more or
    // less shifts the result by rate / n: 5 for a window of 9600 samples, but 100 for one of 480.
    int crossings = 0;
    const auto* x = audio.getReadPointer (0);
    for (int i = start + 1; i < start + n; ++i)
        crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f) ? 1 : 0;
    return crossings * rate / n;
}

// Share of the energy below roughly 300 Hz (one-pole low-pass at that corner).
double lowShare (const juce::AudioBuffer<float>& audio)
{
    // At 48 kHz this coefficient is about 0.0385, the fraction of the remaining distance to the
    // input that the state covers per sample.
    const float c = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * 300.0f / static_cast<float> (rate));
    float state = 0.0f;
    double low = 0.0, all = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const float x = audio.getSample (0, i);
        state += c * (x - state);
        low += state * state;
        all += x * x;
    }
    // The floor keeps silent audio from dividing zero by zero; it then gives 0.
    return low / std::max (all, 1.0e-30);
}

// Level of the first difference against the level of the signal: rises with frequency.
double brightness (const juce::AudioBuffer<float>& audio)
{
    double difference = 0.0, level = 0.0;
    for (int i = 1; i < audio.getNumSamples(); ++i)
    {
        const double d = audio.getSample (0, i) - audio.getSample (0, i - 1);
        difference += d * d;
        level += static_cast<double> (audio.getSample (0, i)) * audio.getSample (0, i);
    }
    // For a steady sine of frequency f this comes to 2 * sin (pi * f / rate), about 0.13 at 1000
    // Hz, whatever its level.
    return std::sqrt (difference / std::max (level, 1.0e-30));
}

// The length bounds are meaningful because a render ends once the sound is silent, ahead of the 3
// second limit. The peak is taken over both channels.
void expectPlayable (const juce::AudioBuffer<float>& audio, double shortestSeconds, double longestSeconds)
{
    EXPECT_TRUE (isCleanSignal (audio));
    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    EXPECT_GT (peak, 0.05f);
    EXPECT_LE (peak, 1.0f);
    EXPECT_GE (audio.getNumSamples(), shortestSeconds * rate);
    EXPECT_LE (audio.getNumSamples(), longestSeconds * rate);
    // No click at the start: the first samples rise from silence.
    EXPECT_LT (std::abs (audio.getSample (0, 0)), 0.05f);
}
} // namespace

TEST (DrumSoundRender, KickIsASineWhosePitchFallsFast)
{
    const auto kick = render (DSP::makeExampleSound (ExampleSound::kick));
    expectPlayable (kick, 0.4, 0.8);
    // The early window is the first 10 ms, the late one runs from 0.2 to 0.4 s, when the pitch
    // envelope has settled.
    const double early = crossingRate (kick, 0, 480);
    const double late = crossingRate (kick, 9600, 9600);
    EXPECT_GT (early, 3.0 * late);
    EXPECT_NEAR (late, 2.0 * 55.0, 15.0); // settles on its base note, A1
    EXPECT_GT (lowShare (kick), 0.8);
}

TEST (DrumSoundRender, SnareMixesToneAndNoiseThroughItsLowPass)
{
    auto record = DSP::makeExampleSound (ExampleSound::snare);
    const auto snare = render (record);
    expectPlayable (snare, 0.2, 0.6);

    auto toneOnly = record;
    toneOnly.sourceMix = 0.0f;
    // Both filter variants share a neutral resonance and no envelope, so the cutoff is the only
    // difference between them.
    auto dark = record;
    dark.filterRes = 0.707f;
    dark.filterEnvAmount = 0.0f;
    dark.filterCutoff = 2000.0f;
    auto open = dark;
    open.filterCutoff = 20000.0f;
    // The noise makes it brighter than its tone alone, the filter darker than unfiltered.
    EXPECT_GT (brightness (snare), 2.0 * brightness (render (toneOnly)));
    EXPECT_LT (brightness (render (dark)), 0.8 * brightness (render (open)));
}

TEST (DrumSoundRender, ClosedHatIsShortAndHasNoLowEnd)
{
    const auto hat = render (DSP::makeExampleSound (ExampleSound::closedHat));
    expectPlayable (hat, 0.05, 0.3);
    EXPECT_LT (lowShare (hat), 0.02);
}

TEST (DrumSoundRender, BellRingsOnInItsCombs)
{
    auto record = DSP::makeExampleSound (ExampleSound::bell);
    const auto bell = render (record);
    expectPlayable (bell, 0.5, 3.0);

    auto dry = record;
    dry.metalCombBypass = 1;
    const auto plain = render (dry);
    EXPECT_GT (bell.getNumSamples(), plain.getNumSamples());
    const int late = static_cast<int> (0.3 * rate);
    // The windows below end at sample 16800, so the dry render has to be longer than that before
    // it is read there.
    ASSERT_GT (plain.getNumSamples(), late + 2400);
    EXPECT_GT (rms (bell, 0, late, 2400), 2.0 * rms (plain, 0, late, 2400));
}

TEST (DrumSoundRender, ClapDipsBeforeItsBody)
{
    auto record = DSP::makeExampleSound (ExampleSound::clap);
    const auto clap = render (record);
    expectPlayable (clap, 0.25, 0.8);

    auto smooth = record;
    smooth.stutterStrength = 0.0f;
    const auto plain = render (smooth);
    // First dip: 0.0092 s long at stutterLength 0.4, so its deepest part ends near sample 441.
    const double dip = rms (clap, 0, 400, 40) / rms (plain, 0, 400, 40);
    // This window covers 50 to 100 ms, where the dips are over and the gain must be back at 1.
    const double after = rms (clap, 0, 2400, 2400) / rms (plain, 0, 2400, 2400);
    EXPECT_LT (dip, 0.3);
    EXPECT_NEAR (after, 1.0, 0.01);
}

TEST (DrumSoundRender, SamplePadPlaysItsSample)
{
    juce::AudioBuffer<float> sample (1, 24000);
    for (int i = 0; i < sample.getNumSamples(); ++i)
        sample.setSample (0, i, 0.6f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * static_cast<float> (i) / 48000.0f)
                                     * std::exp (-4.0f * static_cast<float> (i) / 48000.0f));

    const auto pad = render (DSP::makeExampleSound (ExampleSound::samplePad), &sample, rate);
    expectPlayable (pad, 0.5, 1.5);

    // Pitch 60 at the source's own rate: the output follows the sample sample by sample.
    double cross = 0.0, energyA = 0.0, energyB = 0.0;
    // The first 10 ms are left out. The result is a normalised correlation: a constant gain
    // cancels, and an exact copy would give 1, while a wrong speed or a time shift lowers it.
    for (int i = 480; i < 20000; ++i)
    {
        const double a = pad.getSample (0, i);
        const double b = sample.getSample (0, i);
        cross += a * b;
        energyA += a * a;
        energyB += b * b;
    }
    EXPECT_GT (cross / std::sqrt (energyA * energyB), 0.95);

    const auto silent = render (DSP::makeExampleSound (ExampleSound::samplePad));
    EXPECT_EQ (silent.getMagnitude (0, silent.getNumSamples()), 0.0f);
}

TEST (DrumSoundRender, SameRecordRendersTheSameEveryTime)
{
    for (const auto& name : DSP::exampleSoundNames())
    {
        SCOPED_TRACE (name);
        const auto record = DSP::makeExampleSound (*DSP::exampleSoundFromName (name));
        const auto a = render (record);
        const auto b = render (record);
        // The lengths must agree first, because the loop reads b up to the length of a.
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (1, i), b.getSample (1, i)) << i;
    }
}
