#include "ui/browser/KlavorinPresetBrowser.h"

#include "ui/look/KlavorinTheme.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace
{
constexpr const char* allPresetsKey = "All presets";
constexpr const char* favoritesKey = "Favorites";
constexpr const char* factoryKey = "Factory";
constexpr const char* userKey = "User";

int typeIdForScope (PresetManager::Scope scope)
{
    switch (scope)
    {
        case PresetManager::Scope::kit:      return 1;
        case PresetManager::Scope::sound:    return 2;
        case PresetManager::Scope::sequence: return 3;
        case PresetManager::Scope::setup:    return 4;
    }

    return 1;
}

juce::String lastSegment (const juce::String& path)
{
    return path.contains ("/") ? path.fromLastOccurrenceOf ("/", false, false) : path;
}

// The folder row an identifier belongs to: factory categories keep their "Factory/" path, user
// presets hang under "User/".
juce::String folderKeyOf (const juce::String& identifier)
{
    const auto rest = identifier.fromFirstOccurrenceOf ("/", false, false);
    return rest.startsWith ("Factory/") ? rest : "User/" + rest;
}

juce::Colour listBackground()
{
    return KlavorinTheme::studioLight ? KlavorinTheme::surfaceRaised : KlavorinTheme::display;
}

juce::Colour selectedRowColour()
{
    return listBackground().interpolatedWith (KlavorinTheme::accent, 0.22f);
}

juce::Colour rotatedHue (juce::Colour c, float turns)
{
    return c.withRotatedHue (turns);
}

void addTree (juce::StringArray& out, const juce::String& key, const juce::StringArray& sortedKeys)
{
    out.add (key);

    for (const auto& child : sortedKeys)
        if (child.contains ("/") && child.upToLastOccurrenceOf ("/", false, false) == key)
            addTree (out, child, sortedKeys);
}
} // namespace

//==============================================================================
bool KlavorinPresetBrowser::PresetRows::keyPressed (const juce::KeyPress& key)
{
    if (key.getTextCharacter() == '*' && getSelectedRow() >= 0 && onFavoriteKey != nullptr)
    {
        onFavoriteKey();
        return true;
    }

    return juce::ListBox::keyPressed (key);
}

void KlavorinPresetBrowser::SearchEditor::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);

    g.setColour (KlavorinTheme::mutedText.withAlpha ((juce::uint8) 0xdb));
    const float cy = (float) getHeight() * 0.5f;
    g.drawEllipse (9.0f, cy - 5.0f, 9.0f, 9.0f, 1.3f);
    g.drawLine (16.5f, cy + 2.5f, 20.0f, cy + 6.0f, 1.3f);
}

//==============================================================================
int KlavorinPresetBrowser::FolderModel::getNumRows()
{
    return owner.folders.size();
}

void KlavorinPresetBrowser::FolderModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, owner.folders.size()))
        return;

    if (selected)
        g.fillAll (selectedRowColour());

    if (row == owner.dropFolderRow)
    {
        g.setColour (KlavorinTheme::accent);
        g.drawRect (0, 0, width, height, 2);
    }

    const auto& key = owner.folders[row];
    const int parts = juce::StringArray::fromTokens (key, "/", "").size();
    const int indent = 12 * std::min (parts, 6);

    g.setColour (KlavorinTheme::text);
    g.drawFittedText (lastSegment (key), indent - 4, 0, width - indent - 2, height, juce::Justification::centredLeft, 1);
}

void KlavorinPresetBrowser::FolderModel::selectedRowsChanged (int)
{
    if (owner.rebuilding)
        return;

    owner.presetList.deselectAllRows();
    owner.rebuild (false, false);
    if (auto* viewport = owner.presetList.getViewport())
        viewport->setViewPosition (0, 0);
}

