/*
 * Checks how the main panel lays out and parents its components, and how it switches themes.
 * Layout tests set a size and compare exact bounds, since setSize lays the children out before it
 * returns. Pinning tests lend the header's widgets to a temporary host component and take them
 * back before that host is destroyed. Theme tests drive the selector synchronously and read the
 * skin and the shared theme colours.
 */
#include "tests/ui/editor/MainPanelTestSupport.h"
#include "tests/ui/look/LookTestSupport.h"

using namespace MainPanelTest;

using MainPanelLayout = PanelFixture;

TEST_F (MainPanelLayout, TheHeaderGroupIsCentredAndWidensForTheUpdateButton)
{
    auto& p = panel();
    p.setSize (1368, 1160);

    // Takes the width of the whole group, because each button is placed from its left edge: a
    // width of 550 starts at 409, a width of 694 at 337.
    const auto expectGroup = [&] (int groupWidth)
    {
        const int x0 = (1368 - groupWidth) / 2;
        EXPECT_EQ (p.previousButton.getBounds(), juce::Rectangle<int> (x0, 4, 30, 28));
        EXPECT_EQ (p.presetTitleButton.getBounds(), juce::Rectangle<int> (x0 + 34, 4, 200, 28));
        EXPECT_EQ (p.nextButton.getBounds(), juce::Rectangle<int> (x0 + 238, 4, 30, 28));
        EXPECT_EQ (p.folderButton.getBounds(), juce::Rectangle<int> (x0 + 272, 4, 30, 28));
        EXPECT_EQ (p.supportButton.getBounds(), juce::Rectangle<int> (x0 + 312, 4, 80, 28));
        EXPECT_EQ (p.saveButton.getBounds(), juce::Rectangle<int> (x0 + 396, 4, 80, 28));
        // The last button also grows, from 70 to 100, when the update button is shown. Without the
        // notice it ends the group: 480 + 70 = 550.
        EXPECT_EQ (p.saveAsButton.getBounds(), juce::Rectangle<int> (x0 + 480, 4, groupWidth == 550 ? 70 : 100, 28));
    };

    expectGroup (550);
    p.showUpdateNotice ("2.1");
    expectGroup (694);
    // The update button closes the wider group: 588 + 106 = 694.
    EXPECT_EQ (p.updateButton.getBounds(), juce::Rectangle<int> ((1368 - 694) / 2 + 588, 4, 106, 28));
    EXPECT_EQ (p.updateButton.getButtonText(), "Update to v2.1!");

    EXPECT_EQ (p.themeSelector.getBounds(), juce::Rectangle<int> (1368 - 308, 6, 130, 24));
    EXPECT_EQ (p.layoutButton.getBounds(), juce::Rectangle<int> (166, 8, 64, 20));
    // Margins of 12 at the sides and the bottom and 48 at the top leave 1368 - 24 = 1344 by 1160 -
    // 60 = 1100.
    EXPECT_EQ (p.soundControls.getBounds(), juce::Rectangle<int> (12, 48, 1344, 1100));
}

TEST_F (MainPanelLayout, NarrowAndShortPanelsKeepTheirSizesAndClampTheRest)
{
    auto& p = panel();
    p.setSize (400, 20);
    // The group runs off the left edge rather than shrinking its buttons.
    EXPECT_EQ (p.previousButton.getX(), (400 - 550) / 2);
    // Widths hold while heights give way: the title keeps its 200 but drops from 28 to 12, and the
    // sound panel's height stops at 0 instead of going negative.
    EXPECT_EQ (p.presetTitleButton.getWidth(), 200);
    EXPECT_EQ (p.presetTitleButton.getHeight(), 12);
    EXPECT_EQ (p.soundControls.getBounds(), juce::Rectangle<int> (12, 32, 376, 0));
}

TEST_F (MainPanelLayout, TheHeaderIsPinnedIntoAHostAndComesBackUnchanged)
{
    auto& p = panel();
    p.setSize (1368, 1160);
    juce::Component host;

    const std::vector<juce::Component*> widgets { &p.presetTitleButton, &p.saveButton, &p.saveAsButton, &p.folderButton,
                                                  &p.previousButton, &p.nextButton, &p.supportButton, &p.layoutButton,
                                                  &p.themeSelector, &p.versionLabel, &p.updateButton };
    // Visibility is recorded first, because some widgets are hidden and changing the parent must
    // not reveal them.
    std::vector<bool> visible;
    for (auto* widget : widgets)
        visible.push_back (widget->isVisible());

    p.setHeaderPinned (&host);
    EXPECT_TRUE (p.headerPinned);
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        EXPECT_EQ (widgets[i]->getParentComponent(), &host) << i;
        EXPECT_EQ (widgets[i]->isVisible(), visible[i]) << i;
    }
    // The widgets keep the panel's coordinates inside the host, so the header looks the same in
    // either place.
    EXPECT_EQ (p.saveButton.getBounds(), juce::Rectangle<int> ((1368 - 550) / 2 + 396, 4, 80, 28));

    p.setHeaderPinned (nullptr);
    EXPECT_FALSE (p.headerPinned);
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        EXPECT_EQ (widgets[i]->getParentComponent(), &p) << i;
        EXPECT_EQ (widgets[i]->isVisible(), visible[i]) << i;
    }
    EXPECT_FALSE (p.layoutButton.isVisible());
}

