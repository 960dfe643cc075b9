#pragma once

#include <JuceHeader.h>

#include "presets/PresetManager.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The content of the preset library window: the presets of one type from the user library and
// the factory content, with folders, search, favourites, click-to-preview, breeding of two kits
// or sounds, and the library's file operations. It never loads a preset by itself: the owner
// does, through onLoadPreset, after the browser has put back whatever it was previewing.
class KlavorinPresetBrowser : public juce::Component,
                              public juce::DragAndDropContainer,
                              public juce::DragAndDropTarget,
                              public juce::ComponentListener,
                              private juce::ListBoxModel
{
public:
    // The preset list; '*' toggles the favourite of the selected row.
    class PresetRows : public juce::ListBox
    {
    public:
        using juce::ListBox::ListBox;
        bool keyPressed (const juce::KeyPress& key) override;

        std::function<void()> onFavoriteKey;
    };

    // The search field, with a magnifier drawn in the room its left indent leaves.
    class SearchEditor : public juce::TextEditor
    {
    public:
        using juce::TextEditor::TextEditor;
        void paintOverChildren (juce::Graphics& g) override;
    };

    class FolderModel : public juce::ListBoxModel
    {
    public:
        explicit FolderModel (KlavorinPresetBrowser& browser) : owner (browser) {}

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void selectedRowsChanged (int lastRowSelected) override;

        KlavorinPresetBrowser& owner;
    };

    // The breed readout: A's share and B's share under a "HYBRID" caption.
    class HybridReadout : public juce::Label
    {
    public:
        using juce::Label::Label;
        void paint (juce::Graphics& g) override;
    };

    // A user preset or user folder: what rename, move and trash act on. Factory items never
    // become one.
    struct UserItem
    {
        PresetManager::Scope scope = PresetManager::Scope::kit;
        juce::String path;
        bool isFolder = false;
    };

    enum class Change : int
    {
        moved = 0,
        trashed = 1
    };

    // A question this window asks: title, text, icon, buttons with their results and keys, and
    // optionally one text field named "name". A message box is a question with no buttons of
    // its own (it shows the system's default button).
    struct Question
    {
        struct Choice
        {
            juce::String text;
            int result = 0;
            juce::KeyPress key;
        };

        juce::String title;
        juce::String message;
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
        std::vector<Choice> choices;
        bool hasNameField = false;
        juce::String initialName;
        bool isMessageBox = false;
    };

    using Answer = std::function<void (int result, const juce::String& name)>;

    // The type box's item index (clamped to 0..3) to the scope it lists.
    static constexpr std::array<PresetManager::Scope, 4> scopes { PresetManager::Scope::kit, PresetManager::Scope::sound,
                                                                  PresetManager::Scope::sequence, PresetManager::Scope::setup };

    KlavorinPresetBrowser (PresetManager& presetManager,
                           const juce::String& currentPath,
                           std::function<void (juce::String path, std::function<void()> done)> onLoadPreset,
                           std::function<void (Change, juce::String oldPath, juce::String newPath)> onLibraryChanged,
                           std::function<juce::String (PresetManager::Scope)> loadedPathForScope,
                           PresetManager::Scope initialScope,
                           std::function<void (PresetManager::Scope, juce::String folder)> onSaveAs,
                           std::function<void (PresetManager::Scope, int pad)> onMorphCommitted,
                           std::function<void (int pad, std::function<void()> apply, std::function<void()> cancel)> onConfirmBreed);
    ~KlavorinPresetBrowser() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // Lists.
    void rebuild (bool rebuildFolders, bool resetFolder);
    juce::String selectedFolder() const;
    std::optional<UserItem> presetItem (const juce::String& identifier) const;
    std::optional<UserItem> userItem() const;
    void toggleFavorite (const juce::String& identifier);

    // Controls.
    void setSoundTarget (int pad, const juce::String& soundName);
    void updateAuditionControls();
    void updateMorphControls();
    void updateActions();
    void updateHeading();
    void updateMorphRatio();

    // Audition.
    bool protectEditedAudition (std::function<void()> next);
    void replaceAudition (std::function<void()> start);
    void auditionRow (int row);
    void cancelPreviews();

    // Commit and close.
    void activateRow (int row);
    void commitPreset (juce::String identifier, std::function<void()> done);
    void requestClose();

    // Breeding.
    void chooseMorphPreset (juce::String& slot, const juce::String& identifier);
    void previewMorph();
    void finishMorph();

    // Library operations.
    void prompt (const juce::String& title, const juce::String& message, const juce::String& initialText,
                 std::function<void (const juce::String&)> onAccept);
    void showError();
    // Tells the user, once, what the library changed on its own (PresetManager::takeLibraryNotice).
    void showLibraryNotice();
    void createFolder();
    void renameSelection();
    void trashSelection();
    void extractSelection (PresetManager::Scope target);
    void extractTo (const juce::String& source, PresetManager::Scope target, const juce::String& name);
    bool moveItem (const UserItem& item, const juce::String& newPath);

    // Drops.
    int folderAtDrop (const SourceDetails& details) const;
    int slotAtDrop (const SourceDetails& details) const;

    // Every question goes through ask. Without presentQuestion it opens an asynchronous modal
    // alert window centred on the browser; with it (tests) the answer comes back through it.
    void ask (const Question& question, Answer answer);
    std::function<void (const Question&, Answer)> presentQuestion;

    std::function<void()> onAuditionChanged;
    std::function<void (juce::String path, std::function<void()> done)> onKeepEditedAudition;
    std::function<void (std::function<void()> next)> onSaveAuditionCopy;

    PresetManager& presetManager;

    std::function<void (juce::String path, std::function<void()> done)> onLoadPreset;
    std::function<void (Change, juce::String oldPath, juce::String newPath)> onLibraryChanged;
    // Whether the item of the notice being delivered through onLibraryChanged is a folder, whose
    // contents follow it; a preset's notice concerns its identifier alone, even when a folder of
    // the same name holds others.
    bool changedItemIsFolder = true;
    std::function<juce::String (PresetManager::Scope)> loadedPathForScope;
    std::function<void (PresetManager::Scope, juce::String folder)> onSaveAs;
    std::function<void (PresetManager::Scope, int pad)> onMorphCommitted;
    std::function<void (int pad, std::function<void()> apply, std::function<void()> cancel)> onConfirmBreed;

    juce::ComboBox typeBox;
    juce::Label foldersLabel { "Folders", "FOLDERS" };
    juce::Label headingLabel { "Presets", "PRESETS" };
    juce::Label previewLabel { "Preset preview", "Click to preview, double-click to load" };
    bool rebuilding = false;
    int dropFolderRow = -1;
    int dropSlot = -1;
    FolderModel folderModel { *this };
    juce::ListBox folderList { "Preset folders" };
    SearchEditor searchBox;
    PresetRows presetList { "Presets" };
    juce::TextButton newFolderButton { "New Folder" };
    juce::TextButton renameButton { "Rename / Move" };
    juce::TextButton trashButton { "Trash" };
    juce::TextButton extractKitButton { "Extract Kit" };
    juce::TextButton extractSequenceButton { "Extract Sequence" };
    juce::TextButton extractSoundsButton { "Extract Sounds" };
    juce::TextButton saveAsButton { "Save As..." };
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton doneButton { "Done" };
    juce::StringArray scopePresets;
    juce::StringArray visiblePresets;
    juce::StringArray folders;
    juce::StringArray userFolders;
    juce::StringArray favorites;
    juce::String soundTargetText;
    int soundTargetPad = 0;
    int lastTypeId = 1;
    bool morphPreviewing = false;
    juce::String auditionedPath;
    juce::String morphSlotA;
    juce::String morphSlotB;
    juce::Component::SafePointer<juce::Component> hostWindow;
    juce::Rectangle<int> morphPanelBounds;
    juce::Rectangle<int> slotABounds;
    juce::Rectangle<int> slotBBounds;
    int firstSeparatorX = 0;
    int secondSeparatorX = 0;
    juce::Label breedHeading { "Preset morpher", "CROSSBREED" };
    juce::Label breedStatus;
    juce::Label slotALabel;
    juce::Label slotBLabel;
    juce::Label slotAKind;
    juce::Label slotBKind;
    HybridReadout hybridReadout;
    juce::TextButton setAButton { "Set A" };
    juce::TextButton setBButton { "Set B" };
    juce::Slider morphAmount;

    // The type box's item index, clamped to 0..3, and the scope it lists.
    int typeIndex() const;
    PresetManager::Scope currentScope() const;
    // The breed panel exists (the owner can take a bred result) and the type breeds.
    bool isBreedPanelShown() const;
    // The identifier of the first selected preset row; empty when none.
    juce::String selectedPresetIdentifier() const;

    void paintMorphSlot (juce::Graphics& g, juce::Rectangle<int> rect, const juce::String& letter,
                         juce::Colour colour, bool filled, bool highlighted) const;

    // The owner registers the browser on its window: hiding the window ends the previews.
    void componentVisibilityChanged (juce::Component& component) override;

private:

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    void typeChanged();
    void beginAudition (const juce::String& path);
    void pressDone();
    void applyBreed();
    void hideHostWindow();
    void layoutMorphSlot (juce::Rectangle<int> slot, juce::TextButton& button, juce::Label& name, juce::Label& kind);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlavorinPresetBrowser)
};
