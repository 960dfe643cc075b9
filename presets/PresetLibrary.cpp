// The library listing, the favourites list, and moving and trashing the user's own items.
#include "presets/PresetManager.h"

#include "presets/LibraryChanges.h"
#include "presets/LibraryFiles.h"
#include "presets/PresetManagerDetail.h"
#include "presets/RegularFiles.h"
#include "resources/BinaryData.h"
#include "sequencer/StateIdentifiers.h"

#include <set>
#include <utility>

using namespace PresetManagerDetail;
using namespace StateIds;

namespace PresetManagerDetail
{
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
} // namespace PresetManagerDetail

namespace
{
// A favourites list the user could have built is far smaller; a larger file is refused unread.
constexpr juce::int64 maxFavoritesFileBytes = 16 * 1024 * 1024;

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

        const auto path = child->getStringAttribute (pathProperty);

        if (path.isNotEmpty() && seen.insert (path).second)
            result.add (path);
    }

    return FavoritesFile::read;
}

bool isInside (const juce::String& identifier, const juce::String& id, bool isFolder)
{
    return identifier == id || (isFolder && identifier.startsWith (id + "/"));
}
} // namespace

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
        root.createNewChildElement ("Preset")->setAttribute (pathProperty, path);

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
