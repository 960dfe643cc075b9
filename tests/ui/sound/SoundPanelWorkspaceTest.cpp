/*
 * Covers how the sound panel places the outside components it hosts, and two neighbours of that
 * layout: the locate ring and the control menu's lane command. Placement starts from a default
 * rectangle, is overridden by the skin's positions and spans, and takes effect in resized(), so
 * the tests change the skin first and call resized() before reading bounds. Components, skin and
 * panel are shared through the fixture, which starts each test with an empty skin.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "ui/look/KlavorinTheme.h"

#include <vector>

namespace
{
using SoundPanelTest::Fixture;
using Rect = juce::Rectangle<int>;

class SoundPanelWorkspace : public Fixture
{
protected:
    SoundPanelWorkspace()
    {
        // The skin can only be cleared once the panel exists, and the extra resized() drops
        // whatever placement the earlier entries had given.
        makePanel();
        panel->skin.positions.clear();
        panel->skin.spans.clear();
        panel->resized();
    }

    Rect frame (const juce::String& key) const { return panel->editableFrames.at (key); }

    // As members of the derived class these are destroyed before the panel held by the base
    // fixture, and a JUCE component leaves its parent when destroyed.
    juce::Component grid, playback, mode, inspector, automation, pads;
};

TEST_F (SoundPanelWorkspace, AddingAPanelMakesItAVisibleChildPlacedAtOnce)
{
    // A y of -1 means the bottom edge and a width of 0 the full width: in a panel of 1200 x 900, a
    // height of 100 puts the top at 900 - 100 = 800.
    panel->addWorkspacePanel ("pads", pads, { 0, -1, 0, 100 }, { 600, 64 });

    ASSERT_EQ (panel->workspacePanels.size(), 1u);
    EXPECT_EQ (panel->workspacePanels[0].component, &pads);
    EXPECT_EQ (pads.getParentComponent(), panel.get());
    EXPECT_TRUE (pads.isVisible());

    // Full width, on the bottom edge.
    EXPECT_EQ (pads.getBounds(), Rect (0, 800, 1200, 100));
    EXPECT_EQ (frame ("pads"), pads.getBounds());
    EXPECT_EQ (panel->frameMinimumSizes.at ("pads").width, 600);
    EXPECT_EQ (panel->frameMinimumSizes.at ("pads").height, 64);
    EXPECT_EQ (panel->frameParents.count ("pads"), 0u);

    // The skin's place and size win.
    panel->skin.positions["pads"] = { 16, 720 };
    panel->skin.spans["pads"] = { 640, 88 };
    panel->resized();
    EXPECT_EQ (pads.getBounds(), Rect (16, 720, 640, 88));
    // The default survives the override, so it is still there to return to.
    EXPECT_EQ (panel->defaultPositions.at ("pads").y, 800);
}

TEST_F (SoundPanelWorkspace, TheGridSitsBelowTheOlderCombinedBlock)
{
    panel->addAndMakeVisible (grid);
    panel->sequencerGrid = &grid;
    panel->resized();
    EXPECT_EQ (grid.getBounds(), Rect (200, 464, 1200, 416));
    EXPECT_EQ (panel->frameMinimumSizes.at ("sequencer grid").width, 640);

    panel->skin.positions["sequencer"] = { 16, 600 };
    panel->resized();
    // Without a place of its own the grid sits 104 pixels below the older block: 600 + 104 = 704,
    // just as the default 464 is 360 + 104.
    EXPECT_EQ (grid.getPosition(), juce::Point<int> (16, 704));

    // The grid's own key wins over the offset, so y is 640 and no longer 704.
    panel->skin.positions["sequencer grid"] = { 24, 640 };
    panel->skin.spans["sequencer grid"] = { 800, 320 };
    panel->resized();
    EXPECT_EQ (grid.getBounds(), Rect (24, 640, 800, 320));
}

TEST_F (SoundPanelWorkspace, TransportGroupsMoveTogetherWithTheTransportOrigin)
{
    panel->addAndMakeVisible (grid);
    panel->sequencerGrid = &grid;
    panel->addWorkspacePanel ("sequencer playback", playback, { 0, 0, 214, 50 }, { 214, 28 });
    panel->addWorkspacePanel ("sequencer mode", mode, { 216, 0, 144, 50 }, { 144, 28 });

    // Without a transport key the origin is the older block's position.
    EXPECT_EQ (playback.getPosition(), juce::Point<int> (200, 360));
    // Each group's default rectangle is an offset from the shared origin: 200 + 216 = 416 here,
    // and 40 + 216 = 256 once the origin moves to x 40.
    EXPECT_EQ (mode.getPosition(), juce::Point<int> (416, 360));

    panel->skin.positions["sequencer transport"] = { 40, 48 };
    panel->resized();
    EXPECT_EQ (playback.getPosition(), juce::Point<int> (40, 48));
    EXPECT_EQ (mode.getPosition(), juce::Point<int> (256, 48));

    // Without a grid the origin is the panel's corner.
    panel->sequencerGrid = nullptr;
    // The stored transport key goes as well, so that no explicit origin is left.
    panel->skin.positions.erase ("sequencer transport");
    panel->resized();
    EXPECT_EQ (playback.getPosition(), juce::Point<int> (0, 0));
}

TEST_F (SoundPanelWorkspace, LegendPanelsStartBelowTheirStoredFrame)
{
    panel->addWorkspacePanel ("lock inspector", inspector, { 1220, 360, 320, 300 }, { 200, 80 });
    // The legend takes 8 pixels off the top while the bottom edge stays put: y is 360 + 8 and the
    // height 300 - 8.
    EXPECT_EQ (inspector.getBounds(), Rect (1220, 368, 320, 292));

    // The inset is at most 8 and always leaves one pixel of height. A height of 5 gives an inset
    // of 4, so y is 404 and 1 pixel shows; from 9 upwards the full 8 applies.
    const struct { int height; int y; int shown; } cases[] = { { 1, 400, 1 }, { 5, 404, 1 }, { 9, 408, 1 }, { 300, 408, 292 } };
    for (const auto& c : cases)
    {
        panel->skin.positions["lock inspector"] = { 100, 400 };
        panel->skin.spans["lock inspector"] = { 320, c.height };
        panel->resized();
        EXPECT_EQ (inspector.getY(), c.y) << c.height;
        EXPECT_EQ (inspector.getHeight(), c.shown) << c.height;
    }
}

TEST_F (SoundPanelWorkspace, AComponentTakenElsewhereKeepsItsBounds)
{
    panel->addWorkspacePanel ("automation", automation, { 360, 380, 720, 400 }, { 360, 240 });
    juce::Component elsewhere;
    // Adding it to another parent takes it away from the panel, which must then leave its bounds
    // alone.
    elsewhere.addChildComponent (automation);
    automation.setBounds (1, 2, 3, 4);

    panel->resized();
    EXPECT_EQ (automation.getBounds(), Rect (1, 2, 3, 4));
    // The editable frame is still kept up to date, legend inset included: 380 + 8 and 400 - 8.
    EXPECT_EQ (frame ("automation"), Rect (360, 388, 720, 392));
}

TEST_F (SoundPanelWorkspace, LegendsAreDrawnOnTheLockAndAutomationPanels)
{
    panel->addWorkspacePanel ("automation", automation, { 360, 380, 720, 400 }, { 360, 240 });

    juce::Image image (juce::Image::ARGB, 1200, 900, true);
    {
        juce::Graphics g (image);
        // Called directly, so the image holds only what is drawn over the children and any alpha
        // above 0 comes from there.
        panel->paintOverChildren (g);
    }

    // Something is drawn in the legend strip, nothing far below it.
    bool drawnOnTheEdge = false;
    for (int x = 360; x < 1080 && ! drawnOnTheEdge; ++x)
        for (int y = 380; y < 396; ++y)
            drawnOnTheEdge = drawnOnTheEdge || image.getPixelAt (x, y).getAlpha() > 0;
    EXPECT_TRUE (drawnOnTheEdge);
    EXPECT_EQ (image.getPixelAt (700, 600).getAlpha(), 0);
}

//==============================================================================
TEST (LocateOverlay, PaintsARingOfThePulsesStrength)
{
    // Returns the highest alpha found in the overlay together with the image, so one call serves
    // both the strength and the position checks. An empty area leaves the ring unrestricted.
    const auto ringAlpha = [] (float pulse, Rect area)
    {
        SoundControlsComponent::LocateOverlay overlay;
        overlay.setSize (60, 60);
        overlay.pulse = pulse;
        overlay.highlightBounds = area;
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        {
            juce::Graphics g (image);
            overlay.paint (g);
        }
        int strongest = 0;
        for (int x = 0; x < 60; ++x)
            for (int y = 0; y < 60; ++y)
                strongest = std::max (strongest, (int) image.getPixelAt (x, y).getAlpha());
        return std::make_pair (strongest, image);
    };

    EXPECT_EQ (ringAlpha (0.0f, {}).first, 0);
    EXPECT_GT (ringAlpha (1.0f, {}).first, ringAlpha (0.3f, {}).first);

    // With a highlight area only that part is outlined.
    const auto [alpha, image] = ringAlpha (1.0f, { 10, 10, 26, 26 });
    EXPECT_GT (alpha, 0);
    // The area covers pixels 10 to 35 both ways, so (11, 20) lies on its left edge and (50, 50)
    // well outside.
    EXPECT_GT (image.getPixelAt (11, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), 0);
}

TEST_F (SoundPanelWorkspace, TheMenuAddsALaneOnlyForItsItemAndALivePanel)
{
    std::vector<std::pair<int, juce::String>> added;
    panel->onAddAutomationLane = [&added] (int sound, const juce::String& id) { added.emplace_back (sound, id); };

    // The menu answers later, when the panel may be gone; a SafePointer turns null once its
    // component is deleted.
    juce::Component::SafePointer<SoundControlsComponent> safe (panel.get());
    // Item 0 is what JUCE reports for a dismissed menu; item 1 adds the lane.
    SoundControlsComponent::controlMenuChosen (safe, 0, 3, "filterCutoff");
    EXPECT_TRUE (added.empty());
    SoundControlsComponent::controlMenuChosen (safe, 1, 3, "filterCutoff");
    ASSERT_EQ (added.size(), 1u);
    EXPECT_EQ (added[0], std::make_pair (3, juce::String ("filterCutoff")));

    // With the panel deleted, the same item that added a lane before must do nothing, so the count
    // stays at 1.
    panel.reset();
    SoundControlsComponent::controlMenuChosen (safe, 1, 3, "filterCutoff");
    EXPECT_EQ (added.size(), 1u);
}
} // namespace
