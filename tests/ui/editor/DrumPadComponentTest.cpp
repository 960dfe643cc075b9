#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/KlavorinHardwareStyle.h"

#include <thread>

using EditorTest::mouseAt;

namespace
{
struct DrumPads : LookTest::ThemeGuard
{
    KlavorinV2AudioProcessor processor;
    KlavorinV2AudioProcessorEditor editor { processor };
    MainPanel::DrumPadComponent& pads = editor.mainPanel.drumPads;

    void SetUp() override
    {
        LookTest::ThemeGuard::SetUp();
        pads.setSize (1320, 88);
        for (int i = 0; i < 12; ++i)
            processor.midiMapping[(size_t) i] = i;
    }

    MainPanel::DrumPadComponent::Geometry geometry (int slot) { return pads.geometryOf (pads.pads[(size_t) slot].bounds); }

    juce::Point<float> surfaceOf (int slot)
    {
        const auto g = geometry (slot);
        return { (float) (g.x + 10), (float) (g.y + g.nameRowHeight + 10) };
    }
    juce::Point<float> labelOf (int slot)
    {
        const auto g = geometry (slot);
        return { (float) (g.x + 20), (float) (g.y + g.nameRowHeight + g.surfaceHeight + 2) };
    }
    juce::Point<float> plateOf (int slot)
    {
        const auto g = geometry (slot);
        return { (float) (g.x + g.innerWidth / 2), (float) (g.y + 8) };
    }
    juce::Point<float> muteOf (int slot)  { const auto g = geometry (slot); return { (float) (g.x + 6), (float) (g.y + 8) }; }
    juce::Point<float> soloOf (int slot)  { const auto g = geometry (slot); return { (float) (g.x + g.innerWidth - 6), (float) (g.y + 8) }; }

    void click (juce::Point<float> p, bool right = false)
    {
        const juce::ModifierKeys mods (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        pads.mouseDown (mouseAt (pads, p, mods));
        pads.mouseUp (mouseAt (pads, p));
    }
};
} // namespace

TEST_F (DrumPads, TwelvePadsInOneRow)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (pads.pads[(size_t) i].bounds, juce::Rectangle<int> (8 + i * 109, 8, 103, 72)) << i;
    EXPECT_EQ (pads.pads[11].bounds.getX(), 1207);

    const auto g = geometry (0);
    EXPECT_EQ (g.innerWidth, 97);
    EXPECT_EQ (g.innerHeight, 66);
    EXPECT_EQ (g.nameRowHeight, 20);
    EXPECT_EQ (g.muteKeyWidth, 18);
    EXPECT_EQ (g.soloKeyWidth, 18);
    EXPECT_EQ (g.surfaceHeight, 42);
    EXPECT_EQ (g.soundLabelHeight, 16);

    EXPECT_EQ (pads.getPadIndexAt ({ 8.0f, 8.0f }), 0);
    EXPECT_EQ (pads.getPadIndexAt ({ 110.999f, 79.9f }), 0);
    EXPECT_EQ (pads.getPadIndexAt ({ 111.0f, 20.0f }), -1);   // the gap
    EXPECT_EQ (pads.getPadIndexAt ({ 117.0f, 20.0f }), 1);
    EXPECT_EQ (pads.getPadIndexAt ({ 20.0f, 80.0f }), -1);
    EXPECT_EQ (pads.getPadIndexAt ({ 7.9f, 20.0f }), -1);
}

TEST_F (DrumPads, TheKeysOfTheKeyboardShortcuts)
{
    const std::map<int, int> expected { { 'Q', 36 }, { '2', 37 }, { 'W', 38 }, { '3', 39 }, { 'E', 40 }, { 'R', 41 },
                                        { '5', 42 }, { 'T', 43 }, { '6', 44 }, { 'Y', 45 }, { '7', 46 }, { 'U', 47 } };
    EXPECT_EQ (pads.keyToNote, expected);
    EXPECT_TRUE (pads.getWantsKeyboardFocus());
}

