// Renders through processBlock: pads, sequencer triggers, buses, choke, mute and
// solo, the transport view and the block's MIDI.
#include <gtest/gtest.h>

#include "tests/processor/BlockTestSupport.h"

using namespace BlockTest;

namespace
{
// GoogleTest builds a new object for each TEST_F, so no voice, parameter or queued trigger carries
// over between tests. The BlockFixture base is constructed before this constructor's body runs, so
// the defaults are set and the trigger source is installed by the time prepare is called.
struct BlockProcessing : ::testing::Test, BlockFixture
{
    BlockProcessing() { prepare (48000.0, 512); }
};
} // namespace

//==============================================================================
TEST (BlockProcessingMapping, Note38PlaysTheSoundItsPadMapsTo)
{
    // A sound of -1 means that nothing may play. Its bus of 0 then matches none of the buses 1 to
    // 12.
    struct Case { int mapping; int sound; int bus; };
    for (const auto& c : { Case { 2, 2, 3 }, Case { 5, 5, 6 }, Case { 12, -1, 0 }, Case { -1, -1, 0 } })
    {
        // A new fixture per case keeps a voice started under one mapping out of the voice count of
        // the next.
        BlockFixture f;
        f.prepare (48000.0, 512);
        f.makeSustained (2, 3);
        f.makeSustained (5, 6);
        // Index 2 is the pad of note 38, as the pads start at note 36. The mappings 12 and -1 lie
        // just outside the sounds 0 to 11, one on each side, and must leave the note without a
        // sound.
        f.processor.midiMapping[2].store (c.mapping);

        const auto& out = f.render (512, notes ({ { 38, 10 } }));

        SCOPED_TRACE (c.mapping);
        for (int s : { 2, 5 })
            EXPECT_EQ (f.processor.sounds[(size_t) s].isSounding(), s == c.sound) << s;
        EXPECT_EQ (f.processor.activeVoiceCount.load(), c.sound >= 0 ? 1 : 0);
        if (c.sound < 0)
        {
            // Excluding bus 0 excludes nothing, so this asks for silence on all twelve buses.
            EXPECT_EQ (f.otherBusesSounding (out, 0), 0);
            continue;
        }

        const auto& voice = f.processor.sounds[(size_t) c.sound].voice();
        EXPECT_EQ (voice.note, 38);
        EXPECT_FLOAT_EQ (voice.velocity, 100.0f / 127.0f);
        EXPECT_FALSE (voice.fromSequencer);
        // The note sits at sample 10. Samples 0 to 9 must be exactly zero, which shows that the
        // voice starts at its event and not at the start of the block.
        EXPECT_EQ (f.busPeak (out, c.bus, 0, 10), 0.0f);
        EXPECT_GT (f.busPeak (out, c.bus, 10), 0.0f);
        EXPECT_EQ (f.otherBusesSounding (out, c.bus), 0);
    }
}

TEST_F (BlockProcessing, AMidiNoteAndATriggerAtOneSamplePlayMidiFirst)
{
    makeSustained (2, 1);
    // The MIDI note has velocity 127, which becomes 1.0, and the trigger has 0.5, so the checks
    // below can tell the two voices apart. The later event takes over the voice and pushes the
    // earlier one into the tail, so finding the sequencer note in voice() and the MIDI note in
    // tail() proves that the MIDI note played first.
    render (200, notes ({ { 38, 100 } }, 127), { Trigger { 100, 2, 0.5f } });

    const auto& sound = processor.sounds[2];
    EXPECT_TRUE (sound.voice().fromSequencer);
    EXPECT_FLOAT_EQ (sound.voice().velocity, 0.5f);
    ASSERT_TRUE (sound.tailActive);
    EXPECT_FALSE (sound.tail().fromSequencer);
    EXPECT_FLOAT_EQ (sound.tail().velocity, 1.0f);
    // The tail is 256 samples long and starts at sample 100. The block of 200 renders 100 of them,
    // which leaves 156 for the next block.
    EXPECT_EQ (sound.tailSamplesRemaining, 256 - 100);
}

