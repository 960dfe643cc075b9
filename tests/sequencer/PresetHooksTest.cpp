// The processor's side of the preset library: the hooks that fill a state and apply kits,
// sequences and setups.
#include "tests/sequencer/StateTestSupport.h"

using StateTest::Processor;
using StateTest::hasSample;

namespace
{
// JUCE reads an attribute whose name starts with "base64:" back as a binary property under the
// rest of the name, so the parsed Sample holds a MemoryBlock in "data" rather than text. The voice
// index is written as plain text.
juce::String sampleXml (int voiceIndex, const juce::MemoryBlock& wav)
{
    return "<Sample voiceIndex=\"" + juce::String (voiceIndex) + "\" base64:data=\"" + wav.toBase64Encoding() + "\"/>";
}

// Text that does not parse gives an invalid tree instead of a crash, so a typo in a literal shows
// up as failed expectations in the test that used it.
juce::ValueTree presetFromText (const juce::String& text)
{
    const auto xml = juce::parseXML (text);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

struct PresetHooks : ::testing::Test
{
    // This is the directory the preset manager itself uses, not a temporary one, so both SetUp and
    // TearDown empty it.
    juce::File library = PresetManager::getPresetDirectory();
    std::unique_ptr<Processor> processor;

    void SetUp() override
    {
        // The old presets have to go before the processor exists, because a new processor reads
        // ".last-preset" and applies the kit named there. A leftover file would change the
        // defaults these tests compare with.
        library.deleteRecursively();
        processor = StateTest::makeProcessor();
    }

    void TearDown() override
    {
        // The processor is destroyed first, so whatever its destructor does is finished before the
        // directory is removed.
        processor.reset();
        library.deleteRecursively();
    }

    // A failed ASSERT returns from this helper but not from the calling test: the test is marked
    // as failed and still runs on without its file.
    void writePreset (const juce::String& path, const juce::String& text)
    {
        const auto file = library.getChildFile (path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // Every pad gets a sample of 1000 + its index frames, in the state and in its voice.
    void fillAllPads()
    {
        // The lengths differ per pad, so a later check can tell a kept sample from a replaced or
        // misplaced one: pad 8 must read 1008 and pad 10 must read 1010.
        for (int pad = 0; pad < 12; ++pad)
            processor->presetManager.setPadSampleData (pad, juce::var (StateTest::makeWav (1, 1000 + pad)));
    }

    // The length is read from the voice, which shows that a sample reached playback and not merely
    // the stored state.
    int sampleLength (int pad) const { return processor->sounds[(size_t) pad].voice().sampleLength; }
};
} // namespace

TEST_F (PresetHooks, AllSixAreInstalled)
{
    // Five of these hooks are called directly further down without a check, so a missing one is
    // named here first.
    const auto& presets = processor->presetManager;
    EXPECT_TRUE (presets.onSetPadSample != nullptr);
    EXPECT_TRUE (presets.onApplySetup != nullptr);
    EXPECT_TRUE (presets.onApplySequencer != nullptr);
    EXPECT_TRUE (presets.onApplyKit != nullptr);
    EXPECT_TRUE (presets.onFillState != nullptr);
    EXPECT_TRUE (presets.onReadSoundMetadata != nullptr);
}

TEST_F (PresetHooks, FillingLeavesOneOfEachAsTheLastThreeChildren)
{
    processor->setSoundName (4, "Tom");
    processor->sounds[4].muted.store (true);
    processor->sounds[6].soloed.store (true);
    processor->midiMapping[2].store (9);

    auto state = processor->apvts.copyState();
    // The state gets a child of each type up front, so that filling has to replace existing
    // children and cannot pass by appending to an empty place.
    for (const auto* type : { "Sequencer", "MidiMapping", "SoundMetadata" })
        if (! state.getChildWithName (type).isValid())
            state.appendChild (juce::ValueTree (type), nullptr);
    // "Other" starts out last. It can come first in the expected order only if the hook takes the
    // three old children out and appends new ones behind it.
    state.appendChild (juce::ValueTree ("Other"), nullptr);

    processor->presetManager.onFillState (state);
    // The second call shows that filling again replaces the children of the first call instead of
    // doubling them.
    processor->presetManager.onFillState (state);

    juce::StringArray tail;
    int params = 0;
    for (const auto& child : state)
    {
        if (child.hasType ("PARAM"))
            ++params;
        else
            tail.add (child.getType().toString());
    }
    // The count is fixed in the test, so adding or removing a parameter means changing it here
    // too.
    EXPECT_EQ (params, 1308);
    EXPECT_EQ (tail.joinIntoString (","), "Other,SoundMetadata,MidiMapping,Sequencer");

    const auto metadata = state.getChildWithName ("SoundMetadata");
    ASSERT_EQ (metadata.getNumChildren(), 12);
    for (int s = 0; s < 12; ++s)
    {
        const auto sound = metadata.getChild (s);
        EXPECT_TRUE (sound.hasType ("Sound"));
        EXPECT_EQ ((int) sound["index"], s);
        // Joining the first four property names checks their order along with their spelling.
        EXPECT_EQ (sound.getPropertyName (0).toString() + sound.getPropertyName (1).toString() + sound.getPropertyName (2).toString()
                       + sound.getPropertyName (3).toString(),
                   "indexnamemutedsoloed");
    }
    EXPECT_EQ (metadata.getChild (4)["name"].toString(), "Tom");
    EXPECT_TRUE ((bool) metadata.getChild (4)["muted"]);
    EXPECT_TRUE ((bool) metadata.getChild (6)["soloed"]);

    const auto mapping = state.getChildWithName ("MidiMapping");
    ASSERT_EQ (mapping.getNumProperties(), 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (mapping.getPropertyName (i).toString(), "note" + juce::String (i));
        // Slot i maps to i by default; slot 2 alone was changed, to 9.
        EXPECT_EQ ((int) mapping.getProperty (mapping.getPropertyName (i)), i == 2 ? 9 : i);
    }
}

TEST_F (PresetHooks, AKitWithSamplesForTwoPadsClearsTheOtherTen)
{
    fillAllPads();
    processor->sounds[3].muted.store (true);
    processor->sounds[8].soloed.store (true);

    // The kit leaves gaps on purpose: ten pads have no Sample, the mapping names one slot of
    // twelve, and the last Sound has no index. Sound 3 says it is not muted although pad 3 is.
    writePreset ("Kits/Two Pads.xml", "<Parameters type=\"scopedKit\"><PARAM id=\"s01_oscPitch\" value=\"30\"/><Samples>"
                                          + sampleXml (0, StateTest::makeWav (1, 300)) + sampleXml (5, StateTest::makeWav (2, 500))
                                          + "</Samples><MidiMapping note2=\"4\"/><SoundMetadata><Sound index=\"1\" name=\"Kit One\" muted=\"0\"/>"
                                            "<Sound index=\"3\" name=\"Kit Three\" muted=\"0\"/><Sound name=\"Nobody\"/></SoundMetadata></Parameters>");

    ASSERT_TRUE (processor->presetManager.loadPreset ("Kits/Two Pads", -1));

    EXPECT_EQ (sampleLength (0), 300);
    EXPECT_EQ (sampleLength (5), 500);
    for (int pad = 0; pad < 12; ++pad)
    {
        if (pad != 0 && pad != 5)
        {
            EXPECT_FALSE (hasSample (*processor, pad)) << pad;
        }
    }

    EXPECT_EQ (processor->midiMapping[2].load(), 4);
    // A slot the kit does not name keeps its value, here the default 3.
    EXPECT_EQ (processor->midiMapping[3].load(), 3);
    EXPECT_EQ (processor->getSoundName (1), "Kit One");
    EXPECT_EQ (processor->getSoundName (3), "Kit Three");
    EXPECT_EQ (processor->getSoundName (0), "Kick");        // a Sound without index is skipped here
    EXPECT_TRUE (processor->sounds[3].muted.load());         // a kit keeps mutes and solos
    EXPECT_TRUE (processor->sounds[8].soloed.load());
    EXPECT_EQ (StateTest::parameterValue (*processor, "s01_oscPitch"), 30.0f);
}

TEST_F (PresetHooks, AKitSampleThatIsNotBinaryClearsButOneThatIsNotWavKeeps)
{
    // Each entry ends differently. Pad 7 has text in "data", pads 8 and 10 have binary data that
    // is not a WAV, pad 9 is listed twice, and pad 11 is not listed. In JUCE's base64 form the 4
    // before the dot is the byte count, too few for a WAV.
    fillAllPads();
    auto preset = presetFromText ("<Parameters type=\"scopedKit\"><Samples><Sample voiceIndex=\"7\" data=\"text\"/>"
                                  "<Sample voiceIndex=\"8\" base64:data=\"4.AAAAAA\"/>"
                                  "<Sample voiceIndex=\"9\" base64:data=\"4.AAAAAA\"/>"
                                  + sampleXml (9, StateTest::makeWav (1, 90)) + sampleXml (10, StateTest::makeAiff (1, 50))
                                  + "</Samples></Parameters>");

    processor->presetManager.onApplyKit (preset);

    EXPECT_FALSE (hasSample (*processor, 7));
    EXPECT_EQ (sampleLength (8), 1008);   // binary but unreadable: kept
    EXPECT_EQ (sampleLength (9), 90);     // the later readable entry wins
    // The AIFF has 50 frames, yet the pad still reads 1000 + 10: another audio format counts as
    // unreadable and does not clear the pad.
    EXPECT_EQ (sampleLength (10), 1010);
    EXPECT_FALSE (hasSample (*processor, 11));

    // A kit without a Samples child counts as one that lists no pads, so the samples kept above go
    // as well.
    processor->presetManager.onApplyKit (juce::ValueTree ("Parameters"));
    for (int pad = 0; pad < 12; ++pad)
        EXPECT_FALSE (hasSample (*processor, pad)) << pad;
}

TEST_F (PresetHooks, ASetupOfTypeSetupClearsPadsAndOtherTypesLeaveThem)
{
    // Both halves use the same body, so the type attribute alone accounts for the different
    // results.
    const auto body = "<Samples>" + sampleXml (2, StateTest::makeWav (1, 222)) + "</Samples><MidiMapping note0=\"6\"/>"
                      "<SoundMetadata><Sound index=\"2\" name=\"From Setup\"/></SoundMetadata>";

    fillAllPads();
    processor->presetManager.onApplySetup (presetFromText ("<Parameters type=\"setup\">" + body + "</Parameters>"));
    EXPECT_EQ (sampleLength (2), 222);
    EXPECT_FALSE (hasSample (*processor, 4));
    EXPECT_EQ (processor->midiMapping[0].load(), 6);
    EXPECT_EQ (processor->getSoundName (2), "From Setup");

    // The first half cleared pad 4 and renamed pad 2, so both are set again; otherwise "left
    // alone" could not be told from "already changed".
    fillAllPads();
    processor->setSoundName (2, "Before");
    processor->presetManager.onApplySetup (presetFromText ("<Parameters type=\"legacySetup\">" + body + "</Parameters>"));
    EXPECT_EQ (sampleLength (2), 222);
    EXPECT_EQ (sampleLength (4), 1004);
    EXPECT_EQ (processor->getSoundName (2), "Before");   // names are not read for other types
}

TEST_F (PresetHooks, ASetupWithASequencerStopsPlaybackAndASequenceDoesNot)
{
    const juce::String sequencer = "<Sequencer bpm=\"91\"><Pattern index=\"0\"><Row index=\"0\" steps=\"1\"/></Pattern></Sequencer>";

    processor->sequencerPlaying.store (true);
    processor->presetManager.onApplySequencer (presetFromText ("<Parameters type=\"sequence\">" + sequencer + "</Parameters>"));
    EXPECT_TRUE (processor->sequencerPlaying.load());
    EXPECT_EQ (processor->bpm.load(), 91.0f);
    EXPECT_TRUE (processor->sequencerSteps[0][0][0].load());

    // Without a Sequencer child a setup leaves the transport running, so it is the sequencer data
    // that stops playback, not the setup type.
    processor->presetManager.onApplySetup (presetFromText ("<Parameters type=\"setup\"/>"));
    EXPECT_TRUE (processor->sequencerPlaying.load());

    writePreset ("Setups/Gig.xml", "<Parameters type=\"setup\"><Sequencer bpm=\"101\"/></Parameters>");
    ASSERT_TRUE (processor->presetManager.loadPreset ("Setups/Gig", -1));
    EXPECT_FALSE (processor->sequencerPlaying.load());
    EXPECT_EQ (processor->bpm.load(), 101.0f);
    // The Sequencer in this file has no Pattern, and the step switched on by the sequence above is
    // gone: loading replaces the old steps instead of merging with them.
    EXPECT_FALSE (processor->sequencerSteps[0][0][0].load());
}

TEST_F (PresetHooks, ReadingSoundMetadataTakesNamesMutesAndSolos)
{
    // Pad 0 starts muted and its Sound has no "muted" attribute, so the missing value must read as
    // false. The missing index reads as 0 here, unlike in a kit, and the index -1 is skipped.
    processor->sounds[0].muted.store (true);
    processor->presetManager.onReadSoundMetadata (presetFromText (
        "<Parameters><SoundMetadata><Sound name=\"Zero\" soloed=\"1\"/><Sound index=\"11\" name=\"Last\" muted=\"1\"/>"
        "<Sound index=\"-1\" name=\"Nobody\"/></SoundMetadata></Parameters>"));

    EXPECT_EQ (processor->getSoundName (0), "Zero");
    EXPECT_FALSE (processor->sounds[0].muted.load());
    EXPECT_TRUE (processor->sounds[0].soloed.load());
    EXPECT_EQ (processor->getSoundName (11), "Last");
    EXPECT_TRUE (processor->sounds[11].muted.load());

    // A tree without SoundMetadata changes no names; it does not reset them to defaults.
    processor->presetManager.onReadSoundMetadata (juce::ValueTree ("Parameters"));
    EXPECT_EQ (processor->getSoundName (0), "Zero");
}

TEST_F (PresetHooks, TheStartUpKitIsAppliedThroughTheHooks)
{
    writePreset ("Kits/Start.xml", "<Parameters type=\"scopedKit\"><Samples>" + sampleXml (4, StateTest::makeWav (1, 444))
                                       + "</Samples><MidiMapping note0=\"4\"/></Parameters>");
    // The file holds the preset path without ".xml". The fixture's processor was built before it
    // existed, so a second one is needed to see the start-up load.
    ASSERT_TRUE (library.getChildFile (".last-preset").replaceWithText ("Kits/Start"));

    auto started = StateTest::makeProcessor();
    EXPECT_EQ (started->sounds[4].voice().sampleLength, 444);
    EXPECT_EQ (started->midiMapping[0].load(), 4);
    // The path is read while presetLock is held. The lock is declared after the processor, so it
    // is released before the processor that owns it is destroyed.
    const juce::ScopedLock lock (started->presetManager.presetLock);
    EXPECT_EQ (started->presetManager.currentPresetPath, "Kits/Start");
}

TEST_F (PresetHooks, CancellingAKitAuditionPutsBackSamplesNamesMutesAndSolos)
{
    writePreset ("Kits/Preview.xml", "<Parameters type=\"scopedKit\"><Samples>" + sampleXml (1, StateTest::makeWav (1, 111))
                                         + "</Samples><SoundMetadata><Sound index=\"2\" name=\"Previewed\"/></SoundMetadata></Parameters>");
    fillAllPads();
    processor->setSoundName (2, "Mine");
    processor->sounds[2].muted.store (true);

    ASSERT_TRUE (processor->presetManager.beginAudition ("Kits/Preview", -1));
    EXPECT_EQ (sampleLength (1), 111);
    EXPECT_FALSE (hasSample (*processor, 4));
    EXPECT_EQ (processor->getSoundName (2), "Previewed");
    // The kit itself leaves mutes alone, so the test changes one during the audition. Cancelling
    // must bring back the value from before beginAudition, not the current one.
    processor->sounds[2].muted.store (false);

    processor->presetManager.cancelAudition();
    // Pad 1 had been replaced and the others cleared; each must have its own length again.
    for (int pad = 0; pad < 12; ++pad)
        EXPECT_EQ (sampleLength (pad), 1000 + pad) << pad;
    EXPECT_EQ (processor->getSoundName (2), "Mine");
    EXPECT_TRUE (processor->sounds[2].muted.load());
}
