// The plug-in state blob: round trips, the two builds, audition-aware saves, preset paths,
// and blobs that are damaged or hostile.
#include "tests/sequencer/StateTestSupport.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <thread>

using StateTest::Processor;
using StateTest::hasSample;
using StateTest::makeBlob;
using StateTest::restoreState;
using StateTest::saveState;
using Scope = PresetManager::Scope;

namespace
{
// Every kind of state this processor carries, changed from its defaults.
void changeEverything (Processor& p)
{
    // The formulas give neighbouring slots different values, so a save or restore that shifts or
    // swaps slots shows up. Multiplying by 5 modulo 12 visits each bus once: slot 0 gets bus 1,
    // slot 1 bus 6, slot 11 bus 8. Pitches run from 20 to 97, below the 127 at which the parameter
    // clamps.
    for (int s = 0; s < 12; ++s)
    {
        // Parameter ids count from one with two digits while the arrays count from zero, so slot 2
        // is "s03_" and slot 9 is "s10_".
        const auto prefix = "s" + juce::String (s + 1).paddedLeft ('0', 2) + "_";
        StateTest::setParameter (p, prefix + "oscPitch", 20.0f + 7.0f * (float) s);
        StateTest::setParameter (p, prefix + "masterVol", 0.05f * (float) (s + 1));
        StateTest::setParameter (p, prefix + "outputBus", (float) (1 + (s * 5) % 12));
        StateTest::setParameter (p, prefix + "metalCombBypass", (float) (s % 2));
        p.setSoundName (s, "Sound " + juce::String (s * 3));
        // Mutes fall on slots 1, 5 and 9 and solos on 2, 5, 8 and 11, so slot 5 has both, some
        // have one and the rest neither.
        p.sounds[(size_t) s].muted.store (s % 4 == 1);
        p.sounds[(size_t) s].soloed.store (s % 3 == 2);
        // A rotation by five: slot 0 holds 5 and slot 7 holds 0. No slot keeps its own index, so a
        // mapping that fell back to the plain order would be noticed.
        p.midiMapping[(size_t) s].store ((s + 5) % 12);
    }

    // 16-bit files: the recorded 16-bit copy decodes to exactly what the voice plays.
    p.loadSample (2, StateTest::writeFile ("State Clap.wav", StateTest::makeWav (1, 1200, 44100.0, 16)));
    // Loading a file also names the slot after it, as the kit audition test shows with
    // "auditioned", so slots 2 and 9 do not keep the names given in the loop above.
    p.loadSample (9, StateTest::writeFile ("State Ride.wav", StateTest::makeWav (2, 900, 48000.0, 16)));
    StateTest::setParameter (p, "s03_oscWaveform", 5.0f);   // both play their samples
    StateTest::setParameter (p, "s10_oscWaveform", 5.0f);

    StateTest::fillSequencer (p);

    // The editor size lives as plain properties on the parameter tree's root, not as parameters,
    // so it has to survive the restore by a route of its own.
    p.apvts.state.setProperty ("editorWidth", 1234, nullptr);
    p.apvts.state.setProperty ("editorHeight", 777, nullptr);

    // The parameter tree's timer would have written the edits into the state by now; the
    // library marks them as edits then, so the flags below come after.
    p.apvts.copyState();

    {
        // The path is a string, which cannot be read or written atomically, so it goes under
        // presetLock. The dirty flags below are atomics and need no lock.
        const juce::ScopedLock lock (p.presetManager.presetLock);
        p.presetManager.currentPresetPath = "Kits/Live/Heavy Kit";
    }
    // The pad flags that follow are set for pads 1, 6 and 11 only, a pattern the round trip test
    // checks again with the same expression.
    p.presetManager.sequenceDirty.store (true);
    p.presetManager.kitDirty.store (true);
    for (size_t i = 0; i < 12; ++i)
        p.presetManager.padDirty[i].store (i % 5 == 1);
}

// Compares exactly, without tolerances, because a restore has to reproduce the values and not just
// come close. A failed ASSERT in here leaves only this helper; the calling test goes on with its
// next check.
void expectSameVoicesAndMapping (Processor& a, Processor& b)
{
    for (int s = 0; s < 12; ++s)
    {
        SCOPED_TRACE (s);
        const auto i = (size_t) s;
        EXPECT_EQ (a.getSoundName (s), b.getSoundName (s));
        EXPECT_EQ (a.sounds[i].muted.load(), b.sounds[i].muted.load());
        EXPECT_EQ (a.sounds[i].soloed.load(), b.sounds[i].soloed.load());
        EXPECT_EQ (a.midiMapping[i].load(), b.midiMapping[i].load());
        // Both the voice and the tail of a slot hold a sample buffer, so both are compared; a
        // restore that filled only one of them would fail here.
        EXPECT_TRUE (StateTest::sameAudio (a.sounds[i].voice().sampleBuffer, b.sounds[i].voice().sampleBuffer));
        EXPECT_TRUE (StateTest::sameAudio (a.sounds[i].tail().sampleBuffer, b.sounds[i].tail().sampleBuffer));
        EXPECT_EQ (a.sounds[i].voice().sampleLength, b.sounds[i].voice().sampleLength);
        EXPECT_EQ (a.sounds[i].voice().sampleSourceRate, b.sounds[i].voice().sampleSourceRate);
    }

    auto& parameters = a.getParameters();
    auto& others = b.getParameters();
    // This must stop the helper on a mismatch, since the loop below indexes both lists with the
    // size of the first.
    ASSERT_EQ (parameters.size(), others.size());
    for (int k = 0; k < parameters.size(); ++k)
        ASSERT_EQ (parameters[k]->getValue(), others[k]->getValue()) << k;
}

// Plays every pad and lets the sequencer run; the outputs of all buses, block after block.
std::vector<float> render (Processor& p)
{
    // Changes the processor it is given, as its voices and sequencer advance, so a state that is
    // to be compared has to be saved before this is called. 40 blocks of 256 samples are 10240
    // samples, about 0.23 seconds at 44100 Hz.
    p.prepareToPlay (44100.0, 256);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 256);
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        // Blocks 0, 8, 16, 24 and 32 strike all pads. Pad 11 gets note 47 at velocity 117 and
        // sample 143, still inside the 256 samples of the block; the staggered offsets make the
        // timing within a block count too.
        if (block % 8 == 0)
            for (int pad = 0; pad < 12; ++pad)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) (40 + pad * 7)), pad * 13);
        // The buffer is reused, so it still holds the previous block's output, which would
        // otherwise go back in as input.
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    }
    return out;
}

