// The library listing, the favourites file and its locks, moving and trashing user items.
#include "tests/presets/PresetTestSupport.h"
#include "presets/LibraryFiles.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using PresetTest::LibraryTest;
using PresetTest::libraryFile;
using PresetTest::param;
using PresetTest::writeText;
using Scope = PresetManager::Scope;

namespace
{
juce::String aKit()
{
    return PresetTest::kitText (param ("s01_oscPitch", "30"));
}

void writeFavorites (const juce::StringArray& paths)
{
    juce::XmlElement root ("Favorites");

    for (const auto& path : paths)
        root.createNewChildElement ("Preset")->setAttribute ("path", path);

    ASSERT_TRUE (root.writeTo (libraryFile (".favorites")));
}

ino_t inodeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}
} // namespace

TEST_F (LibraryTest, ListingHoldsUserPresetsSortedIgnoringCase)
{
    for (const auto* path : { "Kits/live/b.xml", "Kits/A.xml", "Sounds/Kicks/Boom.xml", "Sequences/S1.xml", "Setups/Z.xml" })
        writeText (libraryFile (path), aKit());

    writeText (libraryFile ("Boom.xml"), aKit()); // loose, after the migration ran
    writeText (libraryFile ("Kits/notes.txt"), "not a preset");
    writeText (libraryFile ("Kits/.Heavy.xml.tmp-1a2b3c"), aKit()); // an interrupted save
    writeText (libraryFile ("Kits/Factory/Fake.xml"), aKit());

    const auto outside = libraryFile ("../Outside");
    writeText (outside.getChildFile ("Linked.xml"), aKit());
    PresetTest::makeLink (libraryFile ("Kits/LinkedFolder"), outside);
    PresetTest::makeLink (libraryFile ("Kits/LinkedFile.xml"), outside.getChildFile ("Linked.xml"));
    PresetTest::makeLink (libraryFile ("Sounds/Loop"), libraryFile ("Sounds"));

    const juce::StringArray expected ({ "Kits/A", "Kits/Boom", "Kits/live/b", "Sequences/S1", "Setups/Z", "Sounds/Kicks/Boom" });
    // The factory presets are listed too; this test is about the user's files.
    juce::StringArray userPresets;
    for (const auto& id : manager->getAvailablePresets())
        if (! id.contains ("/Factory/"))
            userPresets.add (id);
    EXPECT_EQ (userPresets, expected);

    // A kind folder that is itself a link contributes nothing.
    ASSERT_TRUE (libraryFile ("Setups").deleteRecursively());
    PresetTest::makeLink (libraryFile ("Setups"), outside);
    EXPECT_FALSE (manager->getAvailablePresets().contains ("Setups/Linked"));
}

TEST_F (LibraryTest, PresetScopeNeedsAnApplicableRoot)
{
    writeText (libraryFile ("Kits/SetupInKits.xml"), "<Parameters type=\"setup\"/>");
    writeText (libraryFile ("Kits/Strange.xml"), "<Strange type=\"scopedKit\"/>");
    writeText (libraryFile ("Sounds/Snap.xml"), "<Whatever type=\"sound\"/>");

    EXPECT_EQ (manager->getPresetScope ("Kits/SetupInKits"), Scope::setup);
    EXPECT_FALSE (manager->getPresetScope ("Kits/Strange").has_value());
    EXPECT_EQ (manager->getPresetScope ("Sounds/Snap"), Scope::sound);
    EXPECT_FALSE (manager->getPresetScope ("Kits/Missing").has_value());
}

TEST_F (LibraryTest, FavouritesAreWrittenOnceAndInTheirTextForm)
{
    writeText (libraryFile ("Kits/A.xml"), aKit());
    writeText (libraryFile ("Kits/B.xml"), aKit());

    EXPECT_TRUE (manager->setPresetFavorite ("Kits/A", true));
    EXPECT_EQ (PresetTest::readText (libraryFile (".favorites")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Favorites>\r\n  <Preset path=\"Kits/A\"/>\r\n</Favorites>\r\n");

    const auto written = inodeOf (libraryFile (".favorites"));
    EXPECT_TRUE (manager->setPresetFavorite ("Kits/A", true));
    EXPECT_EQ (inodeOf (libraryFile (".favorites")), written); // nothing to write, so not rewritten
    EXPECT_TRUE (manager->setPresetFavorite ("Kits/B", true));
    EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ({ "Kits/A", "Kits/B" }));

    EXPECT_FALSE (manager->setPresetFavorite ("Kits/Missing", true));
    EXPECT_EQ (manager->getFavoritePresets().size(), 2);

    EXPECT_TRUE (manager->setPresetFavorite ("Kits/A", false));
    EXPECT_TRUE (manager->setPresetFavorite ("Kits/B", false));
    EXPECT_EQ (PresetTest::readText (libraryFile (".favorites")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Favorites/>\r\n");
}

TEST_F (LibraryTest, FavouritesAreReadByTheirRules)
{
    writeText (libraryFile (".favorites"),
               "<favorites><PRESET path=\"Kits/A\"/><Preset/><Preset path=\"\"/><Preset PATH=\"Kits/X\"/>"
               "<Other path=\"Kits/O\"/><Preset path=\"Kits/B\"/><Preset path=\"Kits/A\"/><Preset path=\"kits/a\"/></favorites>");
    EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ({ "Kits/A", "Kits/B", "kits/a" }));

    // Removing rewrites the file with every equal entry gone.
    EXPECT_TRUE (manager->setPresetFavorite ("Kits/A", false));
    EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ({ "Kits/B", "kits/a" }));
}

