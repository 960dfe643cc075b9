// Saving sounds, kits, sequences and setups under user names, and extracting a kit's or a setup's
// parts, with what each leaves behind when it fails.
#include "tests/presets/PresetSessionSupport.h"
#include "presets/LibraryFiles.h"

using PresetTest::SessionTest;
using PresetTest::libraryFile;
using PresetTest::param;
using PresetTest::presetFolder;
using PresetTest::soundId;
using PresetTest::writeText;
using Scope = PresetManager::Scope;
using Extract = PresetManager::ExtractResult;

namespace
{
// Every file and folder under the preset folder, with the bytes of each file: what "the library
// was left as it was" compares.
juce::StringArray librarySnapshot()
{
    juce::StringArray result;

    // Folders are listed as well, so an empty folder left by a failed write changes the snapshot.
    // Links are not followed, which keeps files outside the preset folder out of it.
    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        const auto relative = file.getRelativePathFrom (presetFolder());
        result.add (file.isDirectory() ? relative + "/" : relative + " " + juce::String (file.loadFileAsString().hashCode64()));
    }

    // The directory iterator promises no order, so two snapshots of the same library are
    // comparable only once sorted. Sorting with case keeps names that differ just in case in a
    // fixed order.
    result.sort (false);
    return result;
}

// Finds the working folders of extractions, which sit directly under the preset folder. An empty
// result means that the extraction tidied up after itself.
juce::Array<juce::File> extractionFolders()
{
    return presetFolder().findChildFiles (juce::File::findDirectories, false, ".extract-*", juce::File::FollowSymlinks::no);
}

// Installs a placement fault for one scope. The function gets the target of a placement and
// returns true to make it fail. The hook is a static shared by the whole program, so the
// destructor clears it even when an ASSERT leaves the test early. Guards must not be nested: the
// end of the inner one would clear the hook for the outer one too.
struct FaultGuard
{
    explicit FaultGuard (std::function<bool (const juce::File&)> fault) { LibraryFiles::injectedPlacementFault = std::move (fault); }
    ~FaultGuard() { LibraryFiles::injectedPlacementFault = nullptr; }
};

// The helpers write source presets as raw text, so the extraction tests do not depend on saving.
// Setups count their pitches from 10 and kits from 20, which lets a test tell from a value which
// pad and which kind of source it came from.
class SaveTest : public SessionTest
{
protected:
    // A setup in the user library whose kit names its twelve sounds.
    void writeSetup (const juce::String& path, const juce::StringArray& names)
    {
        juce::String body;

        for (int pad = 0; pad < 12; ++pad)
            body << param (soundId (pad, "oscPitch"), juce::String (10 + pad));

        // One sample, the mapping and the sequencer give each kind of extraction something to keep
        // and something to drop. The tempo of 90 is what the extracted sequence is checked for.
        body << "  <Samples>" << PresetTest::sampleElement (3, "RIFFthree") << "</Samples>\n"
             << PresetTest::metadataElement (names) << PresetTest::mappingElement (0)
             << "  <Sequencer tempo=\"90\" playing=\"1\"/>\n";
        // The editorWidth attribute is there so that a test can see it missing from an extracted
        // kit.
        writeText (libraryFile (path), "<Parameters editorWidth=\"900\" type=\"setup\">\n" + body + "</Parameters>\n");
    }

    // Writes a kit without a sequencer. Pad 3, for example, gets an oscPitch of 23.
    void writeKit (const juce::String& path, const juce::StringArray& names)
    {
        juce::String body;

        for (int pad = 0; pad < 12; ++pad)
            body << param (soundId (pad, "oscPitch"), juce::String (20 + pad));

        writeText (libraryFile (path), PresetTest::kitText (body + PresetTest::metadataElement (names)));
    }

    // Numbers the names from 1, while pads count from 0: twelve ("K") gives "K1" for pad 0 and
    // "K12" for pad 11.
    static juce::StringArray twelve (const juce::String& prefix)
    {
        juce::StringArray names;

        for (int i = 1; i <= 12; ++i)
            names.add (prefix + juce::String (i));

        return names;
    }
};
} // namespace