juce::String identityAttribute (const juce::MemoryBlock& blob, const char* name)
{
    const auto xml = StateTest::blobXml (blob);
    const auto* identity = xml != nullptr ? xml->getChildByName ("ProjectPresetIdentity") : nullptr;
    return identity != nullptr ? identity->getStringAttribute (name) : juce::String ("<none>");
}

// Builds the record by hand so that a test can pretend an audition is running without a preset
// file. A juce::ValueTree is a reference to shared data, so the record sees later changes to the
// snapshot passed in; callers finish the tree first and then publish the record with
// std::atomic_store.
std::shared_ptr<const PresetManager::Audition> makeAudition (Scope scope, int index, juce::ValueTree snapshot,
                                                             bool kitDirty, bool sequenceDirty, std::array<bool, 12> pads)
{
    auto record = std::make_shared<PresetManager::Audition>();
    record->scope = scope;
    record->index = index;
    record->snapshot = snapshot;
    record->kitDirty = kitDirty;
    record->sequenceDirty = sequenceDirty;
    record->padDirty = pads;
    return record;
}

// The id is used as given: kit and setup snapshots take full ids such as "s01_oscPitch", a sound
// snapshot takes the bare "oscPitch".
juce::ValueTree paramElement (const juce::String& id, double value)
{
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", id, nullptr);
    param.setProperty ("value", value, nullptr);
    return param;
}

// JUCE writes a binary property to XML as base64 under a "base64:" prefix, so this "data" is the
// same thing as the "base64:data" attribute in the hand-written blobs.
juce::ValueTree sampleElement (int voiceIndex, const juce::MemoryBlock& data)
{
    juce::ValueTree sample ("Sample");
    sample.setProperty ("voiceIndex", voiceIndex, nullptr);
    sample.setProperty ("data", data, nullptr);
    return sample;
}

// Returns -1000 when the id is missing, a value none of the tests expects, so an absent parameter
// fails the comparison instead of passing as zero.
double savedParameter (const juce::XmlElement& xml, const juce::String& id)
{
    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getDoubleAttribute ("value");
    return -1000.0;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own processor in the
// default state.
struct PluginState : ::testing::Test
{
    std::unique_ptr<Processor> processor = StateTest::makeProcessor();
};
} // namespace

//==============================================================================
TEST_F (PluginState, ARoundTripIntoAFreshProcessorGivesTheSameBytesAndTheSameState)
{
    changeEverything (*processor);
    // Set here and not in changeEverything, because playback is saved only by the plug-in build
    // and is tested separately for both builds.
    processor->sequencerPlaying.store (true);
    const auto first = saveState (*processor);

    // Saving, restoring into an untouched processor and saving again must give equal bytes. That
    // also catches lost digits in numbers and changes in element order, which comparing single
    // values could miss. The size is compared first because it gives the more readable failure.
    auto restored = StateTest::makeProcessor();
    restoreState (*restored, first);
    const auto second = saveState (*restored);

    EXPECT_EQ (first.getSize(), second.getSize());
    EXPECT_TRUE (first == second);

    expectSameVoicesAndMapping (*processor, *restored);
    StateTest::expectSameSequencer (*processor, *restored);
    EXPECT_TRUE (restored->sequencerPlaying.load());
    EXPECT_EQ ((int) restored->apvts.state["editorWidth"], 1234);
    EXPECT_EQ ((int) restored->apvts.state["editorHeight"], 777);
    // The identity element belongs to the blob only. The restore moves its contents into the
    // preset manager, and it must not stay behind in the live parameter tree.
    EXPECT_FALSE (restored->apvts.state.getChildWithName (PresetManager::projectPresetIdentity).isValid());

    {
        const juce::ScopedLock lock (restored->presetManager.presetLock);
        EXPECT_EQ (restored->presetManager.currentPresetPath, "Kits/Live/Heavy Kit");
    }
    EXPECT_TRUE (restored->presetManager.sequenceDirty.load());
    EXPECT_TRUE (restored->presetManager.kitDirty.load());
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (restored->presetManager.padDirty[i].load(), i % 5 == 1) << i;
}

TEST_F (PluginState, ARestoredProcessorRendersTheSameAudio)
{
    changeEverything (*processor);
    auto restored = StateTest::makeProcessor();
    // The state is taken before either processor renders, so both start from the same point.
    restoreState (*restored, saveState (*processor));

    const auto original = render (*processor);
    const auto copy = render (*restored);
    // Has to stop the test on a mismatch, because the memcmp below reads as many floats from the
    // copy as the original has.
    ASSERT_EQ (original.size(), copy.size());
    // Two silent renders would also be equal, so this makes sure that something was heard before
    // the comparison counts.
    EXPECT_GT (*std::max_element (original.begin(), original.end()), 0.01f);
    EXPECT_TRUE (std::memcmp (original.data(), copy.data(), original.size() * sizeof (float)) == 0);
}

