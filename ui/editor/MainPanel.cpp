/*
 * Builds the editor's main panel and keeps its parts in step. The constructor hangs the sequencer
 * and the tool panels inside the sound controls, then joins the children through callbacks, so an
 * edit in one refreshes the others by way of this panel. After that two paths drive it: user
 * actions on the header widgets, and the heartbeat, which calls beat() to step each moving child
 * and, less often, the slow tick. A theme change goes through the shared skin first and only then
 * out to whatever holds or draws its colours. The destructor undoes the wiring in a fixed order,
 * because several helpers are members that JUCE knows only by pointer.
 */
#include "ui/editor/MainPanel.h"

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "ui/editor/UpdateChecker.h"
#include "ui/look/KlavorinAlertWindow.h"
#include "ui/look/KlavorinTheme.h"

// Members are built in the order the header declares them, not in the order of this list. The
// sequencer must stay declared ahead of the transport, which is built from it.
MainPanel::MainPanel (KlavorinV2AudioProcessor& p, KlavorinV2AudioProcessorEditor&)
    : processor (p),
      soundControls (p),
      drumPads (p, *this),
      sequencer (p),
      transport (sequencer),
      lockInspector (p),
      automationEditor (p)
{
    folderButton.setTooltip ("Open Presets Folder");
    lookAndFeel.refreshTheme();

    sequencer.accentColour = KlavorinTheme::accent;
    colourStepGrid();

    // These callbacks capture this without a guard. That holds because the children that keep them
    // are members of the panel and so cannot outlive it.
    soundControls.onPaletteChanged = [this] { paletteChanged(); };
    sequencer.onLaneSelected = [this] (int lane) { laneSelected (lane); };
    sequencer.onLockStepSelected = [this] (int pattern, int lane, int step) { lockStepSelected (pattern, lane, step); };

    addAndMakeVisible (soundControls);
    // The grid is set and added before the layout runs, so that the layout finds it in place. JUCE
    // does not call resized() when a child is added, hence the call by hand.
    soundControls.sequencerGrid = &sequencer;
    // Read through a callback, so the sequencer gets the key in use when it asks rather than the
    // one from construction.
    sequencer.parentBackgroundKey = [this] { return soundControls.staticBackgroundKeyUsed; };
    soundControls.addAndMakeVisible (sequencer);
    soundControls.resized();

    // The first braces give x, y, width and height, the second the smallest width and height. The
    // mode group, for example, starts at 290 and is 144 wide, so it ends at 434, 4 px before the
    // patterns group at 438.
    hostWorkspacePanel ("sequencer playback", transport.playbackGroup, { 0, 0, 214, 50 }, { 214, 28 });
    hostWorkspacePanel ("sequencer mode", transport.modeGroup, { 290, 0, 144, 50 }, { 144, 28 });
    hostWorkspacePanel ("sequencer patterns", transport.patternsGroup, { 438, 0, 332, 50 }, { 332, 50 });
    hostWorkspacePanel ("sequencer song", transport.songGroup, { 780, 0, 384, 50 }, { 384, 50 });
    hostWorkspacePanel ("sequencer bpm", transport.bpmGroup, { 1180, 0, 200, 50 }, { 200, 28 });
    hostWorkspacePanel ("lock inspector", lockInspector, { 1220, 360, 320, 300 }, { 200, 80 });
    hostWorkspacePanel ("automation", automationEditor, { 360, 380, 720, 400 }, { 360, 240 });

    soundControls.addAndMakeVisible (transport.helpButton);
    soundControls.addAndMakeVisible (transport.patternActions);
    soundControls.addAndMakeVisible (transport.bypassActions);
    transport.updateToolbarBounds();

    soundControls.onAddAutomationLane = [this] (int sound, const juce::String& parameterId)
    {
        automationEditor.addLane (sound, parameterId);
    };
    // The result of beginRecording goes back to the sound controls, so this callback must keep
    // returning it.
    soundControls.onRecordingStart = [this] (int sound, const juce::String& parameterId, juce::RangedAudioParameter& parameter)
    {
        return automationEditor.beginRecording (sound, parameterId, parameter);
    };
    soundControls.onRecordingValue = [this] (float value) { automationEditor.recordValue (value); };
    soundControls.onRecordingEnd = [this] { automationEditor.finishRecording(); };
    automationEditor.onLocate = [this] (int sound, const juce::String& parameterId) { locateParameter (sound, parameterId); };
    lockInspector.onDefaultModeChanged = [this] (bool relative) { soundControls.newLocksRelative = relative; };
    // The counterpart of onLocksEdited below: each side refreshes the other after changing locks,
    // and both repaint the grid.
    lockInspector.onLocksChanged = [this]
    {
        soundControls.refreshLockControls();
        sequencer.repaint();
    };
    soundControls.onLocksEdited = [this]
    {
        lockInspector.refresh();
        sequencer.repaint();
    };

    hostWorkspacePanel ("pads", drumPads, { 0, -1, 0, 100 }, { 600, 64 });

    presetTitleButton.setButtonText ("Select Preset...");
    addAndMakeVisible (presetTitleButton);
    presetTitleButton.onClick = [this] { showPresetMenu(); };

    for (auto* button : { &saveButton, &saveAsButton, &previousButton, &nextButton })
        addAndMakeVisible (*button);
    addAndMakeVisible (folderButton);
    for (auto* button : { &presetTitleButton, &saveButton, &saveAsButton, &previousButton, &nextButton, &supportButton })
        button->getProperties().set ("momentaryHardwareButton", true);
    folderButton.onClick = [this] { openPresetFolder(); };

    addAndMakeVisible (supportButton);
    supportButton.onClick = [this] { showSupportDialog(); };

    layoutButton.setClickingTogglesState (true);
    layoutButton.getProperties().set ("tactileToggle", true);
    layoutButton.setTooltip ("Developer layout editor. Drag stage headers on the 8 px grid.");
    layoutButton.onClick = [this] { layoutToggled(); };
    // Added without being made visible, unlike its neighbours, so the button stays hidden until
    // something shows it.
    addChildComponent (layoutButton);

    themeSelector.addItem ("Dark Neon", 1);
    themeSelector.addItem ("Studio Light", 2);
    themeSelector.addItem ("Slate Contrast", 3);
    themeSelector.setComponentID ("NoArrow");
    themeSelector.setColour (juce::ComboBox::arrowColourId, juce::Colours::transparentBlack);
    const auto& theme = soundControls.skin.theme;
    // A theme name other than the two tested selects item 1, the same fallback switchTheme uses.
    // No notification is sent, so filling in the selector does not count as a theme change and
    // save the skin.
    themeSelector.setSelectedId (theme == "Studio Light" ? 2 : theme == "Slate Contrast" ? 3 : 1, juce::dontSendNotification);
    themeSelector.onChange = [this] { switchTheme(); };
    addAndMakeVisible (themeSelector);
    addAndMakeVisible (versionLabel);
    versionLabel.setJustificationType (juce::Justification::centredRight);
    versionLabel.setFont (juce::Font (12.0f, juce::Font::plain));

    saveButton.onClick = [this] { quickSave(); };
    saveAsButton.onClick = [this] { showSavePresetDialog ({}, {}, {}); };
    previousButton.onClick = [this] { navigatePreset (-1); };
    nextButton.onClick = [this] { navigatePreset (1); };

    setWantsKeyboardFocus (true);
    // With true the listener also hears events of nested children, so a gesture on a deep control
    // wakes the heartbeat too.
    addMouseListener (&gestureWake, true);
    heartbeat.start();
    heartbeat.followDisplayOf (*this);

    selectSound (0, -1);
    updatePresetList();

    // Set once the children are in the tree, since JUCE passes the change down to them. The look
    // and feel is a member, so the destructor has to detach it again.
    setLookAndFeel (&lookAndFeel);

    // Hidden until showUpdateNotice. resized() reads this visibility to choose the width of the
    // header group.
    addChildComponent (updateButton);
    updateButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff34d1ff));
    updateButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    updateButton.onClick = [] { juce::URL (UpdateChecker::releaseNotesUrl).launchInDefaultBrowser(); };

    updateCheckWhenShown = std::make_unique<UpdateCheckWhenShown> (*this);

    updateVersionLabel();
}

