// Loading presets of each kind into the parameter tree, with their flag effects and hooks, and
// the start-up load.
#include "tests/presets/PresetTestSupport.h"

using PresetTest::LibraryTest;
using PresetTest::libraryFile;
using PresetTest::param;
using PresetTest::paramElement;
using PresetTest::writeText;
using Scope = PresetManager::Scope;

namespace
{
// Gives note i the sound (firstSound + i) % 12, so the twelve notes map to twelve different
// sounds. mappingElement (3) starts with note0="3", reaches note8="11" and wraps to note9="0"; the
// tests therefore recognise a mapping by its note0 alone.
juce::String mappingElement (int firstSound)
{
    juce::String text = "  <MidiMapping";

    for (int i = 0; i < 12; ++i)
        text << " note" << i << "=\"" << (firstSound + i) % 12 << "\"";

    return text + "/>\n";
}

// The "base64:" prefix is JUCE's XML form of a binary property: ValueTree::fromXml decodes it into
// a property named plain "data" that holds a memory block. That is why the tests ask for
// isBinaryData() and not for text.
juce::String sampleElement (int voice, const juce::String& data)
{
    return "<Sample voiceIndex=\"" + juce::String (voice) + "\" base64:data=\"" + PresetTest::base64 (data) + "\"/>";
}
} // namespace

// The state is first made to differ from the kit in every respect checked later: a parameter the
// kit doesn't name, a sample on a pad it doesn't fill, and raised flags. Each expectation after
// the load then tells a replaced part from one that was left alone.
TEST_F (LibraryTest, UserKitLoadReplacesKitAndRemembersIt)
{
    installHooks();
    writeText (libraryFile ("Kits/Live/Heavy.xml"),
               PresetTest::kitText (param ("s01_oscPitch", "30") + param ("s07_filterCutoff", "500")
                                    + "  <Samples>\n    " + sampleElement (2, "RIFFtwo") + "\n  </Samples>\n" + mappingElement (3)
                                    + "  <SoundMetadata><Sound index=\"0\" name=\"Boom\"/></SoundMetadata>\n"));
    setParameterInTree ("s12_oscPitch", 99.0);
    // The kit only has a sample for voice 2. One on pad 5 shows whether the samples are replaced
    // as a whole or merged pad by pad.
    manager->setPadSampleData (5, PresetTest::bytes ("RIFFold"));
    manager->sequenceDirty = true;
    manager->kitDirty = true;
    manager->padDirty[11] = true;
    // Drops anything recorded during the set-up, so that the check for an empty list speaks of the
    // load alone.
    padSamples.clear();

    ASSERT_TRUE (manager->loadPreset ("Kits/Live/Heavy", -1));

    EXPECT_EQ (parameterValue ("s01_oscPitch"), 30.0f);
    EXPECT_EQ (parameterValue ("s07_filterCutoff"), 500.0f);
    EXPECT_EQ (parameterValue ("s12_oscPitch"), 99.0f); // not in the kit: kept
    EXPECT_FALSE (manager->getPadSampleData (5).isBinaryData());
    ASSERT_TRUE (manager->getPadSampleData (2).isBinaryData());
    EXPECT_EQ (*manager->getPadSampleData (2).getBinaryData(), PresetTest::bytes ("RIFFtwo"));
    EXPECT_EQ ((int) apvts->state.getChildWithName ("MidiMapping")["note0"], 3);
    EXPECT_EQ (apvts->state.getChildWithName ("SoundMetadata").getChild (0)["name"].toString(), "Boom");
    EXPECT_FALSE (apvts->state.getChildWithName ("Sequencer").isValid());

    EXPECT_EQ (calls, juce::StringArray ("kit"));
    EXPECT_TRUE (padSamples.empty()); // the kit hook installs the samples
    EXPECT_EQ (currentPath(), "Kits/Live/Heavy");
    EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), "Kits/Live/Heavy");
    // "Kits/Live/Heavy" is 15 characters, so the file holds the bare identifier with no line end
    // or byte order mark.
    EXPECT_EQ (libraryFile (".last-preset").getSize(), 15);
    EXPECT_FALSE (manager->kitDirty);
    EXPECT_TRUE (dirtyPads().empty());
    EXPECT_TRUE (manager->sequenceDirty); // a kit leaves the sequence alone
    // Must be down again once the load returns, or the edit made below would go unnoticed.
    EXPECT_FALSE (manager->suppressEdits);

    // The manager still hears the new state tree.
    setParameterInTree ("s07_filterCutoff", 600.0);
    EXPECT_TRUE (manager->kitDirty);
    // Parameter ids count voices from 1 and pads count from 0, so an edit of s07 marks pad 6.
    EXPECT_EQ (dirtyPads(), std::vector<int> { 6 });
}

