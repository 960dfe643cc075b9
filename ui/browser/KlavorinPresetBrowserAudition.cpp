/*
 * Runs a preset preview from the click on a row to the moment it is kept, loaded or undone.
 * auditionedPath names the preset being previewed and is empty when there is none; morphPreviewing
 * does the same for a breed preview. Starting another preview, loading a preset and closing go
 * through replaceAudition, which first asks about edits made to the current preview and may run
 * the requested step later or drop it. Loading and closing then call cancelPreviews before they
 * hand over to the owner or hide the window.
 */
#include "ui/browser/KlavorinPresetBrowser.h"

#include "ui/look/KlavorinAlertWindow.h"

// Click-to-preview, its protection of edits made while previewing, and the ways out of the
// window: commit, Done, Cancel and hiding the window.

namespace
{
// "Dark/Boom" gives "Boom"; a path without a slash comes back whole.
juce::String afterLastSlash (const juce::String& path)
{
    return path.contains ("/") ? path.fromLastOccurrenceOf ("/", false, false) : path;
}
} // namespace

void KlavorinPresetBrowser::ask (const Question& question, Answer answer)
{
    if (presentQuestion != nullptr)
    {
        presentQuestion (question, std::move (answer));
        return;
    }

    if (question.isMessageBox)
    {
        juce::AlertWindow::showMessageBoxAsync (question.icon, question.title, question.message, {}, this,
                                                juce::ModalCallbackFunction::create ([answer] (int result)
                                                {
                                                    if (answer != nullptr)
                                                        answer (result, {});
                                                }));
        return;
    }

    auto window = std::make_unique<KlavorinAlertWindow> (question.title, question.message, question.icon, this);

    if (question.hasNameField)
        window->addTextEditor ("name", question.initialName);

    for (const auto& choice : question.choices)
        window->addButton (choice.text, choice.result, choice.key);

    KlavorinAlertWindow::show (std::move (window), [answer] (int result, KlavorinAlertWindow& dialog)
    {
        // A question without a name field has no such editor, so its answer gets an empty name.
        const auto name = dialog.getTextEditor ("name") != nullptr ? dialog.getTextEditorContents ("name") : juce::String();
        if (answer != nullptr)
            answer (result, name);
    });
}

//==============================================================================
bool KlavorinPresetBrowser::protectEditedAudition (std::function<void()> next)
{
    // False means nothing was asked and next has not been called, so the caller must run it. True
    // means the question now owns next, and the caller must not run it as well.
    if (auditionedPath.isEmpty() || ! presetManager.isAuditionEdited())
        return false;

    Question question;
    question.title = "Unsaved preview edits";
    question.message = "You changed " + afterLastSlash (auditionedPath) + " while previewing it.";
    question.icon = juce::MessageBoxIconType::QuestionIcon;
    question.choices.push_back ({ "Keep Editing", 0, juce::KeyPress (juce::KeyPress::escapeKey) });
    question.choices.push_back ({ "Discard Changes", 1, {} });

    if (onSaveAuditionCopy != nullptr)
        question.choices.push_back ({ "Save a Copy", 2, {} });

    // The answer can arrive after the browser is gone, hence the safe pointer. Result 0, which
    // Escape also gives, matches neither branch: next is dropped and the edited preview stays as
    // it is.
    ask (question, [self = juce::Component::SafePointer<KlavorinPresetBrowser> (this), next] (int result, const juce::String&)
    {
        if (self == nullptr)
            return;

        if (result == 1)
        {
            self->presetManager.cancelAudition();
            self->auditionedPath.clear();
            self->updateAuditionControls();

            if (next != nullptr)
                next();
        }
        else if (result == 2 && self->onSaveAuditionCopy != nullptr)
        {
            // Here next waits for the owner to call back; until then the preview and its edits
            // stay in place.
            self->onSaveAuditionCopy ([self, next]
            {
                if (self == nullptr)
                    return;

                // The preview may have ended while the copy was being saved, so it is cancelled
                // only if one is still recorded.
                if (self->auditionedPath.isNotEmpty())
                {
                    self->presetManager.cancelAudition();
                    self->auditionedPath.clear();
                    self->updateAuditionControls();
                }

                if (next != nullptr)
                    next();
            });
        }
    });

    return true;
}

