#include "ui/editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui/look/KlavorinTheme.h"

#include <climits>
#include <cmath>

const juce::Identifier KlavorinV2AudioProcessorEditor::editorWidthId { "editorWidth" };
const juce::Identifier KlavorinV2AudioProcessorEditor::editorHeightId { "editorHeight" };

namespace
{
// A stored size comes from a host project and may be anything. It reads as juce::var
// converts to int, except that numbers beyond int's range saturate instead of wrapping.
int storedInt (const juce::var& value)
{
    const auto saturate = [] (double number)
    {
        if (std::isnan (number))
            return 0;
        return static_cast<int> (juce::jlimit (static_cast<double> (INT_MIN), static_cast<double> (INT_MAX), number));
    };

    if (value.isInt() || value.isBool())
        return static_cast<int> (value);
    if (value.isInt64())
        return static_cast<int> (juce::jlimit (static_cast<juce::int64> (INT_MIN), static_cast<juce::int64> (INT_MAX),
                                               static_cast<juce::int64> (value)));
    if (value.isDouble())
        return saturate (static_cast<double> (value));
    if (value.isString())
        return saturate (std::trunc (value.toString().getDoubleValue()));
    return 0;
}

juce::Colour thumbColour() { return KlavorinTheme::accent.withAlpha ((juce::uint8) 0xb2); }
} // namespace

//==============================================================================
void KlavorinV2AudioProcessorEditor::InitialDisplayFitTimer::timerCallback()
{
    const int t = ticks++;
    if (t > 98)
    {
        stopTimer();
        return;
    }
    if (t < 3)
        return;
    if (callback && callback())
        stopTimer();
}

void KlavorinV2AudioProcessorEditor::CompactViewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    juce::Viewport::visibleAreaChanged (newVisibleArea);
    if (onVisibleAreaChanged)
        onVisibleAreaChanged (newVisibleArea);
}

void KlavorinV2AudioProcessorEditor::CompactViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (onMouseWheel && onMouseWheel (e, wheel))
        return;
    juce::Viewport::mouseWheelMove (e, wheel);
}

//==============================================================================
KlavorinV2AudioProcessorEditor::KlavorinV2AudioProcessorEditor (KlavorinV2AudioProcessor& p)
    : AudioProcessorEditor (p), mainPanel (p, *this), processor (p)
{
    // No application icon is set here: the window icon belongs to the host or the
    // standalone program on this platform.
    compactViewport.setViewedComponent (&compactContent, false);
    compactViewport.setScrollBarsShown (false, false, true, false);

    compactViewport.onVisibleAreaChanged = [] (const juce::Rectangle<int>&) {};
    compactViewport.onMouseWheel = [] (const juce::MouseEvent&, const juce::MouseWheelDetails&) { return false; };

    scrollBar.addListener (this);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, thumbColour());

    addChildComponent (scrollBar);
    compactContent.addAndMakeVisible (mainPanel);
    addAndMakeVisible (compactViewport);
    addAndMakeVisible (compactButton);
    compactButton.getProperties().set ("momentaryHardwareButton", true);

    mainPanel.onThemeChanged = [this] { themeChanged(); };
    mainPanel.onThemeChanged();

    compactButton.setTooltip ("Switch between compact and full workspace");
    compactButton.onClick = [this] { setCompactView (! compactView); };

    mainPanel.onLayoutEditingChanged = [this] (bool editing) { layoutEditingChanged (editing); };

    applyInitialSize();
    setResizable (true, true);
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio (canvasRatio());
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        fitEditorToDisplay (*display);

    initialFitTimer.callback = [this] { return fitToCurrentDisplay(); };
    initialFitTimer.startTimer (100);
}

KlavorinV2AudioProcessorEditor::~KlavorinV2AudioProcessorEditor()
{
    stopTimer();
    initialFitTimer.stopTimer();
    scrollBar.removeListener (this);
    compactViewport.onVisibleAreaChanged = nullptr;
    compactViewport.onMouseWheel = nullptr;

    compactButton.setLookAndFeel (nullptr);
    mainPanel.onThemeChanged = nullptr;
    mainPanel.onLayoutEditingChanged = nullptr;
    compactViewport.setViewedComponent (nullptr, false);
}

juce::Rectangle<int> KlavorinV2AudioProcessorEditor::initialSizeFromState (const juce::ValueTree& state)
{
    const juce::Rectangle<int> fallback (defaultWidth, defaultHeight);
    if (! state.hasProperty (editorWidthId))
        return fallback;

    const int w = storedInt (state.getProperty (editorWidthId));
    const int h = storedInt (state.getProperty (editorHeightId));
    if (w <= 0 || h <= 0)
        return fallback;

    // Default sizes of earlier versions: those projects open at today's default.
    static constexpr int earlierDefaults[][2] = { { 1600, 1350 }, { 1600, 1100 }, { 1450, 1100 }, { 1200, 1100 } };
    for (const auto& size : earlierDefaults)
        if (w == size[0] && h == size[1])
            return fallback;

    return { std::max (w, smallestStoredWidth), std::max (h, smallestStoredHeight) };
}

void KlavorinV2AudioProcessorEditor::applyInitialSize()
{
    const auto size = initialSizeFromState (processor.apvts.state);
    setBounds (getX(), getY(), size.getWidth(), size.getHeight());
}

juce::Rectangle<int> KlavorinV2AudioProcessorEditor::canvasBounds() const
{
    const auto& skin = mainPanel.getSkin();
    if (skin.canvasWidth > 0 && skin.canvasHeight > 0)
        return { skin.canvasWidth, skin.canvasHeight };
    return { defaultWidth, defaultHeight };
}