//==============================================================================
KlavorinPresetBrowser::KlavorinPresetBrowser (
    PresetManager& manager,
    const juce::String& currentPath,
    std::function<void (juce::String path, std::function<void()> done)> loadPreset,
    std::function<void (Change, juce::String oldPath, juce::String newPath)> libraryChanged,
    std::function<juce::String (PresetManager::Scope)> loadedPath,
    PresetManager::Scope initialScope,
    std::function<void (PresetManager::Scope, juce::String folder)> saveAs,
    std::function<void (PresetManager::Scope, int pad)> morphCommitted,
    std::function<void (int pad, std::function<void()> apply, std::function<void()> cancel)> confirmBreed)
    : presetManager (manager),
      onLoadPreset (std::move (loadPreset)),
      onLibraryChanged (std::move (libraryChanged)),
      loadedPathForScope (std::move (loadedPath)),
      onSaveAs (std::move (saveAs)),
      onMorphCommitted (std::move (morphCommitted)),
      onConfirmBreed (std::move (confirmBreed))
{
    typeBox.addItem ("Kits", 1);
    typeBox.addItem ("Sounds", 2);
    typeBox.addItem ("Sequences", 3);
    typeBox.addItem ("Complete Setups", 4);
    typeBox.setSelectedId (1, juce::dontSendNotification);

    const auto pathScope = presetManager.getPresetScope (currentPath);
    typeBox.setSelectedId (typeIdForScope (pathScope.value_or (initialScope)), juce::dontSendNotification);

    searchBox.setTitle ("Search presets");
    searchBox.setComponentID ("presetSearch");
    searchBox.setIndents (27, 0);
    searchBox.setJustification (juce::Justification::centredLeft);
    doneButton.setComponentID ("presetPrimaryAction");
    typeBox.setTitle ("Preset type");
    typeBox.setComponentID ("presetCategory");
    lastTypeId = typeBox.getSelectedId();

    folderList.setTitle ("Preset folders");
    folderList.setModel (&folderModel);
    folderList.setRowHeight (24);
    folderList.updateContent();
    folderList.setComponentID ("presetFolder");
    presetList.setModel (this);
    presetList.setTitle ("Presets");
    presetList.setComponentID ("presetResults");
    // Rows are selected on mouse-up, so pressing a row and dragging it leaves the selection alone.
    presetList.setRowSelectedOnMouseDown (false);
    presetList.onFavoriteKey = [this]
    {
        const auto identifier = selectedPresetIdentifier();
        if (identifier.isNotEmpty())
            toggleFavorite (identifier);
    };
    headingLabel.setComponentID ("presetBrowserHeading");
    presetList.setRowHeight (24);
    presetList.updateContent();

    for (auto* c : std::initializer_list<juce::Component*> { &typeBox, &folderList, &searchBox, &presetList, &foldersLabel,
                                                             &headingLabel, &previewLabel, &newFolderButton, &renameButton,
                                                             &trashButton, &extractKitButton, &extractSequenceButton,
                                                             &extractSoundsButton, &saveAsButton, &cancelButton, &doneButton })
        addAndMakeVisible (c);

    typeBox.onChange = [this] { typeChanged(); };
    searchBox.onTextChange = [this] { rebuild (false, false); };
    newFolderButton.onClick = [this] { createFolder(); };
    renameButton.onClick = [this] { renameSelection(); };
    trashButton.onClick = [this] { trashSelection(); };
    extractKitButton.onClick = [this] { extractSelection (PresetManager::Scope::kit); };
    extractSequenceButton.onClick = [this] { extractSelection (PresetManager::Scope::sequence); };
    extractSoundsButton.onClick = [this] { extractSelection (PresetManager::Scope::sound); };
    saveAsButton.onClick = [this]
    {
        if (onSaveAs != nullptr)
            onSaveAs (currentScope(), selectedFolder());
    };
    cancelButton.onClick = [this] { requestClose(); };
    doneButton.onClick = [this] { pressDone(); };
    saveAsButton.setVisible (onSaveAs != nullptr);

    if (onMorphCommitted != nullptr)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &breedHeading, &breedStatus, &slotALabel, &slotBLabel, &slotAKind,
                                                                 &slotBKind, &setAButton, &setBButton, &morphAmount, &hybridReadout })
            addAndMakeVisible (c);

        setAButton.onClick = [this] { chooseMorphPreset (morphSlotA, selectedPresetIdentifier()); };
        setBButton.onClick = [this] { chooseMorphPreset (morphSlotB, selectedPresetIdentifier()); };
        morphAmount.onValueChange = [this] { previewMorph(); };

        slotALabel.setComponentID ("crossbreedSlotA");
        slotBLabel.setComponentID ("crossbreedSlotB");
        hybridReadout.setComponentID ("crossbreedReadout");
        morphAmount.setComponentID ("presetMorphAmount");
        morphAmount.setTitle ("Crossbreed blend");
        morphAmount.setSliderStyle (juce::Slider::LinearHorizontal);
        morphAmount.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        morphAmount.setRange (0.0, 100.0, 1.0);
        morphAmount.setValue (50.0, juce::dontSendNotification);
    }

    lookAndFeelChanged();
    setSize (680, onMorphCommitted != nullptr ? 486 : 440);
    rebuild (true, false);

    const int row = visiblePresets.indexOf (currentPath);
    if (row >= 0)
        presetList.selectRow (row);
}

KlavorinPresetBrowser::~KlavorinPresetBrowser()
{
    if (hostWindow != nullptr)
        hostWindow->removeComponentListener (this);

    onAuditionChanged = nullptr;
    presetManager.cancelAudition();
    auditionedPath.clear();
    updateAuditionControls();

    if (morphPreviewing)
        presetManager.endMorph (false);

    morphPreviewing = false;
    updateMorphControls();

    folderList.setModel (nullptr);
    presetList.setModel (nullptr);
}

//==============================================================================
int KlavorinPresetBrowser::typeIndex() const
{
    return juce::jlimit (0, 3, typeBox.getSelectedItemIndex());
}

PresetManager::Scope KlavorinPresetBrowser::currentScope() const
{
    return scopes[(size_t) typeIndex()];
}

