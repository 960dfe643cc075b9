/*
 * Tests the life of notes in one DrumSound. A trigger or a choke turns the sounding note into a
 * tail that fades over 256 samples, and a trigger above the velocity floor starts a new note in
 * the voice beside it. Passing a separate buffer for tails keeps the two apart, and renderAlone()
 * supplies the undisturbed note they are compared with. Further tests cover which records reach a
 * sounding note, the scope ring, repeatable noise, the pad sample and published envelope
 * positions. Comparisons are exact where both sides should compute the same values.
 */
#include <gtest/gtest.h>

#include "dsp/DrumSound.h"
#include "dsp/DrumSoundTesting.h"

using namespace DrumSoundTesting;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

// The same note rendered alone, as the reference for what a tail must carry.
juce::AudioBuffer<float> renderAlone (const DSP::DrumParameters& record, int numSamples)
{
    // A new sound for each call, so the reference carries nothing over from an earlier note.
    auto sound = makeSound (rate, block);
    auto out = makeBuffer (numSamples);
    sound->setParameters (record);
    sound->trigger (1.0f, 36, record, false, false);
    renderBlocks (*sound, out, 0, numSamples, block);
    return out;
}
} // namespace

TEST (DrumSound, RetriggerFadesThePreviousNoteOverTheTailWithLinearGains)
{
    const auto record = sineRecord (57.0f, 2.0f);
    // 1000 is 15 blocks of 64 and 40 samples over, so the hit lies off the block grid.
    constexpr int hit = 1000;
    constexpr int total = 2000;
    const auto alone = renderAlone (record, total);

    auto sound = makeSound (rate, block);
    auto out = makeBuffer (total);
    auto tails = makeBuffer (total);
    sound->setParameters (record);
    sound->trigger (1.0f, 36, record, false, false);
    renderBlocks (*sound, out, 0, hit, block, &tails);
    sound->trigger (1.0f, 36, record, false, false);
    EXPECT_TRUE (sound->tailActive);
    renderBlocks (*sound, out, hit, total - hit, block, &tails);

    // The gain is (256 - t) / 256: full at the first sample of the fade, one half at 128 and 1/256
    // at the last one, 255. The old note keeps running underneath, so sample hit + t of the
    // reference is the right partner.
    struct Case { int t; float gain; };
    for (const auto& c : { Case { 0, 1.0f }, Case { 1, 255.0f / 256.0f }, Case { 128, 0.5f },
                           Case { 254, 2.0f / 256.0f }, Case { 255, 1.0f / 256.0f } })
    {
        SCOPED_TRACE (c.t);
        EXPECT_NEAR (tails.getSample (0, hit + c.t), alone.getSample (0, hit + c.t) * c.gain, 1.0e-6f);
        EXPECT_NEAR (tails.getSample (1, hit + c.t), alone.getSample (1, hit + c.t) * c.gain, 1.0e-6f);
    }

    // From t = 256 the tail must be exactly zero, not merely quiet.
    EXPECT_EQ (tails.getMagnitude (hit + 256, total - hit - 256), 0.0f);
    EXPECT_FALSE (sound->tailActive);

    // The new note starts at the trigger sample and plays like a note of its own.
    for (int t = 0; t < 500; ++t)
        ASSERT_NEAR (out.getSample (0, hit + t), alone.getSample (0, t), 1.0e-6f) << t;
}

TEST (DrumSound, ThirdHitWithinTheFadeDropsTheFirstTailAtOnce)
{
    const auto record = sineRecord (57.0f, 2.0f);
    const auto alone = renderAlone (record, 3000);

    auto sound = makeSound (rate, block);
    auto out = makeBuffer (3000);
    auto tails = makeBuffer (3000);
    sound->setParameters (record);
    sound->trigger (1.0f, 36, record, false, false);
    renderBlocks (*sound, out, 0, 1000, block, &tails);
    sound->trigger (1.0f, 36, record, false, false);
    renderBlocks (*sound, out, 1000, 100, block, &tails);
    sound->trigger (1.0f, 36, record, false, false);
    renderBlocks (*sound, out, 1100, 1900, block, &tails);

    // From sample 1100 the tail carries the second note (started at 1000), fading from 1.
    for (int t = 0; t < 256; ++t)
    {
        // The second note is 100 samples old here, hence the offset into the reference. The first
        // note's tail still had a gain of 156 / 256 at this point; any rest of it would break the
        // comparison.
        const float expected = alone.getSample (0, 100 + t) * static_cast<float> (256 - t) / 256.0f;
        ASSERT_NEAR (tails.getSample (0, 1100 + t), expected, 1.0e-6f) << t;
    }
    // 1356 is 1100 plus the fade of 256 samples.
    EXPECT_EQ (tails.getMagnitude (1356, 3000 - 1356), 0.0f);
}

