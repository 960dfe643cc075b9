/*
 * Exercises the small custom-drawn controls of the sound panel one at a time, without building the
 * panel itself. Behaviour is tested by setting bounds, clicking or choosing a menu item, then
 * reading public state and the callback's record. Clicks are delivered through the message queue,
 * so it has to be pumped before results are read. Looks are tested by painting into a transparent
 * image and sampling pixels, which makes the coordinates depend on the sizes set just before.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"
#include "tests/ui/editor/EditorTestSupport.h"

#include "ui/look/KlavorinLookAndFeel.h"
#include "ui/look/KlavorinTheme.h"

#include <cmath>
#include <vector>

namespace
{
using Panel = SoundControlsComponent;

TEST (ChokeSelector, StacksItsKeysFromTheTopInThirds)
{
    Panel::ChokeSelector selector;
    selector.setBounds (0, 0, 50, 31);
    // A third of 31 is 10 in whole pixels, so the keys start at 0, 10 and 20 and the last row of
    // pixels stays unused.
    EXPECT_EQ (selector.buttons[0]->getBounds(), juce::Rectangle<int> (0, 0, 50, 10));
    EXPECT_EQ (selector.buttons[1]->getBounds(), juce::Rectangle<int> (0, 10, 50, 10));
    EXPECT_EQ (selector.buttons[2]->getBounds(), juce::Rectangle<int> (0, 20, 50, 10));

    // Below three pixels a third rounds down to nothing: 2 / 3 gives height 0, which must be
    // harmless.
    selector.setBounds (0, 0, 50, 2);
    EXPECT_EQ (selector.buttons[0]->getHeight(), 0);
    EXPECT_EQ (selector.buttons[2]->getHeight(), 0);
}

TEST (ChokeSelector, OffIsGroupZeroAndEveryClickReports)
{
    Panel::ChokeSelector selector;
    ASSERT_EQ (selector.buttons.size(), 3);
    EXPECT_EQ (selector.buttons[0]->getButtonText(), "Off");
    EXPECT_EQ (selector.buttons[1]->getButtonText(), "A");
    EXPECT_EQ (selector.buttons[2]->getButtonText(), "B");
    for (auto* button : selector.buttons)
    {
        // JUCE switches off the other buttons of a radio group only among siblings, so the shared
        // id and the shared parent are both needed for one key to release another.
        EXPECT_EQ (button->getRadioGroupId(), 1002);
        EXPECT_EQ (button->getParentComponent(), &selector);
    }

    std::vector<int> groups;
    selector.onChange = [&groups] (int group) { groups.push_back (group); };
    selector.buttons[0]->triggerClick();
    selector.buttons[2]->triggerClick();
    selector.buttons[2]->triggerClick();
    // triggerClick only posts a message, so the list is still empty until the queue has run. The
    // second click on B reports again although B is already on, hence 0, 2, 2.
    EditorTest::pumpPending();
    EXPECT_EQ (groups, (std::vector<int> { 0, 2, 2 }));
    EXPECT_TRUE (selector.buttons[2]->getToggleState());
    EXPECT_FALSE (selector.buttons[0]->getToggleState());
}

// Paints the component with its children into a clear image of its own size, so set a size first.
// Pixels that nothing draws keep alpha 0.
juce::Image paintComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// Returns the ids of the ticked items and writes the number of items to count, which is reset on
// each call. On the way it expects each item to be enabled and labelled with its own id.
std::vector<int> tickedItems (const juce::PopupMenu& menu, int& count)
{
    std::vector<int> ticked;
    count = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        ++count;
        EXPECT_TRUE (it.getItem().isEnabled);
        EXPECT_EQ (it.getItem().text, juce::String (it.getItem().itemID));
        if (it.getItem().isTicked)
            ticked.push_back (it.getItem().itemID);
    }
    return ticked;
}

TEST (OutputSelector, AChoiceIsShownAndTickedNextTime)
{
    Panel::OutputSelector selector;
    std::vector<int> reported;
    selector.onChange = [&reported] (int bus) { reported.push_back (bus); };

    int count = 0;
    EXPECT_EQ (tickedItems (selector.makeMenu(), count), (std::vector<int> { 1 }));
    EXPECT_EQ (count, 12);

    selector.menuChosen (12);
    EXPECT_EQ (selector.selectedBus, 12);
    EXPECT_EQ (tickedItems (selector.makeMenu(), count), (std::vector<int> { 12 }));

    // A dismissed menu changes nothing.
    selector.menuChosen (0);
    EXPECT_EQ (selector.selectedBus, 12);
    EXPECT_EQ (reported, (std::vector<int> { 12 }));

    // With no callback set, a choice must still be stored.
    selector.onChange = nullptr;
    selector.menuChosen (3);
    EXPECT_EQ (selector.selectedBus, 3);
}

TEST (OutputSelector, ShowsItsBusOnTheDarkFace)
{
    // The theme flag is global, so it is saved here and put back at the end. The checks between
    // are EXPECTs, which carry on after a failure and so reach the restore.
    const bool light = KlavorinTheme::studioLight;
    KlavorinTheme::studioLight = false;

    Panel::OutputSelector selector;
    EXPECT_EQ (selector.selectedBus, 1);
    selector.setSize (40, 56);
    auto face = paintComponent (selector);
    EXPECT_EQ (face.getPixelAt (4, 50), juce::Colour (0xff2a2e37));

    // The number is white on the face.
    selector.selectedBus = 12;
    auto twelve = paintComponent (selector);
    bool white = false;
    for (int y = 20; y < 36; ++y)
        for (int x = 8; x < 32; ++x)
            white = white || twelve.getPixelAt (x, y).getBrightness() > 0.9f;
    EXPECT_TRUE (white);

    KlavorinTheme::studioLight = light;
}

// The power glyph's arc passes through its lowest point (cx, cy + 7).
juce::Colour glyphPixel (bool on, bool enabled)
{
    KlavorinLookAndFeel lookAndFeel;
    Panel::PowerSwitchButton power ("Power");
    power.setLookAndFeel (&lookAndFeel);
    power.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff00ff00));
    power.setSize (42, 42);
    power.setToggleState (on, juce::dontSendNotification);
    power.setEnabled (enabled);
    auto image = paintComponent (power);
    // The look is a local too, so the button lets go of it before both are destroyed.
    power.setLookAndFeel (nullptr);
    return image.getPixelAt (21, 28);
}

TEST (PowerSwitchButton, LitWhenPassingMutedWhenBypassedOrDisabled)
{
    // The toggle means bypass: off is the passing, lit state and on is the muted one.
    const auto lit = glyphPixel (false, true);
    EXPECT_GT (lit.getGreen(), 200);
    EXPECT_LT (lit.getRed(), 120);

    const auto bypassed = glyphPixel (true, true);
    // Measures how far green stands above the stronger of the other channels: pure green gives
    // 255, a grey gives 0.
    EXPECT_LT (bypassed.getGreen() - std::max (bypassed.getRed(), bypassed.getBlue()), 60);

    const auto disabled = glyphPixel (false, false);
    EXPECT_LT (disabled.getGreen() - std::max (disabled.getRed(), disabled.getBlue()), 60);
}

TEST (PowerSwitchButton, TogglesOnClickWithoutText)
{
    Panel::PowerSwitchButton power ("Dispersion bypass");
    // The constructor's string becomes the component's name, not its button text.
    EXPECT_EQ (power.getName(), "Dispersion bypass");
    EXPECT_TRUE (power.getButtonText().isEmpty());
    power.triggerClick();
    EditorTest::pumpPending();
    EXPECT_TRUE (power.getToggleState());
}

// Bounds of the badge's drawn pixels.
juce::Rectangle<int> badgeBounds (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // The inner block ends the Graphics before the pixels are read.
        juce::Graphics g (image);
        Panel::drawLockBadge (g, { 0.0f, 0.0f, (float) width, (float) height }, {}, false, false);
    }
    // Stays empty if no pixel is opaque enough. The alpha limit of 200 leaves faint edge pixels
    // out of the measured box.
    juce::Rectangle<int> drawn;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 200)
                drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });
    return drawn;
}

TEST (LockBadge, SquareIsCentredAndAtMostSixteenPixels)
{
    // The side is the smallest of width, height and 16. For 40 x 12 that is 12, starting at (40 -
    // 12) / 2 = 14; for 20 x 20 it is 16, starting at 2.
    const auto wide = badgeBounds (40, 12);
    EXPECT_EQ (wide.getWidth(), 12);
    EXPECT_EQ (wide.getHeight(), 12);
    EXPECT_EQ (wide.getX(), 14);

    const auto square = badgeBounds (20, 20);
    EXPECT_EQ (square.getWidth(), 16);
    EXPECT_EQ (square.getX(), 2);
    EXPECT_EQ (square.getY(), 2);
}

TEST (LockBadge, ColourFollowsThePress)
{
    const auto colourAt = [] (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        Panel::drawLockBadge (g, { 0.0f, 0.0f, 20.0f, 20.0f }, {}, highlighted, down);
        // The text is empty, so the centre pixel shows the plain fill.
        return image.getPixelAt (10, 10);
    };
    EXPECT_EQ (colourAt (false, false), juce::Colour (0xffffb65b));
    EXPECT_EQ (colourAt (true, false), juce::Colour (0xffffc77b));
    // A press wins over the highlight when both are set.
    EXPECT_EQ (colourAt (true, true), juce::Colour (0xffeaa046));
}

TEST (LockBadge, PaintsItsText)
{
    Panel::LockBadge badge;
    badge.setButtonText ("A");
    badge.setSize (20, 20);
    auto image = paintComponent (badge);
    // The resting fill has a red of 0xff and so full brightness, which means a pixel under 0.3 is
    // not plain fill. The scan keeps to rows and columns 2 to 17, because the clear margin outside
    // would read as dark as well.
    bool dark = false;
    for (int y = 2; y < 18; ++y)
        for (int x = 2; x < 18; ++x)
            dark = dark || image.getPixelAt (x, y).getBrightness() < 0.3f;
    EXPECT_TRUE (dark);
}
} // namespace
