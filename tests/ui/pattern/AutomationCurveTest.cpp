/*
 * Drives the automation curve of a real editor and processor by calling its mouse and paint
 * methods directly. The fixture gives the curve fixed bounds and one lane, so a position and value
 * turn into known pixels through at(). Presses and drags change the lane, and points() reads the
 * outcome back from the processor's store. The painting cases draw into an image and check pixels,
 * with the transport position set by hand on the processor.
 */
#include "ui/pattern/AutomationEditorComponent.h"
#include "ui/look/KlavorinTheme.h"

#include <gtest/gtest.h>

namespace
{
// The press position handed to JUCE is the event's own position, so a drag made here carries no
// distance; which point is being dragged must come from the curve's own state.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
// On macOS, JUCE counts a left click with control held as a popup click.
const juce::ModifierKeys controlClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

// A curve 400 × 250: pw 380, ph 216, the plot from (10, 8) to (390, 224).
class AutomationCurveTest : public ::testing::Test
{
protected:
    AutomationCurveTest()
    {
        // The lanes are emptied before the editor is built, so the lane added below is the one
        // that points() finds at the front.
        processor.setAutomationLanes ({});
        processor.transportQuarterNotesPerBar = 4.0;
        processor.transportPpq = 0.0;
        editor = std::make_unique<AutomationEditorComponent> (processor);
        editor->setSize (420, 406);
        editor->addLane (0, "pan");
        curve().setBounds (10, 150, 400, 250);
    }

    AutomationEditorComponent::Curve& curve() { return *editor->curve; }
    // Needs at least one lane, since front() on an empty vector is undefined. It reads the
    // processor's store, so a change that stayed in the editor would not show.
    std::vector<DSP::AutomationPoint> points() const { return processor.automationStore.copyCurrentLanes().front().points; }

    juce::Point<float> at (double position, float value) { return curve().toScreen ({ position, value }); }

    void press (juce::Point<float> p, juce::ModifierKeys mods = left) { curve().mouseDown (mouseAt (curve(), p, mods)); }
    void drag (juce::Point<float> p) { curve().mouseDrag (mouseAt (curve(), p, left)); }
    void release (juce::Point<float> p) { curve().mouseUp (mouseAt (curve(), p, left)); }

    void setPoints (std::vector<DSP::AutomationPoint> newPoints)
    {
        editor->updateSelected ([&newPoints] (DSP::AutomationLane& lane) { lane.points = newPoints; });
    }

    // Declared before the editor and so destroyed after it, because the editor is built on the
    // processor.
    KlavorinV2AudioProcessor processor;
    std::unique_ptr<AutomationEditorComponent> editor;
};
} // namespace

TEST_F (AutomationCurveTest, Coordinates)
{
    EXPECT_EQ (curve().plotWidth(), 380);
    EXPECT_EQ (curve().plotHeight(), 216);
    // Half of 380 plus 10 is 200, and half of 216 plus 8 is 116. Value 1 is at the top of the
    // plot.
    EXPECT_EQ (at (0.5, 0.5f), juce::Point<float> (200.0f, 116.0f));
    EXPECT_EQ (at (1.0, 1.0f), juce::Point<float> (390.0f, 8.0f));
    // Points outside the plot are held to the range 0 to 1 on both axes.
    const auto back = curve().fromScreen ({ 500.0f, -30.0f });
    EXPECT_DOUBLE_EQ (back.position, 1.0);
    EXPECT_FLOAT_EQ (back.value, 1.0f);
}

TEST_F (AutomationCurveTest, ClicksNearAPointSelectItAndOthersAddOne)
{
    // The new lane has points at positions 0 and 1, both at value 0.5, so this lands near the
    // second.
    press (at (1.0, 0.5f) + juce::Point<float> (-8.0f, 8.0f));  // 11.3 pixels away
    EXPECT_EQ (points().size(), 2u);
    EXPECT_EQ (curve().selectedPoint, 1);
    EXPECT_EQ (curve().dragIndex, 1);
    release ({});
    EXPECT_EQ (curve().dragIndex, -1);
    EXPECT_EQ (curve().selectedPoint, 1);

    // Far from both points, so one is added. The list stays sorted by position, which puts it at
    // index 1.
    press (at (0.25, 0.75f));
    const auto now = points();
    ASSERT_EQ (now.size(), 3u);
    // The position goes through float pixels and back, so it is compared with a tolerance.
    EXPECT_NEAR (now[1].position, 0.25, 1e-6);
    EXPECT_NEAR (now[1].value, 0.75f, 1e-5);
    EXPECT_EQ (curve().selectedPoint, 1);

    // Inside the 6-pixel margin but outside the plot: no point.
    press ({ 7.0f, 100.0f });
    EXPECT_EQ (points().size(), 3u);
    press ({ 200.0f, 3.0f });
    EXPECT_EQ (points().size(), 3u);
}

