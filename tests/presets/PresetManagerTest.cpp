// The manager object: its start and its edit tracking.
#include "tests/presets/PresetTestSupport.h"

using PresetTest::LibraryTest;
using PresetTest::libraryFile;
using PresetTest::presetFolder;

// Changes the parameter state's ValueTree and reads back what the manager flagged in response: the
// whole kit, single pads or the sequence. Pads count from 0 while parameter ids count sounds from
// 1, so an edit of an s07 parameter shows up as pad 6. The tests that make changes clear the flags
// first, so a leftover flag cannot pass for a result. While suppressEdits is true changes leave no
// mark, which lets a test build up the tree before the edits that count.
TEST_F (LibraryTest, StartsCleanWithDefaultPathAndKindFolders)
{
    // A new manager must report no edits although its own start has just run. The Kits and Sounds
    // folders exist from then on, but Sequences does not.
    EXPECT_EQ (currentPath(), "Default");
    EXPECT_FALSE (manager->kitDirty);
    EXPECT_FALSE (manager->sequenceDirty);
    EXPECT_TRUE (dirtyPads().empty());
    EXPECT_FALSE (manager->suppressEdits);
    EXPECT_FALSE (manager->copiedSoundHasSample);
    EXPECT_EQ (std::atomic_load (&manager->audition), nullptr);
    EXPECT_FALSE (manager->morphPreview.has_value());
    EXPECT_TRUE (libraryFile ("Kits").isDirectory());
    EXPECT_TRUE (libraryFile ("Sounds").isDirectory());
    EXPECT_FALSE (libraryFile ("Sequences").exists());
    EXPECT_EQ (PresetManager::projectPresetIdentity.toString(), "ProjectPresetIdentity");
    EXPECT_EQ (presetFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                   .getChildFile ("Klavorin V2/Presets"));
}

