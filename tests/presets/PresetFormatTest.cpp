// Preset files: the two formats byte for byte, every text form the reader accepts, the
// classification of read trees, and damaged or hostile files.
#include "tests/presets/PresetTestSupport.h"
#include "presets/LibraryFiles.h"

#include <unistd.h>

using PresetTest::LibraryTest;
using PresetTest::libraryFile;
using PresetTest::paramElement;
using PresetTest::presetFolder;
using PresetTest::writeText;
using Scope = PresetManager::Scope;

namespace
{
// Builds a small parameter tree by hand and checks preset files from both ends: what is written
// from such a tree, and what is read back from text placed in the library. The writing tests
// compare whole files with literal text, so a change in attribute order, indentation or line ends
// fails them. The reading tests put files on disk directly and then call readPreset, scopeOf or
// loadPreset; a damaged file must leave the tree, the marks and the hooks untouched.
// LibraryFiles::parseXml is also called alone, to check its limits on nesting and on sample sizes.
juce::ValueTree smallState()
{
    juce::ValueTree state ("Parameters");
    state.setProperty ("editorWidth", 900, nullptr);
    state.setProperty ("editorHeight", 700, nullptr);
    state.appendChild (paramElement ("s01_oscPitch", 60.0), nullptr);
    state.appendChild (paramElement ("s01_filterCutoff", 2500.5), nullptr);
    state.appendChild (paramElement ("s02_oscPitch", 64.0), nullptr);

    juce::ValueTree samples ("Samples");

    for (const auto& [voice, text] : { std::pair<int, const char*> { 0, "RIFF" }, { 1, "WAVE" } })
    {
        juce::ValueTree sample ("Sample");
        sample.setProperty ("voiceIndex", voice, nullptr);
        sample.setProperty ("data", PresetTest::bytes (text), nullptr);
        samples.appendChild (sample, nullptr);
    }

    state.appendChild (samples, nullptr);

    juce::ValueTree mapping ("MidiMapping");

    // Twelve attributes are too many for one line of the written XML, so this element also covers
    // how the writer wraps and aligns them.
    for (int i = 0; i < 12; ++i)
        mapping.setProperty ("note" + juce::String (i), i, nullptr);

    state.appendChild (mapping, nullptr);

    juce::ValueTree metadata ("SoundMetadata");
    juce::ValueTree sound ("Sound");
    sound.setProperty ("index", 0, nullptr);
    sound.setProperty ("name", "Kick", nullptr);
    sound.setProperty ("muted", false, nullptr);
    sound.setProperty ("soloed", false, nullptr);
    metadata.appendChild (sound, nullptr);
    state.appendChild (metadata, nullptr);

    juce::ValueTree sequencer ("Sequencer");
    sequencer.setProperty ("tempo", 120.0, nullptr);
    state.appendChild (sequencer, nullptr);
    return state;
}

// Expects text with bare line feeds; text that already has carriage returns would get a second
// one.
juce::String crlf (const juce::String& text)
{
    return text.replace ("\n", "\r\n");
}
} // namespace

