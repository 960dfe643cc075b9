#pragma once

#include <JuceHeader.h>

#include "presets/PresetManager.h"
#include "ui/browser/KlavorinPresetBrowser.h"
#include "ui/editor/EditorHeartbeat.h"
#include "ui/editor/FolderButton.h"
#include "ui/look/KlavorinLookAndFeel.h"
#include "ui/look/KlavorinSkin.h"
#include "ui/pattern/AutomationEditorComponent.h"
#include "ui/pattern/LockInspectorComponent.h"
#include "ui/pattern/SequencerComponent.h"
#include "ui/pattern/SequencerTransport.h"
#include "ui/sound/SoundControlsComponent.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class KlavorinV2AudioProcessor;
class KlavorinV2AudioProcessorEditor;

// The editor's main component and its wiring point: the header with the preset title and its
// actions, the drum pads, the sound design panel, the pattern and automation editors (hosted
// by the sound panel as workspace panels) and the preset library window. It is laid out once
// at the skin canvas size; the editor scales it.
class MainPanel : public juce::Component
{
public:
    // The row of twelve pads. Slot i plays note 36 + i; midiMapping says which sound it is.
    class DrumPadComponent : public juce::Component,
                             public juce::MidiKeyboardState::Listener,
                             public juce::TooltipClient
    {
    public:
        struct Pad
        {
            juce::Rectangle<int> bounds;
            bool pressed = false;
            float flash = 0.0f;
            float flashVelocity = 1.0f;
        };

        // The zones of one pad, derived from its bounds: the name row on top (the mute key, the
        // name plate, the solo key), the surface below it, and the sound label at the surface's foot.
        struct Geometry
        {
            int x = 0, y = 0;
            int innerWidth = 0, innerHeight = 0;
            int nameRowHeight = 0, muteKeyWidth = 0, soloKeyWidth = 0;
            int surfaceHeight = 0, soundLabelHeight = 0;
        };

        DrumPadComponent (KlavorinV2AudioProcessor&, MainPanel&);
        ~DrumPadComponent() override;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void parentHierarchyChanged() override;
        juce::String getTooltip() override;
        void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
        void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

        void triggerPadOn (int padSlot);
        int getPadIndexAt (juce::Point<float> position) const;
        static Geometry geometryOf (juce::Rectangle<int> bounds);

        // The tooltip for a point in component coordinates (getTooltip asks at the mouse).
        juce::String tooltipAt (juce::Point<int> position) const;

        // One light-and-fade step; the editor's heartbeat calls it on every beat.
        void tick();

        // Whether a pad is still fading out.
        bool isFading() const noexcept;

        // Whether notes arrived that the next tick has yet to show.
        bool hasNoteEvents() const noexcept;

        // What a hold of a pad redraws.
        juce::Rectangle<int> surfaceAreaOf (int padSlot) const;
        // What a flash or its fade alone redraws: the lit face inside the surface's rim.
        juce::Rectangle<int> flashAreaOf (int padSlot) const;
        juce::Rectangle<int> surfaceOf (int padSlot, int margin) const;

        KlavorinV2AudioProcessor& processor;
        MainPanel& owner;
        std::array<Pad, 12> pads;
        std::map<int, int> keyToNote;
        int selectedSound = -1;
        int hoverPad = -1;
        int pressedPad = -1;
        // A lit pad fades by this much on every beat of 33 ms: about 0.4 s from full to dark.
        static constexpr float fadePerTick = 0.85f * 0.85f;
        // Below this alpha a flash lifts the dark pad by a few levels at most, less than the
        // fade's own last steps: the fade ends there, rather than repainting a third as many
        // beats again for light nobody sees.
        static constexpr juce::uint8 faintestFlashAlpha = 8;

    private:
        // What one drawing pass of the pads paints: all of them, or one of the two pictures
        // kept of what lies below and above the flashes.
        enum class Layers { all, belowFlash, aboveFlash };
        void paintPads (juce::Graphics&, juce::Rectangle<int> clip, Layers);
        void paintKeysAndPlate (juce::Graphics&, int slot, const Geometry&, bool selected, bool muted, bool soloed) const;
        // Everything the pictures show besides the flashes: a change draws them again.
        juce::uint64 layersKey() const;
        // On an opaque parent the pads draw what the parent shows behind them into their own
        // pictures and are opaque themselves, so that a flash never makes the parent draw.
        bool bakesBackdrop() const;
        void paintBackdrop (juce::Graphics&);
        void updatePictures (float scale);
        // A lit pad's surface area as drawn at one flash colour, in screen pixels.
        struct LitFrame
        {
            juce::uint32 colour = 0;
            juce::Rectangle<int> pixels;
            juce::Image picture;
        };
        const LitFrame& litFrameFor (int padSlot, float scale);

        // What lies below and above the flashes, and the two over each other: the pads as
        // they look dark.
        juce::Image belowFlash, aboveFlash, dark;
        // The flashes fade through the same colours on every hit: each pad keeps the frames
        // it has drawn, up to a bound, so that a fading pad costs one copy a beat.
        static constexpr size_t maxLitFramesPerPad = 64;
        std::array<std::vector<LitFrame>, 12> litFrames;
        juce::uint64 layersKeyUsed = 0;
        float layersScale = 0.0f;
        int soundOf (int padSlot) const;
        void takeNoteEvents (std::array<juce::Rectangle<int>, 12>& changed);

        // Notes may arrive on the audio thread, which must neither allocate nor post
        // messages: they are left here and taken up by the next tick.
        static constexpr int noChange = 0, lastWasOn = 1, lastWasOff = 2;
        std::atomic<std::uint32_t> noteLitFlags { 0 };
        std::array<std::atomic<int>, 12> noteHoldState {};
        std::array<std::atomic<float>, 12> noteVelocity {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumPadComponent)
    };

