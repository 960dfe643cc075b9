#pragma once

#include <JuceHeader.h>

#include "processor/PluginProcessor.h"
#include "ui/look/KlavorinAlertWindow.h"
#include "ui/look/KlavorinLookAndFeel.h"
#include "ui/look/KlavorinSkin.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// The sound design panel: every parameter of the selected sound as a control, the
// visualisers of that sound, and, while a sequencer step is chosen for lock editing,
// the editor of that step's parameter locks. Runs on the message thread only.
class SoundControlsComponent : public juce::Component,
                               public juce::ChangeListener,
                               public juce::FileDragAndDropTarget
{
public:
    using SequencerLockParameter = KlavorinV2AudioProcessor::SequencerLockParameter;

    // Displays and grids, each declared in its own header.
    class EnvelopeVisualizer;
    class FilterVisualizer;
    class WaveformVisualizer;
    class Oscilloscope;
    class ResonatorGrid;

    //==============================================================================
    // A hardware power key; on means the stage it switches is bypassed.
    class PowerSwitchButton : public juce::ToggleButton
    {
    public:
        explicit PowerSwitchButton (const juce::String& name);

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    // Three stacked radio keys: choke group "Off" (0), "A" (1) and "B" (2).
    class ChokeSelector : public juce::Component
    {
    public:
        ChokeSelector();

        void resized() override;

        std::function<void (int group)> onChange;
        juce::OwnedArray<juce::ToggleButton> buttons;
    };

    // The output bus number; any click opens the menu of the twelve buses.
    class OutputSelector : public juce::Component
    {
    public:
        OutputSelector() = default;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        // The bus menu with the shown bus ticked, and what a menu result does.
        juce::PopupMenu makeMenu() const;
        void menuChosen (int result);

        std::function<void (int bus)> onChange;
        int selectedBus = 1;
    };

    // The lock kind of a control on the selected step ("A" or "±"); a click flips it.
    class LockBadge : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        ~LockBadge() override = default;

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    static void drawLockBadge (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                               bool highlighted, bool down);

    struct LockControlBinding
    {
        juce::Slider* slider = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        SequencerLockParameter lockParameter {};
        bool bankLevel = false;
        bool locked = false;
        bool relative = false;
        std::unique_ptr<LockBadge> badge;
    };

    struct DiscreteLockBinding
    {
        juce::Component* control = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        SequencerLockParameter lockParameter {};
        bool locked = false;
        std::unique_ptr<LockBadge> badge;
    };

    // Slider and combo box attachments that simply hold nothing for an id the tree lacks.
    class Attachment
    {
    public:
        Attachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Slider& slider);

    private:
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
    };

    class ComboBoxAttachment
    {
    public:
        ComboBoxAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::ComboBox& comboBox);

    private:
        std::unique_ptr<juce::ComboBoxParameterAttachment> attachment;
    };

    // Ties a bank-level slider, in decibels, to its parameter, a linear gain.
    class BankLevelAttachment : private juce::Slider::Listener
    {
    public:
        BankLevelAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
        ~BankLevelAttachment() override;

    private:
        void sliderValueChanged (juce::Slider*) override;
        void sliderDragStarted (juce::Slider*) override;
        void sliderDragEnded (juce::Slider*) override;
        void setSliderFromGain (float gain);

        juce::RangedAudioParameter& parameter;
        juce::Slider& slider;
        juce::ParameterAttachment attachment;
        bool ignoreCallbacks = false;

        JUCE_DECLARE_NON_COPYABLE (BankLevelAttachment)
    };

    // A hosted component (sequencer transport, lock inspector, automation editor, pads).
    struct WorkspacePanel
    {
        juce::String name;
        juce::Component* component = nullptr;
        juce::Rectangle<int> bounds;
        juce::Point<int> minimumSize;
    };

    //==============================================================================
    explicit SoundControlsComponent (KlavorinV2AudioProcessor& processor);
    ~SoundControlsComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    // One beat of the editor's heartbeat: lock controls, visualisers, scope and playheads.
    void timerCallback();
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Binds every control to sound 0..11; other values change nothing.
    void setSoundIndex (int sound);

    // The step whose locks the controls edit; -1, -1, -1 leaves lock editing.
    void setLockTarget (int pattern, int lane, int step);

    // The lock writers: each writes the lock target's store, marks the sequence edited
    // and reports through onLocksEdited. Outside lock editing they do nothing.
    void writeLockControl (juce::Slider* slider);
    void writeDiscreteLock (juce::Component& control, float value);
    void toggleLockMode (SequencerLockParameter lockParameter, juce::RangedAudioParameter& parameter);

    // 0 no lock on the selected step, 1 absolute, 2 relative.
    int lockStateOfSlider (juce::Slider* slider) const;
    void toggleLockModeOfSlider (juce::Slider* slider);

    // The whole-sound actions of the panel's keys.
    void initSound();
    void evolveSound();
    void copySound();
    void pasteSound();
    void chooseSampleFile();

    // What the asynchronous questions of the actions do with their answers.
    std::unique_ptr<KlavorinAlertWindow> createResetPadWindow (int sound);
    static juce::String resetPadMessage (int sound);
    void resetSound (int sound);
    void sampleFileChosen (const juce::File& file);

    void toggleAdvancedControls();
    void showResonatorPointMenu (int bank, juce::Slider* frequencySlider, juce::Slider* feedbackSlider);
    static juce::PopupMenu makeResonatorPointMenu (const juce::String& frequencyId, const juce::String& feedbackId);
    void resonatorPointMenuChosen (int result, int sound, const juce::String& frequencyId, const juce::String& feedbackId);

    // Display passes of the panel.
    void refreshLockControls();
    // The beat's refresh of the lock controls, run only when what they show may have changed;
    // true when it ran (or the lock target went), so that the resonator grids follow.
    bool refreshLockControlsIfChanged();
    // What the lock controls show besides the values beneath the locks.
    std::uint64_t lockControlsKey() const;
    std::uint64_t lockControlsKeyShown = 0;
    // The selected sound's parameter changes the lock controls were last refreshed for: a
    // value beneath the locks moved by the host shows on the next beat.
    std::uint32_t lockControlsParameterChangesShown = 0;
    void updateCymbalControlsVisibility();
    void updateVisualizers();
    void updateWaveformVisualizer();
    void applySkinTheme();
    void applySectionPalette();
    juce::Colour sectionColour (const juce::String& key) const;

    // The single slider made for an unprefixed parameter id, or null.
    juce::Slider* sliderFor (const juce::String& parameterId) const;

    // The label of a control, or null.
    juce::Label* labelFor (juce::Component* control) const;

    //==============================================================================
    // Hooks that the main panel installs.
    std::function<void()> onLocksEdited;
    std::function<void()> onPaletteChanged;
    std::function<void (int sound, const juce::String& parameterId)> onAddAutomationLane;
    std::function<bool (int sound, const juce::String& parameterId, juce::RangedAudioParameter&)> onRecordingStart;
    std::function<void (float normalisedValue)> onRecordingValue;
    std::function<void()> onRecordingEnd;

    std::unique_ptr<EnvelopeVisualizer> oscEnvelopeDisplay, pitchEnvelopeDisplay, noiseEnvelopeDisplay;
    std::unique_ptr<FilterVisualizer> filterDisplay, eqDisplay;
    std::unique_ptr<Oscilloscope> scopeDisplay;

    KlavorinV2AudioProcessor& processor;

    std::vector<std::unique_ptr<juce::Label>> labels;
    std::unordered_map<juce::Component*, juce::Label*> labelsByControl;

    int soundIndex = -1;
    std::vector<std::unique_ptr<LockControlBinding>> lockControlBindings;
    std::vector<std::unique_ptr<DiscreteLockBinding>> discreteLockBindings;
    std::map<juce::Component*, juce::String> controlParameterIds;
    std::map<juce::Component*, juce::String> baseTooltips;
    std::uint64_t tooltipRevision = ~std::uint64_t { 0 };

    int lockPattern = -1;
    int lockLane = -1;
    int lockStep = -1;
    bool updatingControls = false;
    bool visualizersDirty = false;
    bool newLocksRelative = false;

    // The single sliders, in the order the panel creates them.
    std::unique_ptr<juce::Slider> sourceMixSlider, oscPitchSlider, oscDecaySlider, oscShapeSlider, xModAmountSlider;
    std::unique_ptr<juce::Slider> cymbalStrikeSlider, cymbalDecaySlider, cymbalSizeSlider, cymbalBrightnessSlider, cymbalWashSlider;
    std::unique_ptr<juce::Slider> metalDispDelaySlider, metalFeedbackDbSlider, metalDispMixSlider, metalAllpassDelaySlider,
                                  metalAllpass1Slider, metalAllpass2Slider, metalVibratoDepthSlider, metalVibratoSpeedSlider,
                                  metalVibratoSmoothingSlider, metalPhaseDistortionSlider, metalCombMixSlider;
    std::unique_ptr<juce::Slider> noiseAttackSlider, noiseDecaySlider, noiseShapeSlider, noiseFilterCutoffSlider,
                                  filterEnvAmountSlider, noiseStereoSlider;
    std::unique_ptr<juce::Slider> pitchEnvAmountSlider, pitchEnvAttackSlider, pitchEnvDecaySlider, pitchEnvShapeSlider, pitchFollowSlider;
    std::unique_ptr<juce::Slider> stutterLengthSlider, stutterStrengthSlider;
    std::unique_ptr<juce::Slider> filterCutoffSlider, filterResSlider, filterTypeSlider;
    std::unique_ptr<juce::Slider> distDriveSlider, eqFreqSlider, eqGainSlider, eqQSlider;
    std::unique_ptr<juce::Slider> masterVolSlider, panSlider;
    std::unique_ptr<juce::Slider> velVolSlider, velCutSlider, velPitchSlider, velAttackSlider, velDecaySlider, velOscSlider, velNoiseSlider;

    std::array<std::unique_ptr<juce::Slider>, 12> combLevelSliders, combFrequencySliders, combFeedbackSliders;
    std::array<std::unique_ptr<juce::Slider>, 3> bankShiftSliders, bankHighpassSliders, bankLevelSliders, bankPanSliders;
    std::array<std::unique_ptr<BankLevelAttachment>, 3> bankLevelAttachments;
    std::array<std::unique_ptr<ResonatorGrid>, 3> resonatorGrids;
    juce::Component dispersionResponseDisplay;

    PowerSwitchButton dispersionBypassSwitch { "Dispersion bypass" };
    PowerSwitchButton combBypassSwitch { "Resonator bypass" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> dispersionBypassAttachment, combBypassAttachment;
    juce::TextButton advancedButton { "Advanced" };
    bool showAdvancedControls = true;

    std::unique_ptr<juce::ComboBox> waveformBox;
    std::unique_ptr<juce::TextButton> loadSampleButton;
    std::unique_ptr<OutputSelector> outputSelector;
    std::unique_ptr<ChokeSelector> chokeSelector;

    std::vector<std::unique_ptr<Attachment>> sliderAttachments;
    std::vector<std::unique_ptr<ComboBoxAttachment>> comboBoxAttachments;

    KlavorinLookAndFeel lookAndFeel;

    // What the response displays are computed with, allocated once here.
    juce::dsp::FFT fft;
    std::vector<float> fftBuffer;
    std::vector<float> magnitudes;
    double filterSampleRate = 44100.0;
    double displaySampleRate = 44100.0;
    float responseGain = 1.0f;
    int scopeSampleCount = 0;
    int scopeRepaintCount = 0;

    std::unique_ptr<WaveformVisualizer> waveformDisplay;

    juce::TextButton copyButton { "Copy" };
    juce::TextButton pasteButton { "Paste" };
    juce::TextButton evolveButton { "Evolve" };
    juce::TextButton initButton { "Init" };

    KlavorinSkin skin;

    float layoutScale = 1.0f;
    bool layoutEditMode = false;

    std::vector<WorkspacePanel> workspacePanels;
    juce::Component* sequencerGrid = nullptr;

    //==============================================================================
    // Skin layout, hosted workspace panels, the developer layout editor, the palette
    // window, the sound rename and control menus, and the locate highlight.

    // Lies over one editable control in the layout editor so the panel, not the control,
    // gets the mouse.
    class LayoutHitOverlay : public juce::Component
    {
    public:
        explicit LayoutHitOverlay (SoundControlsComponent& ownerToUse) : owner (ownerToUse) {}

        void mouseDown (const juce::MouseEvent& e) override { owner.mouseDown (e); }
        void mouseDrag (const juce::MouseEvent& e) override { owner.mouseDrag (e); }
        void mouseUp (const juce::MouseEvent& e) override { owner.mouseUp (e); }

        SoundControlsComponent& owner;
    };

    // The swelling and fading ring over a located control.
    class LocateOverlay : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

        float pulse = 0.0f;
        juce::Rectangle<int> highlightBounds;
    };

    // The palette editor: one colour role of the skin at a time, applied live.
    class PaletteWindow : public juce::DocumentWindow
    {
    public:
        class Content : public juce::Component
        {
        public:
            explicit Content (SoundControlsComponent& owner);
            ~Content() override;

            void paint (juce::Graphics&) override;
            void resized() override;

            // Makes the chosen role the panel's and shows its colour, quietly.
            void selectRole();

            SoundControlsComponent& owner;
            juce::ComboBox roleBox;
            juce::ColourSelector colourSelector;
        };

        explicit PaletteWindow (SoundControlsComponent& owner);
        ~PaletteWindow() override;

        void visibilityChanged() override;
        void activeWindowStatusChanged() override;
        void closeButtonPressed() override;

        SoundControlsComponent& owner;
    };

    // Role key and colour of a palette role (item id 1 to 12; others are clamped).
    static juce::String paletteRoleKey (int itemId);
    juce::Colour paletteRoleColour (const juce::String& roleKey) const;

    // The main panel's switches into the panel: the layout toggle, and the locate button of
    // an automation lane.
    void setLayoutEditing (bool on);
    void locateParameterControl (const juce::String& parameterId);

    void addWorkspacePanel (const juce::String& name, juce::Component& component, juce::Rectangle<int> bounds,
                            juce::Point<int> minimumSize);

    void registerEditableFrame (const juce::String& key, juce::Rectangle<int> bounds, const juce::String& parent);
    juce::Point<int> layoutOffset (const juce::String& key) const;
    juce::String editableControlKey (const juce::Component* control) const;
    juce::String editableControlSizeKey (const juce::Component* control) const;
    juce::Component* correspondingResonatorControl (const juce::Component* control, size_t bank) const;
    bool isResonatorBankControl (const juce::Component* control) const;
    void updateLayoutOverlays();

    // Outside the layout editor: the rename dialog and the automation menu of a control.
    std::unique_ptr<KlavorinAlertWindow> createRenameWindow();
    void renameWindowFinished (int result, const juce::String& typedName);
    juce::Component* parameterControlAt (juce::Component* clicked) const;
    int automationLaneCount (int sound, const juce::String& parameterId) const;
    static juce::PopupMenu makeControlMenu (int laneCount);
    static void controlMenuChosen (juce::Component::SafePointer<SoundControlsComponent> panel, int result, int sound,
                                   const juce::String& parameterId);

    std::map<juce::String, juce::Rectangle<int>> editableFrames;
    std::map<juce::String, juce::String> frameParents;
    std::map<juce::String, KlavorinSkin::SectionSpan> frameMinimumSizes;
    std::map<juce::String, KlavorinSkin::SectionPosition> defaultPositions;
    std::map<juce::String, KlavorinSkin::SectionSpan> defaultSpans;
    std::map<juce::Component*, juce::String> controlSections;
    std::map<juce::Component*, juce::Rectangle<int>> controlBaseBounds;
    std::map<juce::Component*, juce::String> controlFrames;
    juce::Rectangle<int> sampleDropZone;
    juce::Rectangle<int> dispersionDisplayBounds;
    bool finishVertical = false;

    juce::String layoutDragKey;
    bool layoutDragResizing = false;
    juce::Point<int> layoutDragStart;
    juce::Point<int> layoutDragFrameStart;
    KlavorinSkin::SectionSpan layoutDragSpanStart;
    juce::Component* draggedControl = nullptr;
    juce::Component* selectedLayoutControl = nullptr;
    juce::Rectangle<int> draggedControlStartBounds;
    juce::String draggedControlFrame;
    bool controlDragResizing = false;
    std::vector<std::unique_ptr<LayoutHitOverlay>> layoutOverlays;
    std::map<juce::Component*, juce::Component*> overlayTargets;

    juce::Rectangle<int> paletteButtonBounds;
    bool paletteWindowActive = false;
    juce::String selectedPaletteRole;
    std::unique_ptr<PaletteWindow> paletteWindow;

    std::unique_ptr<LocateOverlay> locateOverlay;
    juce::Component::SafePointer<juce::Component> locateTarget;
    juce::Component::SafePointer<juce::Slider> locateSlider;
    double locateStartTime = 0.0;

    //==============================================================================
    // Drawing and feeds: panel painting, the timer's live displays, the visualiser
    // responses, sample drop and the colour theme.
    void updateDispersionImpulseResponse (bool force);

    // A visualiser input: the bound slider's value while a sound is shown, else the
    // selected sound's parameter, else 0.
    float visualizerValue (const juce::String& parameterId) const;

    juce::Colour sequencerStepColour() const;

    void drawSectionPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name);
    void drawGroupPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name);
    static juce::Rectangle<int> sliderGroupBounds (const std::vector<juce::Slider*>& sliders, juce::Component* extra);
    void paintDispersionSection (juce::Graphics& g);
    void paintDispersionDisplay (juce::Graphics& g);
    // The display in two parts: what only a new response, size or theme changes (kept as a
    // picture), and the playhead's highlight with the caption drawn over it.
    void paintDispersionResponse (juce::Graphics& g, bool still, bool moving);
    // The part of the dispersion display that the playhead's highlight covers at a position.
    juce::Rectangle<int> dispersionHighlightArea (float playhead) const;

    // The frames, captions and backdrop change only with the layout, the theme and the
    // palette, yet every repaint of a display beneath them would draw them all again: they
    // are drawn once into a picture at the screen's pixel scale, and repaints copy it.
    void paintStaticBackground (juce::Graphics& g);
    void paintSoundNameStrip (juce::Graphics& g);
    juce::uint64 staticBackgroundKey() const;
    juce::Image staticBackground;
    juce::uint64 staticBackgroundKeyUsed = 0;
    float staticBackgroundScale = 0.0f;

    // The timer's live feeds.
    void updateLocateHighlight (double now);
    void refreshAutomationTooltips();
    void updateScopeDisplay (const DSP::DrumSound& sound);
    void updateEnvelopePlayheads (const DSP::DrumSound& sound);

    static bool isAcceptedSampleFile (const juce::String& path);

    // Message-thread copies of the voice's filter and equaliser, run on an impulse.
    struct FilterPreview
    {
        double sampleRate = 48000.0;
        float f = 0.0f, damping = 2.0f, nonlinearity = 0.0f;
        float low = 0.0f, high = 0.0f, band = 0.0f, notch = 0.0f, previousInput = 0.0f;
    };

    struct EqualiserPreview
    {
        double sampleRate = 48000.0;
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    FilterPreview filterPreview;
    EqualiserPreview eqPreview;
    std::vector<float> dispersionResponse;
    // Counts the responses computed, so that the display's picture knows when it is stale.
    juce::uint64 dispersionResponseRevision = 0;
    juce::Image dispersionPicture;
    juce::uint64 dispersionPictureKey = 0;
    float dispersionPictureScale = 0.0f;
    std::array<float, 10> dispersionKey {};
    bool dispersionKeyValid = false;
    float dispersionPlayhead = 0.0f;
    std::map<juce::String, juce::Rectangle<int>> paintedSectionRects;
    bool sampleDragOver = false;
    int scopeSound = -1;
    double lastVisualizerUpdate = 0.0;
    std::vector<float> scopeScratch;

    // Per-column extremes of the shown pad sample, kept while the sample and width stay.
    std::vector<std::pair<float, float>> sampleOutlineColumns;
    const float* sampleOutlineSource = nullptr;
    int sampleOutlineLength = -1;
    int sampleOutlineWidth = -1;
    // The sample outline the waveform display shows: its sample, length and size.
    struct SampleOutlineShown
    {
        const float* source = nullptr;
        int length = -1, width = -1, height = -1;
        bool operator== (const SampleOutlineShown& o) const noexcept
        {
            return source == o.source && length == o.length && width == o.width && height == o.height;
        }
    };
    SampleOutlineShown sampleOutlineShown;

private:
    std::unique_ptr<juce::Slider> createSlider (const juce::String& labelText);
    std::unique_ptr<juce::Label> createLabel (const juce::String& text, juce::Component* owner);
    std::unique_ptr<juce::Slider> createBankLevelSlider();
    std::unique_ptr<juce::Slider> createHzSlider (const juce::String& labelText);
    void keepLabel (std::unique_ptr<juce::Label> label, juce::Component* owner);

    // The constructor's parts (SoundControlsComponent.cpp), in its order.
    void createOscillatorControls();
    void createMetalControls();
    void createDispersionControls();
    void createResonatorControls();
    void createBypassSwitches();
    void createNoiseControls();
    void createPitchEnvelopeControls();
    void createClapperControls();
    void createFilterControls();
    void createFinishControls();
    void createOutputControls();
    void createVelocityControls();
    void createSelectorsAndScope();
    void createSoundActionKeys();

    // The layout pass (SoundPanelLayout.cpp): resized calls its sections in this order.
    juce::Point<int> resolvePosition (const juce::String& key, juce::Point<int> fallback) const;
    juce::Point<int> resolveSpan (const juce::String& key, juce::Point<int> fallback) const;
    void layoutHeaderKeys (int width, int height);
    void layoutVelocityColumn (int width);
    juce::Point<int> layoutSynthesisSection (int column, int synthesisDefaultWidth);
    juce::Point<int> layoutDispersionSection (juce::Point<int> synthesisOrigin, int synthesisDefaultWidth);
    juce::Point<int> layoutResonatorsSection (int width, juce::Point<int> dispersionOrigin, juce::Point<int>& resonatorsBasis);
    void layoutFinishSection (int width, juce::Point<int> resonatorsOrigin, juce::Point<int> resonatorsBasis);
    void placeKnobLabels();
    void placeControlGroups (juce::Point<int> resonatorsBasis);
    void placeGroup (const juce::String& group, const juce::String& section,
                     std::initializer_list<juce::Component*> controls, juce::Point<int> resonatorsBasis);
    void keepSynthesisFrameAroundGroups (juce::Point<int> synthesisOrigin);
    void collectEditableControls();
    void applyControlOverrides();

    // The hosted panels (SoundPanelWorkspace.cpp).
    void placeWorkspacePanels();
    void paintWorkspaceLegends (juce::Graphics& g);

    // The two modes of the panel's mouse: the layout editor's drags (SoundPanelLayoutEditor.cpp)
    // and, outside it, the panel's own clicks on the rename strip and the controls
    // (SoundPanelRenameAndMenu.cpp).
    void layoutEditorMouseDown (const juce::MouseEvent& e);
    void layoutEditorMouseDrag (const juce::MouseEvent& e);
    void endLayoutDrag();
    void paintLayoutEditorOverlay (juce::Graphics& g);
    void panelMouseDown (const juce::MouseEvent& e);

    // The painting passes (SoundPanelPainting.cpp), in their order: paint's, then those of
    // the panel's picture.
    void paintStaticLayer (juce::Graphics& g);
    void paintSampleDropHighlight (juce::Graphics& g);
    void paintBackgroundGradient (juce::Graphics& g, int height);
    void paintWorkspaceBackdrop (juce::Graphics& g, int width, int height);
    void paintVelocitySection (juce::Graphics& g);
    void paintSynthesisSection (juce::Graphics& g);
    void paintResonatorsSection (juce::Graphics& g);
    void paintFinishSection (juce::Graphics& g);
    void paintSelectorCaptions (juce::Graphics& g);
    void paintFilterTypeMarks (juce::Graphics& g);

    // Binding, one pass of setSoundIndex. What refers to the controls is released
    // before they are bound again or destroyed.
    void releaseBindings();
    void bindSlider (juce::Slider* slider, juce::String parameterId);
    void bindBankLevel (int bank);
    void addDiscreteLockControl (juce::Component& control, const juce::String& parameterId);
    void installRecordingHooks (int sound);
    void installLockTextFunctions (LockControlBinding& record);
    void installSelectorHandlers (const juce::String& prefix);

    // The lock store of the lock target.
    bool isLockTargetValid (int lockParameter) const;
    bool stepHasLock (int lockParameter) const;
    bool stepHasRelativeLock (int lockParameter) const;
    float storedLockValue (int lockParameter) const;
    float underlyingValue (SequencerLockParameter lockParameter) const;
    void locksWritten();

    juce::String soundPrefix() const;
    juce::RangedAudioParameter* soundParameter (const juce::String& parameterId) const;
    void writeParameter (juce::RangedAudioParameter& parameter, float normalisedValue);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundControlsComponent)
};
