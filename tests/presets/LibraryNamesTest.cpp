// Every name Linux allows for a file already in the library is listed, loads, moves, goes to the
// trash and takes a star; only new names are held to the typed-name rules. A preset's changes
// never reach a folder of the same name.
#include "tests/presets/PresetTestSupport.h"

using PresetTest::LibraryTest;
using PresetTest::libraryFile;
using PresetTest::param;
using PresetTest::writeText;
using Scope = PresetManager::Scope;

namespace
{
juce::String aKit (const juce::String& pitch = "30")
{
    return PresetTest::kitText (param ("s01_oscPitch", pitch));
}

// Names JUCE's legal-file-name conversion would change, and names at the edges of what Linux
// takes.
juce::StringArray oddNames()
{
    return { "Kick, tight", "Kit #2", "Dusty; old", "Mine@home", "Up^down", "Say \"hi\"", "a:b", "Why?", "Star*",
             "Pipe|name", "Back\\slash", "<angle>", "Trailing ", " Leading", juce::String::repeatedString ("L", 200) };
}
} // namespace

TEST_F (LibraryTest, ExistingFilesWithAnyLinuxNameAreListedLoadedStarredMovedAndTrashed)
{
    for (const auto& name : oddNames())
    {
        destroyManager();
        SetUp();
        const auto id = "Kits/" + name;
        const auto inFolder = "Kits/Odd, folder/" + name;
        writeText (libraryFile (id + ".xml"), aKit());
        writeText (libraryFile (inFolder + ".xml"), aKit ("40"));

        const auto listing = manager->getAvailablePresets();
        EXPECT_TRUE (listing.contains (id)) << name;
        EXPECT_TRUE (listing.contains (inFolder)) << name;

        EXPECT_TRUE (manager->loadPreset (id, -1)) << name;
        EXPECT_EQ (currentPath(), id) << name;
        EXPECT_EQ (PresetManager::readLastPresetExactly(), id) << name;
        EXPECT_TRUE (manager->loadPreset (inFolder, -1)) << name;
        EXPECT_TRUE (manager->setPresetFavorite (id, true)) << name;

        // Into a new folder under its own name, then into the existing odd folder and back.
        EXPECT_TRUE (manager->moveUserItem (Scope::kit, name, "Moved/" + name, false)) << name;
        EXPECT_TRUE (libraryFile ("Kits/Moved/" + name + ".xml").existsAsFile()) << name;
        EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ("Kits/Moved/" + name)) << name;
        EXPECT_TRUE (manager->moveUserItem (Scope::kit, "Moved/" + name, "Odd, folder/Deeper/" + name, false)) << name;
        EXPECT_TRUE (manager->moveUserItem (Scope::kit, "Odd, folder/Deeper/" + name, "Renamed", false)) << name;
        EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ("Kits/Renamed")) << name;

        // The odd folder itself renames, and its preset goes to the trash.
        EXPECT_TRUE (manager->moveUserItem (Scope::kit, "Odd, folder", "Plain", true)) << name;
        EXPECT_TRUE (manager->trashUserItem (Scope::kit, "Plain/" + name, false)) << name;
        EXPECT_FALSE (libraryFile ("Kits/Plain/" + name + ".xml").exists()) << name;
    }
}

TEST_F (LibraryTest, NewNamesKeepTheTypedNameRules)
{
    writeText (libraryFile ("Kits/Plain.xml"), aKit());

    for (const auto* name : { "Kick, tight", "Kit #2", "a:b", "Back\\slash" })
    {
        EXPECT_FALSE (manager->saveScopedPreset (Scope::kit, name, false)) << name;
        EXPECT_FALSE (manager->moveUserItem (Scope::kit, "Plain", name, false)) << name;
        EXPECT_FALSE (manager->moveUserItem (Scope::kit, "Plain", juce::String (name) + "/Plain", false)) << name;
    }

    for (const auto* name : { "Factory", ".", ".." })
        EXPECT_FALSE (manager->moveUserItem (Scope::kit, "Plain", name, false)) << name;

    EXPECT_TRUE (libraryFile ("Kits/Plain.xml").existsAsFile());
}

TEST_F (LibraryTest, TheRememberedKitKeepsItsNameExactly)
{
    writeText (libraryFile ("Kits/Kit .xml"), aKit ("30"));
    writeText (libraryFile ("Kits/Kit.xml"), aKit ("50"));
    ASSERT_TRUE (manager->loadPreset ("Kits/Kit ", -1));
    EXPECT_EQ (PresetManager::readLastPresetExactly(), "Kits/Kit ");

    destroyManager();
    makeManager();
    manager->loadStartupPreset();
    EXPECT_EQ (currentPath(), "Kits/Kit ");
    EXPECT_FLOAT_EQ (parameterValue ("s01_oscPitch"), 30.0f);

    // Written with blanks around it, or with a line end, it is read trimmed as before.
    writeText (libraryFile (".last-preset"), "  Kits/Kit\r\n");
    manager->loadStartupPreset();
    EXPECT_EQ (currentPath(), "Kits/Kit");

    // A move of the blank-ended kit follows it into ".last-preset".
    ASSERT_TRUE (manager->loadPreset ("Kits/Kit ", -1));
    ASSERT_TRUE (manager->moveUserItem (Scope::kit, "Kit ", "Moved ", false));
    EXPECT_EQ (PresetManager::readLastPresetExactly(), "Kits/Moved ");
}

TEST_F (LibraryTest, APresetsMoveAndTrashLeaveTheFolderOfTheSameNameAlone)
{
    writeText (libraryFile ("Kits/Drums.xml"), aKit());
    writeText (libraryFile ("Kits/Drums/Inside.xml"), aKit ("40"));
    ASSERT_TRUE (manager->loadPreset ("Kits/Drums/Inside", -1));
    ASSERT_TRUE (manager->setPresetFavorite ("Kits/Drums", true));
    ASSERT_TRUE (manager->setPresetFavorite ("Kits/Drums/Inside", true));

    ASSERT_TRUE (manager->moveUserItem (Scope::kit, "Drums", "Renamed", false));
    EXPECT_TRUE (libraryFile ("Kits/Drums/Inside.xml").existsAsFile());
    EXPECT_EQ (currentPath(), "Kits/Drums/Inside");
    EXPECT_EQ (PresetManager::readLastPreset(), "Kits/Drums/Inside");
    EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ({ "Kits/Renamed", "Kits/Drums/Inside" }));

    writeText (libraryFile ("Kits/Drums.xml"), aKit());
    ASSERT_TRUE (manager->trashUserItem (Scope::kit, "Drums", false));
    EXPECT_TRUE (libraryFile ("Kits/Drums/Inside.xml").existsAsFile());
    EXPECT_EQ (currentPath(), "Kits/Drums/Inside");
    EXPECT_EQ (PresetManager::readLastPreset(), "Kits/Drums/Inside");
    EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ({ "Kits/Renamed", "Kits/Drums/Inside" }));
}