TEST_F (SaveTest, SavingASoundWritesItsPadAndClearsOnlyItsFlag)
{
    // Two pads are changed so that saving the first can be seen to leave the mark of the second.
    turn (soundId (0, "oscPitch"), 33.0f);
    manager->setPadSampleData (0, PresetTest::bytes ("RIFFkick"));
    turn (soundId (1, "oscPitch"), 44.0f);
    ASSERT_TRUE (manager->kitDirty);
    ASSERT_EQ (dirtyPads(), (std::vector<int> { 0, 1 }));

    ASSERT_TRUE (manager->saveSound (0, "Sounds/Kicks/Boom", false));

    const auto saved = PresetManager::readPreset ("Sounds/Kicks/Boom", false);
    EXPECT_TRUE (libraryFile ("Sounds/Kicks/Boom.xml").existsAsFile());
    EXPECT_EQ (saved.getType().toString(), "KlavorinSound");
    // A name that comes with the "Sounds/" prefix is stored in full, and the prefix is not doubled
    // in the file's path.
    EXPECT_EQ (saved["name"].toString(), "Sounds/Kicks/Boom");
    // Inside a sound the parameter id has lost its pad prefix: what soundId (0, "oscPitch") names
    // in the kit is plain "oscPitch" here.
    EXPECT_EQ ((double) saved.getChildWithProperty ("id", "oscPitch")["value"], 33.0);
    EXPECT_EQ (*saved.getChildWithName ("Sample")["data"].getBinaryData(), PresetTest::bytes ("RIFFkick"));
    EXPECT_EQ (dirtyPads(), std::vector<int> { 1 });
    // A saved sound holds just one pad, so the kit still counts as changed, and neither the
    // current preset nor the remembered one moves to the sound.
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_EQ (currentPath(), "Default");
    EXPECT_FALSE (libraryFile (".last-preset").exists());

    // Without the "Sounds/" prefix the name is kept as given.
    ASSERT_TRUE (manager->saveSound (1, "Snare", false));
    EXPECT_EQ (PresetManager::readPreset ("Sounds/Snare", true)["name"].toString(), "Snare");
    // Pad 1 was the last one marked. Its own save clears it.
    EXPECT_TRUE (dirtyPads().empty());
}

TEST_F (SaveTest, RefusedSoundSavesWriteNothing)
{
    ASSERT_TRUE (manager->saveSound (0, "Kicks/Boom", false));
    const auto before = librarySnapshot();
    // The save above cleared this flag. It is set again so that a refused save that wrongly clears
    // it would be noticed.
    manager->padDirty[0] = true;

    // Pads 12 and -1 lie just outside the range 0 to 11. The last two names reach the same
    // existing file, with and without the prefix, and are refused because overwriting is off.
    for (const auto& [pad, name] : { std::pair<int, const char*> { 12, "Other" }, { -1, "Other" }, { 0, "" }, { 0, "a:b" },
                                     { 0, "Factory/x" }, { 0, "Kicks/Boom" }, { 0, "Sounds/Kicks/Boom" } })
    {
        EXPECT_FALSE (manager->saveSound (pad, name, false)) << pad << " " << name;
        EXPECT_EQ (librarySnapshot(), before) << name;
        EXPECT_TRUE (manager->padDirty[0]);
    }

    turn (soundId (0, "oscPitch"), 70.0f);
    // The same name goes through with overwriting on, and the new pitch proves that the file was
    // really replaced.
    EXPECT_TRUE (manager->saveSound (0, "Kicks/Boom", true));
    EXPECT_EQ ((double) PresetManager::readPreset ("Sounds/Kicks/Boom", false).getChildWithProperty ("id", "oscPitch")["value"], 70.0);
}

