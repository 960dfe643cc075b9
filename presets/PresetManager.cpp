#include "presets/PresetManager.h"

#include "presets/LibraryChanges.h"
#include "presets/LibraryFiles.h"
#include "presets/RegularFiles.h"
#include "presets/UserFolders.h"
#include "sequencer/StateValues.h"
#include "resources/BinaryData.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include <sys/stat.h>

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

// A name the user types for something new.
bool isAcceptablePiece (const juce::String& piece)
{
    return piece.trim().isNotEmpty()
           && piece != "." && piece != ".."
           && ! piece.equalsIgnoreCase ("Factory")
           && juce::File::createLegalFileName (piece) == piece;
}

// Longest file name Linux allows, in bytes.
constexpr size_t maxNameBytes = 255;

// A name that a file or folder already in the library may have: anything Linux allows, except
// the two names that mean other folders and the one that marks factory identifiers.
bool isExistingPiece (const juce::String& piece)
{
    return piece.isNotEmpty() && piece != "." && piece != ".."
           && ! piece.equalsIgnoreCase ("Factory")
           && piece.getNumBytesAsUTF8() <= maxNameBytes;
}

enum class Names
{
    typed,   // as the Parts normalise what the user types
    existing // as Linux allows them
};

std::optional<juce::StringArray> splitRelativePath (const juce::String& relativePath, Names names = Names::typed)
{
    if (relativePath.isEmpty() || (names == Names::typed && relativePath.containsChar ('\\')))
        return std::nullopt;

    juce::StringArray pieces;
    pieces.addTokens (relativePath, "/", "");

    if (pieces.isEmpty())
        return std::nullopt;

    for (const auto& piece : pieces)
        if (names == Names::typed ? ! isAcceptablePiece (piece) : ! isExistingPiece (piece))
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
juce::File checkedPath (const juce::File& base, const juce::String& relativePath, bool isFolder, Names names = Names::typed)
{
    const auto pieces = splitRelativePath (relativePath, names);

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
        result = childByName (result.getParentDirectory(), result.getFileName() + ".xml");

    if (result.isSymbolicLink())
        return {};

    return result;
}

juce::ValueTree parsePresetText (const juce::String& text, bool outerElementOnly)
{
    const auto xml = LibraryFiles::parseXml (text, outerElementOnly);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

size_t maxTextBytes (bool outerElementOnly)
{
    return (size_t) (outerElementOnly ? LibraryFiles::outerElementBytes : LibraryFiles::maxPresetFileBytes);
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

        return parsePresetText (LibraryFiles::bytesToTextStart (data, (size_t) size, maxTextBytes (outerElementOnly)),
                                outerElementOnly);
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
    damaged,   // there, but no list can be read from it: it is set aside, never overwritten
    unreadable // there, but it could not be opened or read at this moment
};

FavoritesFile readFavorites (juce::StringArray& result)
{
    result.clear();
    auto bytes = RegularFiles::read (favoritesFile(), maxFavoritesFileBytes, true);

    switch (bytes.outcome)
    {
        case RegularFiles::Outcome::read:       break;
        case RegularFiles::Outcome::missing:    return FavoritesFile::missing;
        case RegularFiles::Outcome::notRegular:
        case RegularFiles::Outcome::tooLarge:   return FavoritesFile::damaged;
        case RegularFiles::Outcome::folder:
        case RegularFiles::Outcome::failed:     return FavoritesFile::unreadable;
    }

    const auto text = LibraryFiles::bytesToText (bytes.bytes.getData(), bytes.bytes.getSize());

    if (text.trim().isEmpty())
        return FavoritesFile::read;

    const auto xml = LibraryFiles::parseXml (text, false);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Favorites"))
        return FavoritesFile::damaged;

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
// The user file that an identifier names, found as the reader finds it; an empty File when the
// identifier names a factory preset or no file.
juce::File userPresetFileFor (const juce::String& identifier)
{
    if (identifier.contains ("/Factory/"))
        return {};

    const auto rest = identifier.fromFirstOccurrenceOf ("/", false, false);

    if (identifier.startsWith ("Sequences/"))
        return PresetManager::existingUserPresetPath (PresetManager::Scope::sequence, rest, false);

    if (identifier.startsWith ("Setups/"))
        return PresetManager::existingUserPresetPath (PresetManager::Scope::setup, rest, false);

    if (identifier.startsWith ("Sounds/"))
        return PresetManager::existingUserPresetPath (PresetManager::Scope::sound, rest, false);

    const auto hasKitPrefix = identifier.startsWith ("Kits/");
    const auto name = hasKitPrefix ? identifier.substring (5) : identifier;

    juce::Array<juce::File> candidates { PresetManager::existingUserPresetPath (PresetManager::Scope::kit, name, false) };

    if (! hasKitPrefix)
        candidates.add (PresetManager::existingUserPresetPath (PresetManager::Scope::sound, name, false));

    // Where the oldest libraries kept their files.
    candidates.add (checkedPath (PresetManager::getPresetDirectory(), name, false, Names::existing));

    for (const auto& file : candidates)
        if (RegularFiles::isRegularFile (file))
            return file;

    return {};
}

// A folder itself, not a link to one. JUCE's isDirectory also says yes for a socket.
bool isRealFolder (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty() && ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISDIR (info.st_mode);
}

bool existsOrIsLink (const juce::File& file)
{
    return file.exists() || file.isSymbolicLink();
}

// Writes the preset as a new file, or over the old one with overwrite. Folders made for it are
// taken away again when the write fails, so a failed save leaves the library as it was.
bool writePresetFile (const juce::File& target, const juce::ValueTree& preset, bool overwrite)
{
    const auto xml = preset.createXml();

    if (xml == nullptr || target.getFullPathName().isEmpty())
        return false;

    juce::Array<juce::File> created;

    if (LibraryFiles::createFolders (target.getParentDirectory(), created)
        && LibraryFiles::writeXmlAtomically (target, *xml, overwrite))
        return true;

    LibraryFiles::removeCreatedFolders (created);
    return false;
}

// The child named prefix + suffix, or with " (2)", " (3)" and so on before the suffix when that
// is taken. Joined by text, so a name such as "~root" stays inside folder.
juce::File nonexistentChild (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
{
    auto file = childByName (folder, prefix + suffix);

    if (! existsOrIsLink (file))
        return file;

    auto base = prefix;
    int number = 1;
    const auto open = base.lastIndexOfChar ('(');

    if (base.endsWithChar (')') && open > 0 && base.substring (open + 1, base.length() - 1).containsOnly ("0123456789")
        && base.length() - open > 2)
    {
        number = base.substring (open + 1, base.length() - 1).getIntValue();
        base = base.substring (0, open).trimEnd();
    }

    do
        file = childByName (folder, base + " (" + juce::String (++number) + ")" + suffix);
    while (existsOrIsLink (file));

    return file;
}

// Parameter values of a preset by id; values that are not finite numbers are left out, as if
// the preset did not have them.
std::map<juce::String, float> parameterValues (const juce::ValueTree& preset)
{
    std::map<juce::String, float> result;

    for (const auto& child : preset)
    {
        const auto id = child[idProperty].toString();

        if (id.isEmpty() || ! child.hasProperty (valueProperty))
            continue;

        const auto value = StateValues::readFinite (child[valueProperty], 0.0).value_or (std::numeric_limits<double>::quiet_NaN());

        if (std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max())
            result[id] = (float) value;
    }

    return result;
}

const float* findValue (const std::map<juce::String, float>& values, const juce::String& key)
{
    const auto found = values.find (key);
    return found != values.end() ? &found->second : nullptr;
}

// The sample a sound or kit preset holds for the pad, or void.
juce::var presetSample (const juce::ValueTree& preset, PresetManager::Scope scope, int pad)
{
    juce::var data;

    if (scope == PresetManager::Scope::sound)
    {
        data = preset.getChildWithName (sampleType)[dataProperty];
    }
    else
    {
        for (const auto& sample : preset.getChildWithName (samplesType))
        {
            if (sample.hasProperty (voiceIndexProperty) && (int) sample[voiceIndexProperty] == pad)
            {
                data = sample[dataProperty];
                break;
            }
        }
    }

    return data.isBinaryData() ? data : juce::var();
}

float morphTarget (const PresetManager::MorphParameter& p, float amount)
{
    if (amount <= 0.0f)
        return p.valueA;

    if (amount >= 1.0f)
        return p.valueB;

    switch (p.kind)
    {
        case 1:  return 0.0f;
        case 2:  return p.valueB * amount;
        case 3:  return p.valueA * (1.0f - amount);
        default: break;
    }

    if (p.discrete)
        return amount < 0.5f ? p.valueA : p.valueB;

    return p.valueA + (p.valueB - p.valueA) * amount;
}

const juce::var& sampleOfSide (const PresetManager::MorphSample& s, int side)
{
    return side < 0 ? s.original : (side == 0 ? s.sampleA : s.sampleB);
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

        const auto value = StateValues::readFinite (child[valueProperty], 0.0).value_or (std::numeric_limits<double>::quiet_NaN());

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

    // What killed processes left half done; a move whose item arrived has its names follow it.
    LibraryRecovery::recoverOnce (getPresetDirectory(), [this] (const juce::String& oldId, const juce::String& newId, bool isFolder)
    {
        if (const auto moved = movedIdentifier (readLastPreset(), oldId, newId, isFolder))
            LibraryFiles::writeTextAtomically (lastPresetFile(), *moved);

        updateFavorites ([&] (juce::StringArray& list)
        {
            for (auto& entry : list)
                if (const auto moved = movedIdentifier (entry, oldId, newId, isFolder))
                    entry = *moved;
        });
    });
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
    return UserFolders::configDirectory()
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

juce::File PresetManager::existingUserPresetPath (Scope scope, const juce::String& relativePath, bool isFolder)
{
    return checkedPath (getScopeDirectory (scope), relativePath, isFolder, Names::existing);
}

//==============================================================================
juce::File PresetManager::getMigrationMarkFile()
{
    return childByName (getPresetDirectory(), ".migrated");
}

void PresetManager::migrateLibrary()
{
    const auto presetFolder = getPresetDirectory();
    getScopeDirectory (Scope::kit).createDirectory();
    getScopeDirectory (Scope::sound).createDirectory();

    // The user's own library is walked once, by the first instance after this version came:
    // a project with many instances would otherwise read every user preset once per instance.
    // The legacy folder, which nothing else writes, is looked at whenever it is there.
    const auto mark = getMigrationMarkFile();
    juce::Array<juce::File> folders;

    if (! existsOrIsLink (mark))
        folders.add (presetFolder);

    const auto legacy = getLegacyPresetDirectory();

    if (! legacy.getFullPathName().equalsIgnoreCase (presetFolder.getFullPathName()))
        folders.add (legacy);

    // A linked folder is not ours to empty: moving out of it would delete files elsewhere.
    for (const auto& folder : folders)
        if (isRealFolder (folder))
            migrateFolder (folder);

    if (! existsOrIsLink (mark))
        LibraryFiles::writeTextAtomically (mark, "1");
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

    // Never over a file that appeared meanwhile (File::moveFileTo would delete it first).
    LibraryFiles::moveWithoutReplacing (from, to);
}

//==============================================================================
juce::ValueTree PresetManager::readPreset (const juce::String& identifier, bool outerElementOnly)
{
    if (identifier.contains ("/Factory/"))
        return readFactoryPreset (identifier, outerElementOnly);

    return readPresetFile (userPresetFileFor (identifier), outerElementOnly);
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

    return writePresetFile (target, preset, overwrite);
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
    const juce::ScopedLock writing (stateLock);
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

            if (onApplyKit != nullptr)
                onApplyKit (preset);

            break;
        }

        case Scope::setup:
        {
            replaceStateSilently (isAudition ? preset.createCopy() : preset);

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

    const juce::ScopedLock writing (stateLock);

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

juce::String PresetManager::readLastPresetExactly()
{
    const auto bytes = LibraryFiles::readFile (lastPresetFile(), LibraryFiles::outerElementBytes);
    return bytes.has_value() ? LibraryFiles::bytesToText (bytes->getData(), bytes->getSize()) : juce::String();
}

juce::String PresetManager::readLastPreset()
{
    return readLastPresetExactly().trim();
}

void PresetManager::loadStartupPreset()
{
    const auto exact = readLastPresetExactly();
    const auto trimmed = exact.trim();

    // The name as it was written wins: a kit whose name ends in a blank is that kit, not
    // another without the blank.
    if (trimmed.isNotEmpty() && isListed (exact))
        loadPreset (exact, -1);
    else if (trimmed.isNotEmpty() && isListed (trimmed))
        loadPreset (trimmed, -1);
    else
        loadPreset (defaultStartupPreset, -1);
}

bool PresetManager::isListed (const juce::String& identifier)
{
    // What getAvailablePresets would say about this one identifier, without walking the library.
    if (identifier.contains ("/Factory/"))
        return getAvailablePresets().contains (identifier);

    const auto scopeName = identifier.upToFirstOccurrenceOf ("/", false, false);
    const auto rest = identifier.fromFirstOccurrenceOf ("/", false, false);

    for (const auto scope : { Scope::kit, Scope::sound, Scope::sequence, Scope::setup })
    {
        if (scopeName != getScopeFolder (scope))
            continue;

        const auto pieces = splitRelativePath (rest, Names::existing);

        // Deeper than the listing descends, or not a file the listing would find.
        if (pieces.has_value() && pieces->size() <= LibraryFiles::maxFolderDepth + 1
            && RegularFiles::isRegularFile (existingUserPresetPath (scope, rest, false)))
            return true;

        // Loose files of the oldest layout are listed as kits.
        return scope == Scope::kit && pieces.has_value() && pieces->size() == 1
               && RegularFiles::isRegularFile (checkedPath (getPresetDirectory(), rest, false, Names::existing));
    }

    return false;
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
            auto relative = file.getRelativePathFrom (folder).dropLastCharacters (4);

            // Only where the separator is one: on Linux a backslash is part of a name.
            if (juce::File::getSeparatorChar() == '\\')
                relative = relative.replaceCharacter ('\\', '/');

            // A name no identifier can reach (a "Factory" piece, or "." left of ".xml") would only
            // fail to load.
            if (splitRelativePath (relative, Names::existing).has_value())
                result.add (getScopeFolder (scope) + "/" + relative);
        }
    }

    for (const auto& file : LibraryFiles::findXmlFiles (getPresetDirectory(), false))
    {
        const auto name = file.getFileName().dropLastCharacters (4);

        if (splitRelativePath (name, Names::existing).has_value())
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

        const auto xml = LibraryFiles::parseXml (LibraryFiles::bytesToTextStart (data, (size_t) size, maxTextBytes (true)), true);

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
    const auto found = readFavorites (before);

    // A list that cannot be read now may still be the user's only record of it.
    if (found == FavoritesFile::unreadable)
        return false;

    // A damaged one is kept beside it under a dated name, and a new list starts empty.
    if (found == FavoritesFile::damaged && ! setAsideDamagedFavorites (file))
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

namespace
{
juce::CriticalSection libraryNoticeLock;
juce::String pendingLibraryNotice;
} // namespace

bool PresetManager::setAsideDamagedFavorites (const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");

    for (int attempt = 1; attempt < 100; ++attempt)
    {
        const auto name = file.getFileName() + ".damaged-" + stamp + (attempt == 1 ? juce::String() : "-" + juce::String (attempt));
        const auto backup = childByName (file.getParentDirectory(), name);

        if (LibraryFiles::moveWithoutReplacing (file, backup))
        {
            const juce::ScopedLock lock (libraryNoticeLock);
            pendingLibraryNotice = "The favourites list could not be read. It was kept as \"" + name
                                   + "\" in the preset folder, and a new list was started.";
            return true;
        }

        if (! existsOrIsLink (backup))
            return false;
    }

    return false;
}

juce::String PresetManager::takeLibraryNotice()
{
    const juce::ScopedLock lock (libraryNoticeLock);
    return std::exchange (pendingLibraryNotice, {});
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
    // Journaled for the length of the move, so the names below follow the item even after a kill.
    const auto journal = LibraryChange::startMove (getPresetDirectory(), getScopeFolder (scope), from, to, isFolder);

    const auto source = existingUserPresetPath (scope, from, isFolder);
    const auto target = moveTargetPath (scope, from, to, isFolder);

    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty()
        || target.exists() || target.isSymbolicLink() || target.isAChildOf (source))
        return false;

    if (isFolder ? ! isRealFolder (source) : ! RegularFiles::isRegularFile (source))
        return false;

    // rename(2) that refuses to replace: a file that appeared at the target meanwhile stays.
    juce::Array<juce::File> created;

    if (! LibraryFiles::createFolders (target.getParentDirectory(), created)
        || ! LibraryFiles::moveWithoutReplacing (source, target))
    {
        LibraryFiles::removeCreatedFolders (created);
        return false;
    }

    const auto oldId = getScopeFolder (scope) + "/" + from;
    const auto newId = getScopeFolder (scope) + "/" + to;

    {
        const juce::ScopedLock lock (presetLock);

        if (const auto moved = movedIdentifier (currentPresetPath, oldId, newId, isFolder))
            currentPresetPath = *moved;
    }

    if (const auto remembered = rememberedPreset (oldId, isFolder))
        if (const auto moved = movedIdentifier (*remembered, oldId, newId, isFolder))
            LibraryFiles::writeTextAtomically (lastPresetFile(), *moved);

    updateFavorites ([&] (juce::StringArray& list)
    {
        for (auto& entry : list)
            if (const auto moved = movedIdentifier (entry, oldId, newId, isFolder))
                entry = *moved;
    });

    return true;
}

juce::File PresetManager::moveTargetPath (Scope scope, const juce::String& from, const juce::String& to, bool isFolder)
{
    const auto pieces = splitRelativePath (to, Names::existing);

    if (! pieces.has_value())
        return {};

    // New names are normalised as typed names are; a name that is already there (a folder on the
    // way, or the item's own name when it only changes folder) is taken as it is.
    auto folder = getScopeDirectory (scope);

    for (int i = 0; i < pieces->size(); ++i)
    {
        const auto& piece = (*pieces)[i];
        const auto isLast = i == pieces->size() - 1;
        folder = childByName (folder, piece);

        if (isAcceptablePiece (piece))
            continue;

        if (isLast ? piece != from.fromLastOccurrenceOf ("/", false, false) : ! isRealFolder (folder))
            return {};
    }

    return existingUserPresetPath (scope, to, isFolder);
}

std::optional<juce::String> PresetManager::rememberedPreset (const juce::String& id, bool isFolder)
{
    // Exactly as written first, so a name that ends in a blank is found; trimmed as the file
    // format reads it otherwise.
    const auto exact = readLastPresetExactly();

    for (const auto& remembered : { exact, exact.trim() })
        if (isInside (remembered, id, isFolder))
            return remembered;

    return std::nullopt;
}

bool PresetManager::trashUserItem (Scope scope, const juce::String& relativePath, bool isFolder)
{
    const auto item = existingUserPresetPath (scope, relativePath, isFolder);

    if (item.getFullPathName().isEmpty())
        return false;

    if (isFolder ? ! isRealFolder (item) : ! RegularFiles::isRegularFile (item))
        return false;

    if (! LibraryFiles::moveToTrash (item) && (item.exists() || item.isSymbolicLink()))
        return false;

    const auto id = getScopeFolder (scope) + "/" + relativePath;

    {
        const juce::ScopedLock lock (presetLock);

        if (isInside (currentPresetPath, id, isFolder))
            currentPresetPath = "Default";
    }

    if (rememberedPreset (id, isFolder).has_value())
        lastPresetFile().deleteFile();

    updateFavorites ([&] (juce::StringArray& list)
    {
        for (int i = list.size(); --i >= 0;)
            if (isInside (list[i], id, isFolder))
                list.remove (i);
    });

    return true;
}

//==============================================================================
bool nearlyEqual (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}

//==============================================================================
bool PresetManager::saveSound (int pad, const juce::String& name, bool overwrite)
{
    const auto rest = name.startsWith ("Sounds/") ? name.substring (7) : name;
    const auto target = userPresetPath (Scope::sound, rest, false);

    if (! isPad (pad) || target.getFullPathName().isEmpty() || (! overwrite && existsOrIsLink (target)))
        return false;

    // A sound needs only its parameters and sample, which the parameter tree's state holds.
    if (! writePresetFile (target, makeSoundPreset (apvts.copyState(), pad, name), overwrite))
        return false;

    padDirty[(size_t) pad] = false;
    return true;
}

bool PresetManager::saveScopedPreset (Scope scope, const juce::String& name, bool overwrite)
{
    auto state = apvts.copyState();

    if (onFillState != nullptr)
        onFillState (state);

    if (! writeScopedPreset (state, scope, name, overwrite))
        return false;

    if (scope == Scope::kit || scope == Scope::setup)
    {
        const auto identifier = getScopeFolder (scope) + "/" + name;

        {
            const juce::ScopedLock lock (presetLock);
            currentPresetPath = identifier;
        }

        LibraryFiles::writeTextAtomically (lastPresetFile(), identifier);
        kitDirty = false;

        for (auto& flag : padDirty)
            flag = false;
    }

    if (scope == Scope::sequence || scope == Scope::setup)
        sequenceDirty = false;

    return true;
}

PresetManager::ExtractResult PresetManager::extract (const juce::String& source, Scope target, const juce::String& name, bool overwrite)
{
    if (target == Scope::setup)
        return ExtractResult::failed;

    const auto tree = readPreset (source, false);

    if (! tree.isValid() || tree.getType() != apvts.state.getType())
        return ExtractResult::failed;

    const auto sourceScope = scopeOf (tree);
    const auto allowed = sourceScope == Scope::setup || (sourceScope == Scope::kit && target == Scope::sound);

    if (! allowed)
        return ExtractResult::failed;

    const auto intoFolder = target == Scope::sound;
    const auto file = userPresetPath (target, name, intoFolder);

    if (file.getFullPathName().isEmpty())
        return ExtractResult::failed;

    if (existsOrIsLink (file) && file.isDirectory() != intoFolder)
        return ExtractResult::failed;

    // Writing a setup's kit or sequence over the setup's own file would lose the rest of it.
    if (! intoFolder)
    {
        const auto sourceFile = userPresetFileFor (source);

        if (sourceFile.getFullPathName().isNotEmpty() && sourceFile.getFullPathName().equalsIgnoreCase (file.getFullPathName()))
            return ExtractResult::sameAsSource;
    }

    static juce::CriticalSection localExtractionLock;
    const juce::ScopedLock local (localExtractionLock);

    LibraryLock lock ("Klavorin preset extraction " + juce::String (file.getFullPathName().hashCode64()));

    if (! lock.enter (extractionLockTimeoutMilliseconds))
        return ExtractResult::failed;

    if (existsOrIsLink (file) && ! overwrite)
        return ExtractResult::exists;

    const auto written = intoFolder ? writeExtractedSounds (tree, file, overwrite)
                                    : writeScopedPreset (tree, target, name, overwrite);

    return written ? ExtractResult::extracted : ExtractResult::failed;
}

bool PresetManager::writeExtractedSounds (const juce::ValueTree& kit, const juce::File& folder, bool overwrite)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    // The change's folder is locked while this runs and journals the placement, so that a
    // kill at any step leaves the twelve old files or the twelve new ones (LibraryRecovery).
    const auto change = LibraryChange::start (getPresetDirectory());

    if (change == nullptr)
        return false;

    const auto staging = change->getStagingFolder();
    const auto metadata = kit.getChildWithName (soundMetadataType);
    juce::StringArray fileNames;

    for (int pad = 0; pad < numPads; ++pad)
    {
        juce::String soundName;

        for (const auto& sound : metadata)
        {
            if (sound.hasProperty ("index") && (int) sound["index"] == pad)
            {
                soundName = sound[nameProperty].toString();
                break;
            }
        }

        auto stem = juce::File::createLegalFileName (soundName).trim();

        while (stem.endsWithChar ('.'))
            stem = stem.dropLastCharacters (1);

        if (stem.isEmpty() || stem.equalsIgnoreCase ("Factory"))
            stem = "Pad " + juce::String (pad + 1).paddedLeft ('0', 2);

        const auto file = nonexistentChild (staging, stem, ".xml");
        const auto xml = makeSoundPreset (kit, pad, file.getFileNameWithoutExtension()).createXml();

        if (xml == nullptr || ! LibraryFiles::writeXmlAtomically (file, *xml, false))
            return false;

        fileNames.add (file.getFileName());
    }

    // A new folder appears in one rename: whole or not there.
    if (! existsOrIsLink (folder))
    {
        juce::Array<juce::File> created;
        const auto moved = LibraryFiles::createFolders (folder.getParentDirectory(), created)
                           && LibraryFiles::moveWithoutReplacing (staging, folder);

        if (! moved)
            LibraryFiles::removeCreatedFolders (created);

        return moved;
    }

    const auto backup = change->getBackupFolder();

    if (! overwrite || ! folder.isDirectory() || folder.isSymbolicLink()
        || ::mkdir (backup.getFullPathName().toRawUTF8(), 0700) != 0)
        return false;

    std::vector<LibraryChange::Placement> placements;

    for (const auto& fileName : fileNames)
    {
        const auto existing = childByName (folder, fileName);

        if (existing.isSymbolicLink() || existing.isDirectory())
            return false;

        if (existing.exists() && ! LibraryFiles::keepBackup (existing, childByName (backup, fileName)))
            return false;

        placements.push_back ({ fileName, existing.exists() });
    }

    if (! change->recordPlacement (folder, placements))
        return false;

    for (int placed = 0; placed < fileNames.size(); ++placed)
    {
        if (LibraryFiles::replaceFile (childByName (staging, fileNames[placed]), childByName (folder, fileNames[placed])))
            continue;

        auto undone = change->recordUndoing();

        for (int i = 0; i < placed; ++i)
        {
            const auto inPlace = childByName (folder, fileNames[i]);
            const auto kept = childByName (backup, fileNames[i]);

            if (kept.existsAsFile())
                undone = LibraryFiles::replaceFile (kept, inPlace) && undone;
            else
                undone = inPlace.deleteFile() && undone;
        }

        // Where the undo failed, the backup of the user's files is all that is left of them.
        if (! undone)
            change->keep();

        return false;
    }

    change->recordFinished();
    return true;
}

//==============================================================================
bool PresetManager::isAuditionCurrent() const
{
    return auditionState.isValid() && auditionState == apvts.state;
}

bool PresetManager::beginAudition (const juce::String& identifier, int pad)
{
    const auto preset = readPreset (identifier, false);
    const auto scope = scopeOf (preset);

    if (! scope.has_value() || ! canApplyPreset (preset, *scope, pad))
        return false;

    cancelAudition();

    auto state = apvts.copyState();

    if (onFillState != nullptr)
        onFillState (state);

    auto record = std::make_shared<Audition>();
    record->scope = *scope;
    record->index = pad;
    record->snapshot = *scope == Scope::sound ? makeSoundPreset (state, pad, {}) : state;
    record->kitDirty = kitDirty;
    record->sequenceDirty = sequenceDirty;

    for (size_t i = 0; i < padDirty.size(); ++i)
        record->padDirty[i] = padDirty[i];

    std::atomic_store (&audition, std::shared_ptr<const Audition> (std::move (record)));

    applyPresetState (preset, *scope, pad, true);
    auditionState = apvts.state;
    auditionBaseline = auditionSnapshot (*scope, pad);
    return true;
}

void PresetManager::cancelAudition()
{
    const auto record = std::atomic_load (&audition);

    if (record != nullptr && isAuditionCurrent())
    {
        applyPresetState (record->snapshot, record->scope, record->index, true);

        if (record->scope == Scope::kit && onReadSoundMetadata != nullptr)
            onReadSoundMetadata (record->snapshot);

        switch (record->scope)
        {
            case Scope::kit:
            case Scope::setup:
                kitDirty = record->kitDirty;

                for (size_t i = 0; i < padDirty.size(); ++i)
                    padDirty[i] = record->padDirty[i];

                break;

            case Scope::sound:
            {
                const auto pad = (size_t) record->index;
                padDirty[pad] = record->padDirty[pad];
                auto anyPad = false;

                for (const auto& flag : padDirty)
                    anyPad = anyPad || flag;

                kitDirty = record->kitDirty || anyPad;
                break;
            }

            case Scope::sequence:
                break;
        }

        if (record->scope == Scope::sequence || record->scope == Scope::setup)
            sequenceDirty = record->sequenceDirty;
    }

    std::atomic_store (&audition, std::shared_ptr<const Audition>());
    auditionState = {};
    auditionBaseline = {};
}

juce::ValueTree PresetManager::auditionSnapshot (Scope scope, int pad)
{
    auto state = apvts.copyState();

    if (onFillState != nullptr)
        onFillState (state);

    if (scope == Scope::sound)
        return makeSoundPreset (state, pad, {});

    auto preset = makeScopedPreset (state, scope);
    auto sequencer = preset.getChildWithName (sequencerType);

    // Whether the transport runs is no edit of the preset.
    if (sequencer.isValid())
        sequencer.removeProperty ("playing", nullptr);

    return preset;
}

bool PresetManager::isAuditionEdited()
{
    const auto record = std::atomic_load (&audition);

    if (record == nullptr || ! isAuditionCurrent())
        return false;

    const auto now = auditionSnapshot (record->scope, record->index);

    if (now == auditionBaseline)
        return false;

    if (! now.isValid() || ! auditionBaseline.isValid())
        return true;

    return ! now.isEquivalentTo (auditionBaseline);
}

bool PresetManager::writeAuditionCopy (const juce::String& name, bool fromSnapshot)
{
    const auto record = std::atomic_load (&audition);

    if (record == nullptr || ! isAuditionCurrent())
        return false;

    const auto filledState = [this]
    {
        auto state = apvts.copyState();

        if (onFillState != nullptr)
            onFillState (state);

        return state;
    };

    if (record->scope == Scope::sound)
    {
        const auto file = userPresetPath (Scope::sound, name, false);

        if (file.getFullPathName().isEmpty() || existsOrIsLink (file))
            return false;

        auto tree = fromSnapshot ? record->snapshot.createCopy() : makeSoundPreset (filledState(), record->index, name);
        tree.setProperty (nameProperty, name, nullptr);
        return writePresetFile (file, tree, false);
    }

    return writeScopedPreset (fromSnapshot ? record->snapshot : filledState(), record->scope, name, false);
}

bool PresetManager::commitAudition (const juce::String& identifier, bool saved)
{
    const auto record = std::atomic_load (&audition);

    if (record == nullptr || ! isAuditionCurrent())
        return false;

    flushParameters();
    std::atomic_store (&audition, std::shared_ptr<const Audition>());
    auditionState = {};
    auditionBaseline = {};

    const auto edited = ! saved;

    switch (record->scope)
    {
        case Scope::kit:
        case Scope::setup:
        {
            {
                const juce::ScopedLock lock (presetLock);
                currentPresetPath = identifier;
            }

            if (saved || ! identifier.contains ("/Factory/"))
                LibraryFiles::writeTextAtomically (lastPresetFile(), identifier);

            kitDirty = edited;

            for (auto& flag : padDirty)
                flag = edited;

            break;
        }

        case Scope::sound:
            kitDirty = true;
            padDirty[(size_t) record->index] = edited;
            break;

        case Scope::sequence:
            break;
    }

    if (record->scope == Scope::sequence || record->scope == Scope::setup)
        sequenceDirty = edited;

    return true;
}

//==============================================================================
void PresetManager::MorphParameter::write (float normalisedValue)
{
    parameter->setValueNotifyingHost (normalisedValue);
    lastWritten = parameter->getValue();
    node.setProperty (valueProperty, (double) parameter->convertFrom0to1 (lastWritten), nullptr);
}

bool PresetManager::isMorphCurrent() const
{
    return morphPreview.has_value() && morphPreview->state == apvts.state;
}

bool PresetManager::beginMorph (Scope scope, int pad, const juce::String& presetA, const juce::String& presetB)
{
    endMorph (false);

    if (scope != Scope::kit && ! (scope == Scope::sound && isPad (pad)))
        return false;

    const auto a = readPreset (presetA, false);
    const auto b = readPreset (presetB, false);

    if (scopeOf (a) != scope || scopeOf (b) != scope)
        return false;

    const auto valuesA = parameterValues (a);
    const auto valuesB = parameterValues (b);
    const auto isSound = scope == Scope::sound;
    const auto prefix = soundPrefix (pad);

    flushParameters();
    MorphPreview preview;
    preview.state = apvts.state;

    for (const auto& child : preview.state)
    {
        const auto id = child[idProperty].toString();

        if (isSound ? ! id.startsWith (prefix) : ! (id.length() >= 4 && id[0] == 's' && id[3] == '_'))
            continue;

        // Which bus a sound plays on is routing, not sound: it is never blended.
        if (id.endsWith ("_outputBus"))
            continue;

        const auto key = isSound ? id.substring (prefix.length()) : id;
        const auto name = id.substring (4);

        juce::String bypassKey;
        auto hasBypassInfo = false;

        if (name == "metalDispMix" || name == "metalCombMix")
        {
            bypassKey = key.dropLastCharacters (3) + "Bypass";
            hasBypassInfo = findValue (valuesA, bypassKey) != nullptr || findValue (valuesB, bypassKey) != nullptr;
        }

        const auto* inA = findValue (valuesA, key);
        const auto* inB = findValue (valuesB, key);

        if (inA == nullptr && inB == nullptr && ! hasBypassInfo)
            continue;

        auto* parameter = apvts.getParameter (id);

        if (parameter == nullptr)
            continue;

        const auto soundIndex = id.substring (1, 3).getIntValue() - 1;

        if (! isPad (soundIndex))
            continue;

        const auto current = parameter->getValue();
        // Presets made before the metal stage existed morph towards its defaults.
        const auto fallback = name.startsWith ("metal") ? parameter->getDefaultValue() : current;

        MorphParameter p;
        p.node = child;
        p.parameter = parameter;
        p.pad = soundIndex;
        p.discrete = id.endsWith ("_oscWaveform") || parameter->isDiscrete()
                     || parameter->getNumSteps() != juce::AudioProcessor::getDefaultNumParameterSteps();
        p.valueA = inA != nullptr ? juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (*inA)) : fallback;
        p.valueB = inB != nullptr ? juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (*inB)) : fallback;
        p.original = current;
        p.lastWritten = current;

        if (hasBypassInfo)
        {
            const auto* bypassA = findValue (valuesA, bypassKey);
            const auto* bypassB = findValue (valuesB, bypassKey);
            const auto aBypassed = bypassA == nullptr || *bypassA >= 0.5f;
            const auto bBypassed = bypassB == nullptr || *bypassB >= 0.5f;

            if (aBypassed != bBypassed)
                p.kind = aBypassed ? 2 : 3;
        }
        else if ((name == "metalDispBypass" || name == "metalCombBypass") && p.valueA != p.valueB)
        {
            // The stage stays on while both sides are heard.
            p.kind = 1;
        }

        preview.parameters.push_back (std::move (p));
    }

    for (int i = 0; i < numPads; ++i)
    {
        if (isSound && i != pad)
            continue;

        MorphSample sample;
        sample.pad = i;
        sample.sampleA = presetSample (a, scope, i);
        sample.sampleB = presetSample (b, scope, i);
        sample.original = getPadSampleData (i);
        preview.samples.push_back (std::move (sample));
    }

    morphPreview = std::move (preview);
    return true;
}

bool PresetManager::updateMorph (float amount)
{
    if (! isMorphCurrent())
    {
        morphPreview.reset();
        return false;
    }

    // Written so that a value that is not a number counts as 0.
    amount = amount > 0.0f ? juce::jmin (amount, 1.0f) : 0.0f;
    const juce::ScopedLock writing (stateLock);

    const auto savedSuppressEdits = suppressEdits;
    suppressEdits = true;

    for (auto& p : morphPreview->parameters)
    {
        const auto current = p.parameter->getValue();

        if (! nearlyEqual (current, p.lastWritten))
        {
            // The user moved the control since the morph last wrote it: that value is now the
            // one to return to.
            p.original = current;
            padDirty[(size_t) p.pad] = true;
            kitDirty = true;
        }

        const auto target = morphTarget (p, amount);

        if (nearlyEqual (current, target))
            p.lastWritten = current;
        else
            p.write (target);
    }

    const auto side = amount >= 0.5f ? 1 : 0;

    if (side != morphPreview->sampleSide)
    {
        for (auto& s : morphPreview->samples)
        {
            const auto now = getPadSampleData (s.pad);

            // A sample the user loaded during the morph is the one to return to.
            if (now != sampleOfSide (s, morphPreview->sampleSide))
                s.original = now;

            const auto& wanted = side == 1 ? s.sampleB : s.sampleA;

            if (now != wanted)
                setPadSampleData (s.pad, wanted);
        }

        morphPreview->sampleSide = side;
    }

    suppressEdits = savedSuppressEdits;
    return true;
}

bool PresetManager::endMorph (bool commit)
{
    if (! isMorphCurrent())
    {
        morphPreview.reset();
        return false;
    }

    flushParameters();
    const juce::ScopedLock writing (stateLock);
    const auto savedSuppressEdits = suppressEdits;
    suppressEdits = true;

    for (auto& p : morphPreview->parameters)
    {
        // Controls the user moved since the morph last wrote them keep the user's value.
        if (! nearlyEqual (p.parameter->getValue(), p.lastWritten) || nearlyEqual (p.original, p.lastWritten))
            continue;

        if (commit)
            padDirty[(size_t) p.pad] = true;
        else
            p.write (p.original);
    }

    for (const auto& s : morphPreview->samples)
    {
        const auto& applied = sampleOfSide (s, morphPreview->sampleSide);

        if (s.original == applied || getPadSampleData (s.pad) != applied)
            continue;

        if (commit)
            padDirty[(size_t) s.pad] = true;
        else
            setPadSampleData (s.pad, s.original);
    }

    if (commit)
        kitDirty = true;

    morphPreview.reset();
    suppressEdits = savedSuppressEdits;
    return true;
}
