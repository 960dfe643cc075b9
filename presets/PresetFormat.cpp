// Preset files: reading user and factory presets, telling their kinds apart, and writing them.
#include "presets/PresetManager.h"

#include "presets/LibraryFiles.h"
#include "presets/PresetManagerDetail.h"
#include "resources/BinaryData.h"
#include "sequencer/StateIdentifiers.h"

using namespace PresetManagerDetail;
using namespace StateIds;

namespace PresetManagerDetail
{
// The limit must match the read mode: the readers below pass the same outerElementOnly here and to
// parsePresetText.
size_t maxTextBytes (bool outerElementOnly)
{
    return (size_t) (outerElementOnly ? LibraryFiles::outerElementBytes : LibraryFiles::maxPresetFileBytes);
}

// The index must be below BinaryData::namedResourceListSize. The name is taken as UTF-8, since a
// plain char pointer would be read as ASCII.
juce::String originalFilename (int index)
{
    return juce::String (juce::CharPointer_UTF8 (BinaryData::originalFilenames[index]));
}

// Writes the preset as a new file, or over the old one with overwrite. Folders made for it are
// taken away again when the write fails, so a failed save leaves the library as it was.
bool writePresetFile (const juce::File& target, const juce::ValueTree& preset, bool overwrite)
{
    const auto xml = preset.createXml();

    // An invalid tree gives no XML. Both cases leave before any folder is made, so there is
    // nothing to undo.
    if (xml == nullptr || target.getFullPathName().isEmpty())
        return false;

    juce::Array<juce::File> created;

    if (LibraryFiles::createFolders (target.getParentDirectory(), created)
        && LibraryFiles::writeXmlAtomically (target, *xml, overwrite))
        return true;

    LibraryFiles::removeCreatedFolders (created);
    return false;
}
} // namespace PresetManagerDetail

namespace
{
// Text that does not parse gives an invalid tree, which scopeOf answers with nullopt, so callers
// need no separate error path.
juce::ValueTree parsePresetText (const juce::String& text, bool outerElementOnly)
{
    const auto xml = LibraryFiles::parseXml (text, outerElementOnly);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::ValueTree readPresetFile (const juce::File& file, bool outerElementOnly)
{
    // One byte more than is used shows whether the text was cut.
    const auto bytes = outerElementOnly ? LibraryFiles::readFileStart (file, LibraryFiles::outerElementBytes + 1)
                                        : LibraryFiles::readFile (file, LibraryFiles::maxPresetFileBytes);

    if (! bytes.has_value())
        return {};

    return parsePresetText (LibraryFiles::bytesToTextStart (bytes->getData(), bytes->getSize(), maxTextBytes (outerElementOnly)),
                            outerElementOnly);
}

// Undoes the naming used by getAvailablePresets: "Kits/Factory/Rock/Basic" looks for the resource
// "Rock__Basic.xml". The part before "/Factory/" plays no role in the search.
juce::ValueTree readFactoryPreset (const juce::String& identifier, bool outerElementOnly)
{
    const auto wanted = identifier.fromFirstOccurrenceOf ("/Factory/", false, false).replace ("/", "__") + ".xml";

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (originalFilename (i) != wanted)
            continue;

        int size = 0;
        // Both BinaryData arrays share one index, so the match on the original filename also gives
        // the resource name needed here.
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

        if (data == nullptr || size <= 0)
            return {};

        return parsePresetText (LibraryFiles::bytesToTextStart (data, (size_t) size, maxTextBytes (outerElementOnly)),
                                outerElementOnly);
    }

    return {};
}
} // namespace

