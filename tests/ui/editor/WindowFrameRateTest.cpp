#include <gtest/gtest.h>

#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/editor/WindowFrameRate.h"

#include <JuceHeader.h>

namespace
{
struct CountedWindow : juce::Component
{
    CountedWindow()
    {
        setSize (200, 150);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }
    ~CountedWindow() override { removeFromDesktop(); }

    int frames = 0;
    juce::VBlankAttachment attachment { this, [this] { ++frames; } };
};

// Frames each window gives while the message loop runs for about a second.
std::pair<int, int> framesInASecond (CountedWindow& a, CountedWindow& b)
{
    a.frames = b.frames = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    EditorTest::pumpUntil ([end] { return juce::Time::getMillisecondCounterHiRes() >= end; }, 2000);
    return { a.frames, b.frames };
}
} // namespace

// One window slows down; a second one on the same display keeps the display's rate, and so
// does every window opened afterwards; asked for 0, the first gets the display's rate back.
TEST (WindowFrameRate, SlowsOneWindowsFramesAndGivesTheDisplaysRateBack)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    CountedWindow slowed, other;
    ASSERT_NE (slowed.getPeer(), nullptr);
    const auto bounds = slowed.getScreenBounds();
    framesInASecond (slowed, other);

    ASSERT_TRUE (WindowFrameRate::request (*slowed.getPeer(), 10.0));
    const auto [slow, full] = framesInASecond (slowed, other);
    EXPECT_LE (slow, 13);
    EXPECT_GE (slow, 3);
    EXPECT_GE (full, 2 * slow);
    EXPECT_EQ (slowed.getScreenBounds(), bounds);

    CountedWindow opened;
    const auto [slowAgain, later] = framesInASecond (slowed, opened);
    EXPECT_GE (later, 2 * slowAgain);

    ASSERT_TRUE (WindowFrameRate::request (*slowed.getPeer(), 0.0));
    const auto [restored, fullToo] = framesInASecond (slowed, other);
    EXPECT_GE (restored, 2 * slow);
    EXPECT_GE (fullToo, 2 * slow);
}
