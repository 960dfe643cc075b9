/*
 * Lays out the plugin window in two modes that share one canvas coordinate system. The full view
 * scales the whole main panel to fit the window. The compact view scales it to the window's width,
 * scrolls it in a viewport and pins the header and the drum pads in strips outside it.
 * setCompactView moves the pinned components and sets the mode, and resized derives every position
 * from that mode, so a change of mode must end in resized. The window size is read from the
 * processor's state at construction and written back by resized in the full view.
 */
#include "ui/editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "sequencer/StateIdentifiers.h"
#include "ui/look/KlavorinTheme.h"

#include <climits>
#include <cmath>

const juce::Identifier KlavorinV2AudioProcessorEditor::editorWidthId { StateIds::editorWidthProperty };
const juce::Identifier KlavorinV2AudioProcessorEditor::editorHeightId { StateIds::editorHeightProperty };

namespace
{
// A stored size comes from a host project and may be anything. It reads as juce::var
// converts to int, except that numbers beyond int's range saturate instead of wrapping.
int storedInt (const juce::var& value)
{
    const auto saturate = [] (double number)
    {
        // jlimit lets NaN through because its comparisons are all false, and casting NaN to int is
        // undefined.
        if (std::isnan (number))
            return 0;
        // Both int limits are exact as doubles, so the cast stays in range: 3e9 becomes
        // 2147483647.
        return static_cast<int> (juce::jlimit (static_cast<double> (INT_MIN), static_cast<double> (INT_MAX), number));
    };

    if (value.isInt() || value.isBool())
        return static_cast<int> (value);
    // Clamped as integers, before the narrowing cast could wrap.
    if (value.isInt64())
        return static_cast<int> (juce::jlimit (static_cast<juce::int64> (INT_MIN), static_cast<juce::int64> (INT_MAX),
                                               static_cast<juce::int64> (value)));
    if (value.isDouble())
        return saturate (static_cast<double> (value));
    // Text is read as a number and loses its fraction, so "1200.7" gives 1200; text without a
    // leading number gives 0.
    if (value.isString())
        return saturate (std::trunc (value.toString().getDoubleValue()));
    // Void, arrays and objects end here; initialSizeFromState treats 0 as no usable size.
    return 0;
}

// A function rather than a constant, so that themeChanged picks up the accent in force at that
// moment.
juce::Colour thumbColour() { return KlavorinTheme::accent.withAlpha ((juce::uint8) 0xb2); }
} // namespace

//==============================================================================
void KlavorinV2AudioProcessorEditor::InitialDisplayFitTimer::timerCallback()
{
    // With the count starting at 0 and a 100 ms interval, ticks 0 to 2 only wait, ticks 3 to 98
    // try the callback until it returns true, and the next tick gives up, after about ten seconds.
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

// Runs for wheel scrolling, setViewPosition and content resizes alike, which is how the editor's
// separate scroll bar keeps up with every kind of scrolling.
void KlavorinV2AudioProcessorEditor::CompactViewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    juce::Viewport::visibleAreaChanged (newVisibleArea);
    if (onVisibleAreaChanged)
        onVisibleAreaChanged();
}

// Draws in canvas units, 36 high; layoutCompactView scales the component with a transform, so no
// scale appears here.
void KlavorinV2AudioProcessorEditor::StickyHeader::paint (juce::Graphics& g)
{
    g.fillAll (KlavorinTheme::header);
    g.setColour (KlavorinTheme::outline);
    g.fillRect (0, 35, getWidth(), 1);
    g.setColour (KlavorinTheme::accent);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (juce::String ("Klavorin").toUpperCase(), juce::Rectangle<int> (16, 0, 150, 36),
                juce::Justification::centredLeft, true);
}

