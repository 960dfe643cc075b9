/*
 * Runs the window in which the user recolours the sound panel. A combo box picks a role from a
 * fixed table; the choice is kept in the panel's selectedPaletteRole and the role's present colour
 * is loaded into a colour selector. The panel itself listens to that selector, so an edit lands in
 * its changeListenerCallback, which stores the colour under the remembered role. The window also
 * keeps the panel informed of whether it is active.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "ui/look/KlavorinTheme.h"

#include <algorithm>
#include <array>

namespace
{
struct PaletteRole
{
    const char* text;
    const char* key;
};

// The combo box id of a role is its index here plus one, so paletteRoleKey depends on this order.
// The skin's palette is searched by these keys: a renamed key no longer finds colours stored under
// the old one.
constexpr std::array<PaletteRole, 12> paletteRoles { {
    { "Velocity", "velocity" }, { "Synthesis", "synthesis" }, { "Dispersion", "dispersion" },
    { "Resonators", "resonators" }, { "Finish", "finish" }, { "Background Top", "backgroundTop" },
    { "Background Bottom", "backgroundBottom" }, { "Section Surface", "surface" },
    { "Raised Surface", "surfaceRaised" }, { "Sequencer Steps", "sequencerSteps" },
    { "Pad Flash Low Vel", "padFlashLow" }, { "Pad Flash High Vel", "padFlashHigh" },
} };
} // namespace

//==============================================================================
juce::String SoundControlsComponent::paletteRoleKey (int itemId)
{
    // Clamps ids outside the table: 0, which a combo box gives when nothing is selected, leads to
    // index 0, and 13 leads to 11.
    const auto index = itemId <= 0 ? 0 : std::min (itemId, (int) paletteRoles.size()) - 1;
    return paletteRoles[(size_t) index].key;
}

juce::Colour SoundControlsComponent::paletteRoleColour (const juce::String& roleKey) const
{
    if (const auto found = skin.palette.find (roleKey); found != skin.palette.end())
        return juce::Colour (found->second);

    // Theme colours are read now: they change with the theme.
    const std::pair<const char*, const juce::Colour*> themeRoles[] = {
        { "backgroundTop", &KlavorinTheme::backgroundTop }, { "backgroundBottom", &KlavorinTheme::backgroundBottom },
        { "surface", &KlavorinTheme::surface }, { "surfaceRaised", &KlavorinTheme::surfaceRaised },
        { "sequencerSteps", &KlavorinTheme::accent }, { "padFlashLow", &KlavorinTheme::padFlashLow },
        { "padFlashHigh", &KlavorinTheme::padFlashHigh },
    };
    for (const auto& [key, colour] : themeRoles)
        if (roleKey == key)
            return *colour;

    // What remains are section roles such as velocity. sectionColour would take a key like surface
    // for synthesis, so the table above has to be tried first.
    return sectionColour (roleKey);
}

//==============================================================================
SoundControlsComponent::PaletteWindow::Content::Content (SoundControlsComponent& ownerToUse)
    : owner (ownerToUse),
      colourSelector (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop
                          | juce::ColourSelector::editableColour | juce::ColourSelector::showSliders
                          | juce::ColourSelector::showColourspace,
                      6, 6)
{
    for (size_t i = 0; i < paletteRoles.size(); ++i)
        roleBox.addItem (paletteRoles[i].text, (int) i + 1);

    roleBox.onChange = [this] { selectRole(); };
    addAndMakeVisible (roleBox);
    colourSelector.addChangeListener (&owner);
    addAndMakeVisible (colourSelector);
    // Sent synchronously, and after onChange is set, so selectRole has stored a role and loaded
    // its colour before the constructor ends.
    roleBox.setSelectedId (1, juce::sendNotificationSync);
}

SoundControlsComponent::PaletteWindow::Content::~Content()
{
    colourSelector.removeChangeListener (&owner);
}

void SoundControlsComponent::PaletteWindow::Content::selectRole()
{
    const auto key = paletteRoleKey (roleBox.getSelectedId());
    owner.selectedPaletteRole = key;

    const auto colour = owner.paletteRoleColour (key);
    // Loaded silently: a notification would reach the owner as an edit and save the shown colour
    // to the skin, even a mere theme default.
    if (colour.getARGB() != colourSelector.getCurrentColour().getARGB())
        colourSelector.setCurrentColour (colour, juce::dontSendNotification);
}

void SoundControlsComponent::PaletteWindow::Content::paint (juce::Graphics& g)
{
    g.fillAll (KlavorinTheme::backgroundTop);
}

void SoundControlsComponent::PaletteWindow::Content::resized()
{
    auto area = getLocalBounds().reduced (10);
    roleBox.setBounds (area.removeFromTop (std::min (28, area.getHeight())));
    area.removeFromTop (std::min (6, area.getHeight()));
    colourSelector.setBounds (area);
}

//==============================================================================
SoundControlsComponent::PaletteWindow::PaletteWindow (SoundControlsComponent& ownerToUse)
    : juce::DocumentWindow ("Klavorin Palette", KlavorinTheme::backgroundTop, juce::DocumentWindow::closeButton),
      owner (ownerToUse)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);

    auto content = std::make_unique<Content> (owner);
    // Sized first, because the window fits itself to the content when it takes ownership of it.
    content->setSize (320, 410);
    setContentOwned (content.release(), true);
    setTopLeftPosition (80, 80);
}

SoundControlsComponent::PaletteWindow::~PaletteWindow() = default;

void SoundControlsComponent::PaletteWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();
    if (! isVisible())
    {
        // Hiding ends the active state here without waiting for an activation change. Showing the
        // window does not set the flag; activeWindowStatusChanged does.
        owner.paletteWindowActive = false;
        owner.repaint();
    }
}

void SoundControlsComponent::PaletteWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    owner.paletteWindowActive = isVisible() && isActiveWindow();
    owner.repaint();
}

void SoundControlsComponent::PaletteWindow::closeButtonPressed()
{
    setVisible (false);
}