TEST_F (AutomationCurveTest, PopupClicksRemoveButNeverTheLastPoint)
{
    press (at (0.0, 0.5f), right);
    ASSERT_EQ (points().size(), 1u);
    EXPECT_DOUBLE_EQ (points().front().position, 1.0);
    EXPECT_EQ (curve().selectedPoint, -1);

    press (at (1.0, 0.5f), controlClick);
    EXPECT_EQ (points().size(), 1u);

    // A popup click that misses adds nothing.
    press (at (0.5, 0.9f), right);
    EXPECT_EQ (points().size(), 1u);
}

TEST_F (AutomationCurveTest, DraggingPastANeighbourKeepsTheSamePoint)
{
    setPoints ({ { 0.2, 0.5f }, { 0.4, 0.5f }, { 0.6, 0.5f } });
    press (at (0.2, 0.5f));
    ASSERT_EQ (curve().dragIndex, 0);
    drag (at (0.5, 0.8f));
    // The dragged point has passed the one at 0.4 and changed places with it. dragIndex has to
    // follow from 0 to 1, or the next drag would move the wrong point.
    EXPECT_EQ (curve().dragIndex, 1);
    drag (at (0.7, 0.9f));
    EXPECT_EQ (curve().dragIndex, 2);
    const auto now = points();
    EXPECT_NEAR (now[2].position, 0.7, 1e-6);
    EXPECT_NEAR (now[2].value, 0.9f, 1e-5);
    EXPECT_NEAR (now[0].position, 0.4, 1e-9);

    drag ({ 1000.0f, 1000.0f });  // clamped while outside the plot
    EXPECT_DOUBLE_EQ (points()[2].position, 1.0);
    EXPECT_FLOAT_EQ (points()[2].value, 0.0f);

    // An index beyond the points leaves the lane as it is.
    setPoints ({ { 0.5, 0.5f } });
    curve().dragIndex = 4;
    drag (at (0.1, 0.1f));
    EXPECT_EQ (points().size(), 1u);
}

TEST_F (AutomationCurveTest, APointAddedOnAnotherSortsAfterIt)
{
    setPoints ({ { 0.5, 0.5f } });
    const auto target = at (0.5, 0.95f);  // far from the existing point vertically
    // The two points are 0.45 × 216, about 97 pixels, apart, so the press adds one instead of
    // selecting. At equal positions the newcomer goes last.
    press (target);
    const auto now = points();
    ASSERT_EQ (now.size(), 2u);
    EXPECT_EQ (curve().selectedPoint, 1);
    EXPECT_FLOAT_EQ (now[0].value, 0.5f);
}

TEST_F (AutomationCurveTest, TheTooltipDescribesTheCycle)
{
    editor->updateSelected ([] (DSP::AutomationLane& lane)
    {
        // 2.5 bars of 4 quarter notes each make the 10 beats in the text.
        lane.bars = 2.5;
        lane.loop = DSP::AutomationLane::LoopMode::pingPong;
    });
    EXPECT_EQ (curve().getTooltip(),
               "Ruler numbers are quarter-note beats; brighter lines mark bars. Click to add points, drag to edit, right-click to remove. "
               "Centre is zero modulation.\nFull cycle: 2.5 bars / 10 quarter-note beats. Ping-pong traverses the curve twice per cycle.");

    // Without a lane there is no cycle to describe, and the tooltip must still be available.
    editor->removeSelectedLane();
    EXPECT_FALSE (curve().getTooltip().contains ("Full cycle"));
}

