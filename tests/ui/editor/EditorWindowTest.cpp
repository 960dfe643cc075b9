/*
 * These tests follow the editor's size from the stored state into the window and back, then check
 * how the main panel is scaled, fitted to a display and edited. The editorWidth and editorHeight
 * properties in the processor's state link the steps: opening reads them, and resizing overwrites
 * them. Editors are built directly and never put on the desktop, so sizes, timer ticks and the
 * layout switch are all driven by hand. Layout editing reverses the usual relation: the canvas
 * then follows the window instead of being scaled into it.
 */
#include "tests/ui/editor/EditorTestSupport.h"
#include <climits>
#include <limits>

namespace
{
// A void argument leaves its property out altogether, which is how the cases tell "never stored"
// from a stored 0 or an unreadable string.
juce::ValueTree stateWith (const juce::var& width, const juce::var& height)
{
    juce::ValueTree state ("Parameters");
    if (! width.isVoid())
        state.setProperty (KlavorinV2AudioProcessorEditor::editorWidthId, width, nullptr);
    if (! height.isVoid())
        state.setProperty (KlavorinV2AudioProcessorEditor::editorHeightId, height, nullptr);
    return state;
}

struct EditorWindow : ::testing::Test
{
    // Editors hold on to this processor, so it has to outlive them: locals of a test body are
    // destroyed before the fixture. Each test gets a fresh one, so no stored size carries over.
    KlavorinV2AudioProcessor processor;
};
} // namespace

TEST (EditorWindowSize, StoredSizesAreRestoredOrReplaced)
{
    struct Case { juce::var width, height; int expectedWidth, expectedHeight; };
    // Old defaults are matched as exact pairs: 1600 x 1100 is replaced, while 1600 x 1101, one
    // pixel taller, is kept. Fractions are cut rather than rounded, so 1300.9 gives 1300.
    const Case cases[] = {
        { {}, {}, 1600, 1000 },                  // nothing stored
        { {}, 900, 1600, 1000 },                 // only the width decides whether a size exists
        { 1300, {}, 1600, 1000 },                // an absent height reads as 0
        { 1600, 1350, 1600, 1000 },              // default sizes of earlier versions
        { 1600, 1100, 1600, 1000 },
        { 1450, 1100, 1600, 1000 },
        { 1200, 1100, 1600, 1000 },
        { 1600, 1101, 1600, 1101 },
        { 1400, 900, 1400, 900 },
        { 900, 500, 1100, 688 },                 // raised to the smallest stored size
        { 0, 900, 1600, 1000 },
        { -5, 900, 1600, 1000 },
        { "1300", "900", 1300, 900 },            // as juce::var converts
        { "garbage", 900, 1600, 1000 },
        { 1300.9, 900.2, 1300, 900 },
        { 1.0e12, 900, INT_MAX, 900 },           // saturates; the window's limits follow
        { -1.0e12, 900, 1600, 1000 },
        { std::numeric_limits<double>::quiet_NaN(), 900, 1600, 1000 },
        { juce::var (juce::int64 (1) << 40), 900, INT_MAX, 900 },
    };

    for (const auto& c : cases)
    {
        const auto size = KlavorinV2AudioProcessorEditor::initialSizeFromState (stateWith (c.width, c.height));
        EXPECT_EQ (size.getWidth(), c.expectedWidth) << c.width.toString() << " x " << c.height.toString();
        EXPECT_EQ (size.getHeight(), c.expectedHeight) << c.width.toString() << " x " << c.height.toString();
    }
}

TEST_F (EditorWindow, OpensAtTheCanvasRatioWithinItsLimitsAndStoresItsSize)
{
    // One pair is off the canvas ratio, one is unusable and one is too small. Both properties are
    // set on each pass because the previous editor has left its own size there.
    for (const auto& stored : { std::pair<juce::var, juce::var> { 1400, 1100 }, { 1.0e12, "garbage" }, { 900, 500 } })
    {
        processor.apvts.state.setProperty ("editorWidth", stored.first, nullptr);
        processor.apvts.state.setProperty ("editorHeight", stored.second, nullptr);

        // createEditor hands over ownership, so each pass destroys its editor before the next one
        // writes to the state.
        std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
        auto* editor = dynamic_cast<KlavorinV2AudioProcessorEditor*> (created.get());
        ASSERT_NE (editor, nullptr);

        EXPECT_GE (editor->getWidth(), KlavorinV2AudioProcessorEditor::minimumWidth);
        EXPECT_LE (editor->getWidth(), KlavorinV2AudioProcessorEditor::maximumWidth);
        EXPECT_GE (editor->getHeight(), KlavorinV2AudioProcessorEditor::minimumHeight);
        EXPECT_LE (editor->getHeight(), KlavorinV2AudioProcessorEditor::maximumHeight);
        // The tolerance allows for whole pixels: at a height near 1000, one pixel of height shifts
        // a ratio of 1.6 by about 0.0016.
        EXPECT_NEAR (editor->getWidth() / (double) editor->getHeight(), editor->canvasRatio(), 0.01);

        // Whatever size it took is what the state now carries.
        EXPECT_EQ ((int) processor.apvts.state.getProperty ("editorWidth"), editor->getWidth());
        EXPECT_EQ ((int) processor.apvts.state.getProperty ("editorHeight"), editor->getHeight());
    }
}

