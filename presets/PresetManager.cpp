#include "presets/PresetManager.h"

#include "presets/LibraryFiles.h"
#include "resources/BinaryData.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier typeProperty ("type");
const juce::Identifier nameProperty ("name");
const juce::Identifier voiceIndexProperty ("voiceIndex");
const juce::Identifier dataProperty ("data");
const juce::Identifier pathAttribute ("path");
const juce::Identifier editorWidthProperty ("editorWidth");
const juce::Identifier editorHeightProperty ("editorHeight");

const juce::Identifier paramType ("PARAM");
const juce::Identifier samplesType ("Samples");
const juce::Identifier sampleType ("Sample");
const juce::Identifier midiMappingType ("MidiMapping");
const juce::Identifier soundMetadataType ("SoundMetadata");
const juce::Identifier sequencerType ("Sequencer");
const juce::Identifier soundPresetType ("KlavorinSound");

constexpr int numPads = 12;
// A favourites list the user could have built is far smaller; a larger file is refused unread.
constexpr juce::int64 maxFavoritesFileBytes = 16 * 1024 * 1024;

bool isPad (int pad) noexcept
{
    return (unsigned int) pad < (unsigned int) numPads;
}

juce::String soundPrefix (int pad)
{
    return "s" + juce::String (pad + 1).paddedLeft ('0', 2) + "_";
}

bool isAcceptablePiece (const juce::String& piece)
{
    return piece.trim().isNotEmpty()
           && piece != "." && piece != ".."
           && ! piece.equalsIgnoreCase ("Factory")
           && juce::File::createLegalFileName (piece) == piece;
}

std::optional<juce::StringArray> splitRelativePath (const juce::String& relativePath)
{
    if (relativePath.isEmpty() || relativePath.containsChar ('\\'))
        return std::nullopt;

    juce::StringArray pieces;
    pieces.addTokens (relativePath, "/", "");

    if (pieces.isEmpty())
        return std::nullopt;

    for (const auto& piece : pieces)
        if (! isAcceptablePiece (piece))
            return std::nullopt;

    return pieces;
}

// Joined by text, not File::getChildFile, which would read a piece such as "~root" as another
// user's home folder.
juce::File childByName (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

juce::File childByPath (const juce::File& folder, const juce::String& relativePath)
{
    auto result = folder;
    juce::StringArray pieces;
    pieces.addTokens (relativePath, "/", "");

    for (const auto& piece : pieces)
        result = childByName (result, piece);

    return result;
}

// The one way from a relative path to a file under base: every piece is checked and no step of
// the way may be a symbolic link, so a path can never lead out of base.
juce::File checkedPath (const juce::File& base, const juce::String& relativePath, bool isFolder)
{
    const auto pieces = splitRelativePath (relativePath);

    if (! pieces.has_value() || base.isSymbolicLink())
        return {};

    auto result = base;

    for (const auto& piece : *pieces)
    {
        result = childByName (result, piece);

        if (result.isSymbolicLink())
            return {};
    }

    if (! isFolder)
        result = result.getSiblingFile (result.getFileName() + ".xml");

    if (result.isSymbolicLink())
        return {};

    return result;
}

juce::ValueTree parsePresetText (const juce::String& text, bool outerElementOnly)
{
    const auto xml = LibraryFiles::parseXml (text, outerElementOnly);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::ValueTree readPresetFile (const juce::File& file, bool outerElementOnly)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return {};

    const auto bytes = outerElementOnly ? LibraryFiles::readFileStart (file, LibraryFiles::outerElementBytes)
                                        : LibraryFiles::readFile (file, LibraryFiles::maxPresetFileBytes);

    if (! bytes.has_value())
        return {};

    return parsePresetText (LibraryFiles::bytesToText (bytes->getData(), bytes->getSize()), outerElementOnly);
}

juce::String originalFilename (int index)
{
    return juce::String (juce::CharPointer_UTF8 (BinaryData::originalFilenames[index]));
}

juce::ValueTree readFactoryPreset (const juce::String& identifier, bool outerElementOnly)
{
    const auto wanted = identifier.fromFirstOccurrenceOf ("/Factory/", false, false).replace ("/", "__") + ".xml";

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (originalFilename (i) != wanted)
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

        if (data == nullptr || size <= 0)
            return {};

        return parsePresetText (LibraryFiles::bytesToText (data, (size_t) size), outerElementOnly);
    }

    return {};
}

