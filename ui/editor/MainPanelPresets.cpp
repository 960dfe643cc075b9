/*
 * Tracks which preset is loaded for each scope and pad sound, and asks before a load, save or
 * preview would lose edits. A load runs through loadPresetWithConfirmation and
 * confirmPresetReplacement to the manager, and its path is recorded only once it succeeds. Answers
 * arrive through callbacks, so the remaining work sits in lambdas that hold a SafePointer to the
 * panel and stop if it is gone. The edit flags live in the manager; the loaded paths live here,
 * and currentScope picks the one that the title, stepping and quick save refer to.
 */
#include "ui/editor/MainPanel.h"

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "ui/look/KlavorinAlertWindow.h"
#include "ui/look/KlavorinTheme.h"

using Scope = PresetManager::Scope;

namespace
{
// "Kits/Mine/Deep" gives "Deep". Text without a slash comes back whole, and empty text stays
// empty.
juce::String afterLastSlash (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}

// "kit", "sequence", "setup", "sound".
juce::String scopeNoun (Scope scope)
{
    // Folder names are plurals, so dropping the last letter leaves the singular: "Kits" becomes
    // "kit".
    return PresetManager::getScopeFolder (scope).dropLastCharacters (1).toLowerCase();
}

// Index into loadedScopePaths, held within 0 to 3. Paths of pad sounds are kept apart in
// loadedSoundPaths, one for each sound.
int scopeIndex (Scope scope) noexcept
{
    return juce::jlimit (0, 3, static_cast<int> (scope));
}

// The save dialog's type items in order: Kit, Selected Pad Sound, Sequence, Complete Setup.
constexpr std::array<Scope, 4> saveDialogScopes { Scope::kit, Scope::sound, Scope::sequence, Scope::setup };

// Gives the combo box row for a scope. saveDialogFinished uses the same array to turn the row back
// into a scope, so the labels in askSaveDialog must keep this order.
int saveDialogIndexOf (Scope scope) noexcept
{
    for (size_t i = 0; i < saveDialogScopes.size(); ++i)
        if (saveDialogScopes[i] == scope)
            return static_cast<int> (i);
    return 0;
}

// A name for a copy that no user preset at the top of the scope's folder has yet.
juce::String makeUniquePresetCopyName (PresetManager&, Scope scope, juce::String name)
{
    // A missing name or "Default" says nothing about the preset, so the singular folder name takes
    // its place and a kit becomes "Kit copy".
    auto base = afterLastSlash (name).trim();
    if (base.isEmpty() || base == "Default")
        base = PresetManager::getScopeFolder (scope).dropLastCharacters (1);

    const auto folder = PresetManager::getScopeDirectory (scope);
    auto candidate = base + " copy";
    // For "Deep" the candidates are "Deep copy", "Deep copy 2", "Deep copy 3" and so on, until one
    // has no file.
    for (int n = 2; folder.getChildFile (candidate + ".xml").exists(); ++n)
        candidate = base + " copy " + juce::String (n);
    return candidate;
}

// One message serves both a rejected name and a failed write, so its text mentions both causes.
void showPresetSaveError (MainPanel& panel)
{
    MainPanel::Question question;
    question.title = "Could not save preset";
    question.message = "Choose a valid name and an available user preset location.";
    question.icon = juce::MessageBoxIconType::WarningIcon;
    question.attachedTo = &panel;
    panel.ask (question, {});
}

// Reads the flags stored in the audition record, not the manager's live ones. confirmKeepAudition
// uses this to learn about edits made before the preview. A setup counts as edited when either its
// kit or its sequence is, and a null record means nothing to protect.
bool hasUnsavedEdits (const PresetManager::Audition* record)
{
    if (record == nullptr)
        return false;

    switch (record->scope)
    {
        case Scope::kit:      return record->kitDirty;
        case Scope::sequence: return record->sequenceDirty;
        case Scope::setup:    return record->kitDirty || record->sequenceDirty;
        case Scope::sound:    return record->index >= 0 && record->index < 12 && record->padDirty[(size_t) record->index];
    }
    return false;
}
} // namespace

//==============================================================================
void MainPanel::ask (const Question& question, Answer answer)
{
    // A presenter, when set, takes over the whole question, including the duty to call the answer.
    // Callers must put follow-up work in the answer and not after ask, since the window may still
    // be open when ask returns.
    if (presentQuestion != nullptr)
    {
        presentQuestion (question, std::move (answer));
        return;
    }

    auto* parent = question.attachedTo != nullptr ? question.attachedTo : this;
    auto window = std::make_unique<KlavorinAlertWindow> (question.title, question.message, question.icon, parent);
    // A question without choices still needs a way out, so it gets one button that answers 1.
    if (question.choices.empty())
        window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    for (const auto& choice : question.choices)
        window->addButton (choice.text, choice.result, choice.key);

    KlavorinAlertWindow::show (std::move (window), [answer] (int result, KlavorinAlertWindow&)
    {
        if (answer != nullptr)
            answer (result);
    });
}

