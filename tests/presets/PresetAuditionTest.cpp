// Previews of presets: what cancelling puts back, what counts as an edit of the preview, copies
// and commits, a preview whose state was replaced behind it, and the record read on another
// thread while previews come and go.
#include "tests/presets/PresetSessionSupport.h"
#include "presets/LibraryFiles.h"

#include <thread>

using PresetTest::SessionTest;
using PresetTest::libraryFile;
using PresetTest::param;
using PresetTest::soundId;
using PresetTest::writeText;
using Scope = PresetManager::Scope;

namespace
{
// Runs previews of kits, sounds, sequences and setups and checks what the tree, the hook-side
// model and the edit marks hold afterwards. The fixture writes small preset files whose values
// differ from the state under test, so a value read back tells which side it came from. A test
// typically records the state, calls beginAudition, perhaps edits the preview, and then ends it
// with cancelAudition, which puts the earlier state back, or commitAudition, which keeps the
// previewed one. While a preview runs, writeAuditionCopy can save either side. One test reads the
// shared audition record from a second thread.
class AuditionTest : public SessionTest
{
protected:
    // Pad n gets the given pitch plus n and the prefix followed by n: with 10 and "A", pad 2
    // becomes 12 and "A2". The one sample belongs to voice 1, so a test can see that samples on
    // other pads are gone during the preview.
    void writeKit (const juce::String& path, float pitch, const juce::String& sample, int shift, const juce::String& namePrefix)
    {
        juce::String body;
        juce::StringArray names;

        for (int pad = 0; pad < 12; ++pad)
        {
            body << param (soundId (pad, "oscPitch"), juce::String (pitch + (float) pad));
            names.add (namePrefix + juce::String (pad));
        }

        body << "  <Samples>" << PresetTest::sampleElement (1, sample) << "</Samples>\n"
             << PresetTest::mappingElement (shift) << PresetTest::metadataElement (names, "abc");
        writeText (libraryFile (path), PresetTest::kitText (body));
    }

    // The sample element says voice 0 whatever pad a test previews on, so finding the data on pad
    // 3 shows that the pad argument decides. The cutoff of 999 differs from the 20000 a pad starts
    // with.
    void writeSound (const juce::String& path, float pitch, const juce::String& sample)
    {
        writeText (libraryFile (path),
                   PresetTest::soundText ("S", param ("oscPitch", juce::String (pitch)) + param ("filterCutoff", "999")
                                                 + "  " + PresetTest::sampleElement (0, sample) + "\n"));
    }

    void writeSequence (const juce::String& path, double tempo)
    {
        writeText (libraryFile (path), "<Parameters type=\"sequence\"><Sequencer tempo=\"" + juce::String (tempo) + "\" playing=\"0\"/></Parameters>");
    }

    void writeSetup (const juce::String& path)
    {
        writeText (libraryFile (path), "<Parameters editorWidth=\"1000\" editorHeight=\"800\" type=\"setup\">"
                                           + param (soundId (0, "oscPitch"), "11") + PresetTest::mappingElement (5)
                                           + "<Sequencer tempo=\"77\" playing=\"0\"/></Parameters>");
    }

    // A state that differs from the defaults everywhere a preview could reach.
    void editEverything()
    {
        turn (soundId (0, "oscPitch"), 40.0f);
        turn (soundId (3, "filterCutoff"), 1234.0f);
        // Voice 1 also has a sample in the kits from writeKit and pad 3 has none there, so a kit
        // preview replaces one of these and removes the other.
        manager->setPadSampleData (1, PresetTest::bytes ("RIFFmine1"));
        manager->setPadSampleData (3, PresetTest::bytes ("RIFFmine3"));
        model.mapping[0] = 7;
        model.names[2] = "Mine";
        model.muted[4] = true;
        model.soloed[5] = true;
        model.sequencer.setProperty ("tempo", 133.0, nullptr);
        apvts->state.setProperty ("editorWidth", 700, nullptr);
        // Turning knobs marks their pads, so the marks are cleared here and then set by hand. Pad
        // 2 is marked although pads 0 and 3 were turned, which keeps the expected marks apart from
        // what the edits would leave.
        clearFlags();
        manager->kitDirty = true;
        manager->padDirty[2] = true;
        manager->sequenceDirty = true;
    }

