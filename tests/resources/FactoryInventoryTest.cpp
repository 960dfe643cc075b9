/*
 * Checks the presets and the skin compiled into the binary against a fixed inventory, reading them
 * through the BinaryData lookup. presets() parses the XML resources once per process, and the
 * inventory tests work on that shared, unchanging list, picked out by kind through ofKind or by
 * file name through find. Parameter values are held against the host's own table, so a preset can
 * neither name an unknown parameter nor leave its range, apart from two older ids in sound
 * presets. The resource tests at the end go back to the raw BinaryData tables for names, hashes,
 * order and failed lookups, and read the skin as JSON.
 */
#include <JuceHeader.h>

#include "resources/BinaryData.h"
#include "tools/factory/HostParameterTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
enum class Kind { sound, kit, sequence, setup };

// One parsed preset. The fields are filled in presets() and not changed afterwards, so a pointer
// to an entry stays good for the whole run.
struct Resource
{
    // For the file "Originals__Rezade.xml" these hold "Originals__Rezade_xml", the file name
    // itself, "Originals", "Rezade" and the XML as text. The text is kept beside the tree because
    // parsing loses the quote style and line ends that some tests look at.
    juce::String resourceName, fileName, category, name, text;
    juce::ValueTree tree;
    Kind kind = Kind::setup;
};

// The kind as the library decides it: root element first, then "type".
Kind kindOf (const juce::ValueTree& tree)
{
    // The root element settles it alone: a KlavorinSound is a sound whatever its type says.
    if (tree.hasType ("KlavorinSound") || tree["type"].toString() == "sound")
        return Kind::sound;
    if (tree["type"].toString() == "sequence")
        return Kind::sequence;
    if (tree["type"].toString() == "scopedKit")
        return Kind::kit;
    // The fallback for any other type, and for an invalid tree too, whose properties read as
    // empty. Tests that rely on a setup being one must therefore check validity and type
    // themselves.
    return Kind::setup;
}

// The static local is built on the first call and returned by reference after that. Entries keep
// the order of the BinaryData list, and the pointers from ofKind and find point into this vector,
// so it must never grow or be reordered once it is returned.
const std::vector<Resource>& presets()
{
    static const std::vector<Resource> list = []
    {
        std::vector<Resource> result;
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const juce::String fileName (BinaryData::originalFilenames[i]);
            // Leaves out the skin, which is JSON, so this list is one shorter than the BinaryData
            // list.
            if (! fileName.endsWith (".xml"))
                continue;
            int size = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            Resource r;
            r.resourceName = BinaryData::namedResourceList[i];
            r.fileName = fileName;
            // Cuts at the first double underscore only: "Claps__Clap - 8-Bit.xml" gives the
            // category "Claps" and the name "Clap - 8-Bit", once the four characters of ".xml" are
            // dropped.
            r.category = fileName.upToFirstOccurrenceOf ("__", false, false);
            r.name = fileName.fromFirstOccurrenceOf ("__", false, false).dropLastCharacters (4);
            r.text = juce::String::fromUTF8 (data, size);
            // Text that does not parse leaves the tree invalid but the entry in the list, so that
            // the first test can name the file instead of the count merely coming out short.
            if (auto xml = juce::XmlDocument::parse (r.text))
                r.tree = juce::ValueTree::fromXml (*xml);
            r.kind = kindOf (r.tree);
            result.push_back (std::move (r));
        }
        return result;
    }();
    return list;
}

std::vector<const Resource*> ofKind (Kind kind)
{
    std::vector<const Resource*> list;
    for (const auto& r : presets())
        if (r.kind == kind)
            list.push_back (&r);
    return list;
}

// Takes the whole file name with category and extension, matched by letter case. Gives null when
// there is none, so callers assert on the result or rely on an earlier assertion.
const Resource* find (const juce::String& fileName)
{
    for (const auto& r : presets())
        if (r.fileName == fileName)
            return &r;
    return nullptr;
}

// Takes an id without its pad prefix, such as "oscPitch". A negative index from the table means
// the id is unknown and becomes null here.
const FactoryContent::HostParameter* parameterFor (const juce::String& baseId)
{
    const auto index = FactoryContent::hostParameterIndex (baseId.toStdString());
    return index < 0 ? nullptr : &FactoryContent::hostParameters()[(size_t) index];
}

