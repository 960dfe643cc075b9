// Changes of several library files that a kill cannot leave half done, and the start-up
// clean-up of what killed processes left behind.
#include "tests/presets/PresetTestSupport.h"

#include "presets/LibraryChanges.h"
#include "presets/LibraryFiles.h"

#include <sys/stat.h>

using namespace PresetTest;

namespace
{
juce::File liveFolder() { return libraryFile ("Sounds/Live"); }

// Looks at the direct children of the preset folder only. The tests take an empty result as proof
// that no change folder was left behind.
juce::Array<juce::File> changeFolders()
{
    return presetFolder().findChildFiles (juce::File::findDirectories, false, ".extract-*", juce::File::FollowSymlinks::no);
}

// Moves the modification time into the past, so no test has to wait for something to grow old.
// Call it after the last write: writing to a file, or adding an entry to a folder, sets its time
// to now again.
void age (const juce::File& item, juce::int64 milliseconds)
{
    item.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (milliseconds));
}

// One minute past the limit, so an item aged by this much is clearly over it.
constexpr juce::int64 stale = LibraryRecovery::staleAfterMilliseconds + 60 * 1000;

// The sound files of Sounds/Live by name, with their text.
std::map<juce::String, juce::String> liveFiles()
{
    std::map<juce::String, juce::String> files;
    // Folders and hidden files are taken in too, so a leftover temporary file or folder makes the
    // map differ from the expected one.
    for (const auto& file : liveFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        files[file.getFileName()] = file.loadFileAsString();
    return files;
}

// Keeps its defaults when the child could not be started, so a failed start reads as an unfinished
// run with no steps.
struct ChildRun
{
    bool finished = false;   // exited by itself, extraction done
    int steps = 0;
};

// Runs one change in a process of its own, so that a kill ends that process and not the test. The
// tests pass 0 for a run without a kill, and otherwise the number of the file step to die at.
ChildRun runChild (int killAt, const char* change)
{
    juce::ChildProcess child;
    ChildRun run;

    if (! child.start (juce::StringArray { KLAVORIN_LIBRARY_CHANGE_CHILD, change, juce::String (killAt) }))
        return run;

    // Reading comes before waiting: it drains the pipe until the child closes it, so the child
    // cannot block on a full pipe while this side waits for it to end.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    // The exit code alone is not enough, because JUCE also gives 0 when it has no exit status to
    // report, as after a signal. The step count the child prints is the second sign that it
    // reached its end.
    run.finished = output.isNotEmpty() && child.getExitCode() == 0;
    run.steps = output.trim().getIntValue();
    return run;
}

// Adds nothing to LibraryTest; it only gives these tests a suite name of their own on the same
// set-up.
class LibraryChanges : public LibraryTest
{
};
} // namespace

TEST_F (LibraryChanges, AKillAtAnyStepOfATwelveFilePlacementLeavesTheOldTwelveOrTheNewTwelve)
{
    // The user's folder: four of the twelve names exist, with a file of their own beside them.
    ASSERT_TRUE (runChild (0, "old").finished);
    const auto oldTwelve = liveFiles();
    ASSERT_EQ (oldTwelve.size(), 12u);
    // Leaves Sound 1 to Sound 4, so the placement has to replace four files and create eight.
    for (int i : { 5, 6, 7, 8, 9, 10, 11, 12 })
        ASSERT_TRUE (liveFolder().getChildFile ("Sound " + juce::String (i) + ".xml").deleteFile());
    writeText (liveFolder().getChildFile ("Mine.txt"), "mine");
    const auto before = liveFiles();

    // A run without a kill, to learn the new twelve and how many file steps there are.
    const auto complete = runChild (0, "new");
    ASSERT_TRUE (complete.finished);
    const auto after = liveFiles();
    // Twelve sounds and Mine.txt: the four old names are overwritten, not added, and the user's
    // own file stays.
    ASSERT_EQ (after.size(), 13u);
    ASSERT_GT (complete.steps, 24);   // twelve staged, backups, a journal, twelve placed

    int oldSeen = 0, newSeen = 0;

    // The step count holds for each round only because the folder is put back to the same five
    // files first. With other files present, the number of backups and so of steps could differ.
    for (int killAt = 1; killAt <= complete.steps; ++killAt)
    {
        SCOPED_TRACE ("killed at step " + juce::String (killAt));
        liveFolder().deleteRecursively();
        for (const auto& [name, text] : before)
            writeText (liveFolder().getChildFile (name), text);

        const auto killed = runChild (killAt, "new");
        // A run that finished was never killed, and the round would prove nothing.
        ASSERT_FALSE (killed.finished);

        // The next start.
        LibraryRecovery::recover (presetFolder(), {});

        const auto found = liveFiles();
        // A mixture of old and new files equals neither map. The two maps differ in size, 5
        // against 13, so a good round raises exactly one of the two counters.
        EXPECT_TRUE (found == before || found == after);
        oldSeen += found == before ? 1 : 0;
        newSeen += found == after ? 1 : 0;
        EXPECT_TRUE (changeFolders().isEmpty());
    }

    // Kills before the journal find the old files, kills during placement the new ones.
    std::cout << "[ killed   ] at " << complete.steps << " steps: old twelve " << oldSeen << ", new twelve " << newSeen << std::endl;
    // Both outcomes have to turn up, or the kills all fell on one side of the point where the
    // change becomes final.
    EXPECT_GT (oldSeen, 0);
    EXPECT_GT (newSeen, 0);
}