bool KlavorinPresetBrowser::isBreedPanelShown() const
{
    const int index = typeBox.getSelectedItemIndex();
    return onMorphCommitted != nullptr && (index == 0 || index == 1);
}

juce::String KlavorinPresetBrowser::selectedPresetIdentifier() const
{
    const int row = presetList.getSelectedRow (0);
    return juce::isPositiveAndBelow (row, visiblePresets.size()) ? visiblePresets[row] : juce::String();
}

//==============================================================================
void KlavorinPresetBrowser::resized()
{
    auto area = getLocalBounds().reduced (12);
    const int width = area.getWidth();

    auto top = area.removeFromTop (28);
    typeBox.setBounds (top.removeFromLeft (155));
    top.removeFromLeft (8);
    searchBox.setBounds (top);
    area.removeFromTop (8);

    auto row = area.removeFromBottom (28);
    const float s = (float) width / 656.0f;
    const auto w = [s] (int n) { return std::max (0, (int) std::lround ((float) n * s)); };
    const auto place = [&row] (juce::Button& button, int sliceWidth)
    {
        auto slice = row.removeFromLeft (sliceWidth);
        button.setBounds (slice.withTrimmedLeft (std::min (1, slice.getWidth())).withTrimmedRight (std::min (1, std::max (0, slice.getWidth() - 1))));
    };
    const auto gap = [&row] (int gapWidth)
    {
        const auto slice = row.removeFromLeft (gapWidth);
        return slice.getX() + slice.getWidth() / 2;
    };

    place (newFolderButton, w (76));
    place (renameButton, w (92));
    place (trashButton, w (54));
    firstSeparatorX = gap (w (8));
    place (extractKitButton, w (67));
    place (extractSequenceButton, w (96));
    place (extractSoundsButton, w (88));
    secondSeparatorX = gap (w (8));
    place (saveAsButton, w (66));
    place (cancelButton, w (54));
    doneButton.setBounds (row.withTrimmedLeft (std::min (2, row.getWidth())).withTrimmedRight (std::min (2, std::max (0, row.getWidth() - 2))));
    area.removeFromBottom (8);

    morphPanelBounds = {};
    slotABounds = {};
    slotBBounds = {};

    if (isBreedPanelShown())
    {
        morphPanelBounds = area.removeFromBottom (132);
        auto inner = morphPanelBounds.withTrimmedLeft (11).withTrimmedRight (11).withTrimmedTop (8).withTrimmedBottom (8);

        auto header = inner.removeFromTop (24);
        header.removeFromLeft (22);
        breedHeading.setBounds (header.removeFromLeft (150));
        breedStatus.setBounds (header);
        inner.removeFromTop (5);

        auto slots = inner.removeFromTop (48);
        const int innerWidth = inner.getWidth();
        const int r = (int) std::lround ((double) innerWidth * 0.17);
        const int q = juce::jlimit (0, innerWidth, (innerWidth - r - 18) / 2);
        slotABounds = slots.removeFromLeft (q);
        slots.removeFromLeft (9);
        hybridReadout.setBounds (slots.removeFromLeft (r));
        slots.removeFromLeft (9);
        slotBBounds = slots;

        layoutMorphSlot (slotABounds, setAButton, slotALabel, slotAKind);
        layoutMorphSlot (slotBBounds, setBButton, slotBLabel, slotBKind);

        inner.removeFromTop (2);
        morphAmount.setBounds (inner.removeFromTop (37).withTrimmedLeft (8).withTrimmedRight (8));
        area.removeFromBottom (8);
    }

    auto left = area.removeFromLeft (182);
    area.removeFromLeft (10);
    auto right = area;

    foldersLabel.setBounds (left.removeFromTop (24));
    auto caption = right.removeFromTop (24);
    previewLabel.setBounds (caption.removeFromRight (205).withTrimmedLeft (5).withTrimmedRight (5));
    headingLabel.setBounds (caption);
    folderList.setBounds (left);
    presetList.setBounds (right);
}

void KlavorinPresetBrowser::layoutMorphSlot (juce::Rectangle<int> slot, juce::TextButton& button, juce::Label& name, juce::Label& kind)
{
    const int h = slot.getHeight();
    const int c = (h - 23) / 2;
    const juce::Rectangle<int> buttonBounds (slot.getRight() - c - 52, slot.getY() + c, 52, 23);
    button.setBounds (buttonBounds);

    const int nameRight = buttonBounds.getX() - 3;
    const int nameX = std::min (slot.getX() + 6 + std::min (std::max (0, slot.getWidth() - 12), 33), nameRight);
    const int usable = std::max (0, h - 10);
    const int nameHeight = std::min (usable, 21);
    name.setBounds (nameX, slot.getY() + 5, nameRight - nameX, nameHeight);
    kind.setBounds (nameX, slot.getY() + 5 + nameHeight, nameRight - nameX, usable - nameHeight);
}