// Watches the panel's parents: the panel shows once a window holds it and every component
// up to that window is visible, in whichever order the host does the two.
class MainPanel::UpdateCheckWhenShown final : private juce::ComponentMovementWatcher
{
public:
    explicit UpdateCheckWhenShown (MainPanel& p) : juce::ComponentMovementWatcher (&p), panel (p) {}

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { startIfShown(); }
    void componentVisibilityChanged() override { startIfShown(); }

    void startIfShown()
    {
        // Both callbacks end here and may come many times, before and after the panel shows.
        // isShowing() is false while a parent is hidden or no window holds the panel, so early
        // calls do nothing and a later one gets through.
        if (started || ! panel.isShowing())
            return;
        // Set before the check starts, so a callback arriving meanwhile cannot start a second one.
        started = true;
        panel.startUpdateCheck();
    }

    MainPanel& panel;
    bool started = false;
};

void MainPanel::startUpdateCheck()
{
    // The answer may come after the editor has closed. The safe pointer is null by then and the
    // answer is dropped.
    UpdateChecker::checkForUpdate ([safeThis = juce::Component::SafePointer<MainPanel> (this)] (juce::String version)
    {
        if (auto* panel = safeThis.getComponent())
            panel->showUpdateNotice (version);
    });
}

MainPanel::~MainPanel()
{
    // Beats stop before anything is taken apart, since beat() steps the children and reads the
    // processor.
    heartbeat.stop();
    removeMouseListener (&gestureWake);
    // The window goes first: its browser holds callbacks into this panel and its children.
    presetWindow.reset();
    // The look and feel is destroyed before the components declared ahead of it, so none may still
    // point at it.
    setLookAndFeel (nullptr);
}

