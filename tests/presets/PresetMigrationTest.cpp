// The migration of older library layouts.
#include "tests/presets/PresetTestSupport.h"
#include "resources/BinaryData.h"

using PresetTest::LibraryTest;
using PresetTest::libraryFile;
using PresetTest::presetFolder;
using PresetTest::writeText;

// Lays out old and current preset folders on disk, makes a new manager and checks which files
// moved, stayed or went. The migration runs while the manager is made, so each test destroys the
// fixture's manager before it makes the next one. A mark file records that the library itself has
// been walked; tests that need the walk delete the mark first. A legacy folder is taken in even
// when the mark is there. No file with differing content is overwritten, and symbolic links are
// left alone.
TEST_F (LibraryTest, MigrationMovesLegacyPresetsAndKeepsDifferingTargets)
{
    destroyManager();
    ASSERT_TRUE (PresetManager::getMigrationMarkFile().deleteFile());
    const auto legacy = PresetManager::getLegacyPresetDirectory();
    const auto kit = PresetTest::kitText (PresetTest::param ("s01_oscPitch", "61"));

    writeText (legacy.getChildFile ("Kits/Live/Heavy.xml"), kit);
    writeText (legacy.getChildFile ("Kits/Same.xml"), kit);
    writeText (libraryFile ("Kits/Same.xml"), kit);
    // One trailing space is enough to make the two files differ, so neither may replace the other
    // and both must stay where they are.
    writeText (legacy.getChildFile ("Kits/Diff.xml"), kit + " ");
    writeText (libraryFile ("Kits/Diff.xml"), kit);
    // Presets lying loose at the top of a folder count as kits and end up in Kits. Boom.xml below
    // checks the same for the library's own top level.
    writeText (legacy.getChildFile ("Loose.xml"), kit);
    writeText (legacy.getChildFile ("Sounds/Kicks/Deep.xml"), kit);
    // In Sounds_ the part of the name up to the double underscore is dropped, so Snare__Crack.xml
    // becomes Sounds/Crack.xml. A subfolder is kept: Kicks/Deep__Boom.xml becomes
    // Sounds/Kicks/Boom.xml.
    writeText (legacy.getChildFile ("Sounds_/Snare__Crack.xml"), kit);
    writeText (legacy.getChildFile ("Sounds_/Kicks/Deep__Boom.xml"), kit);
    writeText (legacy.getChildFile ("Sounds_/Kicks/notes.txt"), "goes with the folder");
    // Sequences and setups are outside the migration and must still be in the legacy folder
    // afterwards.
    writeText (legacy.getChildFile ("Sequences/S.xml"), kit);
    writeText (legacy.getChildFile ("Setups/U.xml"), kit);
    writeText (libraryFile ("Boom.xml"), kit);

    makeManager();

    EXPECT_EQ (PresetTest::readText (libraryFile ("Kits/Live/Heavy.xml")), kit);
    EXPECT_FALSE (legacy.getChildFile ("Kits/Live/Heavy.xml").exists());
    // The library already held the same bytes, so the legacy file is deleted instead of moved.
    EXPECT_FALSE (legacy.getChildFile ("Kits/Same.xml").exists());
    EXPECT_TRUE (libraryFile ("Kits/Same.xml").existsAsFile());
    EXPECT_EQ (PresetTest::readText (legacy.getChildFile ("Kits/Diff.xml")), kit + " ");
    EXPECT_EQ (PresetTest::readText (libraryFile ("Kits/Diff.xml")), kit);
    EXPECT_TRUE (libraryFile ("Kits/Loose.xml").existsAsFile());
    EXPECT_TRUE (libraryFile ("Kits/Boom.xml").existsAsFile());
    EXPECT_FALSE (libraryFile ("Boom.xml").exists());
    EXPECT_TRUE (libraryFile ("Sounds/Kicks/Deep.xml").existsAsFile());
    EXPECT_TRUE (libraryFile ("Sounds/Crack.xml").existsAsFile());
    EXPECT_TRUE (libraryFile ("Sounds/Kicks/Boom.xml").existsAsFile());
    // The emptied Sounds_ folder goes although notes.txt, which is no preset, was still in it.
    EXPECT_FALSE (legacy.getChildFile ("Sounds_").exists());
    EXPECT_TRUE (legacy.getChildFile ("Sequences/S.xml").existsAsFile());
    EXPECT_TRUE (legacy.getChildFile ("Setups/U.xml").existsAsFile());
    EXPECT_FALSE (libraryFile ("Sequences/S.xml").exists());
    EXPECT_FALSE (libraryFile ("Setups/U.xml").exists());
}