TEST_F (PluginState, TheBlobHasTheDocumentedLayout)
{
    const auto blob = saveState (*processor);
    // Nine bytes are the frame alone: four of magic, four of length and one closing zero. Checking
    // this first keeps the reads below inside the block.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length counts the text only, neither the eight header bytes nor the closing zero: a blob
    // of 1009 bytes would state 1000.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = StateTest::blobXml (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));

    // Parameters are skipped because their number is not the point here; the order of what follows
    // them is. A default processor has no samples, so no "Samples" element appears.
    juce::StringArray tail;
    for (auto* child : xml->getChildIterator())
        if (! child->hasTagName ("PARAM"))
            tail.add (child->getTagName());
    EXPECT_EQ (tail.joinIntoString (","), "SoundMetadata,MidiMapping,Sequencer,ProjectPresetIdentity");

    const auto* identity = xml->getChildByName ("ProjectPresetIdentity");
    ASSERT_NE (identity, nullptr);
    // Collected in document order, so the comparison fixes the order of the attributes as well as
    // their names.
    juce::StringArray attributes;
    for (int i = 0; i < identity->getNumAttributes(); ++i)
        attributes.add (identity->getAttributeName (i));
    EXPECT_EQ (attributes.joinIntoString (","),
               "path,sequenceDirty,pad0,pad1,pad2,pad3,pad4,pad5,pad6,pad7,pad8,pad9,pad10,pad11,kitDirty");
}

//==============================================================================
TEST_F (PluginState, ThePlugInBuildSavesAndResumesPlayback)
{
    processor->sequencerPlaying.store (true);
    processor->songMode.store (true);
    processor->songChain[0].store (2);
    processor->currentSixteenth.store (9);
    processor->songPosition.store (5);
    const auto blob = saveState (*processor);
    EXPECT_EQ (StateTest::blobXml (blob)->getChildByName ("Sequencer")->getStringAttribute ("playing"), "1");

    auto restored = StateTest::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3);
    // Position values other than zero are put in first, so that the zeros expected below prove a
    // reset and not just a fresh processor. The saved position, 9 and 5, must not come through
    // either: playback resumes from the start of the song, whose first chain entry selects pattern
    // 2.
    restored->currentSixteenth.store (7);
    restored->songPosition.store (3);
    restoreState (*restored, blob);
    EXPECT_TRUE (restored->sequencerPlaying.load());
    EXPECT_EQ (restored->currentPattern.load(), 2);
    EXPECT_EQ (restored->songPosition.load(), 0);
    EXPECT_EQ (restored->currentSixteenth.load(), 0);
    EXPECT_TRUE (restored->sequencerRestartRequested.load());

    // The restored processor is playing at this point, so the stopped state has to be written as
    // "0" and then actively applied to it.
    processor->sequencerPlaying.store (false);
    EXPECT_EQ (StateTest::blobXml (saveState (*processor))->getChildByName ("Sequencer")->getStringAttribute ("playing"), "0");
    restoreState (*restored, saveState (*processor));
    EXPECT_FALSE (restored->sequencerPlaying.load());
}

TEST_F (PluginState, TheStandaloneBuildNeverSavesPlaybackAndComesUpStopped)
{
    auto standalone = StateTest::makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone);
    // Confirms that the wrapper type took effect; otherwise the checks below would run against the
    // plug-in's behaviour.
    ASSERT_EQ (standalone->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    standalone->sequencerPlaying.store (true);
    const auto standaloneBlob = saveState (*standalone);
    // The attribute is left out altogether, unlike the "0" a stopped plug-in writes.
    EXPECT_FALSE (StateTest::blobXml (standaloneBlob)->getChildByName ("Sequencer")->hasAttribute ("playing"));

    // Playback is switched on first, so the restore has to stop it: a "Sequencer" without a
    // "playing" attribute counts as stopped.
    processor->sequencerPlaying.store (true);
    restoreState (*processor, standaloneBlob);
    EXPECT_FALSE (processor->sequencerPlaying.load());

    processor->sequencerPlaying.store (true);
    const auto pluginBlob = saveState (*processor);
    // The other direction: the blob says "1", yet a standalone processor must come up stopped.
    standalone->sequencerPlaying.store (true);
    restoreState (*standalone, pluginBlob);
    EXPECT_FALSE (standalone->sequencerPlaying.load());

    // Without a "Sequencer" the standalone transport stays as it is.
    standalone->sequencerPlaying.store (true);
    restoreState (*standalone, makeBlob ("<Parameters/>"));
    EXPECT_TRUE (standalone->sequencerPlaying.load());
}