// Unlike the header, this strip has no transform: padArea is already in pixels, and scale is
// needed for the insets, the corners and the line.
void KlavorinV2AudioProcessorEditor::StickyPads::paint (juce::Graphics& g)
{
    const float s = scale;
    const juce::Rectangle<float> r (padArea.getX(), padArea.getY() + 2.0f * s, padArea.getWidth(), padArea.getHeight() - 4.0f * s);
    // A very short strip leaves nothing once the insets are taken off.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    const auto top = KlavorinTheme::surface.interpolatedWith (KlavorinTheme::surfaceRaised, 0.12f);
    g.setGradientFill (juce::ColourGradient (top, r.getCentreX(), r.getY(), KlavorinTheme::surface, r.getCentreX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, 8.0f * s);

    const float t = std::max (s, 0.7f);
    // A stroke is centred on its path, so insetting by half its thickness keeps it within the
    // filled shape. At a scale of 0.5 the line is 0.7 thick and the inset 0.35.
    const auto outline = r.reduced (t * 0.5f).withWidth (std::max (0.0f, r.getWidth() - t)).withHeight (std::max (0.0f, r.getHeight() - t));
    g.setColour (KlavorinTheme::outline.withAlpha ((juce::uint8) 0x66));
    g.drawRoundedRectangle (outline, 8.0f * s, t);
}

void KlavorinV2AudioProcessorEditor::CompactViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A handler that returns true consumes the event: the viewport does not scroll as well.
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
    // Neither built-in bar is shown, but vertical scrolling stays allowed without one; the
    // editor's own scrollBar takes that place, as it has to run past the viewport's bottom edge.
    compactViewport.setScrollBarsShown (false, false, true, false);

    compactViewport.onVisibleAreaChanged = [this] { synchroniseScrollBar(); };
    compactViewport.onMouseWheel = [this] (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        return handleWheelSnap (e, wheel);
    };

    scrollBar.addListener (this);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, thumbColour());

    addChildComponent (scrollBar);
    compactContent.addAndMakeVisible (mainPanel);
    addAndMakeVisible (compactViewport);
    addAndMakeVisible (compactButton);
    compactButton.getProperties().set ("momentaryHardwareButton", true);

    mainPanel.onThemeChanged = [this] { themeChanged(); };
    // Called once by hand so that the buttons get their look and feel through the same path as a
    // later theme change.
    mainPanel.onThemeChanged();

    addChildComponent (stickyHeader);
    stickyHeader.setLookAndFeel (&mainPanel.lookAndFeel);
    addChildComponent (stickyPads);
    addChildComponent (scrollUpButton);
    addChildComponent (scrollDownButton);

    compactButton.setTooltip ("Switch between compact and full workspace");
    scrollUpButton.setButtonText (juce::CharPointer_UTF8 ("\xe2\x86\x91"));
    scrollUpButton.setTooltip ("Scroll to sound design");
    scrollDownButton.setButtonText (juce::CharPointer_UTF8 ("\xe2\x86\x93"));
    scrollDownButton.setTooltip ("Scroll to the sequencer");
    compactButton.onClick = [this] { setCompactView (! compactView); };
    scrollUpButton.onClick = [this] { scrollToWorkspaceY (0); };
    scrollDownButton.onClick = [this] { scrollToWorkspaceY (sequencerTop()); };

    mainPanel.onLayoutEditingChanged = [this] (bool editing) { layoutEditingChanged (editing); };

    applyInitialSize();
    setResizable (true, true);
    // A window with the canvas's proportions leaves no empty bars beside the scaled panel.
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio (canvasRatio());
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    // Comes after the resize limits, because fitting may lower the minimum size and setting the
    // limits afterwards would raise it again.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        fitEditorToDisplay (*display);

    // paint fills every pixel: the window beneath is never drawn for a repaint inside.
    setOpaque (true);

    // The editor is not on screen yet, so the fit above could only use the primary display. This
    // one repeats it for the display the window really opens on.
    initialFitTimer.callback = [this] { return fitToCurrentDisplay(); };
    initialFitTimer.startTimer (100);

    juce::Desktop::getInstance().addFocusChangeListener (this);
    // The second argument extends the listener to all nested children, not just the editor's own
    // surface.
    addMouseListener (&pointerActivity, true);
    tooltips.watch (*this);
    mainPanel.onWindowOpened = [this] (juce::Component& window) { tooltips.watch (window); };
}