    // A question or message the panel shows: title, text, icon, buttons with their results
    // and keys, and the window it is attached to. A message box has one "OK" button.
    struct Question
    {
        struct Choice
        {
            juce::String text;
            int result = 0;
            juce::KeyPress key;
        };

        juce::String title;
        juce::String message;
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
        std::vector<Choice> choices;
        juce::Component* attachedTo = nullptr;
    };

    using Answer = std::function<void (int result)>;

    // The save dialog's fields as it opens, and what the user left in them.
    struct SaveDialog
    {
        int typeIndex = 0; // 0 kit, 1 selected pad sound, 2 sequence, 3 complete setup
        bool typeEnabled = true;
        juce::String folder;
        juce::String name;
    };

    using SaveAnswer = std::function<void (int result, const SaveDialog& fields)>;

    MainPanel (KlavorinV2AudioProcessor&, KlavorinV2AudioProcessorEditor&);
    ~MainPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusGained (FocusChangeType) override;
    void resized() override;

    // Header.
    void setHeaderPinned (juce::Component* host);
    void updateVersionLabel();
    void showUpdateNotice (const juce::String& version);
    void switchTheme();
    static juce::String supportMessage();
    static constexpr const char* supportEmail = "support@wendmarkaudio.com";

    // Sound selection and the preset title.
    void selectSound (int sound, int pad);
    void updatePresetList();
    void updatePresetTitle();

    // The preset library window and the preset flows.
    void showPresetMenu();
    void navigatePreset (int delta);
    void loadPresetWithConfirmation (const juce::String& path, int sound, std::function<void()> done);
    void confirmPresetReplacement (PresetManager::Scope scope, int sound, bool breed,
                                   std::function<void()> apply, std::function<void()> beforeAsking);
    void setLoadedPresetPath (PresetManager::Scope scope, int sound, const juce::String& path);
    void showSavePresetDialog (std::optional<PresetManager::Scope> scope, const juce::String& folder, std::function<void()> done);
    void saveDialogFinished (int result, const SaveDialog& fields, int sound, bool editedPreview, std::function<void()> done);
    void quickSave();
    void confirmKeepAudition (std::function<void()> next);
    bool keepEditedAudition (const juce::String& path, bool saved);
    void setPresetPath (PresetManager::Scope scope, int sound, const juce::String& path);

    // The browser in the preset library window, or null before the window exists.
    KlavorinPresetBrowser* presetBrowser() const;
    // Points the browser's sound previews and breeds at the selected sound.
    void retargetBrowser();
    // The identifier loaded in a scope (for sounds: on the selected sound).
    juce::String loadedPathOf (PresetManager::Scope scope) const;
    // The selected sound clamped to 0..11.
    int selectedSoundIndex() const noexcept;

    // Hooks into the children.
    void paletteChanged();
    void colourStepGrid();
    void laneSelected (int lane);
    void lockStepSelected (int pattern, int lane, int step);
    void locateParameter (int sound, const juce::String& parameterId);
    void layoutToggled();

