/*
 * Turns the kit, sequence and setup recipes into a folder of preset XML files plus one JSON skin,
 * and stops with a message on stderr as soon as a check fails. writeFactoryContent drives it: the
 * recipes are built, buildSoundPresets files the kits' pads as single sounds under fixed folder
 * counts, and each preset becomes a file name paired with a deferred writer. Names, counts and
 * resource hashes are all checked before the first preset is written. The writers then build value
 * trees from shared helpers and save them in one of two XML text forms. Old presets are deleted
 * last, once every new file is in place.
 */
#include "tools/factory/FactoryContent.h"

#include "presets/LibraryFiles.h"
#include "sequencer/StateIdentifiers.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>

namespace FactoryContent
{
namespace
{
// How many sound presets each sound folder holds.
const std::map<std::string, int>& soundCategoryTargets()
{
    // These are exact totals, not just upper limits: buildSoundPresets stops filing at the number
    // and writeFactoryContent fails if a folder ends below it. They add up to 619, which also
    // enters the 680 files expected there, so a changed count has to be carried through to that
    // check.
    static const std::map<std::string, int> targets {
        { "Claps", 32 }, { "Congas", 15 }, { "Cymbals", 74 }, { "Hi-Hats", 100 }, { "Hihats", 3 }, { "Kicks", 73 }, { "Misc", 41 },
        { "Percussion", 68 }, { "Rims", 30 }, { "Rimshots", 3 }, { "Snares", 73 }, { "Timpani", 12 }, { "Toms", 95 },
    };
    return targets;
}

// With 619 sounds in all, 619 - 480 = 139 are left for the plug-in's own text form.
constexpr int secondFormSoundCount = 480;

// Pads offered to each sound folder, full or not: reported when a folder comes out short.
std::map<std::string, int>& offered()
{
    // The counts live for the whole run, so they add up if buildSoundPresets is called more than
    // once.
    static std::map<std::string, int> counts;
    return counts;
}

// The folder a pad's sound is filed in, from the instrument in its name.
std::string categoryForInstrument (const std::string& name)
{
    // The search is case-sensitive and the first match wins, so the order of the tests matters.
    // "Rimshot" has to come before "Rim", or the Rimshots folder would never be reached. A name
    // with both "Snare" and "Rim" goes to Snares, and "Ride Bell" goes to Cymbals because "Ride"
    // is tested before "Bell".
    auto has = [&name] (const char* word) { return name.find (word) != std::string::npos; };
    if (has ("Timpani")) return "Timpani";
    if (has ("Conga") || has ("Tumba") || has ("Quinto")) return "Congas";
    if (has ("Rimshot")) return "Rimshots";
    if (has ("Hihat")) return "Hihats";
    if (has ("Kick")) return "Kicks";
    if (has ("Clap")) return "Claps";
    if (has ("Snare")) return "Snares";
    if (has ("Rim") || has ("Stick")) return "Rims";
    if (has ("Tom")) return "Toms";
    if (has ("Hat")) return "Hi-Hats";
    if (has ("Crash") || has ("Ride") || has ("China") || has ("Cymbal")) return "Cymbals";
    for (const char* perc : { "Cowbell", "Clave", "Shaker", "Tambourine", "Bongo", "Perc", "Tick", "Block", "Bell", "Chain", "Cabasa", "Clank", "Anvil", "Valve" })
        if (has (perc))
            return "Percussion";
    return "Misc";
}

double snapValue (const HostParameter& p, double v)
{
    // Clamping comes first, so an out-of-range recipe value lands on the nearest limit before it
    // is rounded.
    v = juce::jlimit (p.minimum, p.maximum, v);
    if (p.isBool || p.isInt)
        return std::round (v);
    // A continuous parameter has interval 0 and gets a fine grid here, which keeps long binary
    // fractions out of the files.
    double step = p.interval;
    if (step <= 0)
        step = p.id == "oscPitch" ? 0.01 : (p.id.rfind ("metalCombFrequency", 0) == 0 ? 0.1 : 0.0001);
    // Dividing a whole number by the inverse gives the double closest to the decimal, where
    // multiplying by the step could leave a tail of digits. With step 0.01 the inverse is 100, so
    // 12.3456 becomes 1235 / 100 = 12.35. This relies on the step being one over a whole number.
    // The second clamp is for limits that lie off the grid: with step 0.1 and maximum 0.96, 0.96
    // rounds to 1.0 and is brought back to 0.96.
    const auto inverse = std::round (1.0 / step);
    return juce::jlimit (p.minimum, p.maximum, std::round (v * inverse) / inverse);
}

std::string twoDigits (int n)
{
    // The leading zero makes text order equal number order: "02" sorts before "10", while "2"
    // would sort after it.
    return (n < 10 ? "0" : "") + std::to_string (n);
}

// The PARAM children of one pad, in the order the parameter tree keeps them
// (sorted by id), with or without the sound prefix.
void appendParams (juce::ValueTree& tree, const Sound& sound, const std::string& prefix, bool legacyIds)
{
    // The values are matched to the table by position alone, so sound.values must follow the order
    // of hostParameters(), and the table must not outgrow the array's 109 slots.
    std::vector<std::pair<std::string, double>> entries;
    const auto& table = hostParameters();
    for (size_t i = 0; i < table.size(); ++i)
        entries.emplace_back (prefix + table[i].id, snapValue (table[i], sound.values[i]));
    if (legacyIds)
    {
        // Files from the older sound tool carry two resonator settings the engine no longer has.
        entries.emplace_back ("metalBalance", 0.5);
        entries.emplace_back ("metalShifterHighQuality", 1.0);
    }
    // Sorting after the extra ids are added puts them in their alphabetical places instead of at
    // the end.
    std::sort (entries.begin(), entries.end());
    for (const auto& [id, value] : entries)
    {
        juce::ValueTree param (StateIds::paramType);
        param.setProperty (StateIds::idProperty, juce::String (id), nullptr);
        param.setProperty (StateIds::valueProperty, value, nullptr);
        tree.appendChild (param, nullptr);
    }
}

std::vector<std::pair<std::string, const Sound*>> kitParamsInStateOrder (const Kit& kit)
{
    std::vector<std::pair<std::string, const Sound*>> list;
    // Pad 0 gets the prefix "s01_" and pad 11 gets "s12_". The list points into the kit, so the
    // kit must outlive it.
    for (size_t i = 0; i < kit.pads.size(); ++i)
        list.emplace_back ("s" + twoDigits ((int) i + 1) + "_", &kit.pads[i].sound);
    return list;
}

void appendKitChildren (juce::ValueTree& tree, const Kit& kit, bool withSamples)
{
    // Prefixes sort in pad order, so pad by pad is the tree's sorted order.
    for (const auto& [prefix, sound] : kitParamsInStateOrder (kit))
        appendParams (tree, *sound, prefix, false);

    if (withSamples)
    {
        juce::ValueTree samples (StateIds::samplesType);
        for (size_t i = 0; i < kit.pads.size(); ++i)
        {
            // Pads without a sample get no element. The voice index written below counts from 0,
            // while the parameter prefixes count from 1, so a sample for index 0 belongs to the
            // "s01_" parameters.
            if (kit.pads[i].sound.sample.getSize() == 0)
                continue;
            juce::ValueTree sample (StateIds::sampleType);
            sample.setProperty (StateIds::voiceIndexProperty, (int) i, nullptr);
            sample.setProperty (StateIds::dataProperty, kit.pads[i].sound.sample, nullptr);
            samples.appendChild (sample, nullptr);
        }
        // A kit without any samples gets no samples element at all, rather than an empty one.
        if (samples.getNumChildren() > 0)
            tree.appendChild (samples, nullptr);
    }

    juce::ValueTree metadata (StateIds::soundMetadataType);
    for (size_t i = 0; i < kit.pads.size(); ++i)
    {
        juce::ValueTree sound (StateIds::soundType);
        sound.setProperty (StateIds::indexProperty, (int) i, nullptr);
        sound.setProperty (StateIds::nameProperty, juce::String (kit.pads[i].name), nullptr);
        sound.setProperty (StateIds::mutedProperty, false, nullptr);
        sound.setProperty (StateIds::soloedProperty, false, nullptr);
        metadata.appendChild (sound, nullptr);
    }
    tree.appendChild (metadata, nullptr);

    juce::ValueTree mapping (StateIds::midiMappingType);
    // The default mapping is the identity: note0 holds 0, and so on up to note11, which holds 11.
    for (int i = 0; i < 12; ++i)
        mapping.setProperty ("note" + juce::String (i), i, nullptr);
    tree.appendChild (mapping, nullptr);
}

juce::ValueTree makeSequencer (const Sequence& seq)
{
    juce::ValueTree sequencer (StateIds::sequencerType);
    // Going through float leaves the value with float precision, so a tempo of 120.1 is stored as
    // about 120.09999847. Lane point values are treated the same way below, while their positions
    // stay double.
    sequencer.setProperty ("bpm", (double) (float) seq.bpm, nullptr);
    sequencer.setProperty ("automationEnabled", true, nullptr);
    sequencer.setProperty ("humanizeEnabled", true, nullptr);

    for (int p = 0; p < 4; ++p)
    {
        juce::ValueTree pattern ("Pattern");
        pattern.setProperty (StateIds::indexProperty, p, nullptr);
        for (int r = 0; r < 12; ++r)
        {
            const auto& row = seq.patterns[(size_t) p].rows[(size_t) r];
            juce::String velocities;
            // All 48 velocities are written, whatever the row's length, each with three decimals
            // and a comma after it, the last one included: 0.5 becomes "0.500,".
            for (auto v : row.velocities)
                velocities << juce::String (v, 3) << ",";
            juce::ValueTree rowTree ("Row");
            rowTree.setProperty (StateIds::indexProperty, r, nullptr);
            rowTree.setProperty ("steps", juce::String (row.steps), nullptr);
            rowTree.setProperty ("velocities", velocities, nullptr);
            // The resolution is one value per row, taken from the first pattern.
            rowTree.setProperty ("resolution", seq.patterns[0].rows[(size_t) r].resolution, nullptr);
            rowTree.setProperty ("length", row.length, nullptr);
            // Humanize amounts are also per row, not per pattern: only those of the first pattern
            // are written, and zero is left out. Amounts set on the rows of the other three
            // patterns have no effect on the file.
            if (p == 0 && row.humanizeVelocity != 0)
                rowTree.setProperty ("humanizeVelocity", row.humanizeVelocity, nullptr);
            if (p == 0 && row.humanizeTiming != 0)
                rowTree.setProperty ("humanizeTiming", row.humanizeTiming, nullptr);
            pattern.appendChild (rowTree, nullptr);
        }
        sequencer.appendChild (pattern, nullptr);
    }

    // Properties become attributes of the sequencer element itself, so setting them after the
    // patterns are appended does not place them after the patterns in the file. Each string has
    // one character for each of the twelve rows.
    sequencer.setProperty ("mutes", juce::String ("000000000000"), nullptr);
    sequencer.setProperty ("solos", juce::String ("000000000000"), nullptr);
    sequencer.setProperty ("songMode", seq.songMode, nullptr);
    juce::String chain;
    // Like the velocities, the list ends in a comma: slots 0, 1, 1 give "0,1,1,".
    for (auto slot : seq.songChain)
        chain << slot << ",";
    sequencer.setProperty ("songChain", chain, nullptr);

    for (const auto& lane : seq.lanes)
    {
        juce::ValueTree laneTree ("AutomationLane");
        laneTree.setProperty (StateIds::idProperty, lane.id, nullptr);
        laneTree.setProperty ("sound", lane.sound, nullptr);
        laneTree.setProperty ("parameter", juce::String (lane.parameter), nullptr);
        laneTree.setProperty ("enabled", true, nullptr);
        laneTree.setProperty ("bars", lane.bars, nullptr);
        laneTree.setProperty ("phase", 0.0, nullptr);
        laneTree.setProperty ("loop", lane.loop, nullptr);
        laneTree.setProperty ("interpolation", lane.interpolation, nullptr);
        for (const auto& point : lane.points)
        {
            juce::ValueTree pointTree ("Point");
            pointTree.setProperty ("position", point.position, nullptr);
            pointTree.setProperty (StateIds::valueProperty, (double) (float) point.value, nullptr);
            laneTree.appendChild (pointTree, nullptr);
        }
        sequencer.appendChild (laneTree, nullptr);
    }
    return sequencer;
}

// The plug-in's own preset file writer, so the factory files are exactly what a save produces.
bool writeSystemForm (const juce::ValueTree& tree, const juce::File& file)
{
    auto xml = tree.createXml();
    return xml != nullptr && LibraryFiles::writeXmlAtomically (file, *xml);
}

juce::String escapeAttribute (const juce::String& text)
{
    // The ampersand has to be replaced first, or the entities made by the later steps would be
    // escaped again and "<" would end up as "&amp;lt;". Line breaks and tabs become character
    // references because an XML parser turns literal ones inside an attribute into spaces.
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;")
               .replace ("\n", "&#10;").replace ("\r", "&#13;").replace ("\t", "&#09;");
}

void writeSecondFormElement (const juce::XmlElement& element, juce::String& out, int depth)
{
    const juce::String indent = juce::String::repeatedString ("  ", depth);
    out << indent << "<" << element.getTagName();
    for (int i = 0; i < element.getNumAttributes(); ++i)
        out << " " << element.getAttributeName (i) << "=\"" << escapeAttribute (element.getAttributeValue (i)) << "\"";
    // An element without children closes itself and ends the recursion here. Otherwise the
    // children are written one level deeper, between the opening and closing tags.
    if (element.getNumChildElements() == 0)
    {
        out << " />\n";
        return;
    }
    out << ">\n";
    for (auto* child : element.getChildIterator())
        writeSecondFormElement (*child, out, depth + 1);
    out << indent << "</" << element.getTagName() << ">\n";
}

// The text form of the older sound tool: single-quoted declaration, LF line
// ends, two-space indent, every element's attributes on one line.
bool writeSecondForm (const juce::ValueTree& tree, const juce::File& file)
{
    // This starts from the same XML elements as writeSystemForm, so the two forms differ in text
    // layout and not in content.
    auto xml = tree.createXml();
    if (xml == nullptr)
        return false;
    juce::String text ("<?xml version='1.0' encoding='utf-8'?>\n");
    writeSecondFormElement (*xml, text, 0);
    // The text goes to a temporary file first and replaces the target only once it is complete, so
    // a failed write does not leave a half-written preset. The bytes are written unchanged, which
    // keeps the LF line ends on every platform.
    juce::TemporaryFile temp (file);
    const auto utf8 = text.toStdString();
    if (! temp.getFile().replaceWithData (utf8.data(), utf8.size()))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}

bool fail (const std::string& message)
{
    // Returning false lets callers report and leave in one statement, as in "return fail (...)".
    std::cerr << "factory content: " << message << std::endl;
    return false;
}

} // namespace

// Pad samples are embedded here, unlike in the setup files, which pass false to appendKitChildren.
juce::ValueTree kitPresetTree (const Kit& kit)
{
    juce::ValueTree tree ("Parameters");
    tree.setProperty (StateIds::typeProperty, "scopedKit", nullptr);
    appendKitChildren (tree, kit, true);
    return tree;
}

juce::ValueTree soundPresetTree (const SoundPreset& preset, bool legacyIds)
{
    // The parameter ids carry no pad prefix here, since the preset holds one sound. The pad it
    // came from survives only as the voice index of its sample, so a preset without a sample does
    // not record it.
    juce::ValueTree tree (StateIds::soundPresetType);
    tree.setProperty (StateIds::typeProperty, "sound", nullptr);
    tree.setProperty (StateIds::nameProperty, juce::String (preset.name), nullptr);
    appendParams (tree, preset.sound, {}, legacyIds);
    if (preset.sound.sample.getSize() > 0)
    {
        juce::ValueTree sample (StateIds::sampleType);
        sample.setProperty (StateIds::voiceIndexProperty, preset.voiceIndex, nullptr);
        sample.setProperty (StateIds::dataProperty, preset.sound.sample, nullptr);
        tree.appendChild (sample, nullptr);
    }
    return tree;
}

std::vector<SoundPreset> buildSoundPresets (const std::vector<Kit>& kits)
{
    // Counts what has been filed per folder in this call, to compare with the targets. It starts
    // empty each time, unlike offered().
    std::map<std::string, int> taken;
    std::vector<SoundPreset> presets;
    auto offer = [&] (const std::string& category, const std::string& name, const Sound& sound, int voiceIndex, const std::string& kitCategory)
    {
        // Counted before the limit is checked, so the shortage report shows the full supply.
        // Rimshots takes 3, for example: a fourth pad raises the offered count to 4 but is not
        // filed.
        ++offered()[category];
        const auto target = soundCategoryTargets().find (category);
        if (target == soundCategoryTargets().end() || taken[category] >= target->second)
            return; // the folder is full: this pad stays in its kit only
        ++taken[category];
        presets.push_back ({ category, name, sound, voiceIndex, kitCategory });
    };

    // Kits that define a folder's sound come first; when a folder is full, the
    // pads left over are the toms of the last machine kits.
    std::vector<const Kit*> order;
    // Kits keep their given order within a category. A kit whose category is not in this list
    // contributes no single sounds.
    for (const char* category : { "Originals", "Percussion", "Found Sound", "Acoustic", "Electronic", "Machines" })
        for (const auto& kit : kits)
            if (kit.category == category)
                order.push_back (&kit);

    for (const auto* kitPointer : order)
    {
        const auto& kit = *kitPointer;
        for (size_t i = 0; i < kit.pads.size(); ++i)
        {
            const auto& pad = kit.pads[i];
            // Pads of the "Junk" kit take their folder from the sample recipe with the same index.
            // For other kits a category set on the pad wins, and the name is searched only when
            // that is empty.
            const auto category = kit.name == "Junk" ? junkSampleCategory ((int) i)
                                                     : (pad.category.empty() ? categoryForInstrument (pad.name) : pad.category);
            offer (category, pad.name + " - " + kit.name, pad.sound, (int) i, kit.category);
        }
        if (kit.name == "Junk")
            for (int r = 12; r < junkSampleCount(); ++r)
            {
                // Recipes 0 to 11 were already offered as the kit's pads, so this loop starts at
                // 12 with the ones that have no pad. Their level has to be looked up by name here,
                // with the recipe's own "masterVol" passed as the fallback.
                auto sound = junkSampleSound (r);
                sound.level (singleSoundLevel (junkSampleName (r), sound.get ("masterVol")));
                offer (junkSampleCategory (r), junkSampleName (r) + " - Junk", sound, junkSampleVoiceIndex (r), kit.category);
            }
    }
    return presets;
}

std::string resourceNameFor (const std::string& fileName, const std::vector<std::string>& earlierNames)
{
    std::string name;
    for (auto c : fileName)
    {
        // Spaces and dots become underscores and other punctuation disappears: "Hi-Hats__Open Hat
        // - Junk.xml" becomes "HiHats__Open_Hat__Junk_xml". Different file names can therefore
        // give the same resource name.
        if (c == ' ' || c == '.')
            name += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
    }
    // An identifier cannot start with a digit, so "9 Lives.xml" becomes "_9_Lives_xml".
    if (! name.empty() && name[0] >= '0' && name[0] <= '9')
        name = "_" + name;
    // The suffix is added once and the result is not compared again, so the caller has to check
    // that the new name is free. The outcome depends on which names came earlier, so files must be
    // passed in a fixed order.
    if (std::find (earlierNames.begin(), earlierNames.end(), name) != earlierNames.end())
        name += "2";
    return name;
}

juce::uint32 resourceNameHash (const std::string& name)
{
    // Each step multiplies by 31 and adds the character, wrapping at 32 bits: "ab" gives 97 * 31 +
    // 98 = 3105. The cast to a signed byte gives the same result on platforms where plain char is
    // unsigned.
    juce::uint32 hash = 0;
    for (auto c : name)
        hash = 31u * hash + (juce::uint32) (juce::int8) c;
    return hash;
}

bool writeFactoryContent (const juce::File& folder)
{
    if (! folder.createDirectory())
        return fail ("cannot create " + folder.getFullPathName().toStdString());

    // The writers stored in entries keep references and pointers into these vectors, so none of
    // them may be changed or moved before the write loop has finished.
    const auto kits = buildKits();
    const auto sounds = buildSoundPresets (kits);
    const auto sequences = buildSequences();
    const auto setups = buildSetups();

    // Inventory: the sound folders must come out at exactly their counts.
    std::map<std::string, int> counts;
    for (const auto& s : sounds)
        ++counts[s.category];
    // Looking up a folder that received nothing creates a count of 0, so an empty folder fails the
    // check too.
    for (const auto& [category, target] : soundCategoryTargets())
        if (counts[category] != target)
        {
            for (const auto& [c, n] : offered())
                std::cerr << "  " << c << ": " << n << " offered, " << soundCategoryTargets().at (c) << " wanted" << std::endl;
            return fail ("sound folder " + category + " holds " + std::to_string (counts[category]) + " of " + std::to_string (target));
        }

    // Pairs a file name with the work of writing it, so that all names can be sorted and checked
    // before any preset is written.
    struct Entry
    {
        std::string fileName;
        std::function<bool (const juce::File&)> write;
    };
    std::vector<Entry> entries;

    // The capture refers to the kit inside the vector, not to a loop copy, so it is still valid
    // when the writer runs later.
    for (const auto& kit : kits)
        entries.push_back ({ kit.category + "__" + kit.name + ".xml", [&kit] (const juce::File& f)
        {
            return writeSystemForm (kitPresetTree (kit), f);
        } });

    // The older tool wrote most of the single sounds; the sampled ones and the
    // machine and original sounds were saved from the plug-in itself.
    std::vector<const SoundPreset*> sorted;
    for (const auto& s : sounds)
        sorted.push_back (&s);
    // Sorting by the future file name makes the choice of text form below independent of the order
    // in which the kits were offered.
    std::sort (sorted.begin(), sorted.end(), [] (auto* a, auto* b) { return a->category + "__" + a->name < b->category + "__" + b->name; });
    std::set<const SoundPreset*> systemForm;
    for (auto* s : sorted)
        if (s->sound.sample.getSize() > 0)
            systemForm.insert (s);
    // Sampled sounds have already taken their places. The remaining ones, up to 139 in total, go
    // to Originals and Machines sounds in sorted order, and the size test stops the filling at
    // that number.
    for (auto* s : sorted)
        if ((int) systemForm.size() < (int) sounds.size() - secondFormSoundCount && (s->kitCategory == "Originals" || s->kitCategory == "Machines"))
            systemForm.insert (s);
    // This fails when there are too few candidates, and also when the sampled sounds alone exceed
    // the 139 places.
    if ((int) systemForm.size() != (int) sounds.size() - secondFormSoundCount)
        return fail ("not enough sounds for the plug-in's own text form");

    for (auto* s : sorted)
    {
        const bool secondForm = systemForm.count (s) == 0;
        entries.push_back ({ s->category + "__" + s->name + ".xml", [s, secondForm] (const juce::File& f)
        {
            // Only second-form files in these two folders carry the extra ids. "Hihats" is a
            // separate folder and does not get them.
            const bool legacyIds = secondForm && (s->category == "Cymbals" || s->category == "Hi-Hats");
            const auto tree = soundPresetTree (*s, legacyIds);
            return secondForm ? writeSecondForm (tree, f) : writeSystemForm (tree, f);
        } });
    }

    for (const auto& seq : sequences)
        entries.push_back ({ "Sequences__" + seq.name + ".xml", [&seq] (const juce::File& f)
        {
            juce::ValueTree tree ("Parameters");
            tree.setProperty (StateIds::typeProperty, "sequence", nullptr);
            tree.appendChild (makeSequencer (seq), nullptr);
            return seq.secondTextForm ? writeSecondForm (tree, f) : writeSystemForm (tree, f);
        } });

    for (const auto& setup : setups)
    {
        // A setup names its kit as "Category/Name" and its sequence by name alone. Both are
        // resolved now, so a wrong name stops the run before any file is written.
        const Kit* kit = nullptr;
        for (const auto& k : kits)
            if (k.category + "/" + k.name == setup.kit)
                kit = &k;
        const Sequence* seq = nullptr;
        for (const auto& s : sequences)
            if (s.name == setup.sequence)
                seq = &s;
        if (kit == nullptr || seq == nullptr)
            return fail ("setup " + setup.name + " names a missing kit or sequence");
        entries.push_back ({ "Setups__" + setup.name + ".xml", [kit, seq] (const juce::File& f)
        {
            juce::ValueTree tree ("Parameters");
            tree.setProperty (StateIds::editorWidthProperty, 1368, nullptr);
            tree.setProperty (StateIds::editorHeightProperty, 1160, nullptr);
            tree.setProperty (StateIds::typeProperty, "setup", nullptr);
            appendKitChildren (tree, *kit, false);
            tree.appendChild (makeSequencer (*seq), nullptr);
            return writeSystemForm (tree, f);
        } });
    }

    // The order decides which of two clashing resource names gets the "2" suffix, and it puts
    // equal file names next to each other, so the check below only has to compare neighbours.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.fileName < b.fileName; });
    // The 619 sounds leave 61 files for the kits, sequences and setups together. Adding or
    // removing a recipe means changing this number.
    if (entries.size() != 680)
        return fail ("expected 680 presets, built " + std::to_string (entries.size()));

    // The lookup hashes resource names, so every name must hash uniquely, and
    // the duplicate suffix may be needed once per name at most.
    std::vector<std::string> names;
    std::set<juce::uint32> hashes;
    // The loop runs one step past the entries so that the skin file's name passes the same checks
    // as the presets.
    for (size_t i = 0; i <= entries.size(); ++i)
    {
        const auto fileName = i < entries.size() ? entries[i].fileName : std::string ("KlavorinSkin.json");
        if (i + 1 < entries.size() && fileName == entries[i + 1].fileName)
            return fail ("two presets share the file name " + fileName);
        const auto name = resourceNameFor (fileName, names);
        if (std::find (names.begin(), names.end(), name) != names.end())
            return fail ("resource name " + name + " is taken twice over");
        if (! hashes.insert (resourceNameHash (name)).second)
            return fail ("resource name " + name + " shares a hash");
        names.push_back (name);
    }

    // Remembers this run's file names for the clean-up at the end, which deletes only XML files
    // directly in the folder that are not listed here. A failed write returns before that step, so
    // older presets are then still there.
    std::set<juce::String> written;
    for (const auto& e : entries)
    {
        const auto file = folder.getChildFile (juce::String (e.fileName));
        if (! e.write (file))
            return fail ("cannot write " + e.fileName);
        written.insert (file.getFileName());
    }
    const auto skin = folder.getChildFile ("KlavorinSkin.json");
    // Written as UTF-8 without a byte order mark and with LF line ends. The size check also
    // rejects an empty skin, which would otherwise count as a successful write.
    if (! skin.replaceWithText (buildSkinJson(), false, false, "\n") || skin.getSize() == 0)
        return fail ("cannot write KlavorinSkin.json");

    // Presets that are no longer part of the library must not linger in the folder.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.xml"))
        if (written.count (old.getFileName()) == 0 && ! old.deleteFile())
            return fail ("cannot remove " + old.getFileName().toStdString());
    return true;
}

} // namespace FactoryContent
