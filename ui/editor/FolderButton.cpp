/*
 * Paints the key in two layers: the shared hardware switch surface, which reflects the hover,
 * pressed and enabled states, then a folder outline stroked over it in the theme's text colour.
 */
#include "ui/editor/FolderButton.h"

#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinTheme.h"

void FolderButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat();
    KlavorinHardwareStyle::drawSwitchSurface (g, bounds, KlavorinTheme::accent, 4.0f, false,
                                              shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown,
                                              isEnabled(), false, true);

    const float w = bounds.getWidth(), h = bounds.getHeight();
    juce::Path folder;
    // The outline spans the middle half of the key, but the tab uses fixed pixel offsets. At 40 by
    // 40 it runs from x 10 to 30, with the tab at y 12, the body's top at y 16 and its bottom at y
    // 30.
    folder.startNewSubPath (0.25f * w, 0.25f * h + 2.0f);
    folder.lineTo (0.45f * w, 0.25f * h + 2.0f);
    folder.lineTo (0.5f * w, 0.25f * h + 6.0f);
    folder.lineTo (0.75f * w, 0.25f * h + 6.0f);
    folder.lineTo (0.75f * w, 0.75f * h);
    folder.lineTo (0.25f * w, 0.75f * h);
    folder.closeSubPath();

    g.setColour (KlavorinTheme::text);
    g.strokePath (folder, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