// The first kit brings a mapping and metadata, the second only a parameter. Mapping and metadata
// outlive a kit that lacks them, while samples do not.
TEST_F (LibraryTest, KitWithoutMappingKeepsTheMapping)
{
    writeText (libraryFile ("Kits/First.xml"), PresetTest::kitText (mappingElement (5) + "  <SoundMetadata><Sound index=\"0\" name=\"A\"/></SoundMetadata>\n"));
    writeText (libraryFile ("Kits/Bare.xml"), PresetTest::kitText (param ("s01_oscPitch", "12")));
    ASSERT_TRUE (manager->loadPreset ("Kits/First", -1));
    // Set after the first load, so the second load is the one that has to remove it.
    manager->setPadSampleData (4, PresetTest::bytes ("RIFF"));

    ASSERT_TRUE (manager->loadPreset ("Kits/Bare", -1));
    EXPECT_EQ ((int) apvts->state.getChildWithName ("MidiMapping")["note0"], 5);
    EXPECT_EQ (apvts->state.getChildWithName ("SoundMetadata").getChild (0)["name"].toString(), "A");
    // ...but a kit without samples leaves no pad with one.
    EXPECT_FALSE (manager->getPadSampleData (4).isBinaryData());
    // The whole child is gone, unlike after a sound without a sample, which leaves an entry for
    // its pad.
    EXPECT_FALSE (apvts->state.getChildWithName ("Samples").isValid());
}

// Both values are ones the parameters cannot hold: 2.4 lands on the step 2, and 500 stops at 127.
// If the tree kept the raw numbers, the later flush of parameter values would change them there
// and look like a user's edit.
TEST_F (LibraryTest, LoadedKitValuesDoNotCountAsEditsWhenTheTreeCatchesUp)
{
    writeText (libraryFile ("Kits/Stepped.xml"), PresetTest::kitText (param ("s02_oscWaveform", "2.4") + param ("s01_oscPitch", "500")));
    ASSERT_TRUE (manager->loadPreset ("Kits/Stepped", -1));
    EXPECT_EQ (parameterValue ("s02_oscWaveform"), 2.0f);
    EXPECT_EQ (parameterValue ("s01_oscPitch"), 127.0f);

    // What the parameter tree's timer does later.
    static_cast<void> (apvts->copyState());
    EXPECT_FALSE (manager->kitDirty);
    EXPECT_TRUE (dirtyPads().empty());
}

// A sound's ids carry no voice prefix, so the target pad supplies it: for pad 4, oscPitch goes to
// s05_oscPitch. unknownThing matches no parameter and doesn't make the load fail.
TEST_F (LibraryTest, SoundLoadTouchesOnlyItsPad)
{
    installHooks();
    writeText (libraryFile ("Sounds/Kicks/Boom.xml"),
               PresetTest::soundText ("Boom", param ("oscPitch", "0.1") + param ("filterCutoff", "800") + param ("unknownThing", "3")
                                      + "  " + sampleElement (9, "RIFFboom") + "\n"));
    manager->padDirty[4] = true;
    // A ValueTree is a handle to shared data. Without createCopy the later comparison would be of
    // the node with itself and would always pass.
    const auto otherBefore = paramNode ("s01_oscPitch").createCopy();

    ASSERT_TRUE (manager->loadPreset ("Sounds/Kicks/Boom", 4));

    // The value passes through a float on its way, so the tree holds 0.1f widened to double, which
    // is not equal to the double 0.1.
    EXPECT_EQ ((double) paramNode ("s05_oscPitch")["value"], (double) 0.1f);
    EXPECT_EQ (parameterValue ("s05_filterCutoff"), 800.0f);
    EXPECT_TRUE (paramNode ("s01_oscPitch").isEquivalentTo (otherBefore));
    ASSERT_TRUE (manager->getPadSampleData (4).isBinaryData());
    EXPECT_EQ (*manager->getPadSampleData (4).getBinaryData(), PresetTest::bytes ("RIFFboom"));
    // The voiceIndex 9 written in the file has no say; the sample goes to the pad named in the
    // call.
    EXPECT_FALSE (manager->getPadSampleData (9).isBinaryData());
    ASSERT_EQ (padSamples.size(), 1u);
    EXPECT_EQ (padSamples[0].first, 4);
    EXPECT_EQ (padSamples[0].second, PresetTest::bytes ("RIFFboom"));
    EXPECT_TRUE (calls.isEmpty());

    EXPECT_FALSE (manager->padDirty[4]);
    // The pad now matches its preset, but the kit around it has changed.
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_EQ (currentPath(), "Default");
    EXPECT_FALSE (libraryFile (".last-preset").exists());
}

