/*
 * Previews a blend of the presets named in morphSlotA and morphSlotB through presetManager, then
 * commits or drops it. Choosing a parent ends the running preview, fills the slot and calls
 * previewMorph, which begins a blend once both slots are filled, or moves a running one to the
 * fader's value. applyBreed leads to finishMorph, in some cases after the owner has confirmed.
 * morphPreviewing ties these steps together: it has to be cleared whenever a preview ends, or
 * previewMorph would go on steering a blend that is gone. HybridReadout draws a two-part text
 * around a slash.
 */
#include "ui/browser/KlavorinPresetBrowser.h"

#include "ui/look/KlavorinTheme.h"

// Breeding two kits or two sounds into the live state while the fader moves; Done applies the
// blend, every other way out puts back what the breed changed.

namespace
{
using SafeBrowser = juce::Component::SafePointer<KlavorinPresetBrowser>;

const juce::Font& captionFont()
{
    static const juce::Font font = juce::Font (11.0f, juce::Font::bold).withExtraKerningFactor (0.15f);
    return font;
}

const juce::Font& valueFont()
{
    static const juce::Font font (22.0f, juce::Font::bold);
    return font;
}
} // namespace

void KlavorinPresetBrowser::chooseMorphPreset (juce::String& slot, const juce::String& identifier)
{
    if (identifier.isEmpty())
        return;

    // The slot is captured by reference, so callers must pass a string that lives as long as the
    // browser, such as morphSlotA. The identifier is copied, so it holds even if this code runs
    // after the call has returned.
    replaceAudition ([this, &slot, identifier]
    {
        if (morphPreviewing)
        {
            // The old preview must end before the slot changes: with morphPreviewing still set,
            // previewMorph would skip beginMorph and go on blending the former pair.
            presetManager.endMorph (false);
            morphPreviewing = false;
        }

        updateMorphControls();

        if (auditionedPath.isNotEmpty())
        {
            presetManager.cancelAudition();
            auditionedPath.clear();
            updateAuditionControls();
        }

        slot = identifier;
        presetList.repaint();
        previewMorph();
    });
}

void KlavorinPresetBrowser::previewMorph()
{
    if (protectEditedAudition ([self = SafeBrowser (this)] { if (self != nullptr) self->previewMorph(); }))
        return;

    if (auditionedPath.isNotEmpty())
    {
        presetManager.cancelAudition();
        auditionedPath.clear();
        updateAuditionControls();
    }

    const bool wasPreviewing = morphPreviewing;

    if (morphSlotA.isNotEmpty() && morphSlotB.isNotEmpty())
    {
        bool canApply = true;

        if (! wasPreviewing)
        {
            const auto scope = currentScope();
            presetManager.endMorph (false);

            // A sound breed needs a target pad from 0 to 11, while a kit breed is allowed whatever
            // the pad. Other scopes are turned down before beginMorph is called.
            const bool allowed = scope == PresetManager::Scope::kit
                                 || (scope == PresetManager::Scope::sound && juce::isPositiveAndBelow (soundTargetPad, 12));

            if (! allowed || ! presetManager.beginMorph (scope, soundTargetPad, morphSlotA, morphSlotB))
            {
                morphPreviewing = false;
                showError();
                canApply = false;
            }
            else
            {
                morphPreviewing = true;
            }
        }

        if (canApply)
        {
            // A preset load or a host restore replaced the state under the breed: it is void.
            if (presetManager.morphPreview.has_value() && presetManager.morphPreview->state == presetManager.apvts.state)
            {
                // A fader value of 25 becomes 0.25. The == above asks whether two ValueTrees share
                // the same underlying tree, not whether their contents match, so a replaced state
                // fails it even with equal values.
                presetManager.updateMorph ((float) morphAmount.getValue() / 100.0f);
                morphPreviewing = true;
            }
            else
            {
                presetManager.morphPreview.reset();
                morphPreviewing = false;
                showError();
            }
        }
    }

    // While a preview simply carries on, the ratio is the one thing to refresh; when it starts,
    // stops or fails, the controls are brought up to date as well.
    if (wasPreviewing && morphPreviewing)
        updateMorphRatio();
    else
        updateMorphControls();
}