TEST (DrumSound, TriggerOnSilentSoundStartsNoTail)
{
    auto sound = makeSound();
    const auto record = sineRecord();
    sound->trigger (1.0f, 36, record, false, false);
    // With nothing sounding there is nothing to fade, so the tail must not be started for a silent
    // voice.
    EXPECT_FALSE (sound->tailActive);
    EXPECT_TRUE (sound->voice().isSounding());
}

TEST (DrumSound, TriggerAtOrBelowTheVelocityFloorFadesTheNoteAndStartsNothing)
{
    // The floor of 0.001 itself counts as too soft. Comparisons with NaN are false, so the
    // condition in trigger has to treat a failed comparison as no note.
    for (const float velocity : { 0.0005f, 0.001f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (velocity);
        auto sound = makeSound (rate, block);
        const auto record = sineRecord();
        auto out = makeBuffer (4096);
        sound->trigger (1.0f, 36, record, false, false);
        renderBlocks (*sound, out, 0, 1024, block);

        sound->trigger (velocity, 36, record, false, false);
        // The clock restarts even though no note begins, unlike with a choke.
        EXPECT_EQ (sound->secondsSinceTrigger.load(), 0.0f);
        EXPECT_TRUE (sound->tailActive);
        EXPECT_FALSE (sound->voice().isSounding());
        EXPECT_FALSE (sound->voice().hasNote);

        renderBlocks (*sound, out, 1024, 64, block);
        EXPECT_NEAR (sound->secondsSinceTrigger.load(), 64.0 / rate, 1.0e-7);
        renderBlocks (*sound, out, 1088, 1024, block);
        EXPECT_FALSE (sound->isSounding());
        // The first 1280 samples are the note and its fade; what follows must be exact silence.
        EXPECT_EQ (out.getMagnitude (1024 + 256, 4096 - 1280), 0.0f);
        // Once nothing renders, the time since the trigger stands still.
        EXPECT_NEAR (sound->secondsSinceTrigger.load(), 256.0 / rate, 1.0e-6);
    }
}

TEST (DrumSound, TriggerAboveTheVelocityFloorStartsANote)
{
    auto sound = makeSound();
    // Just above the floor. The two flags arrive in the order sequencer, held output bus, and stay
    // with the voice.
    sound->trigger (0.0011f, 40, sineRecord(), true, true);
    EXPECT_TRUE (sound->voice().hasNote);
    EXPECT_TRUE (sound->voice().fromSequencer);
    EXPECT_TRUE (sound->voice().outputBusHeld);
    EXPECT_EQ (sound->voice().note, 40);
}

TEST (DrumSound, ChokeFadesTheSoundingNoteAndSilencesTheVoice)
{
    auto sound = makeSound (rate, block);
    const auto record = sineRecord (57.0f, 2.0f);
    auto out = makeBuffer (2048);
    sound->trigger (1.0f, 36, record, true, false);
    renderBlocks (*sound, out, 0, 512, block);
    const float before = sound->secondsSinceTrigger.load();

    sound->choke();
    // The state is already complete when choke() returns, before anything is rendered: the note
    // sits in the tail and the voice is free.
    EXPECT_TRUE (sound->tailActive);
    EXPECT_EQ (sound->tailSamplesRemaining, 256);
    EXPECT_FALSE (sound->voice().isSounding());
    EXPECT_FALSE (sound->voice().hasNote);
    // A choke is not a trigger, so the time since the trigger must not restart.
    EXPECT_EQ (sound->secondsSinceTrigger.load(), before);

    renderBlocks (*sound, out, 512, 1536, block);
    EXPECT_FALSE (sound->isSounding());
    // The first block of the fade must still be heard, so a choke that simply cut the note would
    // fail here.
    EXPECT_GT (out.getMagnitude (512, 64), 0.0f);
    EXPECT_EQ (out.getMagnitude (512 + 256, 2048 - 768), 0.0f);
}

TEST (DrumSound, ChokeOfASilentVoiceLetsAFadingTailFinish)
{
    const auto record = sineRecord (57.0f, 2.0f);
    const auto alone = renderAlone (record, 2048);

    auto sound = makeSound (rate, block);
    auto out = makeBuffer (2048);
    auto tails = makeBuffer (2048);
    sound->trigger (1.0f, 36, record, false, false);
    renderBlocks (*sound, out, 0, 1024, block, &tails);
    sound->choke();
    // After this block the fade has a gain of 192 / 256 = 0.75 left.
    renderBlocks (*sound, out, 1024, 64, block, &tails);
    sound->choke(); // nothing sounds in the voice: the fade in progress must not be cut

    renderBlocks (*sound, out, 1088, 960, block, &tails);
    // One unbroken ramp from sample 1024 shows that the second choke neither restarted the fade
    // nor replaced the tail with the silent voice.
    for (int t = 0; t < 256; ++t)
        ASSERT_NEAR (tails.getSample (0, 1024 + t), alone.getSample (0, 1024 + t) * (256 - t) / 256.0f, 1.0e-6f) << t;
}

TEST (DrumSound, SetParametersSkipsEqualRecordsAndLeavesASoundingNoteAlone)
{
    const auto record = sineRecord (57.0f, 2.0f);
    const auto alone = renderAlone (record, 2048);

    auto sound = makeSound (rate, block);
    auto out = makeBuffer (2048);
    sound->setParameters (record);
    sound->trigger (1.0f, 36, record, false, false);
    renderBlocks (*sound, out, 0, 512, block);

    auto nearlyEqual = record;
    // A difference this small counts as equal, so the stored record must keep its old value
    // exactly.
    nearlyEqual.sourceMix += 0.000005f;
    sound->setParameters (nearlyEqual);
    EXPECT_EQ (sound->parameters.sourceMix, record.sourceMix);

    auto changed = record;
    changed.oscPitch = 80.0f;
    changed.masterVol = 0.2f;
    sound->setParameters (changed);
    EXPECT_EQ (sound->parameters.oscPitch, 80.0f);
    // The sound now holds the new record while the voice keeps the one it was triggered with; only
    // applyLiveParameters changes a sounding note.
    EXPECT_EQ (sound->voice().parameters.oscPitch, record.oscPitch);

    renderBlocks (*sound, out, 512, 1536, block);
    // Exact equality, since the note must not be touched at all by either call.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, i), alone.getSample (0, i)) << i;
}

TEST (DrumSound, LiveParametersReachOnlyTheNotesTheyAreMeantFor)
{
    const auto record = sineRecord (57.0f, 2.0f);
    auto changed = record;
    changed.masterVol = 0.25f;

    struct Case { bool fromSequencer; bool onlyFromSequencer; bool applies; };
    // Only the first case is refused: the change is limited to sequencer notes and this note is
    // not one. In the other three the change has no such limit or the note meets it.
    for (const auto& c : { Case { false, true, false }, Case { false, false, true },
                           Case { true, true, true }, Case { true, false, true } })
    {
        SCOPED_TRACE (::testing::Message() << c.fromSequencer << c.onlyFromSequencer);
        auto sound = makeSound (rate, block);
        auto out = makeBuffer (1024);
        sound->trigger (1.0f, 36, record, c.fromSequencer, false);
        renderBlocks (*sound, out, 0, 512, block);
        const float gainBefore = sound->voice().outputGain;
        const double phaseBefore = sound->voice().oscillator.phase;
        const auto envelopeBefore = sound->voice().oscEnvelope.value;

        sound->applyLiveParameters (changed, c.onlyFromSequencer);
        EXPECT_EQ (sound->voice().parameters.masterVol, c.applies ? 0.25f : 1.0f);
        // The gain follows at once, without a block being rendered in between. At full velocity it
        // equals the master volume.
        EXPECT_FLOAT_EQ (sound->voice().outputGain, c.applies ? 0.25f : gainBefore);
        // Nothing restarts: phases and envelope positions carry on.
        EXPECT_EQ (sound->voice().oscillator.phase, phaseBefore);
        EXPECT_EQ (sound->voice().oscEnvelope.value, envelopeBefore);
    }
}

TEST (DrumSound, SpanPastTheEndOfTheBufferIsIgnored)
{
    // Prepared for 256 samples, so a span of 64 is refused because of the buffer and not because
    // of the block size.
    auto sound = makeSound (rate, 256);
    sound->trigger (1.0f, 36, sineRecord(), false, false);
    auto out = makeBuffer (128);
    // The span would end at 164 in a buffer of 128. It is dropped whole, not shortened to the 28
    // samples that fit, and neither the clock nor the envelope moves on.
    sound->process (out, 100, 64, nullptr);
    EXPECT_EQ (out.getMagnitude (0, 128), 0.0f);
    EXPECT_EQ (sound->secondsSinceTrigger.load(), 0.0f);
    EXPECT_EQ (sound->voice().oscEnvelope.value, 0.0f);
}

TEST (DrumSound, ScopeRingWrapsAndKeepsItsPosition)
{
    auto sound = makeSound (rate, 100);
    sound->scopeEnabled = true;
    sound->trigger (1.0f, 36, sineRecord(), false, false);
    auto out = makeBuffer (1500);
    renderBlocks (*sound, out, 0, 1500, 100);
    // 1500 samples go once round the ring of 1024 and stop at 1500 - 1024 = 476.
    EXPECT_EQ (sound->scopeWritePosition.load(), 476);

    // The ring holds the last 1024 values: sample 1499 sits just before the write position.
    std::vector<float> copy (1024);
    // The copy keeps the order of the ring, and the returned position tells where its oldest value
    // lies.
    EXPECT_EQ (sound->copyScope (copy.data(), 1024), 476);
    EXPECT_FLOAT_EQ (copy[475], 0.5f * (out.getSample (0, 1499) + out.getSample (1, 1499)));
    // The slot at the write position is the next to be overwritten, so it holds the oldest value,
    // from sample 476. Each value is the mean of left and right.
    EXPECT_FLOAT_EQ (copy[476], 0.5f * (out.getSample (0, 476) + out.getSample (1, 476)));
}

TEST (DrumSound, ScopeStaysStillWhileDisabled)
{
    auto sound = makeSound();
    sound->trigger (1.0f, 36, sineRecord(), false, false);
    auto out = makeBuffer (512);
    renderBlocks (*sound, out, 0, 512, 64);
    EXPECT_EQ (sound->scopeWritePosition.load(), 0);
}

TEST (DrumSound, SameNoiseColourGivesTheSameNoiseAtEveryHit)
{
    auto noise = sineRecord();
    noise.sourceMix = 1.0f;
    noise.noiseDecay = 0.1f;
    noise.noiseStereo = 0.5f;
    noise.noiseFilterCutoff = 9000.0f;

    // Renders two notes in one sound and returns the second. The first note's fade goes to the
    // tail buffer and the output is cleared before the second hit, so nothing of the first can
    // reach the comparison.
    const auto renderHitAfterAnother = [] (const DSP::DrumParameters& first, const DSP::DrumParameters& second)
    {
        auto sound = makeSound (rate, block);
        auto out = makeBuffer (4096);
        auto tails = makeBuffer (4096);
        sound->trigger (1.0f, 36, first, false, false);
        renderBlocks (*sound, out, 0, 2048, block, &tails);
        out.clear();
        sound->trigger (1.0f, 36, second, false, false);
        renderBlocks (*sound, out, 2048, 2048, block, &tails);
        return out;
    };

    auto otherColour = noise;
    // Half a hertz apart is enough to count as another colour.
    otherColour.noiseFilterCutoff = 9000.5f;
    // a and b end with the same note after different first ones, so they show whether noise
    // carries over; c ends with the other colour.
    const auto a = renderHitAfterAnother (noise, noise);
    const auto b = renderHitAfterAnother (otherColour, noise);
    const auto c = renderHitAfterAnother (noise, otherColour);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 2048; i < 4096; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;

    double difference = 0.0;
    for (int i = 2048; i < 4096; ++i)
        difference += std::abs (a.getSample (0, i) - c.getSample (0, i));
    // Over 2048 samples this asks for an average difference of about 0.0005, so the noise itself
    // has to differ between the colours.
    EXPECT_GT (difference, 1.0);
}

TEST (DrumSound, EmptyPadSampleMakesTheSampleWaveformSilent)
{
    auto sound = makeSound();
    sound->setSample (juce::AudioBuffer<float>(), 44100.0);
    auto record = sineRecord();
    record.oscWaveform = 5;
    sound->trigger (1.0f, 36, record, false, false);
    // The note counts as playing although its data pointer is null, so rendering must allow for
    // null here.
    EXPECT_TRUE (sound->voice().samplePlaying);
    EXPECT_EQ (sound->voice().sampleData, nullptr);
    auto out = makeBuffer (2048);
    renderBlocks (*sound, out, 0, 2048, 64);
    EXPECT_EQ (out.getMagnitude (0, 2048), 0.0f);
}

TEST (DrumSound, PadSamplePlaysAtItsOwnSpeedAtPitch60AndTwiceAs72)
{
    struct Case { float pitch; double speed; };
    // Speed is 2 to the power of (pitch - 60) / 12, so an octave above 60 gives 2.
    for (const auto& c : { Case { 60.0f, 1.0 }, Case { 72.0f, 2.0 } })
    {
        SCOPED_TRACE (c.pitch);
        // Long enough that even at double speed, which uses 2000 samples, playback stays clear of
        // the end.
        juce::AudioBuffer<float> sample (1, 10000);
        for (int i = 0; i < 10000; ++i)
            sample.setSample (0, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));

        auto sound = makeSound (rate, block);
        sound->setSample (sample, rate);
        auto record = sineRecord (c.pitch);
        record.oscWaveform = 5;
        sound->trigger (1.0f, 36, record, false, false);
        auto out = makeBuffer (1000);
        renderBlocks (*sound, out, 0, 1000, block);
        // The allowance is 0.2 percent, or 2 samples at speed 1 and 4 at speed 2.
        EXPECT_NEAR (sound->voice().samplePosition, 1000.0 * c.speed, 1000.0 * c.speed * 0.002);
    }
}