// Every one of the 1,308 parameters once, each value inside the host range.
void expectCompleteParameterSet (const Resource& r)
{
    // Insertion fails on a repeated id, so the size at the end counts distinct parameters. A
    // failed ASSERT leaves only this function, and the calling test goes on with its other checks.
    std::set<juce::String> seen;
    for (const auto& child : r.tree)
    {
        if (! child.hasType ("PARAM"))
            continue;
        const auto id = child["id"].toString();
        ASSERT_TRUE (seen.insert (id).second) << r.fileName << ": " << id << " twice";
        // Fixes the shape that the cuts below depend on: in "s01_masterVol" the characters 1 and 2
        // are the pad, character 3 is the underscore and the base id starts at 4. The length check
        // makes sure that the base id is not empty.
        ASSERT_TRUE (id.length() > 4 && id.startsWithChar ('s') && id[3] == '_') << r.fileName << ": " << id;
        const auto pad = id.substring (1, 3).getIntValue();
        EXPECT_TRUE (pad >= 1 && pad <= 12) << r.fileName << ": " << id;
        const auto* p = parameterFor (id.substring (4));
        ASSERT_NE (p, nullptr) << r.fileName << ": " << id;
        const auto value = (double) child["value"];
        EXPECT_TRUE (value >= p->minimum && value <= p->maximum) << r.fileName << ": " << id << " = " << value;
    }
    // 1308 over 12 pads is 109 parameters a pad. With repeats and unknown ids already ruled out, a
    // shortfall means that some pad lacks a parameter.
    EXPECT_EQ (seen.size(), 1308u) << r.fileName;
}

// Pads count from 0 here but from 1 in the ids, so pad 4 with "oscPitch" looks for "s05_oscPitch".
double padValue (const juce::ValueTree& tree, int pad, const juce::String& baseId)
{
    const auto id = "s" + juce::String (pad + 1).paddedLeft ('0', 2) + "_" + baseId;
    for (const auto& child : tree)
        if (child.hasType ("PARAM") && child["id"].toString() == id)
            return child["value"];
    // NaN makes every ordered comparison false, so a pitch check on an absent parameter fails
    // instead of passing on an invented number.
    return std::numeric_limits<double>::quiet_NaN();
}

// The metadata index counts from 0 like the pad argument, with no shift as in padValue. A tree
// without metadata, or without that pad, gives an empty name, which matches neither "hat" nor
// "Tom".
juce::String padName (const juce::ValueTree& tree, int pad)
{
    for (const auto& sound : tree.getChildWithName ("SoundMetadata"))
        if ((int) sound["index"] == pad)
            return sound["name"];
    return {};
}

} // namespace

TEST (FactoryInventory, KindsAndCategoriesHaveTheirCounts)
{
    // The kits add up to 50, the sounds to 619, and with 8 sequences and 3 setups that makes the
    // 680 presets expected below. Categories come from the file names as spelt, so "Hi-Hats" and
    // "Hihats" are counted apart.
    const std::map<Kind, std::map<juce::String, int>> expected {
        { Kind::kit, { { "Acoustic", 5 }, { "Electronic", 26 }, { "Found Sound", 1 }, { "Machines", 11 }, { "Originals", 4 }, { "Percussion", 3 } } },
        { Kind::sound, { { "Claps", 32 }, { "Congas", 15 }, { "Cymbals", 74 }, { "Hi-Hats", 100 }, { "Hihats", 3 }, { "Kicks", 73 }, { "Misc", 41 },
                         { "Percussion", 68 }, { "Rims", 30 }, { "Rimshots", 3 }, { "Snares", 73 }, { "Timpani", 12 }, { "Toms", 95 } } },
        { Kind::sequence, { { "Sequences", 8 } } },
        { Kind::setup, { { "Setups", 3 } } },
    };

    // The 680 presets and the skin. This is asserted first because wrong totals make the counts by
    // category pointless.
    ASSERT_EQ (BinaryData::namedResourceListSize, 681);
    EXPECT_EQ (presets().size(), 680u);

    std::map<Kind, std::map<juce::String, int>> counted;
    for (const auto& r : presets())
    {
        // Has to come before the counting: an unparsed preset would pass for a setup.
        ASSERT_TRUE (r.tree.isValid()) << r.fileName << " does not parse";
        ++counted[r.kind][r.category];
    }
    // Compares the nested maps whole, so an extra category fails just as a wrong count does.
    EXPECT_EQ (counted, expected);
}