//==============================================================================
TEST_F (PluginState, AuditionOfAKitSavesTheStateFromBeforeIt)
{
    // The live values set here stand for what the auditioned kit put in place. Each differs from
    // its counterpart in the snapshot below, so each check can tell which side a saved value came
    // from.
    StateTest::setParameter (*processor, "s01_oscPitch", 30.0f);
    processor->loadSample (1, StateTest::writeFile ("auditioned.wav", StateTest::makeWav (1, 50)));
    processor->midiMapping[0].store (5);
    processor->setSoundName (0, "Auditioned");
    processor->sounds[4].muted.store (true);
    processor->presetManager.sequenceDirty.store (true);
    processor->presetManager.kitDirty.store (false);

    juce::ValueTree snapshot ("Parameters");
    snapshot.appendChild (paramElement ("s01_oscPitch", 70.0), nullptr);
    juce::ValueTree samples ("Samples");
    samples.appendChild (sampleElement (2, StateTest::makeWav (1, 80)), nullptr);
    snapshot.appendChild (samples, nullptr);
    juce::ValueTree mapping ("MidiMapping");
    // Only one note is recorded, so the saved mapping shows whether the snapshot's element
    // replaced the live one whole (one attribute) or was merged into it.
    mapping.setProperty ("note0", 0, nullptr);
    snapshot.appendChild (mapping, nullptr);
    juce::ValueTree metadata ("SoundMetadata");
    juce::ValueTree sound ("Sound");
    sound.setProperty ("index", 0, nullptr);
    sound.setProperty ("name", "Before", nullptr);
    sound.setProperty ("muted", false, nullptr);
    metadata.appendChild (sound, nullptr);
    snapshot.appendChild (metadata, nullptr);

    std::array<bool, 12> pads {};
    pads[3] = true;
    // The record is shared with saves that may run on another thread, so it is swapped in as a
    // whole through an atomic pointer.
    std::atomic_store (&processor->presetManager.audition, makeAudition (Scope::kit, 0, snapshot, true, false, pads));

    const auto blob = saveState (*processor);
    const auto xml = StateTest::blobXml (blob);
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (savedParameter (*xml, "s01_oscPitch"), 70.0);
    const auto* savedSamples = xml->getChildByName ("Samples");
    ASSERT_NE (savedSamples, nullptr);
    // The live sample in slot 1 belongs to the audition and must be gone; only the snapshot's
    // sample for slot 2 is left.
    ASSERT_EQ (savedSamples->getNumChildElements(), 1);
    EXPECT_EQ (savedSamples->getChildElement (0)->getIntAttribute ("voiceIndex"), 2);
    EXPECT_EQ (xml->getChildByName ("MidiMapping")->getNumAttributes(), 1);
    EXPECT_EQ (xml->getChildByName ("MidiMapping")->getIntAttribute ("note0"), 0);

    const auto* savedSounds = xml->getChildByName ("SoundMetadata");
    // Names are replaced per slot: those with an entry in the snapshot take its name, the others
    // keep the live one.
    EXPECT_EQ (savedSounds->getChildElement (0)->getStringAttribute ("name"), "Before");
    EXPECT_EQ (savedSounds->getChildElement (1)->getStringAttribute ("name"), "auditioned");   // no snapshot entry
    EXPECT_TRUE (savedSounds->getChildElement (4)->getBoolAttribute ("muted"));   // mutes stay live

    // The live kit flag is false and the recorded one true, so "1" can only come from the record.
    // The sequence flag is the reverse, recorded false and live true, which shows that a kit
    // audition leaves it alone.
    EXPECT_EQ (identityAttribute (blob, "kitDirty"), "1");
    EXPECT_EQ (identityAttribute (blob, "pad3"), "1");
    EXPECT_EQ (identityAttribute (blob, "pad1"), "0");
    EXPECT_EQ (identityAttribute (blob, "sequenceDirty"), "1");   // live for a kit audition

    // The save changed nothing live.
    EXPECT_EQ (StateTest::parameterValue (*processor, "s01_oscPitch"), 30.0f);
    EXPECT_NE (std::atomic_load (&processor->presetManager.audition), nullptr);
}

TEST_F (PluginState, AuditionOfASoundSavesThatPadFromBeforeIt)
{
    StateTest::setParameter (*processor, "s03_oscPitch", 99.0f);
    StateTest::setParameter (*processor, "s01_oscPitch", 11.0f);
    processor->loadSample (2, StateTest::writeFile ("auditioned.wav", StateTest::makeWav (1, 50)));
    processor->loadSample (6, StateTest::writeFile ("kept.wav", StateTest::makeWav (1, 60)));
    processor->presetManager.kitDirty.store (false);
    // Clears whatever flags the edits above may have set, so that pad 7 below is the only one
    // marked.
    for (auto& flag : processor->presetManager.padDirty)
        flag.store (false);
    processor->presetManager.padDirty[7].store (true);

    struct Case { bool snapshotHasSample; };
    // Each pass publishes a new record over the last one; the live processor stays the same, with
    // samples in pads 2 and 6.
    for (const auto c : { Case { true }, Case { false } })
    {
        SCOPED_TRACE (c.snapshotHasSample);
        // A sound snapshot has no slot in its ids. The save has to add the prefix of the
        // audition's index, so "oscPitch" with index 2 comes out as "s03_oscPitch".
        juce::ValueTree snapshot ("KlavorinSound");
        snapshot.appendChild (paramElement ("oscPitch", 42.0), nullptr);
        if (c.snapshotHasSample)
            snapshot.appendChild (sampleElement (2, StateTest::makeWav (1, 90)), nullptr);

        std::array<bool, 12> pads {};
        pads[2] = false;
        pads[7] = false;   // only pad 2's recorded flag is used
        std::atomic_store (&processor->presetManager.audition, makeAudition (Scope::sound, 2, snapshot, false, false, pads));

        const auto blob = saveState (*processor);
        const auto xml = StateTest::blobXml (blob);
        EXPECT_EQ (savedParameter (*xml, "s03_oscPitch"), 42.0);
        EXPECT_EQ (savedParameter (*xml, "s01_oscPitch"), 11.0);

        juce::StringArray voices;
        for (auto* sample : xml->getChildByName ("Samples")->getChildIterator())
            voices.add (sample->getStringAttribute ("voiceIndex"));
        // Pad 6 keeps its live sample and the snapshot's sample is added after it, hence "6,2".
        // When the snapshot has none, pad 2's auditioned sample must be dropped and not saved in
        // its place.
        EXPECT_EQ (voices.joinIntoString (","), c.snapshotHasSample ? "6,2" : "6");

        EXPECT_EQ (identityAttribute (blob, "pad7"), "1");
        EXPECT_EQ (identityAttribute (blob, "pad2"), "0");
        EXPECT_EQ (identityAttribute (blob, "kitDirty"), "1");   // a pad flag is set
    }
}