// Pad parameters are stored without their pad prefix, and mergePresetParameters adds the prefix of
// the target pad on loading, so a sound saved from one pad can go onto another.
juce::ValueTree makeSoundPreset (const juce::ValueTree& state, int pad, const juce::String& name)
{
    juce::ValueTree preset (soundPresetType);
    preset.setProperty (typeProperty, "sound", nullptr);
    preset.setProperty (nameProperty, name, nullptr);

    const auto prefix = StateIds::soundIdPrefix (pad);

    for (const auto& child : state)
    {
        const auto id = child[idProperty].toString();

        if (child.getType() != paramType || ! id.startsWith (prefix) || ! child.hasProperty (valueProperty))
            continue;

        // A ValueTree is a handle to shared data, so changing the id on the child itself would
        // rename the parameter in the state.
        auto copy = child.createCopy();
        copy.setProperty (idProperty, id.substring (prefix.length()), nullptr);
        preset.appendChild (copy, nullptr);
    }

    for (const auto& sample : state.getChildWithName (samplesType))
    {
        // A missing index would convert to 0 and pass for pad 0, hence the hasProperty test. The
        // first match wins, as in getPadSampleData.
        if (sample.hasProperty (voiceIndexProperty) && (int) sample[voiceIndexProperty] == pad)
        {
            preset.appendChild (sample.createCopy(), nullptr);
            break;
        }
    }

    return preset;
}

juce::ValueTree PresetManager::readPreset (const juce::String& identifier, bool outerElementOnly)
{
    if (identifier.contains ("/Factory/"))
        return readFactoryPreset (identifier, outerElementOnly);

    return readPresetFile (userPresetFileFor (identifier), outerElementOnly);
}

// The order matters: the sound tag decides before the type property is read, and a missing or
// unknown type counts as a setup. The root's tag is not compared with the state's here;
// getPresetScope and canApplyPreset do that.
std::optional<PresetManager::Scope> PresetManager::scopeOf (const juce::ValueTree& preset)
{
    if (! preset.isValid())
        return std::nullopt;

    if (preset.getType() == soundPresetType)
        return Scope::sound;

    const auto type = preset[typeProperty].toString();

    if (type == "sound")
        return Scope::sound;

    if (type == "sequence")
        return Scope::sequence;

    if (type == "scopedKit")
        return Scope::kit;

    return Scope::setup;
}

// Sound has no branch of its own and would come out as a kit, so writeScopedPreset turns it away
// first.
juce::ValueTree PresetManager::makeScopedPreset (const juce::ValueTree& state, Scope scope) const
{
    if (scope == Scope::sequence)
    {
        const auto sequencer = state.getChildWithName (sequencerType);

        if (! sequencer.isValid())
            return {};

        // The root takes the state's own type because canApplyPreset refuses a sequence, kit or
        // setup whose type differs.
        juce::ValueTree preset (state.getType());
        preset.setProperty (typeProperty, "sequence", nullptr);
        // A node can have only one parent, so the copy keeps the sequencer in the state.
        preset.appendChild (sequencer.createCopy(), nullptr);
        return preset;
    }

    if (scope == Scope::setup)
    {
        auto preset = state.createCopy();
        preset.removeProperty (typeProperty, nullptr);
        preset.setProperty (typeProperty, "setup", nullptr);
        return preset;
    }

    juce::ValueTree preset (state.getType());
    preset.setProperty (typeProperty, "scopedKit", nullptr);

    for (const auto& child : state)
    {
        const auto type = child.getType();

        // Children with an id are kept as parameters, plus three named ones. A sequencer child
        // without an id stays out, so a kit does not carry the pattern.
        if (child.hasProperty (idProperty) || type == samplesType || type == midiMappingType || type == soundMetadataType)
            preset.appendChild (child.createCopy(), nullptr);
    }

    return preset;
}

bool PresetManager::writeScopedPreset (const juce::ValueTree& state, Scope scope, const juce::String& name, bool overwrite)
{
    if (scope == Scope::sound)
        return false;

    const auto target = userPresetPath (scope, name, false);

    // exists() follows links and is false for a broken one, so the link itself is tested too.
    if (target.getFullPathName().isEmpty() || (! overwrite && (target.exists() || target.isSymbolicLink())))
        return false;

    const auto preset = makeScopedPreset (state, scope);

    // Reached for a sequence when the state has no sequencer child; no file or folder has been
    // made yet.
    if (! preset.isValid())
        return false;

    return writePresetFile (target, preset, overwrite);
}