void MainPanel::hostWorkspacePanel (const juce::String& name, juce::Component& component,
                                    juce::Rectangle<int> bounds, juce::Point<int> minimumSize)
{
    soundControls.addWorkspacePanel (name, component, bounds, minimumSize);
}

//==============================================================================
void MainPanel::updateVersionLabel()
{
    versionLabel.setText (juce::String ("v ") + UpdateChecker::runningVersion, juce::dontSendNotification);
    // An alpha of 0xb2 is 178 of 255, about 70 percent. The colour is copied into the label, which
    // is why switchTheme calls this again.
    versionLabel.setColour (juce::Label::textColourId, KlavorinTheme::mutedText.withAlpha ((juce::uint8) 0xb2));
}

void MainPanel::showUpdateNotice (const juce::String& version)
{
    const auto text = "Update to v" + version + "!";
    if (updateButton.getButtonText() != text)
        updateButton.setButtonText (text);
    updateButton.setVisible (true);
    // Showing the button widens the header group from 550 to 694, so every button in it has to
    // move.
    resized();
}

juce::String MainPanel::supportMessage()
{
    return juce::String ("Credits & Support\n\nDeveloped by Wendmark Audio.\n\nNeed help? Email us at:\n") + supportEmail
           + "\n\nVersion: " + UpdateChecker::runningVersion;
}

void MainPanel::showSupportDialog()
{
    auto window = std::make_unique<KlavorinAlertWindow> ("Klavorin Support", supportMessage(), juce::MessageBoxIconType::InfoIcon, this);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    // Ownership of the window passes to show(); the local pointer is empty afterwards.
    KlavorinAlertWindow::show (std::move (window), {});
}

void MainPanel::openPresetFolder()
{
    const auto folder = PresetManager::getPresetDirectory();
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    // Started with an argument list: a folder name never passes through a shell.
    juce::ChildProcess opener;
    // The flags of 0 capture neither output nor errors. Destroying the ChildProcess at the end of
    // this method does not end the process it started.
    opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
}