TEST_F (PluginState, AuditionOfASequenceOrSetupSavesItsSnapshot)
{
    processor->bpm.store (150.0f);
    processor->presetManager.sequenceDirty.store (false);
    processor->presetManager.kitDirty.store (true);

    juce::ValueTree sequenceSnapshot ("Parameters");
    juce::ValueTree sequencer ("Sequencer");
    sequencer.setProperty ("bpm", 77.0, nullptr);
    sequenceSnapshot.appendChild (sequencer, nullptr);
    // The flags are recorded the opposite way round from the live ones. Both come out as "1"
    // below: the sequence flag from the record, because that is what is auditioned, and the kit
    // flag from the live state.
    std::atomic_store (&processor->presetManager.audition, makeAudition (Scope::sequence, 0, sequenceSnapshot, false, true, {}));

    auto blob = saveState (*processor);
    EXPECT_EQ (StateTest::blobXml (blob)->getChildByName ("Sequencer")->getDoubleAttribute ("bpm"), 77.0);
    EXPECT_EQ (identityAttribute (blob, "sequenceDirty"), "1");
    EXPECT_EQ (identityAttribute (blob, "kitDirty"), "1");

    juce::ValueTree setupSnapshot ("Parameters");
    setupSnapshot.appendChild (paramElement ("s05_oscPitch", 12.0), nullptr);
    // A ValueTree can have only one parent, and the first snapshot already holds this sequencer,
    // so the second one needs a copy.
    setupSnapshot.appendChild (sequencer.createCopy(), nullptr);
    std::array<bool, 12> pads {};
    pads[11] = true;
    std::atomic_store (&processor->presetManager.audition, makeAudition (Scope::setup, 0, setupSnapshot, false, false, pads));

    blob = saveState (*processor);
    const auto xml = StateTest::blobXml (blob);
    juce::StringArray children;
    for (auto* child : xml->getChildIterator())
        children.add (child->getTagName());
    // A setup covers everything, so the snapshot stands in for the whole state: one parameter, no
    // live metadata or mapping, and only the identity added at the end.
    EXPECT_EQ (children.joinIntoString (","), "PARAM,Sequencer,ProjectPresetIdentity");
    EXPECT_EQ (savedParameter (*xml, "s05_oscPitch"), 12.0);
    // The recorded flag is used as it is. Pad 11 is marked and the kit flag still stays "0",
    // whereas in a sound audition a marked pad sets it.
    EXPECT_EQ (identityAttribute (blob, "kitDirty"), "0");
    EXPECT_EQ (identityAttribute (blob, "pad11"), "1");
    EXPECT_EQ (identityAttribute (blob, "sequenceDirty"), "0");

    // Any restore ends the audition without putting its snapshot back.
    restoreState (*processor, saveState (*StateTest::makeProcessor()));
    EXPECT_EQ (std::atomic_load (&processor->presetManager.audition), nullptr);
}

TEST_F (PluginState, AProjectSavedDuringARealKitAuditionReopensAsBeforeIt)
{
    // This test goes through the preset library itself, so it needs a real file in the preset
    // directory, which is removed again at the end.
    const auto kit = PresetManager::getPresetDirectory().getChildFile ("Kits/Audition Kit.xml");
    ASSERT_TRUE (kit.getParentDirectory().createDirectory());
    ASSERT_TRUE (kit.replaceWithText ("<Parameters type=\"scopedKit\"><PARAM id=\"s01_oscPitch\" value=\"99\"/>"
                                      "<PARAM id=\"s04_masterVol\" value=\"0.1\"/><Samples><Sample voiceIndex=\"6\" base64:data=\""
                                      + StateTest::makeWav (1, 333).toBase64Encoding() + "\"/></Samples>"
                                      "<MidiMapping note0=\"11\"/><SoundMetadata><Sound index=\"0\" name=\"Auditioned\"/>"
                                      "</SoundMetadata></Parameters>"));

    // The kit's values all differ from these: pitch 99 against 20 for the first slot, note 11
    // against 5, and a sample in slot 6, where changeEverything loads none.
    changeEverything (*processor);
    const auto before = saveState (*processor);

    ASSERT_TRUE (processor->presetManager.beginAudition ("Kits/Audition Kit", -1));
    // Shows that the audition really changed the live state; without that, the equality below
    // would hold even if the save ignored auditions.
    ASSERT_EQ (StateTest::parameterValue (*processor, "s01_oscPitch"), 99.0f);
    ASSERT_EQ (processor->getSoundName (0), "Auditioned");
    const auto during = saveState (*processor);

    auto reopened = StateTest::makeProcessor();
    restoreState (*reopened, during);
    // The whole blob is compared, so the dirty flags and the preset path also have to be those
    // from before the audition.
    EXPECT_TRUE (saveState (*reopened) == before);
    EXPECT_FALSE (hasSample (*reopened, 6));
    EXPECT_EQ (reopened->getSoundName (0), "Sound 0");

    // The audition is ended before its file is deleted.
    processor->presetManager.cancelAudition();
    kit.deleteFile();
}