KlavorinV2AudioProcessorEditor::~KlavorinV2AudioProcessorEditor()
{
    // Whatever could still call into the editor is disconnected first, before components are moved
    // or detached.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    stopTimer();
    initialFitTimer.stopTimer();
    removeMouseListener (&pointerActivity);
    scrollBar.removeListener (this);
    // Detaching the viewed component below changes the visible area, which would otherwise call
    // back into the editor.
    compactViewport.onVisibleAreaChanged = nullptr;
    compactViewport.onMouseWheel = nullptr;

    // The pinned parts go home before anything they live in is destroyed.
    if (compactView)
    {
        mainPanel.setHeaderPinned (nullptr);
        mainPanel.drumPads.setTransform ({});
        mainPanel.drumPads.setVisible (true);
        mainPanel.soundControls.addAndMakeVisible (mainPanel.drumPads);
        mainPanel.soundControls.resized();
    }

    // The look and feel is a member of mainPanel, so components that borrow it let go of it before
    // any member is destroyed.
    stickyHeader.setLookAndFeel (nullptr);
    for (auto* button : { &compactButton, &scrollUpButton, &scrollDownButton })
        button->setLookAndFeel (nullptr);
    mainPanel.onThemeChanged = nullptr;
    mainPanel.onLayoutEditingChanged = nullptr;
    // The viewport does not own the content, which is a member here, so it only drops its pointer.
    compactViewport.setViewedComponent (nullptr, false);
}

bool KlavorinV2AudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // A key that has climbed through the main panel was already offered to it and would be handled
    // twice. In the compact view the pads sit in stickyPads, outside the panel, so their unused
    // keys reach it only through here.
    return ! keyHasPassedMainPanel() && mainPanel.keyPressed (key);
}

bool KlavorinV2AudioProcessorEditor::keyStateChanged (bool isKeyDown)
{
    return ! keyHasPassedMainPanel() && mainPanel.keyStateChanged (isKeyDown);
}

// A window that gains the focus from the system keeps it itself (the standalone's window
// wants the focus, and takes it on a click on its title bar or on a control that takes no
// focus), and then no key reaches the editor: the pads take it over.
void KlavorinV2AudioProcessorEditor::globalFocusChanged (juce::Component* focusedComponent)
{
    // An editor that is itself the top-level window is left alone, since it receives keys
    // directly. Giving the pads the focus triggers this callback again, but the focused component
    // is then no longer the window, so it ends there.
    if (focusedComponent != nullptr && focusedComponent != this && focusedComponent == getTopLevelComponent()
        && mainPanel.drumPads.isShowing())
        mainPanel.drumPads.grabKeyboardFocus();
}

// Key events climb from the focused component through its parents.
bool KlavorinV2AudioProcessorEditor::keyHasPassedMainPanel() const
{
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &mainPanel || mainPanel.isParentOf (focused));
}

juce::Rectangle<int> KlavorinV2AudioProcessorEditor::initialSizeFromState (const juce::ValueTree& state)
{
    const juce::Rectangle<int> fallback (defaultWidth, defaultHeight);
    if (! state.hasProperty (editorWidthId))
        return fallback;

    // A missing height reads as 0 and so leads to the default size, as does any value that is zero
    // or negative.
    const int w = storedInt (state.getProperty (editorWidthId));
    const int h = storedInt (state.getProperty (editorHeightId));
    if (w <= 0 || h <= 0)
        return fallback;

    // Default sizes of earlier versions: those projects open at today's default.
    static constexpr int earlierDefaults[][2] = { { 1600, 1350 }, { 1600, 1100 }, { 1450, 1100 }, { 1200, 1100 } };
    // Only an exact pair counts: 1600 by 1100 gives way to the default, while 1600 by 1000 is kept
    // as a size the user chose.
    for (const auto& size : earlierDefaults)
        if (w == size[0] && h == size[1])
            return fallback;

    return { std::max (w, smallestStoredWidth), std::max (h, smallestStoredHeight) };
}

void KlavorinV2AudioProcessorEditor::applyInitialSize()
{
    // Setting the bounds runs resized, which writes the size back, so a replaced or raised size
    // also replaces the one in the state.
    const auto size = initialSizeFromState (processor.apvts.state);
    setBounds (getX(), getY(), size.getWidth(), size.getHeight());
}