    // The record is loaded atomically because another thread may read it. Record, state and
    // baseline must go together: one left behind would still describe a preview that has ended.
    bool noAudition() const
    {
        return std::atomic_load (&manager->audition) == nullptr && ! manager->auditionState.isValid()
               && ! manager->auditionBaseline.isValid();
    }
};
} // namespace

// Two previews without a cancel between them must share the starting point taken before the first.
// If the second took its own, cancelling would land in kit A with pitch 10 on pad 0, where 40 is
// expected.
TEST_F (AuditionTest, KitsPreviewedInARowCancelBackToTheStateBeforeTheFirst)
{
    writeKit ("Kits/A.xml", 10.0f, "RIFFa", 3, "A");
    writeKit ("Kits/B.xml", 50.0f, "RIFFb", 5, "B");
    editEverything();
    const auto before = everything();
    const auto flagsBefore = flags();

    ASSERT_TRUE (manager->beginAudition ("Kits/A", -1));
    EXPECT_EQ (value (soundId (0, "oscPitch")), 10.0f);
    EXPECT_EQ (model.names[0], "A0");
    EXPECT_EQ (model.mapping[0], 3);
    EXPECT_EQ (model.voiceSamples[1], PresetTest::bytes ("RIFFa"));
    EXPECT_EQ (flags(), flagsBefore); // previewing marks nothing

    ASSERT_TRUE (manager->beginAudition ("Kits/B", -1));
    EXPECT_EQ (value (soundId (0, "oscPitch")), 50.0f);
    EXPECT_EQ (model.mapping[0], 5);
    // Kit B has nothing for pad 3, so the user's sample there has to disappear during the preview
    // instead of playing along with the new kit.
    EXPECT_FALSE (manager->getPadSampleData (3).isBinaryData());

    // The user plays with the preview: a knob, a mute, a solo.
    turn (soundId (6, "oscPitch"), 3.0f);
    model.muted[9] = true;
    model.soloed[5] = false;
    // Pad 6 was unmarked before, so this gives cancelling a mark to undo; without it the later
    // comparison of marks could pass trivially.
    EXPECT_TRUE (manager->padDirty[6]);

    manager->cancelAudition();
    EXPECT_EQ (everything(), before);
    EXPECT_EQ (model.voiceSamples[3], PresetTest::bytes ("RIFFmine3"));
    EXPECT_EQ (flags(), flagsBefore);
    EXPECT_TRUE (noAudition());

    // Cancelling again, with nothing running, changes nothing.
    manager->cancelAudition();
    EXPECT_EQ (everything(), before);
}

// A sound preview covers one pad. Cancelling restores pad 3 but keeps the edit on pad 7 with its
// mark, so putting the whole earlier state back would be wrong here.
TEST_F (AuditionTest, ASoundPreviewPutsBackItsPadAndKeepsEditsOfOthers)
{
    writeSound ("Sounds/Boom.xml", 22.0f, "RIFFboom");
    manager->setPadSampleData (3, PresetTest::bytes ("RIFFmine3"));
    turn (soundId (3, "oscPitch"), 71.0f);
    clearFlags();
    const auto before = everything();

    ASSERT_TRUE (manager->beginAudition ("Sounds/Boom", 3));
    EXPECT_EQ (value (soundId (3, "oscPitch")), 22.0f);
    EXPECT_EQ (model.voiceSamples[3], PresetTest::bytes ("RIFFboom"));
    EXPECT_TRUE (dirtyPads().empty());
    EXPECT_FALSE (manager->kitDirty);

    turn (soundId (7, "filterCutoff"), 500.0f);
    EXPECT_FALSE (manager->isAuditionEdited()); // another pad is no edit of the previewed sound
    manager->cancelAudition();

    EXPECT_EQ (value (soundId (3, "oscPitch")), 71.0f);
    EXPECT_EQ (value (soundId (3, "filterCutoff")), 20000.0f);
    EXPECT_EQ (model.voiceSamples[3], PresetTest::bytes ("RIFFmine3"));
    // Pad 3 returns unmarked as it was, while pad 7 keeps the mark it got during the preview. The
    // kit mark stays for the same reason.
    EXPECT_EQ (dirtyPads(), std::vector<int> { 7 });
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_EQ (value (soundId (7, "filterCutoff")), 500.0f);

    // Without edits elsewhere the kit mark comes back as it was too.
    manager->padDirty[7] = false;
    manager->kitDirty = false;
    const auto beforeSecond = everything();
    ASSERT_TRUE (manager->beginAudition ("Sounds/Boom", 3));
    manager->cancelAudition();
    EXPECT_FALSE (manager->kitDirty);
    EXPECT_TRUE (dirtyPads().empty());
    EXPECT_EQ (everything(), beforeSecond);
    EXPECT_NE (everything(), before); // pad 7's knob is still where the user put it
}

