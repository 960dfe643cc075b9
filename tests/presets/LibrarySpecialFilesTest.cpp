// Pipes and sockets where the library expects its files or folders: every reader refuses them at
// once and nothing waits for a writer that never comes.
#include "tests/presets/PresetTestSupport.h"
#include "tests/support/SpecialFiles.h"

#include <unistd.h>

using PresetTest::LibraryTest;
using PresetTest::libraryFile;
using PresetTest::param;
using PresetTest::writeText;
using TestSupport::expectNoWait;
using TestSupport::makeFifo;

namespace
{
juce::String aKit()
{
    return PresetTest::kitText (param ("s01_oscPitch", "30"));
}
} // namespace

// Opening a pipe for reading normally blocks until a writer comes, so one careless reader would
// hang the listing or the load. Each case puts one special file in place and sends its identifier
// through listing, reading, scope look-up, loading and starring.
TEST_F (LibraryTest, PresetFilesThatArePipesOrSocketsAreNeitherListedNorRead)
{
    // An ordinary kit beside the special files, to show that the listing passes over them and
    // still goes on.
    writeText (libraryFile ("Kits/Real.xml"), aKit());

    struct Case { const char* path; const char* identifier; bool socket; };
    // A file in the library's root goes by a Kits identifier, so "Pipe.xml" and "Kits/Pipe.xml"
    // are both tried as "Kits/Pipe". That works only because each case removes its file before the
    // next begins.
    const Case cases[] = {
        { "Kits/Pipe.xml", "Kits/Pipe", false },
        { "Kits/Deep/Pipe.xml", "Kits/Deep/Pipe", false },
        { "Sounds/Pipe.xml", "Sounds/Pipe", false },
        { "Sequences/Pipe.xml", "Sequences/Pipe", false },
        { "Setups/Pipe.xml", "Setups/Pipe", false },
        { "Pipe.xml", "Kits/Pipe", false },
        { "Kits/Socket.xml", "Kits/Socket", true },
    };

    for (const auto& c : cases)
    {
        const auto file = libraryFile (c.path);
        // Stops here if the file was not made: a missing preset is not listed or loaded either,
        // and the expectations would pass without testing anything.
        ASSERT_TRUE (c.socket ? TestSupport::makeSocketFile (file) : makeFifo (file)) << c.path;

        expectNoWait ([&]
        {
            const auto listing = manager->getAvailablePresets();
            EXPECT_FALSE (listing.contains (c.identifier)) << c.path;
            EXPECT_TRUE (listing.contains ("Kits/Real")) << c.path;
            EXPECT_FALSE (PresetManager::readPreset (c.identifier, false).isValid()) << c.path;
            EXPECT_FALSE (manager->getPresetScope (c.identifier).has_value()) << c.path;
            EXPECT_FALSE (manager->loadPreset (c.identifier, 0)) << c.path;
            EXPECT_FALSE (manager->setPresetFavorite (c.identifier, true)) << c.path;
        }, { file }, c.path);

        // unlink: JUCE takes a socket for a folder (S_IFSOCK holds the S_IFDIR bit) and cannot delete it.
        ASSERT_EQ (::unlink (file.getFullPathName().toRawUTF8()), 0) << c.path;
    }
}

TEST_F (LibraryTest, AKindFolderThatIsAPipeListsNothing)
{
    // The folder has to go first, since a pipe cannot be made under a name that is taken.
    ASSERT_TRUE (libraryFile ("Kits").deleteRecursively());
    ASSERT_TRUE (makeFifo (libraryFile ("Kits")));
    ASSERT_TRUE (makeFifo (libraryFile ("Setups")));

    expectNoWait ([&]
    {
        const auto listing = manager->getAvailablePresets();
        // The default preset is still offered, so an unusable kind folder does not empty the whole
        // listing.
        EXPECT_TRUE (listing.contains (PresetManager::defaultStartupPreset));
        // The leading line feed ties the match to the start of an entry, so the same text in the
        // middle of a longer identifier does not count.
        EXPECT_FALSE (listing.joinIntoString ("\n").contains ("\nKits/Kits"));
    }, { libraryFile ("Kits"), libraryFile ("Setups") }, "kind folders");
}

TEST_F (LibraryTest, StartUpLoadPassesOverPipes)
{
    // The remembered file itself, and a remembered kit whose file is a pipe.
    for (const auto remembersPipe : { false, true })
    {
        const auto lastPreset = libraryFile (".last-preset");
        const auto kit = libraryFile ("Kits/Pipe.xml");
        // Clears the pipe of the first round, so the second can write an ordinary file under this
        // name.
        lastPreset.deleteFile();

        if (remembersPipe)
        {
            ASSERT_TRUE (makeFifo (kit));
            writeText (lastPreset, "Kits/Pipe");
        }
        else
        {
            ASSERT_TRUE (makeFifo (lastPreset));
        }

        expectNoWait ([&]
        {
            // The manager is rebuilt inside the timed part, so its construction is covered as well
            // as the loading of the start-up preset.
            destroyManager();
            makeManager();
            manager->loadStartupPreset();
        }, { lastPreset, kit }, remembersPipe ? "remembered kit" : ".last-preset");

        // Both rounds end at the default preset, as neither pipe yields a kit to load.
        EXPECT_EQ (currentPath(), PresetManager::defaultStartupPreset);
        kit.deleteFile();
    }
}

TEST_F (LibraryTest, FavouritesThatArePipesAreNeverWaitedFor)
{
    const auto favourites = libraryFile (".favorites");
    ASSERT_TRUE (makeFifo (favourites));

    // A pipe in place of the favourites file counts as an empty list, not as an error.
    expectNoWait ([&] { EXPECT_TRUE (manager->getFavoritePresets().isEmpty()); }, { favourites }, ".favorites");
}

TEST_F (LibraryTest, MigrationLeavesPipesAlone)
{
    // One pipe for each place tried: a kit in the legacy folder, a loose file in the library's
    // root, and a sound in the legacy folder under an old-style name.
    const auto legacyPipe = PresetManager::getLegacyPresetDirectory().getChildFile ("Kits/Pipe.xml");
    const auto loosePipe = libraryFile ("Rezade.xml"); // named like a factory kit, so the copy check looks at it
    const auto soundsPipe = PresetManager::getLegacyPresetDirectory().getChildFile ("Sounds_/Snare__Pipe.xml");
    ASSERT_TRUE (makeFifo (legacyPipe));
    ASSERT_TRUE (makeFifo (loosePipe));
    ASSERT_TRUE (makeFifo (soundsPipe));

    // With the mark gone, the manager made below takes up the migration again and meets the pipes.
    ASSERT_TRUE (PresetManager::getMigrationMarkFile().deleteFile());

    expectNoWait ([&]
    {
        destroyManager();
        makeManager();
    }, { legacyPipe, loosePipe, soundsPipe }, "migration");

    // Each pipe stays where it was, neither moved nor deleted.
    for (const auto& pipe : { legacyPipe, loosePipe, soundsPipe })
        EXPECT_TRUE (pipe.exists()) << pipe.getFullPathName();

    // The legacy pipe must not appear at its new place in the library either.
    EXPECT_FALSE (libraryFile ("Kits/Pipe.xml").exists());
}
