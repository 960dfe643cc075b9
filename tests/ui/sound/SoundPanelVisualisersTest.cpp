/*
 * Checks the curves that the panel's displays build and how they paint, without a window. The
 * first groups feed an envelope, response or scope display on its own and read its paths as
 * points, or compare painted images. The SoundPanelResponses tests go through a whole panel: they
 * select a sound, set sliders silently, call an update method and inspect the resulting paths,
 * magnitudes or coefficients. Expected positions follow from fixed display sizes, with y growing
 * downwards, so a higher level means a smaller y.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "ui/look/KlavorinTheme.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <cmath>
#include <vector>

namespace
{
using SoundPanelTest::Fixture;
using Envelope = SoundControlsComponent::EnvelopeVisualizer;
using Response = SoundControlsComponent::FilterVisualizer;

struct PathPoints
{
    std::vector<juce::Point<float>> points;
    int subPaths = 0;
};

// Collects the points of starts and straight lines in path order, so an index stands for a known
// step of the curve. Curved segments and closing elements add no point.
PathPoints pointsOf (const juce::Path& path)
{
    PathPoints result;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++result.subPaths;
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            result.points.push_back ({ it.x1, it.y1 });
    }
    return result;
}

juce::Image paintOf (juce::Component& component)
{
    // The image starts out transparent and is at least one pixel each way, so a component without
    // a size can be painted too.
    juce::Image image (juce::Image::ARGB, std::max (component.getWidth(), 1), std::max (component.getHeight(), 1), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// Walks over the first image's area, so both images should come from components of the same size.
// One differing pixel is enough.
bool imagesDiffer (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}

//==============================================================================
TEST (SoundPanelEnvelopeDisplay, ShapeZeroIsStraightAndEqualTimesPeakInTheMiddle)
{
    Envelope display;
    display.setSize (200, 100);
    display.update (0.5f, 0.5f, 0.0f);

    const auto fill = pointsOf (display.fillPath).points;
    // One starting corner, 30 attack points, 30 decay points and one closing corner. Index 30 is
    // thus the peak, while 15 and 45 lie half way through the attack and the decay.
    ASSERT_EQ (fill.size(), 1u + 30u + 30u + 1u);
    // The peak (the last attack point) lies at half the width on the top edge.
    EXPECT_FLOAT_EQ (fill[30].x, 100.0f);
    EXPECT_FLOAT_EQ (fill[30].y, 0.0f);
    // Straight: the attack's middle point lies halfway up.
    EXPECT_NEAR (fill[15].y, 50.0f, 1.0e-3f);
    // Half way in time gives half the level when the power is 1, so on a height of 100 both sides
    // pass through 50.
    EXPECT_NEAR (fill[45].y, 50.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (display.attackFraction, 0.5f);
    EXPECT_FLOAT_EQ (display.curvePower, 1.0f);
    EXPECT_FLOAT_EQ (display.totalTime, 1.0f);
}

TEST (SoundPanelEnvelopeDisplay, ShapeBendsTheCurveBothWays)
{
    Envelope display;
    display.setSize (200, 100);

    // Power 32: a slow attack and a fast decay.
    display.update (0.5f, 0.5f, -100.0f);
    auto fill = pointsOf (display.fillPath).points;
    // At half time, 0.5 to the power 32 is nearly zero, which puts the middle points almost on the
    // baseline at 100.
    EXPECT_FLOAT_EQ (display.curvePower, 32.0f);
    EXPECT_GT (fill[15].y, 99.0f);
    EXPECT_GT (fill[45].y, 99.0f);

    // Power 1/32: the reverse.
    display.update (0.5f, 0.5f, 100.0f);
    fill = pointsOf (display.fillPath).points;
    // 0.5 to the power 1/32 is about 0.979, so the middle points lie about 2 pixels below the top
    // edge.
    EXPECT_FLOAT_EQ (display.curvePower, 1.0f / 32.0f);
    EXPECT_LT (fill[15].y, 5.0f);
    EXPECT_LT (fill[45].y, 5.0f);
}

TEST (SoundPanelEnvelopeDisplay, RecessedStrokeStopsNearTheBaselineWhileTheFillRunsOn)
{
    Envelope display;
    // The property comes before update, because update is what builds the inset paths.
    display.getProperties().set ("recessedGraph", true);
    display.setSize (200, 100);
    // No attack and a steep decay bring the level down early, which leaves many decay points that
    // the stroke can drop.
    display.update (0.0f, 0.5f, -100.0f);

    const auto fill = pointsOf (display.fillPath).points;
    const auto stroke = pointsOf (display.strokePath).points;
    EXPECT_LT (stroke.size(), fill.size() - 1);
    // Inset plot: (6, 5.5) to (194, 94.5); the fill still closes at the bottom right.
    EXPECT_FLOAT_EQ (fill.back().x, 194.0f);
    EXPECT_FLOAT_EQ (fill.back().y, 94.5f);
    EXPECT_FLOAT_EQ (stroke.front().x, 6.0f);
    EXPECT_LE ((94.5f - stroke.back().y), 0.5f);
    // The last stroke point is the first to come within half a pixel of the baseline; the one
    // before it is still clearly above.
    EXPECT_GT ((94.5f - stroke[stroke.size() - 2].y), 0.5f);
}

TEST (SoundPanelEnvelopeDisplay, PlayheadDotOnlyInsideTheOpenRange)
{
    Envelope display;
    display.setSize (120, 60);
    display.update (0.1f, 0.4f, 0.0f);

    display.playhead = 0.0f;
    const auto idle = paintOf (display);
    // 0.001 and 0.999 draw nothing themselves, so the dot needs a playhead strictly between them.
    for (const float outside : { 0.001f, 0.999f, 1.0f })
    {
        display.playhead = outside;
        EXPECT_FALSE (imagesDiffer (idle, paintOf (display))) << outside;
    }
    display.playhead = 0.5f;
    EXPECT_TRUE (imagesDiffer (idle, paintOf (display)));
}

TEST (SoundPanelEnvelopeDisplay, EmptySizeAndZeroTimesBuildWithoutError)
{
    Envelope display;
    // The display has no size yet and both times are zero, so a plain attack / total would be 0 /
    // 0; the fraction must come out as 0.
    display.update (0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (display.attackFraction, 0.0f);
    EXPECT_FLOAT_EQ (display.curvePower, 1.0f);
    // A playhead inside the open range makes painting go as far as the dot even with nothing to
    // place it on.
    display.playhead = 0.5f;
    paintOf (display);
}

//==============================================================================
TEST (SoundPanelResponseDisplay, FlatSpectraLieOnTheirLevels)
{
    Response display;
    // The 96 pixels of height cover 96 dB, one pixel per decibel, with 0 dB in the middle at 48.
    display.setSize (100, 96);

    // 513 magnitudes are the bins of a 1024 point transform from zero to half the sample rate. A
    // magnitude of 1 is 0 dB.
    display.update (std::vector<float> (513, 1.0f));
    auto stroke = pointsOf (display.strokePath).points;
    // The starting corner, then one point per column.
    ASSERT_EQ (stroke.size(), 101u);
    for (size_t i = 1; i < stroke.size(); ++i)
    {
        EXPECT_FLOAT_EQ (stroke[i].y, 48.0f);
        EXPECT_FLOAT_EQ (stroke[i].x, (float) (i - 1));
    }

    display.update (std::vector<float> (513, 251.2f));
    stroke = pointsOf (display.strokePath).points;
    // 20 * log10 (251.2) is 48 dB, exactly the top edge.
    EXPECT_NEAR (stroke[50].y, 0.0f, 0.01f);

    // Silence and damaged values sit on the floor, below the area.
    display.update ({ 0.0f, std::numeric_limits<float>::quiet_NaN() });
    stroke = pointsOf (display.strokePath).points;
    for (size_t i = 1; i < stroke.size(); ++i)
        EXPECT_FLOAT_EQ (stroke[i].y, 96.0f + 52.0f);
}

TEST (SoundPanelResponseDisplay, ColumnsRunLogarithmicallyFromTwentyHertz)
{
    // A spectrum rising one unit per bin shows at each column the bin of its frequency.
    std::vector<float> rising (513);
    for (size_t i = 0; i < rising.size(); ++i)
        rising[i] = (float) i + 1.0f;

    Response display;
    display.setSize (100, 96);
    display.update (rising);
    const auto stroke = pointsOf (display.strokePath).points;

    const auto expectedY = [] (double frequency)
    {
        // Bins are 24000 / 512 Hz apart and bin i holds i + 1. 20 Hz falls on bin 0.427 and should
        // read 1.427, so the display has to interpolate between bins.
        const double magnitude = frequency / 24000.0 * 512.0 + 1.0;
        return 96.0 - (20.0 * std::log10 (magnitude) + 48.0);
    };
    EXPECT_NEAR (stroke[1].y, expectedY (20.0), 1.0e-3);
    // The last of 100 columns lies at 99 hundredths of the three decades from 20 Hz, which is
    // about 18665 Hz and not 20 kHz.
    EXPECT_NEAR (stroke.back().y, expectedY (20.0 * std::pow (1000.0, 0.99)), 1.0e-3);
}

TEST (SoundPanelResponseDisplay, EmptySpectrumClearsTheCurve)
{
    Response display;
    display.setSize (50, 30);
    display.update (std::vector<float> (513, 1.0f));
    // The first update leaves a curve behind, so the empty one has something to clear.
    display.update ({});
    EXPECT_TRUE (display.fillPath.isEmpty());
    EXPECT_TRUE (display.strokePath.isEmpty());
    paintOf (display);
}

//==============================================================================
TEST (SoundPanelScope, ReadoutRoundsHalvesAwayFromZero)
{
    SoundControlsComponent::Oscilloscope scope;
    // 2.5 is the case that matters: rounding halves to even would show 2 here.
    const std::pair<float, const char*> cases[] = {
        { 2.5f, "CPU: 3%  S: 3" }, { 2.4f, "CPU: 2%  S: 3" }, { 12.4f, "CPU: 12%  S: 3" }, { 0.0f, "CPU: 0%  S: 3" },
    };
    scope.voiceCount = 3;
    for (const auto& [load, text] : cases)
    {
        scope.cpuLoad = load;
        EXPECT_EQ (scope.readoutText(), juce::String (text)) << load;
    }
}

// The readout is kept as a picture between beats: a new figure shows at once, and the same
// figure again draws the same pixels.
TEST (SoundPanelScope, ReadoutPictureFollowsItsText)
{
    SoundControlsComponent::Oscilloscope scope;
    scope.setSize (160, 80);
    scope.samples = std::vector<float> (64, 0.3f);
    scope.voiceCount = 3;
    const auto three = paintOf (scope);
    scope.voiceCount = 4;
    const auto four = paintOf (scope);
    EXPECT_TRUE (imagesDiffer (three, four));
    scope.voiceCount = 3;
    // Going back to 3 must restore the first picture, which fails if the kept picture isn't
    // renewed along with the text.
    EXPECT_FALSE (imagesDiffer (three, paintOf (scope)));
}

TEST (SoundPanelScope, DrawsTheTraceOnlyFromTwoSamples)
{
    SoundControlsComponent::Oscilloscope scope;
    scope.setSize (160, 80);
    // A single sample has no neighbour to draw a line to, so this picture shows the scope without
    // a trace.
    scope.samples = { 0.5f };
    const auto withoutTrace = paintOf (scope);
    scope.samples = std::vector<float> (64, 0.8f);
    EXPECT_TRUE (imagesDiffer (withoutTrace, paintOf (scope)));
}

//==============================================================================
class SoundPanelResponses : public Fixture
{
protected:
    SoundPanelResponses()
    {
        makePanel();
        // The sizes are set after the panel has laid itself out and replace its own, so the
        // coordinates below don't depend on the skin.
        panel->filterDisplay->setSize (200, 80);
        panel->eqDisplay->setSize (200, 80);
        panel->waveformDisplay->setSize (100, 40);
    }

    // Largest magnitude the last transform left, and its bin.
    std::pair<float, size_t> peakOfMagnitudes() const
    {
        const auto& m = panel->magnitudes;
        const auto it = std::max_element (m.begin(), m.end());
        return { *it, (size_t) std::distance (m.begin(), it) };
    }
};

TEST_F (SoundPanelResponses, NothingChangesWithoutASelectedSound)
{
    panel->updateVisualizers();
    panel->updateWaveformVisualizer();
    // Even a forced update has to do nothing while no sound is selected.
    panel->updateDispersionImpulseResponse (true);
    EXPECT_TRUE (panel->filterDisplay->fillPath.isEmpty());
    EXPECT_TRUE (panel->waveformDisplay->path.isEmpty());
    EXPECT_TRUE (panel->dispersionResponse.empty());
    EXPECT_FALSE (panel->dispersionKeyValid);
}

TEST_F (SoundPanelResponses, DefaultResonanceShowsNoPeak)
{
    panel->setSoundIndex (0);
    panel->filterResSlider->setValue (0.707, juce::dontSendNotification);
    panel->filterTypeSlider->setValue (0.0, juce::dontSendNotification);
    panel->filterCutoffSlider->setValue (1000.0, juce::dontSendNotification);
    panel->eqGainSlider->setValue (0.0, juce::dontSendNotification);
    panel->updateVisualizers();

    // The equaliser's transform comes last: flat at 0 dB.
    const auto [eqPeak, eqBin] = peakOfMagnitudes();
    // With no gain the equaliser passes everything unchanged, so the largest magnitude is 1.
    EXPECT_NEAR (eqPeak, 1.0f, 1.0e-3f);
    EXPECT_FALSE (panel->filterDisplay->fillPath.isEmpty());
    // A resonance of 0.707 maps to a damping of 2.
    EXPECT_FLOAT_EQ (panel->filterPreview.damping, 2.0f);
}

TEST_F (SoundPanelResponses, FilterCopyPassesTheLowsAndCutsTheHighs)
{
    panel->setSoundIndex (0);
    panel->filterCutoffSlider->setValue (1000.0, juce::dontSendNotification);
    panel->filterResSlider->setValue (0.707, juce::dontSendNotification);
    panel->filterTypeSlider->setValue (0.0, juce::dontSendNotification);
    panel->updateVisualizers();

    // The filter display shows 20 Hz at 0 dB (the centre line) and the top end far below.
    const auto stroke = pointsOf (panel->filterDisplay->strokePath).points;
    ASSERT_GT (stroke.size(), 10u);
    // The plot is inset by 5.5 at the top and bottom, leaving 69 of the 80 pixels; its middle is
    // 5.5 + 34.5 = 40.
    const float centre = 5.5f + 69.0f / 2.0f;
    EXPECT_NEAR (stroke[1].y, centre, 1.0f);
    EXPECT_GT (stroke.back().y, centre + 20.0f);
}

TEST_F (SoundPanelResponses, EqualiserBoostPeaksAtItsFrequency)
{
    panel->setSoundIndex (0);
    panel->eqFreqSlider->setValue (3000.0, juce::dontSendNotification);
    panel->eqGainSlider->setValue (12.0, juce::dontSendNotification);
    panel->eqQSlider->setValue (1.0, juce::dontSendNotification);
    panel->updateVisualizers();

    const auto [peak, bin] = peakOfMagnitudes();
    // 12 dB is a magnitude of 10 ^ (12 / 20), about 3.98.
    EXPECT_NEAR (peak, std::pow (10.0f, 12.0f / 20.0f), 0.05f);
    // A bin is 48000 / 1024 = 46.875 Hz wide, so 3000 Hz is bin 64; the check allows one bin
    // either way.
    EXPECT_NEAR ((double) bin * 48000.0 / 1024.0, 3000.0, 48000.0 / 1024.0);
}

// The responses are drawn from the coefficients the voice computes for the same settings,
// to the bit, so the display cannot drift from what is heard.
TEST_F (SoundPanelResponses, CoefficientsAreTheVoicesOwn)
{
    struct Setting { double cutoff, resonance, eqFrequency, eqGain, eqQ; };
    // The rows run from low to high cutoffs and include cuts, boosts, a gain of exactly zero and
    // one of 0.01 next to it.
    const Setting settings[] = {
        { 20.0, 0.1, 20.0, -30.0, 0.1 },     { 150.0, 0.707, 100.0, -6.0, 0.5 },
        { 1000.0, 1.0, 1000.0, 0.0, 1.0 },   { 3333.0, 1.37, 3000.0, 12.0, 2.2 },
        { 5000.0, 2.5, 8000.0, 30.0, 10.0 }, { 11999.0, 6.0, 15000.0, -17.5, 4.0 },
        { 20000.0, 10.0, 20000.0, 0.01, 0.7 },
    };

    panel->setSoundIndex (0);
    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.cutoff);
        panel->filterCutoffSlider->setValue (setting.cutoff, juce::dontSendNotification);
        panel->filterResSlider->setValue (setting.resonance, juce::dontSendNotification);
        panel->eqFreqSlider->setValue (setting.eqFrequency, juce::dontSendNotification);
        panel->eqGainSlider->setValue (setting.eqGain, juce::dontSendNotification);
        panel->eqQSlider->setValue (setting.eqQ, juce::dontSendNotification);
        panel->updateVisualizers();

        DSP::DrumSound::SoundCore voice;
        // The voice is prepared at the preview's own rate, since the coefficients depend on it and
        // would differ at another.
        voice.prepare (panel->filterPreview.sampleRate, 64);
        // The inputs are read back through visualizerValue and not taken from the table, so the
        // voice gets exactly the numbers the display used, after any rounding by the sliders.
        voice.updateFilterCoefficients (panel->visualizerValue ("filterCutoff"), panel->visualizerValue ("filterRes"));
        voice.updateEqualiserCoefficients (panel->visualizerValue ("eqFreq"), panel->visualizerValue ("eqGain"),
                                           panel->visualizerValue ("eqQ"));

        // Compared for exact equality: a tolerance would hide a second, slightly different
        // formula.
        EXPECT_EQ (panel->filterPreview.f, voice.filterFrequency);
        EXPECT_EQ (panel->filterPreview.damping, voice.filterDamping);
        const auto& eq = panel->eqPreview;
        EXPECT_EQ (eq.sampleRate, panel->filterPreview.sampleRate);
        EXPECT_EQ (eq.b0, voice.eqB0);
        EXPECT_EQ (eq.b1, voice.eqB1);
        EXPECT_EQ (eq.b2, voice.eqB2);
        EXPECT_EQ (eq.a1, voice.eqA1);
        EXPECT_EQ (eq.a2, voice.eqA2);
    }
}

TEST_F (SoundPanelResponses, ValuesFollowTheSliderOverTheParameter)
{
    panel->setSoundIndex (0);
    panel->filterCutoffSlider->setValue (432.0, juce::dontSendNotification);
    // The slider was moved silently, so the parameter hasn't followed and the value can only be
    // the slider's.
    EXPECT_FLOAT_EQ (panel->visualizerValue ("filterCutoff"), 432.0f);
    EXPECT_FLOAT_EQ (panel->visualizerValue ("outputBus"), plain (0, "outputBus"));
    // An unknown name yields zero instead of failing.
    EXPECT_FLOAT_EQ (panel->visualizerValue ("noSuchParameter"), 0.0f);
}

TEST_F (SoundPanelResponses, WaveformShapesAreCachedAndRebuiltAfterTheSample)
{
    panel->setSoundIndex (0);
    panel->waveformBox->setSelectedId (1, juce::dontSendNotification);
    panel->updateWaveformVisualizer();
    auto points = pointsOf (panel->waveformDisplay->path).points;
    // One starting point and then one per column, so column n is at index n + 1.
    ASSERT_EQ (points.size(), 101u);
    EXPECT_EQ (panel->waveformDisplay->shownWaveform, 0);
    // Two sine cycles across 100 columns, at 0.4 of the height: half a cycle at column 25.
    EXPECT_NEAR (points[1 + 25].y, 20.0f, 0.05f);
    // Column 12 is 0.24 of a cycle in, close to the crest. The middle is 20 and the swing 0.4 * 40
    // = 16, which puts it near y = 4.
    EXPECT_NEAR (points[1 + 12].y, 20.0f - 16.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 24.0 / 100.0), 0.01f);

    // Emptying the path by hand makes a rebuild visible: it stays empty only if the update took
    // the cached way out.
    panel->waveformDisplay->path.clear();
    panel->updateWaveformVisualizer();
    EXPECT_TRUE (panel->waveformDisplay->path.isEmpty()) << "an unchanged shape is not rebuilt";

    panel->waveformBox->setSelectedId (6, juce::dontSendNotification);
    panel->updateWaveformVisualizer();
    // -1 marks that no cached shape is shown, so the next basic waveform is built anew.
    EXPECT_EQ (panel->waveformDisplay->shownWaveform, -1);
    points = pointsOf (panel->waveformDisplay->path).points;
    ASSERT_EQ (points.size(), 2u) << "no sample: a flat line";
    EXPECT_FLOAT_EQ (points[0].y, 20.0f);
    EXPECT_FLOAT_EQ (points[1].y, 20.0f);
    EXPECT_FLOAT_EQ (points[1].x, 100.0f);

    panel->waveformBox->setSelectedId (3, juce::dontSendNotification);
    panel->updateWaveformVisualizer();
    EXPECT_EQ (panel->waveformDisplay->shownWaveform, 2);
    EXPECT_EQ (pointsOf (panel->waveformDisplay->path).points.size(), 101u);
}

TEST_F (SoundPanelResponses, SampleOutlineUsesStrokesOrMaximaByLength)
{
    panel->setSoundIndex (0);
    panel->waveformBox->setSelectedId (6, juce::dontSendNotification);

    juce::AudioBuffer<float> shortSample (1, 50);
    // 50 samples spread over 100 columns give fewer than one per column, which selects the single
    // continuous line.
    for (int i = 0; i < 50; ++i)
        shortSample.setSample (0, i, 0.5f);
    processor.sounds[0].setSample (shortSample, 44100.0);
    panel->updateWaveformVisualizer();
    auto outline = pointsOf (panel->waveformDisplay->path);
    EXPECT_EQ (outline.subPaths, 1);
    ASSERT_EQ (outline.points.size(), 101u);
    EXPECT_FLOAT_EQ (outline.points[2].y, 20.0f - 0.5f * 16.0f) << "column 1 holds sample 0";
    EXPECT_FLOAT_EQ (outline.points[1].y, 20.0f) << "column 0 holds no sample";

    juce::AudioBuffer<float> longSample (1, 1000);
    // Ten samples fall on each column and contain both extremes, so each stroke should run from
    // -0.5 to 1.
    for (int i = 0; i < 1000; ++i)
        longSample.setSample (0, i, i % 2 == 0 ? 1.0f : -0.5f);
    processor.sounds[0].setSample (longSample, 44100.0);
    panel->updateWaveformVisualizer();
    outline = pointsOf (panel->waveformDisplay->path);
    // One start at the left plus a separate vertical stroke for each of the 100 columns. Points 1
    // and 2 are the first stroke's lower end at 28 and upper end at 4.
    EXPECT_EQ (outline.subPaths, 1 + 100);
    EXPECT_FLOAT_EQ (outline.points[1].y, 20.0f + 0.5f * 16.0f);
    EXPECT_FLOAT_EQ (outline.points[2].y, 20.0f - 16.0f);
}

TEST_F (SoundPanelResponses, DispersionResponseIsPeakNormalisedAndKeyed)
{
    panel->setSoundIndex (0);
    panel->updateDispersionImpulseResponse (true);
    // Half of 44100 samples, as nothing has prepared the processor with another rate.
    ASSERT_EQ (panel->dispersionResponse.size(), 22050u) << "half a second at the unprepared rate";
    float peak = 0.0f;
    for (const auto v : panel->dispersionResponse)
        peak = std::max (peak, std::abs (v));
    EXPECT_NEAR (peak, 1.0f, 1.0e-6f);
    EXPECT_TRUE (panel->dispersionKeyValid);
    EXPECT_FLOAT_EQ (panel->dispersionKey[9], 0.0f);

    // Unchanged controls keep the response; a moved control recomputes it.
    panel->dispersionResponse.assign (3, 0.25f);
    panel->updateDispersionImpulseResponse (false);
    EXPECT_EQ (panel->dispersionResponse.size(), 3u);

    panel->metalFeedbackDbSlider->setValue (panel->metalFeedbackDbSlider->getValue() - 3.0, juce::dontSendNotification);
    // Without forcing, the changed slider value alone has to invalidate the key.
    panel->updateDispersionImpulseResponse (false);
    EXPECT_EQ (panel->dispersionResponse.size(), 22050u);
}
} // namespace