// Runs a table of single tree changes and compares the flags after each. Window size set on the
// state itself is no edit, but the same property on a child is, so both the property's name and
// the node that holds it decide.
TEST_F (LibraryTest, ListenerMarksWhatEachChangeTouches)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree& state)> change;
        bool kit;
        std::vector<int> pads;
    };

    // Elements the cases change, made without counting as edits.
    manager->suppressEdits = true;
    // A ValueTree is a shared handle: metadata and samples still refer to the nodes inside the
    // state after appendChild, so changing them later reaches listeners of the state.
    auto& state = apvts->state;
    juce::ValueTree metadata ("SoundMetadata");
    state.appendChild (metadata, nullptr);
    juce::ValueTree samples ("Samples");
    state.appendChild (samples, nullptr);

    // Voice 11 is the last pad; 12 and -1 lie just outside on either side and must mark the kit
    // without naming a pad.
    for (const auto voice : { 11, 12, -1 })
    {
        juce::ValueTree sample ("Sample");
        sample.setProperty ("voiceIndex", voice, nullptr);
        samples.appendChild (sample, nullptr);
    }

    // Ids at the edges of what names a pad. Only s7_ does, as pad 6; the others have a wrong first
    // letter or a number outside 1 to 12. The s07 and s01 parameters are not added here, because
    // the cases expect them in the state already.
    for (const auto* id : { "x01_filterCutoff", "s13_filterCutoff", "s00_filterCutoff", "s7_filterCutoff" })
    {
        juce::ValueTree node ("PARAM");
        node.setProperty ("id", id, nullptr);
        state.appendChild (node, nullptr);
    }

    manager->suppressEdits = false;

    const auto sampleOf = [&samples] (int voice) { return samples.getChildWithProperty ("voiceIndex", voice); };
    const auto node = [&state] (const char* id) { return state.getChildWithProperty ("id", id); };

    const std::vector<Case> cases {
        { "editor width on the state", [] (juce::ValueTree& s) { s.setProperty ("editorWidth", 900, nullptr); }, false, {} },
        { "editor height on the state", [] (juce::ValueTree& s) { s.setProperty ("editorHeight", 700, nullptr); }, false, {} },
        { "editor width on a child", [&] (juce::ValueTree&) { metadata.setProperty ("editorWidth", 900, nullptr); }, true, {} },
        { "other property on the state", [] (juce::ValueTree& s) { s.setProperty ("tempo", 99, nullptr); }, true, {} },
        { "s07 parameter", [&] (juce::ValueTree&) { node ("s07_filterCutoff").setProperty ("value", 300.0, nullptr); }, true, { 6 } },
        { "s01 parameter", [&] (juce::ValueTree&) { node ("s01_oscPitch").setProperty ("value", 61.0, nullptr); }, true, { 0 } },
        { "id without s", [&] (juce::ValueTree&) { node ("x01_filterCutoff").setProperty ("value", 1.0, nullptr); }, true, {} },
        { "sound 13", [&] (juce::ValueTree&) { node ("s13_filterCutoff").setProperty ("value", 1.0, nullptr); }, true, {} },
        { "sound 0", [&] (juce::ValueTree&) { node ("s00_filterCutoff").setProperty ("value", 1.0, nullptr); }, true, {} },
        { "one digit and underscore", [&] (juce::ValueTree&) { node ("s7_filterCutoff").setProperty ("value", 1.0, nullptr); }, true, { 6 } },
        { "sample of voice 11", [&] (juce::ValueTree&) { sampleOf (11).setProperty ("data", 1, nullptr); }, true, { 11 } },
        { "sample of voice 12", [&] (juce::ValueTree&) { sampleOf (12).setProperty ("data", 1, nullptr); }, true, {} },
        { "sample of voice -1", [&] (juce::ValueTree&) { sampleOf (-1).setProperty ("data", 1, nullptr); }, true, {} },
        { "sample added", [&] (juce::ValueTree&) { juce::ValueTree s ("Sample"); s.setProperty ("voiceIndex", 3, nullptr); samples.appendChild (s, nullptr); }, true, {} },
        { "sample removed", [&] (juce::ValueTree&) { samples.removeChild (sampleOf (3), nullptr); }, true, {} },
        { "child of the state added", [] (juce::ValueTree& s) { s.appendChild (juce::ValueTree ("Other"), nullptr); }, true, {} },
        { "child of the state removed", [] (juce::ValueTree& s) { s.removeChild (s.getChildWithName ("Other"), nullptr); }, true, {} },
    };

    // The order of the table matters: "sample removed" takes out the voice 3 sample that the case
    // before it added, and the Other child is added and removed the same way.
    for (const auto& c : cases)
    {
        clearFlags();
        c.change (state);
        EXPECT_EQ (manager->kitDirty.load(), c.kit) << c.what;
        EXPECT_EQ (dirtyPads(), c.pads) << c.what;
        EXPECT_FALSE (manager->sequenceDirty) << c.what;
    }
}

// Shows that changes made under suppression are not stored up: after the switch goes back, only
// the next edit is marked.
TEST_F (LibraryTest, SuppressedEditsMarkNothingUntilRestored)
{
    clearFlags();
    manager->suppressEdits = true;
    setParameterInTree ("s05_oscPitch", 70.0);
    apvts->state.appendChild (juce::ValueTree ("Samples"), nullptr);
    apvts->state.removeChild (apvts->state.getChildWithName ("Samples"), nullptr);
    EXPECT_FALSE (manager->kitDirty);
    EXPECT_TRUE (dirtyPads().empty());

    manager->suppressEdits = false;
    // The value has to differ from the 70.0 set above, since a ValueTree tells its listeners only
    // about real changes. Sound 5 is pad 4.
    setParameterInTree ("s05_oscPitch", 71.0);
    EXPECT_TRUE (manager->kitDirty);
    EXPECT_EQ (dirtyPads(), std::vector<int> { 4 });
}
