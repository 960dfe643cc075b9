// Morphing two kits or two sounds: the blend of every kind of parameter, the pad samples at the
// midpoint, what the user does during a morph, how it ends, and the comparison it relies on.
#include "tests/presets/PresetSessionSupport.h"

#include <cmath>
#include <limits>

using PresetTest::SessionTest;
using PresetTest::libraryFile;
using PresetTest::param;
using PresetTest::soundId;
using PresetTest::writeText;
using Scope = PresetManager::Scope;

namespace
{
// Writes pairs of presets into the library, starts a morph between them with beginMorph, moves the
// fader with updateMorph and finishes with endMorph, which keeps the result on true and restores
// on false. The running morph lives in morphPreview, which is empty before the start and after the
// end. Checks read the parameters, the pad samples, the voices' copies of them and the edit flags.
// What the user changes during a morph has to outlive a restore, while the morph's own changes do
// not count as edits until they are kept. The last test covers the float comparison nearlyEqual.
class MorphTest : public SessionTest
{
protected:
    // A kit of the given "sNN_parameter" values, with samples of the given pads.
    void writeKit (const juce::String& path, const std::vector<std::pair<juce::String, juce::String>>& values,
                   const std::vector<std::pair<int, juce::String>>& samples = {})
    {
        juce::String body;

        for (const auto& [id, value] : values)
            body << param (id, value);

        // The element is written even when no samples are given, so such a kit carries an empty
        // list and not a missing one.
        body << "  <Samples>";

        for (const auto& [pad, data] : samples)
            body << PresetTest::sampleElement (pad, data);

        body << "</Samples>\n";
        writeText (libraryFile (path), PresetTest::kitText (body));
    }

    float normalised (const juce::String& id) const
    {
        return parameter (id).getValue();
    }

    const PresetManager::MorphParameter* morphed (const juce::String& id) const
    {
        // Needs a running morph, since morphPreview is read without a check. The returned pointer
        // leads into the preview's own list, so it must not be used once the morph has ended. A
        // null result means the parameter takes no part in the morph.
        for (const auto& p : manager->morphPreview->parameters)
            if (p.parameter->paramID == id)
                return &p;

        return nullptr;
    }
};
} // namespace

// Both kits name an output bus for all twelve pads, yet each pad must keep the bus it had. The
// pitch beside it does move, which proves that the morph was really running.
TEST_F (MorphTest, TheOutputBusIsNeverMorphed)
{
    std::vector<std::pair<juce::String, juce::String>> a, b;

    for (int pad = 0; pad < 12; ++pad)
    {
        a.push_back ({ soundId (pad, "outputBus"), "2" });
        a.push_back ({ soundId (pad, "oscPitch"), "10" });
        b.push_back ({ soundId (pad, "outputBus"), "9" });
        b.push_back ({ soundId (pad, "oscPitch"), "90" });
        // The pads get the buses 0 to 3 in turn. B's 9 matches none of them, so a bus taken from B
        // would show on every pad.
        turn (soundId (pad, "outputBus"), (float) (pad % 4));
    }

    writeKit ("Kits/A.xml", a);
    writeKit ("Kits/B.xml", b);
    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));

    for (const auto amount : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
    {
        ASSERT_TRUE (manager->updateMorph (amount));

        for (int pad = 0; pad < 12; ++pad)
            EXPECT_EQ (value (soundId (pad, "outputBus")), (float) (pad % 4)) << amount;
    }

    // The loop ended at 1.0, so the pitch stands at B's 90.
    EXPECT_EQ (value (soundId (5, "oscPitch")), 90.0f);
    // The bus is absent from the preview's list, so neither a restore nor a keep has anything to
    // do for it.
    EXPECT_EQ (morphed (soundId (0, "outputBus")), nullptr);
    ASSERT_TRUE (manager->endMorph (true));
    EXPECT_EQ (value (soundId (3, "outputBus")), 3.0f);
}

