/*
 * Tests how the sound panel reacts when the main panel switches its modes. Leaving the layout
 * editor turns the frames on screen into skin positions and spans; the layout button swaps
 * overlays in and out and blocks clicks on the hosted panels; the automation editor's locate
 * callback puts a highlight on a control. The baking tests seed frames with frame(), call
 * leaveLayoutEditing() and then read the skin.
 */
#include "tests/ui/editor/MainPanelTestSupport.h"

#include "ui/sound/ResonatorGrid.h"

using namespace MainPanelTest;

namespace
{
// True if the component or its children can receive clicks. The call fills both flags, and a panel
// counts as blocked when both are false.
bool takesClicks (const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks (self, children);
    return self || children;
}

class SoundPanelSwitches : public PanelFixture
{
protected:
    SoundControlsComponent& sound() { return panel().soundControls; }

    // A frame the layout editor left at these bounds, with its natural position.
    void frame (const juce::String& key, juce::Rectangle<int> bounds, juce::String parent = {}, juce::Point<int> natural = {})
    {
        sound().editableFrames[key] = bounds;
        // Offsets of framed groups are measured from this position. An empty parent removes the
        // recorded one below, which makes the frame top level.
        sound().defaultPositions[key] = { natural.x, natural.y };
        if (parent.isNotEmpty())
            sound().frameParents[key] = parent;
        else
            sound().frameParents.erase (key);
    }

    void leaveLayoutEditing()
    {
        // setLayoutEditing (false) writes frames to the skin only while the flag is on, so the
        // flag is raised by hand first.
        sound().layoutEditMode = true;
        sound().setLayoutEditing (false);
    }
};
} // namespace

TEST_F (SoundPanelSwitches, LeavingTheLayoutEditorSnapsTopLevelFramesToTheGrid)
{
    auto& skin = sound().skin;
    // Positions go to steps of 8 px with halves away from zero: 12 / 8 = 1.5 gives 16, -12 gives
    // -16, and 11 / 8 = 1.375 gives 8.
    for (const auto& c : { std::pair<int, int> { 13, 16 }, { 12, 16 }, { 11, 8 }, { -12, -16 } })
    {
        sound().editableFrames.clear();
        frame ("osc", { c.first, 40, 0, 30 });
        leaveLayoutEditing();
        EXPECT_EQ (skin.positions["osc"].x, c.second) << c.first;
        EXPECT_EQ (skin.positions["osc"].y, 40);
        EXPECT_EQ (skin.spans["osc"].width, 1); // a frame of width 0 keeps a span of 1
        EXPECT_EQ (skin.spans["osc"].height, 30);
    }
}

TEST_F (SoundPanelSwitches, HostedPanelsTakeTheirLegendStripIntoTheirFrame)
{
    auto& skin = sound().skin;
    sound().editableFrames.clear();
    frame ("lock inspector", { 1220, 400, 320, 300 });
    leaveLayoutEditing();
    // The 8 px legend strip lies above the component, so the stored frame starts at 400 - 8 = 392
    // and is 300 + 8 = 308 high.
    EXPECT_EQ (skin.spans["lock inspector"].height, 308);
    EXPECT_EQ (skin.positions["lock inspector"].y, 392);
}

TEST_F (SoundPanelSwitches, FramesInsideASectionStoreTheirOffsetFromTheNaturalPlace)
{
    auto& skin = sound().skin;
    sound().editableFrames.clear();
    frame ("finish", { 0, 0, 300, 200 });
    frame ("scope", { 50, 60, 120, 90 }, "finish", { 40, 45 });
    // This frame has no natural position to measure from, so it must be passed over without
    // storing a span.
    sound().editableFrames["no default"] = { 1, 1, 10, 10 };
    skin.spans.erase ("no default");
    leaveLayoutEditing();
    EXPECT_EQ (skin.spans["scope"].width, 120);
    // The offset is the frame's position less its natural one: 50 - 40 = 10 and 60 - 45 = 15.
    EXPECT_EQ (skin.positions["scope/offset"].x, 10);
    EXPECT_EQ (skin.positions["scope/offset"].y, 15);
    EXPECT_EQ (skin.spans.count ("no default"), 0u);

    // A finish section taller than wide sends the scope to its vertical keys.
    sound().editableFrames["finish"] = { 0, 0, 200, 300 };
    leaveLayoutEditing();
    EXPECT_EQ (skin.spans["scope/vertical"].height, 90);
    EXPECT_EQ (skin.positions["scope/vertical-offset"].x, 10);

    // Leaving while not editing bakes nothing.
    skin.spans.erase ("scope");
    // The span was erased just before, so it would reappear if this call wrote the frames.
    sound().layoutEditMode = false;
    sound().setLayoutEditing (false);
    EXPECT_EQ (skin.spans.count ("scope"), 0u);
}

TEST_F (SoundPanelSwitches, TheLayoutToggleSwitchesOverlaysAndHostedClicks)
{
    auto& p = panel();
    // The state is set silently and the handler called by hand, so it runs once for each switch.
    p.layoutButton.setToggleState (true, juce::dontSendNotification);
    p.layoutToggled();
    EXPECT_TRUE (sound().layoutEditMode);
    EXPECT_EQ (sound().layoutOverlays.size(), sound().controlBaseBounds.size());
    EXPECT_FALSE (takesClicks (p.lockInspector));
    EXPECT_FALSE (takesClicks (p.sequencer));
    EXPECT_FALSE (p.transport.patternActions.isVisible());

    p.layoutButton.setToggleState (false, juce::dontSendNotification);
    p.layoutToggled();
    EXPECT_FALSE (sound().layoutEditMode);
    EXPECT_TRUE (sound().layoutOverlays.empty());
    EXPECT_TRUE (takesClicks (p.lockInspector));
    EXPECT_TRUE (p.transport.patternActions.isVisible());
}

TEST_F (SoundPanelSwitches, LocatingHighlightsTheControlOrItsResonatorGrid)
{
    auto& p = panel();
    p.automationEditor.onLocate (2, "oscPitch");
    ASSERT_NE (sound().locateOverlay, nullptr);
    EXPECT_EQ (sound().locateOverlay->getComponentID(), "parameter-locate-highlight");
    EXPECT_EQ (sound().locateTarget.getComponent(), sound().oscPitchSlider.get());
    EXPECT_EQ (sound().locateOverlay->getParentComponent(), sound().oscPitchSlider.get());
    // The overlay is a child of the slider and lies over it, so it has to let clicks through for
    // the slider to stay usable.
    EXPECT_FALSE (takesClicks (*sound().locateOverlay));

    // Comb 6 lives in the second bank's grid when its sliders are hidden.
    sound().combFrequencySliders[5]->setVisible (false);
    // Parameter names count from 1 and the arrays from 0, so comb 6 is slider 5 and the second
    // grid is index 1. The highlight goes to the grid while locateSlider still names the comb's
    // own slider.
    sound().resonatorGrids[1]->setVisible (true);
    p.automationEditor.onLocate (2, "metalCombFrequency6");
    EXPECT_EQ (sound().locateTarget.getComponent(), sound().resonatorGrids[1].get());
    EXPECT_EQ (sound().locateSlider.getComponent(), sound().combFrequencySliders[5].get());

    // A hidden grid gets no highlight.
    sound().resonatorGrids[1]->setVisible (false);
    sound().locateTarget = nullptr;
    // The target was cleared just before, so the check sees what this call does and not the grid
    // left from the previous one.
    p.automationEditor.onLocate (2, "metalCombFrequency6");
    EXPECT_EQ (sound().locateTarget.getComponent(), nullptr);
}