TEST (DrumSound, PadSampleStopsAfterItsLastSample)
{
    juce::AudioBuffer<float> sample (2, 300);
    for (int i = 0; i < 300; ++i)
        sample.setSample (0, i, 0.5f);
    sample.clear (1, 0, 300);

    auto sound = makeSound (rate, block);
    sound->setSample (sample, rate);
    auto record = sineRecord (60.0f, 1.0f);
    // At pitch 60 and its own rate the sample of 300 values is used up about 300 output samples
    // after the trigger, long before the envelope's one second decay.
    record.oscWaveform = 5;
    sound->trigger (1.0f, 36, record, false, false);
    auto out = makeBuffer (1024);
    renderBlocks (*sound, out, 0, 1024, block);
    EXPECT_FALSE (sound->voice().samplePlaying);
    EXPECT_GT (std::abs (out.getSample (0, 200)), 0.05f);
    // Reads the left channel from 320 to 1020, which leaves 20 samples after the end for the
    // output to settle.
    EXPECT_LT (out.getMagnitude (0, 320, 700), 1.0e-4f);
}

TEST (DrumSound, RetriggeredNotePlaysItsOwnEnvelopeCurve)
{
    // A sound that played other curves renders a note exactly like a fresh sound does.
    auto curved = sineRecord (57.0f, 0.05f);
    curved.oscShape = 40.0f;
    curved.sourceMix = 0.5f;
    curved.noiseDecay = 0.03f;
    curved.noiseShape = -35.0f;
    curved.pitchEnvAmount = 12.0f;
    curved.pitchEnvDecay = 0.02f;
    curved.pitchEnvShape = 60.0f;
    // Same times with shapes of the opposite sign, so a curve left over from this record would
    // clearly change the result.
    auto other = curved;
    other.oscShape = -40.0f;
    other.noiseShape = 35.0f;
    other.pitchEnvShape = -60.0f;

    const auto fresh = renderAlone (curved, 4096);

    auto sound = makeSound (rate, block);
    auto out = makeBuffer (4096);
    // Covers a change of curve, a repeat of the same curve and the way back. Only the last pass is
    // compared, as the output is cleared at the start of each one.
    for (const auto* record : { &curved, &other, &other, &curved })
    {
        out.clear();
        sound->trigger (1.0f, 36, *record, false, false);
        // Must come after the trigger, which would otherwise let the previous note fade into the
        // start of this one.
        sound->tailActive = false; // only the note itself is compared
        renderBlocks (*sound, out, 0, 4096, block);
    }
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out.getSample (0, i), fresh.getSample (0, i)) << i;

    // A live change of shape reaches the sounding note's curve.
    sound->trigger (1.0f, 36, curved, false, false);
    renderBlocks (*sound, out, 0, 512, block);
    // Rendering has brought the curve table up to date. The live change marks it as stale again,
    // so the following render has to rebuild it.
    EXPECT_FALSE (sound->voice().oscEnvelope.tableDirty);
    sound->applyLiveParameters (other, false);
    EXPECT_TRUE (sound->voice().oscEnvelope.tableDirty);
    // A shape of -40 reaches the envelope as 2 to the power of 2, which is 4.
    EXPECT_FLOAT_EQ (sound->voice().oscEnvelope.shape, std::exp2 (2.0f));
}

