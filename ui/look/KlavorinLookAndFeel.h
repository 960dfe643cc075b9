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