juce::Rectangle<int> KlavorinV2AudioProcessorEditor::canvasBounds() const
{
    const auto& skin = mainPanel.getSkin();
    // Both dimensions must be positive, otherwise both are replaced; a mix of skin and default
    // would distort the ratio.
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
    // 64 pixels are kept free in each direction, so an area under 65 leaves no room to fit into.
    if (uw < 65 || uh < 65 || w <= 0 || h <= 0)
        return;

    // The 1.0 means the window only ever shrinks. A 1600 by 1200 window in a 1920 by 1040 area
    // gets min(1, 1.16, 0.813), which gives 1301 by 976.
    const double scale = std::min ({ 1.0, (uw - 64) / static_cast<double> (w), (uh - 64) / static_cast<double> (h) });
    const int newW = std::max (1, juce::roundToInt (w * scale));
    const int newH = std::max (1, juce::roundToInt (h * scale));
    if (newW >= w && newH >= h)
        return;

    // The minimum is lowered to the fitted size first, or the next constrained resize would push
    // the window back beyond the display. The maximum is kept at or above the minimum.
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
    // The result tells the timer whether to stop. In these modes the window no longer has its
    // full-view size, so the fit is dropped for good instead of retried.
    if (compactView || mainPanel.isLayoutEditing())
        return true;
    // Without a native window there is no position to find a display by, so the timer tries again.
    if (! isShowing() || getPeer() == nullptr)
        return false;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        fitEditorToDisplay (*display);
    return true;
}

void KlavorinV2AudioProcessorEditor::paint (juce::Graphics& g)
{
    if (! compactView)
    {
        // The main panel paints every pixel it covers, yet JUCE never leaves a scaled child
        // out of its parent's painting: what lies under it is left out here, or every repaint
        // of a moving part inside it would fill it first.
        const juce::Graphics::ScopedSaveState saved (g);
        // In the full view the viewport and its content both start at the editor's origin, so the
        // panel's bounds in its parent serve as editor coordinates. The one-pixel rim stays
        // painted because the panel's scaled edges may cover only part of a pixel.
        if (mainPanel.isVisible())
            g.excludeClipRegion (mainPanel.getBoundsInParent().reduced (1));
        if (! g.isClipEmpty())
            g.fillAll (juce::Colour (0xff101116));
        return;
    }

    g.fillAll (juce::Colour (0xff101116));

    const int W = getWidth(), H = getHeight();
    const double s = W / static_cast<double> (canvasBounds().getWidth());
    const int margin = std::max (1, juce::roundToInt (7 * s));
    // These bounds are in canvas units and need the factor s, whereas the top of stickyPads is
    // already in pixels. The fill continues the sound panel's column behind the pads and ends 7
    // units above the window's bottom edge.
    const auto sound = mainPanel.soundControls.getBounds();
    const int top = stickyPads.getY();
    g.setColour (KlavorinTheme::backgroundBottom);
    g.fillRect (juce::roundToInt (sound.getX() * s), top, juce::roundToInt (sound.getWidth() * s), std::max (0, H - top - margin));
}