TEST (DrumSound, PadSampleWithoutAUsableRatePlaysAtTheEngineRate)
{
    juce::AudioBuffer<float> sample (1, 4000);
    for (int i = 0; i < 4000; ++i)
        sample.setSample (0, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));

    // Zero, negative, NaN and infinite rates each need to be caught, as the rate goes into the
    // playback speed and from there into the sample position.
    for (const double badRate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (badRate);
        auto sound = makeSound (rate, block);
        sound->setSample (sample, badRate);
        EXPECT_EQ (sound->voice().sampleSourceRate, rate);
        auto record = sineRecord (60.0f, 1.0f);
        record.oscWaveform = 5;
        sound->trigger (1.0f, 36, record, false, false);
        auto out = makeBuffer (1000);
        renderBlocks (*sound, out, 0, 1000, block);
        // With the engine rate in its place the speed is 1, so 1000 output samples move the
        // position by 1000.
        EXPECT_NEAR (sound->voice().samplePosition, 1000.0, 2.0);
        EXPECT_TRUE (isCleanSignal (out));
    }
}

TEST (DrumSound, FieldsWithoutEffectLeaveTheSoundUnchanged)
{
    auto base = sineRecord (57.0f, 0.3f);
    base.sourceMix = 0.5f;
    base.noiseDecay = 0.2f;
    // Both resonator stages are on, so a metal field that did have an effect would be heard.
    base.metalDispBypass = 0;
    base.metalCombBypass = 0;
    const auto reference = renderAlone (base, 8192);

    using Change = void (*) (DSP::DrumParameters&);
    // None of the lambdas captures anything, which is what lets them convert to plain function
    // pointers.
    const Change changes[] {
        [] (DSP::DrumParameters& p) { p.cymbalStrike = 0.9f; p.cymbalWash = 0.1f; },
        [] (DSP::DrumParameters& p) { p.metalDispFeedback = 0.1f; p.metalAllpass = 0.9f; p.metalDrive = 0.0f; },
        [] (DSP::DrumParameters& p) { p.metalCombFeedback = 0.0f; p.metalDamping = 1.0f; p.metalSpread = 0.2f; },
        [] (DSP::DrumParameters& p) { p.metalVibratoSmoothing = 0.0f; p.noiseFilterEnv = 1.0f; },
        [] (DSP::DrumParameters& p) { p.metalCombLevel.fill (0.0f); p.outputBus = 7; p.chokeGroup = 2; },
    };
    for (size_t k = 0; k < std::size (changes); ++k)
    {
        SCOPED_TRACE (k);
        auto record = base;
        changes[k] (record);
        // Makes sure the change altered the record and that the comparison of records sees the
        // field; without this an identical record would pass unnoticed.
        ASSERT_FALSE (record == base);
        const auto changed = renderAlone (record, 8192);
        for (int i = 0; i < 8192; ++i)
            ASSERT_EQ (changed.getSample (1, i), reference.getSample (1, i)) << i;
    }
}