TEST_F (SaveTest, EachScopedSaveClearsTheFlagsOfItsKind)
{
    // One row per kind: what to save, and which marks and which remembered preset are expected
    // afterwards.
    struct Case
    {
        Scope scope;
        const char* name;
        const char* identifier; // the remembered preset afterwards, or nullptr when it stays
        bool kitAndPadsClean;
        bool sequenceClean;
    };

    // A kit save clears the kit and pad flags, a sequence save clears just the sequence flag, and
    // a setup save clears all three. A sequence also leaves the remembered preset alone, so its
    // row has no identifier.
    for (const auto& c : { Case { Scope::kit, "Live/Heavy", "Kits/Live/Heavy", true, false },
                           Case { Scope::setup, "Show", "Setups/Show", true, true },
                           Case { Scope::sequence, "Groove", nullptr, false, true } })
    {
        SCOPED_TRACE (c.name);
        // Each round starts from a known remembered preset, on disk and in memory, so that
        // "Groove" has something to leave unchanged.
        LibraryFiles::writeTextAtomically (libraryFile (".last-preset"), "Kits/Before");
        {
            // The current path is shared with the manager and is written under its lock. The inner
            // block releases the lock before the save starts.
            const juce::ScopedLock lock (manager->presetLock);
            manager->currentPresetPath = "Kits/Before";
        }
        // All three flags are raised again in each round, since the previous save has cleared some
        // of them.
        manager->kitDirty = true;
        manager->sequenceDirty = true;
        manager->padDirty[4] = true;

        ASSERT_TRUE (manager->saveScopedPreset (c.scope, c.name, false));

        const juce::String expectedPath = c.identifier != nullptr ? c.identifier : "Kits/Before";
        EXPECT_EQ (currentPath(), expectedPath);
        EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), expectedPath);
        // The table says what ends up clean while the flags say what is dirty, hence the negation.
        EXPECT_EQ (manager->kitDirty.load(), ! c.kitAndPadsClean);
        EXPECT_EQ (manager->padDirty[4].load(), ! c.kitAndPadsClean);
        EXPECT_EQ (manager->sequenceDirty.load(), ! c.sequenceClean);
        EXPECT_EQ (manager->getPresetScope (PresetManager::getScopeFolder (c.scope) + "/" + c.name), c.scope);
    }

    // The hooks' children went into the files, as far as each kind carries them.
    const auto kit = PresetManager::readPreset ("Kits/Live/Heavy", false);
    EXPECT_TRUE (kit.getChildWithName ("SoundMetadata").isValid());
    EXPECT_TRUE (kit.getChildWithName ("MidiMapping").isValid());
    // The sequencer belongs to sequences and setups. A kit carries the sound metadata and the MIDI
    // mapping but not this.
    EXPECT_FALSE (kit.getChildWithName ("Sequencer").isValid());
    EXPECT_TRUE (PresetManager::readPreset ("Sequences/Groove", false).getChildWithName ("Sequencer").isValid());
}

TEST_F (SaveTest, AScopedSaveOntoAnExistingNameNeedsOverwrite)
{
    ASSERT_TRUE (manager->saveScopedPreset (Scope::kit, "Live/Heavy", false));
    const auto before = librarySnapshot();
    // The first save cleared the flag and made this kit the current preset. Both are changed here
    // so that the refused save has something it could spoil.
    manager->kitDirty = true;
    {
        const juce::ScopedLock lock (manager->presetLock);
        manager->currentPresetPath = "Kits/Other";
    }

    EXPECT_FALSE (manager->saveScopedPreset (Scope::kit, "Live/Heavy", false));
    EXPECT_EQ (librarySnapshot(), before);
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_EQ (currentPath(), "Kits/Other");

    turn (soundId (2, "oscPitch"), 90.0f);
    EXPECT_TRUE (manager->saveScopedPreset (Scope::kit, "Live/Heavy", true));
    EXPECT_EQ ((double) PresetManager::readPreset ("Kits/Live/Heavy", false).getChildWithProperty ("id", soundId (2, "oscPitch"))["value"], 90.0);
    // Sounds are not saved through this call, even with overwriting on and no such sound in the
    // library. They go through saveSound, which knows the pad.
    EXPECT_FALSE (manager->saveScopedPreset (Scope::sound, "Live/Heavy", true));
}

TEST_F (SaveTest, AFailedWriteLeavesNoFolderFileOrFlagBehind)
{
    const auto before = librarySnapshot();
    manager->kitDirty = true;
    manager->padDirty[0] = true;
    // The fault matches on the file name alone, so one guard serves both the kit and the sound
    // save below.
    FaultGuard fault ([] (const juce::File& target) { return target.getFileName() == "Heavy.xml" || target.getFileName() == "Boom.xml"; });

    // Neither "Deep" nor "Deeper" exists yet. The snapshot includes folders, so it matches
    // afterwards only if those made on the way are gone again.
    EXPECT_FALSE (manager->saveScopedPreset (Scope::kit, "Deep/Deeper/Heavy", false));
    EXPECT_FALSE (manager->saveSound (0, "Sounds/New/Boom", false));
    EXPECT_EQ (librarySnapshot(), before);
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_TRUE (manager->padDirty[0]);
    EXPECT_EQ (currentPath(), "Default");
    // The remembered preset must not name a file that was never written.
    EXPECT_FALSE (libraryFile (".last-preset").exists());
}