//==============================================================================
void KlavorinPresetBrowser::lookAndFeelChanged()
{
    const bool light = KlavorinTheme::studioLight;
    const auto headingColour = light ? KlavorinTheme::accent.interpolatedWith (KlavorinTheme::text, 0.35f) : KlavorinTheme::accent;

    for (auto* list : { &folderList, static_cast<juce::ListBox*> (&presetList) })
    {
        list->setColour (juce::ListBox::backgroundColourId, listBackground());
        list->setColour (juce::ListBox::outlineColourId, KlavorinTheme::outline);
        list->setOutlineThickness (1);
    }

    for (auto* label : { &foldersLabel, &headingLabel })
    {
        label->setFont (juce::Font (11.0f, juce::Font::bold));
        label->setColour (juce::Label::textColourId, headingColour);
    }

    previewLabel.setFont (juce::Font (12.0f, juce::Font::plain));
    previewLabel.setColour (juce::Label::textColourId, KlavorinTheme::mutedText);
    previewLabel.setJustificationType (juce::Justification::centredRight);

    breedStatus.setFont (juce::Font (12.0f));
    breedStatus.setColour (juce::Label::textColourId, KlavorinTheme::mutedText);
    breedStatus.setJustificationType (juce::Justification::centredRight);
    breedStatus.setBorderSize (juce::BorderSize<int> (0, 4, 0, 10));

    for (auto* label : { &slotAKind, &slotBKind })
    {
        label->setFont (juce::Font (12.0f));
        label->setColour (juce::Label::textColourId, KlavorinTheme::mutedText);
    }

    breedHeading.setFont (juce::Font (19.0f, juce::Font::bold));
    breedHeading.setColour (juce::Label::textColourId, KlavorinTheme::text);

    for (auto* label : { &slotALabel, &slotBLabel })
    {
        label->setFont (juce::Font (14.0f, juce::Font::bold));
        label->setColour (juce::Label::textColourId, KlavorinTheme::text);
        label->setMinimumHorizontalScale (1.0f);
    }

    typeBox.setColour (juce::ComboBox::textColourId, KlavorinTheme::text);

    searchBox.setColour (juce::TextEditor::backgroundColourId, KlavorinTheme::surfaceRaised);
    searchBox.setColour (juce::TextEditor::outlineColourId, KlavorinTheme::outline);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, KlavorinTheme::accent);
    searchBox.setColour (juce::TextEditor::highlightColourId,
                         (light ? KlavorinTheme::surfaceRaised : KlavorinTheme::display).interpolatedWith (KlavorinTheme::accent, 0.22f));
    searchBox.setColour (juce::TextEditor::highlightedTextColourId, KlavorinTheme::text);
    searchBox.setColour (juce::CaretComponent::caretColourId, KlavorinTheme::text);
    searchBox.setColour (juce::TextEditor::textColourId, KlavorinTheme::text);
    searchBox.applyColourToAllText (KlavorinTheme::text, true);
    searchBox.setTextToShowWhenEmpty ("Search presets", KlavorinTheme::mutedText);

    repaint();
}

