// The manager object: its start, its edit tracking, the user paths it accepts and the migration
// of older library layouts.
#include "tests/presets/PresetTestSupport.h"
#include "resources/BinaryData.h"

using PresetTest::LibraryTest;
using PresetTest::libraryFile;
using PresetTest::presetFolder;
using PresetTest::writeText;
using Scope = PresetManager::Scope;

TEST_F (LibraryTest, StartsCleanWithDefaultPathAndKindFolders)
{
    EXPECT_EQ (currentPath(), "Default");
    EXPECT_FALSE (manager->kitDirty);
    EXPECT_FALSE (manager->sequenceDirty);
    EXPECT_TRUE (dirtyPads().empty());
    EXPECT_FALSE (manager->suppressEdits);
    EXPECT_FALSE (manager->copiedSoundHasSample);
    EXPECT_EQ (std::atomic_load (&manager->audition), nullptr);
    EXPECT_FALSE (manager->morphPreview.has_value());
    EXPECT_TRUE (libraryFile ("Kits").isDirectory());
    EXPECT_TRUE (libraryFile ("Sounds").isDirectory());
    EXPECT_FALSE (libraryFile ("Sequences").exists());
    EXPECT_EQ (PresetManager::projectPresetIdentity.toString(), "ProjectPresetIdentity");
    EXPECT_EQ (presetFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                   .getChildFile ("Klavorin V2/Presets"));
}

TEST_F (LibraryTest, ListenerMarksWhatEachChangeTouches)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree& state)> change;
        bool kit;
        std::vector<int> pads;
    };

    // Elements the cases change, made without counting as edits.
    manager->suppressEdits = true;
    auto& state = apvts->state;
    juce::ValueTree metadata ("SoundMetadata");
    state.appendChild (metadata, nullptr);
    juce::ValueTree samples ("Samples");
    state.appendChild (samples, nullptr);

    for (const auto voice : { 11, 12, -1 })
    {
        juce::ValueTree sample ("Sample");
        sample.setProperty ("voiceIndex", voice, nullptr);
        samples.appendChild (sample, nullptr);
    }

    for (const auto* id : { "x01_filterCutoff", "s13_filterCutoff", "s00_filterCutoff", "s7_filterCutoff" })
    {
        juce::ValueTree node ("PARAM");
        node.setProperty ("id", id, nullptr);
        state.appendChild (node, nullptr);
    }

    manager->suppressEdits = false;

    const auto sampleOf = [&samples] (int voice) { return samples.getChildWithProperty ("voiceIndex", voice); };
    const auto node = [&state] (const char* id) { return state.getChildWithProperty ("id", id); };

    const std::vector<Case> cases {
        { "editor width on the state", [] (juce::ValueTree& s) { s.setProperty ("editorWidth", 900, nullptr); }, false, {} },
        { "editor height on the state", [] (juce::ValueTree& s) { s.setProperty ("editorHeight", 700, nullptr); }, false, {} },
        { "editor width on a child", [&] (juce::ValueTree&) { metadata.setProperty ("editorWidth", 900, nullptr); }, true, {} },
        { "other property on the state", [] (juce::ValueTree& s) { s.setProperty ("tempo", 99, nullptr); }, true, {} },
        { "s07 parameter", [&] (juce::ValueTree&) { node ("s07_filterCutoff").setProperty ("value", 300.0, nullptr); }, true, { 6 } },
        { "s01 parameter", [&] (juce::ValueTree&) { node ("s01_oscPitch").setProperty ("value", 61.0, nullptr); }, true, { 0 } },
        { "id without s", [&] (juce::ValueTree&) { node ("x01_filterCutoff").setProperty ("value", 1.0, nullptr); }, true, {} },
        { "sound 13", [&] (juce::ValueTree&) { node ("s13_filterCutoff").setProperty ("value", 1.0, nullptr); }, true, {} },
        { "sound 0", [&] (juce::ValueTree&) { node ("s00_filterCutoff").setProperty ("value", 1.0, nullptr); }, true, {} },
        { "one digit and underscore", [&] (juce::ValueTree&) { node ("s7_filterCutoff").setProperty ("value", 1.0, nullptr); }, true, { 6 } },
        { "sample of voice 11", [&] (juce::ValueTree&) { sampleOf (11).setProperty ("data", 1, nullptr); }, true, { 11 } },
        { "sample of voice 12", [&] (juce::ValueTree&) { sampleOf (12).setProperty ("data", 1, nullptr); }, true, {} },
        { "sample of voice -1", [&] (juce::ValueTree&) { sampleOf (-1).setProperty ("data", 1, nullptr); }, true, {} },
        { "sample added", [&] (juce::ValueTree&) { juce::ValueTree s ("Sample"); s.setProperty ("voiceIndex", 3, nullptr); samples.appendChild (s, nullptr); }, true, {} },
        { "sample removed", [&] (juce::ValueTree&) { samples.removeChild (sampleOf (3), nullptr); }, true, {} },
        { "child of the state added", [] (juce::ValueTree& s) { s.appendChild (juce::ValueTree ("Other"), nullptr); }, true, {} },
        { "child of the state removed", [] (juce::ValueTree& s) { s.removeChild (s.getChildWithName ("Other"), nullptr); }, true, {} },
    };

    for (const auto& c : cases)
    {
        clearFlags();
        c.change (state);
        EXPECT_EQ (manager->kitDirty.load(), c.kit) << c.what;
        EXPECT_EQ (dirtyPads(), c.pads) << c.what;
        EXPECT_FALSE (manager->sequenceDirty) << c.what;
    }
}

