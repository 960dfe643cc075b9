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