juce::File lastPresetFile()
{
    return PresetManager::getPresetDirectory().getChildFile (".last-preset");
}

juce::File favoritesFile()
{
    return PresetManager::getPresetDirectory().getChildFile (".favorites");
}

enum class FavoritesFile
{
    missing,
    read,
    unreadable
};

FavoritesFile readFavorites (juce::StringArray& result)
{
    result.clear();
    const auto file = favoritesFile();

    if (! file.exists() && ! file.isSymbolicLink())
        return FavoritesFile::missing;

    const auto bytes = LibraryFiles::readFile (file, maxFavoritesFileBytes);

    if (! bytes.has_value())
        return FavoritesFile::unreadable;

    const auto text = LibraryFiles::bytesToText (bytes->getData(), bytes->getSize());

    if (text.trim().isEmpty())
        return FavoritesFile::read;

    const auto xml = LibraryFiles::parseXml (text, false);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Favorites"))
        return FavoritesFile::unreadable;

    std::set<juce::String> seen;

    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("Preset"))
            continue;

        const auto path = child->getStringAttribute (pathAttribute);

        if (path.isNotEmpty() && seen.insert (path).second)
            result.add (path);
    }

    return FavoritesFile::read;
}

// The identifier after a move: the item itself, or anything inside a moved folder.
std::optional<juce::String> movedIdentifier (const juce::String& identifier, const juce::String& oldId,
                                             const juce::String& newId, bool isFolder)
{
    if (identifier == oldId)
        return newId;

    if (isFolder && identifier.startsWith (oldId + "/"))
        return newId + identifier.substring (oldId.length());

    return std::nullopt;
}

bool isInside (const juce::String& identifier, const juce::String& id, bool isFolder)
{
    return identifier == id || (isFolder && identifier.startsWith (id + "/"));
}

bool sameBytes (const juce::File& a, const juce::File& b)
{
    if (a.getSize() != b.getSize())
        return false;

    const auto first = LibraryFiles::readFile (a, LibraryFiles::maxPresetFileBytes);
    const auto second = LibraryFiles::readFile (b, LibraryFiles::maxPresetFileBytes);
    return first.has_value() && second.has_value() && *first == *second;
}
} // namespace

//==============================================================================
juce::ValueTree makeSoundPreset (const juce::ValueTree& state, int pad, const juce::String& name)
{
    juce::ValueTree preset (soundPresetType);
    preset.setProperty (typeProperty, "sound", nullptr);
    preset.setProperty (nameProperty, name, nullptr);

    const auto prefix = soundPrefix (pad);

    for (const auto& child : state)
    {
        const auto id = child[idProperty].toString();

        if (child.getType() != paramType || ! id.startsWith (prefix) || ! child.hasProperty (valueProperty))
            continue;

        auto copy = child.createCopy();
        copy.setProperty (idProperty, id.substring (prefix.length()), nullptr);
        preset.appendChild (copy, nullptr);
    }

    for (const auto& sample : state.getChildWithName (samplesType))
    {
        if (sample.hasProperty (voiceIndexProperty) && (int) sample[voiceIndexProperty] == pad)
        {
            preset.appendChild (sample.createCopy(), nullptr);
            break;
        }
    }

    return preset;
}

void mergePresetParameters (juce::ValueTree state, const juce::ValueTree& preset, const juce::String& idPrefix)
{
    // Indexed once: a kit holds over a thousand parameters, and a damaged file may hold many more.
    juce::HashMap<juce::String, int> childById;

    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto id = state.getChild (i)[idProperty].toString();

        if (id.isNotEmpty())
            childById.set (id, i);
    }

    for (const auto& child : preset)
    {
        const auto id = child[idProperty].toString();

        if (id.isEmpty() || ! child.hasProperty (valueProperty))
            continue;

        const auto key = idPrefix + id;

        if (! childById.contains (key))
            continue;

        const auto value = (double) child[valueProperty];

        if (! std::isfinite (value))
            continue;

        const auto single = (float) juce::jlimit ((double) std::numeric_limits<float>::lowest(),
                                                  (double) std::numeric_limits<float>::max(), value);
        state.getChild (childById[key]).setProperty (valueProperty, (double) single, nullptr);
    }
}