void KlavorinPresetBrowser::applyBreed()
{
    if (typeBox.getSelectedItemIndex() == 0 && onConfirmBreed != nullptr)
    {
        const SafeBrowser self (this);

        onConfirmBreed (
            soundTargetPad,
            [self]
            {
                if (self == nullptr)
                    return;

                // The owner may have ended the preview before asking: rebuild it from the slots.
                if (! self->morphPreviewing)
                    self->previewMorph();

                // previewMorph may have failed or been held up by an edited audition, so the
                // commit needs a preview that is really running.
                if (self != nullptr && self->morphPreviewing)
                    self->finishMorph();
            },
            [self]
            {
                if (self == nullptr)
                    return;

                if (self->morphPreviewing)
                {
                    self->presetManager.endMorph (false);
                    self->morphPreviewing = false;
                }

                self->updateMorphControls();
            });
        return;
    }

    finishMorph();
}

void KlavorinPresetBrowser::finishMorph()
{
    const bool ok = presetManager.endMorph (true);
    // Cleared even when the commit fails, so that the next previewMorph begins again from the
    // slots.
    morphPreviewing = false;
    updateMorphControls();

    if (! ok)
    {
        showError();
        return;
    }

    if (onMorphCommitted != nullptr)
        onMorphCommitted (currentScope(), soundTargetPad);

    hideHostWindow();
}

//==============================================================================
void KlavorinPresetBrowser::HybridReadout::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> panel (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));
    const bool light = KlavorinTheme::studioLight;

    if (panel.getWidth() > 0.0f && panel.getHeight() > 0.0f)
    {
        const auto base = light ? KlavorinTheme::surfaceRaised : KlavorinTheme::display;
        g.setGradientFill (juce::ColourGradient (base.darker (0.11f), 0.0f, 0.5f, base.brighter (0.06f), 0.0f, (h - 1.0f) + 0.5f, false));
        g.fillRoundedRectangle (panel, 5.0f);
        g.setColour (KlavorinTheme::outline);
        g.drawRoundedRectangle (1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f), 5.0f, 1.0f);
    }

    const float captionHeight = std::min (panel.getHeight(), 18.0f);
    g.setFont (captionFont());
    g.setColour (KlavorinTheme::mutedText);
    g.drawText ("HYBRID", juce::Rectangle<float> (0.5f, 0.5f, panel.getWidth(), captionHeight), juce::Justification::centred, true);

    auto value = panel.withTrimmedTop (captionHeight);
    value = value.reduced (std::min (5.0f, value.getWidth() * 0.5f), std::min (2.0f, value.getHeight() * 0.5f));

    // The slash takes 12 pixels and the two figures share the rest: a value area 112 wide gives
    // 50, 12 and 50. The limits keep a very narrow readout from getting negative widths.
    const float leftWidth = std::max (0.0f, std::min (value.getWidth(), (value.getWidth() - 12.0f) / 2.0f));
    const auto leftBox = value.removeFromLeft (leftWidth);
    const auto slashBox = value.removeFromLeft (std::min (12.0f, value.getWidth()));
    const auto rightBox = value;

    bool enabled = true;
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        enabled = enabled && c->isEnabled();
    const float alpha = enabled ? 1.0f : 0.43f;

    // A text such as "60 / 40" is split at its first slash and trimmed into "60" and "40". Without
    // a slash the whole text goes to the left and the right stays empty.
    const auto text = getText();
    const auto accent = light ? KlavorinTheme::accent.darker (0.35f) : KlavorinTheme::accent;
    const auto other = light ? KlavorinTheme::accent.withRotatedHue (0.52f).darker (0.35f) : KlavorinTheme::accent.withRotatedHue (0.52f);

    g.setFont (valueFont());
    g.setColour (accent.withAlpha (alpha));
    g.drawText (text.upToFirstOccurrenceOf ("/", false, false).trim(), leftBox, juce::Justification::centredRight, true);
    g.setColour (KlavorinTheme::mutedText.withAlpha (alpha));
    g.drawText ("/", slashBox, juce::Justification::centred, true);
    g.setColour (other.withAlpha (alpha));
    g.drawText (text.fromFirstOccurrenceOf ("/", false, false).trim(), rightBox, juce::Justification::centredLeft, true);
}
