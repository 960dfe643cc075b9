#include "ui/sound/SoundControlsComponent.h"

#include "ui/look/KlavorinTheme.h"

#include <algorithm>
#include <utility>

namespace
{
KlavorinSkin::SectionSpan toSpan (juce::Point<int> size) { return { size.x, size.y }; }
KlavorinSkin::SectionPosition toPosition (juce::Point<int> point) { return { point.x, point.y }; }
} // namespace

//==============================================================================
// The hosted panels (sequencer transport and grid, lock inspector, automation editor, pads):
// placed from the skin like the sections, and drawn by their own components.
void SoundControlsComponent::addWorkspacePanel (const juce::String& name, juce::Component& component, juce::Rectangle<int> bounds,
                                                juce::Point<int> minimumSize)
{
    workspacePanels.push_back ({ name, &component, bounds, minimumSize });
    addAndMakeVisible (component, -1);
    resized();
}

void SoundControlsComponent::placeWorkspacePanels()
{
    juce::Point<int> transportOrigin;

    if (sequencerGrid != nullptr)
    {
        const auto legacyPosition = resolvePosition ("sequencer", { 200, 360 });
        const auto legacySpan = resolveSpan ("sequencer", { 1200, 520 });

        const juce::Point<int> naturalPosition { legacyPosition.x, legacyPosition.y + 104 };
        const juce::Point<int> naturalSpan { legacySpan.x, std::max (legacySpan.y - 104, 1) };
        defaultPositions["sequencer grid"] = toPosition (naturalPosition);
        defaultSpans["sequencer grid"] = toSpan (naturalSpan);

        const auto position = resolvePosition ("sequencer grid", naturalPosition);
        const auto span = resolveSpan ("sequencer grid", naturalSpan);
        const juce::Rectangle<int> frame { position.x, position.y, span.x, span.y };
        registerEditableFrame ("sequencer grid", frame, {});
        frameMinimumSizes["sequencer grid"] = { 640, 320 };
        sequencerGrid->setBounds (frame);

        transportOrigin = legacyPosition;
    }

    for (const auto& panel : workspacePanels)
    {
        auto position = panel.bounds.getPosition();
        if (panel.name.startsWith ("sequencer ") && panel.name != "sequencer grid")
            position += resolvePosition ("sequencer transport", transportOrigin);

        const int w = panel.bounds.getWidth() > 0 ? panel.bounds.getWidth() : getWidth();
        const int h = panel.bounds.getHeight();
        if (position.y < 0)
            position.y = getHeight() - h;

        defaultPositions[panel.name] = toPosition (position);
        defaultSpans[panel.name] = { w, h };

        auto placed = resolvePosition (panel.name, position);
        auto span = resolveSpan (panel.name, { w, h });

        // These two draw their legend on the top edge of the stored frame.
        if (panel.name == "lock inspector" || panel.name == "automation")
        {
            const int inset = std::min (std::max (span.y - 1, 0), 8);
            placed.y += inset;
            span.y = std::max (span.y - inset, 0);
        }

        const juce::Rectangle<int> frame { placed.x, placed.y, span.x, span.y };
        registerEditableFrame (panel.name, frame, {});
        frameMinimumSizes[panel.name] = { panel.minimumSize.x, panel.minimumSize.y };

        if (panel.component != nullptr && panel.component->getParentComponent() == this)
            panel.component->setBounds (frame);
    }
}

// The lock inspector and the automation editor carry their legend on the top edge of their
// frame, over the hosted component.
void SoundControlsComponent::paintWorkspaceLegends (juce::Graphics& g)
{
    for (const auto& [key, legend] : { std::pair<const char*, const char*> { "lock inspector", "P-LOCKS" },
                                       std::pair<const char*, const char*> { "automation", "AUTOMATION" } })
    {
        const auto found = editableFrames.find (key);
        if (found == editableFrames.end())
            continue;

        // Drawn over the children on every repaint of a moving display: most miss the strip.
        // Under the editor's scale the renderer answers clipRegionIntersects from the bounds of
        // all a frame repaints, which span the panel; the reduced clip is exact.
        const auto r = found->second;
        juce::Graphics::ScopedSaveState state (g);
        if (! g.reduceClipRegion (r.getX(), r.getY() - 8, r.getWidth(), 16))
            continue;
        KlavorinTheme::drawSectionLegendBorder (g,
                                                { (float) r.getX() + 0.5f, (float) r.getY() + 0.5f,
                                                  std::max ((float) r.getWidth() - 1.0f, 0.0f), std::max ((float) r.getHeight() - 1.0f, 0.0f) },
                                                legend, KlavorinTheme::accent,
                                                KlavorinTheme::outline.interpolatedWith (KlavorinTheme::accent, 0.14f), 7.0f, true);
    }
}