TEST_F (LibraryTest, SoundWithoutSampleClearsThePadSample)
{
    installHooks();
    writeText (libraryFile ("Sounds/Dry.xml"), PresetTest::soundText ("Dry", param ("oscPitch", "40")));
    manager->setPadSampleData (4, PresetTest::bytes ("RIFF"));
    padSamples.clear();

    ASSERT_TRUE (manager->loadPreset ("Sounds/Dry", 4));
    // The pad keeps its entry with the voiceIndex, and only the data property is missing.
    const auto entry = apvts->state.getChildWithName ("Samples").getChildWithProperty ("voiceIndex", 4);
    ASSERT_TRUE (entry.isValid());
    EXPECT_FALSE (entry.hasProperty ("data"));
    ASSERT_EQ (padSamples.size(), 1u);
    // The hook is still called, with an empty block, so its receiver learns that the old sample is
    // gone.
    EXPECT_EQ (padSamples[0].second.getSize(), 0u);
}

TEST_F (LibraryTest, SequenceLoadGoesToItsHookAndClearsOnlyItsFlag)
{
    installHooks();
    writeText (libraryFile ("Sequences/Groove.xml"), "<Parameters type=\"sequence\"><Sequencer tempo=\"99\"/></Parameters>");
    // Has to follow installHooks(), since it takes the place of the sequencer hook set there.
    manager->onApplySequencer = [this] (const juce::ValueTree& preset)
    {
        calls.add ("sequencer " + preset.getChildWithName ("Sequencer")["tempo"].toString());
        manager->sequenceDirty = true; // as every sequencer change does
    };
    manager->sequenceDirty = true;
    manager->kitDirty = true;
    // Taken as text, so that it stays fixed while the tree may change; the comparison below covers
    // the entire state.
    const auto stateBefore = apvts->state.toXmlString();

    ASSERT_TRUE (manager->loadPreset ("Sequences/Groove", -1));
    EXPECT_EQ (calls, juce::StringArray ("sequencer 99"));
    // The hook itself raised this flag during the load, so it has to be cleared after the hook has
    // returned.
    EXPECT_FALSE (manager->sequenceDirty);
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_EQ (apvts->state.toXmlString(), stateBefore);
    EXPECT_EQ (currentPath(), "Default");

    // Applied as a preview, the sequence keeps the flag it had.
    manager->sequenceDirty = true;
    manager->applyPresetState (PresetManager::readPreset ("Sequences/Groove", false), Scope::sequence, -1, true);
    EXPECT_TRUE (manager->sequenceDirty);
    manager->sequenceDirty = false;
    manager->applyPresetState (PresetManager::readPreset ("Sequences/Groove", false), Scope::sequence, -1, true);
    // The hook raised the flag here too, so a preview must put back the value from before the
    // call, and not merely refrain from clearing it.
    EXPECT_FALSE (manager->sequenceDirty);
}