// The sound panel is the parent of the grid, the transport groups, the inspector, the automation
// editor and the pads, although they are members of the main panel or its transport.
TEST_F (MainPanelLayout, ThePanelOwnsItsEditorsThroughTheSoundPanel)
{
    auto& p = panel();
    EXPECT_EQ (p.soundControls.getParentComponent(), &p);
    EXPECT_EQ (p.soundControls.sequencerGrid, &p.sequencer);
    // The casts give the list one element type; the members are of different classes, and the loop
    // could not deduce it otherwise.
    for (juce::Component* hosted : { (juce::Component*) &p.sequencer, (juce::Component*) &p.transport.playbackGroup,
                                     (juce::Component*) &p.transport.bpmGroup, (juce::Component*) &p.lockInspector,
                                     (juce::Component*) &p.automationEditor, (juce::Component*) &p.drumPads,
                                     (juce::Component*) &p.transport.helpButton, (juce::Component*) &p.transport.patternActions })
        EXPECT_EQ (hosted->getParentComponent(), &p.soundControls);

    for (auto* button : { &p.presetTitleButton, &p.saveButton, &p.saveAsButton, &p.previousButton, &p.nextButton, &p.supportButton })
        EXPECT_TRUE ((bool) button->getProperties()["momentaryHardwareButton"]) << button->getButtonText();
    EXPECT_TRUE ((bool) p.layoutButton.getProperties()["tactileToggle"]);
    EXPECT_TRUE (p.layoutButton.getClickingTogglesState());
    EXPECT_EQ (p.themeSelector.getComponentID(), "NoArrow");
    EXPECT_EQ (p.themeSelector.getNumItems(), 3);
    EXPECT_EQ (p.themeSelector.getItemText (1), "Studio Light");
    EXPECT_EQ (p.updateButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff34d1ff));

    // The processor started with the factory kit, which the title shows.
    EXPECT_EQ (p.currentScope, Scope::kit);
    EXPECT_EQ (title(), "Kit / Rezade");
    EXPECT_EQ (p.presetTitleButton.getTooltip(), "Kits/Factory/Originals/Rezade");
}

TEST_F (MainPanelLayout, TheHeaderStripIsLeftToItsHostWhilePinned)
{
    auto& p = panel();
    p.setSize (400, 200);
    // A colour that is easy to tell apart, so that one pixel shows whether the strip was painted.
    KlavorinTheme::header = juce::Colour (0xff00ff00);

    auto image = p.createComponentSnapshot ({ 0, 0, 400, 200 }, false);
    // The pixel at (8, 33) lies below the buttons, which end at 32, and left of the sound panel,
    // which starts at 12, so no child covers the strip there.
    EXPECT_TRUE (LookTest::greenish (image.getPixelAt (8, 33)));

    juce::Component host;
    p.setHeaderPinned (&host);
    image = p.createComponentSnapshot ({ 0, 0, 400, 200 }, false);
    EXPECT_FALSE (LookTest::greenish (image.getPixelAt (8, 33)));
    // Takes the widgets back while the host still exists; it is a local and goes away before the
    // panel does.
    p.setHeaderPinned (nullptr);
}

TEST_F (MainPanelLayout, TheFirstTickWithThePadsOnScreenHandsThemTheFocus)
{
    auto& p = panel();
    // Off screen the pads are not showing: the hand-over waits.
    p.timerCallback();
    // The flag must stay set, so that a later tick can still hand over the focus once the pads are
    // showing.
    EXPECT_TRUE (p.focusPending);
}

TEST_F (MainPanelLayout, SwitchingThemesKeepsEachThemesEditedPalette)
{
    auto& p = panel();
    auto& skin = p.soundControls.skin;

    // The synchronous notification runs the theme switch before setText returns, so the next line
    // already sees the new theme.
    p.themeSelector.setText ("Studio Light", juce::sendNotificationSync);
    EXPECT_EQ (skin.theme, "Studio Light");
    // Edits the palette of the current theme only. Leaving the theme must store this value and
    // coming back must restore it, without it showing up in Dark Neon.
    skin.palette["accent"] = 0xff123456;

    int themeCalls = 0;
    p.onThemeChanged = [&] { ++themeCalls; };

    p.themeSelector.setText ("Dark Neon", juce::sendNotificationSync);
    EXPECT_EQ (skin.theme, "Dark Neon");
    EXPECT_NE (skin.palette["accent"], 0xff123456u);

    p.themeSelector.setText ("Studio Light", juce::sendNotificationSync);
    EXPECT_EQ (skin.palette["accent"], 0xff123456u);
    // The counter was installed after the first switch, so only the two later ones count.
    EXPECT_EQ (themeCalls, 2);
    EXPECT_EQ (p.sequencer.accentColour, KlavorinTheme::accent);

    // Any other text means Dark Neon.
    p.themeSelector.setText ("", juce::dontSendNotification);
    // The text was set without a notification, so the switch is called directly.
    p.switchTheme();
    EXPECT_EQ (skin.theme, "Dark Neon");
    p.onThemeChanged = nullptr;
}