// Discrete values have no meaningful in-between, so they stay on A below 0.5 and are B's from
// exactly 0.5 on. Continuous ones blend in a straight line: pitch is 20 + 80 * amount, which gives
// 59.2 at 0.49.
TEST_F (MorphTest, DiscreteParametersSwitchExactlyAtTheMiddle)
{
    writeKit ("Kits/A.xml", { { soundId (0, "oscWaveform"), "1" }, { soundId (0, "oscPitch"), "20" } });
    writeKit ("Kits/B.xml", { { soundId (0, "oscWaveform"), "4" }, { soundId (0, "oscPitch"), "100" } });
    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
    ASSERT_NE (morphed (soundId (0, "oscWaveform")), nullptr);
    EXPECT_TRUE (morphed (soundId (0, "oscWaveform"))->discrete);
    EXPECT_FALSE (morphed (soundId (0, "oscPitch"))->discrete);

    struct Step { float amount; float waveform; float pitch; };

    // The step from 1.0 back to 0.2 must give 36, which works only if the blend starts from the
    // stored preset values and not from the current one. Amounts outside 0 to 1 are limited, so -3
    // acts as 0 and 7 as 1.
    for (const auto& step : { Step { 0.0f, 1.0f, 20.0f }, Step { 0.49f, 1.0f, 59.2f }, Step { 0.4999f, 1.0f, 59.992f },
                              Step { 0.5f, 4.0f, 60.0f }, Step { 0.75f, 4.0f, 80.0f }, Step { 1.0f, 4.0f, 100.0f },
                              Step { 0.2f, 1.0f, 36.0f }, Step { -3.0f, 1.0f, 20.0f }, Step { 7.0f, 4.0f, 100.0f } })
    {
        ASSERT_TRUE (manager->updateMorph (step.amount));
        EXPECT_EQ (value (soundId (0, "oscWaveform")), step.waveform) << step.amount;
        EXPECT_NEAR (value (soundId (0, "oscPitch")), step.pitch, 1.0e-3) << step.amount;
    }

    // A fader value that is not a number counts as A.
    ASSERT_TRUE (manager->updateMorph (std::numeric_limits<float>::quiet_NaN()));
    // The step before left the pitch at 100, so 20 here is a fresh result and not a leftover.
    EXPECT_EQ (value (soundId (0, "oscPitch")), 20.0f);
}

// A stage that one preset bypasses is silent at that end, whatever its mix says. Between the ends
// the stage is switched on and its mix fades from or to 0, using only the mix of the preset that
// has the stage on.
TEST_F (MorphTest, AStageBypassedOnOneSideFadesWithExactEnds)
{
    // Dispersion: A bypasses it and B uses it. Comb: A uses it and B bypasses it.
    writeKit ("Kits/A.xml", { { soundId (2, "metalDispBypass"), "1" }, { soundId (2, "metalDispMix"), "0.7" },
                              { soundId (2, "metalCombBypass"), "0" }, { soundId (2, "metalCombMix"), "0.8" } });
    writeKit ("Kits/B.xml", { { soundId (2, "metalDispBypass"), "0" }, { soundId (2, "metalDispMix"), "0.6" },
                              { soundId (2, "metalCombBypass"), "1" }, { soundId (2, "metalCombMix"), "0.3" } });
    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
    // Kind 1 goes with the bypass switch itself, kind 2 with the mix of a stage that A bypasses
    // and kind 3 with the mix of one that B bypasses.
    EXPECT_EQ (morphed (soundId (2, "metalDispBypass"))->kind, 1);
    EXPECT_EQ (morphed (soundId (2, "metalDispMix"))->kind, 2);
    EXPECT_EQ (morphed (soundId (2, "metalCombBypass"))->kind, 1);
    EXPECT_EQ (morphed (soundId (2, "metalCombMix"))->kind, 3);

    struct Step { float amount; float dispBypass, dispMix, combBypass, combMix; };

    // At 0.25 the dispersion mix is 0.6 * 0.25 = 0.15; a plain blend of 0.7 and 0.6 would give
    // 0.675 and bring the stage in with a jump. The comb mix runs the other way, 0.8 * 0.75 = 0.6.
    // The last step goes back to 0 to check that A's bypass and mix return.
    for (const auto& s : { Step { 0.0f, 1.0f, 0.7f, 0.0f, 0.8f }, Step { 0.25f, 0.0f, 0.6f * 0.25f, 0.0f, 0.8f * 0.75f },
                           Step { 0.5f, 0.0f, 0.6f * 0.5f, 0.0f, 0.8f * 0.5f }, Step { 0.9f, 0.0f, 0.6f * 0.9f, 0.0f, 0.8f * (1.0f - 0.9f) },
                           Step { 1.0f, 0.0f, 0.6f, 1.0f, 0.3f }, Step { 0.0f, 1.0f, 0.7f, 0.0f, 0.8f } })
    {
        ASSERT_TRUE (manager->updateMorph (s.amount));
        EXPECT_EQ (value (soundId (2, "metalDispBypass")), s.dispBypass) << s.amount;
        EXPECT_FLOAT_EQ (value (soundId (2, "metalDispMix")), s.dispMix) << s.amount;
        EXPECT_EQ (value (soundId (2, "metalCombBypass")), s.combBypass) << s.amount;
        EXPECT_FLOAT_EQ (value (soundId (2, "metalCombMix")), s.combMix) << s.amount;
    }

    // The ends are the presets' own values, not the blend's arithmetic.
    ASSERT_TRUE (manager->updateMorph (1.0f));
    // Compared exactly here, while the loop above allows a few rounding steps for the mixes.
    EXPECT_EQ (value (soundId (2, "metalDispMix")), 0.6f);
    EXPECT_EQ (value (soundId (2, "metalCombMix")), 0.3f);
    ASSERT_TRUE (manager->updateMorph (0.0f));
    EXPECT_EQ (value (soundId (2, "metalDispMix")), 0.7f);
    EXPECT_EQ (value (soundId (2, "metalCombMix")), 0.8f);
}