TEST_F (LibraryTest, DamagedFavouritesAreSetAsideOnceAndStarringWorksAgain)
{
    writeText (libraryFile ("Kits/A.xml"), aKit());
    PresetManager::takeLibraryNotice();

    for (const auto* text : { "<Favorites><Preset path=\"Kits/Old\"/>", "<Other><Preset path=\"Kits/Old\"/></Other>", "not xml",
                              "<!DOCTYPE Favorites [<!ENTITY a \"b\">]><Favorites/>" })
    {
        libraryFile (".favorites").deleteFile();
        writeText (libraryFile (".favorites"), text);
        EXPECT_TRUE (manager->getFavoritePresets().isEmpty()) << text;
        EXPECT_TRUE (manager->setPresetFavorite ("Kits/A", true)) << text;
        EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ("Kits/A")) << text;

        // Beside it under a dated name, byte for byte, and said once.
        const auto backups = PresetTest::presetFolder().findChildFiles (juce::File::findFiles, false, ".favorites.damaged-*");
        ASSERT_EQ (backups.size(), 1) << text;
        EXPECT_TRUE (backups[0].getFileName().matchesWildcard (".favorites.damaged-20??????-??????", false)) << text;
        EXPECT_EQ (PresetTest::readText (backups[0]), text);
        EXPECT_TRUE (PresetManager::takeLibraryNotice().contains (backups[0].getFileName())) << text;
        EXPECT_TRUE (PresetManager::takeLibraryNotice().isEmpty()) << text;
        EXPECT_TRUE (manager->setPresetFavorite ("Kits/A", false)) << text;
        EXPECT_TRUE (PresetManager::takeLibraryNotice().isEmpty()) << text;
        ASSERT_TRUE (backups[0].deleteFile());
    }

    // A pipe is set aside the same way; a folder is left alone and the change fails.
    ASSERT_TRUE (libraryFile (".favorites").deleteFile());
    ASSERT_EQ (::mkfifo (libraryFile (".favorites").getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_TRUE (manager->setPresetFavorite ("Kits/A", true));
    EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ("Kits/A"));
    EXPECT_FALSE (PresetManager::takeLibraryNotice().isEmpty());

    ASSERT_TRUE (libraryFile (".favorites").deleteFile());
    ASSERT_TRUE (libraryFile (".favorites").createDirectory());
    EXPECT_FALSE (manager->setPresetFavorite ("Kits/A", true));
    EXPECT_TRUE (libraryFile (".favorites").isDirectory());

    // An empty file holds nothing that could be lost.
    ASSERT_TRUE (libraryFile (".favorites").deleteRecursively());
    writeText (libraryFile (".favorites"), "");
    EXPECT_TRUE (manager->setPresetFavorite ("Kits/A", true));
    EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ("Kits/A"));
    EXPECT_TRUE (PresetManager::takeLibraryNotice().isEmpty());
}

TEST_F (LibraryTest, FavouritesAreNotWrittenWithoutTheLock)
{
    writeText (libraryFile ("Kits/A.xml"), aKit());
    const auto locks = LibraryLock::getLockDirectory();
    locks.deleteRecursively();
    const auto elsewhere = locks.getSiblingFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (locks, true));

    EXPECT_FALSE (manager->setPresetFavorite ("Kits/A", true));
    EXPECT_FALSE (libraryFile (".favorites").exists());

    ASSERT_TRUE (locks.deleteFile());
    EXPECT_TRUE (manager->setPresetFavorite ("Kits/A", true));
}