TEST (FactoryInventory, EveryListedKitSequenceAndSetupIsPresent)
{
    // The names here are as many as the counts in the test above, category by category. The two
    // tests together pin the exact set: a renamed kit keeps the count right and fails here.
    const std::map<juce::String, juce::StringArray> kits {
        { "Acoustic", { "Blacktop", "Doublekick", "Garage", "Jazz Room", "Tin Roof" } },
        { "Electronic", { "8-Bit", "Broken Beat", "Clip", "Drum and Bass Jump Up", "Drum and Bass Roller", "Dubstep Deep", "Dubstep Impact", "EBM",
                          "Electro", "FM Glass", "Hardstyle", "Hip-Hop", "House", "Industrial", "Jungle Break Room", "Jungle Rave Tape", "Minimal",
                          "Overdrive", "Patch", "Psytrance Dark Prog", "Retro House", "Sub", "Techno", "Trance Oldschool", "Warehouse Techno", "Zoo" } },
        { "Found Sound", { "Junk" } },
        { "Machines", { "Airlock", "EPROM", "Matrix", "Piston", "Pocket", "Raster", "KV-BOB", "KV-GOG", "KV-SOS", "KV-TOT", "Strike" } },
        { "Originals", { "Electro Boogie", "Groovy Rider", "Rezade", "Trap" } },
        { "Percussion", { "Congas", "Timpani", "Tom Rack" } },
    };
    for (const auto& [category, names] : kits)
        for (const auto& name : names)
        {
            const auto* r = find (category + "__" + name + ".xml");
            ASSERT_NE (r, nullptr) << category << "/" << name;
            EXPECT_EQ (r->kind, Kind::kit) << r->fileName;
        }

    for (const auto& name : { "80's Theme", "Electro Boogie", "Full Swing", "Groovy Rider", "Is it Hardstyle", "Jump Up", "Ride Straight", "Sloppy Groove" })
    {
        const auto* r = find (juce::String ("Sequences__") + name + ".xml");
        ASSERT_NE (r, nullptr) << name;
        EXPECT_EQ (r->kind, Kind::sequence) << name;
    }
    for (const auto& name : { "80's Rider", "Blacktop Sloppy Groove", "Electro Groove" })
    {
        const auto* r = find (juce::String ("Setups__") + name + ".xml");
        ASSERT_NE (r, nullptr) << name;
        EXPECT_EQ (r->kind, Kind::setup) << name;
    }

    int size = 0;
    // Reaches one kit by its resource name and again by its file name; both ways must give the
    // same text. The find below needs no null check, since the loop over the kits has already
    // asserted that this one is there.
    const auto* rezade = BinaryData::getNamedResource ("Originals__Rezade_xml", size);
    ASSERT_NE (rezade, nullptr);
    EXPECT_EQ (find ("Originals__Rezade.xml")->text, juce::String::fromUTF8 (rezade, size));
}

TEST (FactoryInventory, KitsCarryTwelveNamedSoundsWithEveryParameterInRange)
{
    int kitsWithSamples = 0;
    for (const auto* r : ofKind (Kind::kit))
    {
        SCOPED_TRACE (r->fileName.toStdString());
        EXPECT_TRUE (r->tree.hasType ("Parameters"));
        // The kind was read from the type property, so a single property means that the root holds
        // the type and nothing else, no editor size for instance.
        EXPECT_EQ (r->tree.getNumProperties(), 1);
        EXPECT_FALSE (r->tree.getChildWithName ("Sequencer").isValid());
        expectCompleteParameterSet (*r);

        const auto metadata = r->tree.getChildWithName ("SoundMetadata");
        // Asserted, because the loop below fetches the children by position.
        ASSERT_EQ (metadata.getNumChildren(), 12);
        std::set<juce::String> names;
        for (int i = 0; i < 12; ++i)
        {
            // Position and index must agree, and the names must differ from one another within the
            // kit.
            EXPECT_EQ ((int) metadata.getChild (i)["index"], i);
            EXPECT_TRUE (names.insert (metadata.getChild (i)["name"].toString()).second);
            EXPECT_TRUE (metadata.getChild (i)["name"].toString().isNotEmpty());
        }
        // Each kit keeps the plain mapping, where note0 holds 0 and note11 holds 11.
        const auto mapping = r->tree.getChildWithName ("MidiMapping");
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ ((int) mapping["note" + juce::String (i)], i);

        if (const auto samples = r->tree.getChildWithName ("Samples"); samples.isValid())
        {
            ++kitsWithSamples;
            for (const auto& sample : samples)
            {
                // voiceIndex counts from 0, so a sample with voiceIndex 3 belongs to the
                // parameters that start with "s04_".
                const auto pad = (int) sample["voiceIndex"];
                EXPECT_EQ ((int) padValue (r->tree, pad, "oscWaveform"), 5) << "pad " << pad << " plays its sample";
                // ValueTree::fromXml turns an attribute that starts with "base64:" into a binary
                // block. A value that stayed a string would give null here.
                EXPECT_NE (sample["data"].getBinaryData(), nullptr);
            }
        }
    }
    EXPECT_EQ (kitsWithSamples, 1);
}

