#pragma once

#include <JuceHeader.h>

#include "ui/editor/HoverTooltips.h"
#include "ui/editor/MainPanel.h"

#include <functional>

class KlavorinV2AudioProcessor;

// The plug-in window. The main panel is laid out once at the skin canvas size and scaled to
// the window; the editor decides only the window size and that scale. The size lives on the
// root of the processor's parameter tree ("editorWidth", "editorHeight"), so it comes back
// with the host project.
class KlavorinV2AudioProcessorEditor : public juce::AudioProcessorEditor,
                                       private juce::Timer,
                                       private juce::ScrollBar::Listener,
                                       private juce::FocusChangeListener
{
public:
    explicit KlavorinV2AudioProcessorEditor (KlavorinV2AudioProcessor&);
    ~KlavorinV2AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The compact view moves the pads and the header out of the main panel, and with them
    // the keyboard focus: keys that come up this way without having passed the main panel
    // are handed to it, so both views answer every key the same way.
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    void fitEditorToDisplay (const juce::Displays::Display& display);
    void fitEditorToUserArea (juce::Rectangle<int> userArea);

    // The size to open at, from the stored size: old default sizes and damaged values
    // give the default, small ones are raised.
    static juce::Rectangle<int> initialSizeFromState (const juce::ValueTree& state);

    static const juce::Identifier editorWidthId;
    static const juce::Identifier editorHeightId;
    static constexpr int defaultWidth = 1600;
    static constexpr int defaultHeight = 1000;
    static constexpr int smallestStoredWidth = 1100;
    static constexpr int smallestStoredHeight = 688;
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 560;
    static constexpr int maximumWidth = 5000;
    static constexpr int maximumHeight = 4000;
    // Where the compact button sits on the header, in canvas units.
    static inline const juce::Rectangle<int> compactButtonCanvasBounds { 236, 8, 66, 20 };

    // The skin canvas, or 1600 x 1000 without one; read afresh because layout editing
    // can change it.
    juce::Rectangle<int> canvasBounds() const;
    double canvasRatio() const;

    class InitialDisplayFitTimer : public juce::Timer
    {
    public:
        void timerCallback() override;

        std::function<bool()> callback;
        int ticks = 0;
    };

    // The compact view's strip at the top: it hosts the main panel's header widgets.
    class StickyHeader : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    // The compact view's strip at the bottom: it hosts the drum pads.
    class StickyPads : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

        float scale = 1.0f;
        juce::Rectangle<float> padArea;
    };

    class CompactViewport : public juce::Viewport
    {
    public:
        using juce::Viewport::Viewport;

        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

        std::function<void()> onVisibleAreaChanged;
        std::function<bool (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onMouseWheel;
    };

    MainPanel mainPanel;
    InitialDisplayFitTimer initialFitTimer;
    StickyHeader stickyHeader;
    CompactViewport compactViewport;
    StickyPads stickyPads;
    juce::Component compactContent;
    juce::ScrollBar scrollBar { true };
    juce::TextButton compactButton { "Compact" };
    juce::TextButton scrollUpButton;
    juce::TextButton scrollDownButton;
    juce::Rectangle<int> padsHomeBounds;
    HoverTooltips tooltips { 700 };

    // Any pointer event anywhere in the editor (the compact view's pinned header and pads
    // included) keeps the window's frames at the display's own rate for a while, so that
    // hovers, drags and clicks draw as smoothly as the display allows.
    struct PointerActivity final : juce::MouseListener
    {
        explicit PointerActivity (MainPanel& p) : panel (p) {}
        void mouseMove (const juce::MouseEvent&) override { panel.heartbeat.interacted(); }
        void mouseEnter (const juce::MouseEvent&) override { panel.heartbeat.interacted(); }
        void mouseExit (const juce::MouseEvent&) override { panel.heartbeat.interacted(); }
        void mouseDown (const juce::MouseEvent&) override { panel.heartbeat.interacted(); }
        void mouseDrag (const juce::MouseEvent&) override { panel.heartbeat.interacted(); }
        void mouseUp (const juce::MouseEvent&) override { panel.heartbeat.interacted(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { panel.heartbeat.interacted(); }
        MainPanel& panel;
    };
    PointerActivity pointerActivity { mainPanel };
    bool compactView = false;
    int savedFullWidth = 0, savedFullHeight = 0;
    double scrollStartMs = 0.0;
    int scrollStartY = 0, scrollTargetY = 0, scrollLastY = 0;
    double wheelGestureStartMs = 0.0, lastWheelMs = 0.0;
    float wheelAccumulated = 0.0f;
    int wheelGestureDirection = 0, wheelEventCount = 0, wheelSnapDirection = 0;
    bool applyingLayoutMode = false;

    // The compact view pins the header and the pads while the canvas between them scrolls.
    void setCompactView (bool compact);
    // Starts the eased scroll towards a position in main-panel coordinates.
    void scrollToWorkspaceY (int y);
    // The quick wheel flick that snaps to the sound design or to the sequencer; true when
    // it took the event.
    bool handleWheelSnap (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    void synchroniseScrollBar();
    // The top of the step grid in main-panel coordinates.
    int sequencerTop() const;
    int padsFrameBottom() const;

    bool isScrollAnimating() const noexcept { return isTimerRunning(); }

    // One step of the scroll animation, and the scroll bar's drag.
    void timerCallback() override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

private:
    bool keyHasPassedMainPanel() const;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void applyInitialSize();
    bool fitToCurrentDisplay();
    void themeChanged();
    void layoutEditingChanged (bool editing);
    void layoutCompactView (int& headerHeight, int& viewportHeight);

    KlavorinV2AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlavorinV2AudioProcessorEditor)
};