TEST_F (LibraryTest, FolderRenameFollowsEverywhereButNotToSiblings)
{
    writeText (libraryFile ("Kits/Live/Heavy.xml"), aKit());
    writeText (libraryFile ("Kits/Live/Deep/Low.xml"), aKit());
    writeText (libraryFile ("Kits/LiveSet/A.xml"), aKit());
    writeFavorites ({ "Kits/LiveSet/A", "Kits/Live/Heavy", "Kits/Other", "Kits/Live/Deep/Low", "Kits/Live" });
    ASSERT_TRUE (manager->loadPreset ("Kits/Live/Heavy", -1));

    ASSERT_TRUE (manager->moveUserItem (Scope::kit, "Live", "Stage", true));
    EXPECT_TRUE (libraryFile ("Kits/Stage/Heavy.xml").existsAsFile());
    EXPECT_FALSE (libraryFile ("Kits/Live").exists());
    EXPECT_EQ (currentPath(), "Kits/Stage/Heavy");
    EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), "Kits/Stage/Heavy");
    EXPECT_EQ (manager->getFavoritePresets(),
               juce::StringArray ({ "Kits/LiveSet/A", "Kits/Stage/Heavy", "Kits/Other", "Kits/Stage/Deep/Low", "Kits/Stage" }));

    // The sibling with the longer name is not inside the moved folder.
    ASSERT_TRUE (manager->loadPreset ("Kits/LiveSet/A", -1));
    ASSERT_TRUE (manager->moveUserItem (Scope::kit, "Stage", "Live", true));
    EXPECT_EQ (currentPath(), "Kits/LiveSet/A");
    EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), "Kits/LiveSet/A");
    EXPECT_EQ (manager->getFavoritePresets()[0], "Kits/LiveSet/A");

    // A file rename follows only the exact identifier.
    ASSERT_TRUE (manager->moveUserItem (Scope::kit, "LiveSet/A", "LiveSet/B", false));
    EXPECT_EQ (currentPath(), "Kits/LiveSet/B");
    EXPECT_EQ (manager->getFavoritePresets()[0], "Kits/LiveSet/B");
}

TEST_F (LibraryTest, RefusedMovesChangeNothing)
{
    writeText (libraryFile ("Kits/Live/Heavy.xml"), aKit());
    writeText (libraryFile ("Kits/Taken.xml"), aKit());
    writeFavorites ({ "Kits/Live/Heavy" });
    ASSERT_TRUE (manager->loadPreset ("Kits/Live/Heavy", -1));
    const auto favourites = PresetTest::readText (libraryFile (".favorites"));

    const std::vector<std::tuple<juce::String, juce::String, bool>> moves {
        { "Live/Heavy", "Taken", false },
        { "Live", "Live/Inner", true },
        { "Live/Heavy", "../Escaped", false },
        { "Live/Heavy", "Factory/Heavy", false },
        { "Missing", "Other", false },
        { "Live", "Heavy", false },      // a folder is no file
        { "Live/Heavy", "Moved", true }, // a file is no folder
    };

    for (const auto& [from, to, isFolder] : moves)
    {
        EXPECT_FALSE (manager->moveUserItem (Scope::kit, from, to, isFolder)) << from << " -> " << to;
        EXPECT_TRUE (libraryFile ("Kits/Live/Heavy.xml").existsAsFile());
        EXPECT_EQ (currentPath(), "Kits/Live/Heavy");
        EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), "Kits/Live/Heavy");
        EXPECT_EQ (PresetTest::readText (libraryFile (".favorites")), favourites);
    }
}

