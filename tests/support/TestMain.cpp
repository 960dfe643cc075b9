// Test runner: every test process gets its own home and configuration folder, so
// nothing a test does reaches the real user's library, logs or settings.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include <cstdlib>
#include <unistd.h>

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/klavorin-test-XXXXXX";
    const char* root = ::mkdtemp (pattern);
    if (root == nullptr)
        return 2;

    const juce::File home (root);
    const auto config = home.getChildFile (".config");
    config.createDirectory();
    ::setenv ("HOME", root, 1);
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    ::setenv ("TMPDIR", root, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