TEST (FactoryInventory, DrumKitsChokeTheirHatsAndTuneTheirTomsUpwards)
{
    for (const auto* r : ofKind (Kind::kit))
    {
        SCOPED_TRACE (r->fileName.toStdString());
        // Pads 6, 8 and 10 are the hats; where the kit has hats there, one choke group holds them.
        std::set<int> groups;
        // Only pads whose name contains "hat" add their group, since a percussion kit may hold
        // something else on them. Groups 1, 1 and 1 collapse to a set of one and pass; 1, 1 and 2
        // leave two and fail. A kit without hats leaves the set empty and is not checked.
        for (int pad : { 6, 8, 10 })
            if (padName (r->tree, pad).containsIgnoreCase ("hat"))
                groups.insert ((int) padValue (r->tree, pad, "chokeGroup"));
        if (! groups.empty())
        {
            EXPECT_EQ (groups.size(), 1u);
            // One shared value is not enough, because hats that all hold 0 would also make a set
            // of one.
            EXPECT_NE (*groups.begin(), 0);
        }

        // Pads 5, 7 and 9 are the toms: whichever of them hold toms rise in pitch.
        double previous = -1;
        // Pads that hold no tom are skipped without touching previous, so toms on 5 and 9 alone
        // are compared with each other. The start value of -1 lets a first tom at pitch 0 pass.
        for (int pad : { 5, 7, 9 })
        {
            if (! padName (r->tree, pad).contains ("Tom"))
                continue;
            const auto pitch = padValue (r->tree, pad, "oscPitch");
            EXPECT_GT (pitch, previous) << padName (r->tree, pad);
            previous = pitch;
        }
    }

    // The tuned percussion kits rise pad by pad.
    for (const auto* fileName : { "Percussion__Timpani.xml", "Percussion__Tom Rack.xml" })
    {
        // Every pad is compared with the one before it, eleven comparisons a kit, and equal
        // pitches fail.
        const auto* r = find (fileName);
        ASSERT_NE (r, nullptr);
        for (int pad = 1; pad < 12; ++pad)
            EXPECT_GT (padValue (r->tree, pad, "oscPitch"), padValue (r->tree, pad - 1, "oscPitch")) << fileName << " pad " << pad;
    }
    // Timpani A2 is the A below middle C's octave: MIDI note 45.
    EXPECT_NEAR (padValue (find ("Percussion__Timpani.xml")->tree, 4, "oscPitch"), 45.0, 1e-9);
    EXPECT_EQ (padName (find ("Percussion__Timpani.xml")->tree, 4), "Timpani A2");
}