void MainPanel::showMessage (const juce::String& title, const juce::String& message, juce::Component* attachedTo)
{
    Question question;
    question.title = title;
    question.message = message;
    question.icon = juce::MessageBoxIconType::WarningIcon;
    question.attachedTo = attachedTo;
    ask (question, {});
}

void MainPanel::askSaveDialog (const SaveDialog& fields, SaveAnswer answer)
{
    // The same kind of replacement as in ask: the presenter receives the fields to start from and
    // must hand back the result with the fields as the user left them.
    if (presentSaveDialog != nullptr)
    {
        presentSaveDialog (fields, std::move (answer));
        return;
    }

    auto window = std::make_unique<KlavorinAlertWindow> ("Save Preset",
                                                         "Leave User folder blank to save at the top level of the selected preset type.",
                                                         juce::MessageBoxIconType::NoIcon, this);
    window->addComboBox ("type", { "Kit", "Selected Pad Sound", "Sequence", "Complete Setup" }, "Preset type");
    if (auto* type = window->getComboBoxComponent ("type"))
    {
        type->setSelectedItemIndex (fields.typeIndex, juce::dontSendNotification);
        // The type is locked while an edited preview is being saved, because its scope is fixed by
        // the audition record.
        type->setEnabled (fields.typeEnabled);
    }
    window->addTextEditor ("folder", fields.folder, "User folder (optional)");
    window->addTextEditor ("name", fields.name, "Preset name");
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The name is what the user came to type; the folder is optional.
    window->setFocusedField ("name");

    KlavorinAlertWindow::show (std::move (window), [answer] (int result, KlavorinAlertWindow& dialog)
    {
        // The fields are read back for Cancel too; saveDialogFinished ignores them unless the
        // result is 1. With no type selected the index is -1, which is rejected there as well.
        SaveDialog left;
        if (auto* type = dialog.getComboBoxComponent ("type"))
            left.typeIndex = type->getSelectedItemIndex();
        left.folder = dialog.getTextEditorContents ("folder");
        left.name = dialog.getTextEditorContents ("name");
        if (answer != nullptr)
            answer (result, left);
    });
}

//==============================================================================
KlavorinPresetBrowser* MainPanel::presetBrowser() const
{
    // Null before the library has been opened, or when the window holds other content, so callers
    // test the result.
    return presetWindow != nullptr ? dynamic_cast<KlavorinPresetBrowser*> (presetWindow->getContentComponent()) : nullptr;
}

// The pads' own value may lie outside 0 to 11. This clamped one is for indexing loadedSoundPaths;
// code that must tell a missing selection apart checks drumPads.selectedSound itself.
int MainPanel::selectedSoundIndex() const noexcept
{
    return juce::jlimit (0, 11, drumPads.selectedSound);
}

juce::String MainPanel::loadedPathOf (Scope scope) const
{
    if (scope == Scope::sound)
        return loadedSoundPaths[(size_t) selectedSoundIndex()];
    return loadedScopePaths[(size_t) scopeIndex (scope)];
}

void MainPanel::retargetBrowser()
{
    if (auto* browser = presetBrowser())
    {
        const int sound = selectedSoundIndex();
        // Sent after loads as well as selections, so the browser gets the sound's current name
        // with its index.
        browser->setSoundTarget (sound, processor.getSoundName (sound));
    }
}

//==============================================================================
void MainPanel::selectSound (int sound, int pad)
{
    const auto laneSound = [this] (int lane) { return processor.soundForPad (lane); };
    const auto lockStepSelected = [this]
    {
        return sequencer.selectedLockPattern >= 0 && sequencer.selectedLockLane >= 0 && sequencer.selectedLockStep >= 0;
    };

    // A lock step survives only if its lane plays the new sound. With a step on a lane that plays
    // sound 3, choosing sound 5 clears it and reports -1 for all three parts, while choosing sound
    // 3 keeps it.
    if (lockStepSelected() && sound != laneSound (sequencer.selectedLockLane))
    {
        sequencer.selectedLockPattern = sequencer.selectedLockLane = sequencer.selectedLockStep = -1;
        if (sequencer.onLockStepSelected)
            sequencer.onLockStepSelected (-1, -1, -1);
        sequencer.repaint();
    }

    automationEditor.setCurrentSound (sound, pad);

    drumPads.selectedSound = sound;
    drumPads.repaint();

    if (sequencer.selectedSound != sound)
    {
        sequencer.selectedSound = sound;
        sequencer.repaint();
    }

    soundControls.setSoundIndex (sound);

    // Announces the surviving step again, after setSoundIndex, so that its listener acts when the
    // controls are already on the new sound.
    if (lockStepSelected() && sound == laneSound (sequencer.selectedLockLane) && sequencer.onLockStepSelected)
        sequencer.onLockStepSelected (sequencer.selectedLockPattern, sequencer.selectedLockLane, sequencer.selectedLockStep);

    retargetBrowser();
    updatePresetTitle();
}