// The expected text also shows what a kit leaves out: the tree's editor size and its Sequencer are
// missing, and the root carries the type but no name.
TEST_F (LibraryTest, KitFileIsWrittenByteForByte)
{
    ASSERT_TRUE (manager->writeScopedPreset (smallState(), Scope::kit, "Live/Heavy", false));

    const auto expected = crlf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "\n"
                                "<Parameters type=\"scopedKit\">\n"
                                "  <PARAM id=\"s01_oscPitch\" value=\"60.0\"/>\n"
                                "  <PARAM id=\"s01_filterCutoff\" value=\"2500.5\"/>\n"
                                "  <PARAM id=\"s02_oscPitch\" value=\"64.0\"/>\n"
                                "  <Samples>\n"
                                "    <Sample voiceIndex=\"0\" base64:data=\"" + PresetTest::base64 ("RIFF") + "\"/>\n"
                                "    <Sample voiceIndex=\"1\" base64:data=\"" + PresetTest::base64 ("WAVE") + "\"/>\n"
                                "  </Samples>\n"
                                "  <MidiMapping note0=\"0\" note1=\"1\" note2=\"2\" note3=\"3\" note4=\"4\" note5=\"5\" note6=\"6\"\n"
                                "               note7=\"7\" note8=\"8\" note9=\"9\" note10=\"10\" note11=\"11\"/>\n"
                                "  <SoundMetadata>\n"
                                "    <Sound index=\"0\" name=\"Kick\" muted=\"0\" soloed=\"0\"/>\n"
                                "  </SoundMetadata>\n"
                                "</Parameters>\n");

    // Loaded as raw data, so that the carriage returns are compared as they stand on disk.
    juce::MemoryBlock written;
    ASSERT_TRUE (libraryFile ("Kits/Live/Heavy.xml").loadFileAsData (written));
    EXPECT_EQ (written.toString(), expected);
    // The one file in the folder must be the preset itself; a temporary file left over from the
    // write would raise the count.
    EXPECT_EQ (libraryFile ("Kits/Live").findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

// A sound is cut from one pad: index 0 picks the s01_ parameters and drops that prefix, so the
// file fits whichever pad it is loaded on later. The parameter of s02 and the second sample must
// not appear.
TEST_F (LibraryTest, SoundPresetIsWrittenByteForByte)
{
    const auto preset = makeSoundPreset (smallState(), 0, "Kicks/Boom");
    const auto target = libraryFile ("Sounds/Kicks/Boom.xml");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (LibraryFiles::writeXmlAtomically (target, *preset.createXml()));

    const auto expected = crlf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "\n"
                                "<KlavorinSound type=\"sound\" name=\"Kicks/Boom\">\n"
                                "  <PARAM id=\"oscPitch\" value=\"60.0\"/>\n"
                                "  <PARAM id=\"filterCutoff\" value=\"2500.5\"/>\n"
                                "  <Sample voiceIndex=\"0\" base64:data=\"" + PresetTest::base64 ("RIFF") + "\"/>\n"
                                "</KlavorinSound>\n");

    EXPECT_EQ (PresetTest::readText (target), expected);

    // The sample keeps the pad it came from; a pad without parameters or sample gives a bare root.
    EXPECT_EQ ((int) makeSoundPreset (smallState(), 1, "X").getChildWithName ("Sample")["voiceIndex"], 1);
    const auto empty = makeSoundPreset (smallState(), 11, "X");
    EXPECT_EQ (empty.getNumChildren(), 0);
}

// The editor size belongs to setups, and a sequence keeps a single child. In a setup the type
// comes after the two copied properties, an order that the written file depends on.
TEST_F (LibraryTest, ScopedPresetsCarryOnlyTheirKind)
{
    const auto state = smallState();

    const auto kit = manager->makeScopedPreset (state, Scope::kit);
    EXPECT_FALSE (kit.getChildWithName ("Sequencer").isValid());
    EXPECT_FALSE (kit.hasProperty ("editorWidth"));
    EXPECT_EQ (kit.getNumProperties(), 1);
    // 9 is outside the values of Scope used here; such a value falls back to a kit instead of
    // giving an invalid tree.
    EXPECT_EQ (manager->makeScopedPreset (state, static_cast<Scope> (9))["type"].toString(), "scopedKit");

    const auto setup = manager->makeScopedPreset (state, Scope::setup);
    ASSERT_EQ (setup.getNumProperties(), 3);
    EXPECT_EQ (setup.getPropertyName (0).toString(), "editorWidth");
    EXPECT_EQ (setup.getPropertyName (1).toString(), "editorHeight");
    EXPECT_EQ (setup.getPropertyName (2).toString(), "type");
    EXPECT_EQ (setup.getNumChildren(), state.getNumChildren());

    const auto sequence = manager->makeScopedPreset (state, Scope::sequence);
    ASSERT_EQ (sequence.getNumChildren(), 1);
    EXPECT_EQ (sequence.getChild (0).getType().toString(), "Sequencer");
    EXPECT_EQ (sequence["type"].toString(), "sequence");

    // A ValueTree is a handle to shared data, so the child is removed from a real copy; removing
    // it through a plain assignment would change state as well.
    auto withoutSequencer = state.createCopy();
    withoutSequencer.removeChild (withoutSequencer.getChildWithName ("Sequencer"), nullptr);
    EXPECT_FALSE (manager->makeScopedPreset (withoutSequencer, Scope::sequence).isValid());
    EXPECT_FALSE (manager->writeScopedPreset (withoutSequencer, Scope::sequence, "S", false));
    EXPECT_FALSE (libraryFile ("Sequences/S.xml").exists());
}