void KlavorinPresetBrowser::paint (juce::Graphics& g)
{
    g.fillAll (KlavorinTheme::backgroundBottom);

    const int width = getWidth(), height = getHeight();

    if (width > 8 && height > 8)
    {
        const juce::Rectangle<float> panel (4.0f, 4.0f, (float) width - 8.0f, (float) height - 8.0f);
        g.setGradientFill (juce::ColourGradient (KlavorinTheme::surface.interpolatedWith (KlavorinTheme::surfaceRaised, 0.12f),
                                                 0.0f, panel.getY(), KlavorinTheme::surface, 0.0f, panel.getBottom(), false));
        g.fillRoundedRectangle (panel, 8.0f);
        g.setColour (KlavorinTheme::outline.withAlpha ((juce::uint8) 0x66));
        g.drawRoundedRectangle (4.5f, 4.5f, (float) width - 9.0f, (float) height - 9.0f, 8.0f, 1.0f);
    }

    const int separatorTop = newFolderButton.getY() + 4;
    const int separatorBottom = newFolderButton.getBottom() - 4;

    if (separatorBottom > separatorTop)
    {
        g.setColour (KlavorinTheme::outline.withAlpha ((juce::uint8) 0x85));
        g.fillRect (firstSeparatorX, separatorTop, 1, separatorBottom - separatorTop);
        g.fillRect (secondSeparatorX, separatorTop, 1, separatorBottom - separatorTop);
    }

    if (! isBreedPanelShown())
        return;

    const bool light = KlavorinTheme::studioLight;
    const auto r = morphPanelBounds.toFloat().withTrimmedLeft (0.5f).withTrimmedTop (0.5f).withWidth ((float) morphPanelBounds.getWidth() - 1.0f)
                       .withHeight ((float) morphPanelBounds.getHeight() - 1.0f);
    const auto m = KlavorinTheme::surface.interpolatedWith (KlavorinTheme::surfaceRaised, 0.38f);
    g.setGradientFill (juce::ColourGradient (m.brighter (0.12f), 0.0f, r.getY(), m.darker (0.08f), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (KlavorinTheme::outline);
    g.drawRoundedRectangle (r, 8.0f, 1.0f);

    const juce::Rectangle<float> sheen (r.getX() + 2.0f, r.getY() + 2.0f, r.getWidth() - 4.0f, r.getHeight() - 4.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) (light ? 0x42 : 0x29)), 0.0f, sheen.getY(),
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x3b), 0.0f, sheen.getBottom(), false));
    g.drawRoundedRectangle (sheen, 6.0f, 1.0f);

    g.setColour ((light ? KlavorinTheme::accent.darker (0.35f) : KlavorinTheme::accent).withAlpha ((juce::uint8) 0xd1));
    const float cx = (float) (breedHeading.getX() - 20);
    const float cy = (float) (breedHeading.getY() + breedHeading.getHeight() / 2);
    for (const float dx : { 0.0f, 5.0f, 10.0f })
        g.drawLine (cx + dx, cy + 5.0f, cx + dx + 6.0f, cy - 5.0f, 1.5f);

    if (morphPreviewing)
    {
        const auto status = breedStatus.getBounds();
        const int bw = std::min (status.getWidth(), 157);
        const juce::Rectangle<int> badge (status.getRight() - bw, status.getY() + 2, bw, status.getHeight() - 4);

        if (bw > 0 && badge.getHeight() > 0)
        {
            const auto base = listBackground();
            g.setGradientFill (juce::ColourGradient (base.darker (0.11f), 0.0f, (float) badge.getY(), base.brighter (0.06f), 0.0f,
                                                     (float) badge.getBottom(), false));
            g.fillRoundedRectangle (badge.toFloat(), 4.0f);
            g.setColour (KlavorinTheme::outline.withAlpha ((juce::uint8) 0x99));
            g.drawRoundedRectangle ((float) badge.getX() + 0.5f, (float) badge.getY() + 0.5f, (float) bw - 1.0f,
                                    (float) badge.getHeight() - 1.0f, 4.0f, 1.0f);
        }

        g.setColour (KlavorinTheme::accent);
        g.fillEllipse ((float) badge.getX() + 9.0f, (float) badge.getY() + (float) badge.getHeight() * 0.5f - 2.0f, 4.0f, 4.0f);
    }

    paintMorphSlot (g, slotABounds, "A", KlavorinTheme::accent, morphSlotA.isNotEmpty(), dropSlot == 0);
    paintMorphSlot (g, slotBBounds, "B", rotatedHue (KlavorinTheme::accent, 0.52f), morphSlotB.isNotEmpty(), dropSlot == 1);
}

void KlavorinPresetBrowser::paintMorphSlot (juce::Graphics& g, juce::Rectangle<int> rect, const juce::String& letter,
                                            juce::Colour colour, bool filled, bool highlighted) const
{
    auto base = listBackground();
    if (highlighted)
        base = base.interpolatedWith (colour, 0.22f);

    const auto edge = KlavorinTheme::outline.interpolatedWith (colour, highlighted ? 1.0f : filled ? 0.65f : 0.25f);
    const auto area = rect.toFloat();

    if (rect.getWidth() > 0 && rect.getHeight() > 0)
    {
        g.setGradientFill (juce::ColourGradient (base.darker (0.11f), 0.0f, area.getY(), base.brighter (0.06f), 0.0f, area.getBottom(), false));
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (edge);
        g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, area.getWidth() - 1.0f, area.getHeight() - 1.0f, 6.0f, 1.0f);
    }

    if (highlighted)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xb2));
        g.drawRoundedRectangle (area.getX() + 1.5f, area.getY() + 1.5f, area.getWidth() - 3.0f, area.getHeight() - 3.0f, 5.0f, 1.0f);
    }

    const juce::Rectangle<float> badge (area.getX() + (std::min (area.getWidth(), 38.0f) - 25.0f) / 2.0f,
                                        area.getY() + (area.getHeight() - 26.0f) / 2.0f, 25.0f, 26.0f);
    const bool lit = filled || highlighted;
    const auto e = base.interpolatedWith (colour, lit ? 0.88f : 0.2f);
    g.setGradientFill (juce::ColourGradient (e.brighter (0.1f), 0.0f, badge.getY(), e.darker (0.11f), 0.0f, badge.getBottom(), false));
    g.fillRoundedRectangle (badge, 4.0f);

    const float brightness = std::sqrt (0.241f * e.getFloatRed() * e.getFloatRed() + 0.691f * e.getFloatGreen() * e.getFloatGreen()
                                        + 0.068f * e.getFloatBlue() * e.getFloatBlue());
    g.setColour (lit ? (brightness >= 0.5f ? juce::Colours::black : juce::Colours::white) : KlavorinTheme::text);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (letter, badge, juce::Justification::centred, false);
}