TEST_F (SaveTest, ExtractRefusesWhatCannotBeTakenApart)
{
    writeSetup ("Setups/Show.xml", twelve ("S"));
    writeKit ("Kits/Live.xml", twelve ("K"));
    writeText (libraryFile ("Sounds/Boom.xml"), PresetTest::soundText ("Boom", param ("oscPitch", "1")));
    writeText (libraryFile ("Sequences/Groove.xml"), "<Parameters type=\"sequence\"><Sequencer/></Parameters>");
    // This file has the type of a setup but the wrong root element, and the type alone must not be
    // enough.
    writeText (libraryFile ("Kits/Other.xml"), "<Other type=\"setup\"/>");
    const auto before = librarySnapshot();

    struct Case { const char* source; Scope target; const char* name; };

    // Sounds and sequences have no parts to take out. A setup cannot give a setup, a plain kit
    // gives neither a kit nor a sequence, and the rest are a missing source, a wrong root element
    // and two unusable target names.
    for (const auto& c : { Case { "Sounds/Boom", Scope::sound, "Out" }, Case { "Sequences/Groove", Scope::kit, "Out" },
                           Case { "Setups/Show", Scope::setup, "Out" }, Case { "Kits/Live", Scope::kit, "Out" },
                           Case { "Kits/Live", Scope::sequence, "Out" }, Case { "Kits/Missing", Scope::sound, "Out" },
                           Case { "Kits/Other", Scope::kit, "Out" }, Case { "Setups/Show", Scope::kit, "a:b" },
                           Case { "Setups/Show", Scope::kit, "" } })
    {
        // Overwriting is on, so none of these failures can be put down to a target that already
        // exists.
        EXPECT_EQ (manager->extract (c.source, c.target, c.name, true), Extract::failed) << c.source;
    }

    // A target of the wrong form: a folder where a file goes, a file where the sounds' folder goes.
    ASSERT_TRUE (libraryFile ("Kits/Folder.xml").createDirectory());
    writeText (libraryFile ("Sounds/File"), "x");
    // A second snapshot is needed because the two obstacles themselves changed the library.
    const auto withTargets = librarySnapshot();
    EXPECT_EQ (manager->extract ("Setups/Show", Scope::kit, "Folder", true), Extract::failed);
    EXPECT_EQ (manager->extract ("Setups/Show", Scope::sound, "File", true), Extract::failed);
    EXPECT_EQ (librarySnapshot(), withTargets);
    // This checks the snapshot itself: it has to notice the added folder and file, or the
    // comparisons above would prove nothing.
    EXPECT_NE (before, withTargets);
}

TEST_F (SaveTest, ExtractNeverWritesOverItsOwnSource)
{
    // Setups stored in the folders of other kinds are still taken apart as setups. Only in this
    // way can a kit or a sequence have the very path of its source.
    writeSetup ("Kits/Both.xml", twelve ("S"));
    writeSetup ("Sequences/Both.xml", twelve ("S"));
    const auto before = librarySnapshot();

    EXPECT_EQ (manager->extract ("Kits/Both", Scope::kit, "Both", true), Extract::sameAsSource);
    // A name that differs only in case counts as the source too, since on a file system that
    // ignores case it would be the same file.
    EXPECT_EQ (manager->extract ("Kits/Both", Scope::kit, "BOTH", true), Extract::sameAsSource);
    EXPECT_EQ (manager->extract ("Sequences/Both", Scope::sequence, "Both", true), Extract::sameAsSource);
    EXPECT_EQ (librarySnapshot(), before);

    // The sequence would go to "Sequences/Both", which is a different file from the source
    // "Kits/Both", so the ordinary answer for a taken name applies.
    EXPECT_EQ (manager->extract ("Kits/Both", Scope::sequence, "Both", false), Extract::exists);
    EXPECT_EQ (librarySnapshot(), before);
}

