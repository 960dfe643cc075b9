#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/KlavorinTheme.h"

namespace
{
struct SequencerOnThePanel : LookTest::ThemeGuard
{
    KlavorinV2AudioProcessor processor;
    KlavorinV2AudioProcessorEditor editor { processor };
    SequencerComponent& grid = editor.mainPanel.sequencer;
    SoundControlsComponent& panel = editor.mainPanel.soundControls;

    // The panel and everything on it over the grid's bounds, as the window draws them.
    juce::Image drawn() { return panel.createComponentSnapshot (grid.getBounds(), false); }
};
} // namespace

// The grid draws the panel's background itself, from a picture, so that a playhead's column
// never makes the panel draw beneath it; what it shows is what the panel and the grid drew
// over it before, playing or not, and after a change of the panel's colours.
TEST_F (SequencerOnThePanel, IsOpaqueAndShowsWhatThePanelShowedBeneathIt)
{
    ASSERT_EQ (grid.getParentComponent(), &panel);
    ASSERT_TRUE (panel.isOpaque());
    EXPECT_TRUE (grid.isOpaque());

    const auto compare = [this] (const char* what)
    {
        const auto opaque = drawn();
        grid.setOpaque (false);
        const auto beneath = drawn();
        grid.setOpaque (true);
        ASSERT_EQ (opaque.getBounds(), beneath.getBounds());
        int differing = 0;
        for (int y = 0; y < opaque.getHeight(); ++y)
            for (int x = 0; x < opaque.getWidth(); ++x)
                differing += opaque.getPixelAt (x, y) != beneath.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << what;
    };

    compare ("stopped");
    processor.sequencerPlaying = true;
    compare ("playing");

    KlavorinTheme::surface = juce::Colour (0xff402010);
    // As the window does after a change of colours: the whole panel is drawn again.
    panel.createComponentSnapshot (panel.getLocalBounds(), false);
    compare ("other background colours");

    juce::Component plain;
    plain.addChildComponent (grid);
    EXPECT_FALSE (grid.isOpaque());
    panel.addChildComponent (grid);
    EXPECT_TRUE (grid.isOpaque());
}

// Playing, the grid copies its cells from pictures and draws only the playhead's line: it must
// show what a drawing of the whole state shows, wherever the playhead stands, on lanes whose
// cells the playing column crosses whole or in part, and after the grid changes under it.
TEST_F (SequencerOnThePanel, ThePicturesShowWhatADrawingOfTheStateShows)
{
    using Marks = SequencerComponent::PlayMarks;
    const auto direct = [this]
    {
        juce::Image image (juce::Image::RGB, grid.getWidth(), grid.getHeight(), true);
        juce::Graphics g (image);
        BackdropPicture::paintBackdrop (g, grid);
        grid.paintGrid (g, grid.makeGridVisualState(), Marks::live, Marks::live);
        return image;
    };
    const auto viaPictures = [this]
    {
        juce::Image image (juce::Image::RGB, grid.getWidth(), grid.getHeight(), true);
        juce::Graphics g (image);
        grid.paint (g);
        return image;
    };
    const auto differing = [&]
    {
        const auto a = direct(), b = viaPictures();
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    };

    const auto pattern = processor.currentPattern.load();
    const int resolutions[] = { 0, 1, 2, 3, 4, 5, 6, 2, 2, 2, 0, 4 }; // 8, 12, 16, 24, 32, 48 and 4 steps
    for (int lane = 0; lane < 12; ++lane)
    {
        processor.sequencerResolution[(size_t) lane] = resolutions[lane];
        processor.sequencerLength[(size_t) pattern][(size_t) lane] = 0;
        for (int step = 0; step < 48; ++step)
            processor.sequencerSteps[(size_t) pattern][(size_t) lane][(size_t) step] = (step + lane) % 3 == 0;
    }
    processor.sequencerLength[(size_t) pattern][8] = 5;
    processor.sequencerMutes[9] = true;
    processor.sequencerLockMaskLow[(size_t) pattern][7][6] = 0b11;
    grid.selectedLockPattern = pattern;
    grid.selectedLockLane = 7;
    grid.selectedLockStep = 6;
    grid.selectedSound = processor.soundForPad (2);

    EXPECT_EQ (differing(), 0) << "stopped";

    processor.sequencerPlaying = true;
    for (const int sixteenth : { 0, 5, 6, 11, 15 })
    {
        processor.currentSixteenth = sixteenth;
        for (int lane = 0; lane < 12; ++lane)
            processor.sequencerPlayStep[(size_t) lane] = sixteenth * SequencerState::sequencerResolutionSteps (resolutions[lane]) / 16;
        EXPECT_EQ (differing(), 0) << "at sixteenth " << sixteenth;
    }

    // A lane's cell the column only half crosses: a 1/8 lane in the second sixteenth of its step.
    processor.currentSixteenth = 7;
    EXPECT_EQ (differing(), 0) << "the column beside a lane's playing cell";

    processor.sequencerSteps[(size_t) pattern][2][(size_t) processor.sequencerPlayStep[2].load()] = true;
    processor.sequencerMutes[3] = true;
    EXPECT_EQ (differing(), 0) << "a hit and a mute while playing";

    grid.stepColour = juce::Colour (0xffff8040);
    EXPECT_EQ (differing(), 0) << "another step colour";
}