//==============================================================================
void KlavorinPresetBrowser::updateHeading()
{
    const bool previewing = morphPreviewing || auditionedPath.isNotEmpty();
    juce::String text;

    if (typeBox.getSelectedItemIndex() == 1 && soundTargetText.isNotEmpty())
        text = (previewing ? "PREVIEWING ON " : "LOAD TO ") + soundTargetText;
    else
        text = previewing ? "PREVIEWING" : "PRESETS";

    headingLabel.setText (text, juce::dontSendNotification);
}

void KlavorinPresetBrowser::updateAuditionControls()
{
    previewLabel.setText (auditionedPath.isEmpty() ? juce::String ("Click to preview, double-click to load") : lastSegment (auditionedPath),
                          juce::dontSendNotification);
    previewLabel.setTooltip (auditionedPath);
    updateHeading();

    if (onAuditionChanged != nullptr)
        onAuditionChanged();
}

void KlavorinPresetBrowser::setSoundTarget (int pad, const juce::String& soundName)
{
    if (pad != soundTargetPad && typeBox.getSelectedItemIndex() == 1)
    {
        // An edited preview stays on its pad until the user has decided what to do with it.
        if (auditionedPath.isNotEmpty() && presetManager.isAuditionEdited())
            return;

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

    soundTargetPad = pad;
    soundTargetText = "PAD " + juce::String (pad + 1) + " / " + soundName;
    updateHeading();
}

void KlavorinPresetBrowser::updateActions()
{
    updateHeading();

    const auto sel = selectedPresetIdentifier();
    const auto item = userItem();
    const int index = typeBox.getSelectedItemIndex();
    const auto setText = [] (juce::Button& button, const juce::String& text)
    {
        if (button.getButtonText() != text)
            button.setButtonText (text);
    };

    renameButton.setEnabled (item.has_value());
    setText (renameButton, item.has_value() && item->isFolder ? "Rename Folder" : "Rename / Move");
    trashButton.setEnabled (item.has_value());
    setText (trashButton, item.has_value() && item->isFolder ? "Trash Folder" : "Trash");
    extractKitButton.setEnabled (index >= 3 && sel.isNotEmpty());
    extractSequenceButton.setEnabled (index >= 3 && sel.isNotEmpty());
    extractSoundsButton.setEnabled (sel.isNotEmpty() && (index == 0 || index >= 3));

    updateMorphControls();
}

void KlavorinPresetBrowser::updateMorphControls()
{
    const bool visible = isBreedPanelShown();

    for (auto* c : std::initializer_list<juce::Component*> { &breedHeading, &breedStatus, &slotALabel, &slotBLabel, &slotAKind,
                                                             &slotBKind, &setAButton, &setBButton, &morphAmount, &hybridReadout })
        c->setVisible (visible);

    slotALabel.setText (morphSlotA.isEmpty() ? juce::String ("Empty") : lastSegment (morphSlotA), juce::dontSendNotification);
    slotBLabel.setText (morphSlotB.isEmpty() ? juce::String ("Empty") : lastSegment (morphSlotB), juce::dontSendNotification);

    const juce::String kind = typeBox.getSelectedItemIndex() == 1 ? "Sound" : "Kit";
    slotAKind.setText (morphSlotA.isEmpty() ? juce::String() : kind, juce::dontSendNotification);
    slotBKind.setText (morphSlotB.isEmpty() ? juce::String() : kind, juce::dontSendNotification);

    slotALabel.setTooltip (morphSlotA.isNotEmpty() ? slotALabel.getText() : juce::String());
    slotBLabel.setTooltip (morphSlotB.isNotEmpty() ? slotBLabel.getText() : juce::String());
    setAButton.setTooltip ("Assign the selected preset to A");
    setBButton.setTooltip ("Assign the selected preset to B");

    const bool hasSelection = presetList.getSelectedRow (0) >= 0;
    setAButton.setEnabled (hasSelection);
    setBButton.setEnabled (hasSelection);

    const bool ready = morphSlotA.isNotEmpty() && morphSlotB.isNotEmpty();
    morphAmount.setEnabled (ready);
    breedStatus.setText (morphPreviewing ? "Auditioning the breed"
                         : ready         ? "Move the fader to audition the blend"
                                         : "Drag presets here or use Set A / Set B",
                         juce::dontSendNotification);

    updateMorphRatio();
    hybridReadout.setEnabled (ready);
    updateHeading();

    if (visible)
        repaint (morphPanelBounds.getIntersection (getLocalBounds()));
}

void KlavorinPresetBrowser::updateMorphRatio()
{
    const int c = (int) std::lround (morphAmount.getValue());
    hybridReadout.setText (juce::String (100 - c) + " / " + juce::String (c), juce::dontSendNotification);
}

//==============================================================================
void KlavorinPresetBrowser::rebuild (bool rebuildFolders, bool resetFolder)
{
    const auto selected = selectedPresetIdentifier();

    if (rebuildFolders)
    {
        const auto scope = currentScope();
        const int folderRow = folderList.getSelectedRow (0);
        const juce::String reselect = resetFolder || ! juce::isPositiveAndBelow (folderRow, folders.size()) ? juce::String (allPresetsKey)
                                                                                                              : folders[folderRow];

        userFolders.clear();
        const auto dir = PresetManager::getScopeDirectory (scope);

        if (! dir.isSymbolicLink() && dir.isDirectory())
        {
            for (const auto& sub : dir.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
            {
                // On Linux a backslash is part of a folder's name; any name Linux allows gets a row.
                const auto relative = sub.getRelativePathFrom (dir);
                const auto checked = PresetManager::existingUserPresetPath (scope, relative, true);
                struct stat info {};

                // lstat: JUCE takes a socket for a folder.
                if (checked.getFullPathName().isNotEmpty() && checked.getFullPathName().equalsIgnoreCase (sub.getFullPathName())
                    && ::lstat (sub.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
                    userFolders.add (relative);
            }
        }

        userFolders.sortNatural();
        favorites = presetManager.getFavoritePresets();

        scopePresets.clear();
        const auto prefix = PresetManager::getScopeFolder (scope) + "/";
        const int index = typeBox.getSelectedItemIndex();

        for (const auto& identifier : presetManager.getAvailablePresets())
        {
            if (index > 0 && identifier.startsWith (prefix))
                scopePresets.addIfNotAlreadyThere (identifier);
            else if (index != 1 && index != 2 && identifier.startsWith ("Kits/") && presetManager.getPresetScope (identifier) == scope)
                scopePresets.addIfNotAlreadyThere (identifier);
        }

        juce::StringArray keys;
        for (const auto& folder : userFolders)
            keys.addIfNotAlreadyThere (juce::String (userKey) + "/" + folder);

        for (const auto& identifier : scopePresets)
        {
            const auto rest = identifier.fromFirstOccurrenceOf ("/", false, false);
            auto f = rest.contains ("/") ? rest.upToLastOccurrenceOf ("/", false, false) : juce::String();

            if (! rest.startsWith ("Factory/") && f.isNotEmpty())
                f = juce::String (userKey) + "/" + f;

            while (f.contains ("/"))
            {
                keys.addIfNotAlreadyThere (f);
                f = f.upToLastOccurrenceOf ("/", false, false);
            }
        }

        keys.sortNatural();

        folders.clear();
        folders.add (allPresetsKey);
        folders.add (favoritesKey);
        addTree (folders, factoryKey, keys);
        addTree (folders, userKey, keys);

        const auto wasRebuilding = rebuilding;
        rebuilding = true;
        folderList.updateContent();
        folderList.selectRow (std::max (0, folders.indexOf (reselect)));
        rebuilding = wasRebuilding;
    }

    const auto search = searchBox.getText().trim();
    const int folderRow = folderList.getSelectedRow (0);
    const juce::String folder = juce::isPositiveAndBelow (folderRow, folders.size()) ? folders[folderRow] : juce::String (allPresetsKey);
    const bool everyFolder = folder == allPresetsKey || folder == favoritesKey;

    visiblePresets.clear();

    for (const auto& identifier : scopePresets)
    {
        if (! everyFolder && ! folderKeyOf (identifier).startsWith (folder + "/"))
            continue;

        if (folder == favoritesKey && ! favorites.contains (identifier))
            continue;

        if (search.isNotEmpty() && ! identifier.containsIgnoreCase (search))
            continue;

        visiblePresets.add (identifier);
    }

    presetList.deselectAllRows();
    presetList.updateContent();

    const int row = selected.isEmpty() ? -1 : visiblePresets.indexOf (selected);
    if (row >= 0)
        presetList.selectRow (row);

    presetList.repaint();
    updateActions();
}

juce::String KlavorinPresetBrowser::selectedFolder() const
{
    const int row = folderList.getSelectedRow (0);
    const juce::String key = juce::isPositiveAndBelow (row, folders.size()) ? folders[row] : juce::String (allPresetsKey);
    return key.startsWith ("User/") ? key.substring (5) : juce::String();
}

std::optional<KlavorinPresetBrowser::UserItem> KlavorinPresetBrowser::presetItem (const juce::String& identifier) const
{
    if (identifier.contains ("/Factory/"))
        return std::nullopt;

    for (const auto scope : { PresetManager::Scope::kit, PresetManager::Scope::sound, PresetManager::Scope::sequence, PresetManager::Scope::setup })
    {
        const auto prefix = PresetManager::getScopeFolder (scope) + "/";

        if (identifier.startsWith (prefix))
            return UserItem { scope, identifier.substring (prefix.length()), false };
    }

    return std::nullopt;
}

std::optional<KlavorinPresetBrowser::UserItem> KlavorinPresetBrowser::userItem() const
{
    if (presetList.getSelectedRow (0) >= 0)
        return presetItem (selectedPresetIdentifier());

    const auto folder = selectedFolder();

    if (folder.isNotEmpty() && userFolders.contains (folder))
        return UserItem { currentScope(), folder, true };

    return std::nullopt;
}

void KlavorinPresetBrowser::toggleFavorite (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return;

    const bool add = ! favorites.contains (identifier);

    if (add && ! presetManager.getPresetScope (identifier).has_value())
    {
        showError();
        return;
    }

    if (! presetManager.setPresetFavorite (identifier, add))
    {
        showError();
        return;
    }

    favorites = presetManager.getFavoritePresets();
    rebuild (false, false);
    showLibraryNotice();
}

void KlavorinPresetBrowser::showLibraryNotice()
{
    const auto notice = PresetManager::takeLibraryNotice();
    if (notice.isEmpty())
        return;

    Question question;
    question.title = "Favourites were started anew";
    question.message = notice;
    question.icon = juce::MessageBoxIconType::InfoIcon;
    question.isMessageBox = true;
    ask (question, {});
}

//==============================================================================
int KlavorinPresetBrowser::getNumRows()
{
    return visiblePresets.size();
}

void KlavorinPresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, visiblePresets.size()))
        return;

    const auto& identifier = visiblePresets[row];
    const bool light = KlavorinTheme::studioLight;

    if (selected)
        g.fillAll (selectedRowColour());

    juce::Rectangle<int> text (8, 0, width - 16, height);

    const auto starStrip = text.removeFromRight (22);
    juce::Path star;
    star.addStar ({ (float) (starStrip.getX() + starStrip.getWidth() / 2), (float) (height / 2) }, 5, 3.0f, 6.0f);

    if (favorites.contains (identifier))
    {
        auto colour = rotatedHue (KlavorinTheme::accent, 0.52f);
        g.setColour (light ? colour.darker (0.35f) : colour);
        g.fillPath (star);
    }
    else
    {
        g.setColour (KlavorinTheme::mutedText.withAlpha ((juce::uint8) 0x9e));
        g.strokePath (star, juce::PathStrokeType (1.0f));
    }

    bool tagged = false;
    const auto drawTag = [&] (const juce::String& letter, juce::Colour colour)
    {
        const auto strip = text.removeFromRight (std::min (19, text.getWidth()));
        const int x = strip.getX() + (strip.getWidth() - 15) / 2;
        const int y = (height - 14) / 2;

        g.setColour (listBackground().interpolatedWith (colour, 0.15f));
        g.fillRoundedRectangle ((float) x, (float) y, 15.0f, 14.0f, 3.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 0xc2));
        g.drawRoundedRectangle ((float) x + 0.5f, (float) y + 0.5f, 14.0f, 13.0f, 3.0f, 1.0f);

        const auto savedFont = g.getCurrentFont();
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.setColour (light ? colour.darker (0.35f) : colour);
        g.drawText (letter, x, y, 15, 14, juce::Justification::centred, false);
        g.setFont (savedFont);
        tagged = true;
    };

    if (identifier == morphSlotB)
        drawTag ("B", rotatedHue (KlavorinTheme::accent, 0.52f));
    if (identifier == morphSlotA)
        drawTag ("A", KlavorinTheme::accent);
    if (tagged)
        text.removeFromRight (std::min (5, text.getWidth()));

    const auto rest = identifier.fromFirstOccurrenceOf ("/", false, false);
    g.setColour (KlavorinTheme::text);
    g.drawFittedText (identifier.contains ("/Factory/") ? rest : "User / " + rest, text, juce::Justification::centredLeft, 1);
}

void KlavorinPresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, visiblePresets.size()) || e.getNumberOfClicks() != 1)
        return;

    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        return;

    if (e.x >= presetList.getVisibleRowWidth() - 30)
        toggleFavorite (visiblePresets[row]);
    else
        auditionRow (row);
}

void KlavorinPresetBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, visiblePresets.size()))
        return;

    if (e.mods.isLeftButtonDown() && e.x >= presetList.getVisibleRowWidth() - 30)
        return;

    activateRow (row);
}

void KlavorinPresetBrowser::returnKeyPressed (int lastRowSelected)
{
    if (juce::isPositiveAndBelow (lastRowSelected, visiblePresets.size()))
        activateRow (lastRowSelected);
}

void KlavorinPresetBrowser::selectedRowsChanged (int)
{
    updateActions();
}

void KlavorinPresetBrowser::typeChanged()
{
    const int newId = typeBox.getSelectedId();
    typeBox.setSelectedId (lastTypeId, juce::dontSendNotification);

    if (newId == lastTypeId || newId == 0)
        return;

    replaceAudition ([this, newId]
    {
        presetManager.cancelAudition();
        auditionedPath.clear();
        updateAuditionControls();

        if (morphPreviewing)
            presetManager.endMorph (false);

        morphPreviewing = false;
        updateMorphControls();

        lastTypeId = newId;
        typeBox.setSelectedId (newId, juce::dontSendNotification);
        morphSlotA.clear();
        morphSlotB.clear();
        rebuild (true, true);
        resized();
        repaint();

        if (loadedPathForScope != nullptr)
        {
            const int row = visiblePresets.indexOf (loadedPathForScope (currentScope()));
            if (row >= 0)
                presetList.selectRow (row);
        }
    });
}