void MainPanel::updatePresetList()
{
    juce::String current;
    {
        // The path is copied under the lock and used after it, which keeps the lock short and the
        // string whole if another thread changes it.
        const juce::ScopedLock lock (processor.presetManager.presetLock);
        current = processor.presetManager.currentPresetPath;
    }

    // A path with no known scope leaves both the slots and currentScope as they were. A sound path
    // goes to the slot of the selected sound.
    if (const auto scope = processor.presetManager.getPresetScope (current))
    {
        if (*scope == Scope::sound)
            loadedSoundPaths[(size_t) selectedSoundIndex()] = current;
        else
            loadedScopePaths[(size_t) scopeIndex (*scope)] = current;
        currentScope = *scope;
    }

    retargetBrowser();
    updatePresetTitle();
}

// A running preview takes precedence over the loaded preset. Otherwise an edited "Kits/Mine/Deep"
// shows as "Kit / Deep *", and with no loaded path the text becomes "Browse Kits", again with a
// star if there are edits.
void MainPanel::updatePresetTitle()
{
    auto& manager = processor.presetManager;
    juce::String text, tooltip;

    if (auto* browser = presetBrowser(); browser != nullptr && browser->auditionedPath.isNotEmpty())
    {
        const bool edited = manager.isAuditionEdited();
        text = "Preview / " + afterLastSlash (browser->auditionedPath) + (edited ? " *" : "");
        tooltip = edited ? juce::String ("Unsaved preview edits. Choose Done to keep them.")
                         : "Previewing " + browser->auditionedPath + ". Choose Done to load.";
    }
    else
    {
        const auto scope = currentScope;
        const auto path = loadedPathOf (scope);

        bool edited = false;
        switch (scope)
        {
            case Scope::kit:      edited = manager.kitDirty.load(); break;
            case Scope::sequence: edited = manager.sequenceDirty.load(); break;
            case Scope::setup:    edited = manager.kitDirty.load() || manager.sequenceDirty.load(); break;
            case Scope::sound:
                // Uses the unclamped selection, so an invalid one shows no edit mark instead of
                // borrowing that of sound 0 or 11.
                edited = drumPads.selectedSound >= 0 && drumPads.selectedSound <= 11
                         && manager.padDirty[(size_t) drumPads.selectedSound].load();
                break;
        }

        const auto folder = PresetManager::getScopeFolder (scope);
        const juce::String label = scope == Scope::sequence ? juce::String ("Seq") : folder.dropLastCharacters (1);
        const juce::String mark = edited ? " *" : "";

        if (path.isNotEmpty())
        {
            text = label + " / " + afterLastSlash (path) + mark;
            tooltip = path;
        }
        else
        {
            text = "Browse " + folder + mark;
            tooltip = "Browse the preset library";
        }
    }

    if (presetTitleButton.getButtonText() != text)
    {
        presetTitleButton.setButtonText (text);
        presetTitleButton.repaint();
    }
    // Set even when the text is unchanged: "Kits/A/Deep" and "Kits/B/Deep" share a button text but
    // need different tooltips.
    presetTitleButton.setTooltip (tooltip);
}