TEST_F (SaveTest, ExtractCutsTheKitOrSequenceOutOfASetup)
{
    writeSetup ("Setups/Show.xml", twelve ("S"));
    // Set so that the end of the test can show that extraction leaves it alone.
    manager->kitDirty = true;

    EXPECT_EQ (manager->extract ("Setups/Show", Scope::kit, "FromShow", false), Extract::extracted);
    EXPECT_EQ (manager->extract ("Setups/Show", Scope::sequence, "FromShow", false), Extract::extracted);
    // The first extraction has created the file, so the same call now meets a taken name.
    EXPECT_EQ (manager->extract ("Setups/Show", Scope::kit, "FromShow", false), Extract::exists);

    const auto kit = PresetManager::readPreset ("Kits/FromShow", false);
    EXPECT_EQ (kit["type"].toString(), "scopedKit");
    // The editor's width belongs to the setup and is cut out along with the sequencer, while the
    // samples stay with the kit.
    EXPECT_FALSE (kit.hasProperty ("editorWidth"));
    EXPECT_FALSE (kit.getChildWithName ("Sequencer").isValid());
    EXPECT_TRUE (kit.getChildWithName ("Samples").isValid());
    EXPECT_EQ ((double) PresetManager::readPreset ("Sequences/FromShow", false).getChildWithName ("Sequencer")["tempo"], 90.0);

    // Extraction is not a save: nothing of the running state changed its marks.
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_EQ (currentPath(), "Default");
    EXPECT_FALSE (libraryFile (".last-preset").exists());
}

TEST_F (SaveTest, ExtractedSoundsAreNamedAfterTheKitsSounds)
{
    // The names as the kit holds them, and the file names expected for them, both in pad order.
    struct Case
    {
        juce::StringArray names;
        juce::StringArray files;
    };

    juce::StringArray kicks, kickFiles, pads, padFiles;

    for (int i = 1; i <= 12; ++i)
    {
        kicks.add ("Kick");
        // The first "Kick" keeps its name and later ones count from 2, so the twelfth becomes
        // "Kick (12)".
        kickFiles.add (i == 1 ? juce::String ("Kick") : "Kick (" + juce::String (i) + ")");
        // Even positions get an empty name and odd ones just spaces and dots. Nothing usable is
        // left of either, so the pad's number takes over: "Pad 01" to "Pad 12".
        pads.add (i % 2 == 0 ? "" : "  ..");
        padFiles.add ("Pad " + juce::String (i).paddedLeft ('0', 2));
    }

    // Illegal characters and the trailing dot are dropped, so "Sn:are" gives "Snare" and "a/b"
    // gives "ab" instead of a subfolder. The reserved "factory" in third place becomes "Pad 03".
    // The second "Hat (2)" goes on to "Hat (3)" instead of growing another suffix.
    const juce::StringArray odd { "Sn:are", "Tom.", "factory", "~root", "Hat (2)", "Hat (2)", "a/b", "Clap", "Clap", "Rim", "Ride", "Crash" };
    const juce::StringArray oddFiles { "Snare", "Tom", "Pad 03", "~root", "Hat (2)", "Hat (3)", "ab", "Clap", "Clap (2)", "Rim", "Ride", "Crash" };

    int n = 0;

    for (const auto& c : { Case { kicks, kickFiles }, Case { pads, padFiles }, Case { {}, padFiles }, Case { odd, oddFiles } })
    {
        const auto kitName = "Kit" + juce::String (++n);
        writeKit ("Kits/" + kitName + ".xml", c.names);

        // The third case has to be a kit with no metadata at all, not one with an empty list, so
        // the file just written is replaced.
        if (c.names.isEmpty())
            writeText (libraryFile ("Kits/" + kitName + ".xml"), PresetTest::kitText (param ("s01_oscPitch", "5")));

        ASSERT_EQ (manager->extract ("Kits/" + kitName, Scope::sound, "Out/" + kitName, false), Extract::extracted) << kitName;

        const auto folder = libraryFile ("Sounds/Out/" + kitName);
        // Counting files and folders at all depths shows that nothing came along besides the
        // twelve sounds.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size(), 12);

        for (int pad = 0; pad < 12; ++pad)
        {
            const auto identifier = "Sounds/Out/" + kitName + "/" + c.files[pad];
            const auto sound = PresetManager::readPreset (identifier, false);
            ASSERT_TRUE (sound.isValid()) << identifier;
            EXPECT_EQ (sound["name"].toString(), c.files[pad]);

            // The kit without names sets just one parameter, so there is no pitch per pad to
            // compare in that case.
            if (c.names.size() == 12)
            {
                // The pitch ties each file to its pad: the sound of pad 4 must hold 24, whatever
                // name it was given.
                EXPECT_EQ ((double) sound.getChildWithProperty ("id", "oscPitch")["value"], 20.0 + pad);
            }
        }
    }

    EXPECT_TRUE (extractionFolders().isEmpty());
    // A name with a leading tilde that was taken as a relative path would have ended up in the
    // working directory.
    EXPECT_FALSE (juce::File (juce::File::getCurrentWorkingDirectory().getFullPathName() + "/~root.xml").exists());
}