void KlavorinV2AudioProcessorEditor::resized()
{
    const int width = getWidth(), height = getHeight();
    int headerHeight = 0;
    int viewportHeight = height;
    if (compactView)
        layoutCompactView (headerHeight, viewportHeight);

    compactViewport.setBounds (0, headerHeight, width, viewportHeight);
    // Vertical scrolling without a visible bar is allowed only in the compact view; in the full
    // view the content is exactly as large as the viewport.
    compactViewport.setScrollBarsShown (false, false, compactView, false);
    scrollBar.setBounds (width - 10, headerHeight, 10, compactView ? height - headerHeight : viewportHeight);

    const auto canvas = canvasBounds();
    if (mainPanel.isLayoutEditing())
    {
        // While the layout is edited one canvas unit is one pixel: the panel is not scaled, and
        // the canvas follows the window's size instead.
        mainPanel.setTransform ({});
        compactContent.setSize (width, viewportHeight);
        mainPanel.setBounds (compactContent.getLocalBounds());

        // Only a resize by the user changes the skin. layoutEditingChanged sets this flag while it
        // resizes the window itself, which must not overwrite the saved canvas.
        if (! applyingLayoutMode)
        {
            // Halves round away from zero: a 1204-pixel window gives a 1208 canvas.
            auto& skin = mainPanel.getSkin();
            skin.canvasWidth = std::max (8, static_cast<int> (std::lround (width / 8.0)) * 8);
            skin.canvasHeight = std::max (8, static_cast<int> (std::lround (height / 8.0)) * 8);
            skin.save();
        }
    }
    else if (compactView)
    {
        // Only the width sets the scale; whatever does not fit in height is scrolled.
        const float s = static_cast<float> (std::max (1, width)) / static_cast<float> (canvas.getWidth());

        // The content runs from under the header down to 11 units below the pads' frame.
        const int bottom = padsFrameBottom() + mainPanel.soundControls.getY();
        // The header's 36 units are taken off because stickyHeader shows them. With a canvas
        // height of 1100 and a bottom of 700 the content is 711 - 36 = 675 units. The inner max
        // keeps the result from going negative.
        const int contentUnits = std::min (canvas.getHeight(), std::max (36, bottom + 11)) - 36;

        compactContent.setSize (std::max (1, width), std::max (viewportHeight, juce::roundToInt (static_cast<float> (contentUnits) * s)));
        const float xOffset = (static_cast<float> (compactContent.getWidth()) - static_cast<float> (canvas.getWidth()) * s) * 0.5f;
        // Shifts the panel's own header area above the top of the content, so that canvas row 36
        // lands on content row 0.
        const float yOffset = -36.0f * s;

        mainPanel.setTransform ({});
        mainPanel.setBounds (canvas);
        mainPanel.setTransform (juce::AffineTransform::scale (s).translated (xOffset, yOffset));
    }
    else
    {
        // The tighter direction decides, and the offsets centre the rest. A 1600 by 1200 canvas in
        // a 1200 by 600 window gets 0.5, is drawn 800 by 600 and starts at x = 200.
        const float scale = std::min (static_cast<float> (viewportHeight) / static_cast<float> (canvas.getHeight()),
                                      static_cast<float> (width) / static_cast<float> (canvas.getWidth()));
        compactContent.setSize (width, viewportHeight);
        const float xOffset = (static_cast<float> (compactContent.getWidth()) - static_cast<float> (canvas.getWidth()) * scale) * 0.5f;
        const float yOffset = (static_cast<float> (compactContent.getHeight()) - static_cast<float> (canvas.getHeight()) * scale) * 0.5f;

        mainPanel.setTransform ({});
        mainPanel.setBounds (canvas);
        mainPanel.setTransform (juce::AffineTransform::scale (scale).translated (xOffset, yOffset));
    }

    // The button takes its canvas place in the header, scaled as the header is: with a fixed
    // pixel minimum it would cross the header's bottom edge in a small window.
    const juce::Component& header = compactView ? static_cast<juce::Component&> (stickyHeader) : mainPanel;
    // getLocalArea includes the header's transform, so this has to follow the layout above. The
    // same canvas rectangle serves both modes, since stickyHeader and the main panel share an
    // origin.
    compactButton.setBounds (getLocalArea (&header, compactButtonCanvasBounds.toFloat()).toNearestInt());

    synchroniseScrollBar();

    // These overlap the viewport and must stay above it; false leaves the keyboard focus where it
    // is.
    scrollBar.toFront (false);
    compactButton.toFront (false);
    scrollUpButton.toFront (false);
    scrollDownButton.toFront (false);

    // The compact view's size is never stored, so a project reopens at its full-view size.
    if (! compactView && dynamic_cast<KlavorinV2AudioProcessor*> (getAudioProcessor()) != nullptr)
    {
        // Copying a ValueTree copies a reference to the same data, so this writes into the
        // processor's state. Passing no undo manager keeps window resizing out of the undo
        // history.
        auto state = processor.apvts.state;
        state.setProperty (editorWidthId, width, nullptr);
        state.setProperty (editorHeightId, height, nullptr);
    }
}

