// Where the library's files lie, and the one checked way from an identifier to a file.
#include "presets/PresetManager.h"

#include "presets/PresetManagerDetail.h"
#include "presets/RegularFiles.h"
#include "presets/UserFolders.h"
#include "sequencer/StateIdentifiers.h"

#include <sys/stat.h>

using namespace PresetManagerDetail;
using namespace StateIds;

namespace
{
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
} // namespace

namespace PresetManagerDetail
{
// A name the user types for something new.
bool isAcceptablePiece (const juce::String& piece)
{
    return piece.trim().isNotEmpty()
           && piece != "." && piece != ".."
           && ! piece.equalsIgnoreCase ("Factory")
           && juce::File::createLegalFileName (piece) == piece;
}

std::optional<juce::StringArray> splitRelativePath (const juce::String& relativePath, Names names)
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
juce::File checkedPath (const juce::File& base, const juce::String& relativePath, bool isFolder, Names names)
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

juce::File lastPresetFile()
{
    return PresetManager::getPresetDirectory().getChildFile (".last-preset");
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
} // namespace PresetManagerDetail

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
