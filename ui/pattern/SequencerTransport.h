#pragma once

#include "ui/pattern/SequencerComponent.h"

#include <JuceHeader.h>

#include <functional>

// The sequencer's transport controls: play and stop, pattern/song mode, the four
// patterns with Copy and Paste, the song chain and the tempo. They are laid out on one
// strip (x 0..1380, y 0..50) cut into five groups, each of which the main panel places
// as its own movable panel; every group paints the whole strip shifted by its origin, so
// only its own section shows. Every value lives in the processor; the groups repaint
// when the step grid's timer reports a transport change.
class SequencerTransport : public juce::Component
{
public:
    class Group : public juce::Component
    {
    public:
        Group (SequencerComponent& grid, const juce::String& componentId, juce::Point<int> stripOrigin);

        std::function<void()> onLayoutChanged;

        SequencerComponent& grid;
        juce::Point<int> stripOrigin;

        int modeHover = -1, modePressed = -1;           // 0 PATTERN, 1 SONG
        int clipboardHover = -1, clipboardPressed = -1; // 0 Copy, 1 Paste
        int buttonHover = -1, buttonPressed = -1;       // 0 PLAY, 1 STOP, 2..5 patterns, 6..21 song slots

        // Hover fields from a pointer position in the group's coordinates; repaints on a change.
        void updateModeHover (juce::Point<float> position);

        // What a press at a strip point does (the strip's rules, whatever group is pressed).
        void pressStripAt (juce::Point<int> stripPoint);

        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void moved() override;

    private:
        void paintStrip (juce::Graphics&) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Group)
    };

    class HelpButton : public juce::TextButton
    {
    public:
        HelpButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    explicit SequencerTransport (SequencerComponent& grid);
    ~SequencerTransport() override;

    Group playbackGroup;
    Group modeGroup;
    Group patternsGroup;
    Group songGroup;
    Group bpmGroup;
    HelpButton helpButton;
    juce::Component patternActions;
    juce::Component bypassActions;
    juce::TextButton clearButton { "Clear" };
    juce::TextButton randomButton { "Random" };
    juce::TextButton automateButton { "Automate" };
    juce::TextButton humanizeButton { "Humanize" };
    SequencerComponent& grid;

    // Places the help button and the two action rows next to the groups, in the parent's
    // coordinates; the song group is shifted out of the pattern actions' way.
    void updateToolbarBounds();
    void refreshBypassButtons();
    void configurePatternActions();

    // The Clear confirmation and its answer (1 clears pattern `pattern`); the answer does
    // nothing once the transport is gone.
    void showClearConfirmation();
    static void clearConfirmed (juce::Component::SafePointer<SequencerTransport> transport, int pattern, int result);

    // Click handlers of the action buttons.
    void randomClicked();
    void bypassClicked (juce::TextButton& button, std::atomic<bool>& flag);

    static const char* const shortcutsTitle;
    static const char* const shortcutsMessage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerTransport)
};
