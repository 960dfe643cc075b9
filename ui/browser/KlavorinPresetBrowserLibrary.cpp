/*
 * Carries out changes to user presets and folders, and handles presets dragged out of presetList.
 * The actions on the selection ask a question first and do their work in the answer's callback,
 * which holds copies of what was selected and a SafePointer, since the browser may be gone by
 * then. Renames and folder drops meet in moveItem, which keeps auditionedPath in step and reports
 * the move, while its callers rebuild the list. During a drag, folderAtDrop and slotAtDrop work
 * out what lies under the pointer, both for the highlight and for the drop itself.
 */
#include "ui/browser/KlavorinPresetBrowser.h"

// Changes to the user library on disk (new folder, rename or move, trash, extraction) and the
// drags that assign breed parents or move a preset into a user folder.

namespace
{
juce::String afterLastSlash (const juce::String& path)
{
    // "Kits/Drums/Tight" gives "Tight"; a path without a slash comes back whole.
    return path.contains ("/") ? path.fromLastOccurrenceOf ("/", false, false) : path;
}

// The identifier itself or one lying under it (followed by "/"): "Kits/Drums" never matches
// "Kits/Drums 2".
bool isAtOrUnder (const juce::String& path, const juce::String& identifier)
{
    return path == identifier || path.startsWith (identifier + "/");
}

using SafeBrowser = juce::Component::SafePointer<KlavorinPresetBrowser>;
} // namespace