TEST_F (BlockProcessing, AQuietStepFadesTheNoteAndAZeroVelocityNoteIsNoEvent)
{
    makeSustained (2, 1);
    render (512, notes ({ { 38, 0 } }));

    // In MIDI a note-on with velocity 0 stands for a note-off. Here it must neither stop the voice
    // started in the block before nor replace it with a silent one.
    render (512, notes ({ { 38, 10 } }, 0));
    EXPECT_TRUE (processor.sounds[2].voice().isSounding());

    // A velocity of 0.001 is too quiet to give a sounding voice, yet the step still takes the
    // sound over. The running note has to fade out from sample 10 instead of carrying on.
    const auto& out = render (512, {}, { Trigger { 10, 2, 0.001f } });
    EXPECT_FALSE (processor.sounds[2].voice().isSounding());
    EXPECT_GT (busPeak (out, 1, 10, 256), 0.0f);
    // The fade covers samples 10 to 265, so the bus is silent from 266 to the end of the block.
    EXPECT_EQ (busPeak (out, 1, 10 + 256), 0.0f);
}

//==============================================================================
// Sounds render in index order, so a choke reaches a higher sound in the same
// block and a lower one only from the next block.
TEST (BlockProcessingChoke, FadesInTheOrderTheSoundsRender)
{
    enum class Fade { thisBlock, nextBlock, never };
    // The chokedGroup is the group of the choked sound, while the choker is in group 1 in each
    // case. The fade field names the block in which the choked sound has to fall silent.
    struct Case { int choker; int choked; bool chokedInEarlierBlock; int chokedGroup; Fade fade; };
    const Case cases[] {
        { 3, 7, true, 1, Fade::thisBlock },
        { 3, 1, true, 1, Fade::nextBlock },
        { 3, 1, false, 1, Fade::nextBlock },
        { 3, 7, false, 1, Fade::never },   // sound 7 is not sounding yet when sound 3 plays
        { 3, 7, true, 2, Fade::never },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.choker) + " chokes " + juce::String (c.choked) + (c.chokedInEarlierBlock ? " earlier" : " same block"));
        BlockFixture f;
        f.prepare (48000.0, 512);
        f.makeSustained (c.choker, 1);
        f.makeSustained (c.choked, 2);
        f.set (c.choker, "chokeGroup", 1.0f);
        f.set (c.choked, "chokeGroup", (float) c.chokedGroup);

        // The choked sound either gets a block of its own to be sounding before the choker
        // arrives, or shares the choker's block and starts at sample 0, ahead of the choker at
        // sample 100.
        if (c.chokedInEarlierBlock)
            f.render (512, notes ({ { 36 + c.choked, 0 } }));

        juce::MidiBuffer midi;
        if (! c.chokedInEarlierBlock)
            f.noteOn (midi, 36 + c.choked, 100, 0);
        f.noteOn (midi, 36 + c.choker, 100, 100);

        // This is a copy, because render returns a reference to the fixture's own output buffer
        // and the next render overwrites it.
        const auto chokeBlock = f.render (512, midi);
        EXPECT_GT (f.busPeak (chokeBlock, 1, 100), 0.0f);
        // This holds for each case. Even a sound choked in this block stays audible while it
        // fades.
        EXPECT_GT (f.busPeak (chokeBlock, 2, 0, 256), 0.0f);
        if (c.fade == Fade::thisBlock)
        {
            // The choker plays at sample 100, but the fade runs from the start of the block and is
            // over after 256 samples. A fade starting at the choker would last until sample 356
            // and fail here.
            EXPECT_EQ (f.busPeak (chokeBlock, 2, 256), 0.0f);
            continue;
        }
        // From here on the choked sound was not reached in this block. Sound 1 had already been
        // rendered when sound 3 played, sound 7 was not sounding yet, or the groups differ.
        EXPECT_GT (f.busPeak (chokeBlock, 2, 256), 0.0f);

        const auto& next = f.render (512);
        EXPECT_GT (f.busPeak (next, 2, 0, 256), 0.0f);
        // A choke that was held over fades in the first 256 samples of this block. Without a choke
        // the sustained tone goes on past them.
        if (c.fade == Fade::nextBlock)
            EXPECT_EQ (f.busPeak (next, 2, 256), 0.0f);
        else
            EXPECT_GT (f.busPeak (next, 2, 256), 0.0f);
    }
}