// A setup replaces the state where a kit merges into it: root attributes such as editorWidth
// arrive as properties, and a parameter it doesn't name goes to its default.
TEST_F (LibraryTest, SetupLoadBecomesTheStateAndClearsEveryFlag)
{
    installHooks();
    writeText (libraryFile ("Setups/Show.xml"),
               "<Parameters editorWidth=\"900\" editorHeight=\"700\" type=\"setup\">" + param ("s01_oscPitch", "20")
                   + mappingElement (1) + "<Sequencer tempo=\"140\"/></Parameters>");
    manager->kitDirty = true;
    manager->sequenceDirty = true;
    manager->padDirty[0] = true;

    ASSERT_TRUE (manager->loadPreset ("Setups/Show", -1));
    EXPECT_EQ (parameterValue ("s01_oscPitch"), 20.0f);
    EXPECT_EQ (parameterValue ("s05_oscPitch"), 60.0f); // missing from the setup: its default
    EXPECT_EQ ((int) apvts->state["editorWidth"], 900);
    EXPECT_TRUE (apvts->state.getChildWithName ("Sequencer").isValid());
    EXPECT_EQ (calls, juce::StringArray ({ "setup", "metadata" }));
    EXPECT_FALSE (manager->kitDirty);
    EXPECT_FALSE (manager->sequenceDirty);
    EXPECT_TRUE (dirtyPads().empty());
    EXPECT_EQ (currentPath(), "Setups/Show");
    EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), "Setups/Show");

    // Applied as a preview, the setup goes through the kit, sequencer and metadata hooks.
    calls.clear();
    manager->applyPresetState (PresetManager::readPreset ("Setups/Show", false), Scope::setup, -1, true);
    EXPECT_EQ (calls, juce::StringArray ({ "kit", "sequencer", "metadata" }));
}

// installHooks() is not called here. The kit, the setup and the sound with a sample each take a
// different path through the hooks, and all must still load.
TEST_F (LibraryTest, EmptyHooksAreSkipped)
{
    writeText (libraryFile ("Kits/K.xml"), PresetTest::kitText (param ("s01_oscPitch", "30")));
    writeText (libraryFile ("Setups/S.xml"), "<Parameters type=\"setup\">" + param ("s01_oscPitch", "31") + "</Parameters>");
    writeText (libraryFile ("Sounds/D.xml"), PresetTest::soundText ("D", "  " + sampleElement (0, "RIFF") + "\n"));
    EXPECT_TRUE (manager->loadPreset ("Kits/K", -1));
    EXPECT_TRUE (manager->loadPreset ("Setups/S", -1));
    EXPECT_TRUE (manager->loadPreset ("Sounds/D", 0));
    EXPECT_TRUE (manager->getPadSampleData (0).isBinaryData());
}

TEST_F (LibraryTest, LastPresetIsWrittenThroughARenameAndAFailureIsIgnored)
{
    writeText (libraryFile ("Kits/A.xml"), PresetTest::kitText (param ("s01_oscPitch", "30")));
    // A folder in the file's place makes the write fail, because a file cannot be renamed over a
    // folder.
    ASSERT_TRUE (libraryFile (".last-preset").createDirectory());
    EXPECT_TRUE (manager->loadPreset ("Kits/A", -1));
    EXPECT_EQ (currentPath(), "Kits/A");
    EXPECT_TRUE (libraryFile (".last-preset").isDirectory());
    // Only files are counted, so the folder itself doesn't match; a hit would be a temporary file
    // left by the failed write.
    EXPECT_EQ (libraryFile (".").findChildFiles (juce::File::findFiles, false, ".last-preset*").size(), 0);
}

TEST_F (LibraryTest, StartupLoadsTheTrimmedRememberedPreset)
{
    writeText (libraryFile ("Kits/Live/Heavy.xml"), PresetTest::kitText (param ("s01_oscPitch", "33")));
    writeText (libraryFile (".last-preset"), "  Kits/Live/Heavy\r\n");
    EXPECT_EQ (PresetManager::readLastPreset(), "Kits/Live/Heavy");

    manager->loadStartupPreset();
    EXPECT_EQ (currentPath(), "Kits/Live/Heavy");
    EXPECT_EQ (parameterValue ("s01_oscPitch"), 33.0f);
    // Loading writes the identifier again, this time without the spaces and the line end.
    EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), "Kits/Live/Heavy");
}