TEST_F (DrumPads, TheSurfacePlaysAndSelectsUntilRelease)
{
    processor.midiMapping[4] = 9;
    pads.mouseDown (mouseAt (pads, surfaceOf (4)));

    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 40));
    EXPECT_EQ (pads.selectedSound, 9);
    EXPECT_EQ (pads.pressedPad, 4);
    EXPECT_TRUE (pads.pads[4].pressed);
    EXPECT_FLOAT_EQ (pads.pads[4].flash, 1.0f);
    EXPECT_FLOAT_EQ (pads.pads[4].flashVelocity, 1.0f);

    pads.tick();   // the note's own echo keeps it held
    EXPECT_TRUE (pads.pads[4].pressed);

    pads.mouseUp (mouseAt (pads, surfaceOf (4)));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 40));
    EXPECT_EQ (pads.pressedPad, -1);
    EXPECT_FALSE (pads.pads[4].pressed);

    pads.tick();
    EXPECT_FALSE (pads.pads[4].pressed);
    EXPECT_NEAR (pads.pads[4].flash, MainPanel::DrumPadComponent::fadePerTick, 1e-6);
}

TEST_F (DrumPads, TheNamePlateSelectsWithoutPlaying)
{
    processor.midiMapping[2] = 7;
    click (plateOf (2));
    EXPECT_EQ (pads.selectedSound, 7);
    for (int note = 36; note < 48; ++note)
        EXPECT_FALSE (processor.keyboardState.isNoteOn (1, note));
    EXPECT_FLOAT_EQ (pads.pads[2].flash, 0.0f);
}

TEST_F (DrumPads, MuteAndSoloKeysToggleTheMappedSound)
{
    processor.midiMapping[0] = 5;
    processor.midiMapping[3] = 5;

    click (muteOf (0));
    EXPECT_TRUE (processor.sounds[5].muted.load());
    click (soloOf (3));   // the other slot of the same sound
    EXPECT_TRUE (processor.sounds[5].soloed.load());
    click (muteOf (3));
    EXPECT_FALSE (processor.sounds[5].muted.load());
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 36));
}

TEST_F (DrumPads, TheLabelRemapsTheSlotAndWraps)
{
    processor.midiMapping[6] = 11;
    click (labelOf (6));
    EXPECT_EQ (processor.midiMapping[6].load(), 0);
    click (labelOf (6), true);
    EXPECT_EQ (processor.midiMapping[6].load(), 11);
    click (labelOf (6), true);
    EXPECT_EQ (processor.midiMapping[6].load(), 10);
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 42));

    // A damaged mapping entry moves on from the first sound.
    processor.midiMapping[6] = 99;
    click (labelOf (6));
    EXPECT_EQ (processor.midiMapping[6].load(), 1);
}

TEST_F (DrumPads, TooltipsNameTheZones)
{
    struct Case { juce::Point<float> at; const char* text; };
    const Case cases[] = {
        { muteOf (1), "Mute Sound" },
        { soloOf (1), "Solo Sound" },
        { plateOf (1), "Edit Sound" },
        { surfaceOf (1), "Trigger Sound" },
        { labelOf (1), "Trigger Sound" },
        { { 112.0f, 40.0f }, "" },     // between pads
        { { 600.0f, 85.0f }, "" },     // below the row
    };
    for (const auto& c : cases)
        EXPECT_EQ (pads.tooltipAt (c.at.roundToInt()), juce::String (c.text)) << c.at.toString();
}

TEST_F (DrumPads, IncomingNotesLightAndHoldFromAnyThread)
{
    // Like notes from the host, played on the audio thread.
    std::thread audio ([this] { processor.keyboardState.noteOn (1, 40, 127.0f / 127.0f); });
    audio.join();

    pads.tick();
    EXPECT_TRUE (pads.pads[4].pressed);
    EXPECT_FLOAT_EQ (pads.pads[4].flash, 1.0f);
    EXPECT_FLOAT_EQ (pads.pads[4].flashVelocity, 1.0f);

    for (int i = 0; i < 10; ++i)
        pads.tick();
    EXPECT_FLOAT_EQ (pads.pads[4].flash, 1.0f);

    std::thread release ([this] { processor.keyboardState.noteOff (1, 40, 0.0f); });
    release.join();
    pads.tick();
    EXPECT_FALSE (pads.pads[4].pressed);

    // A note that starts and ends between two ticks still flashes, without holding.
    processor.keyboardState.noteOn (3, 47, 0.5f);
    processor.keyboardState.noteOff (3, 47, 0.0f);
    pads.tick();
    EXPECT_FALSE (pads.pads[11].pressed);
    EXPECT_FLOAT_EQ (pads.pads[11].flash, MainPanel::DrumPadComponent::fadePerTick);   // lit to 1, then this tick's fade
    EXPECT_FLOAT_EQ (pads.pads[11].flashVelocity, 0.5f);

    // Notes outside the pads' range are ignored.
    processor.keyboardState.noteOn (1, 35, 1.0f);
    processor.keyboardState.noteOn (1, 48, 1.0f);
    pads.tick();
    for (int i = 0; i < 11; ++i)
    {
        if (i != 4)
        {
            EXPECT_FLOAT_EQ (pads.pads[(size_t) i].flash, 0.0f) << i;
        }
    }
}

