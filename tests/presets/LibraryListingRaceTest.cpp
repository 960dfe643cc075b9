// Another process moves folders of the library while this one lists it: every listing holds the
// moving kits exactly once, under the old or the new place.
#include "tests/presets/PresetTestSupport.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using PresetTest::LibraryTest;
using PresetTest::libraryFile;

TEST_F (LibraryTest, ListingNeverMissesAFolderAnotherProcessMoves)
{
    const auto kit = PresetTest::kitText (PresetTest::param ("s01_oscPitch", "30"));

    for (int i = 0; i < 8; ++i)
        PresetTest::writeText (libraryFile ("Kits/Bank " + juce::String (i) + "/Still.xml"), kit);

    PresetTest::writeText (libraryFile ("Kits/Bank 3/Moving/Kick.xml"), kit);
    PresetTest::writeText (libraryFile ("Kits/Bank 3/Moving/Deeper/Snare.xml"), kit);

    // Between two folders read at different moments of a walk, and renamed inside one folder.
    const std::string places[] = { libraryFile ("Kits/Bank 3/Moving").getFullPathName().toStdString(),
                                   libraryFile ("Kits/Bank 6/Moving").getFullPathName().toStdString(),
                                   libraryFile ("Kits/Bank 6/Moved").getFullPathName().toStdString(),
                                   libraryFile ("Kits/Bank 0/Moving").getFullPathName().toStdString() };
    constexpr int numPlaces = 4;

    // The mover runs until the lister has listed enough times to have met many moves, however
    // slow a listing is (sanitizer builds list a few times a second): it stops when the pipe
    // from the lister closes.
    int stop[2] { -1, -1 };
    ASSERT_EQ (::pipe (stop), 0);

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        ::close (stop[1]);
        ::fcntl (stop[0], F_SETFL, O_NONBLOCK);
        int at = 0;
        char byte = 0;

        while (::read (stop[0], &byte, 1) != 0)
        {
            const int next = (at + 1) % numPlaces;

            if (std::rename (places[at].c_str(), places[next].c_str()) != 0)
                ::_exit (1);

            at = next;
            // A sync tool or a file manager moves now and then, not without pause.
            ::usleep (2000);
        }

        // Back where it started, so the listing after the race is known.
        ::_exit (at == 0 || std::rename (places[at].c_str(), places[0].c_str()) == 0 ? 0 : 1);
    }

    ::close (stop[0]);
    constexpr int wantedListings = 20;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [start] { return std::chrono::steady_clock::now() - start; };

    int listings = 0, wrong = 0;
    juce::String example;

    while ((listings < wantedListings || elapsed() < std::chrono::seconds (2)) && elapsed() < std::chrono::seconds (120))
    {
        const auto listing = manager->getAvailablePresets();
        int kicks = 0, snares = 0;

        for (const auto& id : listing)
        {
            kicks += id.endsWith ("/Kick") ? 1 : 0;
            snares += id.endsWith ("/Deeper/Snare") ? 1 : 0;
        }

        ++listings;

        if (kicks != 1 || snares != 1 || listing.size() < 8)
        {
            ++wrong;
            example = juce::String (kicks) + " kicks, " + juce::String (snares) + " snares";
        }
    }

    ::close (stop[1]);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);

    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_GE (listings, wantedListings);
    EXPECT_EQ (wrong, 0) << "of " << listings << " listings, for example " << example;
    EXPECT_TRUE (manager->getAvailablePresets().contains ("Kits/Bank 3/Moving/Kick"));
}