// Applies one change per row to a running preview and compares the verdict. A change counts when
// the previewed kind of preset holds that value; the transport does not count for kits, sequences
// or setups.
TEST_F (AuditionTest, WhatCountsAsAnEditOfThePreview)
{
    writeSound ("Sounds/Boom.xml", 22.0f, "RIFFboom");
    writeKit ("Kits/A.xml", 10.0f, "RIFFa", 3, "A");
    writeSequence ("Sequences/Groove.xml", 99.0);
    writeSetup ("Setups/Show.xml");

    struct Case
    {
        const char* identifier;
        int pad;
        std::function<void()> change;
        bool edited;
        const char* what;
    };

    // The rows share one fixture and run in order. The mute row flips the current value instead of
    // setting a fixed one, so it is a real change whatever came before.
    const std::vector<Case> cases {
        { "Sounds/Boom", 3, [this] { turn (soundId (3, "oscPitch"), 1.0f); }, true, "the previewed pad's knob" },
        { "Sounds/Boom", 3, [this] { manager->setPadSampleData (3, PresetTest::bytes ("RIFFx")); }, true, "the previewed pad's sample" },
        { "Sounds/Boom", 3, [this] { turn (soundId (4, "oscPitch"), 1.0f); }, false, "another pad's knob" },
        { "Sounds/Boom", 3, [this] { model.names[3] = "Renamed"; }, false, "a name, which a sound does not hold" },
        { "Kits/A", -1, [this] { turn (soundId (11, "oscPitch"), 1.0f); }, true, "any knob of a kit" },
        { "Kits/A", -1, [this] { model.mapping[2] = 9; }, true, "the kit's pad mapping" },
        { "Kits/A", -1, [this] { model.muted[0] = ! model.muted[0]; }, true, "a mute of the kit" },
        { "Kits/A", -1, [this] { model.playing = true; }, false, "the transport during a kit" },
        { "Kits/A", -1, [this] { model.sequencer.setProperty ("tempo", 1.0, nullptr); }, false, "the sequencer, which a kit does not hold" },
        { "Sequences/Groove", -1, [this] { model.playing = true; }, false, "starting the transport" },
        { "Sequences/Groove", -1, [this] { model.playing = true; model.playing = false; }, false, "starting and stopping it" },
        { "Sequences/Groove", -1, [this] { model.sequencer.setProperty ("tempo", 1.0, nullptr); }, true, "the sequence's tempo" },
        { "Sequences/Groove", -1, [this] { turn (soundId (0, "oscPitch"), 1.0f); }, false, "a knob during a sequence" },
        { "Setups/Show", -1, [this] { model.playing = true; }, false, "the transport during a setup" },
        { "Setups/Show", -1, [this] { apvts->state.setProperty ("editorWidth", 1200, nullptr); }, true, "the editor size in a setup" },
        { "Setups/Show", -1, [this] { turn (soundId (9, "oscPitch"), 1.0f); }, true, "any knob of a setup" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (manager->beginAudition (c.identifier, c.pad));
        // Beginning a preview itself writes knobs and samples, and none of that may be taken for
        // the user's edit.
        EXPECT_FALSE (manager->isAuditionEdited());
        c.change();
        EXPECT_EQ (manager->isAuditionEdited(), c.edited);
        manager->cancelAudition();
        EXPECT_FALSE (manager->isAuditionEdited());
        // The transport is stopped by hand, so that a row which started it does not hand a playing
        // sequencer to the next.
        model.playing = false;
    }
}

// Runs with the mark false and then true, because code that simply cleared it, or simply set it,
// would pass one of the two rounds.
TEST_F (AuditionTest, APreviewedSequenceLeavesItsFlagAndCancelPutsItBack)
{
    writeSequence ("Sequences/Groove.xml", 99.0);

    for (const auto dirty : { false, true })
    {
        manager->sequenceDirty = dirty;
        model.sequencer.setProperty ("tempo", 120.0, nullptr);
        ASSERT_TRUE (manager->beginAudition ("Sequences/Groove", -1));
        EXPECT_EQ ((double) model.sequencer["tempo"], 99.0);
        EXPECT_EQ (manager->sequenceDirty.load(), dirty); // the hook set it; the preview put it back

        // In the first round cancelling must turn this back to false; in the second the mark was
        // true before the preview and has to stay true.
        manager->sequenceDirty = true; // an edit of the preview
        manager->cancelAudition();
        EXPECT_EQ ((double) model.sequencer["tempo"], 120.0);
        EXPECT_EQ (manager->sequenceDirty.load(), dirty);
    }
}

// A setup reaches the editor size and the sequencer as well as the kit. Cancelling has to take the
// width from 1000 to 700, the tempo from 77 to 133 and pad 0's pitch from 11 to 40.
TEST_F (AuditionTest, ASetupPreviewCancelsBackToTheWholeState)
{
    writeSetup ("Setups/Show.xml");
    editEverything();
    const auto before = everything();
    const auto editorWidth = (int) apvts->state["editorWidth"];
    const auto flagsBefore = flags();

    ASSERT_TRUE (manager->beginAudition ("Setups/Show", -1));
    EXPECT_EQ ((int) apvts->state["editorWidth"], 1000);
    EXPECT_EQ (value (soundId (0, "oscPitch")), 11.0f);
    EXPECT_EQ ((double) model.sequencer["tempo"], 77.0);
    EXPECT_EQ (model.mapping[0], 5);
    EXPECT_EQ (flags(), flagsBefore);

    manager->cancelAudition();
    EXPECT_EQ (everything(), before);
    EXPECT_EQ ((int) apvts->state["editorWidth"], editorWidth);
    EXPECT_EQ (flags(), flagsBefore);
}

// A refusal must come before the running preview is touched: cancelling kit A first and then
// failing to read the new file would leave the user with neither.
TEST_F (AuditionTest, ARefusedPreviewLeavesTheRunningOneAlone)
{
    writeKit ("Kits/A.xml", 10.0f, "RIFFa", 3, "A");
    writeText (libraryFile ("Kits/Broken.xml"), "not xml");
    writeSound ("Sounds/Boom.xml", 22.0f, "RIFFboom");
    ASSERT_TRUE (manager->beginAudition ("Kits/A", -1));
    const auto record = std::atomic_load (&manager->audition);

    EXPECT_FALSE (manager->beginAudition ("Kits/Broken", -1));
    EXPECT_FALSE (manager->beginAudition ("Kits/Missing", -1));
    // Pads run from 0 to 11, so 12 is the first number past the end. The file is good; the pad
    // alone causes the refusal.
    EXPECT_FALSE (manager->beginAudition ("Sounds/Boom", 12));
    EXPECT_EQ (std::atomic_load (&manager->audition), record);
    EXPECT_EQ (value (soundId (0, "oscPitch")), 10.0f);
}

// The second argument picks the side: true writes the state from before the preview, false the
// preview with its edits. Copies go to the folder of the previewed kind, and marks and the current
// preset stay as they were.
TEST_F (AuditionTest, CopiesOfAPreviewAreNewFilesOfTheOldOrTheNewState)
{
    writeSound ("Sounds/Boom.xml", 22.0f, "RIFFboom");
    writeKit ("Kits/A.xml", 10.0f, "RIFFa", 3, "A");
    turn (soundId (2, "oscPitch"), 66.0f);
    manager->setPadSampleData (2, PresetTest::bytes ("RIFFmine"));
    clearFlags();

    EXPECT_FALSE (manager->writeAuditionCopy ("Nothing", false)); // no preview running

    ASSERT_TRUE (manager->beginAudition ("Sounds/Boom", 2));
    turn (soundId (2, "filterCutoff"), 321.0f);
    const auto flagsBefore = flags();

    ASSERT_TRUE (manager->writeAuditionCopy ("Old/Mine", true));
    ASSERT_TRUE (manager->writeAuditionCopy ("New", false));
    // Existing files are not overwritten: New was written just before, and Boom is the previewed
    // file itself. The name with the colon is refused although no such file exists.
    EXPECT_FALSE (manager->writeAuditionCopy ("New", false));
    EXPECT_FALSE (manager->writeAuditionCopy ("Boom", true));
    EXPECT_FALSE (manager->writeAuditionCopy ("a:b", true));

    const auto old = PresetManager::readPreset ("Sounds/Old/Mine", false);
    EXPECT_EQ (old["name"].toString(), "Old/Mine");
    EXPECT_EQ ((double) old.getChildWithProperty ("id", "oscPitch")["value"], 66.0);
    EXPECT_EQ (*old.getChildWithName ("Sample")["data"].getBinaryData(), PresetTest::bytes ("RIFFmine"));

    // The new state mixes file and edit: pitch 22 and the sample come from Boom, the cutoff of 321
    // from the turn in place of the file's 999.
    const auto now = PresetManager::readPreset ("Sounds/New", false);
    EXPECT_EQ (now["name"].toString(), "New");
    EXPECT_EQ ((double) now.getChildWithProperty ("id", "oscPitch")["value"], 22.0);
    EXPECT_EQ ((double) now.getChildWithProperty ("id", "filterCutoff")["value"], 321.0);
    EXPECT_EQ (*now.getChildWithName ("Sample")["data"].getBinaryData(), PresetTest::bytes ("RIFFboom"));
    EXPECT_EQ (PresetTest::readText (libraryFile ("Sounds/Boom.xml")).contains ("321"), false);

    EXPECT_EQ (flags(), flagsBefore);
    EXPECT_EQ (currentPath(), "Default");
    manager->cancelAudition();

    // A kit: the old state cut to its kit, with what the hooks keep outside the tree.
    model.names[0] = "Before";
    // Cancelling the sound put 66 back on pad 2. That pitch and the name set above must be
    // captured as the preview starts, before kit A replaces them with 12 and "A0".
    ASSERT_TRUE (manager->beginAudition ("Kits/A", -1));
    ASSERT_TRUE (manager->writeAuditionCopy ("Before", true));
    ASSERT_TRUE (manager->writeAuditionCopy ("After", false));
    const auto before = PresetManager::readPreset ("Kits/Before", false);
    EXPECT_EQ (before["type"].toString(), "scopedKit");
    EXPECT_EQ ((double) before.getChildWithProperty ("id", soundId (2, "oscPitch"))["value"], 66.0);
    EXPECT_EQ (before.getChildWithName ("SoundMetadata").getChild (0)["name"].toString(), "Before");
    EXPECT_EQ ((double) PresetManager::readPreset ("Kits/After", false).getChildWithProperty ("id", soundId (2, "oscPitch"))["value"], 12.0);
    EXPECT_FALSE (manager->writeAuditionCopy ("After", true));
    EXPECT_FALSE (libraryFile (".last-preset").exists());
}

// The second argument of commitAudition says whether the preview was saved. Unsaved, the kit and
// its pads are marked and .last-preset stays as it is; saved, the marks are cleared and the
// identifier is written there.
TEST_F (AuditionTest, CommittingAKitKeepsThePreviewUnderItsName)
{
    // The factory content may be the empty stand-in: a user kit is previewed and kept under the
    // factory kit's identifier, which is all that commit looks at.
    writeKit ("Kits/A.xml", 10.0f, "RIFFa", 3, "A");
    LibraryFiles::writeTextAtomically (libraryFile (".last-preset"), "Kits/Before");
    manager->sequenceDirty = true;

    ASSERT_TRUE (manager->beginAudition ("Kits/A", -1));
    ASSERT_TRUE (manager->commitAudition (PresetManager::defaultStartupPreset, false));
    EXPECT_TRUE (noAudition());
    EXPECT_EQ (value (soundId (0, "oscPitch")), 10.0f); // the preview stays
    EXPECT_EQ (currentPath(), PresetManager::defaultStartupPreset);
    EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), "Kits/Before");
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_EQ (dirtyPads().size(), 12u);
    EXPECT_TRUE (manager->sequenceDirty); // a kit leaves the sequence's mark alone
    EXPECT_FALSE (manager->commitAudition ("Kits/Live/A", true)); // nothing is running any more

    ASSERT_TRUE (manager->beginAudition ("Kits/A", -1));
    turn (soundId (1, "oscPitch"), 5.0f);
    // The copy has to be written before the commit, which ends the preview and leaves nothing to
    // copy. It already contains the turn of pad 1 from 11 to 5, so the commit may clear that mark.
    ASSERT_TRUE (manager->writeAuditionCopy ("Live/A", false));
    ASSERT_TRUE (manager->commitAudition ("Kits/Live/A", true));
    EXPECT_EQ (currentPath(), "Kits/Live/A");
    EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), "Kits/Live/A");
    EXPECT_FALSE (manager->kitDirty);
    EXPECT_TRUE (dirtyPads().empty());
    EXPECT_EQ (value (soundId (1, "oscPitch")), 5.0f);

    // A factory kit saved as a copy is remembered all the same.
    ASSERT_TRUE (manager->beginAudition ("Kits/A", -1));
    ASSERT_TRUE (manager->commitAudition (PresetManager::defaultStartupPreset, true));
    EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), PresetManager::defaultStartupPreset);
}

