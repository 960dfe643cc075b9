/*
 * Keeps a component's still drawing as an image in physical pixels and copies it on later
 * repaints. For an opaque component the parent's painting goes in first, so opacity has to be
 * settled before drawing. Both draw overloads end in the one taking areas, which alone decides
 * whether the stored image still fits.
 */
#include "ui/look/BackdropPicture.h"

#include "ui/look/KlavorinHardwareStyle.h"

#include <cmath>

bool BackdropPicture::canBakeBackdrop (const juce::Component& component)
{
    const auto* parent = component.getParentComponent();
    return parent != nullptr && parent->isOpaque() && component.getTransform().isIdentity();
}

void BackdropPicture::paintBackdrop (juce::Graphics& g, juce::Component& component)
{
    auto* parent = component.getParentComponent();
    if (parent == nullptr)
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    // With the component at (40, 20), the parent's point (40, 20) lands on its origin; the clip
    // below is in parent coordinates, so it must follow this shift.
    g.setOrigin (-component.getPosition());
    g.reduceClipRegion (component.getBounds());
    parent->paint (g);
}

void BackdropPicture::draw (juce::Graphics& g, juce::Component& component, juce::uint64 key,
                            const std::function<void (juce::Graphics&)>& paintStill)
{
    draw (g, component, key, paintStill, juce::RectangleList<int> (component.getLocalBounds()));
}

void BackdropPicture::draw (juce::Graphics& g, juce::Component& component, juce::uint64 key,
                            const std::function<void (juce::Graphics&)>& paintStill, const juce::RectangleList<int>& areas)
{
    const bool baked = component.isOpaque();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written as a negated range so that a NaN scale also paints directly, without a picture.
    if (component.getWidth() <= 0 || component.getHeight() <= 0 || ! (scale > 0.0f && scale <= 16.0f))
    {
        const juce::Graphics::ScopedSaveState saved (g);
        if (! g.reduceClipRegion (areas))
            return;
        if (baked)
            paintBackdrop (g, component);
        paintStill (g);
        return;
    }

    // The component's size is not compared, so the key must change with it.
    if (picture.isNull() || key != keyUsed || scale != scaleUsed || (picture.getFormat() == juce::Image::RGB) != baked)
    {
        // Rounding up keeps the last partial pixel: 101 units at scale 1.25 give 126.25, hence 127
        // pixels.
        picture = juce::Image (baked ? juce::Image::RGB : juce::Image::ARGB,
                               juce::roundToInt (std::ceil ((float) component.getWidth() * scale)),
                               juce::roundToInt (std::ceil ((float) component.getHeight() * scale)), true);
        juce::Graphics still (picture);
        still.addTransform (juce::AffineTransform::scale (scale));
        if (baked)
            paintBackdrop (still, component);
        paintStill (still);
        keyUsed = key;
        scaleUsed = scale;
    }

    auto inside = areas;
    inside.clipTo (component.getLocalBounds());
    KlavorinHardwareStyle::drawPicture (g, picture, juce::AffineTransform::scale (1.0f / scale), inside);
}