TEST_F (LibraryChanges, AKillDuringAFolderMoveLeavesTheNamesFollowingTheFolder)
{
    const auto moved = [] { return libraryFile ("Kits/Stage/Heavy.xml").existsAsFile() && ! libraryFile ("Kits/Live").exists(); };
    // Joined in list order, so the comparisons below also catch a favourite that changed its
    // place.
    const auto favourites = [this] { return manager->getFavoritePresets().joinIntoString (","); };

    int steps = 0;

    // The number of steps is not known beforehand, so the loop goes on until a run outlives its
    // kill number. With five steps, runs 1 to 5 are killed and run 6 finishes.
    for (int killAt = 1;; ++killAt)
    {
        SCOPED_TRACE ("killed at step " + juce::String (killAt));
        // Clears the whole library, with the favourites and any change folder, so no round builds
        // on the one before.
        presetFolder().deleteRecursively();
        writeText (libraryFile ("Kits/Live/Heavy.xml"), "<Parameters/>");
        writeText (libraryFile ("Kits/Other.xml"), "<Parameters/>");
        ASSERT_TRUE (manager->setPresetFavorite ("Kits/Live/Heavy", true));
        ASSERT_TRUE (manager->setPresetFavorite ("Kits/Other", true));
        ASSERT_TRUE (LibraryFiles::writeTextAtomically (libraryFile (".last-preset"), "Kits/Live/Heavy"));

        const auto run = runChild (killAt, "move");
        ASSERT_TRUE (runChild (0, "start").finished);   // the next start

        // Where the folder ended up decides which names are right. Either place is allowed, but
        // the remembered preset and the favourites must agree with it, and Kits/Other must stay
        // untouched.
        if (moved())
        {
            EXPECT_EQ (PresetManager::readLastPreset(), "Kits/Stage/Heavy");
            EXPECT_EQ (favourites(), "Kits/Stage/Heavy,Kits/Other");
        }
        else
        {
            EXPECT_TRUE (libraryFile ("Kits/Live/Heavy.xml").existsAsFile());
            EXPECT_EQ (PresetManager::readLastPreset(), "Kits/Live/Heavy");
            EXPECT_EQ (favourites(), "Kits/Live/Heavy,Kits/Other");
        }
        EXPECT_TRUE (changeFolders().isEmpty());

        // Tested after the expectations, so the complete move is checked like the killed ones.
        if (run.finished)
        {
            steps = run.steps;
            break;
        }
        // Ends the loop with a failure if no run ever finishes.
        ASSERT_LT (killAt, 20);
    }

    EXPECT_GE (steps, 3);   // the journal, the remembered preset, the favourites
}

TEST_F (LibraryChanges, AFailedUndoIsFinishedAtTheNextStart)
{
    ASSERT_TRUE (runChild (0, "old").finished);
    const auto oldTwelve = liveFiles();

    // Placement of the seventh fails, and putting back the second fails too.
    auto placements = 0;
    // Returning true makes a placement fail. With the sounds placed in number order, Sound 2
    // passes at count 2 and Sound 7 fails at count 7. Any later placement of Sound 2 has a count
    // of at least 8 and fails too, which breaks the undo.
    LibraryFiles::injectedPlacementFault = [&] (const juce::File& target)
    {
        if (target.getParentDirectory() != liveFolder())
            return false;
        ++placements;
        return target.getFileName() == "Sound 7.xml" || (target.getFileName() == "Sound 2.xml" && placements > 7);
    };

    juce::ValueTree kit ("Parameters");
    juce::ValueTree metadata ("SoundMetadata");
    // Indexes run from 0 but names from 1: pad 0 gives "Sound 1", matching the file names the
    // child wrote.
    for (int pad = 0; pad < 12; ++pad)
    {
        juce::ValueTree sound ("Sound");
        sound.setProperty ("index", pad, nullptr);
        sound.setProperty ("name", "Sound " + juce::String (pad + 1), nullptr);
        metadata.appendChild (sound, nullptr);
    }
    kit.appendChild (metadata, nullptr);

    EXPECT_FALSE (manager->writeExtractedSounds (kit, liveFolder(), true));
    // Cleared before recovery, which has to place Sound 2 again and would meet the same fault. The
    // function also refers to a local variable of this test.
    LibraryFiles::injectedPlacementFault = nullptr;
    // The change folder must outlast the failed undo, since recovery works from it.
    ASSERT_EQ (changeFolders().size(), 1);
    // Shows that the undo really stayed incomplete; otherwise the recovery below would have
    // nothing to repair.
    EXPECT_NE (liveFiles(), oldTwelve);

    EXPECT_EQ (LibraryRecovery::recover (presetFolder(), {}), 1);
    EXPECT_EQ (liveFiles(), oldTwelve);
    EXPECT_TRUE (changeFolders().isEmpty());
}