TEST_F (LibraryTest, StartupFallsBackToTheFactoryKitWhenTheRememberedOneIsGone)
{
    writeText (libraryFile (".last-preset"), "Kits/Gone");
    manager->loadStartupPreset();

    // Without compiled-in factory content the fallback cannot load either: the defaults stay.
    const auto factoryLoaded = PresetManager::readPreset (PresetManager::defaultStartupPreset, true).isValid();
    EXPECT_EQ (currentPath(), factoryLoaded ? juce::String (PresetManager::defaultStartupPreset) : juce::String ("Default"));
    // The fallback is not remembered, whether it loaded or not, so the missing preset stays the
    // one to try at the next start.
    EXPECT_EQ (PresetTest::readText (libraryFile (".last-preset")), "Kits/Gone");
}

namespace
{
// An empty id makes a "Samples" child without a value, to put something other than a parameter
// between the others. Parameters start at 0, so a 0 in a result means the merge left them
// untouched.
juce::ValueTree stateOf (std::initializer_list<const char*> ids)
{
    juce::ValueTree state ("Parameters");
    for (const auto* id : ids)
        state.appendChild (id[0] == 0 ? juce::ValueTree ("Samples") : paramElement (id, 0.0), nullptr);
    return state;
}

// Children without a value count as -1, which keeps the list in step with the child positions.
std::vector<double> valuesOf (const juce::ValueTree& state)
{
    std::vector<double> values;
    for (const auto& child : state)
        values.push_back (child.hasProperty ("value") ? (double) child["value"] : -1.0);
    return values;
}
} // namespace

// The merge finds a state's children by walking along them when the ids rise, as the
// parameter tree lays them out, and by an index otherwise: both find the same children, and
// where an id is there twice the first one takes the value.
TEST (MergePresetParameters, FindsEveryNamedChildInAnyStateOrder)
{
    // The order is neither rising nor that of any state below. s01_zz has no child to go to and is
    // ignored, and the infinite value for s01_e is not taken, so that child stays at 0.
    juce::ValueTree preset ("Parameters");
    for (const auto& [id, value] : { std::pair { "s01_c", 3.0 }, { "s01_a", 1.0 }, { "s01_zz", 9.0 }, { "s01_b", 2.0 },
                                     { "s01_d", 4.0 }, { "s01_e", std::numeric_limits<double>::infinity() } })
        preset.appendChild (paramElement (id, value), nullptr);
    preset.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "s01_d", nullptr), nullptr);   // no value: skipped

    struct Case
    {
        const char* what;
        juce::ValueTree state;
        std::vector<double> expected;
    };
    const Case cases[] = {
        { "rising, other children between and after", stateOf ({ "s01_a", "", "s01_b", "s01_c", "s01_d", "s01_e", "" }),
          { 1, -1, 2, 3, 4, 0, -1 } },
        { "shuffled", stateOf ({ "s01_d", "s01_a", "", "s01_e", "s01_c", "s01_b" }), { 4, 1, -1, 0, 3, 2 } },
        { "an id twice", stateOf ({ "s01_a", "s01_b", "s01_b", "s01_c" }), { 1, 2, 0, 3 } },
        { "empty", stateOf ({}), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The case is const, but its tree still changes, since a ValueTree handle shares its data.
        // The empty prefix leaves the preset's ids as they are.
        mergePresetParameters (c.state, preset, {});
        EXPECT_EQ (valuesOf (c.state), c.expected);
    }

    // A sound preset's ids take the pad's prefix.
    juce::ValueTree sound ("KlavorinSound");
    sound.appendChild (paramElement ("b", 5.0), nullptr);
    sound.appendChild (paramElement ("a", 6.0), nullptr);
    auto state = stateOf ({ "s01_a", "s01_b", "s02_a", "s02_b" });
    mergePresetParameters (state, sound, "s02_");
    // With the prefix, "b" becomes s02_b and "a" becomes s02_a. In state order that reads 6 then
    // 5, and the s01 pair keeps its zeros.
    EXPECT_EQ (valuesOf (state), (std::vector<double> { 0, 0, 6, 5 }));
}