// Asks for a name and hands it on, trimmed, when the answer is OK. The SafePointer is tested
// before onAccept runs, which is why the callbacks given to prompt use self without a test of
// their own. An empty name is passed on too, so the callback has to cope with it.
void KlavorinPresetBrowser::prompt (const juce::String& title, const juce::String& message, const juce::String& initialText,
                                    std::function<void (const juce::String&)> onAccept)
{
    Question question;
    question.title = title;
    question.message = message;
    question.hasNameField = true;
    question.initialName = initialText;
    question.choices.push_back ({ "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) });
    question.choices.push_back ({ "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) });

    ask (question, [self = SafeBrowser (this), onAccept] (int result, const juce::String& name)
    {
        if (self != nullptr && result == 1 && onAccept != nullptr)
            onAccept (name.trim());
    });
}

// The empty callback means that nothing follows the message, so callers must have finished their
// own work or given it up.
void KlavorinPresetBrowser::showError()
{
    Question question;
    question.title = "Could not update the preset library";
    question.message = "Check the name, destination and folder permissions.";
    question.icon = juce::MessageBoxIconType::WarningIcon;
    question.isMessageBox = true;
    ask (question, {});
}

//==============================================================================
void KlavorinPresetBrowser::createFolder()
{
    // Taken before the question is asked, so that the folder goes to the scope it was proposed for
    // even if the selection changes meanwhile.
    const auto scope = currentScope();
    const auto base = selectedFolder();

    // With Drums selected the field starts as "Drums/", ready for a name to be added; with no
    // folder selected it starts empty.
    const auto proposed = base.isEmpty() ? juce::String() : base + "/";
    prompt ("New Folder", "Name the new folder. Use / to create nested folders.", proposed,
            [self = SafeBrowser (this), scope, proposed] (const juce::String& text)
            {
                // Return on the proposal as it stands names no new folder.
                if (text == proposed.trim())
                    return;

                const auto folder = PresetManager::userPresetPath (scope, text, true);

                // On macOS and Linux exists() follows links, so a link whose target is missing
                // gets past it and is caught by isSymbolicLink(). createDirectory() also makes
                // missing parents, which is how "Drums/Old" can create two levels at once.
                if (folder.getFullPathName().isNotEmpty() && ! folder.exists() && ! folder.isSymbolicLink()
                    && folder.createDirectory().wasOk())
                    self->rebuild (true, false);
                else
                    self->showError();
            });
}

void KlavorinPresetBrowser::renameSelection()
{
    const auto item = userItem();
    if (! item.has_value())
        return;

    prompt (item->isFolder ? "Rename Folder" : "Rename or Move Preset", "Edit the name or change the folder path.", item->path,
            [self = SafeBrowser (this), item = *item] (const juce::String& text)
            {
                // An unchanged path is taken as no wish to move, so it ends without an error or a
                // rebuild.
                if (text == item.path)
                    return;
                if (self->moveItem (item, text))
                    self->rebuild (true, false);
                else
                    self->showError();
            });
}

// Moves the item on disk, then corrects what refers to it by its old identifier. When the manager
// refuses, it returns false before anything here has changed. It shows no error and rebuilds
// nothing itself: both are up to the caller.
bool KlavorinPresetBrowser::moveItem (const UserItem& item, const juce::String& newPath)
{
    if (! presetManager.moveUserItem (item.scope, item.path, newPath, item.isFolder))
        return false;

    const auto folder = PresetManager::getScopeFolder (item.scope);
    const auto fromId = folder + "/" + item.path;
    const auto toId = folder + "/" + newPath;

    if (isAtOrUnder (auditionedPath, fromId))
    {
        // The old front part is swapped and the rest kept: when "Kits/Drums" becomes "Kits/Old",
        // an audition of "Kits/Drums/Tight" keeps "/Tight" and turns into "Kits/Old/Tight". If the
        // item is the auditioned preset itself, the rest is empty.
        auditionedPath = toId + auditionedPath.substring (fromId.length());
        updateAuditionControls();
    }

    if (onLibraryChanged != nullptr)
        onLibraryChanged (Change::moved, fromId, toId);

    return true;
}

void KlavorinPresetBrowser::trashSelection()
{
    const auto item = userItem();
    if (! item.has_value())
        return;

    Question question;
    question.title = "Move to Trash";
    question.message = "Move " + item->path + (item->isFolder ? " and its contents to Trash?" : " to Trash?");
    question.icon = juce::MessageBoxIconType::WarningIcon;
    // This choice has no shortcut key of its own, unlike Cancel, which takes Escape.
    question.choices.push_back ({ "Move to Trash", 1, {} });
    question.choices.push_back ({ "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) });

    ask (question, [self = SafeBrowser (this), item = *item] (int result, const juce::String&)
    {
        if (self == nullptr || result != 1)
            return;

        // The item goes to the trash first: if that fails, the audition and the list stay as they
        // are.
        if (! self->presetManager.trashUserItem (item.scope, item.path, item.isFolder))
        {
            self->showError();
            return;
        }

        const auto identifier = PresetManager::getScopeFolder (item.scope) + "/" + item.path;

        // An edited preview is the user's work in progress: it keeps running without its file.
        if (isAtOrUnder (self->auditionedPath, identifier) && ! self->presetManager.isAuditionEdited())
        {
            self->presetManager.cancelAudition();
            self->auditionedPath.clear();
            self->updateAuditionControls();
        }

        if (self->onLibraryChanged != nullptr)
            self->onLibraryChanged (Change::trashed, identifier, {});

        // The callback above runs the owner's code, which could have destroyed the browser, so
        // self is tested once more.
        if (self != nullptr)
            self->rebuild (true, false);
    });
}

void KlavorinPresetBrowser::extractSelection (PresetManager::Scope target)
{
    const auto source = selectedPresetIdentifier();
    if (source.isEmpty())
        return;

    // The proposal leaves out the folders. Extracting a kit from "Kits/Drums/Tight" offers "Tight
    // Kit", while "Kits/Factory/Tight" offers plain "Tight".
    auto name = afterLastSlash (source);

    // The proposal must not name the source kit itself.
    if (target == PresetManager::Scope::kit && source.startsWith ("Kits/") && ! source.startsWith ("Kits/Factory/"))
        name += " Kit";

    const juce::String title = target == PresetManager::Scope::kit        ? "Extract Kit"
                             : target == PresetManager::Scope::sequence   ? "Extract Sequence"
                                                                          : "Extract Sounds";
    const juce::String message = target == PresetManager::Scope::sound ? "Choose a folder under Sounds for the 12 pads."
                                                                       : "Name the preset. Use / to save it in a folder.";

    prompt (title, message, name, [self = SafeBrowser (this), source, target] (const juce::String& text)
    {
        self->extractTo (source, target, text);
    });
}

void KlavorinPresetBrowser::extractTo (const juce::String& source, PresetManager::Scope target, const juce::String& name)
{
    // The first attempt passes false so that nothing is replaced unasked, and an occupied target
    // comes back as exists. Once the user agrees, the same call is repeated with true from copied
    // arguments, and then a result other than extracted counts as an error.
    switch (presetManager.extract (source, target, name, false))
    {
        case PresetManager::ExtractResult::extracted:
            rebuild (true, false);
            return;

        case PresetManager::ExtractResult::exists:
        {
            const auto where = PresetManager::getScopeFolder (target) + "/" + name;

            Question question;
            question.title = "Overwrite existing presets?";
            question.message = target == PresetManager::Scope::sound
                                   ? "Replace matching sound presets in " + where + "? Other files in this folder will be kept."
                                   : "Replace the existing preset at " + where + "?";
            question.icon = juce::MessageBoxIconType::QuestionIcon;
            question.choices.push_back ({ "Overwrite", 1, {} });
            question.choices.push_back ({ "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) });

            ask (question, [self = SafeBrowser (this), source, target, name] (int result, const juce::String&)
            {
                if (self == nullptr || result != 1)
                    return;

                if (self->presetManager.extract (source, target, name, true) == PresetManager::ExtractResult::extracted)
                    self->rebuild (true, false);
                else
                    self->showError();
            });
            return;
        }

        case PresetManager::ExtractResult::sameAsSource:
        {
            Question question;
            question.title = "Choose another kit name";
            question.message = "This name belongs to the source setup. Choose another name to keep the setup.";
            question.icon = juce::MessageBoxIconType::WarningIcon;
            question.isMessageBox = true;
            ask (question, {});
            return;
        }

        case PresetManager::ExtractResult::failed:
            showError();
            return;
    }
}

//==============================================================================
juce::var KlavorinPresetBrowser::getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe)
{
    // An empty var tells the list box to start no drag. Several selected rows, a row past the end
    // and a row without an identifier end that way.
    if (rowsToDescribe.size() != 1)
        return {};

    const int row = rowsToDescribe[0];
    const auto identifier = juce::isPositiveAndBelow (row, visiblePresets.size()) ? visiblePresets[row] : juce::String();

    if (identifier.isEmpty())
        return {};

    // Factory presets can only become breed parents; only user presets move between folders.
    if (isBreedPanelShown() || presetItem (identifier).has_value())
        return identifier;

    return {};
}

bool KlavorinPresetBrowser::isInterestedInDragSource (const SourceDetails& details)
{
    return details.sourceComponent.get() == &presetList && details.description.isString();
}

// Gives the index in folders of the row under the pointer, or -1 where a drop would move nothing.
// The dragged identifier is checked against visiblePresets again, because the list can change
// while the drag is under way.
int KlavorinPresetBrowser::folderAtDrop (const SourceDetails& details) const
{
    if (details.sourceComponent.get() != &presetList || ! details.description.isString())
        return -1;

    const auto identifier = details.description.toString();

    if (! visiblePresets.contains (identifier) || ! presetItem (identifier).has_value())
        return -1;

    const auto* viewport = folderList.getViewport();
    if (viewport == nullptr)
        return -1;

    // localPosition is relative to the browser, so it is converted to the list and then to the
    // viewport, whose visible area leaves out the scrollbars and the rows scrolled out of sight.
    const auto inList = folderList.getLocalPoint (this, details.localPosition);
    const auto inViewport = viewport->getLocalPoint (&folderList, inList);

    if (! juce::Rectangle<int> (viewport->getMaximumVisibleWidth(), viewport->getMaximumVisibleHeight()).contains (inViewport))
        return -1;

    if (inList.x < 0 || inList.x >= folderList.getWidth() || folderList.getRowHeight() <= 0)
        return -1;

    // With rows 24 high and the list scrolled by 50, a pointer 10 below the viewport's top lies at
    // 60, which is row 2. The visible-area test has ruled out a negative y, which integer division
    // could otherwise round to row 0.
    const int row = (inViewport.y + viewport->getViewPositionY()) / folderList.getRowHeight();

    if (! juce::isPositiveAndBelow (row, folders.size()))
        return -1;

    const auto& key = folders[row];
    return key == "User" || key.startsWith ("User/") ? row : -1;
}

// Returns 0 for slot A, 1 for slot B and -1 elsewhere or while the breed panel is hidden.
// presetItem is not asked, so a factory preset is accepted here though folderAtDrop turns it down.
int KlavorinPresetBrowser::slotAtDrop (const SourceDetails& details) const
{
    if (! isBreedPanelShown() || details.sourceComponent.get() != &presetList || ! details.description.isString())
        return -1;

    if (! visiblePresets.contains (details.description.toString()))
        return -1;

    if (slotABounds.contains (details.localPosition))
        return 0;

    if (slotBBounds.contains (details.localPosition))
        return 1;

    return -1;
}

void KlavorinPresetBrowser::itemDragMove (const SourceDetails& details)
{
    const int f = folderAtDrop (details);
    // Drag moves come in quick succession, so the list and the panel are repainted just when the
    // row or slot under the pointer changes.
    if (f != dropFolderRow)
    {
        dropFolderRow = f;
        folderList.repaint();
    }

    const int s = slotAtDrop (details);
    if (s != dropSlot)
    {
        dropSlot = s;
        repaint (morphPanelBounds.getIntersection (getLocalBounds()));
    }
}

void KlavorinPresetBrowser::itemDragExit (const SourceDetails&)
{
    if (dropFolderRow != -1)
    {
        dropFolderRow = -1;
        folderList.repaint();
    }

    if (dropSlot != -1)
    {
        dropSlot = -1;
        repaint (morphPanelBounds.getIntersection (getLocalBounds()));
    }
}

void KlavorinPresetBrowser::itemDropped (const SourceDetails& details)
{
    const int f = folderAtDrop (details);
    const int s = slotAtDrop (details);
    // JUCE may not call itemDragExit after a drop, so the highlights are cleared here, before any
    // branch can return.
    itemDragExit (details);

    const auto identifier = details.description.toString();

    if (s >= 0)
    {
        chooseMorphPreset (s == 0 ? morphSlotA : morphSlotB, identifier);
        return;
    }

    if (f < 0)
        return;

    const auto item = presetItem (identifier);
    if (! item.has_value())
        return;

    const auto& key = folders[f];
    // The key "User/Drums/Old" leaves "Drums/Old", so a preset called Tight goes to
    // "Drums/Old/Tight". Plain "User" leaves nothing and the preset moves to the top level.
    // Dropping it on the folder it is already in gives its present path and ends below.
    const auto rel = key.contains ("/") ? key.fromFirstOccurrenceOf ("/", false, false) : juce::String();
    const auto name = afterLastSlash (item->path);
    const auto target = rel.isNotEmpty() ? rel + "/" + name : name;

    if (target == item->path)
        return;

    if (moveItem (*item, target))
        rebuild (true, false);
    else
        showError();
}