//==============================================================================
void MainPanel::showPresetMenu()
{
    // An existing window is brought back with its list rebuilt, which keeps the browser and the
    // callbacks connected below.
    if (presetWindow != nullptr)
    {
        if (auto* browser = presetBrowser())
            browser->rebuild (true, false);
        presetWindow->setVisible (true);
        presetWindow->toFront (true);
        return;
    }

    using Safe = juce::Component::SafePointer<MainPanel>;
    // The browser's callbacks capture this pointer instead of the panel itself. It turns null when
    // the panel is deleted, so a late call does nothing.
    const Safe safeThis (this);

    auto browser = std::make_unique<KlavorinPresetBrowser> (
        processor.presetManager,
        loadedPathOf (currentScope),
        [safeThis] (juce::String path, std::function<void()> done)
        {
            if (auto* panel = safeThis.getComponent())
                panel->loadPresetWithConfirmation (path, panel->drumPads.selectedSound, std::move (done));
        },
        [safeThis] (KlavorinPresetBrowser::Change change, juce::String oldPath, juce::String newPath)
        {
            auto* panel = safeThis.getComponent();
            if (panel == nullptr)
                return;

            const auto* browser = panel->presetBrowser();
            // Without a browser to ask, the change is treated as a folder's, so paths beneath it
            // are updated too.
            const auto folder = browser == nullptr || browser->changedItemIsFolder;
            // Moving "Kits/Old" to "Kits/New" turns a slot holding "Kits/Old/Deep" into
            // "Kits/New/Deep". The added slash keeps "Kits/Older/Deep" from matching. A change
            // other than a move empties the slot, since its path no longer applies.
            const auto follow = [&] (juce::String& slot)
            {
                if (slot != oldPath && ! (folder && slot.startsWith (oldPath + "/")))
                    return;
                slot = change == KlavorinPresetBrowser::Change::moved ? newPath + slot.substring (oldPath.length()) : juce::String();
            };
            for (auto& slot : panel->loadedScopePaths)
                follow (slot);
            for (auto& slot : panel->loadedSoundPaths)
                follow (slot);

            panel->retargetBrowser();
            panel->updatePresetTitle();
        },
        [safeThis] (Scope scope) -> juce::String
        {
            auto* panel = safeThis.getComponent();
            return panel != nullptr ? panel->loadedPathOf (scope) : juce::String();
        },
        currentScope,
        [safeThis] (Scope scope, juce::String folder)
        {
            if (auto* panel = safeThis.getComponent())
                panel->showSavePresetDialog (scope, folder, {});
        },
        [safeThis] (Scope scope, int sound)
        {
            auto* panel = safeThis.getComponent();
            if (panel == nullptr)
                return;

            // The breed replaced what these paths named.
            switch (scope)
            {
                case Scope::sound:
                    panel->loadedSoundPaths[(size_t) juce::jlimit (0, 11, sound)].clear();
                    break;
                // A bred kit takes the pad sounds with it and no longer matches a loaded setup, so
                // those slots are cleared too. The sequence path stays.
                case Scope::kit:
                    for (auto& slot : panel->loadedSoundPaths)
                        slot.clear();
                    panel->loadedScopePaths[(size_t) Scope::setup].clear();
                    panel->loadedScopePaths[(size_t) Scope::kit].clear();
                    break;
                case Scope::sequence:
                case Scope::setup:
                    panel->loadedScopePaths[(size_t) scopeIndex (scope)].clear();
                    break;
            }

            panel->currentScope = scope;
            panel->retargetBrowser();
            panel->updatePresetTitle();
        },
        [safeThis] (int sound, std::function<void()> apply, std::function<void()> beforeAsking)
        {
            // Breeds go through the same check as loads, always under the kit scope, so the kit's
            // edit flag decides whether the user is asked.
            if (auto* panel = safeThis.getComponent())
                panel->confirmPresetReplacement (Scope::kit, sound, true, std::move (apply), std::move (beforeAsking));
        });

    // The unique_ptr gives up the browser to the window options below, but its remaining callbacks
    // can be set only once the window exists, so a plain pointer is kept.
    auto* content = browser.get();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Klavorin / Preset Library";
    options.dialogBackgroundColour = KlavorinTheme::header;
    options.content.setOwned (browser.release());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    // Either way of creating the window yields a pointer that presetWindow owns from here on.
    presetWindow.reset (createPresetWindow != nullptr ? createPresetWindow (options) : options.create());
    presetWindow->setComponentID ("klavorinPresetBrowserWindow");
    // JUCE components do not own their look-and-feel, so the panel's one must stay alive while the
    // window uses it.
    presetWindow->setLookAndFeel (&lookAndFeel);
    if (onWindowOpened)
        onWindowOpened (*presetWindow);

    content->hostWindow = presetWindow.get();
    // Registered before setVisible below, so the browser is told when its window appears.
    presetWindow->addComponentListener (content);

    content->onAuditionChanged = [safeThis]
    {
        if (auto* panel = safeThis.getComponent())
        {
            panel->retargetBrowser();
            panel->updatePresetTitle();
            panel->drumPads.repaint();
            panel->sequencer.repaint();
            panel->soundControls.repaint();
        }
    };
    content->onKeepEditedAudition = [safeThis] (juce::String path, std::function<void()> done)
    {
        auto* panel = safeThis.getComponent();
        if (panel == nullptr)
            return;

        // The question about earlier edits comes first. The preview is committed only if the user
        // goes on, and done runs only if the commit succeeds, so a failure leaves the browser's
        // next step undone.
        panel->confirmKeepAudition ([safeThis, path, done]
        {
            if (auto* owner = safeThis.getComponent())
                if (owner->keepEditedAudition (path, false) && done != nullptr)
                    done();
        });
    };
    content->onSaveAuditionCopy = [safeThis] (std::function<void()> next)
    {
        // With no scope given, the dialog takes the scope from the audition record or from
        // currentScope. Because next is passed on, saving the copy continues with that step
        // instead of keeping the preview as the loaded preset.
        if (auto* panel = safeThis.getComponent())
            panel->showSavePresetDialog ({}, {}, std::move (next));
    };

    retargetBrowser();
    updatePresetTitle();

    presetWindow->setVisible (true);
    presetWindow->toFront (true);
}