//==============================================================================
TEST_F (PluginState, RestoresOnlyLegalPresetPaths)
{
    struct Case { const char* saved; const char* restored; };
    const Case cases[] = {
        { "Kits/Factory/Originals/Rezade", "Kits/Factory/Originals/Rezade" },
        { "Kits/Live/Heavy", "Kits/Live/Heavy" },
        { "Setups/Gig/Set One", "Setups/Gig/Set One" },
        { "Setups/Factory/Demo", "" },
        { "Sequences/Groove", "" },
        { "Sounds/Kick", "" },
        { "Kits/../../etc/passwd", "" },
        { "Kits/", "" },
        { "kits/Heavy", "" },
        // Names Linux allows are names of presets that can be there.
        { "Kits/a\\b", "Kits/a\\b" },
        { "Kits/Kick, tight", "Kits/Kick, tight" },
        { "", "" },
    };

    // All cases run on one processor, so a refused path must clear the one before it:
    // "Setups/Factory/Demo" comes right after an accepted setup and still has to leave an empty
    // string.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        restoreState (*processor, makeBlob (juce::String ("<Parameters><ProjectPresetIdentity path=\"") + c.saved + "\"/></Parameters>"));
        const juce::ScopedLock lock (processor->presetManager.presetLock);
        EXPECT_EQ (processor->presetManager.currentPresetPath, c.restored);
    }
}

TEST_F (PluginState, AnOlderBlobWithoutIdentityClearsPathAndSequenceFlagOnly)
{
    // All three flags are set beforehand, so the checks can tell a flag that was cleared from one
    // that was left alone.
    processor->presetManager.kitDirty.store (true);
    processor->presetManager.padDirty[4].store (true);
    processor->presetManager.sequenceDirty.store (true);

    restoreState (*processor, makeBlob ("<Parameters><PARAM id=\"s01_oscPitch\" value=\"33\"/></Parameters>"));

    EXPECT_EQ (StateTest::parameterValue (*processor, "s01_oscPitch"), 33.0f);
    EXPECT_TRUE (processor->presetManager.kitDirty.load());
    EXPECT_TRUE (processor->presetManager.padDirty[4].load());
    EXPECT_FALSE (processor->presetManager.padDirty[5].load());
    EXPECT_FALSE (processor->presetManager.sequenceDirty.load());
    const juce::ScopedLock lock (processor->presetManager.presetLock);
    EXPECT_EQ (processor->presetManager.currentPresetPath, "");
}

TEST_F (PluginState, ReadsSoundsAndMappingSlotByName)
{
    processor->sounds[1].muted.store (true);
    // An entry without an index counts as slot 0, and index 12 is one past the last slot. The
    // entry for slot 5 has no name, which sets an empty one and does not keep the old.
    restoreState (*processor, makeBlob ("<Parameters>"
                                        "<SoundMetadata><Sound name=\"No Index\" soloed=\"1\"/><Sound index=\"12\" name=\"Nobody\"/>"
                                        "<Sound index=\"5\"/></SoundMetadata>"
                                        "<MidiMapping note3=\"7\"/></Parameters>"));

    EXPECT_EQ (processor->getSoundName (0), "No Index");
    EXPECT_TRUE (processor->sounds[0].soloed.load());
    EXPECT_EQ (processor->getSoundName (5), "");
    // Still the last slot's default name: the entry for index 12 is dropped, not clamped to slot
    // 11.
    EXPECT_EQ (processor->getSoundName (11), "Crash");
    // There is no entry for slot 1, so its mute stays as set above.
    EXPECT_TRUE (processor->sounds[1].muted.load());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (processor->midiMapping[(size_t) i].load(), i == 3 ? 7 : i) << i;
}

TEST_F (PluginState, KeepsMappingValuesOutOfRangeButNeverPlaysThem)
{
    // The third value does not fit an int and is held at the largest one. None of the three is a
    // slot from 0 to 11, so the lookup has to answer -1 for these pads.
    restoreState (*processor, makeBlob ("<Parameters><MidiMapping note0=\"77\" note1=\"-3\" note2=\"99999999999\"/></Parameters>"));

    EXPECT_EQ (processor->midiMapping[0].load(), 77);
    EXPECT_EQ (processor->midiMapping[1].load(), -3);
    EXPECT_EQ (processor->midiMapping[2].load(), std::numeric_limits<int>::max());
    for (int pad : { 0, 1, 2 })
        EXPECT_EQ (processor->soundForPad (pad), -1) << pad;

    // Notes 36 to 38 strike exactly the three pads with no valid slot, so the block has to run
    // without indexing the sounds by the raw value.
    processor->prepareToPlay (44100.0, 128);
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 128);
    juce::MidiBuffer midi;
    for (int pad = 0; pad < 3; ++pad)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 100), pad);
    processor->processBlock (buffer, midi);

    // The raw number is written back unchanged, so opening and saving a project does not alter its
    // mapping.
    EXPECT_EQ (StateTest::blobXml (saveState (*processor))->getChildByName ("MidiMapping")->getIntAttribute ("note0"), 77);
}

TEST_F (PluginState, TheVoicesFollowTheRestoredSamples)
{
    processor->loadSample (3, StateTest::writeFile ("old.wav", StateTest::makeWav (1, 100)));
    processor->loadSample (8, StateTest::writeFile ("old8.wav", StateTest::makeWav (1, 100)));
    ASSERT_TRUE (hasSample (*processor, 3));

    // The other processor has a sample in slot 8 only. That covers both outcomes at once: slot 3
    // must be emptied and slot 8 must be replaced, its length going from 100 to 300.
    auto other = StateTest::makeProcessor();
    other->loadSample (8, StateTest::writeFile ("new8.wav", StateTest::makeWav (2, 300)));
    restoreState (*processor, saveState (*other));

    EXPECT_FALSE (hasSample (*processor, 3));   // the restored state has no sample for it
    EXPECT_EQ (processor->sounds[8].voice().sampleLength, 300);

    // A state whose sample does not decode gives that pad no sample either.
    processor->loadSample (3, StateTest::writeFile ("old.wav", StateTest::makeWav (1, 100)));
    restoreState (*processor, makeBlob ("<Parameters><Samples><Sample voiceIndex=\"3\" base64:data=\"8.UklGRgAAAAB\"/>"
                                        "</Samples></Parameters>"));
    EXPECT_FALSE (hasSample (*processor, 3));
}