TEST (DrumSound, RenderingPublishesWhereTheEnvelopesStand)
{
    const auto record = sineRecord (57.0f, 2.0f);
    auto sound = makeSound (rate, block);
    auto out = makeBuffer (block * 4);
    sound->setParameters (record);
    sound->trigger (1.0f, 36, record, false, false);
    renderBlocks (*sound, out, 0, block * 4, block);

    using S = DSP::DrumSound;
    for (auto display : { S::oscillatorAmplitude, S::noiseAmplitude, S::pitch })
    {
        // The display index has to lead to the matching envelope of the voice, so a swap of two
        // published values would show.
        const auto* envelope = display == S::oscillatorAmplitude ? &sound->voice().oscEnvelope
                             : display == S::noiseAmplitude      ? &sound->voice().noiseEnvelope
                                                                 : &sound->voice().pitchEnvelope;
        EXPECT_FLOAT_EQ (sound->envelopeProgress[(size_t) display].load(), envelope->elapsedShare()) << display;
    }
    // Guards against the comparison above passing with everything at zero.
    EXPECT_GT (sound->envelopeProgress[S::oscillatorAmplitude].load(), 0.0f);

    // Rendered to its end, the voice publishes idle envelopes.
    for (int i = 0; i < 2000 && sound->isSounding(); ++i)
        renderBlocks (*sound, out, 0, block, block);
    ASSERT_FALSE (sound->isSounding());
    EXPECT_EQ (sound->envelopeProgress[S::oscillatorAmplitude].load(), 0.0f);
}