double KlavorinV2AudioProcessorEditor::canvasRatio() const
{
    const auto canvas = canvasBounds();
    return static_cast<double> (canvas.getWidth()) / static_cast<double> (canvas.getHeight());
}

void KlavorinV2AudioProcessorEditor::fitEditorToDisplay (const juce::Displays::Display& display)
{
    fitEditorToUserArea (display.userArea);
}

void KlavorinV2AudioProcessorEditor::fitEditorToUserArea (juce::Rectangle<int> userArea)
{
    const int w = getWidth(), h = getHeight();
    const int uw = userArea.getWidth(), uh = userArea.getHeight();
    if (uw < 65 || uh < 65 || w <= 0 || h <= 0)
        return;

    const double scale = std::min ({ 1.0, (uw - 64) / static_cast<double> (w), (uh - 64) / static_cast<double> (h) });
    const int newW = std::max (1, juce::roundToInt (w * scale));
    const int newH = std::max (1, juce::roundToInt (h * scale));
    if (newW >= w && newH >= h)
        return;

    if (auto* sizeLimits = getConstrainer())
    {
        const int minW = std::min (sizeLimits->getMinimumWidth(), newW);
        const int minH = std::min (sizeLimits->getMinimumHeight(), newH);
        sizeLimits->setSizeLimits (minW, minH,
                                    std::max (sizeLimits->getMaximumWidth(), minW),
                                    std::max (sizeLimits->getMaximumHeight(), minH));
    }
    setBounds (getX(), getY(), newW, newH);
}

bool KlavorinV2AudioProcessorEditor::fitToCurrentDisplay()
{
    if (compactView || mainPanel.isLayoutEditing())
        return true;
    if (! isShowing() || getPeer() == nullptr)
        return false;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        fitEditorToDisplay (*display);
    return true;
}

void KlavorinV2AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101116));
}

void KlavorinV2AudioProcessorEditor::resized()
{
    const int width = getWidth(), height = getHeight();
    const int headerHeight = 0;
    const int viewportHeight = height;

    compactViewport.setBounds (0, headerHeight, width, viewportHeight);
    compactViewport.setScrollBarsShown (false, false, compactView, false);
    scrollBar.setBounds (width - 10, headerHeight, 10, compactView ? height - headerHeight : viewportHeight);

    const auto canvas = canvasBounds();
    if (mainPanel.isLayoutEditing())
    {
        mainPanel.setTransform ({});
        compactContent.setSize (width, viewportHeight);
        mainPanel.setBounds (compactContent.getLocalBounds());

        if (! applyingLayoutMode)
        {
            // Halves round away from zero: a 1204-pixel window gives a 1208 canvas.
            auto& skin = mainPanel.getSkin();
            skin.canvasWidth = std::max (8, static_cast<int> (std::lround (width / 8.0)) * 8);
            skin.canvasHeight = std::max (8, static_cast<int> (std::lround (height / 8.0)) * 8);
            skin.save();
        }
    }
    else
    {
        const float scale = std::min (static_cast<float> (viewportHeight) / static_cast<float> (canvas.getHeight()),
                                      static_cast<float> (width) / static_cast<float> (canvas.getWidth()));
        compactContent.setSize (width, viewportHeight);
        const float xOffset = (static_cast<float> (compactContent.getWidth()) - static_cast<float> (canvas.getWidth()) * scale) * 0.5f;
        const float yOffset = (static_cast<float> (compactContent.getHeight()) - static_cast<float> (canvas.getHeight()) * scale) * 0.5f;

        mainPanel.setTransform ({});
        mainPanel.setBounds (canvas);
        mainPanel.setTransform (juce::AffineTransform::scale (scale).translated (xOffset, yOffset));
    }

    const auto canvasNow = canvasBounds();
    const double s = compactViewport.getWidth() / static_cast<double> (canvasNow.getWidth());
    compactButton.setBounds (juce::roundToInt (236 * s), juce::roundToInt (8 * s),
                             std::max (50, juce::roundToInt (66 * s)), std::max (20, juce::roundToInt (20 * s)));

    scrollBar.toFront (false);
    compactButton.toFront (false);

    if (! compactView && dynamic_cast<KlavorinV2AudioProcessor*> (getAudioProcessor()) != nullptr)
    {
        auto state = processor.apvts.state;
        state.setProperty (editorWidthId, width, nullptr);
        state.setProperty (editorHeightId, height, nullptr);
    }
}

void KlavorinV2AudioProcessorEditor::themeChanged()
{
    compactButton.setLookAndFeel (&mainPanel.lookAndFeel);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, thumbColour());
    compactButton.repaint();
    repaint();
}

void KlavorinV2AudioProcessorEditor::layoutEditingChanged (bool editing)
{
    compactButton.setVisible (! editing);
    if (editing && compactView)
    {
        applyingLayoutMode = true;
        setCompactView (false);
    }

    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio (editing ? 0.0 : canvasRatio());

    applyingLayoutMode = true;
    if (editing)
    {
        const auto canvas = canvasBounds();
        setBounds (getX(), getY(), canvas.getWidth(), canvas.getHeight());
    }
    resized();
    applyingLayoutMode = false;
}

void KlavorinV2AudioProcessorEditor::setCompactView (bool)
{
    // The compact view is not part of this window yet: the editor stays in the full view.
    compactView = false;
}

void KlavorinV2AudioProcessorEditor::scrollToWorkspaceY (int) {}

void KlavorinV2AudioProcessorEditor::timerCallback() {}

void KlavorinV2AudioProcessorEditor::scrollBarMoved (juce::ScrollBar*, double) {}