void MainPanel::switchTheme()
{
    auto& skin = soundControls.skin;
    const auto text = themeSelector.getText();

    // The palette in use is filed under the old theme's name before that name is replaced below.
    // In the other order the old colours would overwrite the new theme's entry.
    skin.themePalettes[skin.theme] = skin.palette;
    const juce::String newTheme = (text == "Studio Light" || text == "Slate Contrast") ? text : juce::String ("Dark Neon");
    skin.theme = newTheme;

    const auto stored = skin.themePalettes.find (newTheme);
    // A palette kept from an earlier switch wins over the built-in one, so colours edited in a
    // theme come back with it.
    skin.palette = stored != skin.themePalettes.end() ? stored->second : KlavorinSkin::paletteForTheme (newTheme);
    skin.ensurePaletteDefaults();
    skin.save();

    soundControls.applySkinTheme();
    if (auto* palette = soundControls.paletteWindow.get())
        if (auto* content = dynamic_cast<SoundControlsComponent::PaletteWindow::Content*> (palette->getContentComponent()))
            content->selectRole();
    lookAndFeel.refreshTheme();

    // The grid is given its accent again after the refresh, in the same order as in the
    // constructor.
    sequencer.accentColour = KlavorinTheme::accent;
    colourStepGrid();
    sendLookAndFeelChange();
    // sendLookAndFeelChange reaches only the panel's child components; the library window is held
    // apart and is told separately.
    recolourPresetWindow();

    if (onThemeChanged)
        onThemeChanged();

    updateVersionLabel();
    drumPads.repaint();
    sequencer.repaint();
    repaint();
}

void MainPanel::recolourPresetWindow()
{
    if (presetWindow == nullptr)
        return;

    const auto background = KlavorinTheme::header;
    presetWindow->setBackgroundColour (background);
    // JUCE skips drawing what lies behind an opaque component, so a background with any
    // transparency must not claim to be opaque.
    presetWindow->setOpaque (background.getAlpha() == 0xff);
    presetWindow->repaint();
    presetWindow->sendLookAndFeelChange();
}

//==============================================================================
void MainPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff15181d), 0.0f, 0.0f, juce::Colour (0xff101116), 0.0f, h, false));
    g.fillAll();

    // While the header is pinned its widgets live in another component, so only the background is
    // painted here.
    if (headerPinned)
        return;

    g.setColour (KlavorinTheme::header);
    g.fillRect (0.0f, 0.0f, w, 36.0f);
    g.setColour (KlavorinTheme::outline);
    // The bottom row of the 36 px strip, y 35, matching the header height in resized().
    g.fillRect (0.0f, 35.0f, w, 1.0f);
    g.setColour (KlavorinTheme::accent);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (juce::String ("Klavorin").toUpperCase(), juce::Rectangle<int> (16, 0, 150, 36),
                juce::Justification::centredLeft, true);
}

void MainPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int headerHeight = std::min (h, 36);
    const int buttonHeight = std::max (headerHeight - 8, 0);
    // Save As and the update button fill what is left of this width. At 550, Save As gets min(70,
    // 100) = 70 and ends at x0 + 550. At 694 it gets 100 and ends at x0 + 580, and the update
    // button takes min(106, 140) = 106 from x0 + 588 to x0 + 694.
    const int groupWidth = updateButton.isVisible() ? 694 : 550;
    const int x0 = (w - groupWidth) / 2;

    previousButton.setBounds (x0, 4, 30, buttonHeight);
    presetTitleButton.setBounds (x0 + 34, 4, 200, buttonHeight);
    nextButton.setBounds (x0 + 238, 4, 30, buttonHeight);
    folderButton.setBounds (x0 + 272, 4, 30, buttonHeight);
    supportButton.setVisible (true);
    supportButton.setBounds (x0 + 312, 4, 80, buttonHeight);
    saveButton.setBounds (x0 + 396, 4, 80, buttonHeight);
    saveAsButton.setBounds (x0 + 480, 4, std::min (groupWidth - 480, 100), buttonHeight);
    if (updateButton.isVisible())
        updateButton.setBounds (x0 + 588, 4, std::min (groupWidth - 588, 140), buttonHeight);

    themeSelector.setBounds (w - 308, 6, 130, 24);
    versionLabel.setBounds (w - 170, 10, 160, 20);
    layoutButton.setBounds (166, 8, 64, 20);

    // A margin of 12 on all sides below the header: a height of 900 gives y 48 and height 840,
    // ending at 888. The limits at 0 keep a very small panel from producing negative sizes.
    soundControls.setBounds (12, headerHeight + 12, std::max (w - 24, 0), std::max (h - headerHeight - 24, 0));
}