TEST_F (MorphTest, AMixWithoutBypassInformationOnOneSideTakesItAsBypassed)
{
    // Only B says anything about the stage: A is taken as bypassed, so the mix fades in from 0.
    writeKit ("Kits/A.xml", { { soundId (0, "oscPitch"), "1" } });
    writeKit ("Kits/B.xml", { { soundId (0, "metalDispBypass"), "0" } });
    // The current mix is moved off its default, so that a morph starting from the current value
    // would be noticed.
    turn (soundId (0, "metalDispMix"), 0.9f);
    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));

    const auto* mix = morphed (soundId (0, "metalDispMix"));
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->kind, 2);
    EXPECT_EQ (mix->valueA, 0.5f); // the default, as for every metal parameter a preset lacks
    EXPECT_EQ (mix->valueB, 0.5f);
    ASSERT_TRUE (manager->updateMorph (0.5f));
    // Half of B's 0.5, since the fade begins at 0 and not at A's 0.5.
    EXPECT_FLOAT_EQ (value (soundId (0, "metalDispMix")), 0.25f);
}

// A preset from before the metal parameters existed leaves them out. They then start from their
// defaults, while other missing parameters start from the pad's current value. The morph is for
// one sound, so the pad comes from the call and the ids in the file have no pad prefix.
TEST_F (MorphTest, MetalParametersAPresetLacksStartFromTheirDefaults)
{
    writeText (libraryFile ("Sounds/Old.xml"), PresetTest::soundText ("Old", param ("oscPitch", "20")));
    writeText (libraryFile ("Sounds/New.xml"),
               PresetTest::soundText ("New", param ("oscPitch", "40") + param ("metalDispFeedback", "0.75") + param ("filterCutoff", "1000")));
    // Both values differ from what the presets hold, which makes it visible where each missing one
    // was taken from.
    turn (soundId (6, "metalDispFeedback"), 0.9f);
    turn (soundId (6, "filterCutoff"), 5000.0f);
    turn (soundId (5, "oscPitch"), 3.0f);

    ASSERT_TRUE (manager->beginMorph (Scope::sound, 6, "Sounds/Old", "Sounds/New"));
    ASSERT_TRUE (manager->updateMorph (0.0f));
    EXPECT_EQ (value (soundId (6, "metalDispFeedback")), 0.25f); // default, not the current 0.9
    EXPECT_EQ (value (soundId (6, "filterCutoff")), 5000.0f);   // not metal: from the current value
    EXPECT_EQ (value (soundId (6, "oscPitch")), 20.0f);
    ASSERT_TRUE (manager->updateMorph (0.5f));
    // Halfway from the default 0.25 to B's 0.75.
    EXPECT_FLOAT_EQ (value (soundId (6, "metalDispFeedback")), 0.5f);
    EXPECT_EQ (value (soundId (5, "oscPitch")), 3.0f); // other pads take no part

    for (const auto& p : manager->morphPreview->parameters)
        EXPECT_EQ (p.pad, 6);
}

