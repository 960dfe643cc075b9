#pragma once

#include "processor/PluginProcessor.h"

#include <JuceHeader.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The automation panel: the lane list with its settings and curve, the per-pad humanise
// amounts, and knob recording. It owns no lane data: it keeps a copy of the lanes the
// processor last published, edits a fresh copy for every change and publishes the whole
// set again, and it follows publishes made elsewhere by polling the store's revision.
class AutomationEditorComponent : public juce::Component,
                                  public juce::ListBoxModel
{
public:
    // A knob recording in progress: samples in song time (quarter notes), each holding
    // the knob's distance from the parameter's own value.
    struct Recording
    {
        int sound = 0;
        int target = 0;
        std::string parameterId;
        juce::RangedAudioParameter* parameter = nullptr;
        double beatsPerBar = 4.0;
        float lastValue = 0.0f;
        std::vector<DSP::AutomationPoint> samples;
        double lastChange = 0.0;
    };

    // The graph of the selected lane's cycle, edited with the mouse.
    class Curve : public juce::Component,
                  public juce::SettableTooltipClient
    {
    public:
        explicit Curve (AutomationEditorComponent& owner);

        AutomationEditorComponent& owner;
        int dragIndex = -1;
        int selectedPoint = -1;
        std::uint64_t pointLaneId = 0;

        int plotWidth() const noexcept;
        int plotHeight() const noexcept;
        juce::Point<float> toScreen (const DSP::AutomationPoint& point) const noexcept;
        // What a playhead at column x covers, with a column either side for rounding: the plot's
        // rows only. The curve's own edge stays out of it, since the editor may be scaled, and a
        // scaled area rounds outwards into whatever lies behind the curve, which then paints too.
        juce::Rectangle<int> playheadArea (int x) const noexcept;
        DSP::AutomationPoint fromScreen (juce::Point<float> position) const noexcept;

        // The nearest point less than 12 pixels away, or -1.
        int pointNear (const DSP::AutomationLane& lane, juce::Point<float> position) const noexcept;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        juce::String getTooltip() override;

    private:
        // Everything but the playhead, which moves on every beat while the transport runs: it
        // is kept as a picture, so that a beat copies a few columns and draws one line.
        void paintStill (juce::Graphics&);
        std::uint64_t stillKey() const;
        juce::Image still;
        std::uint64_t stillKeyUsed = 0;
        float stillScale = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Curve)
    };

    // The locate key: its crosshair is drawn as a path, since the fonts here have no
    // glyph for the position-indicator sign.
    class LocateButton : public juce::TextButton
    {
    public:
        LocateButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    // A list row's own component: only its locate button takes clicks.
    class LaneActions : public juce::Component
    {
    public:
        explicit LaneActions (AutomationEditorComponent& owner);

        AutomationEditorComponent& owner;
        int row = -1;
        LocateButton locateButton;

        void setRow (int row);
        void locate();
        void resized() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneActions)
    };

    // A humanise amount: a flat strip whose value shows as text over it and as a bar
    // along its bottom edge.
    class HumanizeSlider : public juce::Slider
    {
    public:
        HumanizeSlider (const juce::String& name, const juce::String& shortName);

        juce::String shortName;
        juce::TextButton valueButton;

        void refreshValueLabel();

        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;
        void valueChanged() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HumanizeSlider)
    };

    explicit AutomationEditorComponent (KlavorinV2AudioProcessor&);
    ~AutomationEditorComponent() override;

    std::function<void (int sound, const juce::String& parameterId)> onLocate;

    KlavorinV2AudioProcessor& processor;
    int currentSound = 0;
    int padSlot = 0;
    std::uint64_t selectedLaneId = 0;
    std::uint64_t scrolledLaneId = 0;
    std::uint64_t lastRevision = ~std::uint64_t { 0 };
    bool updatingControls = false;
    std::vector<DSP::AutomationLane> lanes;

    juce::ListBox laneList;
    juce::TextButton addLaneButton { "+ Lane" };
    juce::TextButton removeButton { "Remove" };
    juce::TextButton enabledButton { "Enabled" };
    juce::TextButton recordButton { "Record" };
    std::optional<Recording> recording;
    juce::ComboBox targetBox;
    juce::ComboBox loopBox;
    juce::ComboBox interpolationBox;
    juce::ComboBox lengthUnitBox;
    juce::Label lengthLabel;
    juce::Label lengthField;
    HumanizeSlider velocitySlider { "Velocity", "Vel" };
    HumanizeSlider timingSlider { "Timing", "Time" };
    bool lengthInBeats = false;
    double lastBeatsPerBar = -1.0;
    int lastPlayheadX = -1;
    std::unique_ptr<Curve> curve;

    //==============================================================================
    void setCurrentSound (int sound, int padSlot);
    void addLane (int sound, const juce::String& parameterId);
    void refresh();
    void updateSelected (const std::function<void (DSP::AutomationLane&)>& edit);
    void setSelectedControls();
    void refreshPlaybackAppearance();

    // The selected lane in the editor's copy, or null.
    const DSP::AutomationLane* selectedLane() const noexcept;

    // Handlers of the panel's own controls.
    void removeSelectedLane();
    void lengthEntered();
    void humanizeChanged (HumanizeSlider& slider, std::atomic<int>& amount, int maximum);
    juce::PopupMenu buildTargetMenu() const;
    static void addLaneChosen (juce::Component::SafePointer<AutomationEditorComponent> editor, int sound, int result);

    // The sliders show the humanise amounts of padSlot (none for -1).
    void refreshHumanizeSliders();

    //==============================================================================
    // Knob recording
    bool beginRecording (int sound, const juce::String& parameterId, juce::RangedAudioParameter& parameter);
    void recordValue (float normalisedValue);
    void writeRecordingSample (float normalisedValue);
    void finishRecording();

    //==============================================================================
    // The value with 12 decimals, trailing zeros and point removed.
    static juce::String formatCompactNumber (double value);
    // The display's fill, lighter where a dark display would sit in the light theme.
    static juce::Colour displayFillColour();
    // Where the lane's cycle stands at the transport's current position, 0..1.
    double playheadPosition (const DSP::AutomationLane& lane) const noexcept;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    // One beat of the editor's heartbeat: recording, lane revisions and the playhead.
    void timerCallback();

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existingComponentToUpdate) override;

private:
    // Steps 3 to 5 of every edit: publish the set, mark it edited, show it.
    void publish (std::vector<DSP::AutomationLane> newLanes);
    bool isListRowFullyVisible (int row) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationEditorComponent)
};