// Without the overwrite flag an existing file must keep its content; with the flag it is replaced.
// The changed editor width makes the two versions tell themselves apart.
TEST_F (LibraryTest, WriteScopedPresetRespectsOverwriteAndNames)
{
    const auto state = smallState();
    ASSERT_TRUE (manager->writeScopedPreset (state, Scope::setup, "A", false));
    const auto first = PresetTest::readText (libraryFile ("Setups/A.xml"));

    auto changed = state.createCopy();
    changed.setProperty ("editorWidth", 1000, nullptr);
    EXPECT_FALSE (manager->writeScopedPreset (changed, Scope::setup, "A", false));
    EXPECT_EQ (PresetTest::readText (libraryFile ("Setups/A.xml")), first);
    EXPECT_TRUE (manager->writeScopedPreset (changed, Scope::setup, "A", true));
    EXPECT_NE (PresetTest::readText (libraryFile ("Setups/A.xml")), first);

    // Overwriting is allowed in these three calls, so the refusals come from elsewhere: the sound
    // scope, a name that climbs out of its folder, and a name under Factory.
    EXPECT_FALSE (manager->writeScopedPreset (state, Scope::sound, "A", true));
    EXPECT_FALSE (manager->writeScopedPreset (state, Scope::kit, "../A", true));
    EXPECT_FALSE (manager->writeScopedPreset (state, Scope::kit, "Factory/A", true));

    // A folder where the file should go: the write fails and says so.
    ASSERT_TRUE (libraryFile ("Kits/Busy.xml").createDirectory());
    EXPECT_FALSE (manager->writeScopedPreset (state, Scope::kit, "Busy", true));
}

