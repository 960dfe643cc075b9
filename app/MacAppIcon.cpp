/*
 * Decodes the embedded icon through JUCE's image cache and hands it to the window's native peer.
 */
#include "app/MacAppIcon.h"

namespace MacAppIcon
{
juce::Image loadIcon()
{
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource ("Icon_png", size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

bool applyTo (juce::Component& window)
{
    const auto icon = loadIcon();
    // Null until the window is on the desktop.
    auto* peer = window.getPeer();
    if (! icon.isValid() || peer == nullptr)
        return false;

    peer->setIcon (icon);
    return true;
}
} // namespace MacAppIcon
