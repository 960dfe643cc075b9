/*
 * Checks the editor's compact view, where the window is shorter, the header and the pads move into
 * fixed strips, and the middle scrolls. The tests call the editor's handlers directly (the
 * button's onClick, timerCallback, handleWheelSnap), so neither a message loop nor real waiting is
 * needed. Positions come in two forms: workspace y counts from the top of the panel, while view
 * positions start 36 lower, under the header. Most sizes are worked out from the canvas, with
 * scale 1 meaning that the editor is as wide as the canvas.
 */
#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/look/LookTestSupport.h"

namespace
{
// The processor is a fixture member, so it outlives the editors that the tests create as locals on
// top of it.
struct CompactView : LookTest::ThemeGuard
{
    KlavorinV2AudioProcessor processor;

    // Makes a purely vertical wheel step. A negative deltaY scrolls down; smooth marks a trackpad,
    // and inertial marks the run-out after the fingers have left it.
    static juce::MouseWheelDetails wheel (float deltaY, bool smooth, bool inertial = false)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = smooth;
        details.isInertial = inertial;
        return details;
    }
};
} // namespace

TEST_F (CompactView, EnteringShortensTheWindowAndPinsHeaderAndPads)
{
    KlavorinV2AudioProcessorEditor editor (processor);
    const auto canvas = editor.canvasBounds();
    // The editor takes the canvas size, so the scale is 1 and the fixed sizes below can be
    // compared directly.
    editor.setBounds (0, 0, canvas.getWidth(), canvas.getHeight());
    auto& panel = editor.mainPanel;

    editor.compactButton.onClick();
    ASSERT_TRUE (editor.compactView);
    // The compact height is 62 percent of the canvas but at least 560; the floor takes over for a
    // canvas less than about 904 high. The margin under the pads is added on top, and its scale
    // factor is 1 here.
    const int expected = std::max (560, juce::roundToInt ((float) canvas.getHeight() * 0.62f))
                         + juce::roundToInt (17.0f * (float) canvas.getWidth() / (float) canvas.getWidth());
    EXPECT_EQ (editor.getHeight(), expected);
    EXPECT_EQ (editor.getWidth(), canvas.getWidth());
    // A ratio of 0 switches the constraint off, so the height can be changed without the width.
    EXPECT_EQ (editor.getConstrainer()->getFixedAspectRatio(), 0.0);
    EXPECT_EQ (editor.compactButton.getButtonText(), "Full");

    EXPECT_TRUE (panel.headerPinned);
    // The parts are moved to the strips, not copied, so their parent shows where they are. Leaving
    // the view has to move them back.
    EXPECT_EQ (panel.presetTitleButton.getParentComponent(), &editor.stickyHeader);
    EXPECT_EQ (panel.drumPads.getParentComponent(), &editor.stickyPads);
    for (auto* strip : std::initializer_list<juce::Component*> { &editor.stickyHeader, &editor.stickyPads,
                                                                 &editor.scrollUpButton, &editor.scrollDownButton })
        EXPECT_TRUE (strip->isVisible());
    EXPECT_EQ (editor.scrollUpButton.getTooltip(), "Scroll to sound design");
    EXPECT_EQ (editor.scrollDownButton.getTooltip(), "Scroll to the sequencer");

    // Strips: header 36 at scale 1, the pads strip above a 17-pixel margin.
    EXPECT_EQ (editor.stickyHeader.getBounds(), juce::Rectangle<int> (0, 0, canvas.getWidth(), 36));
    EXPECT_EQ (editor.compactViewport.getY(), 36);
    EXPECT_EQ (editor.stickyPads.getBottom(), editor.getHeight() - 17);
    // The button is 28 wide and keeps 16 from the right edge and 8 from the pads strip. The upper
    // one sits 32 higher, which leaves a gap of 4 between them.
    EXPECT_EQ (editor.scrollDownButton.getBounds(), juce::Rectangle<int> (canvas.getWidth() - 44, editor.stickyPads.getY() - 36, 28, 28));
    EXPECT_EQ (editor.scrollUpButton.getY(), editor.scrollDownButton.getY() - 32);

    // The content reaches from under the header to 11 units below the pads' frame.
    const auto& frames = panel.soundControls.editableFrames;
    // at() throws for a missing key, so the frame is asserted first.
    ASSERT_EQ (frames.count ("pads"), 1u);
    // The frame is measured inside the sound controls; adding their y gives a position in the
    // panel.
    const int bottom = frames.at ("pads").getBottom() + panel.soundControls.getY();
    // The 36 under the header are not part of the scrolled content. With a bottom of 700 on a
    // canvas tall enough, 711 - 36 gives 675.
    const int content = std::min (canvas.getHeight(), std::max (36, bottom + 11)) - 36;
    EXPECT_EQ (editor.compactContent.getHeight(), std::max (editor.compactViewport.getHeight(), content));
    // The panel is shifted up by the header's height, so the content begins where the pinned
    // header ends.
    EXPECT_EQ (panel.getTransform().getTranslationY(), -36.0f);

    // Leaving restores the size from before, even after a resize in between.
    editor.setSize (canvas.getWidth() - 100, 700);
    editor.compactButton.onClick();
    EXPECT_FALSE (editor.compactView);
    // Only the size is compared, since the origin may have moved with the resizing.
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), canvas);
    EXPECT_FALSE (panel.headerPinned);
    EXPECT_EQ (panel.presetTitleButton.getParentComponent(), &panel);
    EXPECT_EQ (panel.drumPads.getParentComponent(), &panel.soundControls);
    EXPECT_FALSE (editor.stickyPads.isVisible());
    EXPECT_FALSE (editor.scrollBar.isVisible());
    EXPECT_EQ (editor.compactButton.getButtonText(), "Compact");
    EXPECT_DOUBLE_EQ (editor.getConstrainer()->getFixedAspectRatio(), editor.canvasRatio());
}