TEST_F (BlockProcessing, AChokeGroupLockedOnASequencerNoteDecides)
{
    makeSustained (1, 1);
    makeSustained (7, 2);
    set (1, "chokeGroup", 1.0f);
    set (7, "chokeGroup", 1.0f);

    Trigger step { 0, 7, 1.0f };
    // The note on sound 7 carries group 2 as a lock, while the parameter of the sound stays at
    // group 1.
    lock (step.locks, Lock::chokeGroup, 2.0f);
    render (512, {}, { step });

    // Note 37 plays sound 1, which chokes group 1. It renders before sound 7, so if the
    // parameter's group counted, sound 7 would fade within 256 samples and be gone at the end of
    // this block of 512.
    render (512, notes ({ { 37, 100 } }));
    EXPECT_TRUE (processor.sounds[7].voice().isSounding());
}

//==============================================================================
TEST_F (BlockProcessing, AStepLockedBusKeepsItsTailOnTheOldBus)
{
    makeSustained (2, 2);
    Trigger step { 0, 2, 1.0f };
    // The bus parameter says 2 and the lock says 4, so the first block must be heard on bus 4 and
    // nowhere else.
    lock (step.locks, Lock::outputBus, 4.0f);

    const auto first = render (512, {}, { step });
    EXPECT_GT (busPeak (first, 4), 0.0f);
    EXPECT_EQ (otherBusesSounding (first, 4), 0);

    // The MIDI note carries no lock, so from sample 100 the new voice plays on the parameter's bus
    // 2. The step's note becomes the tail and has to stay on bus 4 for its 256 samples, 100 to
    // 355. Were the tail to follow the new voice, bus 4 would cut off at sample 100.
    const auto& second = render (512, notes ({ { 38, 100 } }));
    EXPECT_EQ (busPeak (second, 2, 0, 100), 0.0f);
    EXPECT_GT (busPeak (second, 2, 100), 0.0f);
    EXPECT_GT (busPeak (second, 4, 100, 256), 0.0f);
    EXPECT_EQ (busPeak (second, 4, 100 + 256), 0.0f);
    // The hold belongs to the note that brought the lock and has to end with it, or later changes
    // of the bus parameter would have no effect on this voice.
    EXPECT_FALSE (processor.sounds[2].voice().outputBusHeld);
    EXPECT_EQ (processor.sounds[2].voice().parameters.outputBus, 2);
}

TEST_F (BlockProcessing, AnUnheldNoteFollowsTheBusParameterMidNote)
{
    makeSustained (0, 1);
    render (512, notes ({ { 36, 0 } }));
    // The parameter changes between two blocks while the note is sounding. The whole next block is
    // expected on bus 5, with nothing left behind on bus 1.
    set (0, "outputBus", 5.0f);
    const auto& out = render (512);
    EXPECT_GT (busPeak (out, 5), 0.0f);
    EXPECT_EQ (otherBusesSounding (out, 5), 0);
}