void replacePresetChild (juce::ValueTree state, const juce::ValueTree& preset, const juce::Identifier& child)
{
    const auto existing = state.getChildWithName (child);

    if (existing.isValid())
        state.removeChild (existing, nullptr);

    const auto replacement = preset.getChildWithName (child);

    if (replacement.isValid())
        state.appendChild (replacement.createCopy(), nullptr);
}

//==============================================================================
const juce::Identifier PresetManager::projectPresetIdentity ("ProjectPresetIdentity");

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree)
    : apvts (parameterTree)
{
    for (auto& flag : padDirty)
        flag = false;

    apvts.state.addListener (this);
    migrateLibrary();
}

PresetManager::~PresetManager()
{
    apvts.state.removeListener (this);
}

void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (suppressEdits)
        return;

    if (tree == apvts.state && (property == editorWidthProperty || property == editorHeightProperty))
        return;

    kitDirty = true;

    if (tree.hasProperty (idProperty))
    {
        const auto id = tree[idProperty].toString();

        if (id.startsWithChar ('s'))
        {
            const auto sound = id.substring (1, 3).getIntValue();

            if (sound >= 1 && sound <= numPads)
                padDirty[(size_t) sound - 1] = true;
        }

        return;
    }

    if (tree.hasProperty (voiceIndexProperty))
    {
        const auto pad = (int) tree[voiceIndexProperty];

        if (isPad (pad))
            padDirty[(size_t) pad] = true;
    }
}

void PresetManager::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    if (! suppressEdits)
        kitDirty = true;
}

void PresetManager::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    if (! suppressEdits)
        kitDirty = true;
}

//==============================================================================
juce::File PresetManager::getPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Klavorin V2")
        .getChildFile ("Presets");
}

juce::File PresetManager::getLegacyPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library/Application Support/Wendmark Audio/Klavorin V2/Presets");
}

juce::String PresetManager::getScopeFolder (Scope scope)
{
    switch (scope)
    {
        case Scope::kit:      return "Kits";
        case Scope::sequence: return "Sequences";
        case Scope::setup:    return "Setups";
        case Scope::sound:    return "Sounds";
    }

    return {};
}

juce::File PresetManager::getScopeDirectory (Scope scope)
{
    const auto folder = getScopeFolder (scope);
    return folder.isEmpty() ? getPresetDirectory() : childByName (getPresetDirectory(), folder);
}

juce::File PresetManager::userPresetPath (Scope scope, const juce::String& relativePath, bool isFolder)
{
    return checkedPath (getScopeDirectory (scope), relativePath, isFolder);
}

//==============================================================================
void PresetManager::migrateLibrary()
{
    const auto presetFolder = getPresetDirectory();
    getScopeDirectory (Scope::kit).createDirectory();
    getScopeDirectory (Scope::sound).createDirectory();

    juce::Array<juce::File> folders { presetFolder };
    const auto legacy = getLegacyPresetDirectory();

    if (! legacy.getFullPathName().equalsIgnoreCase (presetFolder.getFullPathName()))
        folders.add (legacy);

    // A linked folder is not ours to empty: moving out of it would delete files elsewhere.
    for (const auto& folder : folders)
        if (folder.isDirectory() && ! folder.isSymbolicLink())
            migrateFolder (folder);
}

void PresetManager::removeFactoryCopies (const juce::File& folder)
{
    for (const auto& file : LibraryFiles::findXmlFiles (folder, true))
    {
        const auto name = file.getFileName();
        std::optional<juce::MemoryBlock> bytes;
        auto triedReading = false;

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const auto original = originalFilename (i);

            if (! original.endsWith (".xml")
                || (original != name && original.fromLastOccurrenceOf ("__", false, false) != name))
                continue;

            int size = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

            if (data == nullptr || size <= 0)
                continue;

            if (! triedReading)
            {
                bytes = LibraryFiles::readFile (file, LibraryFiles::maxPresetFileBytes);
                triedReading = true;
            }

            if (! bytes.has_value())
                break;

            if (bytes->getSize() == (size_t) size && std::memcmp (bytes->getData(), data, (size_t) size) == 0)
            {
                file.deleteFile();
                break;
            }
        }
    }
}