// start runs at once when there are no edits to protect, otherwise only after the user discards
// them or a copy is saved. Code that must follow start therefore belongs inside it, not after this
// call.
void KlavorinPresetBrowser::replaceAudition (std::function<void()> start)
{
    if (protectEditedAudition (start))
        return;

    if (start != nullptr)
        start();
}

void KlavorinPresetBrowser::auditionRow (int row)
{
    if (! juce::isPositiveAndBelow (row, visiblePresets.size()))
        return;

    // Copied because the list may be rebuilt while a question is open, and the row number could
    // then mean another preset.
    const auto path = visiblePresets[row];

    // The row already previewed neither restarts nor reloads.
    if (path == auditionedPath)
        return;

    replaceAudition ([this, path] { beginAudition (path); });
}

void KlavorinPresetBrowser::beginAudition (const juce::String& path)
{
    // A breed preview ends before the audition starts, so the two never overlap here.
    presetManager.endMorph (false);
    morphPreviewing = false;
    updateMorphControls();

    // The manager restores a previous preview before it takes the new snapshot, so cancelling
    // always returns to the state from before any preview; a preset it refuses changes nothing.
    if (! presetManager.beginAudition (path, soundTargetPad))
    {
        showError();
        return;
    }

    // Recorded only after the manager accepts the preset, so a refusal leaves the earlier value
    // standing.
    auditionedPath = path;
    updateAuditionControls();
}

// Harmless to repeat: each part runs only while its preview is recorded, and clears that record.
void KlavorinPresetBrowser::cancelPreviews()
{
    if (auditionedPath.isNotEmpty())
    {
        presetManager.cancelAudition();
        auditionedPath.clear();
        updateAuditionControls();
    }

    if (morphPreviewing)
    {
        presetManager.endMorph (false);
        morphPreviewing = false;
    }

    updateMorphControls();
}

void KlavorinPresetBrowser::componentVisibilityChanged (juce::Component& window)
{
    // Also ends the nested call that setVisible (true) below can cause.
    if (window.isVisible())
        return;

    if (auditionedPath.isNotEmpty() && presetManager.isAuditionEdited())
    {
        // The user has to see the question about the edits, so the window comes back first.
        window.setVisible (true);
        // If the user discards the edits, requestClose hides the window again; this method then
        // finds auditionedPath empty and does not ask twice.
        requestClose();
        return;
    }

    cancelPreviews();
}

//==============================================================================
void KlavorinPresetBrowser::activateRow (int row)
{
    if (juce::isPositiveAndBelow (row, visiblePresets.size()))
        commitPreset (visiblePresets[row], {});
}

// identifier is taken by value because pressDone passes auditionedPath itself, which
// cancelPreviews clears before onLoadPreset reads the identifier.
void KlavorinPresetBrowser::commitPreset (juce::String identifier, std::function<void()> done)
{
    // Committing the very preset that was previewed and edited hands the edits to the owner
    // instead of reloading over them. An edited preview of a different preset goes through the
    // question below.
    if (identifier == auditionedPath && onKeepEditedAudition != nullptr && presetManager.isAuditionEdited())
    {
        onKeepEditedAudition (identifier, done);
        return;
    }

    replaceAudition ([this, identifier, done]
    {
        // The preview is undone first, so the owner loads on top of the state from before it.
        cancelPreviews();

        if (onLoadPreset != nullptr)
            onLoadPreset (identifier, done);
    });
}

void KlavorinPresetBrowser::hideHostWindow()
{
    if (hostWindow != nullptr)
        hostWindow->setVisible (false);
}

void KlavorinPresetBrowser::requestClose()
{
    replaceAudition ([this]
    {
        cancelPreviews();
        hideHostWindow();
    });
}

void KlavorinPresetBrowser::pressDone()
{
    if (auditionedPath.isNotEmpty())
    {
        // The window hides only when the load reports done, so it stays open if the user chooses
        // to keep editing. The safe pointer is copied so that the callback needs neither the
        // browser nor a living window.
        commitPreset (auditionedPath, [window = hostWindow]
        {
            if (window != nullptr)
                window->setVisible (false);
        });
        return;
    }

    // Reached only without a previewed preset, so an audition takes precedence over a breed.
    if (morphPreviewing)
    {
        applyBreed();
        return;
    }

    hideHostWindow();
}
