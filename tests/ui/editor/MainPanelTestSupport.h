/*
 * Provides the fixture on which the main panel tests stand: a processor and its editor on an
 * emptied preset library. The panel's questions, save dialogs and preset window go through
 * replaceable functions, and the fixture swaps these for ones that record the request with its
 * answer callback. A test first triggers an action, then inspects the record, and finally calls
 * reply or save to play the user's choice. Nothing waits for input, so the order is entirely in
 * the test's hands.
 */
#pragma once

#include "tests/ui/editor/EditorTestSupport.h"

#include "presets/PresetManager.h"
#include "processor/HostParameters.h"
#include "tests/support/ProcessorSetUp.h"
#include "tests/ui/look/LookTestSupport.h"
#include "ui/browser/KlavorinPresetBrowser.h"

#include <memory>
#include <vector>

namespace MainPanelTest
{
using Scope = PresetManager::Scope;

// A preset library window that never reaches the desktop: tests run without a display.
class OffscreenWindow : public juce::DialogWindow
{
public:
    // The last argument keeps the window off the desktop.
    explicit OffscreenWindow (juce::DialogWindow::LaunchOptions& options)
        : juce::DialogWindow (options.dialogTitle, options.dialogBackgroundColour, options.escapeKeyTriggersCloseButton, false)
    {
        // Ownership of the content passes from the options to the window; release makes sure that
        // only one of them deletes it. The true sizes the window to its content.
        setContentOwned (options.content.release(), true);
        centredAround = options.componentToCentreAround;
    }

    // Only hides the window; deleting it is left to whoever holds it.
    void closeButtonPressed() override { setVisible (false); }

    juce::Component* centredAround = nullptr;
};

struct AskedQuestion
{
    MainPanel::Question question;
    MainPanel::Answer answer;

    juce::StringArray choiceTexts() const
    {
        juce::StringArray texts;
        for (const auto& choice : question.choices)
            texts.add (choice.text);
        return texts;
    }

    // May be called more than once on the same record, for instance to cancel first and accept
    // afterwards. A question without a callback is tolerated.
    void reply (int result) const
    {
        if (answer != nullptr)
            answer (result);
    }
};

struct AskedSave
{
    MainPanel::SaveDialog fields;
    MainPanel::SaveAnswer answer;

    void save (const juce::String& name, const juce::String& folder = {}) const
    {
        // Works on a copy, so the recorded fields stay as the dialog offered them.
        auto left = fields;
        left.name = name;
        left.folder = folder;
        answer (1, left);
    }
};

// A processor on a fresh, empty user library with its editor, whose main panel's questions,
// save dialogs and preset window are recorded instead of shown.
class PanelFixture : public LookTest::ThemeGuard
{
protected:
    void SetUp() override
    {
        LookTest::ThemeGuard::SetUp();
        // The library is emptied before the processor is built, so that its preset manager never
        // sees files left by an earlier test.
        PresetManager::getPresetDirectory().deleteRecursively();
        processor = std::make_unique<KlavorinV2AudioProcessor>();
        // Building the processor loads a kit; clearing the flags gives each test a start without
        // unsaved edits.
        clearEditFlags();
        editor = std::make_unique<KlavorinV2AudioProcessorEditor> (*processor);

        auto& p = panel();
        // The panel exists only once the editor does, so the hooks are replaced here, before a
        // test can trigger a dialog.
        p.presentQuestion = [this] (const MainPanel::Question& q, MainPanel::Answer a) { questions.push_back ({ q, std::move (a) }); };
        p.presentSaveDialog = [this] (const MainPanel::SaveDialog& f, MainPanel::SaveAnswer a) { saves.push_back ({ f, std::move (a) }); };
        p.createPresetWindow = [] (juce::DialogWindow::LaunchOptions& options) -> juce::DialogWindow*
        {
            return new OffscreenWindow (options);
        };
    }

    void TearDown() override
    {
        // The editor refers to the processor and must go first.
        editor.reset();
        processor.reset();
        // A theme switch writes the user's theme file; later tests start without one.
        KlavorinSkin().themePreferenceFile().deleteFile();
        LookTest::ThemeGuard::TearDown();
    }

    MainPanel& panel() { return editor->mainPanel; }
    PresetManager& manager() { return processor->presetManager; }

    void clearEditFlags()
    {
        manager().kitDirty = false;
        manager().sequenceDirty = false;
        for (auto& flag : manager().padDirty)
            flag = false;
    }

    KlavorinPresetBrowser& openBrowser()
    {
        panel().showPresetMenu();
        auto* browser = panel().presetBrowser();
        EXPECT_NE (browser, nullptr);
        // Set on the browser just opened, so tests should open it through this function if they
        // want its questions recorded.
        browser->presentQuestion = [this] (const KlavorinPresetBrowser::Question& q, KlavorinPresetBrowser::Answer a)
        {
            browserQuestions.push_back ({ q, std::move (a) });
        };
        return *browser;
    }

    // Sets a pitch as a knob would and flushes it into the state tree at once.
    void setPitch (int sound, float value)
    {
        TestSupport::setSoundParameter (*processor, sound, "oscPitch", value);
        processor->apvts.copyState();
    }

    juce::String title() { return panel().presetTitleButton.getButtonText(); }

    // Maps a preset identifier to its file: "Kits/Rezade copy" becomes "Kits/Rezade copy.xml" in
    // the user's preset folder.
    juce::File userFile (const juce::String& identifier) const
    {
        return PresetManager::getPresetDirectory().getChildFile (identifier + ".xml");
    }

    // Declared before the editor, so that members destroyed in reverse order also end the editor
    // first.
    std::unique_ptr<KlavorinV2AudioProcessor> processor;
    std::unique_ptr<KlavorinV2AudioProcessorEditor> editor;
    std::vector<AskedQuestion> questions;
    std::vector<AskedSave> saves;

    struct BrowserQuestion
    {
        KlavorinPresetBrowser::Question question;
        KlavorinPresetBrowser::Answer answer;
    };
    std::vector<BrowserQuestion> browserQuestions;
};
} // namespace MainPanelTest
