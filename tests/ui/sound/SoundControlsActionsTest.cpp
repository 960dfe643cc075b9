/*
 * Runs the panel's pad actions (reset, evolve, copy, paste, loading a sample, the advanced toggle
 * and the comb point menu) by calling its methods directly. Results are read from the processor:
 * parameter values, sample data, sound names and the clipboard kept in presetManager. The actions
 * have no effect until setSoundIndex has chosen a sound, and some are refused while the lock
 * fields name a step. Questions, menus and file choices are tested through the code on either side
 * of the window, so no window has to open.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include <map>
#include <vector>

namespace
{
using SoundPanelTest::Fixture;

// The constructor makes the panel but chooses no sound, so a test that needs one calls
// setSoundIndex itself.
class PadActions : public Fixture
{
protected:
    PadActions() { makePanel(); }

    // Collects the normalised values of one sound by looking for its id prefix among the
    // processor's parameters. The prefix is cut from the keys, so the maps of two different sounds
    // can be compared directly, as the paste test does.
    std::map<juce::String, float> normalisedValues (int sound)
    {
        std::map<juce::String, float> values;
        const auto prefix = HostParameters::idPrefix (sound);
        for (auto* candidate : processor.getParameters())
            if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (candidate); p != nullptr && p->getParameterID().startsWith (prefix))
                values[p->getParameterID().substring (prefix.length())] = p->getValue();
        return values;
    }

    // Writes 4410 samples of a mono 16-bit sine, 0.1 s at 44.1 kHz, into the temporary folder. The
    // writer is destroyed on return, which completes the WAV header, so the caller receives a
    // finished file.
    juce::File writeWav (const juce::String& name)
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        // JUCE opens an output stream at the end of an existing file, so a file left by an earlier
        // run would otherwise be appended to.
        file.deleteFile();
        juce::AudioBuffer<float> buffer (1, 4410);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.1f));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        // The writer has taken over the stream and deletes it. Without this release the stream
        // would be deleted twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }

    // A void var means that the sound has no sample; the tests below rely on that.
    juce::var sampleData (int sound) { return processor.presetManager.getPadSampleData (sound); }
};

TEST_F (PadActions, EveryActionWithoutASoundDoesNothing)
{
    const auto before = normalisedValues (0);
    panel->initSound();
    panel->evolveSound();
    panel->copySound();
    panel->pasteSound();
    panel->chooseSampleFile();
    // The file does exist, so the absence of a chosen sound is the one reason left to ignore it.
    panel->sampleFileChosen (writeWav ("nothing.wav"));
    EXPECT_EQ (normalisedValues (0), before);
    EXPECT_TRUE (processor.presetManager.copiedSoundParameters.empty());
    EXPECT_FALSE (processor.presetManager.kitDirty.load());
}

// The question window itself needs a display; its text is checked here.
TEST_F (PadActions, TheResetQuestionNamesThePad)
{
    // The index counts from 0 and the text from 1, so index 11 reads as pad 12.
    EXPECT_EQ (SoundControlsComponent::resetPadMessage (11), "Reset pad 12 to its default settings?");
    EXPECT_EQ (SoundControlsComponent::resetPadMessage (0), "Reset pad 1 to its default settings?");
}

TEST_F (PadActions, ResetPutsEveryParameterOfTheSoundToItsDefault)
{
    panel->setSoundIndex (11);
    processor.presetManager.kitDirty = false;
    for (auto* id : { "filterCutoff", "oscPitch", "outputBus", "metalCombBypass" })
    {
        auto& p = parameter (11, id);
        // Moves to the end of the range farther from the default, so the value is sure to differ:
        // a default of 0.7 goes to 0, a default of 0.2 to 1.
        p.setValueNotifyingHost (p.getDefaultValue() > 0.5f ? 0.0f : 1.0f);
    }
    // Taken after the changes to sound 11, so any later difference in sound 10 comes from the
    // reset.
    const auto otherSound = normalisedValues (10);
    const auto sample = sampleData (11);

    panel->resetSound (11);

    const auto prefix = HostParameters::idPrefix (11);
    for (auto* candidate : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (candidate);
        if (p != nullptr && p->getParameterID().startsWith (prefix))
        {
            EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << p->getParameterID();
        }
    }
    EXPECT_TRUE (processor.presetManager.kitDirty.load());
    EXPECT_EQ (normalisedValues (10), otherSound);
    EXPECT_EQ (sampleData (11), sample);
}

TEST_F (PadActions, EvolveNudgesAllButTheKeptParameters)
{
    panel->setSoundIndex (2);
    const auto before = normalisedValues (2);
    panel->evolveSound();
    const auto first = normalisedValues (2);

    int changed = 0;
    for (const auto& [id, value] : before)
    {
        const auto now = first.at (id);
        // These five have to keep their exact value; the others may move by up to 0.03 of their
        // normalised range.
        if (id == "outputBus" || id == "chokeGroup" || id == "pan" || id == "masterVol" || id == "oscWaveform")
        {
            EXPECT_EQ (now, value) << id;
            continue;
        }
        // The host parameter snaps the nudged value to its interval: the bounds snap too.
        const auto& range = parameter (2, id).getNormalisableRange();
        const auto snapped = [&] (float normalised)
        {
            return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (normalised)));
        };
        // Snapping can move a bound inwards or outwards, so the wider of the raw and the snapped
        // bound counts. With steps of 0.05, a value of 0.5 may be nudged to 0.47 and snap to 0.45,
        // below the raw bound. Snapping keeps the order of values, so nothing between the raw
        // bounds can land beyond the snapped ones.
        const auto lowest = std::min (std::max (0.0f, value - 0.03f), snapped (std::max (0.0f, value - 0.03f)));
        const auto highest = std::max (std::min (1.0f, value + 0.03f), snapped (std::min (1.0f, value + 0.03f)));
        EXPECT_GE (now, lowest - 1e-6f) << id;
        EXPECT_LE (now, highest + 1e-6f) << id;
        changed += now != value ? 1 : 0;
    }
    // Not all of them can be expected to change: a nudge of 0.03 on a two-state parameter snaps
    // back to the old state.
    EXPECT_GT (changed, 50);

    // A second click draws again.
    panel->evolveSound();
    EXPECT_NE (normalisedValues (2), first);
}

TEST_F (PadActions, CopyAndPasteMoveTheWholeSoundButNotItsName)
{
    panel->setSoundIndex (0);
    setPlain (0, "filterCutoff", 1234.0f);
    setPlain (0, "oscWaveform", 3.0f);
    const auto source = normalisedValues (0);
    panel->copySound();
    EXPECT_TRUE (panel->pasteButton.isEnabled());
    // The clipboard holds an entry for each parameter of the sound, not just the two changed
    // above.
    EXPECT_EQ (processor.presetManager.copiedSoundParameters.size(), source.size());
    EXPECT_FALSE (processor.presetManager.copiedSoundHasSample);

    const auto name = processor.getSoundName (5);
    panel->setSoundIndex (5);
    panel->pasteSound();
    EXPECT_EQ (normalisedValues (5), source);
    EXPECT_EQ (processor.getSoundName (5), name);
}

TEST_F (PadActions, PasteWithoutACopiedSampleKeepsTheTargetsSample)
{
    processor.loadSample (4, writeWav ("target.wav"));
    const auto targetSample = sampleData (4);
    // Both conditions are needed: the target must have a sample to lose, and the source must have
    // none to give.
    ASSERT_FALSE (targetSample.isVoid());
    ASSERT_TRUE (sampleData (0).isVoid());

    panel->setSoundIndex (0);
    panel->copySound();
    panel->setSoundIndex (4);
    panel->pasteSound();
    EXPECT_EQ (sampleData (4), targetSample);
}

TEST_F (PadActions, PasteCarriesACopiedSample)
{
    processor.loadSample (1, writeWav ("source.wav"));
    panel->setSoundIndex (1);
    panel->copySound();
    ASSERT_TRUE (processor.presetManager.copiedSoundHasSample);

    panel->setSoundIndex (7);
    panel->pasteSound();
    // Kept in a local variable because getBinaryData returns a pointer into it; a temporary would
    // be gone before the checks.
    const auto pastedData = sampleData (7);
    const auto* pasted = pastedData.getBinaryData();
    // The voice takes the bytes and the state keeps the sample as the processor stores it.
    ASSERT_NE (pasted, nullptr);
    // 44 bytes is the length of a plain PCM WAV header, so the data must be longer than a header
    // alone.
    EXPECT_GT (pasted->getSize(), 44u);

    // A later copy of a sound without a sample forgets the earlier one.
    panel->setSoundIndex (9);
    panel->copySound();
    EXPECT_FALSE (processor.presetManager.copiedSoundHasSample);
    EXPECT_EQ (processor.presetManager.copiedSoundSample.getSize(), 0u);
}

TEST_F (PadActions, CopyInLockModeFillsTheClipboardButPasteWaits)
{
    // The sound is chosen before the lock fields are set, because a change of sound would clear
    // them. The second call, with the same index, then binds the panel in lock mode.
    panel->setSoundIndex (3);
    panel->lockPattern = 0;
    panel->lockLane = 3;
    panel->lockStep = 0;
    panel->setSoundIndex (3);
    panel->copySound();
    EXPECT_FALSE (processor.presetManager.copiedSoundParameters.empty());
    EXPECT_FALSE (panel->pasteButton.isEnabled());

    // Three times -1 leaves lock mode. The clipboard is still filled, so pasting becomes possible
    // without another copy.
    panel->setLockTarget (-1, -1, -1);
    EXPECT_TRUE (panel->pasteButton.isEnabled());
}

TEST_F (PadActions, AChosenFileBecomesTheSoundsSample)
{
    panel->setSoundIndex (6);
    panel->sampleFileChosen (writeWav ("Cowbell.wav"));
    EXPECT_FALSE (sampleData (6).isVoid());
    // Loading also switches the waveform parameter to 5 and names the sound after the file,
    // without its extension.
    EXPECT_EQ (plain (6, "oscWaveform"), 5.0f);
    EXPECT_EQ (processor.getSoundName (6), "Cowbell");
}

TEST_F (PadActions, MissingFilesFoldersAndLockModeAreIgnored)
{
    panel->setSoundIndex (6);
    const auto waveform = plain (6, "oscWaveform");
    panel->sampleFileChosen (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("missing.wav"));
    // The folder exists but is not a file, so a check for existence alone would let it through.
    panel->sampleFileChosen (juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_TRUE (sampleData (6).isVoid());

    // The fields are set without a new call to setSoundIndex, so the two actions must look at the
    // fields themselves and cannot rely on a disabled key.
    panel->lockPattern = 0;
    panel->lockLane = panel->lockStep = 0;
    panel->sampleFileChosen (writeWav ("locked.wav"));
    panel->chooseSampleFile();
    EXPECT_TRUE (sampleData (6).isVoid());
    EXPECT_EQ (plain (6, "oscWaveform"), waveform);
}

//==============================================================================
TEST_F (PadActions, AdvancedToggleFlipsItsText)
{
    EXPECT_TRUE (panel->showAdvancedControls);
    panel->toggleAdvancedControls();
    EXPECT_FALSE (panel->showAdvancedControls);
    // The text tells what the next click does: "Advanced" while the controls are hidden, "Close"
    // while they are shown.
    EXPECT_EQ (panel->advancedButton.getButtonText(), "Advanced");
    panel->toggleAdvancedControls();
    EXPECT_TRUE (panel->showAdvancedControls);
    EXPECT_EQ (panel->advancedButton.getButtonText(), "Close");
}

struct MenuItem
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Copies the entries of the menu's top level into plain records. They own their text, so they
// remain valid after a temporary menu passed in by a test is gone.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    return items;
}

TEST_F (PadActions, CombPointMenuOffersWhatHasAnId)
{
    const auto both = itemsOf (SoundControlsComponent::makeResonatorPointMenu ("metalCombFrequency1", "metalCombFeedbackTrim1"));
    ASSERT_EQ (both.size(), 2u);
    EXPECT_EQ (both[0].id, 1);
    EXPECT_EQ (both[0].text, "Automate frequency");
    EXPECT_TRUE (both[0].enabled);
    EXPECT_EQ (both[1].id, 2);
    EXPECT_EQ (both[1].text, "Automate feedback");
    EXPECT_TRUE (both[1].enabled);
    EXPECT_FALSE (both[1].ticked);

    // An empty id disables its entry but leaves it in place, so the ids 1 and 2 keep their
    // meaning.
    const auto noFeedback = itemsOf (SoundControlsComponent::makeResonatorPointMenu ("metalCombFrequency1", {}));
    EXPECT_TRUE (noFeedback[0].enabled);
    EXPECT_FALSE (noFeedback[1].enabled);
}

TEST_F (PadActions, CombPointChoicesAddALaneForTheRightParameter)
{
    std::vector<std::pair<int, juce::String>> lanes;
    // No hook is set yet, so the choice must be dropped without a call.
    panel->resonatorPointMenuChosen (1, 2, "metalCombFrequency5", "metalCombFeedbackTrim5");
    EXPECT_TRUE (lanes.empty());

    panel->onAddAutomationLane = [&lanes] (int sound, const juce::String& id) { lanes.emplace_back (sound, id); };
    panel->resonatorPointMenuChosen (1, 2, "metalCombFrequency5", "metalCombFeedbackTrim5");
    panel->resonatorPointMenuChosen (2, 2, "metalCombFrequency5", "metalCombFeedbackTrim5");
    // 0 is what a JUCE popup menu reports when it is dismissed, so no third lane may appear.
    panel->resonatorPointMenuChosen (0, 2, "metalCombFrequency5", "metalCombFeedbackTrim5");
    const std::vector<std::pair<int, juce::String>> expected { { 2, "metalCombFrequency5" }, { 2, "metalCombFeedbackTrim5" } };
    EXPECT_EQ (lanes, expected);
}

TEST_F (PadActions, CombPointMenuNeedsASoundAndBothSliders)
{
    // Nothing to show: no sound yet, or a missing slider.
    panel->showResonatorPointMenu (0, panel->combFrequencySliders[0].get(), panel->combFeedbackSliders[0].get());
    panel->setSoundIndex (0);
    panel->showResonatorPointMenu (0, nullptr, panel->combFeedbackSliders[0].get());
    panel->showResonatorPointMenu (5, panel->combFrequencySliders[0].get(), panel->combFeedbackSliders[0].get());
    // Getting here is the whole check: the three calls have to return without opening a menu or
    // using the null slider.
    SUCCEED();
}
} // namespace
