// The "Sequencer" element: its writer, its reader, older forms and damaged values.
#include "tests/sequencer/StateTestSupport.h"

#include <cmath>
#include <limits>

using StateTest::Processor;

namespace
{
// The reader expects the state root and looks for "Sequencer" beneath it, hence the wrapping
// element. Text that does not parse gives an invalid tree.
juce::ValueTree treeFromText (const juce::String& sequencerText)
{
    const auto xml = juce::parseXML ("<Parameters>" + sequencerText + "</Parameters>");
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The assertion leaves only this helper, before the processor is touched, so a typing slip in a
// test's XML is reported here and not mistaken for a reader result.
void readText (Processor& processor, const juce::String& sequencerText)
{
    const auto tree = treeFromText (sequencerText);
    ASSERT_TRUE (tree.isValid());
    processor.applySequencerState (tree);
}

// Writes the element, passes it through XML text as a project or preset file does, and
// reads it back.
juce::ValueTree throughXml (const Processor& processor)
{
    juce::ValueTree state ("Parameters");
    processor.saveSequencerToState (state);
    const auto xml = state.createXml();
    return juce::ValueTree::fromXml (*juce::parseXML (xml->toString()));
}

// Gives the saved element as one line of text, so two processors can be compared by everything the
// writer puts out.
juce::String sequencerText (const Processor& processor)
{
    juce::ValueTree state ("Parameters");
    processor.saveSequencerToState (state);
    return state.getChildWithName ("Sequencer").createXml()->toString (juce::XmlElement::TextFormat().singleLine());
}

struct SequencerXml : ::testing::Test
{
    std::unique_ptr<Processor> processor = StateTest::makeProcessor();
};
} // namespace

TEST_F (SequencerXml, WritingAndReadingBackThroughTextRestoresEverything)
{
    StateTest::fillSequencer (*processor);

    // The target is a second processor, so a value the reader fails to restore shows up as a
    // difference instead of surviving from the source.
    auto restored = StateTest::makeProcessor();
    restored->applySequencerState (throughXml (*processor));

    StateTest::expectSameSequencer (*processor, *restored);
    EXPECT_EQ (sequencerText (*restored), sequencerText (*processor));
    // Loading also touches state that is not part of the comparison: no pattern is left queued,
    // and a request to clear delayed triggers is raised.
    EXPECT_EQ (restored->queuedPattern.load(), -1);
    EXPECT_TRUE (restored->clearDelayedTriggersRequested.load());
}

// Compares exact characters, since the reader takes these strings apart by position and by comma.
// Only a few values are set, so the remaining text shows what untouched fields look like.
TEST_F (SequencerXml, WritesTheDocumentedTextForms)
{
    processor->bpm.store (118.0f);
    processor->sequencerVelocities[0][0][0].store (0.0625f);    // a tie: away from zero
    processor->sequencerVelocities[0][0][1].store (0.0565f);    // just below a tie as a float
    processor->sequencerSteps[0][0][2].store (true);
    processor->sequencerMutes[1].store (true);
    processor->songChain[0].store (2);
    StateTest::setLock (*processor, 0, 0, 3, 5, 0.5f, true);

    juce::ValueTree state ("Parameters");
    processor->saveSequencerToState (state);
    const auto xml = state.createXml();
    const auto* sequencer = xml->getChildByName ("Sequencer");
    ASSERT_NE (sequencer, nullptr);

    EXPECT_EQ (sequencer->getStringAttribute ("bpm"), "118.0");
    EXPECT_EQ (sequencer->getStringAttribute ("automationEnabled"), "1");
    // One character per row, row 0 first, so muting row 1 sets the second character.
    EXPECT_EQ (sequencer->getStringAttribute ("mutes"), "010000000000");
    EXPECT_EQ (sequencer->getStringAttribute ("solos"), "000000000000");
    EXPECT_EQ (sequencer->getStringAttribute ("songMode"), "0");
    // Each of the sixteen entries is followed by a comma, the last one included, so a reader
    // splitting on commas meets an empty token at the end.
    EXPECT_EQ (sequencer->getStringAttribute ("songChain"), "2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,");
    // Whether the transport is running is not saved.
    EXPECT_FALSE (sequencer->hasAttribute ("playing"));

    const auto* pattern = sequencer->getChildByName ("Pattern");
    ASSERT_NE (pattern, nullptr);
    const auto* row = pattern->getChildByName ("Row");
    ASSERT_NE (row, nullptr);
    // Three characters for the steps set up here plus 45 zeros make the full 48, even though the
    // row plays only 16 steps at this resolution.
    EXPECT_EQ (row->getStringAttribute ("steps"), "001" + juce::String::repeatedString ("0", 45));
    EXPECT_TRUE (row->getStringAttribute ("velocities").startsWith ("0.063,0.056,1.000,"));
    // Each velocity takes six characters, such as "0.063,", which gives 288 for 48 steps.
    EXPECT_EQ (row->getStringAttribute ("velocities").length(), 48 * 6);
    EXPECT_EQ (row->getStringAttribute ("resolution"), "2");
    EXPECT_EQ (row->getStringAttribute ("length"), "0");
    // The attribute is left out for this untouched row; the reader takes its absence as 0.
    EXPECT_FALSE (row->hasAttribute ("humanizeVelocity"));

    const auto* locks = row->getChildByName ("Locks");
    ASSERT_NE (locks, nullptr);
    EXPECT_EQ (locks->getStringAttribute ("step"), "3");
    const auto* lock = locks->getChildByName ("Lock");
    ASSERT_NE (lock, nullptr);
    EXPECT_EQ (lock->getStringAttribute ("parameter"), "5");
    EXPECT_EQ (lock->getStringAttribute ("relative"), "1");

    // Patterns without any content are written too, so the count is four although only the first
    // was edited.
    int patterns = 0;
    for (auto* child : sequencer->getChildIterator())
        patterns += child->hasTagName ("Pattern") ? 1 : 0;
    EXPECT_EQ (patterns, 4);
}

// Saving replaces an earlier element instead of adding a second one. The "Other" child is appended
// between the two saves so that the final position tells removal and re-appending apart from an
// update in place.
TEST_F (SequencerXml, WritingTwiceLeavesOneElementAsTheLastChild)
{
    juce::ValueTree state ("Parameters");
    processor->saveSequencerToState (state);
    state.appendChild (juce::ValueTree ("Other"), nullptr);
    processor->saveSequencerToState (state);

    int count = 0;
    for (const auto& child : state)
        count += child.hasType ("Sequencer") ? 1 : 0;
    EXPECT_EQ (count, 1);
    EXPECT_TRUE (state.getChild (state.getNumChildren() - 1).hasType ("Sequencer"));

    // Saving into an invalid tree must do nothing, and in particular must not turn it into a valid
    // one.
    juce::ValueTree invalid;
    processor->saveSequencerToState (invalid);
    EXPECT_FALSE (invalid.isValid());
}

TEST_F (SequencerXml, ReadsAnOlderRowOfSixteenSteps)
{
    // Starts from a resolution other than the default and with every step on, so the checks below
    // can tell a kept value from a reset one and see that steps beyond the short text are switched
    // off.
    processor->sequencerResolution[0].store (4);
    for (auto& step : processor->sequencerSteps[0][0])
        step.store (true);

    // Builds "0.05,0.10," up to "0.80,". The comma after the sixteenth value leaves a seventeenth,
    // empty token.
    juce::String velocities;
    for (int s = 0; s < 16; ++s)
        velocities << juce::String (0.05 * (s + 1), 2) << ",";

    readText (*processor, "<Sequencer bpm=\"100\"><Pattern index=\"0\"><Row index=\"0\" steps=\"1010000000000001\" velocities=\""
                              + velocities + "\"/></Pattern></Sequencer>");

    // Only characters 0, 2 and 15 are "1"; steps 16 to 47 have no character and become off.
    for (size_t s = 0; s < 48; ++s)
        EXPECT_EQ (processor->sequencerSteps[0][0][s].load(), s == 0 || s == 2 || s == 15) << s;
    for (size_t s = 0; s < 16; ++s)
        EXPECT_FLOAT_EQ (processor->sequencerVelocities[0][0][s].load(), 0.05f * (float) (s + 1)) << s;
    // An empty token counts as 0 and is raised to the lowest velocity, 0.01, whereas steps with no
    // token at all get 1.0.
    EXPECT_FLOAT_EQ (processor->sequencerVelocities[0][0][16].load(), 0.01f);   // the empty last token
    for (size_t s = 17; s < 48; ++s)
        EXPECT_EQ (processor->sequencerVelocities[0][0][s].load(), 1.0f) << s;

    // A missing resolution keeps the current one, unlike length, which falls back to 0, and the
    // two switches, which fall back to on.
    EXPECT_EQ (processor->sequencerResolution[0].load(), 4);
    EXPECT_EQ (processor->sequencerLength[0][0].load(), 0);
    EXPECT_TRUE (processor->automationEnabled.load());
    EXPECT_TRUE (processor->humanizeEnabled.load());
    EXPECT_EQ (processor->bpm.load(), 100.0f);
}

TEST_F (SequencerXml, ClampsTheTempoAndMarksOnlyAChange)
{
    struct Case { const char* attribute; float expected; bool dirty; };
    // Tempo is held between 40 and 240. Text that is not a number reads as 0 and so ends at 40,
    // while a missing attribute means 120.
    const Case cases[] = {
        { " bpm=\"300\"", 240.0f, true },
        { " bpm=\"10\"", 40.0f, true },
        { "", 120.0f, true },
        { " bpm=\"abc\"", 40.0f, true },
        { " bpm=\"120.0\"", 120.0f, false },
        { " bpm=\"97.25\"", 97.25f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute);
        // The starting tempo is 120 except in the missing-attribute case, which starts at 80 so
        // that falling back to 120 is a real change. With "120.0" the tempo already matches, and
        // the flag must stay down.
        processor->bpm.store (c.expected == 120.0f && c.dirty ? 80.0f : 120.0f);
        // One processor serves all the cases, so the flag from the previous case has to be cleared
        // first.
        processor->presetManager.sequenceDirty.store (false);
        readText (*processor, juce::String ("<Sequencer") + c.attribute + "/>");
        EXPECT_EQ (processor->bpm.load(), c.expected);
        EXPECT_EQ (processor->presetManager.sequenceDirty.load(), c.dirty);
    }
}

TEST_F (SequencerXml, ReadsTheSongChainTokenByToken)
{
    struct Case { const char* text; std::array<int, 4> first; };
    // Each token is read as a leading whole number and limited to patterns 0 to 3: "2x" gives 2,
    // "abc" gives 0, 5 gives 3. Numbers too long for an integer must still end at the limit on
    // their own side instead of wrapping round.
    const Case cases[] = {
        { "1,2", { 1, 2, 0, 0 } },
        { "5,-1", { 3, 0, 0, 0 } },
        { " 2x,+1,abc,3,", { 2, 1, 0, 3 } },
        { "99999999999999999999,-99999999999999999999", { 3, 0, 0, 0 } },
        { "", { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Filling the chain with 2 proves that a 0 found afterwards was written by the reader,
        // including in slots the text does not reach.
        for (auto& slot : processor->songChain)
            slot.store (2);
        readText (*processor, juce::String ("<Sequencer songChain=\"") + c.text + "\"/>");
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (processor->songChain[i].load(), c.first[i]) << i;
        for (size_t i = 4; i < 16; ++i)
            EXPECT_EQ (processor->songChain[i].load(), 0) << i;
    }
}

TEST_F (SequencerXml, ReadsLocksAndSkipsThoseOutOfRange)
{
    // Step 48 is one past the end, and a group without a step is dropped instead of landing on
    // step 0. Parameter 104 is one past the last lock. The element's name is not checked inside a
    // group, so "Anything" counts as a lock and sets parameter 2 before the next element sets it
    // again.
    readText (*processor, "<Sequencer><Pattern index=\"1\"><Row index=\"2\">"
                          "<Locks step=\"48\"><Lock parameter=\"0\" value=\"0.5\"/></Locks>"
                          "<Locks><Lock parameter=\"1\" value=\"0.5\"/></Locks>"
                          "<Locks step=\"4\">"
                          "  <Lock parameter=\"104\" value=\"1\"/>"
                          "  <Lock parameter=\"64\" value=\"1\"/>"
                          "  <Anything parameter=\"2\" value=\"0.25\" relative=\"1\"/>"
                          "  <Lock parameter=\"2\" value=\"0.75\"/>"
                          "</Locks></Row></Pattern></Sequencer>");

    for (size_t s = 0; s < 48; ++s)
    {
        if (s != 4)
        {
            EXPECT_FALSE (processor->getSequencerLockSnapshot (1, 2, (int) s).hasLocks()) << s;
        }
    }

    const auto locks = processor->getSequencerLockSnapshot (1, 2, 4);
    // An exact match also shows that 104 was refused, as it would have set bit 40 of this same
    // mask.
    EXPECT_EQ (locks.lockedHigh, 1u);                      // parameter 64 is bit 0 of the high mask
    EXPECT_EQ (locks.lockedLow, std::uint64_t { 1 } << 2);
    EXPECT_EQ (locks.relativeLow, std::uint64_t { 1 } << 2);  // relative if either says so
    EXPECT_EQ (locks.values[2], 0.75f);                    // the later value wins
}

TEST_F (SequencerXml, MutesAndSolosMarkTheSequenceEdited)
{
    processor->presetManager.sequenceDirty.store (false);
    // The tempo is given as 120 in all three reads because a tempo change raises the same flag and
    // would hide what the mutes do. A one-character string sets row 0 and leaves the other rows
    // off.
    readText (*processor, "<Sequencer mutes=\"1\" bpm=\"120\"/>");
    EXPECT_TRUE (processor->sequencerMutes[0].load());
    for (size_t r = 1; r < 12; ++r)
        EXPECT_FALSE (processor->sequencerMutes[r].load()) << r;
    EXPECT_TRUE (processor->presetManager.sequenceDirty.load());

    processor->presetManager.sequenceDirty.store (false);
    // Row 0 is still muted from the read above. This text has no mutes attribute, so the mute is
    // removed, yet that alone does not count as an edit.
    readText (*processor, "<Sequencer solos=\"0000000000001\" bpm=\"120\"/>");   // the 13th character names no row
    EXPECT_FALSE (processor->sequencerMutes[0].load());
    // Mutes are cleared before they are read, so only a mute or solo that is set counts.
    EXPECT_FALSE (processor->presetManager.sequenceDirty.load());

    processor->presetManager.sequenceDirty.store (false);
    readText (*processor, "<Sequencer bpm=\"120\"/>");
    EXPECT_FALSE (processor->presetManager.sequenceDirty.load());
}

TEST_F (SequencerXml, AMissingPatternIsEmptiedAndKeepsItsVelocities)
{
    StateTest::fillSequencer (*processor);
    const auto velocity = processor->sequencerVelocities[2][6][7].load();
    // The tree is a separate copy made through text, so removing a pattern from it leaves the
    // processor as it was filled.
    auto tree = throughXml (*processor);
    auto sequencer = tree.getChildWithName ("Sequencer");
    for (const auto& child : sequencer)
        if ((int) child["index"] == 2)
        {
            // The loop has to end straight after the removal, because the child list it walks has
            // just changed.
            sequencer.removeChild (child, nullptr);
            break;
        }

    // Changed after the save, so 0.5 can only be found later if the reader left these velocities
    // alone: the saved text holds another value, and a reset would give 1.0.
    for (auto& v : processor->sequencerVelocities[2][6])
        v.store (0.5f);
    processor->applySequencerState (tree);

    for (size_t r = 0; r < 12; ++r)
    {
        EXPECT_EQ (processor->sequencerLength[2][r].load(), 0);
        for (size_t s = 0; s < 48; ++s)
        {
            EXPECT_FALSE (processor->sequencerSteps[2][r][s].load());
            EXPECT_FALSE (processor->getSequencerLockSnapshot (2, (int) r, (int) s).hasLocks());
        }
    }
    EXPECT_EQ (processor->sequencerVelocities[2][6][7].load(), 0.5f);
    // Guards the test itself: had the filled velocity been 0.5 already, the check above would
    // prove nothing.
    EXPECT_NE (velocity, 0.5f);
}

// Here the pattern exists but holds no rows, and the outcome differs from a missing pattern:
// velocities go back to 1.0 instead of being kept.
TEST_F (SequencerXml, AMissingRowTakesEveryDefault)
{
    StateTest::fillSequencer (*processor);
    const auto resolution = processor->sequencerResolution[5].load();
    readText (*processor, "<Sequencer><Pattern index=\"0\"/></Sequencer>");

    // Resolution is stored once per row and shared by all patterns, and without an attribute it
    // keeps its value. The humanise amounts, also one per row, go to 0.
    EXPECT_EQ (processor->sequencerResolution[5].load(), resolution);
    EXPECT_EQ (processor->humanizeVelocity[5].load(), 0);
    EXPECT_EQ (processor->humanizeTiming[5].load(), 0);
    for (size_t s = 0; s < 48; ++s)
    {
        EXPECT_FALSE (processor->sequencerSteps[0][5][s].load());
        EXPECT_EQ (processor->sequencerVelocities[0][5][s].load(), 1.0f);
    }
}

TEST_F (SequencerXml, AStateWithoutSequencerResetsOnlyLengthsHumaniseSwitchesAndLanes)
{
    StateTest::fillSequencer (*processor);
    // A second processor filled in the same way serves as the reference for what must survive,
    // since the first is changed by the read.
    auto before = StateTest::makeProcessor();
    StateTest::fillSequencer (*before);

    // The root is valid but has no "Sequencer" child, so there is nothing to read and only the
    // resets that do not depend on the element take place.
    processor->applySequencerState (juce::ValueTree ("Parameters"));

    for (size_t p = 0; p < 4; ++p)
        for (size_t r = 0; r < 12; ++r)
            EXPECT_EQ (processor->sequencerLength[p][r].load(), 0);
    for (size_t r = 0; r < 12; ++r)
    {
        EXPECT_EQ (processor->humanizeVelocity[r].load(), 0);
        EXPECT_EQ (processor->humanizeTiming[r].load(), 0);
        EXPECT_EQ (processor->sequencerMutes[r].load(), before->sequencerMutes[r].load());
    }
    EXPECT_TRUE (processor->automationEnabled.load());
    EXPECT_TRUE (processor->humanizeEnabled.load());
    EXPECT_TRUE (processor->automationStore.copyCurrentLanes().empty());
    EXPECT_TRUE (processor->clearDelayedTriggersRequested.load());
    // The tempo stays as filled. It does not fall back to 120, as it would if the element were
    // there without a bpm attribute.
    EXPECT_EQ (processor->bpm.load(), 133.7f);
    EXPECT_EQ (processor->sequencerSteps[1][1][1].load(), before->sequencerSteps[1][1][1].load());
    EXPECT_EQ (processor->songChain[1].load(), before->songChain[1].load());
}

TEST_F (SequencerXml, IgnoresEverythingAfterTheFortyEighthStep)
{
    // Puts the only wanted "1" at index 47, followed by four surplus characters. The velocities
    // match: 0.25 is the 48th value, and the two 0.75 entries after it have no step to go to.
    const auto steps = juce::String::repeatedString ("0", 47) + "1" + "1111";
    const auto velocities = juce::String::repeatedString ("0.5,", 47) + "0.25,0.75,0.75,";
    readText (*processor, "<Sequencer><Pattern index=\"0\"><Row index=\"0\" steps=\"" + steps + "\" velocities=\"" + velocities
                              + "\"/></Pattern></Sequencer>");

    EXPECT_TRUE (processor->sequencerSteps[0][0][47].load());
    EXPECT_FALSE (processor->sequencerSteps[0][0][46].load());
    EXPECT_EQ (processor->sequencerVelocities[0][0][47].load(), 0.25f);
}

TEST_F (SequencerXml, FindsPatternsAndRowsByTheirExactIndexText)
{
    // Indices are compared as text, so "03" is not pattern 3 and "00" is not row 0. Element names
    // play no part: "Anything" is taken as pattern 3 and "Whatever" as its row 1.
    readText (*processor, "<Sequencer><Pattern index=\"03\"><Row index=\"0\" steps=\"1\"/></Pattern>"
                          "<Anything index=\"3\"><Row index=\"00\" steps=\"1\"/><Whatever index=\"1\" steps=\"1\"/></Anything></Sequencer>");

    EXPECT_FALSE (processor->sequencerSteps[3][0][0].load());
    EXPECT_TRUE (processor->sequencerSteps[3][1][0].load());
}

TEST_F (SequencerXml, SkipsValuesThatAreNotFiniteNumbers)
{
    // Values that differ from the defaults, so a skipped number can be told apart from one that
    // was reset.
    processor->bpm.store (90.0f);
    processor->sequencerVelocities[0][0][1].store (0.3f);
    processor->presetManager.sequenceDirty.store (false);

    // The value 1e300 is finite as a double but too large for a float, so it has to be dropped
    // like the written "inf". The lane mixes bad fields with one good point to show that a bad
    // field does not cost the whole lane.
    readText (*processor, "<Sequencer bpm=\"nan\"><Pattern index=\"0\"><Row index=\"0\" steps=\"11\" velocities=\"0.5,nan,inf,\">"
                          "<Locks step=\"0\"><Lock parameter=\"3\" value=\"nan\"/><Lock parameter=\"4\" value=\"inf\" relative=\"1\"/>"
                          "<Lock parameter=\"7\" value=\"1e300\" relative=\"1\"/></Locks>"
                          "</Row></Pattern>"
                          "<AutomationLane id=\"4\" parameter=\"pan\" bars=\"nan\" phase=\"inf\">"
                          "<Point position=\"nan\" value=\"0.2\"/><Point position=\"0.5\" value=\"inf\"/><Point position=\"0.25\" value=\"0.75\"/>"
                          "</AutomationLane></Sequencer>");

    // "nan" keeps the current tempo and leaves the flag down, unlike "abc", which reads as 0 and
    // is raised to 40.
    EXPECT_EQ (processor->bpm.load(), 90.0f);
    EXPECT_FALSE (processor->presetManager.sequenceDirty.load());
    EXPECT_EQ (processor->sequencerVelocities[0][0][0].load(), 0.5f);
    EXPECT_EQ (processor->sequencerVelocities[0][0][1].load(), 0.3f);
    EXPECT_FALSE (processor->getSequencerLockSnapshot (0, 0, 0).hasLocks());

    const auto lanes = processor->automationStore.copyCurrentLanes();
    ASSERT_EQ (lanes.size(), 1u);
    // Lane fields that are not finite take their defaults, 1 bar and phase 0, instead of keeping
    // an earlier value. A point is dropped if either its position or its value is not finite,
    // which leaves one of three.
    EXPECT_EQ (lanes[0].bars, 1.0);
    EXPECT_EQ (lanes[0].phase, 0.0);
    ASSERT_EQ (lanes[0].points.size(), 1u);
    EXPECT_EQ (lanes[0].points[0].position, 0.25);
    EXPECT_EQ (lanes[0].points[0].value, 0.75f);
}

TEST_F (SequencerXml, ClampsAbsoluteLockValuesToTheirParameter)
{
    using Lock = Processor::SequencerLockParameter;
    // Numbers come from the enum because the text stores a lock's parameter as its number.
    const auto masterVol = (int) Lock::masterVol;
    const auto filterCutoff = (int) Lock::filterCutoff;
    const auto oscPitch = (int) Lock::oscPitch;
    const auto noiseFilterEnv = (int) Lock::noiseFilterEnv;

    readText (*processor, "<Sequencer><Pattern index=\"0\"><Row index=\"0\"><Locks step=\"1\">"
                          "<Lock parameter=\"" + juce::String (masterVol) + "\" value=\"1e9\"/>"
                          "<Lock parameter=\"" + juce::String (filterCutoff) + "\" value=\"-5\"/>"
                          "<Lock parameter=\"" + juce::String (oscPitch) + "\" value=\"300\" relative=\"1\"/>"
                          "<Lock parameter=\"" + juce::String (noiseFilterEnv) + "\" value=\"3.5\"/>"
                          "</Locks></Row></Pattern></Sequencer>");

    const auto locks = processor->getSequencerLockSnapshot (0, 0, 1);
    // The limits are read from the host parameters of sound 0, the sound that row 0 plays, so the
    // test follows any change to those ranges.
    const auto& volumeRange = processor->lockParameters[0][(size_t) masterVol]->getNormalisableRange();
    const auto& cutoffRange = processor->lockParameters[0][(size_t) filterCutoff]->getNormalisableRange();
    EXPECT_EQ (locks.values[(size_t) masterVol], volumeRange.end);
    EXPECT_EQ (locks.values[(size_t) filterCutoff], cutoffRange.start);
    EXPECT_EQ (locks.values[(size_t) oscPitch], 300.0f);        // relative amounts are bounded by their law
    EXPECT_EQ (locks.values[(size_t) noiseFilterEnv], 3.5f);    // no host parameter, no range
    EXPECT_TRUE (locks.isRelative (oscPitch));
}

TEST_F (SequencerXml, ReadsLaneFieldsWithTheirDefaultsAndClamps)
{
    // The first lane leaves out id, sound and enabled and sets its modes too high; the second has
    // a negative id and modes below 0. Unlike patterns, rows and locks, lanes are recognised by
    // element name, so "NotALane" is ignored.
    readText (*processor, "<Sequencer>"
                          "<AutomationLane parameter=\"filterCutoff\" loop=\"7\" interpolation=\"5\"/>"
                          "<AutomationLane id=\"-3\" sound=\"4\" parameter=\"noSuchTarget\" enabled=\"0\" loop=\"-2\" interpolation=\"-1\"/>"
                          "<NotALane id=\"8\"/>"
                          "</Sequencer>");

    const auto lanes = processor->automationStore.copyCurrentLanes();
    ASSERT_EQ (lanes.size(), 2u);
    // A missing or negative id is replaced by a fresh one that is neither 0 nor shared with
    // another lane.
    EXPECT_NE (lanes[0].id, 0u);
    EXPECT_NE (lanes[1].id, lanes[0].id);
    EXPECT_EQ (lanes[0].sound, 0);
    EXPECT_TRUE (lanes[0].enabled);
    // Mode numbers stop at the nearest valid end: 7 becomes one-shot and 5 becomes hold, while -2
    // becomes forward and -1 becomes linear.
    EXPECT_EQ (lanes[0].loop, DSP::AutomationLane::LoopMode::oneShot);
    EXPECT_EQ (lanes[0].interpolation, DSP::AutomationLane::Interpolation::hold);
    EXPECT_GE (lanes[0].targetIndex, 0);
    EXPECT_EQ (lanes[1].sound, 4);
    EXPECT_FALSE (lanes[1].enabled);
    EXPECT_EQ (lanes[1].loop, DSP::AutomationLane::LoopMode::forward);
    EXPECT_EQ (lanes[1].interpolation, DSP::AutomationLane::Interpolation::linear);
    // A lane with an unknown target is kept, with -1 marking that no target was found.
    EXPECT_EQ (lanes[1].targetIndex, -1);
}