// Samples cannot be blended, so they switch as a whole at 0.5, in both directions. A pad whose
// preset has no sample becomes empty, even if the user had one there. The voices are handed data
// only when the side changes.
TEST_F (MorphTest, SamplesSwitchAtTheMiddleAndBack)
{
    writeKit ("Kits/A.xml", { { soundId (0, "oscPitch"), "1" } }, { { 1, "RIFFa1" }, { 2, "RIFFa2" } });
    writeKit ("Kits/B.xml", { { soundId (0, "oscPitch"), "2" } }, { { 1, "RIFFb1" } });
    manager->setPadSampleData (2, PresetTest::bytes ("RIFFmine2"));
    manager->setPadSampleData (3, PresetTest::bytes ("RIFFmine3"));
    clearFlags();
    const auto before = everything();
    auto handedToVoices = 0;
    // The fixture's hook is kept and called from the counting one, so the model's voices still
    // receive their samples.
    const auto hook = manager->onSetPadSample;
    manager->onSetPadSample = [&] (int pad, const juce::MemoryBlock& data) { ++handedToVoices; hook (pad, data); };

    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
    // A kit morph holds an entry for each of the twelve pads, including those without a sample in
    // either kit.
    EXPECT_EQ (manager->morphPreview->samples.size(), 12u);
    const auto sample = [this] (int pad) { const auto& d = manager->getPadSampleData (pad); return d.isBinaryData() ? d.getBinaryData()->toString() : juce::String ("none"); };

    ASSERT_TRUE (manager->updateMorph (0.2f));
    EXPECT_EQ (sample (1), "RIFFa1");
    EXPECT_EQ (sample (2), "RIFFa2");
    EXPECT_EQ (sample (3), "none"); // A has none there
    EXPECT_EQ (model.voiceSamples[1], PresetTest::bytes ("RIFFa1"));
    // Counted after the first update, so that the count covers all that was handed over to put A's
    // samples in place.
    const auto afterFirst = handedToVoices;

    ASSERT_TRUE (manager->updateMorph (0.3f));
    ASSERT_TRUE (manager->updateMorph (0.4999f));
    EXPECT_EQ (handedToVoices, afterFirst); // fader moves on one side touch no sample

    ASSERT_TRUE (manager->updateMorph (0.5f));
    EXPECT_EQ (sample (1), "RIFFb1");
    // Only A has a sample for pad 2, so crossing the middle empties the pad.
    EXPECT_EQ (sample (2), "none");
    EXPECT_EQ (model.voiceSamples[1], PresetTest::bytes ("RIFFb1"));

    ASSERT_TRUE (manager->updateMorph (0.4f));
    EXPECT_EQ (sample (1), "RIFFa1");
    EXPECT_EQ (sample (2), "RIFFa2");

    // The morph's own sample changes are no edits.
    static_cast<void> (apvts->copyState());
    // copyState writes waiting parameter values into the tree first, so the listener has seen them
    // by the time the flags are read.
    EXPECT_TRUE (dirtyPads().empty());
    EXPECT_FALSE (manager->kitDirty);

    ASSERT_TRUE (manager->endMorph (false));
    EXPECT_EQ (everything(), before);
    // The restore has to reach the voice too, not only the stored sample data.
    EXPECT_EQ (model.voiceSamples[2], PresetTest::bytes ("RIFFmine2"));
    EXPECT_TRUE (dirtyPads().empty());
    EXPECT_FALSE (manager->kitDirty);
}