TEST_F (LibraryChanges, ALiveChangeIsLeftAlone)
{
    const auto change = LibraryChange::start (presetFolder());
    ASSERT_NE (change, nullptr);
    writeText (change->getStagingFolder().getChildFile ("A.xml"), "a");
    // Old enough to be cleared by age, so only the change object still held here can protect the
    // folder.
    age (change->getFolder(), stale);

    EXPECT_EQ (LibraryRecovery::recover (presetFolder(), {}), 0);
    EXPECT_TRUE (change->getStagingFolder().getChildFile ("A.xml").existsAsFile());
}

TEST_F (LibraryChanges, StaleTemporaryFilesGoAndNothingListedOrUniqueDoes)
{
    // Both temporary names have the same form, a leading dot and ".tmp-"; only this one is aged.
    // Among the user's files, "notes.tmp-1" lacks the dot and ".hidden.xml" lacks the ".tmp-".
    const auto kitsTemp = libraryFile ("Kits/Live/.Heavy.xml.tmp-1f2e3d");
    const auto freshTemp = libraryFile (".favorites.tmp-abc");
    const auto userFiles = { libraryFile ("Kits/Live/Heavy.xml"), libraryFile ("Kits/notes.tmp-1"),
                             libraryFile ("Kits/.hidden.xml"), libraryFile (".last-preset") };

    for (const auto& file : userFiles)
        writeText (file, "user");
    writeText (kitsTemp, "half");
    writeText (freshTemp, "half");
    // Aged like the temporary file, so it is not their youth that saves them.
    for (const auto& file : userFiles)
        age (file, stale);
    age (kitsTemp, stale);

    // A change folder of an older version: no lock, no journal, a backup that is the only copy
    // of a user's file and one that another name still holds.
    const auto legacy = libraryFile (".extract-0123456789abcdef0123456789abcdef");
    writeText (legacy.getChildFile ("Kick.xml"), "staged");
    writeText (legacy.getChildFile ("backup/Only.xml"), "only copy");
    // A hard link, so the backup and the listed kit are one file under two names, and removing the
    // backup name loses no data.
    ASSERT_EQ (::link (libraryFile ("Kits/Live/Heavy.xml").getFullPathName().toRawUTF8(),
                       legacy.getChildFile ("backup/Heavy.xml").getFullPathName().toRawUTF8()), 0);
    // A fresh one of the same kind may still be in use.
    const auto fresh = libraryFile (".extract-fedcba9876543210fedcba9876543210");
    writeText (fresh.getChildFile ("Snare.xml"), "staged");
    // Comes after the last entry is added, which would have renewed the folder's time.
    age (legacy, stale);

    LibraryRecovery::recover (presetFolder(), {});

    EXPECT_FALSE (kitsTemp.exists());
    EXPECT_TRUE (freshTemp.exists());
    for (const auto& file : userFiles)
        EXPECT_EQ (file.loadFileAsString(), "user") << file.getFullPathName();

    EXPECT_FALSE (legacy.getChildFile ("Kick.xml").exists());
    EXPECT_FALSE (legacy.getChildFile ("backup/Heavy.xml").exists());
    EXPECT_EQ (legacy.getChildFile ("backup/Only.xml").loadFileAsString(), "only copy");
    EXPECT_TRUE (fresh.getChildFile ("Snare.xml").exists());
}

TEST_F (LibraryChanges, AJournalNamingPlacesOutsideTheLibraryIsNotFollowed)
{
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("outside-library");
    writeText (outside.getChildFile ("Precious.xml"), "precious");

    // Three ways out of the library: climbing from its root, an absolute path, and climbing from a
    // name that starts inside it.
    for (const auto* target : { "../../outside-library", "/tmp/outside-library", "Sounds/../../outside-library" })
    {
        SCOPED_TRACE (target);
        auto change = LibraryChange::start (presetFolder());
        ASSERT_NE (change, nullptr);
        juce::XmlElement journal ("LibraryChange");
        journal.setAttribute ("phase", "undoing");
        journal.setAttribute ("target", target);
        journal.createNewChildElement ("File")->setAttribute ("name", "Precious.xml");
        ASSERT_TRUE (journal.writeTo (change->getFolder().getChildFile (LibraryChange::journalFileName)));
        // Copied now, because the change object is gone by the time the folder is checked.
        const auto folder = change->getFolder();
        // Keeps the folder on disk when the object goes. The object has to go before recovery,
        // which leaves a live change alone and would never read the journal.
        change->keep();
        change.reset();

        LibraryRecovery::recover (presetFolder(), {});
        EXPECT_EQ (outside.getChildFile ("Precious.xml").loadFileAsString(), "precious");
        EXPECT_TRUE (folder.isDirectory());   // kept for the user to look at
        folder.deleteRecursively();
    }

    outside.deleteRecursively();
}