TEST_F (AuditionTest, CommittingTheFactoryKitItself)
{
    // GTEST_SKIP returns from the test, so nothing below runs without the factory kit.
    if (! PresetManager::readPreset (PresetManager::defaultStartupPreset, true).isValid())
        GTEST_SKIP() << "No factory content is compiled in";

    ASSERT_TRUE (manager->beginAudition (PresetManager::defaultStartupPreset, -1));
    ASSERT_TRUE (manager->commitAudition (PresetManager::defaultStartupPreset, false));
    EXPECT_EQ (currentPath(), PresetManager::defaultStartupPreset);
    EXPECT_FALSE (libraryFile (".last-preset").exists());
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_EQ (dirtyPads().size(), 12u);
}

// Saving a sound clears its pad's mark but not the kit's, because the kit that now contains the
// sound has not been saved. A sequence has one mark, the reverse of saved, and leaves the kit's
// alone.
TEST_F (AuditionTest, CommittingASoundOrASequenceMarksByWhetherItWasSaved)
{
    writeSound ("Sounds/Boom.xml", 22.0f, "RIFFboom");
    writeSequence ("Sequences/Groove.xml", 99.0);

    for (const auto saved : { false, true })
    {
        clearFlags();
        ASSERT_TRUE (manager->beginAudition ("Sounds/Boom", 4));
        ASSERT_TRUE (manager->commitAudition ("Sounds/Boom", saved));
        EXPECT_TRUE (manager->kitDirty);
        EXPECT_EQ (dirtyPads(), saved ? std::vector<int> {} : std::vector<int> { 4 });

        clearFlags();
        ASSERT_TRUE (manager->beginAudition ("Sequences/Groove", -1));
        ASSERT_TRUE (manager->commitAudition ("Sequences/Groove", saved));
        EXPECT_EQ (manager->sequenceDirty.load(), ! saved);
        EXPECT_FALSE (manager->kitDirty);
    }

    EXPECT_EQ (currentPath(), "Default");
    EXPECT_FALSE (libraryFile (".last-preset").exists());
}

