/*
 * Gives the browser tests a shared fixture: it empties the user library, builds a processor, and
 * wires a browser to callbacks that only record what they are told. A test saves presets first,
 * then calls makeBrowser, then drives the browser through the select and click helpers and reads
 * the records. Questions, load completions, copies and breed confirmations are held, not answered,
 * so a test decides when each continues and can check the state in between. The select and click
 * helpers dereference the browser, so makeBrowser has to come first.
 */
#pragma once

#include <JuceHeader.h>

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "tests/support/ProcessorSetUp.h"
#include "ui/browser/KlavorinPresetBrowser.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace BrowserTest
{
using Scope = PresetManager::Scope;
using Browser = KlavorinPresetBrowser;

// A question the browser asked, held until the test answers it.
struct AskedQuestion
{
    Browser::Question question;
    Browser::Answer answer;

    // Collects the texts in choice order, so an index here is the same index in the question's
    // choices.
    juce::StringArray choiceTexts() const
    {
        juce::StringArray texts;
        for (const auto& choice : question.choices)
            texts.add (choice.text);
        return texts;
    }

    // Runs the held answer as if the user had picked a result. A question may carry no answer, and
    // calling an empty std::function would throw, hence the null check.
    void reply (int result, const juce::String& name = {}) const
    {
        if (answer != nullptr)
            answer (result, name);
    }
};

// Switches for what the owner supplies. A flag that is off leaves that callback empty, so a test
// can see how the browser behaves for an owner without it.
struct Options
{
    juce::String currentPath;
    Scope initialScope = Scope::kit;
    bool withSaveAs = true;
    bool withBreeding = true;
    bool withConfirmBreed = false;
    bool withCopy = true;
    bool withKeep = true;
};

// A processor on a fresh, empty user library, a browser built the way the main panel builds
// it, and records of what the browser told its owner.
class BrowserFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The library goes before the processor is built, so nothing from an earlier test is there
        // when its preset manager starts. The desktop trash of Linux is emptied for the same
        // reason.
        PresetManager::getPresetDirectory().deleteRecursively();
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash").deleteRecursively();
        processor = std::make_unique<KlavorinV2AudioProcessor>();
        // Begin as unedited, whatever building the processor left in the flags, so that a later
        // dirty flag comes from the test itself.
        manager().kitDirty = false;
        manager().sequenceDirty = false;
        for (auto& flag : manager().padDirty)
            flag = false;
    }

    // Order matters: the listener is removed while both objects live, the browser goes before the
    // window it points to, and the processor goes last because the browser works on its preset
    // manager. The null checks allow a test that made no browser.
    void TearDown() override
    {
        if (browser != nullptr && window != nullptr)
            window->removeComponentListener (browser.get());
        browser.reset();
        window.reset();
        processor.reset();
    }

    PresetManager& manager() { return processor->presetManager; }

    Browser& makeBrowser() { return makeBrowser (Options()); }

    // Replaces the browser and its window, and returns a reference that is valid until the next
    // makeBrowser or TearDown. The records are not cleared here, so they add up over several
    // browsers in one test.
    Browser& makeBrowser (const Options& options)
    {
        // The lambda is wrapped in its std::function type because a lambda and nullptr have no
        // common type for the conditional. The nullptr branch becomes an empty function.
        auto saveAs = options.withSaveAs ? std::function<void (Scope, juce::String)> ([this] (Scope s, juce::String folder)
                                                                                        { saveAsCalls.push_back ({ s, folder }); })
                                         : nullptr;
        auto committed = options.withBreeding ? std::function<void (Scope, int)> ([this] (Scope s, int pad)
                                                                                 { morphCommits.push_back ({ s, pad }); })
                                              : nullptr;
        auto confirm = options.withConfirmBreed
                           ? std::function<void (int, std::function<void()>, std::function<void()>)> (
                                 [this] (int pad, std::function<void()> apply, std::function<void()> cancel)
                                 {
                                     // Both outcomes are kept and neither is run, so a test can
                                     // confirm or cancel the breed by calling one of them.
                                     confirmPad = pad;
                                     pendingApply = std::move (apply);
                                     pendingCancel = std::move (cancel);
                                 })
                           : nullptr;

        browser = std::make_unique<Browser> (
            manager(), options.currentPath,
            [this] (juce::String path, std::function<void()> done)
            {
                // The load stays unfinished until the test calls lastDone. Keeping an edited
                // audition stores its completion in the same member, so the later of the two
                // replaces the earlier.
                loads.add (path);
                lastDone = std::move (done);
            },
            [this] (Browser::Change change, juce::String from, juce::String to) { libraryChanges.push_back ({ change, from, to }); },
            [this] (Scope s) { return loadedPaths[(int) s]; },
            options.initialScope, std::move (saveAs), std::move (committed), std::move (confirm));

        // Hooks set after construction record what happens from here on, not what the constructor
        // may have raised.
        browser->presentQuestion = [this] (const Browser::Question& q, Browser::Answer a) { questions.push_back ({ q, std::move (a) }); };
        browser->onAuditionChanged = [this] { ++auditionChanges; };

        if (options.withKeep)
            browser->onKeepEditedAudition = [this] (juce::String path, std::function<void()> done)
            {
                keeps.add (path);
                lastDone = std::move (done);
            };

        if (options.withCopy)
            browser->onSaveAuditionCopy = [this] (std::function<void()> next) { pendingCopy = std::move (next); };

        // The window stands in for the dialog around the browser. It is not the browser's parent;
        // the browser only points to it and listens to its component events.
        window = std::make_unique<juce::Component>();
        window->setVisible (true);
        browser->hostWindow = window.get();
        window->addComponentListener (browser.get());
        return *browser;
    }

    // Saves the current state as a user kit after setting pad 1's pitch, so kits differ.
    void saveKit (const juce::String& name, float pitch = 0.0f)
    {
        // A name may hold folders: "Drums/Dusty" is later found under the identifier
        // "Kits/Drums/Dusty". The assertion ends this helper, not the calling test, though the
        // failure still counts.
        TestSupport::setSoundParameter (*processor, 0, "oscPitch", pitch);
        ASSERT_TRUE (manager().saveScopedPreset (Scope::kit, name, false)) << name;
    }

    // Saves sound 0, whose pitch is set first, under an identifier starting with "Sounds/". Sound
    // 0 keeps that pitch afterwards.
    void saveSound (const juce::String& name, float pitch = 0.0f)
    {
        TestSupport::setSoundParameter (*processor, 0, "oscPitch", pitch);
        ASSERT_TRUE (manager().saveSound (0, name, false)) << name;
    }

    // Reads the live parameter in its own range, not normalised to 0..1, so it can be compared
    // with the value given to setPitch.
    float pitchOf (int sound)
    {
        return processor->apvts.getRawParameterValue (HostParameters::idPrefix (sound) + "oscPitch")->load();
    }

    // Sets a pitch as a knob would, and flushes it into the state tree at once, as the parameter
    // tree's timer would do a moment later (so the edit tracking sees it now, not mid-test).
    void setPitch (int sound, float value)
    {
        TestSupport::setSoundParameter (*processor, sound, "oscPitch", value);
        processor->apvts.copyState();
    }

    // Ids are 1 for kits, 2 for sounds, 3 for sequences and 4 for setups. The synchronous
    // notification makes the lists change before this returns.
    void selectType (int id)
    {
        browser->typeBox.setSelectedId (id, juce::sendNotificationSync);
    }

    // Takes the whole row key, such as "User/Drums", not the path below the user root.
    void selectFolder (const juce::String& key)
    {
        const int row = browser->folders.indexOf (key);
        ASSERT_GE (row, 0) << key;
        browser->folderList.selectRow (row);
    }

    int rowOf (const juce::String& identifier) const { return browser->visiblePresets.indexOf (identifier); }

    // Moves the selection without a click, so nothing is previewed; clickRow is the one that
    // previews.
    void selectPreset (const juce::String& identifier)
    {
        const int row = rowOf (identifier);
        ASSERT_GE (row, 0) << identifier;
        browser->presetList.selectRow (row);
    }

    juce::ListBoxModel& presetModel() { return *browser->presetList.getModel(); }

    // Builds a click without a drag: press and current position are equal. Only x matters to the
    // callers, since it decides whether the star zone or the rest of the row is hit.
    juce::MouseEvent click (float x, int clicks = 1,
                            juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at (x, 10.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, browser.get(), browser.get(), now, at, now, clicks, false);
    }

    // Goes straight to the list's model with x 40, well left of the star zone.
    void clickRow (const juce::String& identifier) { presetModel().listBoxItemClicked (rowOf (identifier), click (40.0f)); }

    std::unique_ptr<KlavorinV2AudioProcessor> processor;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<juce::Component> window;

    std::vector<AskedQuestion> questions;
    juce::StringArray loads, keeps;
    std::function<void()> lastDone, pendingCopy, pendingApply, pendingCancel;
    // Stays -1 until a breed asks for confirmation.
    int confirmPad = -1;
    struct LibraryChange { Browser::Change change; juce::String from, to; };
    std::vector<LibraryChange> libraryChanges;
    std::vector<std::pair<Scope, juce::String>> saveAsCalls;
    std::vector<std::pair<Scope, int>> morphCommits;
    // Keyed by the scope as an int. The browser's callback reads it at call time, so a test may
    // fill it after makeBrowser; a scope without an entry gives an empty path.
    std::map<int, juce::String> loadedPaths;
    int auditionChanges = 0;
};
} // namespace BrowserTest
