#include "tests/support/DrawnText.h"
#include "tests/ui/editor/MainPanelTestSupport.h"

#include <set>

using namespace MainPanelTest;

namespace
{
// Below this height (in the canvas's own pixels) text stops being readable.
constexpr float readableFontHeight = 8.0f;

bool showsOnScreen (const juce::Component& component, const juce::Component& top)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        if (c == &top)
            return true;
    }
    return false;
}

void collect (juce::Component& component, const juce::Component& top, std::vector<juce::Component*>& found)
{
    if (! showsOnScreen (component, top))
        return;
    found.push_back (&component);
    for (auto* child : component.getChildren())
        collect (*child, top, found);
}

// Where a component can be seen: its own bounds cut by every parent up to the top. What a
// scrolling view hides is only scrolled away, not cut.
juce::Rectangle<float> visibleArea (const juce::Component& component, const juce::Component& top)
{
    auto area = component.getLocalBounds().toFloat();
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        // A viewport shows its content through a holder component of its own.
        if (parent != &top && (dynamic_cast<const juce::Viewport*> (parent) != nullptr
                               || dynamic_cast<const juce::Viewport*> (parent->getParentComponent()) != nullptr))
            break;
        area = area.getIntersection (component.getLocalArea (parent, parent->getLocalBounds()).toFloat());
        if (parent == &top)
            break;
    }
    return area;
}

juce::String withoutSpaces (const juce::String& text)
{
    return text.removeCharacters (" \t\r\n");
}

// How much larger than in its own coordinates the component appears on the top component.
float scaleOnTop (const juce::Component& component, const juce::Component& top)
{
    return top.getLocalArea (&component, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f)).getHeight() / 100.0f;
}

// What is wrong with the text a label or a text button drew, or an empty string. The
// readable minimum holds on the canvas: topScale is the canvas's scale on the top component.
juce::String textFault (juce::Component& component, const juce::String& text, const juce::Component& top, bool oneLine,
                        float topScale)
{
    if (withoutSpaces (text).isEmpty())
        return {};

    const auto glyphs = TestSupport::drawnGlyphs (component, false);
    const auto drawn = TestSupport::textOf (glyphs);
    // Components that add a caption of their own draw more than their text, never less.
    if (! drawn.contains (withoutSpaces (text)))
        return "draws \"" + drawn + "\"";

    const auto visible = visibleArea (component, top).expanded (0.75f);
    const auto scale = scaleOnTop (component, top) / topScale;
    std::set<int> baselines;
    for (const auto& glyph : glyphs)
    {
        if (glyph.font.getHorizontalScale() < 0.99f)
            return "squeezed to " + juce::String (glyph.font.getHorizontalScale(), 2);
        if (glyph.font.getHeight() * scale < readableFontHeight - 0.01f)
            return "font " + juce::String (glyph.font.getHeight(), 1) + " px";
        if (! visible.contains (glyph.box) || ! glyph.clip.expanded (0.75f).contains (glyph.box))
                return "clipped at '" + juce::String::charToString (glyph.character) + "' " + glyph.box.toString()
                   + " outside " + visible.toString();
        baselines.insert (juce::roundToInt (glyph.box.getBottom()));
    }
    if (oneLine && baselines.size() > 1 && ! text.containsChar ('\n'))
        return "wraps onto " + juce::String ((int) baselines.size()) + " lines";
    return {};
}

std::vector<juce::String> textFaults (juce::Component& top, float topScale = 1.0f)
{
    std::vector<juce::Component*> components;
    collect (top, top, components);

    std::vector<juce::String> faults;
    for (auto* c : components)
    {
        if (visibleArea (*c, top).isEmpty())
            continue; // a list row that holds nothing, for one

        juce::String fault, text;
        if (auto* label = dynamic_cast<juce::Label*> (c))
        {
            if (label->isBeingEdited())
                continue;
            text = label->getText();
            fault = textFault (*label, text, top, false, topScale);
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (c))
        {
            text = button->getButtonText();
            fault = textFault (*button, text, top, true, topScale);
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (c))
        {
            text = toggle->getButtonText();
            fault = textFault (*toggle, text, top, true, topScale);
        }
        if (fault.isNotEmpty())
            faults.push_back ("\"" + text + "\" (" + c->getComponentID() + " in "
                              + (c->getParentComponent() != nullptr ? c->getParentComponent()->getName() : juce::String()) + "): " + fault);
    }
    return faults;
}

