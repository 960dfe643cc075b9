/*
 * Checks how the panel's hertz and decibel sliders turn values into text and back, and how a bank
 * level slider stays tied to a gain parameter. The first tests call the text conversions directly
 * on sliders of a built panel. The later ones create a BankLevelAttachment between one parameter
 * and one slider, then move either side and read the other. The parameter holds a linear gain
 * while the slider works in decibels, with -72 as its bottom.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include <cmath>

namespace
{
using SoundPanelTest::Fixture;

class PanelSliders : public Fixture
{
protected:
    PanelSliders() { makePanel(); }
};

TEST_F (PanelSliders, HzSliderShowsWholeHertzOfItsOwn)
{
    auto& shift = *panel->bankShiftSliders[0];
    EXPECT_EQ (shift.getTextFromValue (440.6), "441 Hz");
    // Halves round away from zero, so -2.5 becomes -3 and not -2.
    EXPECT_EQ (shift.getTextFromValue (-2.5), "-3 Hz");
    EXPECT_EQ (shift.getValueFromText ("1200 Hz"), 1200.0);
    EXPECT_EQ (shift.getValueFromText (" 35.5 "), 35.5);
    // Text without a number reads as zero.
    EXPECT_EQ (shift.getValueFromText ("many"), 0.0);
}

TEST_F (PanelSliders, HzSliderTakesTheOwnersTextOnlyWhenAPropertyAsksForIt)
{
    auto& highpass = *panel->bankHighpassSliders[2];
    highpass.textFromValueFunction = [] (double) { return juce::String ("owner"); };
    highpass.valueFromTextFunction = [] (const juce::String&) { return 7.0; };
    // Both functions are installed by now, yet the slider's own hertz text still wins until a
    // property is set.
    EXPECT_EQ (highpass.getTextFromValue (440.6), "441 Hz");
    EXPECT_EQ (highpass.getValueFromText ("20 Hz"), 20.0);

    highpass.getProperties().set ("displayFormatter", true);
    EXPECT_EQ (highpass.getTextFromValue (440.6), "owner");
    EXPECT_EQ (highpass.getValueFromText ("20 Hz"), 7.0);

    highpass.getProperties().set ("displayFormatter", false);
    // With displayFormatter off again, lockText alone is enough to bring the owner's text back.
    highpass.getProperties().set ("lockText", true);
    EXPECT_EQ (highpass.getTextFromValue (440.6), "owner");
}

TEST_F (PanelSliders, BankLevelSliderWorksInDecibelsDownToOff)
{
    auto& level = *panel->bankLevelSliders[1];
    EXPECT_EQ (level.getTextFromValue (-72.0), "Off");
    EXPECT_EQ (level.getTextFromValue (-80.0), "Off");
    EXPECT_EQ (level.getTextFromValue (-18.76), "-18.8 dB");
    EXPECT_EQ (level.getTextFromValue (-6.0), "-6.0 dB");
    EXPECT_EQ (level.getTextFromValue (0.0), "0.0 dB");

    EXPECT_EQ (level.getValueFromText ("  OFF "), -72.0);
    // Typed values are limited to the range from -72 to 0, so -80 ends at the bottom and 3 dB at
    // the top.
    EXPECT_EQ (level.getValueFromText ("-80"), -72.0);
    EXPECT_EQ (level.getValueFromText ("3 dB"), 0.0);
    EXPECT_EQ (level.getValueFromText ("-12.5 dB"), -12.5);
    // Unreadable text gives 0 dB, which is full level and not "Off".
    EXPECT_EQ (level.getValueFromText ("loud"), 0.0);
}

class BankLevelAttachmentTest : public PanelSliders
{
protected:
    // The base class constructor has already built the panel when these references are bound, so
    // the pointers they go through are set.
    juce::RangedAudioParameter& level = parameter (0, "metalBankLevel1");
    juce::Slider& slider = *panel->bankLevelSliders[0];
};

TEST_F (BankLevelAttachmentTest, ShowsTheParameterGainInDecibels)
{
    level.setValueNotifyingHost (level.convertTo0to1 (1.0f));
    SoundControlsComponent::BankLevelAttachment attachment (level, slider);
    EXPECT_NEAR (slider.getValue(), 0.0, 1e-6);

    setPlain (0, "metalBankLevel1", 0.5f);
    // A gain of 0.5 is 20 * log10 (0.5) = -6.02 dB, hence the tolerance.
    EXPECT_NEAR (slider.getValue(), -6.0, 0.05);

    // A gain of 0.0001 is -80 dB, which lies below the slider's bottom and stops at -72.
    setPlain (0, "metalBankLevel1", 0.0001f);
    EXPECT_EQ (slider.getValue(), -72.0);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "Off");
}

TEST_F (BankLevelAttachmentTest, HostChangesMoveTheSliderWithoutWritingBack)
{
    SoundControlsComponent::BankLevelAttachment attachment (level, slider);
    listen();
    setPlain (0, "metalBankLevel1", 0.25f);
    // Taken after the host's own write, so any later increase would come from the slider writing
    // back.
    const int writesByTheHost = notices.parameterChanges;
    // The slider's 0.1 dB steps take -12.04 dB to -12.0.
    EXPECT_NEAR (slider.getValue(), -12.04, 0.05);
    EXPECT_EQ (notices.parameterChanges, writesByTheHost);
    EXPECT_NEAR (plain (0, "metalBankLevel1"), 0.25f, 1e-4f);
}

TEST_F (BankLevelAttachmentTest, SliderMovesWriteTheGain)
{
    SoundControlsComponent::BankLevelAttachment attachment (level, slider);
    slider.setValue (-6.0, juce::sendNotificationSync);
    // -6 dB is a gain of 10 ^ (-6 / 20) = 0.501.
    EXPECT_NEAR (plain (0, "metalBankLevel1"), 0.501f, 0.001f);
    slider.setValue (-72.0, juce::sendNotificationSync);
    // The bottom writes a true zero, not the 0.00025 that -72 dB would give.
    EXPECT_EQ (plain (0, "metalBankLevel1"), 0.0f);
}

TEST_F (BankLevelAttachmentTest, LeavesTheSliderAloneOnceDestroyed)
{
    {
        // The inner scope destroys the attachment before the slider moves, so a callback left
        // registered would show as a changed parameter.
        SoundControlsComponent::BankLevelAttachment attachment (level, slider);
    }
    const auto before = plain (0, "metalBankLevel1");
    slider.setValue (-40.0, juce::sendNotificationSync);
    EXPECT_EQ (plain (0, "metalBankLevel1"), before);
}
} // namespace