// The restore must return the latest sample the user chose, not simply the one from before the
// morph. Pad 4 is left alone throughout and shows the ordinary restore next to it.
TEST_F (MorphTest, ASampleTheUserLoadsDuringTheMorphSurvivesTheRestore)
{
    writeKit ("Kits/A.xml", { { soundId (0, "oscPitch"), "1" } }, { { 1, "RIFFa1" }, { 4, "RIFFa4" } });
    writeKit ("Kits/B.xml", { { soundId (0, "oscPitch"), "2" } }, { { 1, "RIFFb1" }, { 4, "RIFFb4" } });
    manager->setPadSampleData (1, PresetTest::bytes ("RIFFmine1"));
    manager->setPadSampleData (4, PresetTest::bytes ("RIFFmine4"));

    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
    // The morph has put RIFFa1 on pad 1 by now; the load that follows replaces the morph's sample,
    // not the user's first one.
    ASSERT_TRUE (manager->updateMorph (0.2f));
    manager->setPadSampleData (1, PresetTest::bytes ("RIFFloaded")); // the user's own sample

    // Ending right away: the loaded sample stays, the other pad gets its own back.
    ASSERT_TRUE (manager->endMorph (false));
    EXPECT_EQ (*manager->getPadSampleData (1).getBinaryData(), PresetTest::bytes ("RIFFloaded"));
    EXPECT_EQ (*manager->getPadSampleData (4).getBinaryData(), PresetTest::bytes ("RIFFmine4"));

    // Loaded, then the fader crosses: the switch still happens, and the restore brings the loaded one.
    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
    ASSERT_TRUE (manager->updateMorph (0.2f));
    manager->setPadSampleData (1, PresetTest::bytes ("RIFFsecond"));
    ASSERT_TRUE (manager->updateMorph (0.7f));
    // The user's sample does not block the switch. It is replaced for now and has to be remembered
    // in its place for the restore.
    EXPECT_EQ (*manager->getPadSampleData (1).getBinaryData(), PresetTest::bytes ("RIFFb1"));
    ASSERT_TRUE (manager->endMorph (false));
    EXPECT_EQ (*manager->getPadSampleData (1).getBinaryData(), PresetTest::bytes ("RIFFsecond"));
    EXPECT_EQ (*manager->getPadSampleData (4).getBinaryData(), PresetTest::bytes ("RIFFmine4"));
}

// Covers two ways a turn can be noticed: by the next fader move, or by the end itself when no move
// comes between. In both, the restore goes to the value the user set last.
TEST_F (MorphTest, AKnobTurnedDuringTheMorphReturnsToTheUsersValue)
{
    writeKit ("Kits/A.xml", { { soundId (4, "oscPitch"), "20" }, { soundId (8, "oscPitch"), "30" } });
    writeKit ("Kits/B.xml", { { soundId (4, "oscPitch"), "100" }, { soundId (8, "oscPitch"), "40" } });
    turn (soundId (4, "oscPitch"), 64.0f);
    clearFlags();

    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
    ASSERT_TRUE (manager->updateMorph (0.25f));
    // 20 + 80 * 0.25 = 40, and the morph's own change leaves pad 4 unmarked.
    EXPECT_EQ (value (soundId (4, "oscPitch")), 40.0f);
    EXPECT_TRUE (dirtyPads().empty());

    turn (soundId (4, "oscPitch"), 7.0f);
    // Cleared after the turn, so the mark on pad 4 checked below can only come from the update
    // that finds the knob away from where the morph left it.
    clearFlags();
    ASSERT_TRUE (manager->updateMorph (0.5f));
    EXPECT_EQ (value (soundId (4, "oscPitch")), 60.0f); // the blend again
    EXPECT_EQ (dirtyPads(), std::vector<int> { 4 });
    EXPECT_TRUE (manager->kitDirty);

    ASSERT_TRUE (manager->endMorph (false));
    EXPECT_EQ (value (soundId (4, "oscPitch")), 7.0f);  // the user's value, not the one before the morph
    EXPECT_EQ (value (soundId (8, "oscPitch")), 60.0f); // the default again: pad 8 was at it before
    // The restored value has to be in the tree node as well, or the saved state would disagree
    // with the parameter.
    EXPECT_EQ ((double) paramNode (soundId (4, "oscPitch"))["value"], 7.0);

    // Ending right after a turn, with no fader move between, leaves the knob where the user put it.
    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
    ASSERT_TRUE (manager->updateMorph (0.75f));
    turn (soundId (4, "oscPitch"), 11.0f);
    ASSERT_TRUE (manager->endMorph (false));
    EXPECT_EQ (value (soundId (4, "oscPitch")), 11.0f);
    // The morph had moved pad 8 to 37.5, and nobody touched it, so it returns to where it began.
    EXPECT_EQ (value (soundId (8, "oscPitch")), 60.0f);
}