TEST_F (EditorWindow, ResizingStoresTheSizeButIsNoKitEdit)
{
    KlavorinV2AudioProcessorEditor editor (processor);
    // Cleared after construction, so that the flag can only report what the resize does.
    processor.presetManager.kitDirty = false;

    // setSize does not go through the constrainer, so this size is taken as it is, whatever its
    // ratio.
    editor.setSize (1234, 987);
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("editorWidth"), 1234);
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("editorHeight"), 987);
    EXPECT_FALSE (processor.presetManager.kitDirty.load());
}

TEST_F (EditorWindow, TheMainPanelKeepsTheCanvasSizeAndIsScaledAndCentred)
{
    KlavorinV2AudioProcessorEditor editor (processor);
    const auto canvas = editor.canvasBounds();
    ASSERT_GT (canvas.getWidth(), 0);

    // Wider than the canvas ratio: the height decides, bars left and right.
    const int width = 2000, height = 1000;
    editor.setSize (width, height);
    // The smaller factor keeps the whole canvas in view. A 1600 x 1000 canvas, for example, would
    // give min (1.0, 1.25) = 1.0 and leave (2000 - 1600) / 2 = 200 pixels on each side.
    const float scale = std::min ((float) height / (float) canvas.getHeight(), (float) width / (float) canvas.getWidth());

    EXPECT_EQ (editor.mainPanel.getBounds(), canvas);
    // getBounds leaves the component's transform out, while getBoundsInParent applies it, so only
    // this rectangle shows the scaling and centring.
    const auto shown = editor.mainPanel.getBoundsInParent();
    EXPECT_NEAR (shown.getHeight(), canvas.getHeight() * scale, 1.0);
    EXPECT_NEAR (shown.getX(), (width - canvas.getWidth() * scale) * 0.5f, 1.0);
    EXPECT_NEAR (shown.getY(), 0, 1.0);

    // The compact key sits at its canvas place in the header, scaled and shifted with the
    // panel (here by the height's scale, beside the bar on the left).
    const auto place = juce::Rectangle<float> (236.0f, 8.0f, 66.0f, 20.0f) * scale + juce::Point<float> ((float) shown.getX(), 0.0f);
    EXPECT_NEAR (editor.compactButton.getX(), place.getX(), 1.0);
    EXPECT_NEAR (editor.compactButton.getY(), place.getY(), 1.0);
    EXPECT_NEAR (editor.compactButton.getWidth(), place.getWidth(), 1.0);
    EXPECT_NEAR (editor.compactButton.getHeight(), place.getHeight(), 1.0);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    // Two pixels from the left edge at half height lies inside the left bar, where the panel does
    // not cover the editor's background.
    EXPECT_EQ (image.getPixelAt (2, height / 2), juce::Colour (0xff101116));
}

TEST_F (EditorWindow, FittingToADisplayShrinksButNeverEnlarges)
{
    KlavorinV2AudioProcessorEditor editor (processor);

    editor.setSize (1600, 1000);
    editor.fitEditorToUserArea ({ 0, 0, 1280, 800 });
    // Both sides shrink by the same factor, which keeps the ratio: 1600 * 0.736 = 1177.6, rounded
    // to 1178, and 1000 * 0.736 = 736.
    EXPECT_EQ (editor.getWidth(), 1178);
    EXPECT_EQ (editor.getHeight(), 736);

    // Already smaller than the 1178 x 736 reached above, so it stays untouched, even though its
    // ratio is not that of the canvas.
    editor.setSize (1000, 700);
    editor.fitEditorToUserArea ({ 0, 0, 1280, 800 });
    EXPECT_EQ (editor.getBounds().getWidth(), 1000);
    EXPECT_EQ (editor.getBounds().getHeight(), 700);

    // An area this narrow or this low leaves no usable size, so the request is ignored instead of
    // shrinking the window to almost nothing.
    for (const auto area : { juce::Rectangle<int> (0, 0, 64, 2000), juce::Rectangle<int> (0, 0, 2000, 64) })
    {
        editor.setSize (1600, 1000);
        editor.fitEditorToUserArea (area);
        EXPECT_EQ (editor.getWidth(), 1600);
    }

    // A small screen lowers the window's minimum with it.
    editor.setSize (1600, 1000);
    editor.fitEditorToUserArea ({ 0, 0, 700, 500 });
    // The width decides here: 636 / 1.6 = 397.5, rounded to 398.
    EXPECT_EQ (editor.getWidth(), 636);
    EXPECT_EQ (editor.getHeight(), 398);
    ASSERT_NE (editor.getConstrainer(), nullptr);
    // With a higher minimum, the next resize through the constrainer would push the window back
    // beyond the small screen.
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 636);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 398);
}