//==============================================================================
void MainPanel::navigatePreset (int delta)
{
    auto& manager = processor.presetManager;
    const auto scope = currentScope;
    const auto current = loadedPathOf (scope);
    const auto prefix = PresetManager::getScopeFolder (scope) + "/";

    juce::StringArray candidates;
    for (const auto& identifier : manager.getAvailablePresets())
    {
        bool take = false;
        // The folder alone does not decide: a preset under "Kits/" can have setup scope. Such a
        // preset is stepped through with the setups and left out of the kits.
        if (scope == Scope::setup)
            take = identifier.startsWith ("Setups/")
                   || (identifier.startsWith ("Kits/") && manager.getPresetScope (identifier) == Scope::setup);
        else if (scope == Scope::kit)
            take = identifier.startsWith ("Kits/") && manager.getPresetScope (identifier) == Scope::kit;
        else
            take = identifier.startsWith (prefix);

        if (take)
            candidates.addIfNotAlreadyThere (identifier);
    }

    const int found = candidates.indexOf (current);
    // If the loaded path is not listed, stepping forward starts at the first entry and backward at
    // the last: of three candidates, delta 1 picks index 0 and delta -1 index 2. An empty list
    // gives 0 or -1, and both fail the range test below.
    const int target = found >= 0 ? found + delta : (delta <= 0 ? candidates.size() - 1 : 0);

    // No wrap-around: past either end nothing happens.
    if (target >= 0 && target < candidates.size())
        loadPresetWithConfirmation (candidates[target], drumPads.selectedSound, {});
}

void MainPanel::loadPresetWithConfirmation (const juce::String& path, int sound, std::function<void()> done)
{
    using Safe = juce::Component::SafePointer<MainPanel>;
    const Safe safeThis (this);
    auto& manager = processor.presetManager;

    if (auto* browser = presetBrowser())
    {
        // If the browser has to ask about an edited preview, it gets a callback that starts this
        // method again from the top, and this call ends. Going on here as well would load the
        // preset before the user had answered.
        const bool browserAsks = browser->protectEditedAudition ([safeThis, path, sound, done]
        {
            if (auto* panel = safeThis.getComponent())
                panel->loadPresetWithConfirmation (path, sound, done);
        });
        if (browserAsks)
            return;

        // A preview or morph still running is ended before the replacement check, so that neither
        // the check nor the load works on top of it.
        if (browser->auditionedPath.isNotEmpty())
        {
            manager.cancelAudition();
            browser->auditionedPath.clear();
            browser->updateAuditionControls();
        }
        if (browser->morphPreviewing)
        {
            manager.endMorph (false);
            browser->morphPreviewing = false;
        }
        browser->updateMorphControls();
    }

    // A path whose scope is unknown is dropped without a message, and done is not called.
    const auto scope = manager.getPresetScope (path);
    if (! scope.has_value())
        return;

    // The lambda copies path because the reference may be dead by the time the user answers:
    // navigatePreset passes an entry of a local list.
    confirmPresetReplacement (*scope, sound, false, [safeThis, path, sound, done, scope = *scope]
    {
        auto* panel = safeThis.getComponent();
        if (panel == nullptr)
            return;

        // The slots, the title and done wait for a successful load. After a failure they still
        // describe the preset that was there before.
        if (panel->processor.presetManager.loadPreset (path, sound))
        {
            panel->setLoadedPresetPath (scope, sound, path);
            if (done != nullptr)
                done();
        }
        else
        {
            panel->showMessage ("Could not load preset", "The selected preset could not be loaded.", panel);
        }
    }, {});
}