// The same morph is ended twice, first restored and then kept. Keeping turns its changes into
// edits, but only for pads that really ended up different.
TEST_F (MorphTest, EndingRestoresOrKeepsAndMarksWhatTheMorphChanged)
{
    // Pad 3 has the same pitch in both kits, which is also its default, and pad 5 is turned to the
    // cutoff that both kits hold. Neither moves, so neither may be marked.
    writeKit ("Kits/A.xml", { { soundId (1, "oscPitch"), "20" }, { soundId (3, "oscPitch"), "60" }, { soundId (5, "filterCutoff"), "100" } },
              { { 7, "RIFFa7" } });
    writeKit ("Kits/B.xml", { { soundId (1, "oscPitch"), "100" }, { soundId (3, "oscPitch"), "60" }, { soundId (5, "filterCutoff"), "100" } },
              { { 7, "RIFFb7" } });
    turn (soundId (5, "filterCutoff"), 100.0f);
    clearFlags();
    const auto before = everything();

    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
    ASSERT_TRUE (manager->updateMorph (0.7f));
    // Confirms that the morph changed something, as the restore check below would otherwise pass
    // without proving anything.
    EXPECT_NE (everything(), before);
    ASSERT_TRUE (manager->endMorph (false));
    EXPECT_EQ (everything(), before);
    EXPECT_EQ (flags(), (std::array<bool, 14> {}));
    EXPECT_FALSE (manager->morphPreview.has_value());
    // With no morph running, ending and updating both report false and change nothing.
    EXPECT_FALSE (manager->endMorph (false));
    EXPECT_FALSE (manager->updateMorph (0.5f));

    // Kept: pad 1 (a parameter) and pad 7 (its sample) changed; pad 3 and pad 5 are where they were.
    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
    ASSERT_TRUE (manager->updateMorph (0.7f));
    ASSERT_TRUE (manager->endMorph (true));
    // 20 + 80 * 0.7 = 76.
    EXPECT_EQ (value (soundId (1, "oscPitch")), 76.0f);
    EXPECT_EQ (*manager->getPadSampleData (7).getBinaryData(), PresetTest::bytes ("RIFFb7"));
    EXPECT_EQ (dirtyPads(), (std::vector<int> { 1, 7 }));
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_FALSE (manager->sequenceDirty);

    // The parameter tree's later flush finds the morph's values already there.
    clearFlags();
    static_cast<void> (apvts->copyState());
    // A late write of the morph's values must not mark the kit again, for example just after the
    // flags were cleared.
    EXPECT_FALSE (manager->kitDirty);
}

// A failed begin still ends the morph that was running and restores what it changed, so a refusal
// never leaves half a morph behind.
TEST_F (MorphTest, BeginRefusesWhatCannotBeMorphedAndUndoesTheRunningMorph)
{
    writeKit ("Kits/A.xml", { { soundId (0, "oscPitch"), "20" } });
    writeKit ("Kits/B.xml", { { soundId (0, "oscPitch"), "100" } });
    writeText (libraryFile ("Sounds/S.xml"), PresetTest::soundText ("S", param ("oscPitch", "5")));
    writeText (libraryFile ("Setups/Show.xml"), "<Parameters type=\"setup\">" + param (soundId (0, "oscPitch"), "1") + "</Parameters>");
    writeText (libraryFile ("Sequences/Groove.xml"), "<Parameters type=\"sequence\"><Sequencer/></Parameters>");
    const auto before = everything();

    struct Case { Scope scope; int pad; const char* a; const char* b; };

    // The refusals cover the setup and sequence scopes, a file of another kind on either side, a
    // missing file, and pads outside 0 to 11 for a sound. The pad is -1 for a kit, where it is not
    // needed.
    for (const auto& c : { Case { Scope::setup, -1, "Setups/Show", "Setups/Show" }, Case { Scope::kit, -1, "Setups/Show", "Kits/B" },
                           Case { Scope::sequence, -1, "Sequences/Groove", "Sequences/Groove" },
                           Case { Scope::sound, 0, "Sounds/S", "Kits/B" }, Case { Scope::kit, -1, "Sounds/S", "Kits/B" },
                           Case { Scope::sound, 12, "Sounds/S", "Sounds/S" }, Case { Scope::sound, -1, "Sounds/S", "Sounds/S" },
                           Case { Scope::kit, -1, "Kits/A", "Kits/Missing" } })
    {
        ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
        // Moved fully to B, so the pitch is 100 and a missing restore would show in the comparison
        // with the earlier state.
        ASSERT_TRUE (manager->updateMorph (1.0f));
        EXPECT_FALSE (manager->beginMorph (c.scope, c.pad, c.a, c.b)) << c.a << " " << c.b;
        EXPECT_FALSE (manager->morphPreview.has_value());
        EXPECT_EQ (everything(), before) << c.a << " " << c.b;
    }

    // The same sound on both sides is allowed, so the equal pairs above are refused for their
    // scope or pad and not for being equal.
    EXPECT_TRUE (manager->beginMorph (Scope::sound, 0, "Sounds/S", "Sounds/S"));
}