// A flash repaints the pad's lit face alone, inside the surface's rim: nothing outside it may
// change with the flash, whether the pad is selected, hovered or pressed.
TEST_F (DrumPads, AFlashChangesNothingOutsideThePadsSurface)
{
    struct Case
    {
        int slot;
        bool select, hover, press;
    };
    for (const auto& c : { Case { 0, false, false, false }, Case { 5, true, false, false }, Case { 11, true, true, true } })
    {
        pads.selectedSound = c.select ? c.slot : -1;
        pads.hoverPad = c.hover ? c.slot : -1;
        pads.pressedPad = c.press ? c.slot : -1;
        auto& pad = pads.pads[(size_t) c.slot];

        pad.flash = 0.0f;
        const auto dark = pads.createComponentSnapshot (pads.getLocalBounds());
        pad.flash = 1.0f;
        pad.flashVelocity = 0.7f;
        const auto lit = pads.createComponentSnapshot (pads.getLocalBounds());
        pad.flash = 0.0f;

        const auto area = pads.flashAreaOf (c.slot);
        EXPECT_TRUE (pads.surfaceAreaOf (c.slot).reduced (2).contains (area)) << c.slot;
        int inside = 0, outside = 0;
        for (int y = 0; y < dark.getHeight(); ++y)
            for (int x = 0; x < dark.getWidth(); ++x)
                if (dark.getPixelAt (x, y) != lit.getPixelAt (x, y))
                    ++(area.contains (x, y) ? inside : outside);
        EXPECT_GT (inside, 0) << c.slot;
        EXPECT_EQ (outside, 0) << c.slot;
    }
}

// The window repaints only the areas a beat changed, often on pads far apart, and at the scale
// of a fitted window: a repaint of those areas alone leaves the pads as a paint of all of them.
TEST_F (DrumPads, ARepaintOfPadsFarApartShowsWhatAWholePaintShows)
{
    for (const float scale : { 1.0f, 0.98f })
    {
        const auto w = (int) std::ceil (1320.0f * scale), h = (int) std::ceil (88.0f * scale);
        const auto paintInto = [&] (juce::Image& image, const juce::RectangleList<int>* areas)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            if (areas != nullptr)
                g.reduceClipRegion (*areas);
            pads.paint (g);
        };

        for (auto& pad : pads.pads)
            pad.flash = 0.0f;
        pads.pads[3].flash = 0.8f;
        pads.pads[9].flash = 0.5f;
        juce::Image repainted (juce::Image::RGB, w, h, true);
        paintInto (repainted, nullptr);

        // Pad 1 lights, pad 3 fades out, pad 9 fades on, the gap beside pad 6 is repainted.
        pads.pads[1].flash = 1.0f;
        pads.pads[3].flash = 0.0f;
        pads.pads[9].flash = 0.3f;
        juce::RectangleList<int> areas;
        for (const int slot : { 1, 3, 9 })
            areas.add (pads.flashAreaOf (slot));
        const auto six = pads.pads[6].bounds;
        areas.add ({ six.getRight(), six.getY(), 4, six.getHeight() });
        {
            // What the repaint leaves undrawn shows.
            juce::Graphics g (repainted);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setColour (juce::Colours::magenta);
            g.fillRectList (areas);
        }
        paintInto (repainted, &areas);

        juce::Image whole (juce::Image::RGB, w, h, true);
        paintInto (whole, nullptr);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += repainted.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "scale " << scale;
    }
}

