// The user paths the library accepts.
#include "tests/presets/PresetTestSupport.h"

using PresetTest::LibraryTest;
using PresetTest::libraryFile;
using PresetTest::presetFolder;
using Scope = PresetManager::Scope;

// A refusal shows as a default juce::File, and it must be the same whether the path is to name a
// file or a folder.
TEST_F (LibraryTest, UserPresetPathRefusesUnsafeOrIllegalPaths)
{
    // One character above the limit: the next test sees a piece of 128 accepted.
    const juce::String longPiece = juce::String::repeatedString ("a", 129);

    // The cases cover empty pieces, which leading, trailing and doubled slashes also produce, then
    // "." and ".." pieces, the word factory at either depth and in mixed case, a piece that is
    // just a space, single illegal characters including "#", and the overlong piece alone and
    // inside a folder.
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
    // The suffix is appended and never replaces one already typed, so "Heavy.xml" and "Heavy" end
    // up as different files.
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Heavy.xml", false), kits.getChildFile ("Heavy.xml.xml"));
    EXPECT_EQ (PresetManager::userPresetPath (Scope::sound, "Kicks/Boom", false), libraryFile ("Sounds/Kicks/Boom.xml"));
    EXPECT_EQ (PresetManager::userPresetPath (Scope::setup, "A", false), libraryFile ("Setups/A.xml"));
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, juce::String::repeatedString ("a", 128), false).getParentDirectory(), kits);

    // A leading tilde is a plain name here, never another user's home folder.
    const auto tilde = PresetManager::userPresetPath (Scope::kit, "~root/x", false);
    // The expected path is joined as text because juce's getChildFile takes a leading tilde for an
    // absolute path on POSIX systems.
    EXPECT_EQ (tilde.getFullPathName(), kits.getFullPathName() + "/~root/x.xml");
    // ...also as the file's own name, which File::getSiblingFile would leave as a relative path.
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "x/~root", false).getFullPathName(), kits.getFullPathName() + "/x/~root.xml");
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "~x", false).getFullPathName(), kits.getFullPathName() + "/~x.xml");

    // For a value without a folder name, the directory falls back to the preset folder itself.
    EXPECT_EQ (PresetManager::getScopeFolder (static_cast<Scope> (7)), "");
    EXPECT_EQ (PresetManager::getScopeDirectory (static_cast<Scope> (7)), presetFolder());
}

TEST_F (LibraryTest, UserPresetPathRefusesSymbolicLinksOnTheWay)
{
    const auto outside = presetFolder().getParentDirectory().getChildFile ("Outside");
    ASSERT_TRUE (outside.createDirectory());

    PresetTest::makeLink (libraryFile ("Kits/Linked"), outside);
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Linked/x", false), juce::File());
    // The link is refused as the last piece too, not just as a folder on the way.
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Linked", true), juce::File());

    PresetTest::makeLink (libraryFile ("Kits/File.xml"), outside.getChildFile ("target.xml"));
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "File", false), juce::File());
    // A plain name in the same folder passes, so the refusal above comes from the link.
    EXPECT_NE (PresetManager::userPresetPath (Scope::kit, "Other", false), juce::File());

    // The real folder has to go before a link can take its name. "Other", accepted a moment ago,
    // is then refused because the kind folder itself is a link.
    ASSERT_TRUE (libraryFile ("Kits").deleteRecursively());
    PresetTest::makeLink (libraryFile ("Kits"), outside);
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Other", false), juce::File());
    EXPECT_EQ (PresetManager::userPresetPath (Scope::kit, "Live/Heavy", true), juce::File());
}