void PresetManager::migrateFolder (const juce::File& folder)
{
    removeFactoryCopies (folder);

    const auto kitFolder = getScopeDirectory (Scope::kit);
    const auto soundFolder = getScopeDirectory (Scope::sound);

    for (const auto& file : LibraryFiles::findXmlFiles (folder, false))
        migrateFile (file, childByName (kitFolder, file.getFileName()));

    const auto kits = childByName (folder, "Kits");

    for (const auto& file : LibraryFiles::findXmlFiles (kits, true))
        migrateFile (file, childByPath (kitFolder, file.getRelativePathFrom (kits)));

    const auto sounds = childByName (folder, "Sounds");

    for (const auto& file : LibraryFiles::findXmlFiles (sounds, true))
        migrateFile (file, childByPath (soundFolder, file.getRelativePathFrom (sounds)));

    const auto oldSounds = childByName (folder, "Sounds_");

    for (const auto& file : LibraryFiles::findXmlFiles (oldSounds, true))
    {
        const auto relative = file.getRelativePathFrom (oldSounds);
        const auto subFolder = relative.containsChar ('/') ? relative.upToLastOccurrenceOf ("/", false, false) : juce::String();
        auto stem = file.getFileNameWithoutExtension();

        if (stem.contains ("__"))
            stem = stem.fromFirstOccurrenceOf ("__", false, false);

        const auto name = stem + ".xml";
        migrateFile (file, childByPath (soundFolder, subFolder.isEmpty() ? name : subFolder + "/" + name));
    }

    // Counted with links, so a file that was not moved because it is a link keeps the folder.
    if (oldSounds.isDirectory() && ! oldSounds.isSymbolicLink()
        && oldSounds.findChildFiles (juce::File::findFiles, true, "*.xml", juce::File::FollowSymlinks::no).isEmpty())
        oldSounds.deleteRecursively (false);
}

void PresetManager::migrateFile (const juce::File& from, const juce::File& to)
{
    if (from.getFullPathName().equalsIgnoreCase (to.getFullPathName()))
        return;

    if (from.isSymbolicLink() || LibraryFiles::hasLinkBetween (getPresetDirectory(), to))
        return;

    to.getParentDirectory().createDirectory();

    if (to.exists() || to.isSymbolicLink())
    {
        if (to.existsAsFile() && sameBytes (from, to))
            from.deleteFile();

        return;
    }

    from.moveFileTo (to);
}

//==============================================================================
juce::ValueTree PresetManager::readPreset (const juce::String& identifier, bool outerElementOnly)
{
    if (identifier.contains ("/Factory/"))
        return readFactoryPreset (identifier, outerElementOnly);

    const auto rest = identifier.fromFirstOccurrenceOf ("/", false, false);

    if (identifier.startsWith ("Sequences/"))
        return readPresetFile (userPresetPath (Scope::sequence, rest, false), outerElementOnly);

    if (identifier.startsWith ("Setups/"))
        return readPresetFile (userPresetPath (Scope::setup, rest, false), outerElementOnly);

    if (identifier.startsWith ("Sounds/"))
        return readPresetFile (userPresetPath (Scope::sound, rest, false), outerElementOnly);

    const auto hasKitPrefix = identifier.startsWith ("Kits/");
    const auto name = hasKitPrefix ? identifier.substring (5) : identifier;

    juce::Array<juce::File> candidates { userPresetPath (Scope::kit, name, false) };

    if (! hasKitPrefix)
        candidates.add (userPresetPath (Scope::sound, name, false));

    // Where the oldest libraries kept their files.
    candidates.add (checkedPath (getPresetDirectory(), name, false));

    for (const auto& file : candidates)
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            return readPresetFile (file, outerElementOnly);

    return {};
}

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

