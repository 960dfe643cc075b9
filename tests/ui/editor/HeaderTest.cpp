#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/look/LookTestSupport.h"

using HeaderTest = LookTest::ThemeGuard;

TEST_F (HeaderTest, FolderButtonDrawsAFolderOutlineOnAHardwareKey)
{
    KlavorinTheme::text = juce::Colour (0xff00ff00);
    FolderButton button ("Folder");
    button.setSize (40, 40);

    const auto image = button.createComponentSnapshot (button.getLocalBounds(), false);
    // The outline's left edge at 0.25 w, between its top at 0.25 h + 2 and bottom at 0.75 h.
    EXPECT_TRUE (LookTest::greenish (image.getPixelAt (10, 20)));
    EXPECT_TRUE (LookTest::greenish (image.getPixelAt (20, 30)));
    // Inside the folder and outside it there is no outline.
    EXPECT_FALSE (LookTest::greenish (image.getPixelAt (20, 22)));
    EXPECT_FALSE (LookTest::greenish (image.getPixelAt (4, 4)));

    // Disabled (through its parent) it draws differently, not the same key.
    juce::Component parent;
    parent.addAndMakeVisible (button);
    parent.setEnabled (false);
    EXPECT_FALSE (LookTest::sameImage (image, button.createComponentSnapshot (button.getLocalBounds(), false)));
}

TEST_F (HeaderTest, HeaderCarriesTheVersionAndTheFolderKey)
{
    KlavorinV2AudioProcessor processor;
    KlavorinV2AudioProcessorEditor editor (processor);
    auto& panel = editor.mainPanel;

    EXPECT_EQ (panel.versionLabel.getText(), "v 2.0.0");
    EXPECT_EQ (panel.versionLabel.findColour (juce::Label::textColourId).getAlpha(), 0xb2);
    EXPECT_EQ (panel.folderButton.getName(), "Folder");
    EXPECT_EQ (panel.folderButton.getTooltip(), "Open Presets Folder");
    EXPECT_FALSE (panel.updateButton.isVisible());
    EXPECT_EQ (panel.updateButton.getButtonText(), "Update Available!");

    const int x0 = (panel.getWidth() - 550) / 2;
    EXPECT_EQ (panel.folderButton.getBounds(), juce::Rectangle<int> (x0 + 272, 4, 30, 28));
    EXPECT_EQ (panel.versionLabel.getBounds(), juce::Rectangle<int> (panel.getWidth() - 170, 10, 160, 20));

    EXPECT_EQ (panel.supportButton.getBounds(), juce::Rectangle<int> (x0 + 312, 4, 80, 28));
    EXPECT_TRUE ((bool) panel.supportButton.getProperties()["momentaryHardwareButton"]);
    EXPECT_EQ (MainPanel::supportMessage(),
               juce::String ("Credits & Support\n\nDeveloped by Wendmark Audio.\n\nNeed help? Email us at:\n")
                   + MainPanel::supportEmail + "\n\nVersion: 2.0.0");

    // The panel starts with the first sound selected.
    EXPECT_EQ (panel.drumPads.selectedSound, 0);
}
