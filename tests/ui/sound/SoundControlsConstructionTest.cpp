/*
 * Builds the sound panel without binding a sound to it and checks the state it starts in: buttons,
 * labels, knob settings, displays, grids and child order. The fixture gives each test a panel that
 * is already sized, so a layout pass has run before the test body begins. Two tests build a
 * further panel, because what they look at is settled during construction or undone by layout. The
 * last two move knobs and paint while still unbound, to show that neither needs a sound.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "ui/look/KlavorinTheme.h"
#include "ui/sound/ResonatorGrid.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <algorithm>
#include <vector>

namespace
{
using SoundPanelTest::Fixture;

class SoundPanelConstruction : public Fixture
{
protected:
    // Sizing is part of makePanel, so tests start with a laid-out panel of 1200 by 900. No sound
    // index is set here, and the tests below depend on that.
    SoundPanelConstruction() { makePanel(); }
};

TEST_F (SoundPanelConstruction, PasteStartsDisabledWithAnEmptyClipboard)
{
    EXPECT_FALSE (panel->pasteButton.isEnabled());
    EXPECT_TRUE (panel->copyButton.isEnabled());
    EXPECT_TRUE (panel->initButton.isEnabled());
}

TEST_F (SoundPanelConstruction, PasteStartsEnabledWhenTheProcessorHoldsACopiedSound)
{
    // One copied parameter is enough to count as a copied sound. The fixture's panel was built
    // while the clipboard was empty, so a second panel is constructed to see the filled one.
    processor.presetManager.copiedSoundParameters["oscPitch"] = 0.5f;
    SoundControlsComponent second (processor);
    EXPECT_TRUE (second.pasteButton.isEnabled());
}

TEST_F (SoundPanelConstruction, StartsUnboundWithItsOwnLookAndFeel)
{
    // An index of -1 means nothing is bound. The lock target uses the same value for pattern, lane
    // and step.
    EXPECT_EQ (panel->soundIndex, -1);
    EXPECT_EQ (panel->lockPattern, -1);
    EXPECT_EQ (panel->lockLane, -1);
    EXPECT_EQ (panel->lockStep, -1);
    EXPECT_FALSE (panel->newLocksRelative);
    EXPECT_TRUE (panel->showAdvancedControls);
    // The addresses are compared because a component without a look of its own would hand back one
    // inherited from its parent or the default.
    EXPECT_EQ (&panel->getLookAndFeel(), &panel->lookAndFeel);
    EXPECT_TRUE (KlavorinSkin::isThemeName (panel->skin.theme));
    EXPECT_FALSE (panel->skin.palette.empty());
    EXPECT_TRUE (panel->controlParameterIds.empty());
    // The zero is 64 bits wide before it is inverted, so all 64 bits are set and the result is the
    // largest value the type can hold.
    EXPECT_EQ (panel->tooltipRevision, ~std::uint64_t { 0 });
    EXPECT_EQ (panel->fft.getSize(), 1024);
    // JUCE's real-only transforms work in place and need twice the transform size, so 1024 points
    // take 2048 floats. The magnitudes cover the bins from 0 Hz up to and including half the
    // sample rate: 1024 / 2 + 1 = 513.
    EXPECT_EQ (panel->fftBuffer.size(), 2048u);
    EXPECT_EQ (panel->magnitudes.size(), 513u);
    EXPECT_EQ (panel->displaySampleRate, 48000.0);
    EXPECT_EQ (panel->filterSampleRate, 48000.0);
}

TEST_F (SoundPanelConstruction, EveryLabelSitsAboveItsControlAndIsFoundByIt)
{
    // The layout pass detaches labels to place them itself, so look before the first one.
    panel = std::make_unique<SoundControlsComponent> (processor);
    EXPECT_FALSE (panel->labels.empty());
    // If two labels were registered for the same control, one map entry would serve both and the
    // counts would differ.
    EXPECT_EQ (panel->labels.size(), panel->labelsByControl.size());

    for (const auto& [control, label] : panel->labelsByControl)
    {
        // The attached component is what ties a label to its control on the label's side, while
        // the map gives the way back from control to label. Both directions have to agree.
        EXPECT_EQ (label->getAttachedComponent(), control);
        EXPECT_FALSE (label->isAttachedOnLeft());
        EXPECT_EQ (label->getParentComponent(), panel.get());
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 12.5f);
        EXPECT_FLOAT_EQ (label->getMinimumHorizontalScale(), 0.68f);
        EXPECT_TRUE (label->getName().isEmpty());
    }

    // Several controls share a label text.
    const std::vector<std::pair<const char*, const char*>> pairs {
        { "sourceMix", "Mix" }, { "cymbalStrike", "Mix" }, { "oscDecay", "Decay" }, { "noiseDecay", "Decay" },
        { "metalDispMix", "Dry/Wet" }, { "metalCombMix", "Dry/Wet" }, { "masterVol", "Vol" }, { "velVol", "Vol" },
        { "pan", "Pan" }, { "metalBankPan2", "Pan" }, { "noiseFilterCutoff", "Color" }, { "velPitch", "p.Env" },
        { "metalCombLevel12", "Comb 12" }, { "metalCombFrequency3", "C3 Hz" }, { "metalCombFeedbackTrim7", "C7 FB" },
        { "metalBankShift1", "Shift" }, { "metalBankHighpassCutoff3", "HP" }, { "metalBankLevel2", "Level" },
    };
    // Each label is reached through its slider and not by its text, since "Mix" alone would match
    // more than one. Numbers in the texts follow the one-based number in the id, so
    // metalCombFeedbackTrim7 reads "C7 FB".
    for (const auto& [id, text] : pairs)
    {
        auto* slider = panel->sliderFor (id);
        // These two assertions end the test on a null pointer, because the line after them
        // dereferences the label. The streamed id tells which row failed.
        ASSERT_NE (slider, nullptr) << id;
        ASSERT_NE (panel->labelFor (slider), nullptr) << id;
        EXPECT_EQ (panel->labelFor (slider)->getText(), juce::String (text)) << id;
    }
}

TEST_F (SoundPanelConstruction, StandardKnobsCarryTheHardwareKnobSettings)
{
    auto& knob = *panel->sliderFor ("filterCutoff");
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.getTextBoxWidth(), 50);
    EXPECT_EQ (knob.getTextBoxHeight(), 20);
    EXPECT_TRUE (knob.isTextBoxEditable());
    EXPECT_EQ (knob.getNumDecimalPlacesToDisplay(), 2);
    EXPECT_FALSE (knob.getWantsKeyboardFocus());
    EXPECT_FALSE (knob.getMouseClickGrabsKeyboardFocus());
    // A property that was never set reads as an empty var, which converts to false, so the cast
    // fails for a missing property as well as for a false one.
    EXPECT_TRUE ((bool) knob.getProperties()["soundReadout"]);
    EXPECT_TRUE ((bool) knob.getProperties()["hardwareSoundKnob"]);
    EXPECT_TRUE (knob.isVisible());
    EXPECT_EQ (knob.getParentComponent(), panel.get());

    // Decimal places are set per control, from none for a comb frequency to four for the
    // dispersion delay, so the default of two must not be applied across the board.
    EXPECT_EQ (panel->sliderFor ("metalDispDelay")->getNumDecimalPlacesToDisplay(), 4);
    EXPECT_EQ (panel->sliderFor ("metalCombFrequency1")->getNumDecimalPlacesToDisplay(), 0);
    EXPECT_EQ (panel->sliderFor ("metalCombMix")->getTextBoxWidth(), 56);
    EXPECT_EQ (panel->sliderFor ("metalCombMix")->getTextBoxHeight(), 18);

    auto& velocity = *panel->sliderFor ("velNoise");
    EXPECT_EQ (velocity.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (velocity.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_EQ (velocity.getTextBoxWidth(), 40);

    auto& pan = *panel->sliderFor ("metalBankPan1");
    EXPECT_EQ (pan.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (pan.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (pan.getTextBoxWidth(), 66);
    EXPECT_EQ (pan.getTextBoxHeight(), 18);
}

TEST_F (SoundPanelConstruction, BankSlidersHaveTheirOwnSettings)
{
    // The arrays count from zero, so index 1 is the slider of the second bank.
    auto& shift = *panel->bankShiftSliders[1];
    EXPECT_EQ (shift.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (shift.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE ((bool) shift.getProperties()["soundReadout"]);
    // Checking with contains shows the property is absent. A cast to bool could not tell that from
    // a stored false.
    EXPECT_FALSE (shift.getProperties().contains ("hardwareSoundKnob"));
    EXPECT_EQ (shift.getNumDecimalPlacesToDisplay(), 0);

    auto& level = *panel->bankLevelSliders[2];
    EXPECT_EQ (level.getComponentID(), "bank-level");
    // This slider is scaled in decibels up to 0 dB, although the bank level parameter behind it
    // holds a linear gain. The lock tests cover the conversion between the two.
    EXPECT_EQ (level.getMinimum(), -72.0);
    EXPECT_EQ (level.getMaximum(), 0.0);
    EXPECT_DOUBLE_EQ (level.getInterval(), 0.1);
    EXPECT_EQ (level.getTextBoxWidth(), 66);
    EXPECT_FALSE (level.getWantsKeyboardFocus());
}

TEST_F (SoundPanelConstruction, PitchKnobSpeaksNoteNames)
{
    auto& pitch = *panel->sliderFor ("oscPitch");
    EXPECT_EQ (pitch.getNumDecimalPlacesToDisplay(), 0);
    // Note 60 is named C3 here, which puts middle C in octave 3. A3 lies nine semitones higher, so
    // parsing it must give 69. Both directions have to use the same octave numbering.
    EXPECT_EQ (pitch.getTextFromValue (60.0), "C3");
    EXPECT_EQ (pitch.getValueFromText ("A3"), 69.0);
}

TEST_F (SoundPanelConstruction, DiscreteControlsAndDisplaysAreBuilt)
{
    auto& box = *panel->waveformBox;
    EXPECT_EQ (box.getNumItems(), 6);
    EXPECT_EQ (box.getItemText (0), "Sine");
    // Item ids are the index plus one, because JUCE reserves id 0 for "nothing selected". Code
    // that turns a choice into a parameter value has to subtract that one again.
    EXPECT_EQ (box.getItemId (5), 6);
    EXPECT_EQ (box.getItemText (4), "TRH");
    EXPECT_EQ (box.getComponentID(), "NoArrow");
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xff34d1ff));

    EXPECT_EQ (panel->loadSampleButton->getButtonText(), "Load");
    EXPECT_EQ (panel->dispersionBypassSwitch.getName(), "Dispersion bypass");
    EXPECT_EQ (panel->combBypassSwitch.getName(), "Resonator bypass");
    EXPECT_TRUE (panel->dispersionBypassSwitch.getButtonText().isEmpty());
    EXPECT_TRUE (panel->combBypassSwitch.getClickingTogglesState());
    EXPECT_EQ (panel->combBypassSwitch.getTooltip(), "Send the dispersion output directly to the post-processing stage");
    EXPECT_EQ (panel->advancedButton.getButtonText(), "Advanced");

    EXPECT_EQ (panel->dispersionResponseDisplay.getComponentID(), "dispersion-response-display");
    // Both flags start as true so that a false afterwards can only come from the display. Mouse
    // events then pass through it to whatever lies beneath.
    bool clicks = true, childClicks = true;
    panel->dispersionResponseDisplay.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    EXPECT_TRUE ((bool) panel->oscEnvelopeDisplay->getProperties()["oscillatorDisplay"]);
    EXPECT_TRUE ((bool) panel->oscEnvelopeDisplay->getProperties()["recessedGraph"]);
    EXPECT_TRUE ((bool) panel->noiseEnvelopeDisplay->getProperties()["recessedGraph"]);
    EXPECT_FALSE (panel->noiseEnvelopeDisplay->getProperties().contains ("oscillatorDisplay"));
    EXPECT_TRUE ((bool) panel->waveformDisplay->getProperties()["oscillatorDisplay"]);
    EXPECT_TRUE ((bool) panel->filterDisplay->getProperties()["recessedGraph"]);
    EXPECT_TRUE (panel->eqDisplay->getProperties().isEmpty());
    EXPECT_FLOAT_EQ (panel->pitchEnvelopeDisplay->decay, 0.5f);

    for (auto* button : { &panel->copyButton, &panel->pasteButton, &panel->evolveButton, &panel->initButton })
        EXPECT_TRUE ((bool) button->getProperties()["momentaryHardwareButton"]);
    // The leading byte is the alpha: 0x33 is 51 of 255, a 20 percent tint of the colour the
    // waveform box uses at full opacity for its text.
    EXPECT_EQ (panel->evolveButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0x3334d1ff));
}

TEST_F (SoundPanelConstruction, ResonatorGridsEditTheirBanksCombSliders)
{
    for (size_t bank = 0; bank < 3; ++bank)
    {
        auto& grid = *panel->resonatorGrids[bank];
        EXPECT_EQ (grid.getParentComponent(), panel.get());
        for (size_t point = 0; point < 4; ++point)
        {
            // Pointers are compared because a grid edits the panel's own sliders and keeps no
            // copies. Each bank owns four consecutive combs, so bank 2, point 3 is comb 4 * 2 + 3
            // = 11, the last of twelve.
            EXPECT_EQ (grid.frequencySliders[point], panel->combFrequencySliders[4 * bank + point].get());
            EXPECT_EQ (grid.feedbackSliders[point], panel->combFeedbackSliders[4 * bank + point].get());
        }
        EXPECT_TRUE (grid.lockStateOf != nullptr);
        EXPECT_TRUE (grid.onLockBadgeClicked != nullptr);
        EXPECT_TRUE (grid.onPointMenu != nullptr);
        // With no lock target chosen, the callback must answer 0, meaning no lock.
        EXPECT_EQ (grid.lockStateOf (grid.frequencySliders[0]), 0);
    }
}

TEST_F (SoundPanelConstruction, ChildrenArriveInTheOrderOfTheControlTable)
{
    // The child index is the stacking order: lower indices are painted first and later ones on
    // top. Inserting a control elsewhere in the table therefore changes more than the numbering.
    const auto indexOf = [this] (juce::Component* c) { return panel->getIndexOfChildComponent (c); };
    EXPECT_EQ (indexOf (panel->sourceMixSlider.get()), 0);
    EXPECT_LT (indexOf (panel->xModAmountSlider.get()), indexOf (panel->waveformBox.get()));
    EXPECT_LT (indexOf (panel->waveformDisplay.get()), indexOf (&panel->dispersionResponseDisplay));
    EXPECT_LT (indexOf (panel->bankPanSliders[2].get()), indexOf (panel->combFeedbackSliders[0].get()));
    EXPECT_LT (indexOf (panel->combFeedbackSliders[11].get()), indexOf (panel->resonatorGrids[0].get()));
    EXPECT_LT (indexOf (panel->resonatorGrids[2].get()), indexOf (&panel->dispersionBypassSwitch));
    EXPECT_LT (indexOf (&panel->advancedButton), indexOf (panel->noiseAttackSlider.get()));
    EXPECT_LT (indexOf (panel->velNoiseSlider.get()), indexOf (panel->outputSelector.get()));
    EXPECT_LT (indexOf (panel->chokeSelector.get()), indexOf (panel->scopeDisplay.get()));
    EXPECT_LT (indexOf (panel->scopeDisplay.get()), indexOf (&panel->copyButton));
}

TEST_F (SoundPanelConstruction, KnobMovesBeforeTheFirstBindingChangeNothing)
{
    listen();
    // Sound 0 is read before and after because an unbound panel must not fall back to the first
    // sound.
    const auto before = plain (0, "filterCutoff");
    panel->sliderFor ("filterCutoff")->setValue (7.0);
    panel->bankLevelSliders[0]->setValue (-30.0);
    EXPECT_EQ (plain (0, "filterCutoff"), before);
    EXPECT_EQ (notices.parameterChanges, 0);
    EXPECT_FALSE (anyLock());
    EXPECT_FALSE (processor.presetManager.sequenceDirty.load());
}

TEST_F (SoundPanelConstruction, PanelPaintsAndLaysOutWithoutABoundSound)
{
    panel->resized();

    // The comb sliders are edited through the resonator grids and take no room; the
    // motion smoothing knob is never shown.
    std::vector<juce::Component*> collapsed { panel->metalVibratoSmoothingSlider.get() };
    for (size_t comb = 0; comb < 12; ++comb)
        for (auto* slider : { panel->combLevelSliders[comb].get(), panel->combFrequencySliders[comb].get(),
                              panel->combFeedbackSliders[comb].get() })
            collapsed.push_back (slider);

    for (auto* child : panel->getChildren())
    {
        if (dynamic_cast<juce::Label*> (child) != nullptr || std::find (collapsed.begin(), collapsed.end(), child) != collapsed.end())
            continue;
        EXPECT_FALSE (child->getBounds().isEmpty());
    }

    // Painting goes into a memory image as large as the panel, so no window is needed and nothing
    // is clipped away. The pixels are not compared; the point is that the panel and its visible
    // children can draw with no sound bound.
    juce::Image image (juce::Image::ARGB, 1200, 900, true);
    juce::Graphics g (image);
    panel->paintEntireComponent (g, false);
}
} // namespace