void MainPanel::setHeaderPinned (juce::Component* host)
{
    headerPinned = host != nullptr;
    juce::Component& target = host != nullptr ? *host : *this;

    for (auto* widget : std::initializer_list<juce::Component*> { &presetTitleButton, &saveButton, &saveAsButton, &folderButton,
                                                                  &previousButton, &nextButton, &supportButton, &layoutButton,
                                                                  &themeSelector, &versionLabel, &updateButton })
    {
        const bool wasVisible = widget->isVisible();
        // Adding a widget to a new parent takes it out of the old one but leaves ownership with
        // this panel. A null host brings the widgets back. Their visibility is carried over, so
        // the hidden layout and update buttons do not appear by being moved.
        target.addChildComponent (widget);
        widget->setVisible (wasVisible);
    }

    // Positions are relative to the parent, so pinned widgets get the same coordinates inside the
    // host as they had here.
    resized();
    repaint();
}

void MainPanel::beat()
{
    // Taken before the children are stepped: a change that arrives during this beat then differs
    // from the stored value and causes another beat.
    announcedChangesAtBeat = announcedChanges();
    drumPads.tick();
    soundControls.timerCallback();
    sequencer.timerCallback();
    lockInspector.timerCallback();
    automationEditor.timerCallback();

    // Measured from the last slow tick, so it lands on the first beat at or past 200 ms. With
    // beats 33 ms apart the sixth comes at 198 and is too early; the seventh, at 231, runs it.
    if (const auto now = juce::Time::getMillisecondCounterHiRes(); now - lastSlowTick >= 200.0)
    {
        lastSlowTick = now;
        timerCallback();
    }
}

bool MainPanel::isMoving() const
{
    // One true condition is enough. The last covers a drag that changes nothing else listed here,
    // such as a slow knob turn.
    return processor.sequencerPlaying.load() || processor.transportPlaying.load() || processor.activeVoiceCount.load() > 0
        || drumPads.isFading() || soundControls.locateTarget != nullptr || automationEditor.recording.has_value()
        || juce::Desktop::getInstance().getMainMouseSource().isDragging();
}

std::uint64_t MainPanel::announcedChanges() const noexcept
{
    std::uint64_t parameterChanges = 0;
    for (int s = 0; s < KlavorinV2AudioProcessor::numSounds; ++s)
        parameterChanges += processor.parameterChangeCount (s);
    // A fingerprint to be compared for equality only. The revision sits above the low 32 bits, so
    // a parameter sum below 2^32 cannot cancel it: 5 changes and revision 2 give 8589934597, and
    // one more of either gives another value.
    return parameterChanges ^ (processor.automationStore.revision.load() << 32);
}

// What the editor's own gestures start (a tap, a drag, a locate, a recording) wakes the
// heartbeat where it starts; only what comes from outside is looked for here.
bool MainPanel::hasChangedSinceLastBeat() const
{
    // The plain flags come first, so the loop over all sounds in announcedChanges() is skipped
    // once one of them is set.
    return processor.sequencerTriggerFlags.load() != 0 || processor.sequencerPlaying.load() || processor.transportPlaying.load()
        || processor.activeVoiceCount.load() > 0 || drumPads.hasNoteEvents() || announcedChanges() != announcedChangesAtBeat;
}

void MainPanel::timerCallback()
{
    // A component that is not showing cannot take the keyboard focus, so the request waits across
    // slow ticks. The flag is cleared before the grab, and later ticks leave the focus where the
    // user puts it.
    if (focusPending && drumPads.isShowing())
    {
        focusPending = false;
        drumPads.grabKeyboardFocus();
    }

    updatePresetTitle();
}