// A host that offers three buses hands over their six channels.
TEST_F (BlockProcessing, ABusTheHostDoesNotOfferIsSilentButCounted)
{
    makeSustained (0, 7);
    makeSustained (1, 3);

    // Six channels are buses 1 to 3. Bus 7 would need channels 12 and 13, which this buffer does
    // not have, so sound 0 has nowhere to go while sound 1 is heard on bus 3.
    juce::AudioBuffer<float> threeBuses (6, 512);
    auto midi = notes ({ { 36, 0 }, { 37, 0 } });
    // The processor is called directly, as render would hand over a buffer with the full number of
    // channels.
    processor.processBlock (threeBuses, midi);
    // Peaks are not negative, so the sum is zero only when both buses are silent. Sound 0 must not
    // be moved to a bus that does exist.
    EXPECT_EQ (busPeak (threeBuses, 1) + busPeak (threeBuses, 2), 0.0f);
    EXPECT_GT (busPeak (threeBuses, 3), 0.0f);
    EXPECT_EQ (processor.activeVoiceCount.load(), 2);

    // Bus 12 is the last one, on channels 22 and 23. The change reaches a note that is already
    // sounding, and its voice still counts.
    set (0, "outputBus", 12.0f);
    processor.processBlock (threeBuses, midi);
    EXPECT_EQ (busPeak (threeBuses, 1) + busPeak (threeBuses, 2), 0.0f);
    EXPECT_EQ (processor.activeVoiceCount.load(), 2);
}

// The standalone holder hands over the device's channels, fewer than the buses have.
TEST_F (BlockProcessing, AHostBufferWithFewerChannelsIsClearedAndFilledWithinItsChannels)
{
    makeSustained (0, 1);
    makeSustained (1, 2);

    juce::AudioBuffer<float> stereo (2, 256);
    // The buffer starts out full of ones, as a host may hand over old data. With no notes played,
    // the zero magnitude below can only come from processBlock clearing it.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (stereo.getWritePointer (c), 1.0f, 256);
    juce::MidiBuffer midi;
    processor.processBlock (stereo, midi);
    EXPECT_EQ (stereo.getMagnitude (0, 256), 0.0f);

    midi = notes ({ { 36, 0 }, { 37, 0 } });
    processor.processBlock (stereo, midi);
    // Sound 0 on bus 1 fits into the two channels. Sound 1 on bus 2 would need channels 2 and 3,
    // so it goes unheard but is still counted as a voice.
    EXPECT_GT (stereo.getMagnitude (0, 0, 256), 0.0f);
    EXPECT_EQ (processor.activeVoiceCount.load(), 2);
}

//==============================================================================
TEST (BlockProcessingMixer, MuteAndSoloDecideOnlyWhatReachesTheBuses)
{
    struct Case { bool mute4, solo4, mute6, solo6; bool heard4, heard6; };
    // A solo silences the sounds without one, and mute wins over solo. In the fourth row sound 4
    // is both soloed and muted: it is silent itself, and its solo still silences sound 6. In the
    // last row both are soloed, so the mute alone takes sound 6 out.
    const Case cases[] {
        { false, false, false, false, true, true },
        { true, false, false, false, false, true },
        { false, true, false, false, true, false },
        { true, true, false, false, false, false },
        { false, true, false, true, true, true },
        { false, true, true, true, true, false },
    };

    for (const auto& c : cases)
    {
        BlockFixture f;
        f.prepare (48000.0, 512);
        f.makeSustained (4, 1);
        f.makeSustained (6, 2);
        f.processor.sounds[4].muted.store (c.mute4);
        f.processor.sounds[4].soloed.store (c.solo4);
        f.processor.sounds[6].muted.store (c.mute6);
        f.processor.sounds[6].soloed.store (c.solo6);

        const auto& out = f.render (512, notes ({ { 40, 0 }, { 42, 0 } }));
        SCOPED_TRACE (testing::Message() << c.mute4 << c.solo4 << c.mute6 << c.solo6);
        EXPECT_EQ (f.busPeak (out, 1) > 0.0f, c.heard4);
        EXPECT_EQ (f.busPeak (out, 2) > 0.0f, c.heard6);
        // Both voices count in each row, so mute and solo act on what is mixed and not on whether
        // a sound is rendered.
        EXPECT_EQ (f.processor.activeVoiceCount.load(), 2);
    }
}