// The replaced tree has equal values but is a different tree from the one the preview began on.
// The preview can then be neither copied nor committed, and cancelling drops it without putting
// anything back.
TEST_F (AuditionTest, APreviewWhoseStateWasReplacedCanOnlyBeDropped)
{
    writeKit ("Kits/A.xml", 10.0f, "RIFFa", 3, "A");
    writeSound ("Sounds/Boom.xml", 22.0f, "RIFFboom");

    for (const auto& [identifier, pad] : { std::pair<const char*, int> { "Kits/A", -1 }, { "Sounds/Boom", 0 } })
    {
        SCOPED_TRACE (identifier);
        ASSERT_TRUE (manager->beginAudition (identifier, pad));
        turn (soundId (0, "oscPitch"), 3.0f);
        ASSERT_TRUE (manager->isAuditionEdited());

        // What a host's state restore does to the tree.
        apvts->replaceState (apvts->copyState());
        // Taken after the replacement: cancelling has to leave this state, with the pitch of 3,
        // and not return to the one before the preview.
        const auto after = everything();

        EXPECT_FALSE (manager->isAuditionEdited());
        EXPECT_FALSE (manager->writeAuditionCopy ("Copy", false));
        EXPECT_FALSE (manager->commitAudition ("Kits/A", false));
        EXPECT_NE (std::atomic_load (&manager->audition), nullptr);
        manager->cancelAudition();
        EXPECT_TRUE (noAudition());
        EXPECT_EQ (everything(), after);
    }

    EXPECT_FALSE (libraryFile ("Kits/Copy.xml").exists());
    EXPECT_FALSE (libraryFile ("Sounds/Copy.xml").exists());
}