TEST (EditorWindowFitTimer, WaitsThreeTicksRetriesAndGivesUp)
{
    KlavorinV2AudioProcessorEditor::InitialDisplayFitTimer timer;
    int calls = 0;
    timer.callback = [&calls] { ++calls; return false; };
    // The interval is far longer than the test, so only the direct calls below count as ticks.
    // Starting the timer still matters, as isTimerRunning is what shows when it gives up.
    timer.startTimer (100000);

    for (int t = 0; t < 3; ++t)
        timer.timerCallback();
    EXPECT_EQ (calls, 0);

    // Ticks 4 to 99 each call back once, 99 - 3 = 96 times, and a false result keeps the timer
    // going.
    for (int t = 3; t < 99; ++t)
        timer.timerCallback();
    EXPECT_EQ (calls, 96);
    EXPECT_TRUE (timer.isTimerRunning());

    timer.timerCallback();   // the 100th tick stops without fitting
    EXPECT_EQ (calls, 96);
    EXPECT_FALSE (timer.isTimerRunning());

    KlavorinV2AudioProcessorEditor::InitialDisplayFitTimer done;
    done.callback = [] { return true; };
    done.startTimer (100000);
    // The fourth tick is the first to reach the callback, and its true result stops the timer at
    // once.
    for (int t = 0; t < 4; ++t)
        done.timerCallback();
    EXPECT_FALSE (done.isTimerRunning());
}

TEST_F (EditorWindow, TheFitNeedsTheWindowOnScreen)
{
    // Off screen (no peer) the fit is retried at the next tick rather than given up.
    KlavorinV2AudioProcessorEditor editor (processor);
    // Calling an empty std::function throws, so the test has to stop here if the editor has not
    // set the callback.
    ASSERT_TRUE (editor.initialFitTimer.callback != nullptr);
    // False is the answer that makes the fit timer try again.
    EXPECT_FALSE (editor.initialFitTimer.callback());
}

TEST_F (EditorWindow, LayoutEditingShowsThePanelUnscaledAndTheCanvasFollowsTheWindow)
{
    KlavorinV2AudioProcessorEditor editor (processor);
    const auto canvas = editor.canvasBounds();

    // The toggle is set silently and the handler called by hand, so the switch happens at a known
    // point. The state has to be set first.
    editor.mainPanel.layoutButton.setToggleState (true, juce::dontSendNotification);
    editor.mainPanel.layoutToggled();
    EXPECT_FALSE (editor.compactButton.isVisible());
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), canvas);   // entered at 1:1
    EXPECT_EQ (editor.canvasBounds(), canvas);                 // entering keeps the canvas
    EXPECT_TRUE (editor.mainPanel.getTransform().isIdentity());
    ASSERT_NE (editor.getConstrainer(), nullptr);
    // A ratio of 0 turns the constrainer's fixed proportions off, so width and height can be
    // dragged independently.
    EXPECT_EQ (editor.getConstrainer()->getFixedAspectRatio(), 0.0);

    struct Case { int width, height, canvasWidth, canvasHeight; };
    // The canvas snaps to the nearest multiple of 8, with halves going up: 1203 / 8 = 150.4 gives
    // 1200, and 1204 / 8 = 150.5 gives 1208.
    for (const auto& c : { Case { 1203, 997, 1200, 1000 }, Case { 1204, 996, 1208, 1000 }, Case { 1300, 900, 1304, 904 } })
    {
        editor.setSize (c.width, c.height);
        EXPECT_EQ (editor.canvasBounds(), juce::Rectangle<int> (c.canvasWidth, c.canvasHeight)) << c.width << " x " << c.height;
        // The panel fills the window exactly; only the canvas is snapped.
        EXPECT_EQ (editor.mainPanel.getBounds(), juce::Rectangle<int> (c.width, c.height));
        EXPECT_EQ ((int) processor.apvts.state.getProperty ("editorWidth"), c.width);
        EXPECT_EQ ((int) processor.apvts.state.getProperty ("editorHeight"), c.height);
    }

    // Leaving takes the aspect ratio from the new canvas and scales the panel again.
    editor.mainPanel.layoutButton.setToggleState (false, juce::dontSendNotification);
    editor.mainPanel.layoutToggled();
    EXPECT_TRUE (editor.compactButton.isVisible());
    EXPECT_DOUBLE_EQ (editor.getConstrainer()->getFixedAspectRatio(), 1304.0 / 904.0);
    // The panel now takes the snapped canvas of the last case, not the 1300 x 900 window, and
    // these bounds are again those before scaling.
    EXPECT_EQ (editor.mainPanel.getBounds(), juce::Rectangle<int> (1304, 904));
}