// The pads keep pictures of what lies below and above the flashes: after every change of
// what they show, they must look as pads that never drew before.
TEST_F (DrumPads, ThePicturesFollowEveryChangeOfWhatThePadsShow)
{
    const auto same = [this] (const char* step)
    {
        const auto drawn = pads.createComponentSnapshot (pads.getLocalBounds());
        MainPanel::DrumPadComponent fresh (processor, editor.mainPanel);
        // Beside the pads on their parent, so that it draws the same background behind it.
        if (auto* parent = pads.getParentComponent())
            parent->addChildComponent (fresh);
        fresh.setBounds (pads.getBounds());
        fresh.selectedSound = pads.selectedSound;
        fresh.hoverPad = pads.hoverPad;
        fresh.pressedPad = pads.pressedPad;
        fresh.pads = pads.pads;
        const auto expected = fresh.createComponentSnapshot (fresh.getLocalBounds());
        int differing = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                differing += drawn.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << step;
    };

    same ("first");
    pads.selectedSound = 3;
    same ("selected");
    pads.hoverPad = 6;
    same ("hovered");
    pads.pads[6].pressed = true;
    pads.pressedPad = 6;
    same ("pressed");
    processor.sounds[2].muted = true;
    processor.sounds[8].soloed = true;
    same ("muted and soloed");
    processor.midiMapping[1] = 7;
    same ("mapped");
    pads.pads[9].flash = 0.6f;
    same ("flashing");
}

// On the sound panel the pads draw the panel's background into their own pictures, so that a
// flash repaints the pads alone: where they draw nothing, they show what the panel shows.
TEST_F (DrumPads, OnThePanelTheyAreOpaqueAndShowThePanelBehindThem)
{
    auto* parent = pads.getParentComponent();
    ASSERT_NE (parent, nullptr);
    ASSERT_TRUE (parent->isOpaque());
    EXPECT_TRUE (pads.isOpaque());

    pads.pads[3].flash = 0.5f;
    const auto drawn = pads.createComponentSnapshot (pads.getLocalBounds());
    // The panel's own painting there, without its children.
    juce::Image behind (juce::Image::ARGB, pads.getWidth(), pads.getHeight(), true);
    {
        juce::Graphics g (behind);
        g.setOrigin (-pads.getPosition());
        parent->paint (g);
    }

    // The gaps between the pads and the margin around them.
    int compared = 0, differing = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            if (pads.getPadIndexAt ({ (float) x + 0.5f, (float) y + 0.5f }) < 0)
            {
                ++compared;
                differing += drawn.getPixelAt (x, y) != behind.getPixelAt (x, y) ? 1 : 0;
            }
    EXPECT_GT (compared, 1000);
    EXPECT_EQ (differing, 0);

    // Off an opaque parent they are drawn over whatever lies behind.
    juce::Component plain;
    plain.addChildComponent (pads);
    EXPECT_FALSE (pads.isOpaque());
    parent->addChildComponent (pads);
    EXPECT_TRUE (pads.isOpaque());
}

TEST_F (DrumPads, SequencerTriggersFlashAndFadeOut)
{
    pads.pads[2].pressed = true;
    processor.sequencerTriggerVelocity[2] = 0.4f;
    processor.sequencerTriggerVelocity[9] = 3.0f;
    processor.sequencerTriggerFlags = (1u << 2) | (1u << 9);

    pads.tick();
    EXPECT_EQ (processor.sequencerTriggerFlags.load(), 0u);
    EXPECT_FALSE (pads.pads[2].pressed);   // a trigger clears a hold
    EXPECT_FLOAT_EQ (pads.pads[2].flash, MainPanel::DrumPadComponent::fadePerTick);   // lit to 1, then this tick's fade
    EXPECT_FLOAT_EQ (pads.pads[2].flashVelocity, 0.4f);
    EXPECT_FLOAT_EQ (pads.pads[9].flashVelocity, 1.0f);

    int ticks = 1;
    float lastLevel = pads.pads[2].flash;
    while (pads.pads[2].flash > 0.0f && ticks < 100)
    {
        lastLevel = pads.pads[2].flash;
        pads.tick();
        ++ticks;
    }
    // About 0.3 s of 33 ms beats. The fade ends where its next level would be too faint to
    // see, never while it is brighter.
    using Pads = MainPanel::DrumPadComponent;
    EXPECT_EQ (ticks, 9);
    EXPECT_GE (KlavorinHardwareStyle::rubberPadFlashColour (lastLevel, 0.4f).getAlpha(), Pads::faintestFlashAlpha);
    EXPECT_LT (KlavorinHardwareStyle::rubberPadFlashColour (lastLevel * Pads::fadePerTick, 0.4f).getAlpha(), Pads::faintestFlashAlpha);
}