juce::ValueTree PresetManager::makeScopedPreset (const juce::ValueTree& state, Scope scope) const
{
    if (scope == Scope::sequence)
    {
        const auto sequencer = state.getChildWithName (sequencerType);

        if (! sequencer.isValid())
            return {};

        juce::ValueTree preset (state.getType());
        preset.setProperty (typeProperty, "sequence", nullptr);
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

    if (target.getFullPathName().isEmpty() || (! overwrite && (target.exists() || target.isSymbolicLink())))
        return false;

    const auto preset = makeScopedPreset (state, scope);

    if (! preset.isValid())
        return false;

    const auto xml = preset.createXml();

    if (xml == nullptr || ! target.getParentDirectory().createDirectory())
        return false;

    return LibraryFiles::writeXmlAtomically (target, *xml);
}

//==============================================================================
void PresetManager::flushParameters()
{
    // copyState is the parameter tree's only public way to write every value into its state.
    static_cast<void> (apvts.copyState());
}

void PresetManager::replaceStateSilently (const juce::ValueTree& tree)
{
    apvts.state.removeListener (this);
    apvts.replaceState (tree);
    apvts.state.addListener (this);
}

bool PresetManager::canApplyPreset (const juce::ValueTree& preset, Scope scope, int pad) const
{
    if (scope == Scope::sound)
        return isPad (pad);

    if (preset.getType() != apvts.state.getType())
        return false;

    if (scope == Scope::sequence)
        return onApplySequencer != nullptr && preset.getChildWithName (sequencerType).isValid();

    return true;
}

void PresetManager::applyPresetState (const juce::ValueTree& preset, Scope scope, int pad, bool isAudition)
{
    const auto savedSequenceDirty = sequenceDirty.load();
    const auto savedSuppressEdits = suppressEdits;
    suppressEdits = true;

    switch (scope)
    {
        case Scope::sound:
        {
            flushParameters();
            mergePresetParameters (apvts.state, preset, soundPrefix (pad));
            setPadSampleData (pad, preset.getChildWithName (sampleType)[dataProperty]);
            flushParameters();
            break;
        }

        case Scope::sequence:
        {
            if (onApplySequencer != nullptr)
                onApplySequencer (preset);

            break;
        }

        case Scope::kit:
        {
            auto tree = apvts.copyState();
            mergePresetParameters (tree, preset, {});
            replacePresetChild (tree, preset, samplesType);

            if (preset.getChildWithName (midiMappingType).isValid())
                replacePresetChild (tree, preset, midiMappingType);

            if (preset.getChildWithName (soundMetadataType).isValid())
                replacePresetChild (tree, preset, soundMetadataType);

            replaceStateSilently (tree);
            // The parameters snap loaded values to their ranges and steps; writing those back now
            // keeps the next timer flush from reporting the load itself as an edit.
            flushParameters();

            if (onApplyKit != nullptr)
                onApplyKit (preset);

            break;
        }

        case Scope::setup:
        {
            replaceStateSilently (isAudition ? preset.createCopy() : preset);
            flushParameters();

            if (isAudition)
            {
                if (onApplyKit != nullptr)
                    onApplyKit (preset);

                if (onApplySequencer != nullptr)
                    onApplySequencer (preset);
            }
            else if (onApplySetup != nullptr)
            {
                onApplySetup (preset);
            }

            if (onReadSoundMetadata != nullptr)
                onReadSoundMetadata (preset);

            break;
        }
    }

    if (isAudition)
        sequenceDirty = savedSequenceDirty;

    suppressEdits = savedSuppressEdits;
}

void PresetManager::setPadSampleData (int pad, const juce::var& data)
{
    if (! isPad (pad))
        return;

    auto samples = apvts.state.getChildWithName (samplesType);

    if (! samples.isValid())
    {
        samples = juce::ValueTree (samplesType);
        apvts.state.appendChild (samples, nullptr);
    }

    juce::ValueTree entry;

    for (const auto& child : samples)
    {
        if (child.hasProperty (voiceIndexProperty) && (int) child[voiceIndexProperty] == pad)
        {
            entry = child;
            break;
        }
    }

    if (! entry.isValid())
    {
        entry = juce::ValueTree (sampleType);
        entry.setProperty (voiceIndexProperty, pad, nullptr);
        samples.appendChild (entry, nullptr);
    }

    const auto* block = data.getBinaryData();

    if (block != nullptr)
        entry.setProperty (dataProperty, data, nullptr);
    else
        entry.removeProperty (dataProperty, nullptr);

    if (onSetPadSample != nullptr)
        onSetPadSample (pad, block != nullptr ? *block : juce::MemoryBlock());
}

const juce::var& PresetManager::getPadSampleData (int pad) const
{
    static const juce::var none;

    for (const auto& child : apvts.state.getChildWithName (samplesType))
        if (child.hasProperty (voiceIndexProperty) && (int) child[voiceIndexProperty] == pad)
            return child.hasProperty (dataProperty) ? child.getProperty (dataProperty) : none;

    return none;
}

bool PresetManager::loadPreset (const juce::String& identifier, int pad)
{
    cancelAudition();

    const auto preset = readPreset (identifier, false);
    const auto scope = scopeOf (preset);

    if (! scope.has_value() || ! canApplyPreset (preset, *scope, pad))
        return false;

    applyPresetState (preset, *scope, pad, false);

    switch (*scope)
    {
        case Scope::sequence:
            sequenceDirty = false;
            break;

        case Scope::sound:
            padDirty[(size_t) pad] = false;
            kitDirty = true;
            break;

        case Scope::kit:
        case Scope::setup:
        {
            {
                const juce::ScopedLock lock (presetLock);
                currentPresetPath = identifier;
            }

            if (! identifier.contains ("/Factory/"))
                LibraryFiles::writeTextAtomically (lastPresetFile(), identifier);

            kitDirty = false;

            for (auto& flag : padDirty)
                flag = false;

            if (*scope == Scope::setup)
                sequenceDirty = false;

            break;
        }
    }

    return true;
}

juce::String PresetManager::readLastPreset()
{
    const auto bytes = LibraryFiles::readFile (lastPresetFile(), LibraryFiles::outerElementBytes);
    return bytes.has_value() ? LibraryFiles::bytesToText (bytes->getData(), bytes->getSize()).trim() : juce::String();
}

void PresetManager::loadStartupPreset()
{
    const auto remembered = readLastPreset();

    if (remembered.isNotEmpty() && getAvailablePresets().contains (remembered))
        loadPreset (remembered, -1);
    else
        loadPreset (defaultStartupPreset, -1);
}

void PresetManager::cancelAudition()
{
    std::atomic_store (&audition, std::shared_ptr<const Audition>());
    auditionState = {};
    auditionBaseline = {};
}

//==============================================================================
juce::StringArray PresetManager::getAvailablePresets()
{
    juce::StringArray result;

    for (const auto scope : { Scope::kit, Scope::sound, Scope::sequence, Scope::setup })
    {
        const auto folder = getScopeDirectory (scope);

        if (! folder.isDirectory() || folder.isSymbolicLink())
            continue;

        for (const auto& file : LibraryFiles::findXmlFiles (folder, true))
        {
            const auto relative = file.getRelativePathFrom (folder).replaceCharacter ('\\', '/').dropLastCharacters (4);

            // A name no identifier can reach (an illegal or "Factory" piece) would only fail to load.
            if (splitRelativePath (relative).has_value())
                result.add (getScopeFolder (scope) + "/" + relative);
        }
    }

    for (const auto& file : LibraryFiles::findXmlFiles (getPresetDirectory(), false))
    {
        const auto name = file.getFileName().dropLastCharacters (4);

        if (splitRelativePath (name).has_value())
            result.add ("Kits/" + name);
    }

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto original = originalFilename (i);

        if (! original.endsWith (".xml"))
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

        if (data == nullptr || size <= 0)
            continue;

        const auto xml = LibraryFiles::parseXml (LibraryFiles::bytesToText (data, (size_t) size), true);

        if (xml == nullptr)
            continue;

        const auto type = xml->getStringAttribute (typeProperty);
        auto isSound = xml->getTagName().equalsIgnoreCase (soundPresetType.toString()) || type == "sound";
        const auto isParameters = xml->getTagName().equalsIgnoreCase ("Parameters");

        if (isSound == isParameters)
            isSound = original.contains ("__") && ! original.containsIgnoreCase ("Kit");

        const juce::String folder = type == "sequence" ? "Sequences"
                                  : type == "setup"    ? "Setups"
                                  : isSound            ? "Sounds"
                                                       : "Kits";

        result.addIfNotAlreadyThere (folder + "/Factory/" + original.upToLastOccurrenceOf (".", false, false).replace ("__", "/"));
    }

    result.sort (true);
    return result;
}