// Calls apply at once when the scope has no unsaved edits, otherwise after the user's answer. 0
// drops it, 1 goes on and loses the edits, 2 saves a copy first. The breed flag changes the
// wording only.
void MainPanel::confirmPresetReplacement (Scope scope, int sound, bool breed,
                                          std::function<void()> apply, std::function<void()> beforeAsking)
{
    auto& manager = processor.presetManager;

    // Writes every parameter's value into the tree, so the edit flags are up to date.
    processor.apvts.copyState();

    bool unsaved = false;
    switch (scope)
    {
        case Scope::sound:    unsaved = sound >= 0 && sound <= 11 && manager.padDirty[(size_t) sound].load(); break;
        case Scope::kit:      unsaved = manager.kitDirty.load(); break;
        case Scope::sequence: unsaved = manager.sequenceDirty.load(); break;
        case Scope::setup:    unsaved = manager.kitDirty.load() || manager.sequenceDirty.load(); break;
    }

    if (! unsaved)
    {
        if (apply != nullptr)
            apply();
        return;
    }

    // Runs only when a question is about to appear, not on the direct route above.
    if (beforeAsking != nullptr)
        beforeAsking();

    // A pad sound's copy is named after the sound itself, while the other scopes use the name of
    // the loaded preset. An empty name is replaced in makeUniquePresetCopyName.
    const auto name = scope == Scope::sound ? processor.getSoundName (juce::jlimit (0, 11, sound))
                                            : afterLastSlash (loadedPathOf (scope));
    const auto noun = scopeNoun (scope);

    Question question;
    question.icon = juce::MessageBoxIconType::QuestionIcon;
    question.title = breed ? juce::String ("Apply this breed?") : "Load another " + noun + "?";
    question.message = breed ? juce::String ("Applying this breed will replace unsaved kit edits.")
                             : "Loading this " + noun + " will replace unsaved edits.";
    question.choices = { { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) },
                         { breed ? "Discard edits & apply" : "Discard edits & load", 1, {} },
                         { breed ? "Save copy & apply" : "Save copy & load", 2, {} } };
    // While the library window is visible the question belongs to it; attached to the panel, it
    // could end up behind that window.
    question.attachedTo = presetWindow != nullptr && presetWindow->isVisible() ? static_cast<juce::Component*> (presetWindow.get())
                                                                                 : this;

    ask (question, [safeThis = juce::Component::SafePointer<MainPanel> (this), scope, sound, name, apply] (int result)
    {
        auto* panel = safeThis.getComponent();
        if (panel == nullptr || result == 0)
            return;

        if (result == 2)
        {
            auto& presets = panel->processor.presetManager;
            const auto copy = makeUniquePresetCopyName (presets, scope, name);
            const bool saved = scope == Scope::sound ? presets.saveSound (sound, copy, false)
                                                     : presets.saveScopedPreset (scope, copy, false);
            // When the copy cannot be written, apply is skipped, so the edits the user wanted to
            // keep are not replaced.
            if (! saved)
            {
                showPresetSaveError (*panel);
                return;
            }
        }

        if (apply != nullptr)
            apply();
    });
}

// Records what a load or a kept preview has replaced. With "Setups/A" loaded, loading "Kits/B"
// clears the setup slot and the sound slots, keeps the sequence slot and fills the kit slot. A
// setup also clears kit and sequence, as it covers both. A sequence or a single sound leaves the
// other slots untouched. Saving goes through setPresetPath instead.
void MainPanel::setLoadedPresetPath (Scope scope, int sound, const juce::String& path)
{
    if (scope == Scope::kit || scope == Scope::setup)
    {
        for (auto& slot : loadedSoundPaths)
            slot.clear();
        loadedScopePaths[(size_t) Scope::setup].clear();
        drumPads.repaint();
        sequencer.repaint();
        soundControls.repaint();
    }

    if (scope == Scope::setup)
    {
        loadedScopePaths[(size_t) Scope::kit].clear();
        loadedScopePaths[(size_t) Scope::sequence].clear();
        loadedScopePaths[(size_t) Scope::setup] = path;
    }
    else if (scope == Scope::kit || scope == Scope::sequence)
    {
        loadedScopePaths[(size_t) scopeIndex (scope)] = path;
    }
    else
    {
        loadedSoundPaths[(size_t) juce::jlimit (0, 11, sound)] = path;
    }
    currentScope = scope;

    retargetBrowser();
    updatePresetTitle();
}

//==============================================================================
void MainPanel::showSavePresetDialog (std::optional<Scope> scope, const juce::String& folder, std::function<void()> done)
{
    auto& manager = processor.presetManager;
    SaveDialog fields;
    fields.folder = folder;

    Scope dialogScope = scope.value_or (currentScope);
    int sound = drumPads.selectedSound;
    bool editedPreview = false;

    if (auto* browser = presetBrowser())
    {
        const bool previewing = browser->morphPreviewing || browser->auditionedPath.isNotEmpty();
        const bool edited = previewing && manager.isAuditionEdited();

        // A preview without edits is not offered for saving. The user is sent back to the library,
        // and done is not called.
        if (previewing && ! edited)
        {
            Question notice;
            notice.title = "Finish the preset preview";
            notice.message = "Choose Done in the preset library to keep the preview before saving.";
            notice.icon = juce::MessageBoxIconType::InfoIcon;
            notice.choices = { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) } };
            notice.attachedTo = presetWindow.get();
            ask (notice, {});
            return;
        }

        // An edited preview is saved with the scope and sound in its record, since the pad
        // selection may have changed meanwhile. An edited morph with no auditioned path skips this
        // block and is saved like ordinary edits.
        if (browser->auditionedPath.isNotEmpty() && edited)
        {
            editedPreview = true;
            // The atomic load returns a shared_ptr of its own, so the record stays alive here even
            // if it is replaced during the reads.
            const auto record = std::atomic_load (&manager.audition);
            dialogScope = record != nullptr ? record->scope : Scope::kit;
            sound = record != nullptr ? record->index : -1;
            fields.name = afterLastSlash (browser->auditionedPath);
            fields.typeEnabled = false;
        }
    }

    if (! editedPreview)
        fields.name = afterLastSlash (loadedPathOf (dialogScope));
    fields.typeIndex = saveDialogIndexOf (dialogScope);

    // The sound is captured when the dialog opens, so selecting another pad before pressing Save
    // does not change which sound is written.
    askSaveDialog (fields, [safeThis = juce::Component::SafePointer<MainPanel> (this), sound, editedPreview, done]
                           (int result, const SaveDialog& left)
    {
        if (auto* panel = safeThis.getComponent())
            panel->saveDialogFinished (result, left, sound, editedPreview, done);
    });
}