    // Every question goes through ask. Without presentQuestion it opens an asynchronous modal
    // alert window; with it (tests) the answer comes back through it. The save dialog likewise.
    void ask (const Question& question, Answer answer);
    std::function<void (const Question&, Answer)> presentQuestion;
    void askSaveDialog (const SaveDialog& fields, SaveAnswer answer);
    std::function<void (const SaveDialog&, SaveAnswer)> presentSaveDialog;

    // Makes the preset library window from its options; tests replace it with a window that
    // stays off the desktop.
    std::function<juce::DialogWindow* (juce::DialogWindow::LaunchOptions&)> createPresetWindow;

    // What the skin and the layout state are read from: the sound panel's.
    KlavorinSkin& getSkin() noexcept { return soundControls.skin; }
    const KlavorinSkin& getSkin() const noexcept { return soundControls.skin; }
    bool isLayoutEditing() const noexcept { return soundControls.layoutEditMode; }

    std::function<void (bool)> onLayoutEditingChanged;
    // A window of the editor's own opened (the preset library), for the editor's tooltips.
    std::function<void (juce::Component&)> onWindowOpened;
    std::function<void()> onThemeChanged;

    KlavorinV2AudioProcessor& processor;
    SoundControlsComponent soundControls;
    DrumPadComponent drumPads;
    juce::TextButton presetTitleButton;
    PresetManager::Scope currentScope = PresetManager::Scope::kit;
    std::array<juce::String, 4> loadedScopePaths;
    std::array<juce::String, 12> loadedSoundPaths;
    juce::TextButton saveButton { "Save" };
    juce::TextButton saveAsButton { "Save As..." };
    FolderButton folderButton { "Folder" };
    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton supportButton { "Support" };
    juce::TextButton layoutButton { "Layout" };
    juce::ComboBox themeSelector;
    juce::Label versionLabel;
    SequencerComponent sequencer;
    SequencerTransport transport;
    LockInspectorComponent lockInspector;
    AutomationEditorComponent automationEditor;
    bool headerPinned = false;
    bool focusPending = true;
    int armedMode = 0;
    juce::TextButton updateButton { "Update Available!" };
    KlavorinLookAndFeel lookAndFeel;
    std::unique_ptr<juce::DialogWindow> presetWindow;

    // The slow tick, every 200 ms of the heartbeat: hands the keyboard focus to the pads once,
    // and keeps the title current.
    void timerCallback();

    // One beat of the heartbeat: steps every moving part of the editor.
    void beat();
    // Whether anything on screen still moves, so that the heartbeat keeps its fast pace.
    bool isMoving() const;

    // Whether something the audio thread or the host announces changed since the last beat:
    // asked on every frame while the heartbeat sleeps, so it only reads a few atomics.
    bool hasChangedSinceLastBeat() const;
    std::uint64_t announcedChanges() const noexcept;
    std::uint64_t announcedChangesAtBeat = 0;

    // A click, a drag or a wheel anywhere in the panel wakes the heartbeat, so that what a
    // gesture changes shows at the moving pace, whichever part it changes.
    struct GestureWake final : juce::MouseListener
    {
        explicit GestureWake (MainPanel& p) : panel (p) {}
        void mouseDown (const juce::MouseEvent&) override { panel.heartbeat.wake(); }
        void mouseDrag (const juce::MouseEvent&) override { panel.heartbeat.wake(); }
        void mouseUp (const juce::MouseEvent&) override { panel.heartbeat.wake(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { panel.heartbeat.wake(); }
        MainPanel& panel;
    };
    GestureWake gestureWake { *this };

    // Declared last, so that it stops before any part it steps goes.
    EditorHeartbeat heartbeat { [this] { beat(); }, [this] { return isMoving(); }, [this] { return hasChangedSinceLastBeat(); } };
    double lastSlowTick = 0.0;

private:
    void openPresetFolder();
    void showSupportDialog();
    void showMessage (const juce::String& title, const juce::String& message, juce::Component* attachedTo);
    void setArmedMode (int mode);
    void hostWorkspacePanel (const juce::String& name, juce::Component& component,
                             juce::Rectangle<int> bounds, juce::Point<int> minimumSize);
    void recolourPresetWindow();

    // Asks the maker's site about a newer release once the panel first shows on screen, so
    // that an editor built only to be measured (JUCE's LV2 build step builds one) sends no
    // request.
    class UpdateCheckWhenShown;
    std::unique_ptr<UpdateCheckWhenShown> updateCheckWhenShown;
    void startUpdateCheck();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