//==============================================================================
TEST_F (BlockProcessing, ALockStepRetunesASequencerNoteButNotAMidiNote)
{
    makeSustained (3, 1);
    // The false makes this a step without a note, which brings locks to whatever the sound is
    // playing.
    Trigger lockStep { 100, 3, 1.0f, false };
    lock (lockStep.locks, Lock::filterCutoff, 500.0f);

    // The note and the lock step go into separate blocks, so the lock has to reach a voice that is
    // already running.
    render (512, {}, { Trigger { 0, 3, 1.0f } });
    render (512, {}, { lockStep });
    EXPECT_FLOAT_EQ (processor.sounds[3].voice().parameters.filterCutoff, 500.0f);
    EXPECT_TRUE (processor.soundLockSnapshots[3].isLocked ((int) Lock::filterCutoff));

    // The snapshot still holds the cutoff of 500 from above, so this step brings two locks.
    lock (lockStep.locks, Lock::filterRes, 2.0f);
    // The MIDI note at sample 0 has taken over the voice when the lock step arrives at sample 100.
    // The voice keeps the parameter's cutoff of 20000, while the snapshot of the sound takes the
    // locks all the same.
    render (512, notes ({ { 39, 0 } }), { lockStep });
    EXPECT_FLOAT_EQ (processor.sounds[3].voice().parameters.filterCutoff, 20000.0f);
    EXPECT_TRUE (processor.soundLockSnapshots[3].isLocked ((int) Lock::filterRes));

    // A sequencer note brings its own locks, and only those.
    render (512, {}, { Trigger { 0, 3, 1.0f } });
    // The snapshot still held cutoff and resonance from the lock step. The new note has no locks,
    // so both have to be gone, or they would leak into a note that never asked for them.
    EXPECT_FALSE (processor.soundLockSnapshots[3].hasLocks());
}

TEST_F (BlockProcessing, ABlockLongerThanAnnouncedGrowsTheScratchAndRendersToItsEnd)
{
    makeSustained (0, 1);
    // The fixture was prepared for 512 samples. A note at 900 falls in the part beyond that, so it
    // is heard only if the whole 1024 samples are rendered.
    const auto& out = render (1024, notes ({ { 36, 900 } }));
    EXPECT_EQ (processor.voiceBuffer.getNumSamples(), 1024);
    EXPECT_EQ (processor.tailBusBuffer.getNumSamples(), 1024);
    EXPECT_EQ (busPeak (out, 1, 0, 900), 0.0f);
    EXPECT_GT (busPeak (out, 1, 900), 0.0f);

    render (512);
    // A shorter block must not shrink the scratch again, or the next long one would have to
    // allocate anew.
    EXPECT_EQ (processor.voiceBuffer.getNumSamples(), 1024);
}

TEST_F (BlockProcessing, EventsOutsideTheBlockPlayAtItsEdge)
{
    makeSustained (0, 1);
    // Position 5000 is past the end of the 256 samples and -40 is before their start. Both notes
    // must still be taken up, by sounds 0 and 1, rather than dropped.
    const auto& out = render (256, notes ({ { 36, 5000 } }), { Trigger { -40, 1, 1.0f } });
    EXPECT_TRUE (processor.sounds[0].voice().hasNote);
    EXPECT_TRUE (processor.sounds[1].voice().hasNote);
    EXPECT_TRUE (std::isfinite (out.getMagnitude (0, 256)));
}