void MainPanel::saveDialogFinished (int result, const SaveDialog& fields, int sound, bool editedPreview, std::function<void()> done)
{
    // Cancel and a missing type end here without calling done, so whatever was waiting for the
    // save does not go on.
    if (result != 1 || fields.typeIndex < 0 || fields.typeIndex >= (int) saveDialogScopes.size())
        return;

    auto& manager = processor.presetManager;
    const auto scope = saveDialogScopes[(size_t) fields.typeIndex];
    const auto name = fields.name.trim();
    const auto folder = fields.folder.trim();

    // A slash separates folders, so one inside the name would move the preset to another folder.
    // The folder field may contain slashes.
    if (name.isEmpty() || name.contains ("/"))
    {
        showPresetSaveError (*this);
        return;
    }

    // Folder "Mine" and name "Deep" give "Mine/Deep", and for a kit the identifier
    // "Kits/Mine/Deep". The manager's save calls take the relative form because the scope supplies
    // the folder; the slots hold the full identifier.
    const auto relative = folder.isNotEmpty() ? folder + "/" + name : name;
    const auto identifier = PresetManager::getScopeFolder (scope) + "/" + relative;

    if (editedPreview)
    {
        auto writeCopy = [safeThis = juce::Component::SafePointer<MainPanel> (this), relative, identifier, done]
        {
            auto* panel = safeThis.getComponent();
            if (panel == nullptr)
                return;

            // False writes the edited preview; confirmKeepAudition passes true to write the state
            // from before it.
            if (! panel->processor.presetManager.writeAuditionCopy (relative, false))
            {
                showPresetSaveError (*panel);
                return;
            }

            // With done, the caller decides what follows, such as the load that was waiting.
            // Without it, the preview becomes the loaded preset under its new identifier.
            if (done != nullptr)
                done();
            else
                panel->keepEditedAudition (identifier, true);

            // The copy is a new file, so the browser's list is rebuilt to show it.
            if (auto* browser = panel->presetBrowser())
                browser->rebuild (true, false);
        };

        // With done the browser has already asked about the preview; without it, edits made
        // before the preview are asked about first.
        if (done != nullptr)
            writeCopy();
        else
            confirmKeepAudition (std::move (writeCopy));
        return;
    }

    const bool saved = scope == Scope::sound ? manager.saveSound (sound, relative, false)
                                             : manager.saveScopedPreset (scope, relative, false);
    if (! saved)
    {
        showPresetSaveError (*this);
        return;
    }

    // Saving replaces nothing that is loaded, so only the slot of this scope changes;
    // setLoadedPresetPath would also clear the others.
    setPresetPath (scope, sound, identifier);
    if (auto* browser = presetBrowser())
        browser->rebuild (true, false);
}

