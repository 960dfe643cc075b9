#pragma once

#include "processor/PluginProcessor.h"

#include <JuceHeader.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The parameter locks of one sequencer step: one row per lock with its value (typed on
// double click), its absolute/relative mode and a remove button, plus "+" to add a lock,
// "..." to clear the step, and the default mode that new locks get here and in the sound
// panel. Everything is read from and written to the processor's lock storage; rows are
// rebuilt only when the step's set of locked parameters changes.
class LockInspectorComponent : public juce::Component
{
public:
    using LockParameter = KlavorinV2AudioProcessor::SequencerLockParameter;

    class Row : public juce::Component
    {
    public:
        Row (LockInspectorComponent& owner, LockParameter parameter);

        LockInspectorComponent& owner;
        LockParameter parameter;
        int pattern = -1, lane = -1, step = -1;

        juce::Label valueLabel;
        juce::TextButton modeButton { "A" };
        juce::TextButton removeButton { "x" };

        // The lane sound's host parameter, or null once the inspector shows another step.
        juce::RangedAudioParameter* audioParameter() const;

        // The text the value label shows for the stored lock.
        juce::String valueText() const;

        // The handlers of the value label, the mode button and the remove button.
        void valueEdited();
        void toggleMode();
        void removeLock();

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        bool stillShown() const noexcept;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    explicit LockInspectorComponent (KlavorinV2AudioProcessor&);
    ~LockInspectorComponent() override;

    std::function<void (bool relative)> onDefaultModeChanged;
    std::function<void()> onLocksChanged;
    std::function<void (std::function<void (bool)>)> confirmClearLocks;
    std::function<void (std::function<void (bool)>)> showOptionsMenu;

    KlavorinV2AudioProcessor& processor;

    juce::Viewport rowViewport;
    juce::TextButton defaultAbsoluteButton { "A" };
    juce::TextButton defaultRelativeButton { juce::CharPointer_UTF8 ("\xc2\xb1") };
    juce::TextButton addLockButton { "+" };
    juce::TextButton optionsButton { "..." };
    juce::Label statusLabel;
    bool defaultRelative = false;
    juce::Component rowContainer;
    std::vector<std::unique_ptr<Row>> rows;
    int pattern = -1, lane = -1, step = -1;
    std::uint64_t shownLockMask[2] {};

    void showStep (int pattern, int lane, int step);
    void refresh();
    void rebuild();
    void notifyLocksChanged();
    void requestClearAll();

    // The "+" menu for the shown step, and what its answer does (r is the item id).
    juce::PopupMenu buildAddLockMenu() const;
    static void addLockChosen (juce::Component::SafePointer<LockInspectorComponent> inspector,
                               int pattern, int lane, int step, int result);
    void optionsClicked();
    void setDefaultRelative (bool relative);

    // Whether (pattern, lane, step) is the step shown now.
    bool shows (int pattern, int lane, int step) const noexcept;

    // The sound of the shown lane, or -1.
    int laneSound() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One beat of the editor's heartbeat.
    void timerCallback();

private:
    void markLocksEdited();

    // What the rows showed when they were last drawn: the beat redraws them only when the
    // step's locks or the lane's sound have changed since.
    KlavorinV2AudioProcessor::SequencerLockSnapshot drawnLocks {};
    int drawnSound = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockInspectorComponent)
};
