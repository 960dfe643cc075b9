#pragma once

#include "processor/PluginProcessor.h"
#include "ui/look/BackdropPicture.h"

#include <JuceHeader.h>

#include <array>
#include <cstdint>
#include <functional>

// The step grid: twelve lanes (lane L is sequencer row L, pad slot L), each with its
// division button, sound name, loop-length selector, mute and solo boxes and steps.
// It edits the current pattern straight in the processor's atomics and polls them on
// every beat of the editor's heartbeat; the only copy it keeps is a visual snapshot that
// decides when to repaint.
class SequencerComponent : public juce::Component
{
public:
    static constexpr int numLanes = SequencerState::numRows;
    static constexpr int numSteps = SequencerState::numSteps;
    static constexpr int headerHeight = 32;

    struct RowVisualState
    {
        juce::String name;
        int resolution = 0;
        int length = 0;
        int playStep = -1;
        bool muted = false;
        bool soloed = false;
        bool selected = false;
        std::array<int, numSteps> cells {};        // lock count × 2, + 1 for a hit
        std::array<float, numSteps> velocities {}; // of hits only

        bool operator== (const RowVisualState&) const;
        bool operator!= (const RowVisualState& other) const { return ! (*this == other); }
    };

    struct GridVisualState
    {
        int pattern = -1;
        int playingSixteenth = -1;
        int selectedLockPattern = -1;
        int selectedLockLane = -1;
        int selectedLockStep = -1;
        bool playing = false;
        std::array<RowVisualState, numLanes> rows;

        bool operator== (const GridVisualState&) const;
        bool operator!= (const GridVisualState& other) const { return ! (*this == other); }
    };

    struct TransportVisualState
    {
        int pattern = 0;
        bool playing = false;
        bool songMode = false;
        int songPosition = 0;
        bool hasCopiedPattern = false;
        int armedMode = 0;
        std::array<int, SequencerState::numSongSlots> songChain {};
        bool automationEnabled = true;
        bool humanizeEnabled = true;

        bool operator== (const TransportVisualState&) const;
        bool operator!= (const TransportVisualState& other) const { return ! (*this == other); }
    };

    explicit SequencerComponent (KlavorinV2AudioProcessor&);
    ~SequencerComponent() override;

    //==============================================================================
    std::function<void (int lane)> onLaneSelected;
    std::function<void (int pattern, int lane, int step)> onLockStepSelected;

    GridVisualState lastGridState;
    TransportVisualState lastTransportState;
    bool hasVisualState = false;

    KlavorinV2AudioProcessor& processor;

    // Shown by the transport inside its groups; the grid only owns them.
    juce::Slider bpmSlider;
    juce::TextButton lockButton { "LOCK" };

    std::function<void()> onTransportStateChanged;

    std::array<juce::TextButton, numLanes> divisionButtons;
    std::array<juce::ComboBox, numLanes> laneLengthSelectors;
    int laneLengthItemCounts[numLanes] {};

    int armedMode = 0;
    int selectedSound = -1;

    juce::Colour accentColour { 0xff5ec9ff };
    juce::Colour stepColour { 0xff5ec9ff };
    juce::Colour lockColour { 0xff7ce3a1 };

    // The pattern clipboard of the transport's Copy and Paste.
    bool copiedSteps[numLanes][numSteps] {};
    int copiedLengths[numLanes] {};
    float copiedVelocities[numLanes][numSteps] {};
    bool hasCopiedPattern = false;
    SequencerState::SequencerLockSnapshot copiedLocks[numLanes][numSteps] {};

    int dragLane = -1;
    int dragStep = -1;
    bool lockMode = false;

    int selectedLockPattern = -1;
    int selectedLockLane = -1;
    int selectedLockStep = -1;