TEST_F (LibraryTest, SuppressedEditsMarkNothingUntilRestored)
{
    clearFlags();
    manager->suppressEdits = true;
    setParameterInTree ("s05_oscPitch", 70.0);
    apvts->state.appendChild (juce::ValueTree ("Samples"), nullptr);
    apvts->state.removeChild (apvts->state.getChildWithName ("Samples"), nullptr);
    EXPECT_FALSE (manager->kitDirty);
    EXPECT_TRUE (dirtyPads().empty());

    manager->suppressEdits = false;
    setParameterInTree ("s05_oscPitch", 71.0);
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_EQ (dirtyPads(), std::vector<int> { 4 });
}

TEST_F (LibraryTest, UserPresetPathRefusesUnsafeOrIllegalPaths)
{
    const juce::String longPiece = juce::String::repeatedString ("a", 129);

    for (const auto& path : { juce::String(), juce::String ("a//b"), juce::String ("/a"), juce::String ("a/"), juce::String ("/"),
                              juce::String ("Drums/../x"), juce::String (".."), juce::String ("./x"), juce::String ("a/."),
                              juce::String ("factory/x"), juce::String ("Live/FACTORY"), juce::String ("Factory"),
                              juce::String ("a:b"), juce::String ("a\\b"), juce::String ("a/ /b"), juce::String ("a\"b"),
                              juce::String ("a*b"), juce::String ("a?b"), juce::String ("a<b"), juce::String ("Timpani A#2"),
                              longPiece, "Live/" + longPiece })
    {
        for (const auto isFolder : { false, true })
            EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, path, isFolder), juce::File()) << path;
    }
}

TEST_F (LibraryTest, UserPresetPathNamesFilesInsideTheKindFolder)
{
    const auto kits = PresetManager::getScopeDirectory (Scope::kit);
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Live/Heavy", false), kits.getChildFile ("Live/Heavy.xml"));
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Live/Heavy", true), kits.getChildFile ("Live/Heavy"));
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Heavy.xml", false), kits.getChildFile ("Heavy.xml.xml"));
    EXPECT_EQ (PresetManager::userPresetPath (Scope::sound, "Kicks/Boom", false), libraryFile ("Sounds/Kicks/Boom.xml"));
    EXPECT_EQ (PresetManager::userPresetPath (Scope::setup, "A", false), libraryFile ("Setups/A.xml"));
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, juce::String::repeatedString ("a", 128), false).getParentDirectory(), kits);

    // A leading tilde is a plain name here, never another user's home folder.
    const auto tilde = PresetManager::userPresetPath (Scope::kit, "~root/x", false);
    EXPECT_EQ (tilde.getFullPathName(), kits.getFullPathName() + "/~root/x.xml");
    // ...also as the file's own name, which File::getSiblingFile would leave as a relative path.
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "x/~root", false).getFullPathName(), kits.getFullPathName() + "/x/~root.xml");
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "~x", false).getFullPathName(), kits.getFullPathName() + "/~x.xml");

    EXPECT_EQ (PresetManager::getScopeFolder (static_cast<Scope> (7)), "");
    EXPECT_EQ (PresetManager::getScopeDirectory (static_cast<Scope> (7)), presetFolder());
}

TEST_F (LibraryTest, UserPresetPathRefusesSymbolicLinksOnTheWay)
{
    const auto outside = presetFolder().getParentDirectory().getChildFile ("Outside");
    ASSERT_TRUE (outside.createDirectory());

    PresetTest::makeLink (libraryFile ("Kits/Linked"), outside);
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Linked/x", false), juce::File());
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Linked", true), juce::File());

    PresetTest::makeLink (libraryFile ("Kits/File.xml"), outside.getChildFile ("target.xml"));
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "File", false), juce::File());
    EXPECT_NE (PresetManager::userPresetPath (Scope::kit, "Other", false), juce::File());

    ASSERT_TRUE (libraryFile ("Kits").deleteRecursively());
    PresetTest::makeLink (libraryFile ("Kits"), outside);
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Other", false), juce::File());
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Live/Heavy", true), juce::File());
}