TEST_F (AutomationCurveTest, PaintingShowsRulerBarLinesAndTheCurve)
{
    editor->updateSelected ([] (DSP::AutomationLane& lane)
    {
        lane.bars = 4.0;
        lane.points = { { 0.0, 0.5f }, { 1.0, 0.5f } };
    });
    // The theme is shared by the whole process. EXPECT checks do not leave the function, so the
    // restoring lines at its end are reached even when one fails.
    const auto savedGrid = KlavorinTheme::displayGrid;
    const auto savedDisplay = KlavorinTheme::display;
    const auto savedAccent = KlavorinTheme::accent;
    KlavorinTheme::display = juce::Colours::black;
    KlavorinTheme::displayGrid = juce::Colour (0xff00ff00);
    KlavorinTheme::accent = juce::Colour (0xffff0000);

    juce::Image image (juce::Image::ARGB, 400, 250, true);
    {
        juce::Graphics g (image);
        curve().paint (g);
    }

    // Ruler lines every two beats: x = trunc(b / 16 × 380 + 10).
    const auto green = [&image] (int x, int y) { return image.getPixelAt (x, y).getGreen() > 100 && image.getPixelAt (x, y).getRed() < 100; };
    // Beat 2 of 16 is at 2 / 16 × 380 + 10 = 57.5, cut to 57, and beat 4 is at 105. Row 60 is well
    // above the flat curve at row 116.
    EXPECT_TRUE (green (57, 60));
    EXPECT_TRUE (green (105, 60));
    EXPECT_FALSE (green (81, 60));  // beat 3: skipped by the step
    // The flat curve through the middle in the accent.
    EXPECT_GT (image.getPixelAt (150, 116).getRed(), 150);

    KlavorinTheme::displayGrid = savedGrid;
    KlavorinTheme::display = savedDisplay;
    KlavorinTheme::accent = savedAccent;
}

// The curve is kept as a picture between beats: a moving playhead changes only its own
// columns, and a change of the curve shows on the next paint.
TEST_F (AutomationCurveTest, ThePlayheadMovesOverTheKeptCurve)
{
    editor->updateSelected ([] (DSP::AutomationLane& lane)
    {
        lane.bars = 1.0;
        lane.points = { { 0.0, 0.2f }, { 1.0, 0.8f } };
    });
    const auto paintCurve = [this]
    {
        // Each picture starts blank, so anything carried over between paints is held by the curve
        // itself.
        juce::Image image (juce::Image::ARGB, 400, 250, true);
        juce::Graphics g (image);
        curve().paint (g);
        return image;
    };
    const auto columnsDiffering = [] (const juce::Image& a, const juce::Image& b)
    {
        std::vector<int> columns;
        for (int x = 0; x < a.getWidth(); ++x)
            for (int y = 0; y < a.getHeight(); ++y)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                {
                    // One difference settles the column, so each x is listed once and in rising
                    // order.
                    columns.push_back (x);
                    break;
                }
        return columns;
    };

    processor.transportPpq = 1.0;   // a quarter of the bar: x = 105
    const auto quarter = paintCurve();
    processor.transportPpq = 2.0;   // half: x = 200
    const auto half = paintCurve();
    // The playhead leaves 105 and arrives at 200, and exactly those two columns may change.
    EXPECT_EQ (columnsDiffering (quarter, half), (std::vector<int> { 105, 200 }));

    // The beat repaints those areas alone, and they keep clear of the curve's edge: the editor
    // is scaled to its window, where an area at the edge rounds out into the panel behind.
    juce::RectangleList<int> repainted (curve().playheadArea (105));
    repainted.add (curve().playheadArea (200));
    // A changed pixel outside these areas would stay stale on screen, as the beat repaints nothing
    // else.
    for (int y = 0; y < quarter.getHeight(); ++y)
        for (int x = 0; x < quarter.getWidth(); ++x)
            if (quarter.getPixelAt (x, y) != half.getPixelAt (x, y))
                ASSERT_TRUE (repainted.containsPoint ({ x, y })) << x << ", " << y;
    EXPECT_TRUE (curve().getLocalBounds().reduced (2).contains (repainted.getBounds()));

    // The playhead stays at 200, so a difference can only come from the curve. The old and new
    // lines cross in the middle, where columns may match, so the bound lies below the full 380.
    setPoints ({ { 0.0, 0.8f }, { 1.0, 0.2f } });
    EXPECT_GT (columnsDiffering (half, paintCurve()).size(), 300u) << "the new curve, not the kept one";
}
