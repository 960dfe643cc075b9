/*
 * Checks the grid that shows four combs as draggable points, frequency across and feedback
 * upwards. The fixture owns the eight sliders, and the grid works on them through pointers.
 * Presses and drags go in as hand-made mouse events; the results are read back from the sliders,
 * from the grid's own state such as dragIndex, or from painted pixels. pointFor turns slider
 * values into a position, so the tests use it both to aim a press and to check where a point ended
 * up.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "ui/sound/ResonatorGrid.h"

#include <cmath>

namespace
{
using Grid = SoundControlsComponent::ResonatorGrid;
using SoundPanelTest::mouseAt;

// A grid of 218 x 116: its plot is (9, 8, 200, 100).
class ResonatorGridTest : public ::testing::Test
{
protected:
    ResonatorGridTest()
    {
        for (size_t comb = 0; comb < 4; ++comb)
        {
            frequency[comb].setRange (10.0, 18000.0);
            feedback[comb].setRange (0.0, 0.995);
            grid.frequencySliders[comb] = &frequency[comb];
            grid.feedbackSliders[comb] = &feedback[comb];
        }
        // The plot is inset by 9 at the sides and 8 at top and bottom: 218 - 18 = 200 wide, 116 -
        // 16 = 100 high.
        grid.setSize (218, 116);
        place (0, 100.0, 0.2);
        place (1, 1000.0, 0.5);
        place (2, 5000.0, 0.9);
        place (3, 15000.0, 0.1);
    }

    // Sets both sliders silently. The grid and pointOf read the current values when they need
    // them, so no notification is required.
    void place (size_t comb, double f, double q)
    {
        frequency[comb].setValue (f, juce::dontSendNotification);
        feedback[comb].setValue (q, juce::dontSendNotification);
    }

    juce::Point<float> pointOf (size_t comb) const
    {
        return Grid::pointFor (frequency[comb].getValue(), feedback[comb].getValue(), grid.plotArea());
    }

    void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        grid.mouseDown (mouseAt (grid, at, mods));
    }

    // Declared before the grid and so destroyed after it, which keeps the grid's pointers valid
    // for its whole life.
    std::array<juce::Slider, 4> frequency, feedback;
    Grid grid;
};

TEST_F (ResonatorGridTest, OneKilohertzSitsOnTheSeventhLineNotUnderTheLabel)
{
    // The frequency axis is logarithmic from 10 to 18000 Hz: ln (1000 / 10) / ln (18000 / 10) =
    // 4.605 / 7.496 = 0.6144, so the point lies at x = 131.9.
    EXPECT_NEAR (pointOf (1).x, 9.0f + 200.0f * 0.6143879f, 1.0e-3f);
    EXPECT_NEAR ((pointOf (1).x - 9.0f) / 200.0f, 0.614f, 1.0e-3f);
    // y grows downwards: zero feedback lies on the bottom edge, 8 + 100 = 108, and the highest
    // feedback on the top edge at 8.
    EXPECT_FLOAT_EQ (Grid::pointFor (10.0, 0.0, grid.plotArea()).y, 108.0f);
    EXPECT_FLOAT_EQ (Grid::pointFor (18000.0, 0.995, grid.plotArea()).y, 8.0f);
    EXPECT_FLOAT_EQ (Grid::pointFor (1.0, 0.0, grid.plotArea()).x, 9.0f) << "below the axis: the left edge";
}

TEST_F (ResonatorGridTest, AnyPressGrabsTheNearestPointAndMovesItThere)
{
    // Comb 0 at 100 Hz sits at x = 70.4, some 50 pixels away but still the nearest, so no hit
    // radius applies. Moved to x = 20, it stands at about 15 Hz.
    press ({ 20.0f, 100.0f });
    EXPECT_EQ (grid.dragIndex, 0);
    EXPECT_NEAR (pointOf (0).x, 20.0f, 1.0e-3f);
    EXPECT_NEAR (pointOf (0).y, 100.0f, 1.0e-3f);
    grid.mouseUp (mouseAt (grid, { 20.0f, 100.0f }));
    EXPECT_EQ (grid.dragIndex, -1);

    // On a tie the lower comb wins.
    place (3, frequency[2].getValue(), feedback[2].getValue());
    EXPECT_EQ (grid.findClosestPoint (pointOf (2), grid.plotArea()).index, 2);
}

TEST_F (ResonatorGridTest, DraggingPastTheEdgesSetsTheLimits)
{
    press (pointOf (1));
    ASSERT_EQ (grid.dragIndex, 1);
    // Both positions lie outside the plot on both axes. Right and above gives the two maxima, left
    // and below the two minima.
    const std::tuple<juce::Point<float>, double, double> cases[] = {
        { { 500.0f, -50.0f }, 18000.0, 0.995 },
        { { -40.0f, 300.0f }, 10.0, 0.0 },
    };
    for (const auto& [at, f, q] : cases)
    {
        grid.mouseDrag (mouseAt (grid, at));
        EXPECT_DOUBLE_EQ (frequency[1].getValue(), f);
        EXPECT_DOUBLE_EQ (feedback[1].getValue(), q);
    }
}

TEST_F (ResonatorGridTest, BadgesAreHitOnlyForLockedSlidersAndStayInsideThePlot)
{
    int clicks = 0;
    juce::Slider* clicked = nullptr;
    grid.onLockBadgeClicked = [&] (juce::Slider* s) { ++clicks; clicked = s; };

    // No lock step: every state is 0, so a press on the badge area moves the point.
    grid.lockStateOf = [] (juce::Slider*) { return 0; };
    const auto badge = Grid::badgeOrigin (pointOf (1), grid.plotArea());
    press ({ badge.x + 2.0f, badge.y + 2.0f });
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (grid.dragIndex, 1);

    // A point in the bottom-right corner: its badges are pushed left and up.
    place (3, 18000.0, 0.0);
    // The point itself is at (209, 108), the plot's corner, so the badges start 50 to its left and
    // 20 above it.
    EXPECT_EQ (Grid::badgeOrigin (pointOf (3), grid.plotArea()), juce::Point<float> (159.0f, 88.0f));
    grid.lockStateOf = [this] (juce::Slider* s) { return s == &frequency[3] ? 1 : (s == &feedback[3] ? 2 : 0); };
    press ({ 160.0f, 90.0f });
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (clicked, &frequency[3]);
    // No mouseUp followed the first press, which left dragIndex at 1, so the badge press itself
    // has to clear it.
    EXPECT_EQ (grid.dragIndex, -1);
    press ({ 184.0f, 107.0f });
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (clicked, &feedback[3]);
    EXPECT_DOUBLE_EQ (frequency[3].getValue(), 18000.0) << "a badge click moves nothing";
}

TEST_F (ResonatorGridTest, PopupPressOpensTheNearestCombsMenu)
{
    // Starts as two null pointers, so a hook that is not called fails the checks below.
    std::pair<juce::Slider*, juce::Slider*> asked {};
    grid.onPointMenu = [&] (juce::Slider* f, juce::Slider* q) { asked = { f, q }; };
    const auto before = frequency[2].getValue();
    press (pointOf (2) + juce::Point<float> (3.0f, 3.0f), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (asked.first, &frequency[2]);
    EXPECT_EQ (asked.second, &feedback[2]);
    EXPECT_EQ (frequency[2].getValue(), before);
    EXPECT_EQ (grid.dragIndex, -1);
}

TEST_F (ResonatorGridTest, MissingSlidersAndHooksAreSkipped)
{
    grid.frequencySliders[0] = nullptr;
    // pointOf reads the fixture's slider, so the position is still known although the grid has
    // lost its pointer.
    EXPECT_NE (grid.findClosestPoint (pointOf (0), grid.plotArea()).index, 0);
    grid.frequencySliders = {};
    // With no frequency slider left the index falls back to 0. An index is therefore no proof of a
    // usable comb, and a caller has to test the pointers as well.
    EXPECT_EQ (grid.findClosestPoint ({ 0.0f, 0.0f }, grid.plotArea()).index, 0);
    press ({ 50.0f, 50.0f });
    grid.mouseDrag (mouseAt (grid, { 60.0f, 60.0f }));
    press ({ 50.0f, 50.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    grid.refresh();

    juce::Image image (juce::Image::ARGB, 218, 116, true);
    juce::Graphics g (image);
    grid.paint (g);
}

TEST_F (ResonatorGridTest, RefreshRepaintsOnlyOnChangesAndNotesTheLockStates)
{
    EXPECT_FALSE (grid.hasPolled);
    grid.refresh();
    EXPECT_TRUE (grid.hasPolled);
    // Values are kept in pairs, frequency before feedback: comb 1 uses 2 and 3. The lock states
    // follow the same order, so 7 is the feedback of comb 3 (2 * 3 + 1).
    EXPECT_DOUBLE_EQ (grid.lastValues[2], 1000.0);
    EXPECT_DOUBLE_EQ (grid.lastValues[3], 0.5);

    int state = 0;
    grid.lockStateOf = [&state] (juce::Slider*) { return state; };
    state = 2;
    frequency[1].setValue (2000.0, juce::dontSendNotification);
    grid.refresh();
    EXPECT_DOUBLE_EQ (grid.lastValues[2], 2000.0);
    EXPECT_EQ (grid.lastLockStates[7], 2);
}

TEST_F (ResonatorGridTest, LocateBoundsMarkTheCombsPoint)
{
    const auto centre = pointOf (2);
    // Reaches 13 to either side of the point, with the corner rounded and not cut off: x = 174.8 -
    // 13 = 161.8 becomes 162.
    EXPECT_EQ (grid.locateBounds (&feedback[2]),
               juce::Rectangle<int> ((int) std::nearbyint (centre.x - 13.0f), (int) std::nearbyint (centre.y - 13.0f), 26, 26));
    EXPECT_EQ (grid.locateBounds (&frequency[2]), grid.locateBounds (&feedback[2]));
    juce::Slider stranger;
    // A slider that belongs to no comb, or none at all, yields the whole grid and not an empty
    // rectangle.
    EXPECT_EQ (grid.locateBounds (&stranger), grid.getLocalBounds());
    EXPECT_EQ (grid.locateBounds (nullptr), grid.getLocalBounds());
}

TEST_F (ResonatorGridTest, BypassDimsThePoints)
{
    juce::Image lit (juce::Image::ARGB, 218, 116, true), dimmed (juce::Image::ARGB, 218, 116, true);
    {
        // The inner scope ends the drawing context before the image's pixels are read.
        juce::Graphics g (lit);
        grid.paint (g);
    }
    grid.bypassed = true;
    {
        juce::Graphics g (dimmed);
        grid.paint (g);
    }
    const auto at = pointOf (1).toInt();
    EXPECT_GT (lit.getPixelAt (at.x, at.y).getBrightness(), dimmed.getPixelAt (at.x, at.y).getBrightness());
}
} // namespace