// The strips of the compact view, top to bottom: header, viewport, pads, a bottom margin.
void KlavorinV2AudioProcessorEditor::layoutCompactView (int& headerHeight, int& viewportHeight)
{
    const int W = getWidth(), H = getHeight();
    const auto canvas = canvasBounds();
    const float s = static_cast<float> (std::max (1, W)) / static_cast<float> (canvas.getWidth());

    // Each strip is taken from what remains, so none gets a negative height and together they fill
    // H. At s = 1 with H = 700 and pads 200 high at home: header 36, margin 17, pad strip 200 + 2
    // * 5 = 210, viewport 437.
    const int hh = std::min (H, std::max (1, juce::roundToInt (36.0f * s)));
    int remaining = H - hh;

    stickyHeader.setTransform ({});
    stickyHeader.setBounds (0, 0, canvas.getWidth(), 36);
    stickyHeader.setTransform (juce::AffineTransform::scale (s));

    const int gap = std::max (2, juce::roundToInt (5.0f * s));
    // The pad strip, gaps included, gets about a third of the window at most, and the pads no more
    // than their scaled home height.
    int padHeight = std::max (1, H / 3 - 2 * gap);
    const int homeHeight = juce::roundToInt (static_cast<float> (padsHomeBounds.getHeight()) * s);
    padHeight = homeHeight > 0 ? std::min (padHeight, homeHeight) : 1;

    const int bottomMargin = std::min (remaining, std::max (1, juce::roundToInt (17.0f * s)));
    remaining -= bottomMargin;
    const int stripHeight = std::min (remaining, padHeight + 2 * gap);
    remaining -= stripHeight;

    headerHeight = hh;
    viewportHeight = remaining;
    const int stripTop = hh + viewportHeight;

    // Both values are for the paint method. The explicit repaint is needed because they can change
    // while the strip's bounds stay the same.
    stickyPads.scale = s;
    stickyPads.padArea = { static_cast<float> (padsHomeBounds.getX()) * s, 0.0f,
                           static_cast<float> (padsHomeBounds.getWidth()) * s, static_cast<float> (stripHeight) };
    stickyPads.setBounds (0, stripTop, W, stripHeight);
    stickyPads.repaint();

    // The pads are the strip's child once setCompactView has moved them. They are laid out at
    // their home size and scaled as a whole, so their inner layout is the same in both views.
    if (auto* pads = stickyPads.getChildComponent (0))
    {
        pads->setTransform ({});
        pads->setBounds (0, 0, padsHomeBounds.getWidth(), padsHomeBounds.getHeight());
        pads->setTransform (juce::AffineTransform::scale (s).translated (static_cast<float> (padsHomeBounds.getX()) * s,
                                                                         static_cast<float> (gap)));
    }

    // The offsets leave 16 pixels to the right, clear of the 10-pixel scroll bar, 8 between the
    // lower button and the pad strip, and 4 between the two buttons.
    scrollDownButton.setBounds (W - 44, stripTop - 36, 28, 28);
    scrollUpButton.setBounds (W - 44, stripTop - 68, 28, 28);
}

void KlavorinV2AudioProcessorEditor::themeChanged()
{
    for (auto* button : { &compactButton, &scrollUpButton, &scrollDownButton })
        button->setLookAndFeel (&mainPanel.lookAndFeel);
    // The bar stores its own copy of the colour, so it has to be given the new one; the paint
    // methods read the theme each time they run.
    scrollBar.setColour (juce::ScrollBar::thumbColourId, thumbColour());
    compactButton.repaint();
    // The look and feel is still the same object, so the header's children would not notice that
    // its contents changed.
    stickyHeader.sendLookAndFeelChange();
    stickyHeader.repaint();
    stickyPads.repaint();
    repaint();
}

void KlavorinV2AudioProcessorEditor::layoutEditingChanged (bool editing)
{
    compactButton.setVisible (! editing);
    if (editing && compactView)
    {
        // Set before leaving the compact view, because setCompactView runs resized, which could
        // otherwise save the restored window size as the skin's canvas.
        applyingLayoutMode = true;
        setCompactView (false);
    }

    // A ratio of 0 lets the user drag to any shape. This follows setCompactView, which locks the
    // ratio again; when editing ends, the lock takes the ratio of the edited canvas.
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio (editing ? 0.0 : canvasRatio());

    applyingLayoutMode = true;
    if (editing)
    {
        const auto canvas = canvasBounds();
        setBounds (getX(), getY(), canvas.getWidth(), canvas.getHeight());
    }
    // Needed even after setBounds, which does nothing when the size is unchanged; on leaving the
    // mode it is the only call that brings the scaled layout back.
    resized();
    applyingLayoutMode = false;
}

