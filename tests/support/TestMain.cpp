// Test runner: every test process gets its own home and configuration folder, so
// nothing a test does reaches the real user's library, logs or settings.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "tests/support/TemporaryHome.h"

int main (int argc, char** argv)
{
    const TestSupport::TemporaryHome home ("klavorin-test", TestSupport::TemporaryHome::TempFolder::inside);
    if (! home.isValid())
        return 2;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    return result;
}