//==============================================================================
TEST_F (BlockProcessing, OutgoingMidiHoldsKeptMessagesPadNotesAndSequencerNotesInTimeOrder)
{
    // With this flag the injected trigger also writes its note, 36 + 3 = 39, into the block's
    // sequencer MIDI.
    sequencerNotesToMidi = true;
    // A note set on the keyboard state is queued as a pad note. It has no position of its own and
    // goes out at sample 0 of the next block.
    processor.keyboardState.noteOn (1, 37, 0.5f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 5);
    midi.addEvent (juce::MidiMessage::noteOff (1, 40), 20);
    render (256, midi, { Trigger { 50, 3, 1.0f } });

    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (const auto metadata : midiOut)
        events.emplace_back (metadata.samplePosition, metadata.getMessage());

    // This has to be an ASSERT, since the checks below index four elements and would read past the
    // end of a shorter vector.
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0].first, 0);
    EXPECT_TRUE (events[0].second.isNoteOn() && events[0].second.getNoteNumber() == 37);
    EXPECT_EQ (events[1].first, 5);
    EXPECT_TRUE (events[1].second.isControllerOfType (7));
    EXPECT_EQ (events[2].first, 20);
    EXPECT_TRUE (events[2].second.isNoteOff() && events[2].second.getNoteNumber() == 40);
    EXPECT_EQ (events[3].first, 50);
    EXPECT_TRUE (events[3].second.isNoteOn() && events[3].second.getNoteNumber() == 39);
    // The pad note is not merely passed on: note 37 also plays its own sound, 37 - 36 = 1.
    EXPECT_TRUE (processor.sounds[1].voice().hasNote);
}

// A block without samples has nowhere to play them, so they wait.
TEST_F (BlockProcessing, PadNotesWaitThroughABlockWithoutSamples)
{
    processor.keyboardState.noteOn (1, 38, 1.0f);

    render (0);
    EXPECT_TRUE (midiOut.isEmpty());
    EXPECT_FALSE (processor.sounds[2].isSounding());

    render (64);
    // The ASSERT keeps the next line from dereferencing begin() of an empty buffer.
    ASSERT_EQ (midiOut.getNumEvents(), 1);
    EXPECT_EQ ((*midiOut.begin()).samplePosition, 0);
    EXPECT_TRUE (processor.sounds[2].voice().hasNote);
}

//==============================================================================
TEST (BlockProcessingTransport, ThePositionComesFromTheHostOrTheInternalClock)
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;
    struct Case
    {
        const char* name;
        bool playHead;
        bool ppq, tempo, playing;
        int numerator, denominator;
        bool sequencerPlaying;
        // The expected ppq is the position at the start of the block, so a running internal clock
        // shows 1.0 there while internalPpq itself has already moved on to 1.02. The bar length is
        // in quarter notes: 6/8 gives 6 * 4 / 8 = 3. A denominator of 0 cannot be divided by and
        // gives 4.
        double expectPpq, expectInternalAfter, expectBar;
        bool expectPlaying;
    };

    // Internal start 1.0; host position 3.5; 480 samples at 48 kHz = 0.02 quarter notes at 120 BPM.
    const Case cases[] {
        { "no play head, sequencer playing", false, false, false, false, 0, 0, true, 1.0, 1.02, 4.0, true },
        { "no play head, stopped", false, false, false, false, 0, 0, false, 1.0, 1.0, 4.0, false },
        { "no position in quarter notes", true, false, true, true, 4, 4, true, 1.0, 1.02, 4.0, true },
        { "host ppq without tempo", true, true, false, true, 4, 4, true, 3.5, 1.0, 4.0, false },
        { "host stopped", true, true, true, false, 4, 4, true, 3.5, 1.0, 4.0, false },
        { "host playing 6/8", true, true, true, true, 6, 8, false, 3.5, 1.0, 3.0, true },
        { "denominator 0", true, true, true, true, 3, 0, false, 3.5, 1.0, 4.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlockFixture f;
        f.prepare (48000.0, 512);
        f.processor.internalPpq = 1.0;
        f.processor.bpm.store (120.0f);
        f.processor.sequencerPlaying.store (c.sequencerPlaying);

        if (c.playHead)
        {
            PositionInfo info;
            // The time in samples is set in each case with a play head, so a missing ppq is tested
            // on a position that does exist.
            info.setTimeInSamples (123456);
            if (c.ppq)
                info.setPpqPosition (3.5);
            // The host's 90 BPM differs from the internal 120 on purpose. When the host gives no
            // ppq, the internal clock advances by 0.02 at its own tempo; at the host's tempo it
            // would be 0.015.
            if (c.tempo)
                info.setBpm (90.0);
            info.setIsPlaying (c.playing);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
            f.playHead.position = info;
            f.processor.setPlayHead (&f.playHead);
        }

        f.render (480);
        EXPECT_DOUBLE_EQ (f.processor.transportPpq.load(), c.expectPpq);
        EXPECT_DOUBLE_EQ (f.processor.internalPpq, c.expectInternalAfter);
        EXPECT_DOUBLE_EQ (f.processor.transportQuarterNotesPerBar.load(), c.expectBar);
        EXPECT_EQ (f.processor.transportPlaying.load(), c.expectPlaying);
    }
}

