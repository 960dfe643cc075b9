#pragma once

#include <JuceHeader.h>

#include "ui/editor/FolderButton.h"
#include "ui/look/KlavorinLookAndFeel.h"
#include "ui/look/KlavorinSkin.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>

class KlavorinV2AudioProcessor;
class KlavorinV2AudioProcessorEditor;

// The editor's main component: the header, the drum pads and (as they arrive) the sound
// panel and the pattern editors. Laid out once at the skin canvas size; the editor scales it.
class MainPanel : public juce::Component
{
public:
    // The row of twelve pads. Slot i plays note 36 + i; midiMapping says which sound it is.
    class DrumPadComponent : public juce::Component,
                             public juce::MidiKeyboardState::Listener,
                             private juce::Timer,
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

        // The zones of one pad, derived from its bounds.
        struct Geometry
        {
            int x = 0, y = 0, iw = 0, ih = 0, nh = 0, mw = 0, sw = 0, bh = 0, lh = 0;
        };

        DrumPadComponent (KlavorinV2AudioProcessor&, MainPanel&);
        ~DrumPadComponent() override;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        juce::String getTooltip() override;
        void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
        void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

        void triggerPadOn (int padSlot);
        int getPadIndexAt (juce::Point<float> position) const;
        static Geometry geometryOf (juce::Rectangle<int> bounds);

        // The tooltip for a point in component coordinates (getTooltip asks at the mouse).
        juce::String tooltipAt (juce::Point<int> position) const;

        // One light-and-fade step; the 16 ms timer calls it.
        void tick();

        KlavorinV2AudioProcessor& processor;
        MainPanel& owner;
        std::array<Pad, 12> pads;
        std::map<int, int> keyToNote;
        int selectedSound = -1;
        int hoverPad = -1;
        int pressedPad = -1;

    private:
        void timerCallback() override;
        int soundOf (int padSlot) const;
        void takeNoteEvents (std::array<bool, 12>& changed);

        // Notes may arrive on the audio thread, which must neither allocate nor post
        // messages: they are left here and taken up by the next tick.
        static constexpr int noChange = 0, lastWasOn = 1, lastWasOff = 2;
        std::atomic<std::uint32_t> noteLitFlags { 0 };
        std::array<std::atomic<int>, 12> noteHoldState {};
        std::array<std::atomic<float>, 12> noteVelocity {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumPadComponent)
    };

    MainPanel (KlavorinV2AudioProcessor&, KlavorinV2AudioProcessorEditor&);
    ~MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void selectSound (int sound, int pad);
    void updateVersionLabel();

    // The update check's result: shows the update button with the published version.
    void showUpdateNotice (const juce::String& version);

    // The credits and support text, with the running version.
    static juce::String supportMessage();
    static constexpr const char* supportEmail = "support@wendmarkaudio.com";

    // Skin and layout-edit state. They belong to the sound panel, which reads the skin
    // document; until it is part of the panel they are held here.
    KlavorinSkin& getSkin() noexcept { return skin; }
    const KlavorinSkin& getSkin() const noexcept { return skin; }
    bool isLayoutEditing() const noexcept { return layoutEditMode; }

    // What the Layout toggle does: enter or leave layout editing, then tell the editor.
    void setLayoutEditing (bool editing);

    std::function<void (bool)> onLayoutEditingChanged;
    std::function<void()> onThemeChanged;

    KlavorinV2AudioProcessor& processor;

private:
    KlavorinSkin skin;
    bool layoutEditMode = false;

public:
    DrumPadComponent drumPads;
    FolderButton folderButton { "Folder" };
    juce::TextButton supportButton { "Support" };
    juce::Label versionLabel;
    juce::TextButton updateButton { "Update Available!" };
    KlavorinLookAndFeel lookAndFeel;

private:
    void openPresetFolder();
    void showSupportDialog();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