TEST_F (CompactView, AShortWindowEntersAtTheSmallestCompactHeight)
{
    KlavorinV2AudioProcessorEditor editor (processor);
    const auto canvas = editor.canvasBounds();
    // 62 percent of 800 is 496, which is below the floor, so 560 is used. The margin of 17 grows
    // or shrinks with the width of 1600 against the canvas.
    editor.setBounds (0, 0, 1600, 800);
    editor.setCompactView (true);
    EXPECT_EQ (editor.getHeight(), 560 + juce::roundToInt (17.0f * 1600.0f / (float) canvas.getWidth()));
}

TEST_F (CompactView, LayoutEditingForbidsAndEndsTheCompactView)
{
    KlavorinV2AudioProcessorEditor editor (processor);
    editor.setCompactView (true);
    ASSERT_TRUE (editor.compactView);

    // The toggle sends no notification, so layoutToggled is called by hand in place of the click.
    editor.mainPanel.layoutButton.setToggleState (true, juce::dontSendNotification);
    editor.mainPanel.layoutToggled();
    EXPECT_FALSE (editor.compactView);
    // While layout editing is on, the request is refused and the editor stays in the full view.
    editor.setCompactView (true);
    EXPECT_FALSE (editor.compactView);

    // Layout editing is switched off again before the editor is destroyed.
    editor.mainPanel.layoutButton.setToggleState (false, juce::dontSendNotification);
    editor.mainPanel.layoutToggled();
}

TEST_F (CompactView, JumpsAreClampedAndAnimated)
{
    KlavorinV2AudioProcessorEditor editor (processor);
    const auto canvas = editor.canvasBounds();
    editor.setBounds (0, 0, canvas.getWidth(), canvas.getHeight()); // scale 1
    editor.setCompactView (true);
    // Make the content taller than the viewport, as a skin-placed panel would.
    editor.compactContent.setSize (editor.compactContent.getWidth(), editor.compactViewport.getViewHeight() + 400);
    // The content was resized from outside, so the scroll bar has to be told. The 400 extra pixels
    // are now the largest view position.
    editor.synchroniseScrollBar();
    EXPECT_TRUE (editor.scrollBar.isVisible());

    // Far beyond the end, so the target is cut to 400. The jump only starts here; the view moves
    // with the timer.
    editor.scrollToWorkspaceY (100000);
    EXPECT_TRUE (editor.isScrollAnimating());
    EXPECT_EQ (editor.scrollTargetY, 400);

    // The animation runs 300 ms; a step after that lands on the target and stops.
    editor.scrollStartMs -= 400.0;
    editor.timerCallback();
    EXPECT_EQ (editor.compactViewport.getViewPositionY(), 400);
    EXPECT_FALSE (editor.isScrollAnimating());

    // Any y up to 36 targets the top.
    editor.scrollToWorkspaceY (20);
    // The target is the workspace y less the header: 20 - 36 is negative and is cut to 0.
    EXPECT_EQ (editor.scrollTargetY, 0);

    // Dragging the scroll bar stops the animation.
    editor.scrollBarMoved (&editor.scrollBar, 120.0);
    EXPECT_FALSE (editor.isScrollAnimating());
    EXPECT_EQ (editor.compactViewport.getViewPositionY(), 120);

    // A jump to where the view is does nothing.
    editor.scrollToWorkspaceY (36 + 120);
    // 156 - 36 is 120, where the view already stands, so no animation is started.
    EXPECT_FALSE (editor.isScrollAnimating());

    // In the full view nothing scrolls.
    editor.setCompactView (false);
    editor.scrollToWorkspaceY (500);
    EXPECT_FALSE (editor.isScrollAnimating());
    EXPECT_FALSE (editor.scrollBar.isVisible());
}

