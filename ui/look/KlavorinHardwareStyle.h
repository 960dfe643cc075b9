#pragma once

#include <JuceHeader.h>

// Stateless drawing of the instrument's hardware surfaces in the theme colours. Each
// function leaves the graphics state as it found it.
namespace KlavorinHardwareStyle
{
// A rubber drum pad. A body colour with alpha 0 means the default pad body.
void drawRubberPad (juce::Graphics& g,
                    juce::Rectangle<float> area,
                    juce::Colour selectionColour,
                    bool selected,
                    bool hovered,
                    bool pressed,
                    float flashLevel,
                    juce::Colour bodyColour,
                    float flashTint);

// The three layers drawRubberPad paints one over the other, for a caller that keeps the two
// that do not change with the flash as pictures: the body below the flash, the flash, and
// the rim (outline, edge lights, selection ring) above it.
enum class RubberPadLayer { body, flash, rim };
void drawRubberPadLayer (juce::Graphics& g,
                         RubberPadLayer layer,
                         juce::Rectangle<float> area,
                         juce::Colour selectionColour,
                         bool selected,
                         bool hovered,
                         bool pressed,
                         float flashLevel,
                         juce::Colour bodyColour,
                         float flashTint);

// The colour a pad's flash fills its surface with at a level and a tint (0 soft, 1 hard hit):
// what a flash draws depends on nothing else.
juce::Colour rubberPadFlashColour (float flashLevel, float flashTint);

// Draws a picture made at the screen's pixel scale over area, toComponent taking its pixels to
// component coordinates. Only the part of the picture under the clip is copied, at a cost that
// follows the repainted area, not the picture's size.
void drawPicture (juce::Graphics& g, const juce::Image& picture, juce::AffineTransform toComponent, juce::Rectangle<int> area);
// The same over each rectangle of areas. Where a picture shows only in parts of a repaint, name
// those parts here rather than cutting them out of the clip: a clip made of many rectangles is
// cut into every image copy's edge table line by line, which costs more than the copy.
void drawPicture (juce::Graphics& g, const juce::Image& picture, juce::AffineTransform toComponent, const juce::RectangleList<int>& areas);

// What drawRoundedRectangle draws, filled as the ring between two rounded rectangles: a stroke
// builds its outline afresh on every call, and the step grid draws several on every beat.
void drawRoundedOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness);

// The face of a push button or switch. Push buttons pass on = false, glowWhenOn = false and
// raised = true; toggles pass their state as on, glowWhenOn = true and raised = false.
void drawSwitchSurface (juce::Graphics& g,
                        juce::Rectangle<float> area,
                        juce::Colour colour,
                        float cornerSize,
                        bool on,
                        bool highlighted,
                        bool down,
                        bool enabled,
                        bool glowWhenOn,
                        bool raised);

// The shading of a display sunk into the panel; the caller fills the glass before and
// draws the content after.
void drawEnvelopeRecess (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);
} // namespace KlavorinHardwareStyle