TEST (FactoryInventory, SoundPresetsAreNamedAfterTheirKitsAndKeepToTheirRanges)
{
    // Collected first, because each sound must end in the name of a kit that exists.
    std::set<juce::String> kitNames;
    for (const auto* kit : ofKind (Kind::kit))
        kitNames.insert (kit->name);

    int withSample = 0, secondForm = 0;
    for (const auto* r : ofKind (Kind::sound))
    {
        SCOPED_TRACE (r->fileName.toStdString());
        EXPECT_TRUE (r->tree.hasType ("KlavorinSound"));
        EXPECT_EQ (r->tree["type"].toString(), "sound");
        EXPECT_EQ (r->tree["name"].toString(), r->name);
        // Takes what follows the last " - " with its blanks, so "Clap - 8-Bit" gives "8-Bit": the
        // hyphen inside the kit's name has no blanks round it and does not split it.
        EXPECT_EQ (kitNames.count (r->name.fromLastOccurrenceOf (" - ", false, false)), 1u) << "named after a kit";

        int params = 0;
        for (const auto& child : r->tree)
        {
            if (child.hasType ("PARAM"))
            {
                // Counts the older ids skipped below as well, which matters for the upper limit
                // after the loop.
                ++params;
                const auto id = child["id"].toString();
                if (id == "metalBalance" || id == "metalShifterHighQuality")
                    continue; // older ids that no parameter has
                // Ids in a sound preset carry no pad prefix, so they go to the table as they are.
                const auto* p = parameterFor (id);
                ASSERT_NE (p, nullptr) << id;
                const auto value = (double) child["value"];
                EXPECT_TRUE (value >= p->minimum && value <= p->maximum) << id << " = " << value;
            }
            else if (child.hasType ("Sample"))
            {
                ++withSample;
                const auto* data = child["data"].getBinaryData();
                ASSERT_NE (data, nullptr);
                juce::WavAudioFormat wav;
                // The stream reads the block in place without copying it, so the tree must outlive
                // the reader, as it does here. The reader owns the stream once it is created; the
                // last argument has the stream deleted if the data does not open as WAV.
                std::unique_ptr<juce::AudioFormatReader> reader (
                    wav.createReaderFor (new juce::MemoryInputStream (*data, false), true));
                ASSERT_NE (reader, nullptr) << "the sample is a WAV file";
                EXPECT_EQ (reader->numChannels, 1u);
                EXPECT_EQ (reader->bitsPerSample, 16u);
                EXPECT_GT (reader->lengthInSamples, 1000);
            }
        }
        EXPECT_GE (params, 10);
        // A sound may leave parameters out, but can hold no more than the 109 of one pad and the
        // two older ids.
        EXPECT_LE (params, 111);
        // The files come in two written forms, told apart by the XML declaration. This one has
        // single quotes, plain line feeds and a blank before the closing slash; the other has
        // double quotes and a carriage return with its line feed. The text is compared because the
        // parsed trees would look the same.
        if (r->text.startsWith ("<?xml version='1.0' encoding='utf-8'?>"))
        {
            ++secondForm;
            EXPECT_FALSE (r->text.containsChar ('\r'));
            EXPECT_TRUE (r->text.contains (" />"));
        }
        else
        {
            EXPECT_TRUE (r->text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        }
    }
    EXPECT_EQ (withSample, 43);
    // The other 139 of the 619 sounds are in the form with carriage returns.
    EXPECT_EQ (secondForm, 480);
}

TEST (FactoryInventory, SequencesAndSetupsHoldSequencerPatterns)
{
    int withLanes = 0, secondForm = 0;
    for (const auto* r : ofKind (Kind::sequence))
    {
        SCOPED_TRACE (r->fileName.toStdString());
        EXPECT_EQ (r->tree.getNumChildren(), 1);
        const auto sequencer = r->tree.getChildWithName ("Sequencer");
        ASSERT_TRUE (sequencer.isValid());
        int patterns = 0, hits = 0;
        for (const auto& child : sequencer)
        {
            // Lanes sit beside the patterns under the same parent, so they are passed over before
            // the pattern index is compared and counted.
            if (child.hasType ("AutomationLane"))
                continue;
            EXPECT_EQ ((int) child["index"], patterns++);
            ASSERT_EQ (child.getNumChildren(), 12);
            for (const auto& row : child)
            {
                EXPECT_EQ (row["steps"].toString().length(), 48);
                // Each step is one character and "0" is a step without a hit, so "1001" would add
                // 2. The sum runs over all rows and patterns of the sequence.
                hits += row["steps"].toString().removeCharacters ("0").length();
                // fromTokens also returns the empty token after a trailing comma, so 48 velocities
                // that are each followed by a comma give 49.
                EXPECT_EQ (juce::StringArray::fromTokens (row["velocities"].toString(), ",", {}).size(), 49);
            }
        }
        EXPECT_EQ (patterns, 4);
        EXPECT_GT (hits, 40);
        const auto bpm = (double) sequencer["bpm"];
        EXPECT_TRUE (bpm >= 40 && bpm <= 240);
        // Counts sequences that have at least one lane, not the lanes themselves.
        if (sequencer.getChildWithName ("AutomationLane").isValid())
            ++withLanes;
        if (r->text.startsWith ("<?xml version='1.0' encoding='utf-8'?>"))
            ++secondForm;
    }
    EXPECT_EQ (withLanes, 5);
    EXPECT_EQ (secondForm, 1);

    for (const auto* r : ofKind (Kind::setup))
    {
        SCOPED_TRACE (r->fileName.toStdString());
        // The order of the root's attributes is part of the check: width first, then height.
        EXPECT_EQ (r->tree.getPropertyName (0).toString(), "editorWidth");
        EXPECT_EQ (r->tree.getPropertyName (1).toString(), "editorHeight");
        // Not implied by the kind, since kindOf also calls a tree of unknown type a setup.
        EXPECT_EQ (r->tree["type"].toString(), "setup");
        expectCompleteParameterSet (*r);
        EXPECT_TRUE (r->tree.getChildWithName ("SoundMetadata").isValid());
        EXPECT_TRUE (r->tree.getChildWithName ("MidiMapping").isValid());
        EXPECT_TRUE (r->tree.getChildWithName ("Sequencer").isValid());
    }
}

TEST (FactoryResources, NamesFollowTheFileNamesAndHashApart)
{
    // The naming rule, applied independently of the build step.
    juce::StringArray names;
    // Holds the hash of every name so far, to show that no two resources share one.
    std::set<juce::uint32> hashes;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        juce::String name;
        for (auto c : fileName)
        {
            // Blanks and dots become underscores, ASCII letters, digits and underscores stay, and
            // the rest is dropped. "Claps__Clap - 8-Bit.xml" thus becomes "Claps__Clap__8Bit_xml".
            // The limit of 128 is needed because isLetterOrDigit also accepts letters beyond
            // ASCII.
            if (c == ' ' || c == '.')
                name << '_';
            else if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
                name << juce::String::charToString (c);
            else if (c == '_')
                name << '_';
        }
        // A C++ identifier cannot begin with a digit.
        if (juce::CharacterFunctions::isDigit (name[0]))
            name = "_" + name;
        // Dropped characters can make two file names alike, and the later one then gets a "2". A
        // third would get the same "2" again and fail on the hash below, so this rule serves pairs
        // only.
        if (names.contains (name))
            name << "2";
        EXPECT_EQ (name, juce::String (BinaryData::namedResourceList[i])) << fileName;
        names.add (name);

        juce::uint32 hash = 0;
        // Unsigned arithmetic wraps at 32 bits, which is well defined, and the cast through int8
        // gives the same hash whether char is signed or not.
        for (const char* p = BinaryData::namedResourceList[i]; *p != 0; ++p)
            hash = 31u * hash + (juce::uint32) (juce::int8) *p;
        EXPECT_TRUE (hashes.insert (hash).second) << name << " shares its hash";

        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (BinaryData::namedResourceList[i], size), nullptr);
        EXPECT_GT (size, 0);
    }

    // Presets sorted by file name in byte order, the skin last.
    for (int i = 1; i < 680; ++i)
        EXPECT_LT (strcmp (BinaryData::originalFilenames[i - 1], BinaryData::originalFilenames[i]), 0);
    // By its bytes the skin would fall between the Kicks and the Machines, so the loop above stops
    // before index 680 and the skin is checked on its own.
    EXPECT_STREQ (BinaryData::originalFilenames[680], "KlavorinSkin.json");
    EXPECT_STREQ (BinaryData::namedResourceList[680], "KlavorinSkin_json");
}

