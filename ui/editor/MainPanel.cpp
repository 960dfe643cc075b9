#include "ui/editor/MainPanel.h"

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "ui/editor/UpdateChecker.h"
#include "ui/look/KlavorinTheme.h"

MainPanel::MainPanel (KlavorinV2AudioProcessor& p, KlavorinV2AudioProcessorEditor&)
    : processor (p), drumPads (p, *this)
{
    skin.load();
    lookAndFeel.refreshTheme();

    addAndMakeVisible (drumPads);

    folderButton.setTooltip ("Open Presets Folder");
    addAndMakeVisible (folderButton);
    folderButton.onClick = [this] { openPresetFolder(); };

    addAndMakeVisible (supportButton);
    supportButton.getProperties().set ("momentaryHardwareButton", true);
    supportButton.onClick = [this] { showSupportDialog(); };

    addAndMakeVisible (versionLabel);
    versionLabel.setJustificationType (juce::Justification::centredRight);
    versionLabel.setFont (juce::Font (12.0f, juce::Font::plain));

    setWantsKeyboardFocus (true);
    selectSound (0, -1);
    setLookAndFeel (&lookAndFeel);

    addChildComponent (updateButton);
    updateButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff34d1ff));
    updateButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    updateButton.onClick = [] { juce::URL (UpdateChecker::releaseNotesUrl).launchInDefaultBrowser(); };

    UpdateChecker::checkForUpdate ([safeThis = juce::Component::SafePointer<MainPanel> (this)] (juce::String version)
    {
        if (auto* panel = safeThis.getComponent())
            panel->showUpdateNotice (version);
    });

    updateVersionLabel();
}

MainPanel::~MainPanel()
{
    setLookAndFeel (nullptr);
}

void MainPanel::selectSound (int sound, int)
{
    // The sound panel and the preset title follow the selection once they exist.
    if (sound < 0 || sound >= KlavorinV2AudioProcessor::numSounds)
        return;
    drumPads.selectedSound = sound;
    drumPads.repaint();
}

void MainPanel::setLayoutEditing (bool editing)
{
    layoutEditMode = editing;
    if (onLayoutEditingChanged)
        onLayoutEditingChanged (editing);
}

void MainPanel::updateVersionLabel()
{
    versionLabel.setText (juce::String ("v ") + UpdateChecker::runningVersion, juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, KlavorinTheme::mutedText.withAlpha ((juce::uint8) 0xb2));
}

void MainPanel::showUpdateNotice (const juce::String& version)
{
    const auto text = "Update to v" + version + "!";
    if (updateButton.getButtonText() != text)
        updateButton.setButtonText (text);
    updateButton.setVisible (true);
    resized();
}

juce::String MainPanel::supportMessage()
{
    return juce::String ("Credits & Support\n\nDeveloped by Wendmark Audio.\n\nNeed help? Email us at:\n") + supportEmail
           + "\n\nVersion: " + UpdateChecker::runningVersion;
}

void MainPanel::showSupportDialog()
{
    auto* window = new juce::AlertWindow ("Klavorin Support", supportMessage(), juce::MessageBoxIconType::InfoIcon, this);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->enterModalState (true, juce::ModalCallbackFunction::create ([window] (int) { delete window; }), false);
}

void MainPanel::openPresetFolder()
{
    const auto folder = PresetManager::getPresetDirectory();
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    // Started with an argument list: a folder name never passes through a shell.
    juce::ChildProcess opener;
    opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
}

void MainPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff15181d), 0.0f, 0.0f, juce::Colour (0xff101116), 0.0f, h, false));
    g.fillAll();

    g.setColour (KlavorinTheme::header);
    g.fillRect (0.0f, 0.0f, w, 36.0f);
    g.setColour (KlavorinTheme::outline);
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
    const int groupWidth = updateButton.isVisible() ? 694 : 550;
    const int x0 = (w - groupWidth) / 2;

    folderButton.setBounds (x0 + 272, 4, 30, buttonHeight);
    supportButton.setVisible (true);
    supportButton.setBounds (x0 + 312, 4, 80, buttonHeight);
    if (updateButton.isVisible())
        updateButton.setBounds (x0 + 588, 4, std::min (groupWidth - 588, 140), buttonHeight);
    versionLabel.setBounds (w - 170, 10, 160, 20);

    // The sound panel will place the pads as one of its workspace panels; until then they
    // take a strip along the bottom of the panel's content area.
    const int contentBottom = headerHeight + 12 + std::max (h - headerHeight - 24, 0);
    drumPads.setBounds (12, std::max (headerHeight + 12, contentBottom - 100), std::max (w - 24, 0), 100);
}