// Writes back to the loaded preset without asking, where that is possible. A running preview, an
// outdated path, a factory preset or a path of unknown scope leads to the save dialog instead.
void MainPanel::quickSave()
{
    auto& manager = processor.presetManager;

    if (auto* browser = presetBrowser(); browser != nullptr && (browser->morphPreviewing || browser->auditionedPath.isNotEmpty()))
    {
        showSavePresetDialog ({}, {}, {});
        return;
    }

    const auto path = loadedPathOf (currentScope);

    // Compares the panel's path with the manager's before overwriting, so a kit or setup is not
    // written over a preset that is no longer the current one.
    if ((currentScope == Scope::kit || currentScope == Scope::setup) && path.isNotEmpty())
    {
        juce::String current;
        {
            const juce::ScopedLock lock (manager.presetLock);
            current = manager.currentPresetPath;
        }
        if (current != path)
        {
            // The header is out of date: catch up, then let the user choose.
            updatePresetList();
            showSavePresetDialog ({}, {}, {});
            return;
        }
    }

    // A setup stored under "Kits/" cannot be saved in place. "Kits/Deep" would be cut to "Deep"
    // and, with setup scope, written as "Setups/Deep", which is a different file.
    const auto scope = manager.getPresetScope (path);
    const bool inPlace = scope.has_value() && ! path.contains ("/Factory/")
                         && (*scope != Scope::setup || path.startsWith ("Setups/"));
    if (! inPlace)
    {
        showSavePresetDialog ({}, {}, {});
        return;
    }

    // "Kits/Mine/Deep" becomes "Mine/Deep"; cutting at the first slash keeps the subfolders.
    const auto relative = path.fromFirstOccurrenceOf ("/", false, false);
    // True lets the save replace the file that is already there, unlike the saves under a new
    // name. The path stays the same, so no slot needs updating.
    const bool saved = *scope == Scope::sound ? manager.saveSound (drumPads.selectedSound, relative, true)
                                              : manager.saveScopedPreset (*scope, relative, true);
    if (! saved)
        showPresetSaveError (*this);
}

//==============================================================================
void MainPanel::confirmKeepAudition (std::function<void()> next)
{
    auto& manager = processor.presetManager;
    const auto record = std::atomic_load (&manager.audition);
    // With no record, or no edits from before the preview, there is nothing to ask about and next
    // runs at once.
    if (! hasUnsavedEdits (record.get()))
    {
        if (next != nullptr)
            next();
        return;
    }

    // Scope and sound come from the record, because the preview may concern another pad than the
    // one selected now.
    const auto scope = record->scope;
    const auto path = scope == Scope::sound ? loadedSoundPaths[(size_t) juce::jlimit (0, 11, record->index)]
                                            : loadedScopePaths[(size_t) scopeIndex (scope)];
    auto name = afterLastSlash (path);
    // An unnamed kit borrows the name of the manager's current preset. If that is empty too, the
    // copy becomes "Kit copy".
    if (name.isEmpty() && scope == Scope::kit)
    {
        const juce::ScopedLock lock (manager.presetLock);
        name = afterLastSlash (manager.currentPresetPath);
    }

    Question question;
    question.icon = juce::MessageBoxIconType::QuestionIcon;
    question.title = "Unsaved changes before preview";
    question.message = "The preset you were using before this preview has unsaved changes.";
    question.choices = { { "Keep Editing", 0, juce::KeyPress (juce::KeyPress::escapeKey) },
                         { "Discard Previous Changes", 1, {} },
                         { "Save Previous Copy", 2, {} } };
    question.attachedTo = presetWindow.get();

    ask (question, [safeThis = juce::Component::SafePointer<MainPanel> (this), scope, name, next] (int result)
    {
        auto* panel = safeThis.getComponent();
        if (panel == nullptr || result == 0)
            return;

        if (result == 2)
        {
            auto& presets = panel->processor.presetManager;
            // The copy is written before next runs, because next goes on to keep the preview in
            // place of the earlier state. If writing fails, next is skipped and the preview stays
            // open.
            if (! presets.writeAuditionCopy (makeUniquePresetCopyName (presets, scope, name), true))
            {
                showPresetSaveError (*panel);
                return;
            }
        }

        if (next != nullptr)
            next();
    });
}

// Makes the preview the loaded preset. Scope and sound are read before commitAudition, as the
// record may be gone afterwards. Without a record the scope falls back to kit, where the sound
// index of -1 is not used. When the commit fails, the browser and the slots stay unchanged and the
// result is false.
bool MainPanel::keepEditedAudition (const juce::String& path, bool saved)
{
    auto& manager = processor.presetManager;
    const auto record = std::atomic_load (&manager.audition);
    const auto scope = record != nullptr ? record->scope : Scope::kit;
    const int sound = record != nullptr ? record->index : -1;

    if (! manager.commitAudition (path, saved))
        return false;

    // Cleared before setLoadedPresetPath updates the title, which would otherwise still read
    // "Preview / ..." while an auditioned path is set.
    if (auto* browser = presetBrowser())
    {
        browser->auditionedPath.clear();
        browser->updateAuditionControls();
    }

    setLoadedPresetPath (scope, sound, path);
    return true;
}

// Records where a save went. The scope just saved becomes current, so the title, stepping and the
// next quick save follow it.
void MainPanel::setPresetPath (Scope scope, int sound, const juce::String& path)
{
    if (scope == Scope::sound)
        loadedSoundPaths[(size_t) juce::jlimit (0, 11, sound)] = path;
    else
        loadedScopePaths[(size_t) scopeIndex (scope)] = path;

    currentScope = scope;
    retargetBrowser();
    updatePresetTitle();
}