TEST_F (CompactView, QuickWheelFlicksSnapAndTheRestOfTheGestureIsSwallowed)
{
    KlavorinV2AudioProcessorEditor editor (processor);
    // Made without modifier keys, because a held one would already keep the wheel from snapping.
    auto event = EditorTest::mouseAt (editor.compactViewport, { 10.0f, 10.0f }, {});

    EXPECT_FALSE (editor.handleWheelSnap (event, wheel (-0.04f, false))); // full view
    editor.setCompactView (true);

    // Notched: the third step of 0.04 snaps (0.12 >= 0.1), two only scroll.
    EXPECT_FALSE (editor.handleWheelSnap (event, wheel (-0.04f, false)));
    EXPECT_FALSE (editor.handleWheelSnap (event, wheel (-0.04f, false)));
    EXPECT_TRUE (editor.handleWheelSnap (event, wheel (-0.04f, false)));
    // Scrolling down, with a negative delta, is direction 1, towards the sequencer.
    EXPECT_EQ (editor.wheelSnapDirection, 1);

    // More of the same direction is swallowed, inertial events included.
    EXPECT_TRUE (editor.handleWheelSnap (event, wheel (-0.3f, true, true)));
    EXPECT_TRUE (editor.handleWheelSnap (event, wheel (-0.04f, false)));

    // The opposite direction starts afresh: two smooth deltas of 0.15 snap on the second.
    EXPECT_FALSE (editor.handleWheelSnap (event, wheel (0.15f, true)));
    EXPECT_TRUE (editor.handleWheelSnap (event, wheel (0.15f, true)));
    EXPECT_EQ (editor.wheelSnapDirection, -1);

    // Inertial events never start a snap; modified or sideways wheels are left alone.
    editor.wheelSnapDirection = 0;
    EXPECT_FALSE (editor.handleWheelSnap (event, wheel (-0.5f, true, true)));
    auto withCtrl = EditorTest::mouseAt (editor.compactViewport, { 10.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    // The delta is larger than the 0.3 that snapped above, so only the ctrl key can be what stops
    // it.
    EXPECT_FALSE (editor.handleWheelSnap (withCtrl, wheel (-0.5f, true)));
    auto sideways = wheel (-0.1f, true);
    // The sideways part, 0.5, outweighs the vertical 0.1, so the event counts as sideways.
    sideways.deltaX = 0.5f;
    EXPECT_FALSE (editor.handleWheelSnap (event, sideways));
}

TEST_F (CompactView, TheStripsPaintInTheThemesColours)
{
    KlavorinTheme::header = juce::Colour (0xff00ff00);
    // The strips can be built and painted without an editor, so nothing else can add to their
    // pixels.
    KlavorinV2AudioProcessorEditor::StickyHeader header;
    header.setSize (400, 36);
    auto image = header.createComponentSnapshot (header.getLocalBounds(), false);
    EXPECT_TRUE (LookTest::greenish (image.getPixelAt (300, 10)));

    // Both surface colours get the same blue, so the sample is blue however the frame mixes them.
    KlavorinTheme::surface = juce::Colour (0xff0000ff);
    KlavorinTheme::surfaceRaised = juce::Colour (0xff0000ff);
    KlavorinV2AudioProcessorEditor::StickyPads pads;
    pads.setSize (400, 100);
    // The area runs from x 20 to 320: 150 lies inside and 360 outside, where the strip stays
    // transparent.
    pads.padArea = { 20.0f, 0.0f, 300.0f, 100.0f };
    image = pads.createComponentSnapshot (pads.getLocalBounds(), false);
    EXPECT_TRUE (LookTest::blueish (image.getPixelAt (150, 50)));
    EXPECT_EQ (image.getPixelAt (360, 50).getAlpha(), 0);

    // An empty pad area paints nothing.
    pads.padArea = {};
    image = pads.createComponentSnapshot (pads.getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (150, 50).getAlpha(), 0);
}

TEST_F (CompactView, ClosingTheEditorInTheCompactViewGivesThePartsBack)
{
    // Held by pointer so that the editor can be destroyed within the test, while the header and
    // the pads still sit in the strips.
    auto editor = std::make_unique<KlavorinV2AudioProcessorEditor> (processor);
    editor->setCompactView (true);
    editor.reset(); // must not leave the pads or the header in a destroyed strip
    // Reaching this line is the result: a part left in a strip that is gone would show up as a
    // crash during the reset.
    SUCCEED();
}