//==============================================================================
// The clock's own triggers, from the sequencer's storage, through the voices.
TEST_F (BlockProcessing, TheSequencerPlaysAStepWithItsLocksOnTheLockedBus)
{
    makeSustained (2, 1);
    processor.sequencerSteps[0][2][0].store (true);
    processor.sequencerVelocities[0][2][0].store (0.75f);
    const int bus = (int) Lock::outputBus;
    // The high mask word holds the parameters from index 64 on, so index 70 would be bit 6. The
    // step needs both this bit and the value stored below for the lock to apply.
    processor.sequencerLockMaskHigh[0][2][0].store (std::uint64_t { 1 } << (bus - 64));
    processor.sequencerLockValues[0][2][0][(size_t) bus].store (4.0f);
    // Humanizing would get in the way of the exact velocity of 0.75 and the exact position 0
    // checked below.
    processor.humanizeEnabled.store (false);
    processor.sequencerPlaying.store (true);
    processor.sequencerRestartRequested.store (true);

    // No triggers are passed, so the injected list is empty and the note can come only from the
    // sequencer's own storage.
    const auto& out = render (512);
    const auto& voice = processor.sounds[2].voice();
    EXPECT_TRUE (voice.fromSequencer);
    EXPECT_FLOAT_EQ (voice.velocity, 0.75f);
    EXPECT_EQ (voice.parameters.outputBus, 4);
    EXPECT_GT (busPeak (out, 4), 0.0f);
    EXPECT_EQ (otherBusesSounding (out, 4), 0);

    bool noteOut = false;
    for (const auto metadata : midiOut)
        noteOut = noteOut || (metadata.getMessage().isNoteOn() && metadata.getMessage().getNoteNumber() == 38 && metadata.samplePosition == 0);
    EXPECT_TRUE (noteOut);
}

//==============================================================================
namespace
{
// The layout rule takes stereo buses only; this one lets a mono bus through, as a
// host with its own idea of the layout might.
struct AnyLayoutProcessor : Processor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

// Plays one note on sound 0 for a single block with fixed settings, so that the results of two
// processors differ only by bus layout and can be compared sample by sample. The channel count is
// read from the processor because a mono bus makes it smaller.
juce::AudioBuffer<float> playOnBus (Processor& p, int outputBus)
{
    resetToDefaults (p);
    setParameter (p, 0, "oscDecay", 5.0f);
    setParameter (p, 0, "outputBus", (float) outputBus);
    // Off the centre, left and right differ. With equal channels their mean could not be told from
    // either one.
    setParameter (p, 0, "pan", 0.6f);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> out (p.getTotalNumOutputChannels(), 512);
    auto midi = notes ({ { 36, 0 } });
    p.processBlock (out, midi);
    return out;
}
} // namespace