TEST_F (SaveTest, ExtractingIntoAnExistingFolderReplacesOnlyTheTwelveNames)
{
    writeKit ("Kits/Live.xml", twelve ("K"));
    // K1 is one of the twelve names to be written and must be replaced. "Mine" is not, and must
    // survive.
    writeText (libraryFile ("Sounds/Live/K1.xml"), "old one");
    writeText (libraryFile ("Sounds/Live/Mine.xml"), "mine");

    // With overwriting off, the existing folder stops the extraction before any file changes.
    EXPECT_EQ (manager->extract ("Kits/Live", Scope::sound, "Live", false), Extract::exists);
    EXPECT_EQ (PresetTest::readText (libraryFile ("Sounds/Live/K1.xml")), "old one");

    EXPECT_EQ (manager->extract ("Kits/Live", Scope::sound, "Live", true), Extract::extracted);
    EXPECT_EQ (PresetTest::readText (libraryFile ("Sounds/Live/Mine.xml")), "mine");
    EXPECT_EQ (PresetManager::readPreset ("Sounds/Live/K1", false)["name"].toString(), "K1");
    // A new name is added next to the replaced one, so the folder ends up with the full set.
    EXPECT_TRUE (libraryFile ("Sounds/Live/K12.xml").existsAsFile());
    EXPECT_TRUE (extractionFolders().isEmpty());
}

TEST_F (SaveTest, AFailedReplacementPutsBackTheFilesBeforeIt)
{
    writeKit ("Kits/Live.xml", twelve ("K"));
    const auto folder = libraryFile ("Sounds/Live");

    // The first three and the ninth are the user's; the others would be new.
    for (const auto* name : { "K1", "K2", "K3", "K9" })
        writeText (folder.getChildFile (juce::String (name) + ".xml"), juce::String ("user ") + name);

    writeText (folder.getChildFile ("Mine.xml"), "mine");
    // Taken once the user's files are in place, since this mixed state is what the undo has to
    // restore.
    const auto before = librarySnapshot();
    auto placements = 0;

    {
        // Counts the placements into the sound folder and refuses the seventh sound. Putting a
        // user's file back is also a placement into that folder, so the count includes the undo.
        // Targets elsewhere pass uncounted.
        FaultGuard fault ([&] (const juce::File& target)
        {
            if (target.getParentDirectory() != folder)
                return false;

            ++placements;
            return target.getFileName() == "K7.xml";
        });

        EXPECT_EQ (manager->extract ("Kits/Live", Scope::sound, "Live", true), Extract::failed);
    }

    // Six placed, the seventh refused, then the six undone (three put back, three taken away).
    EXPECT_EQ (placements, 7 + 3);
    // K9 comes after the refused K7 and was not yet replaced, which is why three files are put
    // back and not four.
    EXPECT_EQ (librarySnapshot(), before);
    EXPECT_TRUE (extractionFolders().isEmpty());

    // When even the undo fails, the backups stay where the user can find them.
    {
        // Counts K2 alone: the && reaches the increment for no other name. The first placement
        // makes it 1 and passes, and putting the user's file back makes it 2 and is refused.
        auto secondPlacements = 0;
        FaultGuard fault ([&] (const juce::File& target)
        {
            if (target.getParentDirectory() != folder)
                return false;

            // K2 goes in place, but cannot be put back.
            return target.getFileName() == "K7.xml" || (target.getFileName() == "K2.xml" && ++secondPlacements > 1);
        });
        EXPECT_EQ (manager->extract ("Kits/Live", Scope::sound, "Live", true), Extract::failed);
    }

    const auto left = extractionFolders();
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ (left.size(), 1);
    EXPECT_EQ (PresetTest::readText (left[0].getChildFile ("backup/K2.xml")), "user K2");
    // K1 and K4 lie on either side of K2. Both being undone shows that the undo carries on after
    // one file fails, whichever way it runs.
    EXPECT_EQ (PresetTest::readText (folder.getChildFile ("K1.xml")), "user K1");
    EXPECT_FALSE (folder.getChildFile ("K4.xml").exists());
    // The leftover is never listed as a preset.
    for (const auto& identifier : manager->getAvailablePresets())
        EXPECT_FALSE (identifier.contains (".extract-")) << identifier;
}

