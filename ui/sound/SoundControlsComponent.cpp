/*
 * Builds the panel's controls and ties them to the selected sound. The constructor creates
 * sliders, labels, displays and switches once; setSoundIndex then drops the former bindings on
 * each valid call and makes new ones. In normal mode controls are attached to the sound's
 * parameters. In lock mode, with lockPattern at 0 or above, controls that have a lock parameter
 * get a record with a badge instead. Slider moves run through onValueChange to writeLockControl
 * and updateVisualizers, while a drag accepted as a recording goes to the owner's callbacks.
 * Bindings hold raw pointers to controls, so they have to be released before the controls are
 * destroyed.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "processor/HostParameters.h"
#include "sequencer/StateValues.h"
#include "ui/sound/ParameterDisplay.h"
#include "ui/sound/ResonatorGrid.h"
#include "ui/look/KlavorinTheme.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Equal within rounding for finite numbers (by the smallest normal double or by the
// double epsilon of the larger magnitude), exactly equal otherwise.
bool approximatelyEqualValues (double a, double b) noexcept
{
    // The difference of two equal infinities is NaN and would fail the test below, so these are
    // compared directly. NaN equals nothing, itself included.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    // The tolerance grows with the values: near 1000 it is about 2.2e-13. The first test covers
    // values at or next to zero, where the scaled tolerance vanishes.
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
        || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// A panel slider. A drag whose start the owner accepts as a recording moves the slider
// silently and hands each new value to the owner, so the movement reaches neither the
// parameter nor a lock.
class RecordableSlider : public juce::Slider
{
public:
    // onDragStart asks the owner once per drag, and the answer holds until the drag ends. With no
    // onRecordStart set, the drag is an ordinary one.
    RecordableSlider()
    {
        onDragStart = [this] { recording = onRecordStart ? onRecordStart() : false; };
        onDragEnd = [this]
        {
            // Also reached when setSoundIndex has already closed the recording in mid-drag;
            // onRecordEnd then isn't called twice.
            if (! recording)
                return;

            // Lowered before the callback, so the owner's code finds the slider out of recording.
            recording = false;
            if (onRecordEnd)
                onRecordEnd();
        };
    }

    ~RecordableSlider() override = default;

    // JUCE passes each dragged value through here before setting it, which makes it the place to
    // divert the movement.
    double snapValue (double attemptedValue, juce::Slider::DragMode) override
    {
        if (! recording)
            return attemptedValue;

        // Rounded before the comparison, so mouse movement inside one interval step isn't reported
        // as a new value.
        const auto value = snapToLegalSliderValue (attemptedValue);
        if (approximatelyEqualValues (value, getValue()))
            return value;

        // Set here without notification, so the slider's own set that follows changes
        // nothing and tells nobody.
        setValue (value, juce::dontSendNotification);
        // Called after the slider has moved, so code that reads the slider from the callback sees
        // the new position.
        if (onRecordValue)
            onRecordValue (value);
        // Returns what the slider really holds, so that the set which follows finds no difference.
        return getValue();
    }

    // The slider's range keeps its snapping to itself: interval rounding, then the bounds,
    // as a normalisable range snaps.
    double snapToLegalSliderValue (double value) const
    {
        // With start -72 and interval 0.1, -12.34 gives 596.6 steps, rounded to 597, and so -12.3.
        const auto start = getMinimum();
        const auto end = getMaximum();
        // An interval of 0 means a continuous slider, which is only limited, not rounded.
        if (const auto interval = getInterval(); interval > 0.0)
            value = start + interval * std::floor ((value - start) / interval + 0.5);
        // Limited after rounding, since rounding can overshoot: from 0 to 1 in steps of 0.4, the
        // value 1 rounds to 1.2 and is brought back to 1. An empty range gives start.
        return (value <= start || end <= start) ? start : (value >= end ? end : value);
    }

    // installRecordingHooks fills these three on each binding, so they belong to the sound bound
    // last.
    std::function<bool()> onRecordStart;
    std::function<void (double)> onRecordValue;
    std::function<void()> onRecordEnd;
    // True from an accepted drag start until that drag ends or another binding cuts it short.
    bool recording = false;
};

// The owner's text functions take over while the slider shows a lock or a formatted value.
bool usesOwnerText (const juce::Slider& slider)
{
    // bindSlider sets these flags. HzSlider and BankLevelSlider ask here because an attachment
    // also installs text functions, and those must not replace the sliders' own format.
    const auto& properties = slider.getProperties();
    return (bool) properties.getWithDefault ("lockText", false) || (bool) properties.getWithDefault ("displayFormatter", false);
}

// Shows whole hertz and reads them back, unless the owner's text functions apply.
class HzSlider : public RecordableSlider
{
public:
    ~HzSlider() override = default;

    double getValueFromText (const juce::String& text) override
    {
        if (valueFromTextFunction != nullptr && usesOwnerText (*this))
            return valueFromTextFunction (text);

        // Without a "Hz" the whole text is kept, so "120 Hz" and "120" give the same number. The
        // search is case-sensitive.
        return StateValues::parseNumber (text.upToFirstOccurrenceOf ("Hz", false, false));
    }

    juce::String getTextFromValue (double value) override
    {
        if (textFromValueFunction != nullptr && usesOwnerText (*this))
            return textFromValueFunction (value);

        // Rounds halves away from zero, so 119.5 reads "120 Hz". Going through an integer also
        // means -0.4 reads "0 Hz", with no minus sign.
        return juce::String ((juce::int64) std::llround (value)) + " Hz";
    }
};

// A level in decibels from -72 to 0, where the lowest position reads "Off" and decibelsToGain
// turns it into a gain of exactly 0.
class BankLevelSlider : public RecordableSlider
{
public:
    ~BankLevelSlider() override = default;

    double getValueFromText (const juce::String& text) override
    {
        if (valueFromTextFunction != nullptr && usesOwnerText (*this))
            return valueFromTextFunction (text);

        if (text.trim().equalsIgnoreCase ("off"))
            return -72.0;

        const auto decibels = StateValues::parseNumber (text.upToFirstOccurrenceOf ("dB", false, false));
        // Typed values are held to the slider's range: -90 becomes -72 and 3 becomes 0.
        return decibels < -72.0 ? -72.0 : std::min (decibels, 0.0);
    }

    juce::String getTextFromValue (double value) override
    {
        if (textFromValueFunction != nullptr && usesOwnerText (*this))
            return textFromValueFunction (value);

        if (value <= -72.0)
            return "Off";

        // Adding 0.0 turns a negative zero into a plain one: -0.04 rounds to -0.0 and would
        // otherwise read "-0.0 dB".
        return juce::String (std::round (value * 10.0) / 10.0 + 0.0, 1) + " dB";
    }
};

// -20 dB gives 10^-1 = 0.1. From -72 down the result is true silence rather than a very small
// gain.
float decibelsToGain (double decibels)
{
    return decibels > -72.0 ? (float) std::pow (10.0, decibels * 0.05) : 0.0f;
}

// The way back from decibelsToGain: 0.5 gives about -6.02. Zero never reaches the logarithm, and
// tiny gains stop at -72.
float gainToDecibels (float gain)
{
    return gain > 0.0f ? std::max (20.0f * std::log10 (gain), -72.0f) : -72.0f;
}

// Takes the ID without the sound's prefix, as do the other lookups by parameter ID below.
bool isAutomationTarget (const juce::String& parameterId)
{
    return DSP::findAutomationTarget (parameterId.toStdString()) >= 0;
}

// Negative when the parameter can't be locked; callers test for that before casting to
// SequencerLockParameter.
int lockParameterIndex (const juce::String& parameterId)
{
    return SequencerState::findSequencerLockParameter (parameterId.toStdString());
}

// The index counts from 0 and the IDs from 1: "metalBankPan" with index 0 gives "metalBankPan1".
juce::String numberedId (const char* stem, size_t index)
{
    return stem + juce::String ((int) index + 1);
}
} // namespace

//==============================================================================
SoundControlsComponent::Attachment::Attachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                                juce::Slider& slider)
{
    // With an unknown ID the attachment stays empty and the slider is simply not connected.
    if (auto* parameter = tree.getParameter (parameterId))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, tree.undoManager);
}

SoundControlsComponent::ComboBoxAttachment::ComboBoxAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                const juce::String& parameterId, juce::ComboBox& comboBox)
{
    if (auto* parameter = tree.getParameter (parameterId))
        attachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, comboBox, tree.undoManager);
}

//==============================================================================
SoundControlsComponent::BankLevelAttachment::BankLevelAttachment (juce::RangedAudioParameter& parameterToUse, juce::Slider& sliderToUse)
    : parameter (parameterToUse),
      slider (sliderToUse),
      attachment (parameterToUse, [this] (float gain) { setSliderFromGain (gain); }, nullptr)
{
    // The slider takes the parameter's value before this object listens to it, so the first update
    // can't be written back.
    attachment.sendInitialUpdate();
    slider.addListener (this);
}

SoundControlsComponent::BankLevelAttachment::~BankLevelAttachment()
{
    // The slider lives on after the attachment, which is replaced at each binding, and would
    // otherwise call a listener that is gone.
    slider.removeListener (this);
}

void SoundControlsComponent::BankLevelAttachment::setSliderFromGain (float gain)
{
    // The former state is restored at the end rather than set to false, so a nested call can't
    // lift the outer call's guard.
    const auto previous = ignoreCallbacks;
    ignoreCallbacks = true;
    // Very small gains count as -72 at once. A gain of 0.0002 is about -74 dB, which the slider's
    // own minimum lifts to -72.
    const double decibels = gain <= 0.0001f ? -72.0 : std::max (20.0 * std::log10 ((double) gain), -100.0);
    // The synchronous notification lets the slider's listeners and onValueChange run while the
    // guard is up. An asynchronous one would arrive after it and write the value back.
    slider.setValue (decibels, juce::sendNotificationSync);
    ignoreCallbacks = previous;
}

void SoundControlsComponent::BankLevelAttachment::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;

    // Decibels become a gain, then a normalised value: a slider at -20 writes the normalised form
    // of 0.1.
    const auto normalised = parameter.convertTo0to1 (decibelsToGain (slider.getValue()));
    // Converting there and back may shift the last digits; a value that is practically unchanged
    // isn't sent to the host.
    if (! nearlyEqual (normalised, parameter.getValue()))
        parameter.setValueNotifyingHost (normalised);
}

void SoundControlsComponent::BankLevelAttachment::sliderDragStarted (juce::Slider*)
{
    // Begin and end bracket the drag, so that the host sees it as one gesture.
    attachment.beginGesture();
}

void SoundControlsComponent::BankLevelAttachment::sliderDragEnded (juce::Slider*)
{
    attachment.endGesture();
}

//==============================================================================
SoundControlsComponent::SoundControlsComponent (KlavorinV2AudioProcessor& processorToUse)
    : processor (processorToUse),
      fft (10)
{
    lookAndFeel.refreshTheme();
    skin.load();
    skin.ensurePaletteDefaults();

    createOscillatorControls();
    createMetalControls();
    createDispersionControls();
    createResonatorControls();
    createBypassSwitches();
    createNoiseControls();
    createPitchEnvelopeControls();
    createClapperControls();
    createFilterControls();
    createFinishControls();
    createOutputControls();
    createVelocityControls();
    createSelectorsAndScope();
    createSoundActionKeys();

    applySkinTheme();
    setLookAndFeel (&lookAndFeel);
    // The background covers every pixel, so nothing behind the panel repaints with it.
    setOpaque (true);

    // Order 10 means 1024 points. JUCE's real transforms work in a buffer of twice that length,
    // and the 513 magnitudes run from zero up to half the sample rate.
    fftBuffer.resize (2 * 1024);
    magnitudes.resize (1024 / 2 + 1);
    filterSampleRate = 48000.0;
    displaySampleRate = 48000.0;
}

SoundControlsComponent::~SoundControlsComponent()
{
    // What refers to the controls goes before the controls.
    releaseBindings();

    // lookAndFeel is a member of this panel, so the component must let go of it before it is
    // destroyed.
    setLookAndFeel (nullptr);

    // The processor outlives the panel, so the sound that fed the scope is told to stop.
    if (scopeSound >= 0 && scopeSound < KlavorinV2AudioProcessor::numSounds)
        processor.sounds[(size_t) scopeSound].scopeEnabled = false;
}

//==============================================================================
// The constructor's parts, in its order: the order of creation is the order of the
// children and of the labels.
void SoundControlsComponent::createOscillatorControls()
{
    sourceMixSlider = createSlider ("Mix");
    oscPitchSlider = createSlider ("Pitch");
    oscPitchSlider->setNumDecimalPlacesToDisplay (0);
    // Attaching a parameter replaces the slider's text functions, so setSoundIndex installs these
    // two again after each normal binding.
    oscPitchSlider->textFromValueFunction = [] (double value) { return KlavorinV2AudioProcessor::midiNoteName ((float) value); };
    oscPitchSlider->valueFromTextFunction = [] (const juce::String& text) { return (double) KlavorinV2AudioProcessor::midiNoteFromName (text); };
    oscDecaySlider = createSlider ("Decay");
    oscShapeSlider = createSlider ("Shape");
    xModAmountSlider = createSlider ("FM");

    waveformBox = std::make_unique<juce::ComboBox>();
    // JUCE keeps ID 0 for "nothing selected", so the items start at 1 while the parameter starts
    // at 0: Sample has ID 6 and value 5. Code that crosses between the two has to add or subtract
    // one.
    waveformBox->addItemList ({ "Sine", "Triangle", "Saw", "Square", "TRH", "Sample" }, 1);
    waveformBox->setComponentID ("NoArrow");
    waveformBox->setColour (juce::ComboBox::textColourId, juce::Colour (0xff34d1ff));
    waveformBox->onChange = [this] { writeDiscreteLock (*waveformBox, (float) (waveformBox->getSelectedId() - 1)); };
    addAndMakeVisible (*waveformBox);

    loadSampleButton = std::make_unique<juce::TextButton> ("Load");
    loadSampleButton->onClick = [this] { chooseSampleFile(); };
    addAndMakeVisible (*loadSampleButton);

    oscEnvelopeDisplay = std::make_unique<EnvelopeVisualizer>();
    oscEnvelopeDisplay->getProperties().set ("oscillatorDisplay", true);
    oscEnvelopeDisplay->getProperties().set ("recessedGraph", true);
    addAndMakeVisible (*oscEnvelopeDisplay);

    waveformDisplay = std::make_unique<WaveformVisualizer>();
    waveformDisplay->getProperties().set ("oscillatorDisplay", true);
    addAndMakeVisible (*waveformDisplay);

    dispersionResponseDisplay.setComponentID ("dispersion-response-display");
    // Clicks pass through the display to what lies behind it.
    dispersionResponseDisplay.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (dispersionResponseDisplay);
}

// The metal controls are kept for their parameters, never shown.
void SoundControlsComponent::createMetalControls()
{
    cymbalStrikeSlider = createSlider ("Mix");
    cymbalDecaySlider = createSlider ("Decay");
    cymbalSizeSlider = createSlider ("Size");
    cymbalBrightnessSlider = createSlider ("Brightness");
    cymbalWashSlider = createSlider ("Wash");
}

void SoundControlsComponent::createDispersionControls()
{
    // drag is the distance in pixels for the slider's full travel, so a larger number gives finer
    // control; 0 keeps JUCE's own setting.
    const auto knob = [this] (const juce::String& label, int decimals, int drag)
    {
        auto slider = createSlider (label);
        slider->setNumDecimalPlacesToDisplay (decimals);
        if (drag > 0)
            slider->setMouseDragSensitivity (drag);
        return slider;
    };

    metalDispDelaySlider = knob ("Delay", 4, 800);
    metalFeedbackDbSlider = createSlider ("Feedback");
    metalDispMixSlider = createSlider ("Dry/Wet");
    metalAllpassDelaySlider = knob ("Diff Time", 3, 600);
    metalAllpass1Slider = knob ("Diffuse A", 3, 0);
    metalAllpass2Slider = knob ("Diffuse B", 3, 0);
    metalVibratoDepthSlider = knob ("Mot Depth", 3, 600);
    metalVibratoSpeedSlider = knob ("Mot Rate", 2, 600);
    metalVibratoSmoothingSlider = knob ("Motion Smooth", 3, 0);
    metalPhaseDistortionSlider = knob ("Warp", 3, 0);
}

void SoundControlsComponent::createResonatorControls()
{
    metalCombMixSlider = createSlider ("Dry/Wet");
    metalCombMixSlider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 18);

    // Levels, frequencies and feedbacks are created in loops of their own, because merging these
    // would change the order of children and labels.
    for (size_t comb = 0; comb < 12; ++comb)
        combLevelSliders[comb] = createSlider ("Comb " + juce::String (comb + 1));
    for (size_t comb = 0; comb < 12; ++comb)
    {
        combFrequencySliders[comb] = createSlider ("C" + juce::String (comb + 1) + " Hz");
        combFrequencySliders[comb]->setNumDecimalPlacesToDisplay (0);
    }

    for (size_t bank = 0; bank < 3; ++bank)
    {
        bankShiftSliders[bank] = createHzSlider ("Shift");
        bankHighpassSliders[bank] = createHzSlider ("HP");

        // createBankLevelSlider makes no label, unlike the other slider makers, so it is added
        // here.
        bankLevelSliders[bank] = createBankLevelSlider();
        keepLabel (createLabel ("Level", bankLevelSliders[bank].get()), bankLevelSliders[bank].get());

        bankPanSliders[bank] = createSlider ("Pan");
        bankPanSliders[bank]->setSliderStyle (juce::Slider::LinearHorizontal);
        bankPanSliders[bank]->setTextBoxStyle (juce::Slider::TextBoxRight, false, 66, 18);
        bankPanSliders[bank]->setNumDecimalPlacesToDisplay (2);
    }

    for (size_t comb = 0; comb < 12; ++comb)
        combFeedbackSliders[comb] = createSlider ("C" + juce::String (comb + 1) + " FB");

    for (int bank = 0; bank < 3; ++bank)
    {
        // Each grid borrows raw pointers to four consecutive combs: bank 2, point 3 is comb index
        // 4 * 2 + 3 = 11, the last of the twelve.
        auto grid = std::make_unique<ResonatorGrid>();
        for (size_t point = 0; point < 4; ++point)
        {
            grid->frequencySliders[point] = combFrequencySliders[(size_t) (4 * bank) + point].get();
            grid->feedbackSliders[point] = combFeedbackSliders[(size_t) (4 * bank) + point].get();
        }
        // The grid knows nothing of steps or locks; it asks the panel through these callbacks.
        grid->lockStateOf = [this] (juce::Slider* slider) { return lockStateOfSlider (slider); };
        grid->onLockBadgeClicked = [this] (juce::Slider* slider) { toggleLockModeOfSlider (slider); };
        grid->onPointMenu = [this, bank] (juce::Slider* frequency, juce::Slider* feedback)
        {
            showResonatorPointMenu (bank, frequency, feedback);
        };
        // The grid follows its sliders as they move (a drag, the host, a new sound), so that
        // no beat needs to ask them.
        for (auto* slider : { &grid->frequencySliders, &grid->feedbackSliders })
            for (auto* comb : *slider)
                comb->onValueChange = [previous = std::move (comb->onValueChange), target = grid.get()]
                {
                    // This is the handler createSlider installed. It runs first, so the lock is
                    // written before the grid reads the sliders and their lock states.
                    if (previous)
                        previous();
                    // target is a raw pointer kept inside the sliders' handlers, so a grid must
                    // not be replaced while its sliders are alive.
                    target->refresh();
                };
        addAndMakeVisible (*grid);
        // Moving the unique_ptr leaves the grid at the same address, so the pointers captured
        // above stay valid.
        resonatorGrids[(size_t) bank] = std::move (grid);
    }
}

// On means bypassed.
void SoundControlsComponent::createBypassSwitches()
{
    dispersionBypassSwitch.setTooltip ("Send the filtered drum signal directly to the comb bank");
    dispersionBypassSwitch.onClick = [this]
    {
        writeDiscreteLock (dispersionBypassSwitch, dispersionBypassSwitch.getToggleState() ? 1.0f : 0.0f);
        updateVisualizers();
    };
    combBypassSwitch.setTooltip ("Send the dispersion output directly to the post-processing stage");
    combBypassSwitch.onClick = [this]
    {
        writeDiscreteLock (combBypassSwitch, combBypassSwitch.getToggleState() ? 1.0f : 0.0f);
    };
    advancedButton.setTooltip ("Show detailed dispersion and comb-bank controls");
    advancedButton.onClick = [this] { toggleAdvancedControls(); };
    addAndMakeVisible (dispersionBypassSwitch);
    addAndMakeVisible (combBypassSwitch);
    addAndMakeVisible (advancedButton);
}

void SoundControlsComponent::createNoiseControls()
{
    noiseAttackSlider = createSlider ("Attack");
    noiseDecaySlider = createSlider ("Decay");
    noiseShapeSlider = createSlider ("Shape");
    noiseFilterCutoffSlider = createSlider ("Color");
    filterEnvAmountSlider = createSlider ("f.Env");
    noiseStereoSlider = createSlider ("Stereo");
    noiseEnvelopeDisplay = std::make_unique<EnvelopeVisualizer>();
    noiseEnvelopeDisplay->getProperties().set ("recessedGraph", true);
    addAndMakeVisible (*noiseEnvelopeDisplay);
}

void SoundControlsComponent::createPitchEnvelopeControls()
{
    pitchEnvAmountSlider = createSlider ("Env Amt");
    pitchEnvAttackSlider = createSlider ("Attack");
    pitchEnvDecaySlider = createSlider ("Decay");
    pitchEnvShapeSlider = createSlider ("Shape");
    pitchFollowSlider = createSlider ("p.Follow");
    pitchEnvelopeDisplay = std::make_unique<EnvelopeVisualizer>();
    pitchEnvelopeDisplay->getProperties().set ("recessedGraph", true);
    addAndMakeVisible (*pitchEnvelopeDisplay);
}

void SoundControlsComponent::createClapperControls()
{
    stutterLengthSlider = createSlider ("Length");
    stutterStrengthSlider = createSlider ("Strength");
}

void SoundControlsComponent::createFilterControls()
{
    filterCutoffSlider = createSlider ("Cutoff");
    filterResSlider = createSlider ("Res");
    filterTypeSlider = createSlider ("Type");
    filterDisplay = std::make_unique<FilterVisualizer>();
    filterDisplay->getProperties().set ("recessedGraph", true);
    addAndMakeVisible (*filterDisplay);
}

void SoundControlsComponent::createFinishControls()
{
    distDriveSlider = createSlider ("Drive");
    eqFreqSlider = createSlider ("Freq");
    eqGainSlider = createSlider ("Gain");
    eqQSlider = createSlider ("Q");
    eqDisplay = std::make_unique<FilterVisualizer>();
    addAndMakeVisible (*eqDisplay);
}

void SoundControlsComponent::createOutputControls()
{
    masterVolSlider = createSlider ("Vol");
    panSlider = createSlider ("Pan");
}

void SoundControlsComponent::createVelocityControls()
{
    // createSlider builds a knob; this turns it into a horizontal bar with its text on the left.
    const auto velocitySlider = [this] (const juce::String& label)
    {
        auto slider = createSlider (label);
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 20);
        return slider;
    };

    velVolSlider = velocitySlider ("Vol");
    velCutSlider = velocitySlider ("Cutoff");
    velPitchSlider = velocitySlider ("p.Env");
    velAttackSlider = velocitySlider ("Attack");
    velDecaySlider = velocitySlider ("Decay");
    velOscSlider = velocitySlider ("Osc");
    velNoiseSlider = velocitySlider ("Noise");
}

// Also gives the three envelope displays their resting curve.
void SoundControlsComponent::createSelectorsAndScope()
{
    outputSelector = std::make_unique<OutputSelector>();
    addAndMakeVisible (*outputSelector);
    chokeSelector = std::make_unique<ChokeSelector>();
    addAndMakeVisible (*chokeSelector);
    scopeDisplay = std::make_unique<Oscilloscope>();
    addAndMakeVisible (*scopeDisplay);

    oscEnvelopeDisplay->update (0.0f, 0.5f, 0.0f);
    noiseEnvelopeDisplay->update (0.0f, 0.5f, 0.0f);
    pitchEnvelopeDisplay->update (0.0f, 0.5f, 0.0f);
}

void SoundControlsComponent::createSoundActionKeys()
{
    for (auto* button : { &copyButton, &pasteButton, &evolveButton, &initButton })
        button->getProperties().set ("momentaryHardwareButton", true);

    copyButton.onClick = [this] { copySound(); };
    pasteButton.onClick = [this] { pasteSound(); };
    evolveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x3334d1ff));
    evolveButton.onClick = [this] { evolveSound(); };
    initButton.onClick = [this] { initSound(); };
    addAndMakeVisible (copyButton);
    addAndMakeVisible (pasteButton);
    addAndMakeVisible (evolveButton);
    addAndMakeVisible (initButton);

    // The clipboard lives in the processor, so a new editor may start with something to paste.
    pasteButton.setEnabled (lockPattern < 0 && ! processor.presetManager.copiedSoundParameters.empty());
}

//==============================================================================
std::unique_ptr<juce::Slider> SoundControlsComponent::createSlider (const juce::String& labelText)
{
    // The caller becomes the owner; the panel holds the slider only as a child. No range is set
    // here, since that comes with the attachment in bindSlider.
    auto slider = std::make_unique<RecordableSlider>();
    slider->getProperties().set ("soundReadout", true);
    slider->getProperties().set ("hardwareSoundKnob", true);
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 20);
    slider->setNumDecimalPlacesToDisplay (2);
    // Together with the next line this keeps a click on a knob from taking the keyboard focus away
    // from another component.
    slider->setWantsKeyboardFocus (false);
    slider->setMouseClickGrabsKeyboardFocus (false);

    // The handler is stored in the slider it points to, so the pointer can't outlive its target.
    auto* raw = slider.get();
    slider->onValueChange = [this, raw]
    {
        writeLockControl (raw);
        updateVisualizers();
    };
    addAndMakeVisible (*slider);
    keepLabel (createLabel (labelText, raw), raw);
    return slider;
}

std::unique_ptr<juce::Slider> SoundControlsComponent::createHzSlider (const juce::String& labelText)
{
    // Built like createSlider's knobs, but as a horizontal bar with whole hertz beside it.
    auto slider = std::make_unique<HzSlider>();
    slider->getProperties().set ("soundReadout", true);
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 66, 18);
    slider->setNumDecimalPlacesToDisplay (0);

    auto* raw = slider.get();
    slider->onValueChange = [this, raw]
    {
        writeLockControl (raw);
        updateVisualizers();
    };
    addAndMakeVisible (*slider);
    keepLabel (createLabel (labelText, raw), raw);
    return slider;
}

std::unique_ptr<juce::Slider> SoundControlsComponent::createBankLevelSlider()
{
    auto slider = std::make_unique<BankLevelSlider>();
    slider->getProperties().set ("soundReadout", true);
    // Set here because BankLevelAttachment carries values only and, unlike a slider attachment,
    // gives the slider no range.
    slider->setRange (-72.0, 0.0, 0.1);
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 66, 18);
    slider->setComponentID ("bank-level");
    slider->setWantsKeyboardFocus (false);
    slider->setMouseClickGrabsKeyboardFocus (false);

    auto* raw = slider.get();
    slider->onValueChange = [this, raw]
    {
        writeLockControl (raw);
        updateVisualizers();
    };
    addAndMakeVisible (*slider);
    return slider;
}

std::unique_ptr<juce::Label> SoundControlsComponent::createLabel (const juce::String& text, juce::Component* owner)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    // The false places the label above its owner rather than to the left. From then on it follows
    // the owner's moves.
    label->attachToComponent (owner, false);
    label->setFont (juce::Font (12.5f, juce::Font::plain));
    // Long texts are squeezed to 68 percent of their width before they are cut short.
    label->setMinimumHorizontalScale (0.68f);
    label->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*label);
    return label;
}

void SoundControlsComponent::keepLabel (std::unique_ptr<juce::Label> label, juce::Component* owner)
{
    // The map only points; the labels vector owns. Growth of the vector moves the owning pointers,
    // not the labels, so the map's entries stay good.
    labelsByControl[owner] = label.get();
    labels.push_back (std::move (label));
}

juce::Label* SoundControlsComponent::labelFor (juce::Component* control) const
{
    const auto found = labelsByControl.find (control);
    return found != labelsByControl.end() ? found->second : nullptr;
}

juce::Slider* SoundControlsComponent::sliderFor (const juce::String& parameterId) const
{
    // Takes an ID without the sound's prefix. The table holds the addresses of the members and is
    // searched in order, so a new single slider needs an entry here as well as a bindSlider call.
    const std::pair<const char*, const std::unique_ptr<juce::Slider>*> singles[] = {
        { "sourceMix", &sourceMixSlider }, { "oscPitch", &oscPitchSlider }, { "oscDecay", &oscDecaySlider },
        { "oscShape", &oscShapeSlider }, { "xModAmount", &xModAmountSlider },
        { "cymbalStrike", &cymbalStrikeSlider }, { "cymbalDecay", &cymbalDecaySlider }, { "cymbalSize", &cymbalSizeSlider },
        { "cymbalBrightness", &cymbalBrightnessSlider }, { "cymbalWash", &cymbalWashSlider },
        { "metalDispDelay", &metalDispDelaySlider }, { "metalFeedbackDb", &metalFeedbackDbSlider },
        { "metalDispMix", &metalDispMixSlider }, { "metalAllpassDelay", &metalAllpassDelaySlider },
        { "metalAllpass1", &metalAllpass1Slider }, { "metalAllpass2", &metalAllpass2Slider },
        { "metalVibratoDepth", &metalVibratoDepthSlider }, { "metalVibratoSpeed", &metalVibratoSpeedSlider },
        { "metalVibratoSmoothing", &metalVibratoSmoothingSlider }, { "metalPhaseDistortion", &metalPhaseDistortionSlider },
        { "metalCombMix", &metalCombMixSlider },
        { "noiseAttack", &noiseAttackSlider }, { "noiseDecay", &noiseDecaySlider }, { "noiseShape", &noiseShapeSlider },
        { "noiseFilterCutoff", &noiseFilterCutoffSlider }, { "filterEnvAmount", &filterEnvAmountSlider },
        { "noiseStereo", &noiseStereoSlider },
        { "pitchEnvAmount", &pitchEnvAmountSlider }, { "pitchEnvAttack", &pitchEnvAttackSlider },
        { "pitchEnvDecay", &pitchEnvDecaySlider }, { "pitchEnvShape", &pitchEnvShapeSlider }, { "pitchFollow", &pitchFollowSlider },
        { "stutterLength", &stutterLengthSlider }, { "stutterStrength", &stutterStrengthSlider },
        { "filterCutoff", &filterCutoffSlider }, { "filterRes", &filterResSlider }, { "filterType", &filterTypeSlider },
        { "distDrive", &distDriveSlider }, { "eqFreq", &eqFreqSlider }, { "eqGain", &eqGainSlider }, { "eqQ", &eqQSlider },
        { "masterVol", &masterVolSlider }, { "pan", &panSlider },
        { "velVol", &velVolSlider }, { "velCut", &velCutSlider }, { "velPitch", &velPitchSlider },
        { "velAttack", &velAttackSlider }, { "velDecay", &velDecaySlider }, { "velOsc", &velOscSlider },
        { "velNoise", &velNoiseSlider },
    };

    for (const auto& [id, slider] : singles)
        if (parameterId == id)
            return slider->get();

    // Matches a stem followed by a number from 1 to the size of the array.
    const auto numbered = [&parameterId] (const char* stem, const auto& sliders) -> juce::Slider*
    {
        if (! parameterId.startsWith (stem))
            return nullptr;
        const auto number = parameterId.substring ((int) std::strlen (stem));
        const auto index = number.getIntValue() - 1;
        // Writing the number out again and comparing rejects sloppy forms. "metalCombLevel12"
        // gives index 11 and passes, "metalCombLevel01" fails because "01" isn't "1", an empty
        // number fails, and 13 is past the array.
        if (number != juce::String (index + 1) || index < 0 || index >= (int) sliders.size())
            return nullptr;
        return sliders[(size_t) index].get();
    };

    // No stem is the beginning of another, so at most one lookup succeeds and their order doesn't
    // matter.
    for (auto* found : { numbered ("metalCombLevel", combLevelSliders), numbered ("metalCombFrequency", combFrequencySliders),
                         numbered ("metalCombFeedbackTrim", combFeedbackSliders), numbered ("metalBankShift", bankShiftSliders),
                         numbered ("metalBankHighpassCutoff", bankHighpassSliders), numbered ("metalBankLevel", bankLevelSliders),
                         numbered ("metalBankPan", bankPanSliders) })
        if (found != nullptr)
            return found;

    // Reached for unknown IDs and for controls that aren't sliders, such as the waveform box and
    // the bypass switches.
    return nullptr;
}

//==============================================================================
// Binding: every pass undoes the previous one completely and ties each control to the
// sound's parameter (normal mode) or to a lock record of the selected step (lock mode).
juce::String SoundControlsComponent::soundPrefix() const
{
    return HostParameters::idPrefix (soundIndex);
}

juce::RangedAudioParameter* SoundControlsComponent::soundParameter (const juce::String& parameterId) const
{
    // Null without a valid sound, as for an unknown ID, so callers need only one test.
    if (soundIndex < 0 || soundIndex >= KlavorinV2AudioProcessor::numSounds)
        return nullptr;
    return processor.apvts.getParameter (soundPrefix() + parameterId);
}

void SoundControlsComponent::releaseBindings()
{
    // Destroying the records also destroys their badges, which JUCE then removes from the controls
    // they sit on. Destroying the attachments ends their listening to parameters and controls.
    lockControlBindings.clear();
    discreteLockBindings.clear();
    sliderAttachments.clear();
    comboBoxAttachments.clear();
    dispersionBypassAttachment.reset();
    combBypassAttachment.reset();
    for (auto& attachment : bankLevelAttachments)
        attachment.reset();
}

void SoundControlsComponent::setSoundIndex (int sound)
{
    // An invalid sound leaves the present binding untouched.
    if (sound < 0 || sound >= KlavorinV2AudioProcessor::numSounds)
        return;

    // A sound can be changed in the middle of a recorded drag. The recording is closed here, while
    // the map and the hooks still belong to the old sound.
    for (const auto& entry : controlParameterIds)
    {
        if (auto* recordable = dynamic_cast<RecordableSlider*> (entry.first); recordable != nullptr && recordable->recording)
        {
            recordable->recording = false;
            if (recordable->onRecordEnd)
                recordable->onRecordEnd();
        }
    }

    // Another sound drops the selected step. A call with the same sound keeps it, and so rebinds
    // the panel in its present mode.
    if (sound != soundIndex)
    {
        lockPattern = -1;
        lockLane = -1;
        lockStep = -1;
    }

    soundIndex = sound;
    // Raised while the controls are being filled, and restored to its former value at the end, so
    // a nested call doesn't lower it too early.
    const auto wasUpdating = updatingControls;
    updatingControls = true;

    // Has to come before releaseBindings, because these records are the list of sliders whose lock
    // text must be switched off.
    for (const auto& record : lockControlBindings)
        record->slider->getProperties().set ("lockText", false);

    // bindSlider stores a slider's present tooltip as its base, so the plain ones are put back
    // before that happens.
    for (const auto& [control, tooltip] : baseTooltips)
        if (auto* slider = dynamic_cast<juce::Slider*> (control))
            slider->setTooltip (tooltip);

    controlParameterIds.clear();
    baseTooltips.clear();
    tooltipRevision = ~std::uint64_t { 0 };

    releaseBindings();

    const bool lockMode = lockPattern >= 0;
    // Paste, evolve and sample loading change the whole sound rather than one step, so they are
    // off in lock mode.
    pasteButton.setEnabled (! lockMode && ! processor.presetManager.copiedSoundParameters.empty());
    evolveButton.setEnabled (! lockMode);
    loadSampleButton->setEnabled (! lockMode);

    const auto prefix = soundPrefix();

    bindSlider (sourceMixSlider.get(), "sourceMix");

    // Set by hand because lock mode makes no attachment that would do it. Without a notification,
    // onChange doesn't run and no lock is written.
    if (auto* waveform = processor.apvts.getRawParameterValue (prefix + "oscWaveform"))
        waveformBox->setSelectedId ((int) std::lround (waveform->load()) + 1, juce::dontSendNotification);
    addDiscreteLockControl (*waveformBox, "oscWaveform");
    if (! lockMode)
        comboBoxAttachments.push_back (std::make_unique<ComboBoxAttachment> (processor.apvts, prefix + "oscWaveform", *waveformBox));

    bindSlider (oscPitchSlider.get(), "oscPitch");
    if (! lockMode)
    {
        // Binding has just replaced the slider's text functions, and lock mode may have left its
        // own there, so the note names are installed again and the text redrawn.
        oscPitchSlider->textFromValueFunction = [] (double value) { return KlavorinV2AudioProcessor::midiNoteName ((float) value); };
        oscPitchSlider->valueFromTextFunction = [] (const juce::String& text) { return (double) KlavorinV2AudioProcessor::midiNoteFromName (text); };
        oscPitchSlider->updateText();
    }

    const std::pair<juce::Slider*, const char*> oscillatorAndMetal[] = {
        { oscDecaySlider.get(), "oscDecay" }, { oscShapeSlider.get(), "oscShape" }, { xModAmountSlider.get(), "xModAmount" },
        { cymbalStrikeSlider.get(), "cymbalStrike" }, { cymbalDecaySlider.get(), "cymbalDecay" },
        { cymbalSizeSlider.get(), "cymbalSize" }, { cymbalBrightnessSlider.get(), "cymbalBrightness" },
        { cymbalWashSlider.get(), "cymbalWash" }, { metalDispDelaySlider.get(), "metalDispDelay" },
        { metalFeedbackDbSlider.get(), "metalFeedbackDb" }, { metalDispMixSlider.get(), "metalDispMix" },
        { metalAllpassDelaySlider.get(), "metalAllpassDelay" }, { metalAllpass1Slider.get(), "metalAllpass1" },
        { metalAllpass2Slider.get(), "metalAllpass2" }, { metalVibratoDepthSlider.get(), "metalVibratoDepth" },
        { metalVibratoSpeedSlider.get(), "metalVibratoSpeed" }, { metalVibratoSmoothingSlider.get(), "metalVibratoSmoothing" },
        { metalPhaseDistortionSlider.get(), "metalPhaseDistortion" }, { metalCombMixSlider.get(), "metalCombMix" },
    };
    for (const auto& [slider, id] : oscillatorAndMetal)
        bindSlider (slider, id);

    addDiscreteLockControl (dispersionBypassSwitch, "metalDispBypass");
    addDiscreteLockControl (combBypassSwitch, "metalCombBypass");
    if (! lockMode)
    {
        // Made only in normal mode; in lock mode an attachment would send the switch's clicks to
        // the sound's parameter as well.
        dispersionBypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            processor.apvts, prefix + "metalDispBypass", dispersionBypassSwitch);
        combBypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            processor.apvts, prefix + "metalCombBypass", combBypassSwitch);
    }

    for (size_t comb = 0; comb < 12; ++comb)
        bindSlider (combLevelSliders[comb].get(), numberedId ("metalCombLevel", comb));
    for (size_t comb = 0; comb < 12; ++comb)
        bindSlider (combFrequencySliders[comb].get(), numberedId ("metalCombFrequency", comb));
    for (size_t comb = 0; comb < 12; ++comb)
        bindSlider (combFeedbackSliders[comb].get(), numberedId ("metalCombFeedbackTrim", comb));

    for (size_t bank = 0; bank < 3; ++bank)
        bindSlider (bankShiftSliders[bank].get(), numberedId ("metalBankShift", bank));
    for (size_t bank = 0; bank < 3; ++bank)
        bindSlider (bankHighpassSliders[bank].get(), numberedId ("metalBankHighpassCutoff", bank));
    // Bank levels have a method of their own because the slider works in decibels and the
    // parameter in gain.
    for (int bank = 0; bank < 3; ++bank)
        bindBankLevel (bank);
    for (size_t bank = 0; bank < 3; ++bank)
        bindSlider (bankPanSliders[bank].get(), numberedId ("metalBankPan", bank));

    const std::pair<juce::Slider*, const char*> soundSliders[] = {
        { noiseAttackSlider.get(), "noiseAttack" }, { noiseDecaySlider.get(), "noiseDecay" },
        { noiseShapeSlider.get(), "noiseShape" }, { noiseFilterCutoffSlider.get(), "noiseFilterCutoff" },
        { filterEnvAmountSlider.get(), "filterEnvAmount" }, { noiseStereoSlider.get(), "noiseStereo" },
        { pitchEnvAmountSlider.get(), "pitchEnvAmount" }, { pitchEnvAttackSlider.get(), "pitchEnvAttack" },
        { pitchEnvDecaySlider.get(), "pitchEnvDecay" }, { pitchEnvShapeSlider.get(), "pitchEnvShape" },
        { pitchFollowSlider.get(), "pitchFollow" }, { stutterLengthSlider.get(), "stutterLength" },
        { stutterStrengthSlider.get(), "stutterStrength" }, { filterCutoffSlider.get(), "filterCutoff" },
        { filterResSlider.get(), "filterRes" }, { filterTypeSlider.get(), "filterType" },
        { distDriveSlider.get(), "distDrive" }, { eqFreqSlider.get(), "eqFreq" }, { eqGainSlider.get(), "eqGain" },
        { eqQSlider.get(), "eqQ" }, { masterVolSlider.get(), "masterVol" }, { panSlider.get(), "pan" },
        { velVolSlider.get(), "velVol" }, { velCutSlider.get(), "velCut" }, { velPitchSlider.get(), "velPitch" },
        { velAttackSlider.get(), "velAttack" }, { velDecaySlider.get(), "velDecay" }, { velNoiseSlider.get(), "velNoise" },
        { velOscSlider.get(), "velOsc" },
    };
    for (const auto& [slider, id] : soundSliders)
        bindSlider (slider, id);

    // Has to follow the slider bindings, since it walks the map they fill. The two selectors added
    // to the map later aren't sliders and take no recording.
    installRecordingHooks (sound);

    updateCymbalControlsVisibility();
    updateWaveformVisualizer();
    updateVisualizers();

    if (auto* bus = processor.apvts.getRawParameterValue (prefix + "outputBus"))
    {
        const auto n = (int) bus->load();
        // A value outside 1 to 12 leaves the selector showing what it did before.
        if (n >= 1 && n <= 12)
        {
            outputSelector->selectedBus = n;
            outputSelector->repaint();
        }
    }
    addDiscreteLockControl (*outputSelector, "outputBus");

    if (auto* choke = processor.apvts.getRawParameterValue (prefix + "chokeGroup"))
    {
        // Groups 0 to 2 index the buttons directly, so the test also guards the array.
        const auto g = (int) choke->load();
        if (g >= 0 && g <= 2)
            chokeSelector->buttons[g]->setToggleState (true, juce::dontSendNotification);
    }
    addDiscreteLockControl (*chokeSelector, "chokeGroup");
    // The handlers carry the prefix, so each sound needs new ones; old ones would go on writing to
    // the previous sound.
    installSelectorHandlers (prefix);

    repaint();
    updatingControls = wasUpdating;
}

void SoundControlsComponent::bindSlider (juce::Slider* slider, juce::String parameterId)
{
    // Sliders left out here get no recording hooks, and showResonatorPointMenu finds no ID for
    // them.
    if (isAutomationTarget (parameterId))
    {
        controlParameterIds[slider] = parameterId;
        baseTooltips[slider] = slider->getTooltip();
    }

    // Made before anything else touches the slider, because it sets the range and JUCE's own text
    // functions, which the code below then replaces.
    auto attachment = std::make_unique<Attachment> (processor.apvts, soundPrefix() + parameterId, *slider);
    auto* parameter = soundParameter (parameterId);
    if (parameter != nullptr)
        slider->setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    // In lock mode a parameter that can't be locked keeps its attachment, so its slider still
    // edits the sound itself.
    const auto lockIndex = lockParameterIndex (parameterId);
    if (lockPattern >= 0 && lockIndex >= 0 && parameter != nullptr)
    {
        // The attachment has given the slider the parameter's range, value and default;
        // in lock mode nothing else of it stays.
        attachment.reset();

        auto record = std::make_unique<LockControlBinding>();
        record->slider = slider;
        record->parameter = parameter;
        record->lockParameter = static_cast<SequencerLockParameter> (lockIndex);
        // Marks a slider in decibels over a parameter in gain; the text functions convert between
        // the two when this is set.
        record->bankLevel = parameterId.startsWith ("metalBankLevel");
        record->locked = false;

        // Without this flag HzSlider and BankLevelSlider would ignore the text functions installed
        // below.
        slider->getProperties().set ("lockText", true);

        record->badge = std::make_unique<LockBadge>();
        record->badge->setTooltip ("Toggle absolute / relative lock");
        record->badge->setWantsKeyboardFocus (false);
        const auto lockParameter = record->lockParameter;
        record->badge->onClick = [this, lockParameter, parameter] { toggleLockMode (lockParameter, *parameter); };
        // Added as a child without being made visible.
        slider->addChildComponent (*record->badge);

        installLockTextFunctions (*record);
        lockControlBindings.push_back (std::move (record));
        return;
    }

    sliderAttachments.push_back (std::move (attachment));

    // Bank levels are left out because BankLevelSlider formats its own text.
    if (ParameterDisplay::kind (parameterId) != ParameterDisplay::Kind::plain && ! parameterId.startsWith ("metalBankLevel"))
    {
        slider->getProperties().set ("displayFormatter", true);
        slider->textFromValueFunction = [parameterId] (double value) { return ParameterDisplay::absolute (parameterId, value); };
        slider->valueFromTextFunction = [parameterId] (const juce::String& text)
        {
            double value = 0.0;
            ParameterDisplay::parseAbsolute (parameterId, text, value);
            return value;
        };
        // The box still shows text made by the attachment's function, so it is written anew.
        slider->updateText();
    }
}

void SoundControlsComponent::installLockTextFunctions (LockControlBinding& record)
{
    // The functions copy what they need of the record, so none of them can outlive it.
    const auto parameterId = juce::String (KlavorinV2AudioProcessor::sequencerLockParameterId (record.lockParameter));
    const auto lockParameter = record.lockParameter;
    const auto index = static_cast<int> (lockParameter);
    const auto bankLevel = record.bankLevel;
    auto* parameter = record.parameter;
    auto* slider = record.slider;

    slider->textFromValueFunction = [this, parameterId, lockParameter, index, bankLevel, parameter] (double value) -> juce::String
    {
        // A relative lock shows its stored amount, not value, because the slider stands at the
        // resolved result.
        if (stepHasRelativeLock (index))
            return ParameterDisplay::relative (parameterId, storedLockValue (index));

        // Same form as BankLevelSlider's own text, which is bypassed while lockText is set.
        if (bankLevel)
            return value <= -72.0 ? juce::String ("Off") : juce::String (std::round (value * 10.0) / 10.0 + 0.0, 1) + " dB";

        if (ParameterDisplay::kind (parameterId) != ParameterDisplay::Kind::plain)
            return ParameterDisplay::absolute (parameterId, value);

        if (lockParameter == SequencerLockParameter::oscPitch)
            return KlavorinV2AudioProcessor::midiNoteName ((float) value);

        // The last resort is the parameter's own text, which takes a normalised value; 12 is the
        // greatest length.
        return parameter->getText (parameter->convertTo0to1 ((float) value), 12);
    };

    slider->valueFromTextFunction = [this, parameterId, lockParameter, index, bankLevel, parameter, slider] (const juce::String& text) -> double
    {
        // The user types an offset but the slider needs an absolute value, so the amount is
        // applied to the sound's underlying value and then snapped to the parameter's range.
        if (stepHasRelativeLock (index))
        {
            double amount = 0.0;
            // Text that can't be read leaves the slider where it is.
            if (! ParameterDisplay::parseRelative (parameterId, text, amount))
                return slider->getValue();

            const auto base = processor.getAutomationUnderlyingValue (soundIndex, parameterId);
            const auto resolved = parameter->getNormalisableRange().snapToLegalValue (
                KlavorinV2AudioProcessor::resolveRelativeSequencerLockValue (lockParameter, (float) amount, base));
            // resolved is a gain for a bank level, so it goes back to decibels for the slider.
            return bankLevel ? (double) gainToDecibels (resolved) : (double) resolved;
        }

        if (bankLevel)
            return text.trim().equalsIgnoreCase ("off") ? -72.0 : StateValues::parseNumber (text);

        if (lockParameter == SequencerLockParameter::oscPitch)
            return (double) KlavorinV2AudioProcessor::midiNoteFromName (text);

        double value = 0.0;
        // Formatted parameters are read by their own parser. If that refuses the text, the
        // parameter's parser below gives a normalised value, which is converted to plain units.
        if (ParameterDisplay::parseAbsolute (parameterId, text, value))
            return value;

        return (double) parameter->convertFrom0to1 (parameter->getValueForText (text));
    };
}

void SoundControlsComponent::bindBankLevel (int bank)
{
    auto* slider = bankLevelSliders[(size_t) bank].get();
    const auto parameterId = numberedId ("metalBankLevel", (size_t) bank);

    // Done here because normal mode doesn't pass through bindSlider, which would otherwise fill
    // these maps.
    controlParameterIds[slider] = parameterId;
    baseTooltips[slider] = slider->getTooltip();

    auto* parameter = soundParameter (parameterId);
    if (lockPattern < 0)
    {
        if (parameter != nullptr)
            bankLevelAttachments[(size_t) bank] = std::make_unique<BankLevelAttachment> (*parameter, *slider);
        return;
    }

    bindSlider (slider, parameterId);
    // The attachment bindSlider makes for a moment gives the slider the parameter's gain range, so
    // the decibel range has to be set again after it.
    slider->setRange (-72.0, 0.0, 0.1);
}

void SoundControlsComponent::addDiscreteLockControl (juce::Component& control, const juce::String& parameterId)
{
    // Registered in both modes, so the control's parameter can be looked up whether or not a step
    // is selected.
    controlParameterIds[&control] = parameterId;

    // Once, with the children, so the panel's menus hear every press inside the control.
    control.removeMouseListener (this);
    control.addMouseListener (this, true);

    // In normal mode the attachments or the selector handlers carry the value, and no record is
    // needed.
    if (lockPattern < 0)
        return;

    auto* parameter = soundParameter (parameterId);
    const auto lockIndex = lockParameterIndex (parameterId);
    if (parameter == nullptr || lockIndex < 0)
        return;

    auto record = std::make_unique<DiscreteLockBinding>();
    record->control = &control;
    record->parameter = parameter;
    record->lockParameter = static_cast<SequencerLockParameter> (lockIndex);
    record->locked = false;

    record->badge = std::make_unique<LockBadge>();
    record->badge->setTooltip ("Toggle absolute / relative lock");
    const auto lockParameter = record->lockParameter;
    // Captures the lock parameter and the sound's parameter by themselves, not the record, so the
    // handler doesn't depend on where the record is kept.
    record->badge->onClick = [this, lockParameter, parameter] { toggleLockMode (lockParameter, *parameter); };
    control.addChildComponent (*record->badge);

    discreteLockBindings.push_back (std::move (record));
}

void SoundControlsComponent::installRecordingHooks (int sound)
{
    // The cast passes over the waveform box, the switches and the selectors, which share this map
    // but can't record a drag.
    for (const auto& [control, parameterId] : controlParameterIds)
    {
        auto* slider = dynamic_cast<RecordableSlider*> (control);
        auto* parameter = soundParameter (parameterId);
        if (slider == nullptr || parameter == nullptr)
            continue;

        const bool isBank = parameterId.startsWith ("metalBankLevel");
        const auto id = parameterId;

        slider->onRecordStart = [this, sound, id, parameter]
        {
            // Refusing here makes the drag an ordinary one: in lock mode it then writes the step's
            // lock through onValueChange.
            if (lockPattern >= 0 || layoutEditMode)
                return false;
            // The owner decides; with no owner callback nothing is recorded.
            return onRecordingStart ? onRecordingStart (sound, id, *parameter) : false;
        };

        slider->onRecordValue = [this, isBank, parameter] (double value)
        {
            // Follows the value from slider to owner: a bank at -20 dB becomes gain 0.1, is
            // snapped to the parameter's range and leaves normalised.
            auto plainValue = isBank ? decibelsToGain (value) : (float) value;
            plainValue = parameter->getNormalisableRange().snapToLegalValue (plainValue);
            if (onRecordingValue)
                onRecordingValue (parameter->convertTo0to1 (plainValue));
            // The slider was moved without notification, so onValueChange didn't run and the
            // displays must be refreshed from here.
            updateVisualizers();
        };

        slider->onRecordEnd = [this, isBank, parameter, slider]
        {
            // The recording never wrote the parameter, so at the end the slider returns to the
            // value the parameter holds now.
            auto plainValue = parameter->convertFrom0to1 (parameter->getValue());
            if (isBank)
                plainValue = gainToDecibels (plainValue);
            // Silent, since a notification would pass this return on as if the user had moved the
            // slider.
            slider->setValue (plainValue, juce::dontSendNotification);
            if (onRecordingEnd)
                onRecordingEnd();
            updateVisualizers();
        };
    }
}

void SoundControlsComponent::installSelectorHandlers (const juce::String& prefix)
{
    // Assigning onChange replaces the handler of the previous binding, so only one sound is ever
    // written.
    outputSelector->onChange = [this, prefix] (int bus)
    {
        // Tested at the time of the click, not at binding. With a step selected the bus goes to
        // its lock and the parameter stays as it is.
        if (lockPattern >= 0)
        {
            writeDiscreteLock (*outputSelector, (float) bus);
            return;
        }
        // The bus number is a plain value and the host takes normalised ones, hence the
        // conversion.
        if (auto* parameter = processor.apvts.getParameter (prefix + "outputBus"))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) bus));
    };

    // Works as the output handler does, with the choke group in place of the bus.
    chokeSelector->onChange = [this, prefix] (int group)
    {
        if (lockPattern >= 0)
        {
            writeDiscreteLock (*chokeSelector, (float) group);
            return;
        }
        if (auto* parameter = processor.apvts.getParameter (prefix + "chokeGroup"))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) group));
    };
}