//==============================================================================
// The bottom of the sound panel's frame "pads"; 0 while the panel has registered none.
int KlavorinV2AudioProcessorEditor::padsFrameBottom() const
{
    // The result is relative to the sound panel, so resized adds the panel's own y to get canvas
    // units.
    const auto& frames = mainPanel.soundControls.editableFrames;
    const auto pads = frames.find ("pads");
    return pads != frames.end() ? pads->second.getBottom() : 0;
}

int KlavorinV2AudioProcessorEditor::sequencerTop() const
{
    // Both ends of the conversion lie inside the main panel, so the result is in canvas units
    // whatever the current scale or scroll position.
    return mainPanel.getLocalPoint (&mainPanel.sequencer, juce::Point<int>()).getY();
}

void KlavorinV2AudioProcessorEditor::setCompactView (bool compact)
{
    // Entering twice would overwrite the saved full size with the compact one and measure the pads
    // after they had left home.
    if (compactView == compact || (compact && mainPanel.isLayoutEditing()))
        return;

    stopTimer();
    wheelAccumulated = 0.0f;
    wheelGestureDirection = wheelEventCount = wheelSnapDirection = 0;

    auto& pads = mainPanel.drumPads;
    if (compact)
    {
        savedFullWidth = getWidth();
        savedFullHeight = getHeight();
        // Must be measured while the pads are still in the sound panel; layoutCompactView relies
        // on it for their place and size.
        padsHomeBounds = mainPanel.getLocalArea (&pads, pads.getLocalBounds());
        mainPanel.setHeaderPinned (&stickyHeader);
        pads.setTransform ({});
        pads.setVisible (true);
        // Adding the pads to a new parent also removes them from the old one.
        stickyPads.addAndMakeVisible (pads);
    }
    else
    {
        mainPanel.setHeaderPinned (nullptr);
        pads.setTransform ({});
        pads.setVisible (true);
        mainPanel.soundControls.addAndMakeVisible (pads);
        mainPanel.soundControls.resized();
    }

    // Set after the pads have moved and before any setBounds, since resized reads it to choose the
    // layout.
    compactView = compact;
    for (auto* strip : std::initializer_list<juce::Component*> { &stickyHeader, &stickyPads, &scrollUpButton, &scrollDownButton })
        strip->setVisible (compact);
    compactButton.setButtonText (compact ? "Full" : "Compact");

    auto* sizeLimits = getConstrainer();
    if (! compact)
    {
        scrollBar.setVisible (false);
        if (sizeLimits != nullptr)
            sizeLimits->setFixedAspectRatio (canvasRatio());
        // The size from before the compact view comes back, so resizing done in that view is
        // dropped.
        if (savedFullWidth > 0 && savedFullHeight > 0)
            setBounds (getX(), getY(), savedFullWidth, savedFullHeight);
        resized();
        return;
    }

    if (sizeLimits != nullptr)
        sizeLimits->setFixedAspectRatio (0.0);
    const int W = getWidth(), H = getHeight();
    // 62 percent of the height but at least 560, plus the 17-unit bottom margin of
    // layoutCompactView. From 1600 by 1100 on a 1600-wide canvas this gives 682 + 17 = 699; a
    // height of 800 gives 560 + 17.
    const int newHeight = std::max (560, juce::roundToInt (static_cast<float> (H) * 0.62f))
                          + juce::roundToInt (17.0f * static_cast<float> (W) / static_cast<float> (canvasBounds().getWidth()));
    setBounds (getX(), getY(), W, newHeight);
    resized();
    compactViewport.setViewPosition (0, 0);
}

void KlavorinV2AudioProcessorEditor::synchroniseScrollBar()
{
    const int vh = compactViewport.getViewHeight();
    const int vy = compactViewport.getViewPositionY();
    const int ch = compactContent.getHeight();

    // The bar works in content pixels, and its limits are never smaller than the view, so the
    // current range always fits.
    scrollBar.setRangeLimits (0.0, static_cast<double> (std::max (vh, ch)));
    // Without a notification, or scrollBarMoved would answer and stop a running scroll animation.
    scrollBar.setCurrentRange (static_cast<double> (vy), static_cast<double> (vh), juce::dontSendNotification);
    scrollBar.setVisible (compactView && vh > 0 && ch > vh);
}