TEST_F (SaveTest, AFailedMoveOfANewFolderLeavesNothing)
{
    writeKit ("Kits/Live.xml", twelve ("K"));
    const auto before = librarySnapshot();
    // Matches the folder and none of the sound files: when the target folder does not exist yet,
    // the finished set is moved into place as a whole.
    FaultGuard fault ([] (const juce::File& target) { return target.getFileName() == "Live"; });

    EXPECT_EQ (manager->extract ("Kits/Live", Scope::sound, "New/Deeper/Live", false), Extract::failed);
    // "New" and "Deeper", the parents that the move needed, must be gone as well.
    EXPECT_EQ (librarySnapshot(), before);
    EXPECT_TRUE (extractionFolders().isEmpty());
}

TEST_F (SaveTest, ExtractionWaitsForTheLockOnlySoLong)
{
    writeSetup ("Setups/Show.xml", twelve ("S"));
    const auto target = PresetManager::userPresetPath (Scope::kit, "Held", false);
    // Built exactly as the extraction builds its lock name, from the target's full path. If the
    // two ever differ, the first extraction below succeeds and this test fails.
    LibraryLock other ("Klavorin preset extraction " + juce::String (target.getFullPathName().hashCode64()));
    ASSERT_TRUE (other.enter (0));

    // The timeout is a static that later tests share. From here to the restore only EXPECTs are
    // used, so a failed check does not skip putting it back.
    const auto savedTimeout = PresetManager::extractionLockTimeoutMilliseconds;
    // Keeps the expected wait short, as the lock is not released until after the call.
    PresetManager::extractionLockTimeoutMilliseconds = 50;
    EXPECT_EQ (manager->extract ("Setups/Show", Scope::kit, "Held", false), Extract::failed);
    EXPECT_FALSE (target.exists());

    // Another target's lock is another lock.
    EXPECT_EQ (manager->extract ("Setups/Show", Scope::kit, "Free", false), Extract::extracted);

    other.exit();
    // The same request succeeds once the lock is free, so the earlier failure came from the lock
    // and not from the setup or the name.
    EXPECT_EQ (manager->extract ("Setups/Show", Scope::kit, "Held", false), Extract::extracted);
    PresetManager::extractionLockTimeoutMilliseconds = savedTimeout;
    // Shows that the test started from the default and has left it in place.
    EXPECT_EQ (PresetManager::extractionLockTimeoutMilliseconds, LibraryLock::defaultTimeoutMilliseconds);
}

TEST_F (SaveTest, ExtractionFailsWhenItsLockFolderIsNotSafe)
{
    writeSetup ("Setups/Show.xml", twelve ("S"));
    const auto locks = LibraryLock::getLockDirectory();
    // The real folder has to make way before a link can be created under its name.
    locks.deleteRecursively();
    const auto elsewhere = locks.getSiblingFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // Puts a link where the lock folder belongs, pointing to an ordinary folder. Locks could be
    // created through it, so a failure must come from the link itself being refused.
    ASSERT_TRUE (elsewhere.createSymbolicLink (locks, true));

    EXPECT_EQ (manager->extract ("Setups/Show", Scope::kit, "Out", false), Extract::failed);
    // Without its lock the extraction must not go on to write the kit.
    EXPECT_FALSE (libraryFile ("Kits/Out.xml").exists());
    // Removes the link, not the folder behind it, so that later tests do not find their lock
    // folder replaced by a link.
    ASSERT_TRUE (locks.deleteFile());
}