// When the whole state is replaced, the values remembered for the restore belong to a state that
// is gone. Writing them back would damage the new one, so the morph is dropped at the next call.
TEST_F (MorphTest, AMorphWhoseStateWasReplacedIsDroppedWithoutARestore)
{
    writeKit ("Kits/A.xml", { { soundId (0, "oscPitch"), "20" } }, { { 0, "RIFFa" } });
    writeKit ("Kits/B.xml", { { soundId (0, "oscPitch"), "100" } }, { { 0, "RIFFb" } });
    ASSERT_TRUE (manager->beginMorph (Scope::kit, -1, "Kits/A", "Kits/B"));
    ASSERT_TRUE (manager->updateMorph (0.75f));

    // copyState includes the current parameter values, so the new state holds the morph's pitch of
    // 20 + 80 * 0.75 = 80.
    apvts->replaceState (apvts->copyState());
    const auto after = everything();
    // The refused update must not move anything to 0.1, and it is this call that empties the
    // preview.
    EXPECT_FALSE (manager->updateMorph (0.1f));
    EXPECT_FALSE (manager->morphPreview.has_value());
    EXPECT_FALSE (manager->endMorph (false));
    EXPECT_EQ (everything(), after);
    EXPECT_EQ (value (soundId (0, "oscPitch")), 80.0f);
}

// Fixes the tolerance: it grows with the size of the values, has a small floor near zero and never
// lets NaN equal anything, itself included.
TEST (NearlyEqualTest, FollowsItsOwnDefinition)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto tiny = std::numeric_limits<float>::min();
    constexpr auto eps = std::numeric_limits<float>::epsilon();

    struct Case { float a, b; bool equal; };

    // Around 1 a difference of one epsilon passes and two fail. Around 100 the allowance is about
    // 1.2e-5, so the neighbouring float, some 7.6e-6 away, passes and 3.0e-5 fails. The negative
    // pairs catch a tolerance computed without taking the absolute value. Near zero the smallest
    // normal float still passes and three times that fails. Infinities equal only themselves, not
    // even the largest finite float.
    for (const auto& c : { Case { 1.0f, 1.0f, true }, Case { 1.0f, 1.0f + eps, true }, Case { 1.0f, 1.0f + 2.0f * eps, false },
                           Case { -1.0f, -1.0f - eps, true }, Case { -1.0f, -1.0f - 2.0f * eps, false },
                           Case { -100.0f, std::nextafter (-100.0f, -inf), true }, Case { -100.0f, -100.0f - 3.0e-5f, false }, Case { -0.5f, 0.5f, false },
                           Case { 0.0f, tiny, true }, Case { -tiny, 0.0f, true }, Case { 0.0f, 2.0f * tiny + tiny, false },
                           Case { 0.0f, -0.0f, true }, Case { inf, inf, true }, Case { -inf, -inf, true }, Case { inf, -inf, false },
                           Case { inf, std::numeric_limits<float>::max(), false }, Case { nan, nan, false }, Case { nan, 0.0f, false } })
    {
        EXPECT_EQ (nearlyEqual (c.a, c.b), c.equal) << c.a << " " << c.b;
        // Checked with the arguments swapped as well, since the result must not depend on their
        // order.
        EXPECT_EQ (nearlyEqual (c.b, c.a), c.equal) << c.b << " " << c.a;
    }
}