TEST_F (LibraryTest, TrashingTheRememberedPresetForgetsIt)
{
    ::setenv ("XDG_DATA_HOME", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share")
                                   .getFullPathName().toRawUTF8(), 1);
    writeText (libraryFile ("Kits/Live/Heavy.xml"), aKit());
    writeText (libraryFile ("Kits/Other/Heavy.xml"), aKit());
    writeFavorites ({ "Kits/Other/Heavy", "Kits/Live/Heavy" });
    ASSERT_TRUE (manager->loadPreset ("Kits/Live/Heavy", -1));

    ASSERT_TRUE (manager->trashUserItem (Scope::kit, "Live/Heavy", false));
    EXPECT_FALSE (libraryFile ("Kits/Live/Heavy.xml").exists());
    EXPECT_EQ (currentPath(), "Default");
    EXPECT_FALSE (libraryFile (".last-preset").exists());
    EXPECT_EQ (manager->getFavoritePresets(), juce::StringArray ("Kits/Other/Heavy"));

    const auto trash = LibraryFiles::getTrashDirectory();
    EXPECT_TRUE (trash.getChildFile ("files/Heavy.xml").existsAsFile());
    const auto info = PresetTest::readText (trash.getChildFile ("info/Heavy.xml.trashinfo"));
    const auto expectedPath = libraryFile ("Kits/Live/Heavy.xml").getFullPathName().replace (" ", "%20");
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=" + expectedPath + "\nDeletionDate=")) << info;
    EXPECT_EQ (info.fromLastOccurrenceOf ("DeletionDate=", false, false).trim().length(), 19);

    // A second item of the same name gets a name of its own; a folder takes its contents along.
    ASSERT_TRUE (manager->loadPreset ("Kits/Other/Heavy", -1));
    ASSERT_TRUE (manager->trashUserItem (Scope::kit, "Other", true));
    EXPECT_TRUE (trash.getChildFile ("files/Other/Heavy.xml").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/Other.trashinfo").existsAsFile());
    EXPECT_EQ (currentPath(), "Default");
    EXPECT_TRUE (manager->getFavoritePresets().isEmpty());

    writeText (libraryFile ("Kits/Heavy.xml"), aKit());
    ASSERT_TRUE (manager->trashUserItem (Scope::kit, "Heavy", false));
    EXPECT_TRUE (trash.getChildFile ("files/Heavy.2.xml").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/Heavy.2.xml.trashinfo").existsAsFile());
    EXPECT_EQ (trash.getChildFile ("info").findChildFiles (juce::File::findFiles, false, ".*").size(), 0);

    EXPECT_FALSE (manager->trashUserItem (Scope::kit, "Missing", false));
    EXPECT_FALSE (manager->trashUserItem (Scope::kit, "../Kits", true));
}

TEST (LibraryLockTest, SeparateLocksExcludeEachOtherAndTheFolderIsPrivate)
{
    LibraryLock first ("Klavorin favorites test");
    LibraryLock second ("Klavorin favorites test");
    ASSERT_TRUE (first.enter (0));
    EXPECT_FALSE (second.enter (20));
    first.exit();
    EXPECT_TRUE (second.enter (0));
    second.exit();

    struct stat info {};
    ASSERT_EQ (::lstat (LibraryLock::getLockDirectory().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_EQ (info.st_mode & 077, 0u);
    EXPECT_TRUE (LibraryLock::getLockDirectory().isAChildOf (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)));
}

TEST (LibraryLockTest, RefusesALockFolderThatIsALinkOrOpenToOthers)
{
    const auto folder = LibraryLock::getLockDirectory();
    folder.deleteRecursively();
    const auto elsewhere = folder.getSiblingFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder, true));

    LibraryLock linked ("Klavorin favorites test");
    EXPECT_FALSE (linked.enter (0));
    EXPECT_FALSE (elsewhere.getChildFile ("Klavorin favorites test").exists());

    ASSERT_TRUE (folder.deleteFile());
    ASSERT_EQ (::mkdir (folder.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    LibraryLock open ("Klavorin favorites test");
    EXPECT_FALSE (open.enter (0));

    ASSERT_TRUE (folder.deleteRecursively());
}

TEST_F (LibraryTest, ConcurrentFavouriteWritersLoseNothing)
{
    constexpr int perWriter = 25;
    const auto addAll = [this] (const juce::String& prefix)
    {
        for (int i = 0; i < perWriter; ++i)
            EXPECT_TRUE (manager->updateFavorites ([&] (juce::StringArray& list) { list.add (prefix + juce::String (i)); }));
    };

    // Another process: the child only writes favourites and leaves without running any cleanup.
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        auto ok = true;

        for (int i = 0; i < perWriter; ++i)
            ok = manager->updateFavorites ([i] (juce::StringArray& list) { list.add ("Kits/child/" + juce::String (i)); }) && ok;

        ::_exit (ok ? 0 : 1);
    }

    // Two more writers in this process, each with its own manager.
    auto other = std::make_unique<PresetManager> (*apvts);
    std::thread thread ([&other, perWriter]
    {
        for (int i = 0; i < perWriter; ++i)
            other->updateFavorites ([i] (juce::StringArray& list) { list.add ("Kits/thread/" + juce::String (i)); });
    });

    addAll ("Kits/main/");
    thread.join();

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    const auto favourites = manager->getFavoritePresets();
    EXPECT_EQ (favourites.size(), 3 * perWriter);

    for (const auto* prefix : { "Kits/child/", "Kits/thread/", "Kits/main/" })
        for (int i = 0; i < perWriter; ++i)
            EXPECT_TRUE (favourites.contains (prefix + juce::String (i))) << prefix << i;
}
