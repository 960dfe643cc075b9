#pragma once

#include <JuceHeader.h>

// The editor's look and feel: the theme colours mapped onto JUCE's colour ids, and the
// hardware-style drawing of buttons, combo boxes, labels, slider text boxes and sliders.
// Components pick a drawing variant by component id ("presetPrimaryAction", "NoArrow",
// "bank-level", "presetMorphAmount") or by a boolean property ("momentaryHardwareButton",
// "tactileToggle", "hideArrow", "soundReadout", "hardwareSoundKnob").
class KlavorinLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KlavorinLookAndFeel();

    // Copies the current theme colours into the colour ids; the caller repaints.
    void refreshTheme();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    // Text that does not fit its width at the given font is set smaller, by font height,
    // down to a readable minimum (or three quarters of a font already smaller than that);
    // below that JUCE's squeezing and ellipsis take over.
    static constexpr float minimumTextHeight = 8.0f;
    static juce::Font fittedFont (juce::Font font, const juce::String& text, float width);

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // Dialogs in the theme: every alert window, also those JUCE builds for its message
    // boxes, is a KlavorinAlertWindow, and its icon lies inside the window beside the text.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    // Where drawAlertBox puts the icon: in the column that the window keeps free of text.
    static juce::Rectangle<int> alertIconBounds (juce::Rectangle<int> windowBounds);

    // The value readout of a sound-panel slider. The wheel scrolls the page rather than
    // the value, and the tooltip leads with the value text.
    class SoundReadoutLabel : public juce::Label
    {
    public:
        using juce::Label::Label;

        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
        juce::String getTooltip() override;
    };

private:
    void drawMorphFader (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&);
    void drawHardwareKnob (juce::Graphics&, juce::Point<float> centre, float radius, float sliderPos,
                           float startAngle, float endAngle, float angle, juce::Slider&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlavorinLookAndFeel)
};