// The forms differ in quotes, line ends, spacing, comments and encoding but describe the same
// preset, so one set of expectations serves them. The pitch is compared as a number because some
// forms say 61 and others 61.0.
TEST_F (LibraryTest, ReaderAcceptsEveryTextForm)
{
    const juce::String body = "<KlavorinSound type=\"sound\" name=\"F\">\n  <PARAM id=\"oscPitch\" value=\"61.0\"/>\n</KlavorinSound>\n";
    const juce::String factoryForm = "<?xml version='1.0' encoding='utf-8'?>\n<KlavorinSound type=\"sound\" name=\"F\">\n"
                                     "  <PARAM id=\"oscPitch\" value=\"61\" />\n</KlavorinSound>\n";
    const juce::String wrapped = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KlavorinSound type=\"sound\"\r\n"
                                 "               name=\"F\">\r\n  <!-- a note -->\r\n  <PARAM id=\"oscPitch\"\r\n"
                                 "         value=\"61\"/>\r\n</KlavorinSound>\r\n";

    const std::vector<std::pair<const char*, juce::MemoryBlock>> forms {
        { "as written", PresetTest::bytes (crlf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n" + body)) },
        { "factory sound form", PresetTest::bytes (factoryForm) },
        { "wrapped with comment", PresetTest::bytes (wrapped) },
        { "no declaration", PresetTest::bytes (body) },
        { "byte-order mark", [&body] { juce::MemoryBlock b; b.append ("\xef\xbb\xbf", 3); b.append (body.toRawUTF8(), body.getNumBytesAsUTF8()); return b; }() },
        { "UTF-16", [&body] { juce::MemoryOutputStream out; out.writeText (body, true, true, nullptr); return out.getMemoryBlock(); }() },
    };

    for (const auto& [what, data] : forms)
    {
        ASSERT_TRUE (libraryFile ("Sounds/Form.xml").replaceWithData (data.getData(), data.getSize())) << what;
        const auto preset = PresetManager::readPreset ("Sounds/Form", false);
        ASSERT_TRUE (preset.isValid()) << what;
        EXPECT_EQ (preset.getType().toString(), "KlavorinSound") << what;
        // The form with a comment must also give one child; a comment counted as a node would make
        // it two.
        ASSERT_EQ (preset.getNumChildren(), 1) << what;
        EXPECT_EQ (preset.getChild (0)["id"].toString(), "oscPitch") << what;
        EXPECT_EQ ((double) preset.getChild (0)["value"], 61.0) << what;

        // With true the reader stops at the root: its attributes are there, but the parameter is
        // not.
        const auto outer = PresetManager::readPreset ("Sounds/Form", true);
        EXPECT_EQ (outer["name"].toString(), "F") << what;
        EXPECT_EQ (outer.getNumChildren(), 0) << what;
    }
}

TEST_F (LibraryTest, ReaderTurnsBinaryAttributesIntoData)
{
    writeText (libraryFile ("Kits/Sampled.xml"),
               PresetTest::kitText ("  <Samples>\n    <Sample voiceIndex=\"3\" base64:data=\"" + PresetTest::base64 ("RIFFdata") + "\"/>\n  </Samples>\n"));
    const auto preset = PresetManager::readPreset ("Kits/Sampled", false);
    // The pointer refers to data held by the preset tree, so preset has to outlive it. It would be
    // null if the attribute had stayed text, hence the check before it is dereferenced.
    const auto* data = preset.getChildWithName ("Samples").getChild (0)["data"].getBinaryData();
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (*data, PresetTest::bytes ("RIFFdata"));
}

// Identifiers may name their folder or leave it out: Live/Heavy is found among the kits and Snap
// among the sounds. Old lies directly in the library folder and is found both by its bare name and
// as Kits/Old.
TEST_F (LibraryTest, ReaderFindsKitsSoundsAndTheOldestLayout)
{
    const auto sound = PresetTest::soundText ("Snap", PresetTest::param ("oscPitch", "50"));
    const auto kit = PresetTest::kitText (PresetTest::param ("s01_oscPitch", "50"));
    writeText (libraryFile ("Kits/Live/Heavy.xml"), kit);
    writeText (libraryFile ("Sounds/Snap.xml"), sound);
    writeText (libraryFile ("Old.xml"), kit);
    writeText (libraryFile ("Sequences/Groove.xml"), "<Parameters type=\"sequence\"><Sequencer/></Parameters>");

    EXPECT_TRUE (PresetManager::readPreset ("Kits/Live/Heavy", false).isValid());
    EXPECT_TRUE (PresetManager::readPreset ("Live/Heavy", false).isValid());
    EXPECT_TRUE (PresetManager::readPreset ("Sounds/Snap", false).isValid());
    EXPECT_TRUE (PresetManager::readPreset ("Snap", false).isValid());
    // Snap exists as a sound, but an identifier that names the Kits folder must not fall through
    // to it.
    EXPECT_FALSE (PresetManager::readPreset ("Kits/Snap", false).isValid());
    EXPECT_TRUE (PresetManager::readPreset ("Kits/Old", false).isValid());
    EXPECT_TRUE (PresetManager::readPreset ("Old", false).isValid());
    EXPECT_TRUE (PresetManager::readPreset ("Sequences/Groove", false).isValid());
    EXPECT_FALSE (PresetManager::readPreset ("Sequences/Missing", false).isValid());
    EXPECT_FALSE (PresetManager::readPreset ("Kits/Factory/Nowhere/Nothing", false).isValid());
    EXPECT_FALSE (PresetManager::readPreset ("", false).isValid());
}

// Good sound files are planted in the library folder and in the two folders above it, so that a
// refused identifier is refused for its path and not because nothing lies at the end of it.
TEST_F (LibraryTest, IdentifiersNeverLeadOutOfTheLibrary)
{
    const auto sound = PresetTest::soundText ("Escape", PresetTest::param ("oscPitch", "50"));
    const auto above = presetFolder().getParentDirectory();
    writeText (above.getChildFile ("x.xml"), sound);
    writeText (above.getParentDirectory().getChildFile ("x.xml"), sound);
    writeText (libraryFile ("x.xml"), sound);
    PresetTest::makeLink (libraryFile ("Sounds/Away"), above);

    // Sounds/../x would still end inside the library and is refused too, as dot segments are not
    // resolved. The backslash form tries the other separator, and Sounds/Away/x has no dots at all
    // but passes through the link made above.
    for (const auto* identifier : { "Sounds/../../x", "Sounds/../x", "Kits/../../x", "../x", "../../x", "Sequences/../../x",
                                    "Setups/../../x", "Sounds/..\\..\\x", "Sounds/Away/x", "Kits/./x", "Sounds//x" })
    {
        EXPECT_FALSE (PresetManager::readPreset (identifier, false).isValid()) << identifier;
        EXPECT_FALSE (manager->loadPreset (identifier, 0)) << identifier;
    }
}

TEST_F (LibraryTest, ScopeOfFollowsRootAndType)
{
    const auto tree = [] (const char* root, const char* type)
    {
        juce::ValueTree t (root);

        if (type != nullptr)
            t.setProperty ("type", type, nullptr);

        return t;
    };

    // The root is asked first, then the type, and what matches neither is a setup. Both
    // comparisons mind upper and lower case: scopedkit and klavorinsound end as setups. An invalid
    // tree has no scope.
    const std::vector<std::tuple<juce::ValueTree, std::optional<Scope>, const char*>> cases {
        { juce::ValueTree(), std::nullopt, "invalid" },
        { tree ("KlavorinSound", nullptr), Scope::sound, "sound root without type" },
        { tree ("KlavorinSound", "sequence"), Scope::sound, "sound root decides first" },
        { tree ("Parameters", "sound"), Scope::sound, "type sound" },
        { tree ("Parameters", "sequence"), Scope::sequence, "sequence" },
        { tree ("Parameters", "scopedKit"), Scope::kit, "kit" },
        { tree ("Parameters", "scopedkit"), Scope::setup, "kit in other case" },
        { tree ("Parameters", "Sequence"), Scope::setup, "sequence in other case" },
        { tree ("Parameters", "setup"), Scope::setup, "setup" },
        { tree ("Parameters", nullptr), Scope::setup, "no type" },
        { tree ("Anything", "scopedKit"), Scope::kit, "other root" },
        { tree ("klavorinsound", nullptr), Scope::setup, "sound root in other case" },
    };

    for (const auto& [preset, expected, what] : cases)
        EXPECT_EQ (PresetManager::scopeOf (preset), expected) << what;

    writeText (libraryFile ("Kits/Text.xml"), "this is not xml");
    EXPECT_FALSE (PresetManager::scopeOf (PresetManager::readPreset ("Kits/Text", false)).has_value());
}

// Loading must either take a preset whole or change nothing. One check after every refused load
// compares the tree, a live parameter, the marks, the current preset, the remembered preset and
// the hook calls with their values from before.
TEST_F (LibraryTest, DamagedOrHostilePresetsLoadNothing)
{
    installHooks();
    setParameterInTree ("s01_oscPitch", 42.0);
    manager->setPadSampleData (0, PresetTest::bytes ("RIFFkeep"));
    // Emptied after the setup, so that a sample seen by the later checks can come from a load
    // alone.
    padSamples.clear();
    clearFlags();
    // The kit starts unmarked while the sequence and pad 3 start marked, so a failed load that
    // sets marks is noticed as well as one that clears them.
    manager->sequenceDirty = true;
    manager->padDirty[3] = true;

    // Gives a document nested as deep as asked. The unclosed variant below cuts it at 600000
    // characters: the root tag takes 29, which leaves 199990 open elements and a stray bracket,
    // with none of the closing tags.
    const auto deep = [] (const char* root, int levels)
    {
        return juce::String (root) + juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
    };
    const auto sampleKit = [] (const juce::String& data)
    {
        return PresetTest::kitText (PresetTest::param ("s01_oscPitch", "1")
                                    + "  <Samples>\n    <Sample voiceIndex=\"0\" base64:data=\"" + data + "\"/>\n  </Samples>\n");
    };
    const auto sampleSound = [] (const juce::String& data)
    {
        return PresetTest::soundText ("Bad", PresetTest::param ("oscPitch", "1") + "  <Sample voiceIndex=\"0\" base64:data=\"" + data + "\"/>\n");
    };

    // Sample data starts with its byte count and a dot. The count must be a plain number that the
    // text can fill: 4000.AAAA promises 4000 bytes, but four characters of six bits hold 3. In the
    // self-closing lookalike the slash and bracket sit inside a quoted attribute, so the elements
    // do stay open.
    std::vector<std::pair<juce::String, juce::String>> files {
        { "Kits/Text", "not xml at all" },
        { "Kits/Empty", "" },
        { "Kits/Truncated", "<?xml version=\"1.0\"?>\n<Parameters type=\"scopedKit\"><PARAM id=\"s01_oscPitch\" val" },
        { "Setups/TruncatedInTheRootTag", "<?xml version=\"1.0\"?>\n<Parameters type=" },
        { "Setups/RootTagNeverClosed", "<Parameters type=\"setup\"" },
        { "Kits/NegativeCount", sampleKit ("-5.zz") },
        { "Kits/HugeCount", sampleKit ("2000000000.AAAA") },
        { "Kits/TooManyDigits", sampleKit ("99999999999.AAAA") },
        { "Kits/CountNotANumber", sampleKit ("1e9.AAAA") },
        { "Kits/CountBeyondText", sampleKit ("4000.AAAA") },
        { "Sounds/NegativeCount", sampleSound ("-1.AAAA") },
        { "Kits/Deep", deep ("<Parameters type=\"scopedKit\">", 100000) + "</Parameters>" },
        { "Kits/DeepUnclosed", deep ("<Parameters type=\"scopedKit\">", 200000).substring (0, 600000) },
        { "Kits/DeepSelfClosingLookalike", "<Parameters type=\"scopedKit\">" + juce::String::repeatedString ("<a t=\"/>\">", 100000) },
        { "Kits/Entities", "<?xml version=\"1.0\"?>\n<!DOCTYPE Parameters [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>\n"
                           "<Parameters type=\"scopedKit\"><PARAM id=\"s01_oscPitch\" value=\"&b;\"/></Parameters>" },
        { "Kits/WrongRoot", "<Something type=\"scopedKit\"><PARAM id=\"s01_oscPitch\" value=\"1\"/></Something>" },
        { "Setups/WrongRoot", "<Something type=\"setup\"><PARAM id=\"s01_oscPitch\" value=\"1\"/></Something>" },
        { "Sequences/NoSequencer", "<Parameters type=\"sequence\"/>" },
        { "Sequences/WrongRoot", "<Other type=\"sequence\"><Sequencer/></Other>" },
    };

    for (const auto& [identifier, text] : files)
        writeText (libraryFile (identifier + ".xml"), text);

    // The bytes include a zero, at which a string would end, so they are written as raw data and
    // not through writeText.
    const char garbage[] = { 1, 2, (char) 0xff, (char) 0xfe, '<', 0, (char) 0x80 };
    ASSERT_TRUE (libraryFile ("Kits/Binary.xml").replaceWithData (garbage, sizeof (garbage)));
    // Added after the loop that writes the files, which would otherwise replace the bytes with
    // this empty text. From here the entry just supplies the identifier.
    files.push_back ({ "Kits/Binary", {} });

    // A file far larger than any preset is refused before it is read.
    const auto huge = libraryFile ("Kits/Huge.xml");
    writeText (huge, PresetTest::kitText (PresetTest::param ("s01_oscPitch", "1")));
    // truncate also lengthens files: this one grows to one byte past the limit while its start
    // remains a complete kit, so its size is what is put to the test.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), LibraryFiles::maxPresetFileBytes + 1), 0);

    const auto stateBefore = apvts->state.toXmlString();

    const auto expectNothingChanged = [&] (const juce::String& what)
    {
        EXPECT_EQ (apvts->state.toXmlString(), stateBefore) << what;
        EXPECT_EQ (parameterValue ("s01_oscPitch"), 42.0f) << what;
        EXPECT_FALSE (manager->kitDirty) << what;
        EXPECT_TRUE (manager->sequenceDirty) << what;
        EXPECT_EQ (dirtyPads(), std::vector<int> { 3 }) << what;
        EXPECT_EQ (currentPath(), "Default") << what;
        EXPECT_FALSE (libraryFile (".last-preset").exists()) << what;
        EXPECT_TRUE (calls.isEmpty()) << what;
        EXPECT_TRUE (padSamples.empty()) << what;
        EXPECT_FALSE (manager->suppressEdits) << what;
    };

    for (const auto& [identifier, text] : files)
    {
        // Pad 0 is valid, so a damaged sound is refused for its content and not for its pad.
        EXPECT_FALSE (manager->loadPreset (identifier, 0)) << identifier;
        expectNothingChanged (identifier);

        // Classifying reads only the outer element; it must survive the same files.
        static_cast<void> (manager->getPresetScope (identifier));
        static_cast<void> (PresetManager::readPreset (identifier, true));
    }

    for (const auto* identifier : { "Kits/Huge", "Kits/Missing", "Kits/Factory/Originals/Nothing", "Sounds/NegativeCount" })
    {
        EXPECT_FALSE (manager->loadPreset (identifier, 0)) << identifier;
        expectNothingChanged (identifier);
    }

    // A sound preset needs a pad 0 to 11, and a sequence needs its hook.
    writeText (libraryFile ("Sounds/Good.xml"), PresetTest::soundText ("Good", PresetTest::param ("oscPitch", "1")));
    writeText (libraryFile ("Sequences/Good.xml"), "<Parameters type=\"sequence\"><Sequencer/></Parameters>");

    for (const auto pad : { -1, 12, 1000 })
    {
        EXPECT_FALSE (manager->loadPreset ("Sounds/Good", pad)) << pad;
        expectNothingChanged ("pad " + juce::String (pad));
    }

    // The file is the good sequence written above; with the hook gone there is nobody to hand the
    // Sequencer to, and the load must fail without leaving a trace.
    manager->onApplySequencer = nullptr;
    EXPECT_FALSE (manager->loadPreset ("Sequences/Good", -1));
    expectNothingChanged ("sequence without its hook");
}

// Tags inside CDATA and comments are text and must not count as nesting, or the first document
// would look unbalanced. Sixty levels pass and seventy are refused, so the limit lies between
// them.
TEST (LibraryFiles, ParserRefusesWhatWouldOverwhelmIt)
{
    EXPECT_NE (LibraryFiles::parseXml ("<a><b/><c x=\"1\">text<![CDATA[<d><d><d>]]></c><!-- <e><e> --></a>", false), nullptr);
    EXPECT_NE (LibraryFiles::parseXml (juce::String::repeatedString ("<a>", 60) + juce::String::repeatedString ("</a>", 60), false), nullptr);
    EXPECT_EQ (LibraryFiles::parseXml (juce::String::repeatedString ("<a>", 70) + juce::String::repeatedString ("</a>", 70), false), nullptr);

    // Only the outer element is read, so a deep body does not matter then.
    const auto deepBody = "<Parameters type=\"setup\">" + juce::String::repeatedString ("<a>", 1000);
    // The same 1000 open elements would be refused by a full read; with true the parser answers
    // from the root tag alone.
    const auto outer = LibraryFiles::parseXml (deepBody, true);
    ASSERT_NE (outer, nullptr);
    EXPECT_EQ (outer->getStringAttribute ("type"), "setup");

    // A valid sample and an empty one of 0 bytes are accepted. A negative count is refused even on
    // an inner element, and so is 12.AB, because two characters hold 12 bits and not 12 bytes.
    EXPECT_NE (LibraryFiles::parseXml ("<a base64:data=\"" + PresetTest::base64 ("RIFF") + "\"/>", false), nullptr);
    EXPECT_NE (LibraryFiles::parseXml ("<a base64:data=\"0.\"/>", false), nullptr);
    EXPECT_EQ (LibraryFiles::parseXml ("<a><b base64:data=\"-5.zz\"/></a>", false), nullptr);
    EXPECT_EQ (LibraryFiles::parseXml ("<a base64:data=\"12.AB\"/>", false), nullptr);
}

TEST_F (LibraryTest, OuterElementOfALargeFileIsReadFromItsStart)
{
    // Multi-byte characters all the way, so the cut falls inside one whatever the exact length.
    juce::String body;

    // The loop counts UTF-8 bytes, not characters, since the limit is in bytes and the note takes
    // more bytes than characters. Three times the limit guarantees that the file does not fit into
    // the part read for the outer element.
    for (int i = 0; body.getNumBytesAsUTF8() < 3 * (size_t) LibraryFiles::outerElementBytes; ++i)
        body << "  <PARAM id=\"p" << i << "\" value=\"1\" note=\"\xc3\xa4\xc3\xa9\xe2\x82\xac\"/>\n";

    writeText (libraryFile ("Sounds/Large.xml"), PresetTest::soundText (juce::String::fromUTF8 ("Gro\xc3\x9f"), body));

    const auto outer = PresetManager::readPreset ("Sounds/Large", true);
    EXPECT_EQ (outer["name"].toString(), juce::String::fromUTF8 ("Gro\xc3\x9f"));
    EXPECT_EQ (manager->getPresetScope ("Sounds/Large"), Scope::sound);
    // The full read must not be cut at the same point: it has to deliver the parameters from the
    // whole file.
    EXPECT_GT (PresetManager::readPreset ("Sounds/Large", false).getNumChildren(), 1000);
}