TEST_F (LibraryTest, MigrationMovesLegacyPresetsAndKeepsDifferingTargets)
{
    destroyManager();
    ASSERT_TRUE (PresetManager::getMigrationMarkFile().deleteFile());
    const auto legacy = PresetManager::getLegacyPresetDirectory();
    const auto kit = PresetTest::kitText (PresetTest::param ("s01_oscPitch", "61"));

    writeText (legacy.getChildFile ("Kits/Live/Heavy.xml"), kit);
    writeText (legacy.getChildFile ("Kits/Same.xml"), kit);
    writeText (libraryFile ("Kits/Same.xml"), kit);
    writeText (legacy.getChildFile ("Kits/Diff.xml"), kit + " ");
    writeText (libraryFile ("Kits/Diff.xml"), kit);
    writeText (legacy.getChildFile ("Loose.xml"), kit);
    writeText (legacy.getChildFile ("Sounds/Kicks/Deep.xml"), kit);
    writeText (legacy.getChildFile ("Sounds_/Snare__Crack.xml"), kit);
    writeText (legacy.getChildFile ("Sounds_/Kicks/Deep__Boom.xml"), kit);
    writeText (legacy.getChildFile ("Sounds_/Kicks/notes.txt"), "goes with the folder");
    writeText (legacy.getChildFile ("Sequences/S.xml"), kit);
    writeText (legacy.getChildFile ("Setups/U.xml"), kit);
    writeText (libraryFile ("Boom.xml"), kit);

    makeManager();

    EXPECT_EQ (PresetTest::readText (libraryFile ("Kits/Live/Heavy.xml")), kit);
    EXPECT_FALSE (legacy.getChildFile ("Kits/Live/Heavy.xml").exists());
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
    EXPECT_FALSE (legacy.getChildFile ("Sounds_").exists());
    EXPECT_TRUE (legacy.getChildFile ("Sequences/S.xml").existsAsFile());
    EXPECT_TRUE (legacy.getChildFile ("Setups/U.xml").existsAsFile());
    EXPECT_FALSE (libraryFile ("Sequences/S.xml").exists());
    EXPECT_FALSE (libraryFile ("Setups/U.xml").exists());
}

TEST_F (LibraryTest, MigrationNeverFollowsSymbolicLinks)
{
    destroyManager();
    ASSERT_TRUE (PresetManager::getMigrationMarkFile().deleteFile());
    const auto legacy = PresetManager::getLegacyPresetDirectory();
    const auto outside = presetFolder().getParentDirectory().getChildFile ("Elsewhere");
    const auto kit = PresetTest::kitText (PresetTest::param ("s01_oscPitch", "61"));

    writeText (outside.getChildFile ("Theirs.xml"), kit);
    writeText (outside.getChildFile ("Deeper/Other.xml"), kit);
    writeText (legacy.getChildFile ("Kits/Real.xml"), kit);
    PresetTest::makeLink (legacy.getChildFile ("Kits/Linked.xml"), outside.getChildFile ("Theirs.xml"));
    PresetTest::makeLink (legacy.getChildFile ("Kits/Loop"), legacy.getChildFile ("Kits"));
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
    EXPECT_TRUE (legacy.getChildFile ("Kits/Out/New.xml").existsAsFile());
}

TEST_F (LibraryTest, MigrationDeletesByteIdenticalFactoryCopies)
{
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

    juce::MemoryBlock changed (data, (size_t) size);
    changed[0] = (char) (changed[0] ^ 1);
    ASSERT_TRUE (libraryFile ("Kits/Live").createDirectory());
    ASSERT_TRUE (libraryFile ("Kits/Rezade.xml").replaceWithData (data, (size_t) size));
    ASSERT_TRUE (libraryFile ("Kits/Live/Rezade.xml").replaceWithData (changed.getData(), changed.getSize()));
    ASSERT_TRUE (libraryFile ("Kits").getChildFile ("Originals__Rezade.xml").replaceWithData (data, (size_t) size));

    makeManager();

    EXPECT_FALSE (libraryFile ("Kits/Rezade.xml").exists());
    EXPECT_FALSE (libraryFile ("Kits/Originals__Rezade.xml").exists());
    EXPECT_TRUE (libraryFile ("Kits/Live/Rezade.xml").existsAsFile());
}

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
    EXPECT_TRUE (PresetManager::getMigrationMarkFile().existsAsFile());
}