TEST (BlockProcessingBuses, AMonoBusGetsTheMeanOfLeftAndRight)
{
    Processor stereo;
    const auto reference = playOnBus (stereo, 1);

    AnyLayoutProcessor mono;
    // The index counts from 0 and false selects the outputs, so this is bus 2. It loses one
    // channel, which turns 24 into 23.
    ASSERT_TRUE (mono.setChannelLayoutOfBus (false, 1, juce::AudioChannelSet::mono()));
    ASSERT_EQ (mono.getTotalNumOutputChannels(), 23);
    const auto out = playOnBus (mono, 2);

    ASSERT_GT (reference.getMagnitude (0, 0, 512), 0.0f);
    // Confirms that the pan did separate the channels, without which the comparison below would
    // prove nothing about the mean.
    EXPECT_GT (std::abs (reference.getSample (0, 300) - reference.getSample (1, 300)), 0.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (out.getSample (2, i), 0.5f * (reference.getSample (0, i) + reference.getSample (1, i)), 1.0e-6f) << i;
    // The other channels include channel 3, the left of bus 3. It would pick up the right channel
    // if the mono bus were still written as a pair.
    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        if (c != 2)
        {
            EXPECT_EQ (out.getMagnitude (c, 0, 512), 0.0f) << c;
        }
    }

    // The buses after the mono one start a channel earlier.
    AnyLayoutProcessor monoAgain;
    ASSERT_TRUE (monoAgain.setChannelLayoutOfBus (false, 1, juce::AudioChannelSet::mono()));
    // With stereo buses throughout, bus 3 would start at channel 4. After the mono bus it starts
    // at channel 3, and there the left channel must match the reference exactly.
    const auto third = playOnBus (monoAgain, 3);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (third.getSample (3, i), reference.getSample (0, i)) << i;
}

TEST_F (BlockProcessing, SystemExclusiveAndCutShortMessagesPassWithoutPlaying)
{
    makeSustained (2, 1);
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] { 0xf0, 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xf7 };
    midi.addEvent (sysex, (int) sizeof sysex, 3);
    // A note-on for note 38 without its velocity byte. It is two bytes long instead of three, so
    // the velocity must not be read from it and sound 2 must stay silent.
    const juce::uint8 cutShort[] { 0x90, 38 };
    midi.addEvent (cutShort, 2, 4);
    render (256, midi);

    EXPECT_FALSE (processor.sounds[2].isSounding());
    ASSERT_EQ (midiOut.getNumEvents(), 2);
    EXPECT_TRUE ((*midiOut.begin()).getMessage().isSysEx());
    // The message has to come out at its full length, not cut to the three bytes of a short
    // message.
    EXPECT_EQ ((*midiOut.begin()).numBytes, (int) sizeof sysex);
}

//==============================================================================
// The keyboard state follows the host's notes; only the notes queued on the
// on-screen pads are added to the block, once each.
TEST_F (BlockProcessing, KeyboardStateFollowsIncomingNotesAndOnlyQueuedPadNotesAreAdded)
{
    // Works on the raw bytes and ignores the channel, so a note-on with velocity 0 would be
    // counted too.
    const auto count = [] (const juce::MidiBuffer& midi, int note)
    {
        int n = 0;
        for (const auto metadata : midi)
            if (metadata.numBytes == 3 && (metadata.data[0] & 0xf0) == 0x90 && metadata.data[1] == note)
                ++n;
        return n;
    };

    // Note 40 comes from a pad and note 38 from the host. A host note also marks the keyboard
    // state, and it would show up twice in the output if that were taken for a pad note.
    processor.keyboardState.noteOn (1, 40, 0.5f);
    render (512, notes ({ { 38, 10 } }));
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 38));
    EXPECT_EQ (count (midiOut, 38), 1);
    EXPECT_EQ (count (midiOut, 40), 1);

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 38), 5);
    render (512, off);
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 38));
    // Note 40 is still held, as no note-off was sent for it, but it went out with the block before
    // and must not be added again.
    EXPECT_EQ (count (midiOut, 40), 0);

    // A block without samples: the host's note still shows, the queued pad note waits.
    processor.keyboardState.noteOn (1, 41, 0.5f);
    render (0, notes ({ { 39, 0 } }));
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 39));
    render (512);
    EXPECT_EQ (count (midiOut, 41), 1);

    juce::MidiBuffer allOff;
    allOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    render (512, allOff);
    // Note 39 came from the host, 40 and 41 from the pads. The single message has to release them
    // all.
    for (int note : { 39, 40, 41 })
        EXPECT_FALSE (processor.keyboardState.isNoteOn (1, note)) << note;
}