TEST_F (AuditionTest, TheRecordCanBeReadOnAnotherThreadWhilePreviewsComeAndGo)
{
    writeKit ("Kits/A.xml", 10.0f, "RIFFa", 3, "A");
    writeKit ("Kits/B.xml", 50.0f, "RIFFb", 5, "B");
    writeSound ("Sounds/Boom.xml", 22.0f, "RIFFboom");
    manager->setPadSampleData (1, PresetTest::bytes ("RIFFmine"));
    ASSERT_EQ (std::atomic_load (&manager->audition), nullptr);
    clearFlags();

    std::atomic<bool> done { false };
    std::atomic<int> recordsSeen { 0 };
    std::atomic<bool> consistent { true };

    // What the host's state save does: take the record, and read its snapshot and flags.
    std::thread host ([&]
    {
        while (! done)
        {
            // The record is loaded once and kept for the whole check, so snapshot, scope and mark
            // belong together even if another preview has begun meanwhile.
            if (const auto record = std::atomic_load (&manager->audition))
            {
                const auto xml = record->snapshot.createXml();
                const auto expectedType = record->scope == Scope::sound ? "KlavorinSound" : "Parameters";

                // The kit mark is cleared at the end of a round and previews mark nothing, so a
                // record with it set would hold a value that was not there when its preview began.
                if (xml == nullptr || xml->getTagName() != expectedType || record->kitDirty)
                    consistent = false;

                ++recordsSeen;
            }
        }
    });

    for (int round = 0; round < 60; ++round)
    {
        ASSERT_TRUE (manager->beginAudition (round % 2 == 0 ? "Kits/A" : "Kits/B", -1));
        ASSERT_TRUE (manager->beginAudition ("Sounds/Boom", round % 12));

        // The remainder picks how a round ends: 0 cancels twice, the second time with nothing
        // running; 1 goes from the sound to a kit before cancelling; 2 cancels the sound directly.
        if (round % 3 == 0)
        {
            manager->cancelAudition();
        }
        else if (round % 3 == 1)
        {
            ASSERT_TRUE (manager->beginAudition ("Kits/A", -1));
        }

        manager->cancelAudition();
        manager->kitDirty = false;
        std::this_thread::yield();
    }

    // Must come before the join, because the reader loops until it sees this.
    done = true;
    host.join();
    EXPECT_TRUE (consistent);
    EXPECT_TRUE (noAudition());
    // Both kits carry a sample for voice 1 and the sound visits pad 1 too, so this data was
    // replaced many times and put back by cancelling.
    EXPECT_EQ (*manager->getPadSampleData (1).getBinaryData(), PresetTest::bytes ("RIFFmine"));
    // Printed and not checked, since how many records the reader catches depends on how the
    // threads are scheduled.
    std::cout << "records read on the host thread: " << recordsSeen.load() << std::endl;
}