TEST_F (PluginState, ParameterValuesThatAreNotNumbersKeepTheCurrentValue)
{
    StateTest::setParameter (*processor, "s01_oscPitch", 50.0f);
    StateTest::setParameter (*processor, "s02_oscPitch", 50.0f);
    StateTest::setParameter (*processor, "s04_oscPitch", 50.0f);
    // The root is written in lower case on purpose. It is accepted, and the live tree must still
    // carry its own spelling, which the last check confirms.
    restoreState (*processor, makeBlob ("<parameters><PARAM id=\"s01_oscPitch\" value=\"nan\"/>"
                                        "<PARAM id=\"s02_oscPitch\" value=\"1e999\"/>"
                                        "<PARAM id=\"s03_oscPitch\" value=\"1e30\"/>"
                                        "<PARAM id=\"s04_oscPitch\" value=\"1e77777777777\"/>"
                                        "<PARAM id=\"s05_oscPitch\" value=\"5e-77777777777\"/></parameters>"));

    EXPECT_EQ (StateTest::parameterValue (*processor, "s01_oscPitch"), 50.0f);
    EXPECT_EQ (StateTest::parameterValue (*processor, "s02_oscPitch"), 50.0f);
    EXPECT_EQ (StateTest::parameterValue (*processor, "s03_oscPitch"), 127.0f);   // finite: clamped by its range
    // Exponents too long for JUCE's own reader: infinity, and a finite zero clamped by the range.
    EXPECT_EQ (StateTest::parameterValue (*processor, "s04_oscPitch"), 50.0f);
    EXPECT_EQ (StateTest::parameterValue (*processor, "s05_oscPitch"), 0.0f);
    EXPECT_EQ (processor->apvts.state.getType().toString(), "Parameters");
}

//==============================================================================
TEST_F (PluginState, IgnoresDamagedBlobsEntirely)
{
    // With everything away from its defaults, a damaged blob that is applied even in part changes
    // the next save.
    changeEverything (*processor);
    const auto before = saveState (*processor);
    const auto valid = saveState (*processor);

    // Builds a blob whose magic and length need not fit its text, and adds no closing zero. JUCE's
    // writeInt is little-endian, so 0x21324356 is stored as the bytes 56 43 32 21, which read
    // "VC2!".
    auto header = [] (std::uint32_t magic, std::int32_t length, const std::string& text)
    {
        juce::MemoryBlock blob;
        juce::MemoryOutputStream out (blob, false);
        out.writeInt ((int) magic);
        out.writeInt (length);
        out.write (text.data(), text.size());
        // While writing, the stream may make the block larger than its contents; flushing trims it
        // to the bytes really written, which matters because these cases depend on exact sizes.
        out.flush();
        return blob;
    };

    // 100000 opened elements, none of them closed; a reader that recursed without a limit could
    // run out of stack.
    const auto nested = juce::String::repeatedString ("<a>", 100000);

    // Most cases break one thing and keep the rest valid. "<Parameters/>" is 13 bytes, so the
    // wrong magic case states a correct length and can be refused only for its first byte; the
    // last case also states its true 63 bytes.
    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", header (0x21324356, 5, {}) },
        { "wrong magic", header (0x21324357, 13, "<Parameters/>") },
        { "length 0", header (0x21324356, 0, "<Parameters/>") },
        { "negative length", header (0x21324356, std::numeric_limits<std::int32_t>::min(), "<Parameters/>") },
        { "wrong root", makeBlob ("<Other><PARAM id=\"s01_oscPitch\" value=\"1\"/></Other>") },
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "garbage base64", makeBlob ("<Parameters><Samples><Sample voiceIndex=\"0\" base64:data=\"-5.zz\"/></Samples></Parameters>") },
        { "base64 claiming far more than it holds",
          makeBlob ("<Parameters><Samples><Sample voiceIndex=\"0\" base64:data=\"2000000000.AAAA\"/></Samples></Parameters>") },
        { "a document type", makeBlob ("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><Parameters/>") },
        { "deep nesting", makeBlob ("<Parameters>" + nested + "</Parameters>") },
        { "not text", header (0x21324356, 64, std::string (64, '\xff')) },
        { "an instruction inside an element", makeBlob ("<Parameters><?x?>text</Parameters>") },
        { "not UTF-8 inside", header (0x21324356, 63, "<Parameters><PARAM id=\"s01_oscPitch\xf2\xf2\" value=\"1\"/></Parameters>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto size = static_cast<int> (c.blob.getSize());
        // For the empty case the processor gets a null pointer with size 0, so it must check the
        // size before it reads the header.
        processor->setStateInformation (size > 0 ? c.blob.getData() : nullptr, size);
        // The processor is not reset between cases, so each comparison also covers the blobs
        // before it.
        EXPECT_TRUE (saveState (*processor) == before);
    }

    // An audition survives an ignored blob.
    std::atomic_store (&processor->presetManager.audition,
                       makeAudition (Scope::sequence, 0, juce::ValueTree ("Parameters"), false, false, {}));
    // A blob that is accepted ends the audition, so this one must be refused before that step is
    // reached.
    restoreState (*processor, makeBlob ("<Other/>"));
    EXPECT_NE (std::atomic_load (&processor->presetManager.audition), nullptr);
}