void KlavorinV2AudioProcessorEditor::scrollToWorkspaceY (int y)
{
    if (! compactView)
        return;

    const double s = compactContent.getWidth() / static_cast<double> (canvasBounds().getWidth());
    const int maxY = std::max (0, compactContent.getHeight() - compactViewport.getViewHeight());
    // y is in canvas units and the content starts at row 36, so 536 at a scale of 0.5 gives 250,
    // capped at the last scrollable position. Values up to 36 mean the top.
    const int target = juce::jlimit (0, maxY, juce::roundToInt (std::max (y - 36, 0) * s));
    const int current = compactViewport.getViewPositionY();

    // scrollLastY starts at the current position so that the first timer tick does not mistake it
    // for outside scrolling.
    scrollStartY = scrollLastY = current;
    scrollTargetY = target;
    if (target == current)
    {
        stopTimer();
        return;
    }

    scrollStartMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (16);
}

void KlavorinV2AudioProcessorEditor::timerCallback()
{
    // Scrolling by other means (wheel, scroll bar) ends the animation.
    if (! compactView || compactViewport.getViewPositionY() != scrollLastY)
    {
        stopTimer();
        return;
    }

    // Progress follows the clock, not the number of ticks, so late ticks do not lengthen the 300
    // ms. The curve starts and ends slowly: t = 0.25 gives 0.15625, or 100 pixels of a 640-pixel
    // way.
    const double t = juce::jlimit (0.0, 1.0, (juce::Time::getMillisecondCounterHiRes() - scrollStartMs) / 300.0);
    const double eased = t * t * (3.0 - 2.0 * t);
    const int y = juce::roundToInt (scrollStartY + (scrollTargetY - scrollStartY) * eased);
    compactViewport.setViewPosition (0, y);
    // Read back because the viewport may limit the position; if it did, the target cannot be
    // reached and the animation ends below.
    scrollLastY = compactViewport.getViewPositionY();

    if (t >= 1.0 || scrollLastY != y)
        stopTimer();
}

void KlavorinV2AudioProcessorEditor::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar != &scrollBar || ! compactView)
        return;
    // Dragging the bar takes over from a running animation.
    stopTimer();
    compactViewport.setViewPosition (0, juce::roundToInt (newRangeStart));
}

bool KlavorinV2AudioProcessorEditor::handleWheelSnap (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto mods = e.mods;
    // Events with these modifiers, and mainly horizontal ones below, go on to the viewport
    // unchanged.
    if (! compactView || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    if (wheel.deltaY == 0.0f || std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
        return false;

    const double now = juce::Time::getMillisecondCounterHiRes();
    const int direction = wheel.deltaY < 0.0f ? 1 : -1;
    const double gap = now - lastWheelMs;
    lastWheelMs = now;

    // The rest of a gesture that has already snapped is swallowed.
    if (wheelSnapDirection != 0 && wheelSnapDirection == direction && gap < 180.0)
        return true;
    wheelSnapDirection = 0;

    // Momentum after the fingers have lifted scrolls normally and never counts towards a snap.
    if (wheel.isInertial)
        return false;

    float sum = wheelAccumulated;
    int count = wheelEventCount;
    // Only events in one direction within 120 ms of the first add up; anything else starts a new
    // gesture with this event as its first.
    if (! (direction == wheelGestureDirection && now - wheelGestureStartMs <= 120.0 && gap < 180.0))
    {
        wheelGestureDirection = direction;
        wheelGestureStartMs = now;
        sum = 0.0f;
        count = 0;
    }

    wheelAccumulated = sum + std::abs (wheel.deltaY);
    wheelEventCount = count + 1;

    // count excludes the current event, so a smooth device needs two events and a stepped wheel
    // three. Three steps of 0.05 add up to 0.15 and snap on the third; the first two have scrolled
    // normally.
    const bool snap = wheel.isSmooth ? (count >= 1 && wheelAccumulated >= 0.24f) : (count >= 2 && wheelAccumulated >= 0.1f);
    if (! snap)
        return false;

    // Remembering the direction makes the check above swallow the rest of this gesture, which
    // would otherwise move the view and so end the animation.
    wheelSnapDirection = direction;
    wheelAccumulated = 0.0f;
    wheelEventCount = 0;
    scrollToWorkspaceY (direction > 0 ? sequencerTop() : 0);
    return true;
}