std::vector<juce::String> missingGlyphs (juce::Component& top)
{
    std::vector<juce::String> missing;
    for (const auto& glyph : TestSupport::drawnGlyphs (top, true))
        if (TestSupport::isMissingGlyph (glyph.font, glyph.character))
            missing.push_back ("U+" + juce::String::toHexString ((int) glyph.character).toUpperCase() + " in "
                               + glyph.font.getTypefaceName() + " at " + glyph.box.toString());
    return missing;
}

// An editor as a musician meets it: two automation lanes, one selected, and the preset
// window open beside it.
class EditorText : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        editor->setVisible (true);
        panel().automationEditor.addLane (0, "oscPitch");
        panel().automationEditor.addLane (0, "oscDecay");
        openBrowser();
        panel().presetWindow->setVisible (true);
    }

    KlavorinPresetBrowser& browser() { return *panel().presetBrowser(); }

    // The default size and the smallest the editor allows, as the host would set them.
    std::vector<juce::Rectangle<int>> sizes()
    {
        return { { 0, 0, KlavorinV2AudioProcessorEditor::defaultWidth, KlavorinV2AudioProcessorEditor::defaultHeight },
                 { 0, 0, 1, 1 } };
    }

    float canvasScale() const { return (float) editor->getWidth() / (float) editor->canvasBounds().getWidth(); }

    void selectTheme (int id) { panel().themeSelector.setSelectedId (id, juce::sendNotificationSync); }
};

juce::String joined (const std::vector<juce::String>& lines)
{
    juce::StringArray all;
    for (const auto& line : lines)
        all.add (line);
    return all.joinIntoString ("\n");
}
} // namespace

TEST_F (EditorText, EveryLabelAndButtonFitsAtTheDefaultAndTheSmallestSize)
{
    for (const auto& size : sizes())
    {
        editor->setBoundsConstrained (size);
        for (bool compact : { false, true })
        {
            editor->setCompactView (compact);
            const auto faults = textFaults (*editor, canvasScale());
            EXPECT_TRUE (faults.empty()) << editor->getBounds().toString() << (compact ? " compact\n" : " full\n") << joined (faults);
        }
        editor->setCompactView (false);

        // Each type lays the preset window's rows out anew (the breed panel comes and goes).
        for (int type = 1; type <= 4; ++type)
        {
            browser().typeBox.setSelectedId (type, juce::sendNotificationSync);
            const auto faults = textFaults (*panel().presetWindow);
            EXPECT_TRUE (faults.empty()) << "preset window, type " << type << "\n" << joined (faults);
        }
    }
}

TEST_F (EditorText, EveryDrawnCharacterHasAGlyphInEveryTheme)
{
    for (int theme : { 1, 2, 3 })
    {
        selectTheme (theme);
        for (bool compact : { false, true })
        {
            editor->setCompactView (compact);
            const auto missing = missingGlyphs (*editor);
            EXPECT_TRUE (missing.empty()) << panel().themeSelector.getText() << (compact ? " compact\n" : "\n") << joined (missing);
        }
        editor->setCompactView (false);

        const auto missing = missingGlyphs (*panel().presetWindow);
        EXPECT_TRUE (missing.empty()) << "preset window\n" << joined (missing);
    }
}