TEST_F (PluginState, TextCutInsideACharacterIsReadSafely)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    // Thirteen bytes of XML and one stray lead byte. There is no closing zero, so a decoder that
    // trusted the lead byte would read three bytes past the end of the block.
    out.writeInt (14);
    out.write ("<Parameters/>\xf0", 14);   // a four-byte character cut after its first byte, at the very end
    // The stream is still alive when the blob is used below, so the block has to be trimmed to its
    // real size here.
    out.flush();

    restoreState (*processor, blob);
    EXPECT_EQ (processor->apvts.state.getType().toString(), "Parameters");
}

// Mutated states must never crash, hang or poison the audio: each is restored and then played.
TEST_F (PluginState, SurvivesRandomlyMutatedBlobs)
{
    auto source = StateTest::makeProcessor();
    StateTest::setParameter (*source, "s01_oscPitch", 40.0f);
    source->loadSample (0, StateTest::writeFile ("fuzz.wav", StateTest::makeWav (2, 64, 44100.0, 16)));
    StateTest::fillSequencer (*source);
    const auto valid = saveState (*source);
    // The XML without its header and closing zero. Damaged text is wrapped in a new frame by
    // makeBlob, so it gets past the length check and reaches the XML and value readers.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (valid.getData()) + 8, (int) valid.getSize() - 9);

    const char* const replacements[] = { "nan", "-inf", "1e309", "-1", "99999999999", "", "\"", "<", "/>", "&#0;", "48",
                                         "104", "-2147483648", "base64:", "12", "0.000001" };

    // A fixed seed makes the rounds repeatable, so the round number in a failure leads back to the
    // same blob.
    std::mt19937 random (20261221);
    // Gives a number from 0 to n - 1; n must be at least 1, because n - 1 would wrap round for
    // zero.
    auto pick = [&random] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); };

    processor->prepareToPlay (44100.0, 128);
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 128);

    // The processor carries its state from round to round, so damage that one blob leaves behind
    // is still there when the next arrives.
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE (round);
        juce::MemoryBlock blob;

        if (round % 5 == 0)
        {
            blob = valid;   // raw byte damage, header included
            auto* bytes = static_cast<unsigned char*> (blob.getData());
            // The limit is drawn again before each pass, so there are one to eight changes, with
            // small numbers more likely. Every second one of these rounds aims at the first 16
            // bytes, the header and the start of the text, which random hits across the whole blob
            // would seldom reach.
            for (int n = 0; n < 1 + (int) pick (8); ++n)
                bytes[pick (juce::jmin<size_t> (blob.getSize(), round % 2 == 0 ? 16 : blob.getSize()))] = (unsigned char) pick (256);
            // About one in three of these blobs is also cut to a random length of at least one
            // byte, so the stated length no longer fits.
            if (pick (3) == 0)
                blob.setSize (pick (blob.getSize()) + 1);
        }
        else
        {
            auto mutated = text;
            for (int n = 0; n < 1 + (int) pick (6); ++n)
            {
                const auto at = (int) pick ((size_t) mutated.length());
                // From 0 to 11 characters are replaced; with 0 the replacement is only inserted.
                const auto span = (int) pick (12);
                const juce::String replacement (replacements[pick (std::size (replacements))]);
                mutated = mutated.replaceSection (at, span, replacement);
            }
            blob = makeBlob (mutated);
        }

        processor->setStateInformation (blob.getData(), (int) blob.getSize());

        juce::MidiBuffer midi;
        for (int pad = 0; pad < 12; ++pad)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 100), pad);
        processor->processBlock (buffer, midi);

        // Each output sample is checked, since one NaN or infinity that gets into a filter or
        // feedback path can stay there for all later blocks.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        for (int pad = 0; pad < 12; ++pad)
        {
            // Whatever mapping the blob brought, the lookup may answer only -1 or a slot from 0 to
            // 11, so the answer can be used as an index once -1 is ruled out.
            const int sound = processor->soundForPad (pad);
            ASSERT_TRUE (sound >= -1 && sound < 12);
        }
        ASSERT_TRUE (std::isfinite (processor->bpm.load()));
    }
}

// The host may save and restore on its own thread while blocks run: samples change only
// under the callback lock and everything else through atomics, so neither side waits long
// or sees a torn value.
TEST_F (PluginState, SavesAndRestoresWhileBlocksRun)
{
    // The two blobs differ in slot 2's sample and in the tempo, so alternating them forces the
    // sample buffer to be replaced while notes may be sounding.
    auto source = StateTest::makeProcessor();
    changeEverything (*source);
    const auto first = saveState (*source);
    source->loadSample (2, StateTest::writeFile ("other.wav", StateTest::makeWav (2, 700, 48000.0, 16)));
    source->bpm.store (91.0f);
    const auto second = saveState (*source);

    // Done before the thread starts, so that preparing does not overlap with a running block.
    processor->prepareToPlay (44100.0, 128);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([this, &running, &blocks]
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 128);
        while (running.load())
        {
            juce::MidiBuffer midi;
            // The block counter moves the note through all twelve pads, so the ones that hold
            // samples are struck again and again during the restores.
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + blocks.load() % 12, (juce::uint8) 100), 0);
            processor->processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    // Twenty rounds end on round 19, an odd one, so the second blob is the last to be restored.
    // That is why the tempo of 91 and the length of 700 are expected at the end.
    for (int round = 0; round < 20; ++round)
    {
        restoreState (*processor, round % 2 == 0 ? first : second);
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 0u);
    }

    running.store (false);
    // The thread uses the fixture's processor and this function's locals, so it must have ended
    // before they go away. Joining also means the checks below read a processor that nothing else
    // is touching.
    audio.join();
    // Makes sure the audio side really ran; without any blocks the test would pass without testing
    // anything.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (processor->bpm.load(), 91.0f);
    EXPECT_EQ (processor->sounds[2].voice().sampleLength, 700);
}