TEST (FactoryResources, LookupEdgeCases)
{
    // The wrapper gives the list one element type; string literals and a bare nullptr side by side
    // would not deduce.
    struct Case { const char* name; };
    for (const auto& c : { Case { "Originals__Rezade" }, Case { "" }, Case { nullptr }, Case { "originals__rezade_xml" } })
    {
        // Starts at a value other than 0, so that the check below proves the failed lookup wrote
        // the size. The names tried include one without its "_xml" ending and one in the wrong
        // letter case.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), nullptr) << (c.name != nullptr ? c.name : "null");
        EXPECT_EQ (size, 0);
    }

    // "A#2" and "A2" give the same resource name once the "#" is dropped. In byte order "#" comes
    // before "2", so the A#2 file takes the plain name and the A2 file the one with the "2".
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("Timpani__Timpani_A2__Timpani_xml2"), "Timpani__Timpani A2 - Timpani.xml");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("Timpani__Timpani_A2__Timpani_xml"), "Timpani__Timpani A#2 - Timpani.xml");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("Claps__Clap__8Bit_xml"), "Claps__Clap - 8-Bit.xml");
    // The lookup takes resource names only, so a file name finds nothing even though the file
    // exists.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Claps__Clap - 8-Bit.xml"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
}

TEST (FactoryResources, SkinHoldsItsFixedContent)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("KlavorinSkin_json", size);
    ASSERT_NE (data, nullptr);
    const auto skin = juce::JSON::parse (juce::String::fromUTF8 (data, size));
    ASSERT_TRUE (skin.isObject());
    EXPECT_EQ ((int) skin["version"], 5);
    EXPECT_EQ ((int) skin["grid"], 8);
    EXPECT_EQ (skin["theme"].toString(), "Slate Contrast");
    EXPECT_EQ ((int) skin["canvasWidth"], 1368);
    EXPECT_EQ ((int) skin["canvasHeight"], 1160);

    // An x of -1 marks a panel whose entry has a size but no position of its own.
    struct Panel { const char* key; int x, y, width, height; };
    const Panel panels[] {
        { "automation", 896, 704, 432, 296 }, { "clapper", -1, -1, 128, 104 }, { "dispersion", 208, 272, 952, 96 }, { "dist", -1, -1, 72, 88 },
        { "eq", -1, -1, 72, 280 }, { "filter", -1, -1, 304, 104 }, { "finish", 1168, 40, 168, 392 }, { "lock inspector", 896, 576, 432, 128 },
        { "new lock mode", 904, 936, 128, 28 }, { "noise envelope", -1, -1, 488, 104 }, { "osc", -1, -1, 440, 96 }, { "output", -1, -1, 72, 376 },
        { "pads", 16, 1000, 1320, 88 }, { "pitch envelope", -1, -1, 488, 96 }, { "resonator 1", -1, -1, 352, 168 }, { "resonator 2", -1, -1, 352, 168 },
        { "resonator 3", -1, -1, 352, 168 }, { "resonators", 16, 376, 1144, 192 }, { "scope", -1, -1, 168, 128 }, { "sequencer", 16, 616, 872, 424 },
        { "sequencer bpm", 232, 584, 200, 50 }, { "sequencer grid", 16, 664, 872, 336 }, { "sequencer mode", 432, 584, 144, 50 },
        { "sequencer patterns", 16, 616, 336, 50 }, { "sequencer playback", 16, 584, 214, 50 }, { "sequencer shortcuts", 440, 608, 64, 48 },
        { "sequencer song", 352, 616, 392, 50 }, { "sequencer transport", 16, 616, 872, 110 }, { "synthesis", 208, 40, 952, 224 },
        { "velocity", 16, 40, 184, 328 }, { "waveform", -1, -1, 72, 80 },
    };
    const auto sections = skin["sections"];
    for (const auto& p : panels)
    {
        SCOPED_TRACE (p.key);
        const auto entry = sections[p.key];
        ASSERT_TRUE (entry.isObject());
        // Checked both ways: a panel listed without a position must not have gained one either.
        EXPECT_EQ (entry.hasProperty ("x"), p.x >= 0);
        if (p.x >= 0)
        {
            EXPECT_EQ ((int) entry["x"], p.x);
            EXPECT_EQ ((int) entry["y"], p.y);
        }
        EXPECT_EQ ((int) entry["width"], p.width);
        EXPECT_EQ ((int) entry["height"], p.height);
    }

    const auto themes = skin["themePalettes"];
    for (const auto* theme : { "Dark Neon", "Slate Contrast", "Studio Light" })
        EXPECT_EQ (themes[theme].getDynamicObject()->getProperties().size(), 17) << theme;
    // Colours with full alpha exceed a signed 32-bit integer, so they are read as 64 bits and cut
    // to the low 32.
    EXPECT_EQ ((juce::uint32) (juce::int64) themes["Dark Neon"]["sequencerSteps"], 0xffc90097u);
    EXPECT_EQ ((juce::uint32) (juce::int64) themes["Studio Light"]["finish"], 0xff765bc4u);
    // The same kind of value in decimal: 4282112511 is 0xff3bd9ff.
    EXPECT_EQ ((juce::int64) skin["palette"]["accent"], (juce::int64) 4282112511LL);
    // The active palette must be a copy of the theme named above. Comparing the JSON text makes
    // the order of the entries count as well as their values.
    EXPECT_EQ (juce::JSON::toString (skin["palette"]), juce::JSON::toString (themes["Slate Contrast"]));
}