TEST_F (EditorText, TheFitCheckSeesTextThatIsCutSqueezedOrTooSmall)
{
    KlavorinLookAndFeel look;
    juce::Component top;
    top.setLookAndFeel (&look);
    top.setBounds (0, 0, 400, 100);
    top.setVisible (true);
    juce::Label label ({}, "Diffusion Time");
    juce::TextButton button ("Rename / Move");
    top.addAndMakeVisible (label);
    top.addAndMakeVisible (button);

    const struct { int labelWidth, buttonWidth; bool fits; } cases[] = {
        { 120, 140, true },
        { 30, 30, false }, // below the readable minimum: squeezed or cut
    };
    for (const auto& c : cases)
    {
        label.setBounds (0, 0, c.labelWidth, 20);
        button.setBounds (0, 40, c.buttonWidth, 28);
        EXPECT_EQ (textFaults (top).empty(), c.fits) << c.labelWidth << "\n" << joined (textFaults (top));
        if (! c.fits)
            EXPECT_EQ (textFaults (top).size(), 2u);
    }
    top.setLookAndFeel (nullptr);
}

TEST_F (EditorText, TheGlyphCheckSeesAMissingGlyph)
{
    juce::Label label ({}, juce::String (juce::CharPointer_UTF8 ("A\xe2\x8c\x96")));
    label.setBounds (0, 0, 80, 20);
    const auto glyphs = TestSupport::drawnGlyphs (label, false);
    ASSERT_EQ (glyphs.size(), 2u);
    EXPECT_FALSE (TestSupport::isMissingGlyph (glyphs[0].font, glyphs[0].character));
    EXPECT_TRUE (TestSupport::isMissingGlyph (glyphs[1].font, glyphs[1].character));
}

TEST_F (EditorText, TheCompactButtonStaysInsideTheHeaderAtEverySize)
{
    for (int width : { 1, 800, 1000, 1368, 1600, 2400 })
    {
        for (bool compact : { false, true })
        {
            editor->setCompactView (false);
            editor->setBoundsConstrained ({ 0, 0, width, width });
            editor->setCompactView (compact);

            juce::Component& header = compact ? static_cast<juce::Component&> (editor->stickyHeader) : panel();
            const auto headerArea = editor->getLocalArea (&header, juce::Rectangle<int> (0, 0, header.getWidth(), 36));
            EXPECT_TRUE (headerArea.contains (editor->compactButton.getBounds()))
                << editor->getBounds().toString() << (compact ? " compact: " : " full: ") << editor->compactButton.getBounds().toString()
                << " in " << headerArea.toString();
        }
    }
}

// Alert windows go on the desktop as they are made, so these look at the drawing rules
// without one.
TEST (EditorDialogs, AlertIconsLieInsideTheirWindowsLeftOfTheText)
{
    // Text starts right of an 80-pixel column (and the 1-pixel frame); JUCE's alert windows
    // are at least 350 wide and, with buttons, some 110 high.
    for (const auto& window : { juce::Rectangle<int> (0, 0, 350, 110), juce::Rectangle<int> (0, 0, 520, 160),
                                juce::Rectangle<int> (0, 0, 900, 400) })
    {
        const auto icon = KlavorinLookAndFeel::alertIconBounds (window);
        EXPECT_FALSE (icon.isEmpty()) << window.toString();
        EXPECT_TRUE (window.reduced (2).contains (icon)) << icon.toString() << " in " << window.toString();
        EXPECT_LT (icon.getRight(), 81) << window.toString();
    }
}

TEST_F (EditorText, DialogsTakeTheThemeOfTheEditor)
{
    for (int theme : { 1, 2, 3 })
    {
        selectTheme (theme);
        auto& look = panel().lookAndFeel;
        EXPECT_EQ (look.findColour (juce::AlertWindow::backgroundColourId), KlavorinTheme::header) << theme;
        EXPECT_EQ (look.findColour (juce::AlertWindow::textColourId), KlavorinTheme::text) << theme;
        EXPECT_EQ (look.findColour (juce::TextEditor::backgroundColourId), KlavorinTheme::surfaceRaised) << theme;
        EXPECT_EQ (look.findColour (juce::TextEditor::textColourId), KlavorinTheme::text) << theme;

        // A fresh look, as each dialog carries one, starts in the same theme.
        KlavorinLookAndFeel own;
        EXPECT_EQ (own.findColour (juce::AlertWindow::backgroundColourId), KlavorinTheme::header) << theme;
    }
}