    //==============================================================================
    void selectLockStep (int lane, int step);
    void refreshLaneLengthSelector (int lane);
    // What a lane's length selector and division button show, in one number: the beat sets
    // them again only when it changed.
    std::uint64_t laneControlsKey (int lane) const;
    std::array<std::uint64_t, numLanes> laneControlsShown {};
    // The sounds' names as the grid last read them: read again only when one is written,
    // not on every beat under the names' lock.
    const juce::String& soundNameShown (int sound) const;
    mutable std::array<juce::String, KlavorinV2AudioProcessor::numSounds> soundNamesShown;
    mutable std::uint32_t soundNamesRevisionShown = 0;
    mutable bool soundNamesRead = false;

    // The division menu of a lane's button, and what its answer does (r is the item id,
    // below 1 when dismissed).
    juce::PopupMenu buildDivisionMenu (int lane) const;
    void showDivisionMenu (int lane);
    void applyDivisionChoice (int lane, int result);

    // The loop-length selector's change handler.
    void laneLengthChosen (int lane);

    // The press and drag rules in the grid's own pixels; the mouse handlers call them.
    void pressAt (juce::Point<int> position);
    void dragTo (juce::Point<int> position);

    GridVisualState makeGridVisualState() const;
    void repaintChanges (const GridVisualState& before, const GridVisualState& now);
    TransportVisualState makeTransportVisualState() const;

    // Geometry of the current size.
    int laneHeight() const noexcept;
    int innerHeight() const noexcept;
    int rowTop (int lane) const noexcept;
    int contentTop (int lane) const noexcept;
    int stepsPerFourBeats (int lane) const noexcept;
    int effectiveLength (int lane) const noexcept;
    float cellWidth (int lane) const noexcept;

    // The step under x on a lane (truncated), numSteps for anything beyond the last
    // possible step, -1 left of the steps or when the grid has no room for steps.
    int stepAt (int lane, int x) const noexcept;

    static juce::String divisionName (int resolution);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Where a drawing of the grid shows the playhead's marks: the playing column's tint and the
    // rings on the lanes' playing cells. The moving parts of the real grid (live) come from
    // pictures of the grid with no marks and with the marks everywhere.
    enum class PlayMarks { none, live, everywhere };
    // The grid as it looks in a state, over what is already drawn; the playhead's line is
    // drawn with the live marks alone.
    void paintGrid (juce::Graphics&, const GridVisualState&, PlayMarks tint, PlayMarks rings);
    // The playing column's tint, on whole pixels so that the columns tile the tint of them all;
    // empty for a sixteenth outside the four beats.
    juce::Rectangle<int> playColumnArea (int sixteenth) const noexcept;
    // What a lane's play ring covers, with a pixel to spare; empty without a ring.
    juce::Rectangle<int> playRingArea (const GridVisualState&, int lane) const noexcept;
    void resized() override;
    // On an opaque parent the grid draws the parent's background itself, from a picture, and
    // is opaque: the playhead's column then never makes the parent draw beneath it.
    void parentHierarchyChanged() override;
    // What the parent's background under the grid shows, as the parent keyed the picture it
    // last drew: a change of that background repaints the parent, which draws before the grid.
    std::function<juce::uint64()> parentBackgroundKey;
    // One beat of the editor's heartbeat.
    void timerCallback();

    // Forgets the lock step and tells onLockStepSelected; the transport's pattern
    // choice and Clear use it too.
    void clearLockSelection();

    // The clipboard members above, as the sequencer's pattern copy and paste take them.
    SequencerState::SequencerPatternClipboard patternClipboard() noexcept
    {
        return { copiedSteps, copiedLengths, copiedVelocities, copiedLocks };
    }

private:
    // The grid with no marks (which is all it shows stopped), tinted everywhere, ringed
    // everywhere, and both: bit 0 tint, bit 1 rings. The last three are made while playing.
    std::array<BackdropPicture, 4> pictures;
    juce::uint64 backdropKey() const;
    // All a picture shows but the marks: the state without its play positions, the panel's
    // background under the grid and the colours.
    juce::uint64 pictureKey (const GridVisualState&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerComponent)
};
