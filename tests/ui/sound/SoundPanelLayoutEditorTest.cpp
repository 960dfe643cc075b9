/*
 * Drives the panel's layout editor with made-up mouse events and checks the frames, controls and
 * skin entries that result. The fixture empties the skin, lays the panel out, turns editing on and
 * builds the overlays, so the pixel numbers below refer to the natural layout. A gesture is
 * pressOn(), then dragTo(), then release(): the press picks a control through its overlay or a
 * frame through the panel itself, the drag moves or resizes it, and the release ends the gesture.
 * Points are given in panel coordinates throughout.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "ui/sound/ResonatorGrid.h"

#include <set>

namespace
{
using SoundPanelTest::Fixture;
using Rect = juce::Rectangle<int>;
using Point = juce::Point<int>;

class SoundPanelLayoutEditor : public Fixture
{
protected:
    SoundPanelLayoutEditor()
    {
        makePanel();
        panel->skin.positions.clear();
        panel->skin.spans.clear();
        // The layout has to run on the emptied skin before the overlays are built, because they
        // lie exactly over the controls.
        panel->resized();
        panel->layoutEditMode = true;
        panel->updateLayoutOverlays();
    }

    // Searches the map from overlay to control backwards. It returns null for a control without an
    // overlay, and the tests dereference the result directly, so they should pass editable
    // controls.
    SoundControlsComponent::LayoutHitOverlay* overlayOf (juce::Component* control) const
    {
        for (const auto& [overlay, target] : panel->overlayTargets)
            if (target == control)
                return dynamic_cast<SoundControlsComponent::LayoutHitOverlay*> (overlay);
        return nullptr;
    }

    // A press that arrives through a component, then drags and releases given in panel coordinates.
    void pressOn (juce::Component& component, Point panelPoint, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // A real event carries coordinates local to the component it hit. For a knob at (367, 88),
        // panel point (387, 108) arrives through its overlay as (20, 20), and the panel has to
        // convert it back.
        const auto local = component.getLocalPoint (panel.get(), panelPoint).toFloat();
        panel->mouseDown (SoundPanelTest::mouseAt (component, local, mods));
    }

    void dragTo (Point panelPoint) { panel->mouseDrag (SoundPanelTest::mouseAt (*panel, panelPoint.toFloat())); }
    void release (Point panelPoint) { panel->mouseUp (SoundPanelTest::mouseAt (*panel, panelPoint.toFloat())); }

    Rect frame (const juce::String& key) const { return panel->editableFrames.at (key); }
};

TEST_F (SoundPanelLayoutEditor, EveryEditableControlGetsAnOverlayOnTop)
{
    panel->updateCymbalControlsVisibility();
    panel->resized();

    EXPECT_EQ (panel->layoutOverlays.size(), panel->controlBaseBounds.size());
    for (const auto& [control, base] : panel->controlBaseBounds)
    {
        auto* overlay = overlayOf (control);
        ASSERT_NE (overlay, nullptr);
        EXPECT_EQ (overlay->getBounds(), control->getBounds());
        EXPECT_EQ (overlay->isVisible(), control->isVisible());
        // A higher child index means drawn later and hit first, so the overlay gets the press
        // instead of the control beneath it.
        EXPECT_GT (panel->getIndexOfChildComponent (overlay), panel->getIndexOfChildComponent (control));
    }
    // The loop compares visibility pairwise; this pins down one control that really is hidden.
    EXPECT_FALSE (overlayOf (panel->cymbalWashSlider.get())->isVisible());

    // Later passes reuse the overlays.
    const auto count = panel->layoutOverlays.size();
    panel->resized();
    EXPECT_EQ (panel->layoutOverlays.size(), count);

    // Outside the editor nothing is made.
    SoundControlsComponent other (processor);
    // The size change alone runs a layout, so this shows that laying out does not create overlays
    // while editing is off.
    other.setSize (1200, 900);
    EXPECT_TRUE (other.layoutOverlays.empty());
}

TEST_F (SoundPanelLayoutEditor, ADraggedKnobLandsOnTheGridAndIsFreeFromThen)
{
    auto* knob = panel->oscDecaySlider.get();
    const auto start = knob->getBounds();
    // The y is one less than the control's base of 89. The osc frame starts at 62 and is 110 high,
    // so with a 6 px inset its inner bottom is 166, and the 78 px high knob has to start at 88.
    EXPECT_EQ (start.getPosition(), Point (367, 88));

    // 20 px in from the top left is well away from the corner square, so this press moves the knob
    // and does not resize it.
    pressOn (*overlayOf (knob), start.getPosition() + Point (20, 20));
    EXPECT_EQ (panel->draggedControl, knob);
    EXPECT_EQ (panel->selectedLayoutControl, knob);
    EXPECT_FALSE (panel->controlDragResizing);
    EXPECT_EQ (panel->draggedControlFrame, "osc");

    // 367 + 3 = 370 goes to the nearest multiple of 8, which is 368. Vertically the grid starts at
    // 32, and 88 - 32 = 56 is already on it.
    dragTo (start.getPosition() + Point (23, 20));
    EXPECT_TRUE (panel->skin.hasPosition ("control-free/osc-decay"));
    EXPECT_EQ (knob->getPosition(), Point (368, 88));
    EXPECT_EQ (knob->getX() % 8, 0);
    EXPECT_EQ ((knob->getY() - 32) % 8, 0);
    release (start.getPosition() + Point (23, 20));
    EXPECT_EQ (panel->draggedControl, nullptr);

    // Already on the grid: a 3 px drag leaves it there.
    pressOn (*overlayOf (knob), knob->getPosition() + Point (20, 20));
    // 368 + 3 = 371 rounds back to 368, and 88 + 2 = 90 lies 58 below the grid's start, which
    // rounds to 56 and gives 88 again.
    dragTo (knob->getPosition() + Point (23, 22));
    EXPECT_EQ (knob->getPosition(), Point (368, 88));
    release ({});

    // Free, it may now leave its group.
    pressOn (*overlayOf (knob), knob->getPosition() + Point (20, 20));
    dragTo (knob->getPosition() + Point (20 + 800, 20));
    // 368 + 800 is a multiple of 8, so the snap changes nothing. The osc group ends at 214 + 442 =
    // 656, which would have stopped a knob that was not free.
    EXPECT_EQ (knob->getX(), 1168);
}

TEST_F (SoundPanelLayoutEditor, ABankControlMovesInAllThreeBanks)
{
    auto* shift = panel->bankShiftSliders[0].get();
    // The banks lie at different places, so the sliders are compared by their position within
    // their own bank's frame.
    const auto relative = [this] (size_t bank)
    {
        const auto key = "resonator " + juce::String ((int) bank + 1);
        return panel->bankShiftSliders[bank]->getPosition() - frame (key).getPosition();
    };
    const auto before = relative (0);

    pressOn (*overlayOf (shift), shift->getPosition() + Point (30, 10));
    dragTo (shift->getPosition() + Point (30 + 24, 10 + 16));

    EXPECT_NE (relative (0), before);
    EXPECT_EQ (relative (1), relative (0));
    EXPECT_EQ (relative (2), relative (0));
    // Unlike the knob above, a bank control is not marked free by a drag. Its position is stored
    // for the other banks as well, here seen under the third bank's key.
    EXPECT_FALSE (panel->skin.hasPosition ("control-free/resonator-1-shift"));
    EXPECT_TRUE (panel->skin.hasPosition ("control/resonator-3-shift"));
}

TEST_F (SoundPanelLayoutEditor, ResizingABankControlSizesAllThree)
{
    auto* level = panel->bankLevelSliders[1].get();
    // 2 px inside the bottom right corner falls in the overlay's resize square.
    const auto corner = level->getBounds().getBottomRight() - Point (2, 2);
    pressOn (*overlayOf (level), corner);
    EXPECT_TRUE (panel->controlDragResizing);

    dragTo (corner + Point (24, 12));
    const auto& first = panel->skin.spans.at ("control-size/resonator-1-level");
    for (const char* key : { "control-size/resonator-2-level", "control-size/resonator-3-level" })
    {
        EXPECT_EQ (panel->skin.spans.at (key).width, first.width) << key;
        EXPECT_EQ (panel->skin.spans.at (key).height, first.height) << key;
    }
    // The drag was on the second bank's slider, so the first and third can only have changed
    // through the shared sizes in the skin.
    EXPECT_EQ (panel->bankLevelSliders[0]->getWidth(), first.width);
    EXPECT_EQ (panel->bankLevelSliders[2]->getHeight(), first.height);
}

TEST_F (SoundPanelLayoutEditor, ResizingASectionFirstKeepsItsBasis)
{
    // The velocity frame is (24, 56, 164, 341); its corner square lies just inside it.
    pressOn (*panel, { 184, 393 });
    EXPECT_EQ (panel->layoutDragKey, "velocity");
    EXPECT_TRUE (panel->layoutDragResizing);

    dragTo ({ 224, 433 });
    // The first resize records the size from before it. Groups are kept inside this basis and not
    // inside the frame, so a section can grow or shrink without pushing its contents about.
    const auto& basis = panel->skin.spans.at ("velocity/layout-basis");
    EXPECT_EQ (basis.width, 164);
    EXPECT_EQ (basis.height, 341);
    // The pointer moved 40 px each way: 164 + 40 = 204 is 25.5 steps of 8 and rounds up to 208,
    // and 341 + 40 = 381 goes to 384.
    EXPECT_EQ (frame ("velocity"), Rect (24, 56, 208, 384));

    dragTo ({ 264, 473 });
    // A second, larger drag must not replace the basis with the size reached in between.
    EXPECT_EQ (panel->skin.spans.at ("velocity/layout-basis").width, 164);

    release ({ 264, 473 });
    EXPECT_TRUE (panel->layoutDragKey.isEmpty());
    EXPECT_EQ (panel->skin.spans.at ("velocity").width, frame ("velocity").getWidth());
}

TEST_F (SoundPanelLayoutEditor, ATopLevelSectionStopsAtTheLeftAndTopEdges)
{
    // 5 px above the frame's top edge at 56, on the section's tab, so this is a move.
    pressOn (*panel, { 44, 51 });
    EXPECT_EQ (panel->layoutDragKey, "velocity");
    EXPECT_FALSE (panel->layoutDragResizing);

    // 100 px up and left would put the frame at (-76, -44); it stops at (8, 40), and the release
    // stores that corner.
    dragTo ({ -56, -49 });
    EXPECT_EQ (frame ("velocity").getPosition(), Point (8, 40));
    release ({ -56, -49 });
    EXPECT_EQ (panel->skin.positions.at ("velocity").x, 8);
    EXPECT_EQ (panel->skin.positions.at ("velocity").y, 40);
}

TEST_F (SoundPanelLayoutEditor, AGroupIsKeptInsideItsSectionUnlessTheSectionLetsItGo)
{
    // The clapper's tab.
    const auto clapper = frame ("clapper");
    pressOn (*panel, clapper.getPosition() + Point (60, -3));
    ASSERT_EQ (panel->layoutDragKey, "clapper");
    dragTo (clapper.getPosition() + Point (2060, -3));
    // The inner right edge of the synthesis section: left 208, inset 6, width 970 less 6 px on
    // both sides, which is 1172. The drag asked for 2000 px.
    EXPECT_EQ (frame ("clapper").getRight(), 208 + 6 + 970 - 12);
    EXPECT_FALSE (panel->skin.hasPosition ("clapper/free"));
    release ({});

    // Groups of the finish section become free and go where they are dropped.
    const auto eq = frame ("eq");
    pressOn (*panel, eq.getPosition() + Point (60, -3));
    ASSERT_EQ (panel->layoutDragKey, "eq");
    dragTo (eq.getPosition() + Point (60 + 1600, -3));
    EXPECT_TRUE (panel->skin.hasPosition ("eq/free"));
    // 1600 is 200 grid steps, so snapping leaves the distance as it was dragged.
    EXPECT_EQ (frame ("eq").getX(), eq.getX() + 1600);
}

TEST_F (SoundPanelLayoutEditor, AltClicksCycleThroughStackedOverlays)
{
    // Stack the three header keys on the paste key.
    panel->skin.positions["control/sound-copy"] = { 54, 0 };
    panel->skin.positions["control/sound-evolve"] = { 108, 0 };
    panel->resized();
    ASSERT_EQ (panel->copyButton.getBounds(), panel->pasteButton.getBounds());
    ASSERT_EQ (panel->evolveButton.getBounds(), panel->pasteButton.getBounds());

    const Point inside = panel->pasteButton.getBounds().getCentre();
    juce::Component* top = nullptr;
    // Children are listed from back to front, so the last match is the overlay a real click would
    // hit.
    for (auto* child : panel->getChildren())
        if (dynamic_cast<SoundControlsComponent::LayoutHitOverlay*> (child) != nullptr && child->isVisible() && child->getBounds().contains (inside))
            top = child;
    ASSERT_NE (top, nullptr);

    std::set<juce::Component*> picked;
    for (int click = 0; click < 3; ++click)
    {
        // Each press goes through the overlay picked by the click before, which has been raised to
        // the top. Three clicks must yield three different controls, as the set would swallow a
        // repeat.
        pressOn (*top, inside, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
        picked.insert (panel->selectedLayoutControl);
        top = overlayOf (panel->selectedLayoutControl);
        EXPECT_EQ (panel->getChildComponent (panel->getNumChildComponents() - 1), top);
        // An Alt click selects but must not start a drag.
        EXPECT_EQ (panel->draggedControl, nullptr);
    }
    EXPECT_EQ (picked, (std::set<juce::Component*> { &panel->copyButton, &panel->pasteButton, &panel->evolveButton }));
}

TEST_F (SoundPanelLayoutEditor, ACornerSquareWinsOverATab)
{
    // Put the dispersion section's tab over the synthesis frame's corner square.
    panel->skin.positions["dispersion"] = { 1100, 262 };
    panel->resized();
    // The synthesis frame ends at (1178, 268), so the press is at (1174, 264). That point also
    // lies on the dispersion tab, which starts at x 1100.
    const auto corner = frame ("synthesis").getBottomRight() - Point (4, 4);
    // 262 is not on the 8 px grid: a stored top-level position is used as it stands, and this
    // guards the overlap the test relies on.
    ASSERT_EQ (frame ("dispersion").getPosition(), Point (1100, 262));
    pressOn (*panel, corner);
    EXPECT_EQ (panel->layoutDragKey, "synthesis");
    EXPECT_TRUE (panel->layoutDragResizing);
}

TEST_F (SoundPanelLayoutEditor, TheOverlayHidesWhileThePaletteIsActive)
{
    // Paints the editor's overlay into a transparent image and samples one pixel where the banner
    // lies; alpha 0 means that nothing was drawn there.
    const auto bannerAlpha = [this]
    {
        juce::Image image (juce::Image::ARGB, 1200, 900, true);
        {
            // The Graphics object ends with this block, before the pixel is read, because a
            // drawing context may not have finished its work until it is destroyed.
            juce::Graphics g (image);
            panel->paintOverChildren (g);
        }
        return image.getPixelAt (1200 - 280, 42).getAlpha();
    };

    EXPECT_GT (bannerAlpha(), 0);
    EXPECT_EQ (panel->paletteButtonBounds, Rect (1106, 68, 82, 26));

    panel->paletteWindowActive = true;
    EXPECT_EQ (bannerAlpha(), 0);

    // Lifting the palette flag leaves the editing mode as the one thing that hides the banner in
    // the last check.
    panel->paletteWindowActive = false;
    panel->layoutEditMode = false;
    EXPECT_EQ (bannerAlpha(), 0);
}

TEST_F (SoundPanelLayoutEditor, LegendPanelsKeepTheirStripWhenCommitted)
{
    juce::Component inspector;
    // The panel is asked for at y 400 with height 300. Its frame starts 8 px lower and is 8 px
    // shorter, which leaves room for the legend strip.
    panel->addWorkspacePanel ("lock inspector", inspector, { 400, 400, 320, 300 }, { 200, 80 });
    ASSERT_EQ (frame ("lock inspector"), Rect (400, 408, 320, 292));

    // Its tab lies on the stored frame's top edge, above the component.
    pressOn (*panel, { 460, 405 });
    ASSERT_EQ (panel->layoutDragKey, "lock inspector");
    dragTo ({ 460 + 16, 405 + 16 });
    // The skin stores the place including the strip, 400 + 16 = 416, while the component itself
    // sits 8 px below that at 424.
    EXPECT_EQ (panel->skin.positions.at ("lock inspector").x, 416);
    EXPECT_EQ (panel->skin.positions.at ("lock inspector").y, 416);
    EXPECT_EQ (inspector.getY(), 424);

    release ({ 476, 421 });
    // The release must store 416 again. Taking the component's own 424 would push the panel down
    // by the strip's height.
    EXPECT_EQ (panel->skin.positions.at ("lock inspector").y, 416);
}

TEST_F (SoundPanelLayoutEditor, AGridShrinksNoFurtherThanItsMinimumInAllBanks)
{
    auto* grid = panel->resonatorGrids[0].get();
    const auto corner = grid->getBounds().getBottomRight() - Point (3, 3);
    pressOn (*overlayOf (grid), corner);
    ASSERT_TRUE (panel->controlDragResizing);

    // Asks for far less than nothing in both directions; the size stops at 160 by 80 and is stored
    // for all three banks.
    dragTo (corner - Point (500, 500));
    for (const char* key : { "control-size/resonator-1-grid", "control-size/resonator-2-grid", "control-size/resonator-3-grid" })
    {
        EXPECT_EQ (panel->skin.spans.at (key).width, 160) << key;
        EXPECT_EQ (panel->skin.spans.at (key).height, 80) << key;
    }
    EXPECT_EQ (panel->resonatorGrids[2]->getWidth(), 160);
    EXPECT_EQ (panel->resonatorGrids[2]->getHeight(), 80);
}

TEST_F (SoundPanelLayoutEditor, NearAFrameEdgeOrCornerThePanelStillPicksTheFrame)
{
    // Above the velocity frame's top edge but right of its tab: a move.
    pressOn (*panel, { 150, 45 });
    EXPECT_EQ (panel->layoutDragKey, "velocity");
    EXPECT_FALSE (panel->layoutDragResizing);
    release ({ 150, 45 });

    // Just outside its corner: a resize.
    pressOn (*panel, { 200, 405 });
    EXPECT_EQ (panel->layoutDragKey, "velocity");
    EXPECT_TRUE (panel->layoutDragResizing);
    release ({ 200, 405 });

    // Far from everything: nothing.
    pressOn (*panel, { 600, 20 });
    EXPECT_TRUE (panel->layoutDragKey.isEmpty());
    EXPECT_EQ (panel->draggedControl, nullptr);
}

TEST_F (SoundPanelLayoutEditor, TheScopeOfAVerticalFinishKeepsItsOwnSize)
{
    // Builds the panel anew with its own skin, whose finish section is vertical. The editing mode
    // and the overlays belong to the panel, so they have to be set up again.
    makePanel();
    panel->resized();
    panel->layoutEditMode = true;
    panel->updateLayoutOverlays();
    ASSERT_TRUE (panel->finishVertical);
    // Removed first, so that the entry counted at the end comes from this drag.
    panel->skin.spans.erase ("scope/vertical");
    const auto scope = frame ("scope");
    // The skin may or may not hold a span for the horizontal scope. Either way it must be the same
    // after the drag.
    const auto hadHorizontalSpan = panel->skin.spans.count ("scope") > 0;
    const auto horizontal = hadHorizontalSpan ? panel->skin.spans.at ("scope").width : 0;

    pressOn (*panel, scope.getBottomRight() - Point (4, 4));
    ASSERT_EQ (panel->layoutDragKey, "scope");
    dragTo (scope.getBottomRight() + Point (12, 12));
    release (scope.getBottomRight() + Point (12, 12));

    ASSERT_EQ (panel->skin.spans.count ("scope/vertical"), 1u);
    EXPECT_EQ (panel->skin.spans.at ("scope/vertical").height, frame ("scope").getHeight());
    EXPECT_EQ (panel->skin.spans.count ("scope") > 0, hadHorizontalSpan);
    if (hadHorizontalSpan)
    {
        EXPECT_EQ (panel->skin.spans.at ("scope").width, horizontal);
    }
}

TEST_F (SoundPanelLayoutEditor, OutsideTheEditorDragsChangeNothing)
{
    panel->layoutEditMode = false;
    const auto before = panel->skin.positions.size();
    // The same point on the velocity tab that starts a move when editing is on.
    panel->mouseDown (SoundPanelTest::mouseAt (*panel, { 44.0f, 51.0f }));
    dragTo ({ 10, 10 });
    release ({ 10, 10 });
    EXPECT_EQ (panel->skin.positions.size(), before);
    EXPECT_EQ (frame ("velocity").getPosition(), Point (24, 56));
}
} // namespace