// Puts links to files, to folders and back to their own parents in the way of the walk. Following
// one could move presets that belong elsewhere, write outside the library or never end.
TEST_F (LibraryTest, MigrationNeverFollowsSymbolicLinks)
{
    destroyManager();
    ASSERT_TRUE (PresetManager::getMigrationMarkFile().deleteFile());
    const auto legacy = PresetManager::getLegacyPresetDirectory();
    const auto outside = presetFolder().getParentDirectory().getChildFile ("Elsewhere");
    const auto kit = PresetTest::kitText (PresetTest::param ("s01_oscPitch", "61"));

    writeText (outside.getChildFile ("Theirs.xml"), kit);
    // This also creates the Deeper folder, which the Kits/Out link below points to.
    writeText (outside.getChildFile ("Deeper/Other.xml"), kit);
    writeText (legacy.getChildFile ("Kits/Real.xml"), kit);
    PresetTest::makeLink (legacy.getChildFile ("Kits/Linked.xml"), outside.getChildFile ("Theirs.xml"));
    // A folder that contains a link to itself would send a walk that follows links round in
    // circles.
    PresetTest::makeLink (legacy.getChildFile ("Kits/Loop"), legacy.getChildFile ("Kits"));
    // Sounds_ is removed after its presets are moved, so this link checks that neither the move
    // nor the removal reaches into the folder behind it.
    PresetTest::makeLink (legacy.getChildFile ("Sounds_/Away"), outside);
    PresetTest::makeLink (libraryFile ("Sounds/Loop"), libraryFile ("Sounds"));

    // A kit folder inside the library that leads out of it receives nothing.
    PresetTest::makeLink (libraryFile ("Kits/Out"), outside.getChildFile ("Deeper"));
    writeText (legacy.getChildFile ("Kits/Out/New.xml"), kit);

    makeManager();

    EXPECT_TRUE (libraryFile ("Kits/Real.xml").existsAsFile());
    EXPECT_TRUE (legacy.getChildFile ("Kits/Linked.xml").isSymbolicLink());
    EXPECT_FALSE (libraryFile ("Kits/Linked.xml").exists());
    EXPECT_TRUE (outside.getChildFile ("Theirs.xml").existsAsFile());
    EXPECT_TRUE (outside.getChildFile ("Deeper/Other.xml").existsAsFile());
    EXPECT_FALSE (outside.getChildFile ("Deeper/New.xml").exists());
    // New.xml has no place to go inside the library, so it stays in the legacy folder and is not
    // lost.
    EXPECT_TRUE (legacy.getChildFile ("Kits/Out/New.xml").existsAsFile());
}

TEST_F (LibraryTest, MigrationDeletesByteIdenticalFactoryCopies)
{
    // The two resource arrays run in parallel, so the index of the original file name also gives
    // the name that getNamedResource needs. It stays -1 when the content is not built in, and the
    // test is then skipped.
    int index = -1;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (juce::String (BinaryData::originalFilenames[i]) == "Originals__Rezade.xml")
            index = i;

    if (index < 0)
        GTEST_SKIP() << "no factory content is compiled in";

    int size = 0;
    const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[index], size);
    ASSERT_NE (data, nullptr);
    destroyManager();
    ASSERT_TRUE (PresetManager::getMigrationMarkFile().deleteFile());

    // Flipping one bit keeps the size the same, so only a comparison of the content can tell this
    // copy from the factory kit.
    juce::MemoryBlock changed (data, (size_t) size);
    changed[0] = (char) (changed[0] ^ 1);
    // The folder has to exist before the write, because replaceWithData does not create missing
    // parent folders.
    ASSERT_TRUE (libraryFile ("Kits/Live").createDirectory());
    ASSERT_TRUE (libraryFile ("Kits/Rezade.xml").replaceWithData (data, (size_t) size));
    ASSERT_TRUE (libraryFile ("Kits/Live/Rezade.xml").replaceWithData (changed.getData(), changed.getSize()));
    ASSERT_TRUE (libraryFile ("Kits").getChildFile ("Originals__Rezade.xml").replaceWithData (data, (size_t) size));

    makeManager();

    // A copy is recognised both under the full factory name and under the name without its
    // Originals__ prefix.
    EXPECT_FALSE (libraryFile ("Kits/Rezade.xml").exists());
    EXPECT_FALSE (libraryFile ("Kits/Originals__Rezade.xml").exists());
    EXPECT_TRUE (libraryFile ("Kits/Live/Rezade.xml").existsAsFile());
}

// Passes through three states in order: mark present, mark present with a new legacy file, and
// mark deleted. Rezade.xml is written once and must survive until the last one, where the walk
// removes it.
TEST_F (LibraryTest, TheLibraryIsMigratedOnceAndMarked)
{
    int index = -1;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (juce::String (BinaryData::originalFilenames[i]) == "Originals__Rezade.xml")
            index = i;

    if (index < 0)
        GTEST_SKIP() << "no factory content is compiled in";

    int size = 0;
    const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[index], size);
    // The fixture's own manager has already left the mark.
    EXPECT_TRUE (PresetManager::getMigrationMarkFile().existsAsFile());

    // Later instances leave the library as it is, even a copy of a factory kit...
    ASSERT_TRUE (libraryFile ("Kits/Rezade.xml").replaceWithData (data, (size_t) size));
    destroyManager();
    makeManager();
    EXPECT_TRUE (libraryFile ("Kits/Rezade.xml").existsAsFile());

    // ...but still take in a legacy folder that turns up.
    writeText (PresetManager::getLegacyPresetDirectory().getChildFile ("Kits/Old.xml"), PresetTest::kitText ({}));
    destroyManager();
    makeManager();
    EXPECT_TRUE (libraryFile ("Kits/Old.xml").existsAsFile());

    // Without the mark the walk runs again, once.
    ASSERT_TRUE (PresetManager::getMigrationMarkFile().deleteFile());
    destroyManager();
    makeManager();
    EXPECT_FALSE (libraryFile ("Kits/Rezade.xml").exists());
    // The repeated walk writes the mark again, so the next start will skip it.
    EXPECT_TRUE (PresetManager::getMigrationMarkFile().existsAsFile());
}