std::optional<PresetManager::Scope> PresetManager::getPresetScope (const juce::String& identifier)
{
    const auto tree = readPreset (identifier, true);
    const auto scope = scopeOf (tree);

    if (scope == Scope::sound)
        return scope;

    if (scope.has_value() && tree.getType() == apvts.state.getType())
        return scope;

    return std::nullopt;
}

juce::StringArray PresetManager::getFavoritePresets()
{
    juce::StringArray result;
    readFavorites (result);
    return result;
}

bool PresetManager::updateFavorites (const std::function<void (juce::StringArray&)>& edit)
{
    static juce::CriticalSection localFavoritesLock;
    const juce::ScopedLock local (localFavoritesLock);

    const auto file = favoritesFile();
    LibraryLock lock ("Klavorin favorites " + juce::String (file.getFullPathName().hashCode64()));

    if (! lock.enter (LibraryLock::defaultTimeoutMilliseconds))
        return false;

    juce::StringArray before;

    // A list that is there but cannot be read may still be the user's only record of it.
    if (readFavorites (before) == FavoritesFile::unreadable)
        return false;

    auto after = before;

    if (edit != nullptr)
        edit (after);

    if (after == before)
        return true;

    juce::XmlElement root ("Favorites");

    for (const auto& path : after)
        root.createNewChildElement ("Preset")->setAttribute (pathAttribute, path);

    const auto text = root.toString();
    return file.getParentDirectory().createDirectory()
           && LibraryFiles::writeAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool PresetManager::setPresetFavorite (const juce::String& identifier, bool favourite)
{
    if (favourite && ! getPresetScope (identifier).has_value())
        return false;

    return updateFavorites ([&identifier, favourite] (juce::StringArray& list)
    {
        if (favourite)
            list.addIfNotAlreadyThere (identifier);
        else
            list.removeString (identifier);
    });
}

bool PresetManager::moveUserItem (Scope scope, const juce::String& from, const juce::String& to, bool isFolder)
{
    const auto source = userPresetPath (scope, from, isFolder);
    const auto target = userPresetPath (scope, to, isFolder);

    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty()
        || target.exists() || target.isSymbolicLink() || target.isAChildOf (source))
        return false;

    if (isFolder ? ! source.isDirectory() : ! source.existsAsFile())
        return false;

    if (! target.getParentDirectory().createDirectory() || ! source.moveFileTo (target))
        return false;

    const auto oldId = getScopeFolder (scope) + "/" + from;
    const auto newId = getScopeFolder (scope) + "/" + to;

    {
        const juce::ScopedLock lock (presetLock);

        if (const auto moved = movedIdentifier (currentPresetPath, oldId, newId, isFolder))
            currentPresetPath = *moved;
    }

    if (const auto moved = movedIdentifier (readLastPreset(), oldId, newId, isFolder))
        LibraryFiles::writeTextAtomically (lastPresetFile(), *moved);

    updateFavorites ([&] (juce::StringArray& list)
    {
        for (auto& entry : list)
            if (const auto moved = movedIdentifier (entry, oldId, newId, isFolder))
                entry = *moved;
    });

    return true;
}

bool PresetManager::trashUserItem (Scope scope, const juce::String& relativePath, bool isFolder)
{
    const auto item = userPresetPath (scope, relativePath, isFolder);

    if (item.getFullPathName().isEmpty())
        return false;

    if (isFolder ? ! item.isDirectory() : ! item.existsAsFile())
        return false;

    if (! LibraryFiles::moveToTrash (item) && item.exists())
        return false;

    const auto id = getScopeFolder (scope) + "/" + relativePath;

    {
        const juce::ScopedLock lock (presetLock);

        if (isInside (currentPresetPath, id, isFolder))
            currentPresetPath = "Default";
    }

    if (isInside (readLastPreset(), id, isFolder))
        lastPresetFile().deleteFile();

    updateFavorites ([&] (juce::StringArray& list)
    {
        for (int i = list.size(); --i >= 0;)
            if (isInside (list[i], id, isFolder))
                list.remove (i);
    });

    return true;
}
