#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "ui/sound/SoundPanelDisplays.h"

#include <cmath>
#include <initializer_list>
#include <string>

// A moving playhead repaints only where it was and where it is. Drawn whole before and
// after a move, every pixel that differs must lie inside those areas, or a stale piece of
// the old playhead stays on screen.
namespace
{
struct Changes
{
    int inside = 0, outside = 0;
};

Changes changedPixels (const juce::Image& before, const juce::Image& after, const juce::RectangleList<int>& repainted)
{
    Changes changes;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                ++(repainted.containsPoint ({ x, y }) ? changes.inside : changes.outside);
    return changes;
}

using namespace SoundPanelTest;
} // namespace

TEST (SoundPanelPlayheadAreas, TheEnvelopeDotChangesNothingOutsideItsAreas)
{
    SoundControlsComponent::EnvelopeVisualizer display;
    display.setSize (220, 90);
    display.update (0.02f, 0.4f, 30.0f);

    // Across the attack's peak, within the decay, into the open range and out of it again.
    const std::pair<float, float> moves[] = { { 0.02f, 0.05f }, { 0.05f, 0.3f }, { 0.3f, 0.31f }, { 0.0f, 0.5f }, { 0.9f, 1.0f } };
    for (const auto& [from, to] : moves)
    {
        display.playhead = from;
        const auto before = display.createComponentSnapshot (display.getLocalBounds());
        const auto beforeArea = display.playheadArea();
        display.playhead = to;
        const auto after = display.createComponentSnapshot (display.getLocalBounds());

        juce::RectangleList<int> repainted (beforeArea);
        repainted.add (display.playheadArea());
        const auto changes = changedPixels (before, after, repainted);
        EXPECT_GT (changes.inside, 0) << from << " to " << to;
        EXPECT_EQ (changes.outside, 0) << from << " to " << to;
        // At the attack's peak the dot touches the top: nothing past the display is repainted.
        EXPECT_TRUE (display.getLocalBounds().contains (repainted.getBounds())) << from << " to " << to;
    }
}

class SoundPanelDispersionPlayhead : public Fixture
{
protected:
    SoundPanelDispersionPlayhead()
    {
        makePanel();
        panel->setSoundIndex (0);
        panel->dispersionBypassSwitch.setToggleState (false, juce::dontSendNotification);
        panel->updateDispersionImpulseResponse (true);
    }

    juce::Image drawnAt (float playhead)
    {
        panel->dispersionPlayhead = playhead;
        return panel->createComponentSnapshot (panel->dispersionDisplayBounds);
    }
};

TEST_F (SoundPanelDispersionPlayhead, TheHighlightChangesNothingOutsideItsAreas)
{
    ASSERT_FALSE (panel->dispersionDisplayBounds.isEmpty());
    ASSERT_FALSE (panel->dispersionResponse.empty());
    const auto origin = panel->dispersionDisplayBounds.getPosition();

    // Small and large steps, and the jump back to the start of a new hit.
    const std::pair<float, float> moves[] = { { 0.1f, 0.12f }, { 0.3f, 0.5f }, { 0.97f, 1.0f }, { 1.0f, 0.02f } };
    for (const auto& [from, to] : moves)
    {
        const auto before = drawnAt (from);
        const auto after = drawnAt (to);
        juce::RectangleList<int> repainted;
        for (const float at : { from, to })
            repainted.add (panel->dispersionHighlightArea (at) - origin);

        const auto changes = changedPixels (before, after, repainted);
        EXPECT_GT (changes.inside, 0) << from << " to " << to;
        EXPECT_EQ (changes.outside, 0) << from << " to " << to;
    }
}

// The display keeps all but its highlight as a picture: after each change it must show what a
// panel that never drew before shows in the same state.
TEST_F (SoundPanelDispersionPlayhead, ThePictureFollowsTheBypassAndTheResponse)
{
    const auto fresh = [this]
    {
        SoundControlsComponent other (processor);
        other.setSize (panel->getWidth(), panel->getHeight());
        other.setSoundIndex (0);
        other.dispersionBypassSwitch.setToggleState (panel->dispersionBypassSwitch.getToggleState(), juce::dontSendNotification);
        other.updateDispersionImpulseResponse (true);
        other.dispersionPlayhead = panel->dispersionPlayhead;
        return other.createComponentSnapshot (other.dispersionDisplayBounds);
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // Drawn first, so that the fresh panel copies the playhead it was drawn at.
    const auto sameAsFresh = [&] (float playhead)
    {
        const auto drawn = drawnAt (playhead);
        return same (drawn, fresh());
    };

    EXPECT_TRUE (sameAsFresh (0.4f));
    panel->dispersionBypassSwitch.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (sameAsFresh (0.0f));
    panel->dispersionBypassSwitch.setToggleState (false, juce::dontSendNotification);

    auto& feedback = *panel->metalFeedbackDbSlider;
    feedback.setValue (feedback.getMinimum() + 0.8 * (feedback.getMaximum() - feedback.getMinimum()), juce::sendNotificationSync);
    panel->updateDispersionImpulseResponse (false);
    EXPECT_TRUE (sameAsFresh (0.7f));
}

// The scope repaints the band its trace leaves and enters, and its readout when the figures
// change: nothing outside may differ.
TEST (SoundPanelPlayheadAreas, TheScopeTraceChangesNothingOutsideItsBand)
{
    SoundControlsComponent::Oscilloscope scope;
    scope.setSize (154, 101);
    const auto wave = [] (float amplitude, float cycles)
    {
        std::vector<float> samples (512);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = amplitude * std::sin (6.2831853f * cycles * (float) i / (float) samples.size());
        return samples;
    };
    struct Move { const char* name; std::vector<float> from, to; int voicesFrom, voicesTo; };
    const Move moves[] {
        { "quiet to quiet", wave (0.02f, 3.0f), wave (0.03f, 5.0f), 1, 1 },
        { "quiet to loud", wave (0.02f, 3.0f), wave (0.9f, 2.0f), 1, 1 },
        { "full scale to silence", wave (1.0f, 2.0f), std::vector<float> (512, 0.0f), 1, 1 },
        { "new readout", std::vector<float> (512, 0.0f), std::vector<float> (512, 0.0f), 1, 3 },
    };
    for (const auto& m : moves)
    {
        scope.samples = m.from;
        scope.voiceCount = m.voicesFrom;
        const auto before = scope.createComponentSnapshot (scope.getLocalBounds());
        juce::RectangleList<int> repainted (scope.traceArea());
        scope.samples = m.to;
        scope.voiceCount = m.voicesTo;
        const auto after = scope.createComponentSnapshot (scope.getLocalBounds());
        repainted.add (scope.traceArea());
        if (m.voicesFrom != m.voicesTo)
            repainted.add (scope.readoutArea());

        const auto changes = changedPixels (before, after, repainted);
        EXPECT_GT (changes.inside, 0) << m.name;
        EXPECT_EQ (changes.outside, 0) << m.name;
        EXPECT_LT (repainted.getBounds().getHeight(), m.name == std::string ("quiet to quiet") ? 20 : 200) << m.name;
        // A loud trace fills the scope's height: its area still stops inside the recess, where it draws.
        EXPECT_TRUE (scope.getLocalBounds().reduced (2).contains (repainted.getBounds())) << m.name;
    }
}
