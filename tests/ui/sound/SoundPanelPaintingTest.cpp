/*
 * Checks what the sound panel paints, partly by pixel and partly through the rectangles it records
 * for its sections. The tests set the panel's fields directly, draw into an off-screen image and
 * then read paintedSectionRects, sampleDropZone or single pixels, so a field has to be set before
 * the paint that should show it. Where a pixel is read, controls are first shifted or shrunk,
 * because frames follow the controls' bounds unless one is registered in editableFrames. A second
 * fixture adds a hosted component to test the backdrop behind workspace panels.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "ui/look/KlavorinTheme.h"
#include "ui/sound/SoundPanelDisplays.h"

namespace
{
using SoundPanelTest::Fixture;
using Box = juce::Rectangle<int>;

class SoundPanelPainting : public Fixture
{
protected:
    SoundPanelPainting() { makePanel(); }

    // Calls paint directly instead of taking a snapshot, so child controls are not drawn and the
    // image holds only the panel's own painting. The image starts out transparent, so an opaque
    // pixel must come from the panel.
    juce::Image paintPanel()
    {
        juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g (image);
        panel->paint (g);
        return image;
    }

    // Moves every control below the header so nothing is drawn over it.
    void moveControlsDown()
    {
        // These positions last only until the panel is laid out again, so a test must not resize
        // the panel after this.
        for (auto* child : panel->getChildren())
            child->setTopLeftPosition (child->getX(), child->getY() + 300);
    }

    void drawSection (Box bounds, const juce::String& name)
    {
        // The image is only a surface to draw on and is thrown away; the tests look at the
        // rectangle the call records.
        juce::Image image (juce::Image::ARGB, 400, 300, true);
        juce::Graphics g (image);
        panel->drawSectionPanel (g, bounds, name);
    }

    void drawGroup (Box bounds, const juce::String& name)
    {
        juce::Image image (juce::Image::ARGB, 400, 300, true);
        juce::Graphics g (image);
        panel->drawGroupPanel (g, bounds, name);
    }

    // Uses count because operator[] on the map would add an empty rectangle for a missing key, and
    // the key would then look recorded.
    bool recorded (const char* key) const { return panel->paintedSectionRects.count (key) != 0; }
};

TEST_F (SoundPanelPainting, SliderGroupBoundsUniteTheVisibleSizesAndRaiseForTheCaption)
{
    juce::Slider a, b, hidden;
    juce::Label extra;
    a.setBounds (10, 50, 40, 60);
    b.setBounds (100, 40, 40, 60);
    hidden.setBounds (500, 500, 0, 0);
    extra.setBounds (20, 120, 30, 10);

    // Without sliders the result is empty, even though an extra component is given.
    EXPECT_EQ (SoundControlsComponent::sliderGroupBounds ({}, &extra), Box());
    // The two sized sliders unite to (10, 40, 130, 70). Raising the top by 20 for the caption
    // while the bottom stays at 110 gives (10, 20, 130, 90). The slider at (500, 500) has no size
    // and must not stretch the union.
    EXPECT_EQ (SoundControlsComponent::sliderGroupBounds ({ &a, &hidden, &b }, nullptr), Box (10, 20, 130, 90));
    // The extra component ends at y 130, so the height grows from 90 to 110.
    EXPECT_EQ (SoundControlsComponent::sliderGroupBounds ({ &a, &b }, &extra), Box (10, 20, 130, 110));
    EXPECT_EQ (SoundControlsComponent::sliderGroupBounds ({ &hidden }, &extra), Box (20, 100, 30, 30))
        << "hidden sliders add nothing; the extra component is raised alone";
}

TEST_F (SoundPanelPainting, SectionPanelsGrowComputedBoundsAndTakeRegisteredFramesExactly)
{
    panel->editableFrames.clear();
    // Computed bounds grow by 8 on each side: 40 - 8 = 32, 50 - 8 = 42, 100 + 16 = 116 and 60 + 16
    // = 76. The record's key is the name in lower case.
    drawSection ({ 40, 50, 100, 60 }, "Synthesis");
    EXPECT_EQ (panel->paintedSectionRects["synthesis"], Box (32, 42, 116, 76));

    panel->editableFrames["velocity"] = { 5, 6, 70, 80 };
    drawSection ({ 40, 50, 100, 60 }, "Velocity");
    EXPECT_EQ (panel->paintedSectionRects["velocity"], Box (5, 6, 70, 80));

    // A registered frame wins even when its width is 0: the usable computed bounds passed below
    // are not a fallback.
    panel->editableFrames["dispersion"] = { 5, 6, 0, 80 };
    drawSection ({ 40, 50, 100, 60 }, "Dispersion");
    EXPECT_FALSE (recorded ("dispersion")) << "a registered frame of no size draws nothing";

    drawSection ({ 40, 50, 0, 0 }, "Resonator 2");
    EXPECT_FALSE (recorded ("resonator 2")) << "empty bounds without a frame draw nothing";
    drawSection ({ 40, 50, 30, 30 }, "Resonator 2");
    EXPECT_EQ (panel->paintedSectionRects["resonator 2"], Box (32, 42, 46, 46));
}

TEST_F (SoundPanelPainting, OnlyTheFilterAndPitchEnvelopeGroupsAreRecorded)
{
    panel->editableFrames.clear();
    drawGroup ({ 40, 50, 100, 60 }, "filter");
    EXPECT_FALSE (recorded ("filter")) << "the name must be exactly Filter";
    drawGroup ({ 40, 50, 100, 60 }, "Noise Envelope");
    EXPECT_FALSE (recorded ("noise envelope"));

    // Groups grow by 5 on each side, not by 8 as sections do: 100 + 10 = 110 and 60 + 10 = 70.
    drawGroup ({ 40, 50, 100, 60 }, "Filter");
    EXPECT_EQ (panel->paintedSectionRects["filter"], Box (35, 45, 110, 70));

    // As with sections, a registered frame is taken as it is, without the 5 px margin.
    panel->editableFrames["pitch envelope"] = { 1, 2, 3, 4 };
    drawGroup ({ 40, 50, 100, 60 }, "Pitch Envelope");
    EXPECT_EQ (panel->paintedSectionRects["pitch envelope"], Box (1, 2, 3, 4));
}

TEST_F (SoundPanelPainting, PaintStartsAFreshRecordAndDrawsTheAdvancedSectionsOnlyWhenShown)
{
    // A key no section uses, so it can only vanish if paint clears the record before drawing.
    panel->paintedSectionRects["stale"] = { 1, 1, 1, 1 };
    panel->dispersionDisplayBounds = { 300, 400, 200, 60 };
    paintPanel();
    EXPECT_FALSE (recorded ("stale"));
    for (const char* key : { "velocity", "synthesis", "filter", "pitch envelope", "dispersion", "resonators", "resonator 1",
                             "resonator 3", "finish" })
        EXPECT_TRUE (recorded (key)) << key;

    // The first paint recorded these advanced sections, so their absence now also shows that the
    // record is cleared on each paint.
    panel->showAdvancedControls = false;
    paintPanel();
    for (const char* key : { "dispersion", "resonators", "resonator 1" })
        EXPECT_FALSE (recorded (key)) << key;
    EXPECT_TRUE (recorded ("finish"));
}

TEST_F (SoundPanelPainting, DropZoneIsTheOscillatorCoreGrownByEight)
{
    // Painted first, so that the zone read below is the one the paint leaves behind.
    paintPanel();
    const auto core = SoundControlsComponent::sliderGroupBounds (
                          { panel->oscDecaySlider.get(), panel->oscShapeSlider.get(), panel->xModAmountSlider.get() },
                          panel->oscEnvelopeDisplay.get())
                          .getUnion (panel->waveformBox->getBounds())
                          .getUnion (panel->loadSampleButton->getBounds())
                          .getUnion (panel->waveformDisplay->getBounds());
    EXPECT_EQ (panel->sampleDropZone, core.expanded (8));
    // This fails only if the slider lies wholly inside the zone.
    EXPECT_FALSE (panel->sampleDropZone.contains (panel->sourceMixSlider->getBounds()));
}

TEST_F (SoundPanelPainting, DropHighlightTintsTheZone)
{
    moveControlsDown();
    // The sections drawn after the highlight go out of its way.
    panel->showAdvancedControls = false;
    // Registered frames are used exactly, so 4 by 4 frames far from the zone keep these sections
    // off the pixels read below.
    for (const char* key : { "finish", "dist", "eq", "output", "scope" })
        panel->editableFrames[key] = { 1190, 890, 4, 4 };
    const auto plain = paintPanel();
    panel->sampleDragOver = true;
    const auto highlighted = paintPanel();
    const auto centre = panel->sampleDropZone.getCentre();
    EXPECT_NE (plain.getPixelAt (centre.x, centre.y), highlighted.getPixelAt (centre.x, centre.y));
    // Just inside the zone's top left corner the result must be opaque, so the tint may not leave
    // the image see-through there.
    EXPECT_EQ (highlighted.getPixelAt (panel->sampleDropZone.getX() + 4, panel->sampleDropZone.getY() + 1).getAlpha(), 0xff);
}

TEST_F (SoundPanelPainting, HeaderNamesTheSoundOrAsksForOne)
{
    moveControlsDown();
    const auto header = KlavorinTheme::header;

    // Ink in the strip's first ten columns: the prompt starts at 0, a name at 10.
    const auto inkNearTheLeft = [&header] (const juce::Image& image)
    {
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 32; ++y)
                if (image.getPixelAt (x, y) != header)
                    return true;
        return false;
    };

    // No sound has been chosen yet, so the strip shows the prompt, whose ink begins at the left
    // edge.
    auto image = paintPanel();
    EXPECT_EQ (image.getPixelAt (panel->getWidth() - 2, 2), header);
    EXPECT_TRUE (inkNearTheLeft (image));

    panel->setSoundIndex (2);
    // An empty name must not bring the prompt back: the prompt depends on whether a sound is
    // chosen, not on its name.
    processor.setSoundName (2, {});
    image = paintPanel();
    EXPECT_FALSE (inkNearTheLeft (image));
    EXPECT_NE (image.getPixelAt (panel->getWidth() - 2, 40), header);
}

TEST_F (SoundPanelPainting, ShortPanelGetsAStripAsHighAsItself)
{
    // The size is set first because resizing lays the controls out again, which would undo the
    // empty bounds given to them below.
    panel->setSize (200, 20);
    for (auto* child : panel->getChildren())
        child->setBounds (0, 0, 0, 0);
    const auto image = paintPanel();
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ (image.getPixelAt (190, y), KlavorinTheme::header) << y;
}

TEST_F (SoundPanelPainting, DispersionCurveDrawsFaintWhenBypassed)
{
    moveControlsDown();
    panel->dispersionDisplayBounds = { 300, 100, 300, 80 };
    panel->dispersionResponse.assign (1000, 0.0f);
    // A square wave of 25 samples at +1 and 25 at -1, so the curve keeps returning to its peak
    // line across the display.
    for (size_t i = 0; i < 1000; ++i)
        panel->dispersionResponse[i] = i % 50 < 25 ? 1.0f : -1.0f;

    const auto withoutCurve = [this]
    {
        // The response is copied and put back because the later paints need it; this image shows
        // the same display with no curve.
        auto saved = panel->dispersionResponse;
        panel->dispersionResponse.clear();
        auto image = paintPanel();
        panel->dispersionResponse = saved;
        return image;
    }();
    const auto lit = paintPanel();
    panel->dispersionBypassSwitch.setToggleState (true, juce::dontSendNotification);
    const auto faint = paintPanel();

    // The peak line: the curve at +1 lies 0.42 of the inner height above the centre.
    int litChanges = 0, faintChanges = 0;
    for (int x = 310; x < 590; ++x)
    {
        // The display is 80 high and 5.5 is left free at top and bottom, so the inner height is
        // 69. The peak is at 100 + 5.5 + 34.5 - 28.98 = 111.02, which is cut to row 111.
        const int y = (int) (100 + 5.5f + 69.0f / 2.0f - 69.0f * 0.42f);
        litChanges += lit.getPixelAt (x, y) != withoutCurve.getPixelAt (x, y) ? 1 : 0;
        faintChanges += faint.getPixelAt (x, y) != withoutCurve.getPixelAt (x, y) ? 1 : 0;
    }
    EXPECT_GT (litChanges, 0);
    EXPECT_GT (faintChanges, 0);
    const auto at = juce::Point<int> (320, (int) (100 + 5.5f + 69.0f / 2.0f - 69.0f * 0.42f));
    // Both curves are visible, so the bypassed one is told apart by how much less it brightens the
    // same pixel.
    EXPECT_GT (lit.getPixelAt (at.x, at.y).getBrightness() - withoutCurve.getPixelAt (at.x, at.y).getBrightness(),
               faint.getPixelAt (at.x, at.y).getBrightness() - withoutCurve.getPixelAt (at.x, at.y).getBrightness());
}
} // namespace

namespace
{
class SoundPanelBackdrop : public SoundPanelPainting
{
protected:
    SoundPanelBackdrop()
    {
        // The existing children are emptied before hosted is added, so hosted alone keeps a size
        // and the computed sections have nothing to surround.
        for (auto* child : panel->getChildren())
            child->setBounds (0, 0, 0, 0);
        panel->editableFrames.clear();
        hosted.setBounds (100, 400, 300, 200);
        panel->addAndMakeVisible (hosted);
    }

    // Destroyed before the base fixture's panel; a JUCE component takes itself out of its parent
    // when it is destroyed.
    juce::Component hosted;
};

TEST_F (SoundPanelBackdrop, HostedPanelsGetABackdropThatStartsBelowTheSectionsAbove)
{
    const auto bare = paintPanel();
    panel->workspacePanels.push_back ({ "transport", &hosted, {}, {} });
    auto withBackdrop = paintPanel();
    EXPECT_NE (bare.getPixelAt (250, 500), withBackdrop.getPixelAt (250, 500));
    EXPECT_NE (bare.getPixelAt (250, 394), withBackdrop.getPixelAt (250, 394)) << "8 px above the panel";

    // A section frame ending above the panel pushes the backdrop's top 5 px below it.
    panel->editableFrames["velocity"] = { 0, 100, 1200, 290 };
    // The frame ends at 100 + 290 = 390, so the backdrop now starts at 395 instead of 400 - 8 =
    // 392. Row 394 is bare again, while row 397 is still covered.
    withBackdrop = paintPanel();
    EXPECT_EQ (bare.getPixelAt (250, 394), withBackdrop.getPixelAt (250, 394));
    EXPECT_NE (bare.getPixelAt (250, 397), withBackdrop.getPixelAt (250, 397));

    // Pads are only taken in while they are the panel's child.
    panel->editableFrames.erase ("velocity");
    panel->workspacePanels.back().name = "pads";
    juce::Component elsewhere;
    // Adding hosted here takes it away from the panel. Its bounds stay the same and the
    // workspacePanels entry still points to it, so only its parent has changed.
    elsewhere.addAndMakeVisible (hosted);
    EXPECT_EQ (bare.getPixelAt (250, 500), paintPanel().getPixelAt (250, 500));
}
} // namespace