// The fade's end is no visible step: at every velocity the last lit level differs from the
// dark pad by no more than the fade's steps before it.
TEST_F (DrumPads, AFadeEndsWithoutAVisibleStep)
{
    using Pads = MainPanel::DrumPadComponent;
    const auto g = geometry (5);
    const auto centre = juce::Point<int> (g.x + 3 + g.innerWidth / 2, g.y + g.nameRowHeight + 7 + g.surfaceHeight / 3);
    const auto pixelAt = [&] (float flash, float velocity)
    {
        pads.pads[5].flash = flash;
        pads.pads[5].flashVelocity = velocity;
        return pads.createComponentSnapshot (pads.getLocalBounds(), false).getPixelAt (centre.x, centre.y);
    };
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
    };

    for (const float velocity : { 0.0f, 0.4f, 1.0f })
    {
        std::vector<float> levels { 1.0f };
        while (KlavorinHardwareStyle::rubberPadFlashColour (levels.back() * Pads::fadePerTick, velocity).getAlpha() >= Pads::faintestFlashAlpha)
            levels.push_back (levels.back() * Pads::fadePerTick);
        ASSERT_GE (levels.size(), 3u) << velocity;

        const auto dark = pixelAt (0.0f, velocity);
        const auto last = pixelAt (levels.back(), velocity);
        EXPECT_GT (distance (last, dark), 0) << velocity;
        EXPECT_LE (distance (last, dark), 10) << velocity;
    }
}

TEST_F (DrumPads, ATinyPadHasOnlyItsNameRow)
{
    pads.setSize (600, 30);
    const auto g = geometry (0);
    EXPECT_EQ (g.innerHeight, 8);
    EXPECT_EQ (g.surfaceHeight, 0);
    EXPECT_EQ (g.soundLabelHeight, 0);

    pads.mouseDown (mouseAt (pads, { (float) (g.x + 10), (float) (g.y + 10) }));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 36));

    pads.setSize (60, 88);   // narrower than the row needs: nothing can be hit
    EXPECT_LE (pads.pads[0].bounds.getWidth(), 0);
    EXPECT_EQ (pads.getPadIndexAt ({ 10.0f, 20.0f }), -1);
}

TEST_F (DrumPads, PaintShowsMuteSoloSelectionAndLight)
{
    KlavorinTheme::surfaceRaised = juce::Colour (0xff202020);
    KlavorinTheme::accent = juce::Colour (0xff0000ff);
    processor.midiMapping[0] = 3;
    processor.midiMapping[1] = 3;
    processor.sounds[3].muted = true;
    processor.sounds[3].soloed = true;
    processor.sounds[3].name = "Kick";
    editor.mainPanel.selectSound (3, 0);

    auto image = pads.createComponentSnapshot (pads.getLocalBounds(), false);
    for (int slot : { 0, 1 })
    {
        const auto g = geometry (slot);
        EXPECT_EQ (image.getPixelAt (g.x + 5, g.y + 5), juce::Colours::red) << slot;
        EXPECT_EQ (image.getPixelAt (g.x + g.innerWidth - g.soloKeyWidth + 5, g.y + 5), juce::Colours::yellow) << slot;
        EXPECT_TRUE (LookTest::blueish (image.getPixelAt (g.x + g.muteKeyWidth + 8, g.y + 6))) << slot;   // selected plate
    }
    const auto g2 = geometry (2);
    EXPECT_EQ (image.getPixelAt (g2.x + 5, g2.y + 5), juce::Colour (0xff202020));

    // A flash brightens the surface.
    const auto centre = juce::Point<int> (g2.x + 3 + g2.innerWidth / 2, g2.y + g2.nameRowHeight + 7 + g2.surfaceHeight / 3);
    const auto dark = image.getPixelAt (centre.x, centre.y);
    pads.pads[2].flash = 1.0f;
    image = pads.createComponentSnapshot (pads.getLocalBounds(), false);
    EXPECT_GT (image.getPixelAt (centre.x, centre.y).getPerceivedBrightness(), dark.getPerceivedBrightness());
}
