/*
 * Opens the plugin's editor at a fixed size, finds the sound panel in its component tree and
 * checks by rectangle arithmetic that what the panel shows neither overlaps nor leaves its frame.
 * The fixture turns visible controls and their captions into items, which the first test compares
 * with one another and then with the frames, workspace panels and sequencer grid around them. The
 * second test checks the frames themselves. Frames form a tree through frameParents: a key with an
 * entry there is a group, and following the entries upwards ends at its section.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include <iostream>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;

// Searches depth first and returns the first match, the root itself included. A null result means
// the editor holds no sound panel, so the tests assert on it before they use it.
SoundControlsComponent* findSoundPanel (juce::Component& root)
{
    if (auto* panel = dynamic_cast<SoundControlsComponent*> (&root))
        return panel;
    for (auto* child : root.getChildren())
        if (auto* found = findSoundPanel (*child))
            return found;
    return nullptr;
}

// isVisible reports a component's own flag, so a control on a hidden page still says true; the
// walk up the parents catches that. It stops before the panel, whose own visibility doesn't count
// here.
bool visibleWithin (const juce::Component* component, const juce::Component* panel)
{
    for (auto* c = component; c != nullptr && c != panel; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

// Something drawn on the panel that must not touch anything else: a control, a display or a
// control's caption. A caption and its own control share an owner and may touch.
struct Item
{
    juce::String name;
    Rect bounds;
    // For a caption this is the control it describes, not the label, which is how the overlap test
    // recognises the pair.
    const juce::Component* owner;
    juce::String frame;
};

class SoundPanelSkinLayout : public ::testing::Test
{
protected:
    // The size is set before any bounds are read, because resizing is what lays the editor out. A
    // fatal assertion can't be used in a constructor, so panel may be left null and each test
    // checks it first.
    SoundPanelSkinLayout()
    {
        editor.reset (processor.createEditor());
        editor->setSize (1368, 1200);
        panel = findSoundPanel (*editor);
    }

    // Climbs from parent to parent until a key has no entry, so a section's key comes back
    // unchanged. The loop ends only if frameParents holds no cycle.
    juce::String sectionOf (juce::String frame) const
    {
        for (auto parent = panel->frameParents.find (frame); parent != panel->frameParents.end();
             parent = panel->frameParents.find (frame))
            frame = parent->second;
        return frame;
    }

    // A group marked free in the skin may leave its section; it must still keep clear of the others.
    bool isFreeGroup (const juce::String& frame) const
    {
        // A key without a parent is a section and is never free, whatever the skin holds for it.
        return panel->frameParents.count (frame) != 0
               && (panel->skin.hasPosition (frame + "/free") || panel->skin.hasPosition (frame + "/vertical-free"));
    }

    // The frame a control shows up in: the smallest section, group or panel around its centre.
    juce::String innermostFrameAround (juce::Point<int> centre) const
    {
        // This name is returned when no frame contains the centre. Starting from the largest int
        // lets the first containing frame win whatever its size.
        juce::String found = "__canvas";
        int area = std::numeric_limits<int>::max();
        for (const auto& [key, frame] : panel->editableFrames)
        {
            // The smaller area wins because frames nest: a 50 by 40 group (2000) is preferred to
            // the 300 by 200 section (60000) around it. On equal areas the frame met first stays.
            if (frame.contains (centre) && frame.getWidth() * frame.getHeight() < area)
            {
                found = key;
                area = frame.getWidth() * frame.getHeight();
            }
        }
        return found;
    }

    std::vector<Item> items() const
    {
        std::vector<Item> found;
        for (const auto& [control, base] : panel->controlBaseBounds)
        {
            // Hidden and empty controls cover no pixels, so they can't collide with anything.
            if (! visibleWithin (control, panel) || control->getBounds().isEmpty())
                continue;
            // Every control that gets this far needs an entry in controlFrames, since at throws
            // for a missing key.
            const auto frame = panel->controlFrames.at (control);
            const auto key = panel->editableControlKey (control).fromFirstOccurrenceOf ("control/", false, false);
            found.push_back ({ key, control->getBounds(), control, frame });
            // A label's bounds are relative to its parent, so it must be a direct child of the
            // panel for its rectangle to be compared with the panel's frames.
            if (auto* label = panel->labelFor (control))
                if (visibleWithin (label, panel) && ! label->getBounds().isEmpty() && label->getText().isNotEmpty()
                    && label->getParentComponent() == panel)
                    found.push_back ({ key + " caption", label->getBounds(), control, frame });
        }
        return found;
    }

    KlavorinV2AudioProcessor processor;
    // Declared after the processor so that it is destroyed first; an editor must not outlive its
    // processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Not owned: it points into the editor's component tree.
    SoundControlsComponent* panel = nullptr;
};

TEST_F (SoundPanelSkinLayout, EveryControlSitsInItsFrameClearOfEverythingElse)
{
    ASSERT_NE (panel, nullptr);
    const auto all = items();
    // Guards against a hollow pass, since a short or empty list would satisfy the loops below
    // without checking much.
    ASSERT_GT (all.size(), 60u);

    for (size_t i = 0; i < all.size(); ++i)
    {
        // Starting at i + 1 visits each pair once and never compares an item with itself.
        for (size_t j = i + 1; j < all.size(); ++j)
        {
            if (all[i].owner != all[j].owner)
            {
                EXPECT_FALSE (all[i].bounds.intersects (all[j].bounds))
                    << all[i].name << " " << all[i].bounds.toString() << " overlaps " << all[j].name << " " << all[j].bounds.toString();
            }
        }
    }

    for (const auto& item : all)
    {
        // The frame is found from where the item lies, not from the frame recorded in the item.
        const auto frame = innermostFrameAround (item.bounds.getCentre());
        ASSERT_TRUE (frame.isNotEmpty()) << item.name;
        // An item outside all frames only has to stay on the panel; the continue also skips the
        // workspace and grid checks for it.
        if (frame == "__canvas")
        {
            EXPECT_TRUE (panel->getLocalBounds().contains (item.bounds)) << item.name;
            continue;
        }
        const auto group = panel->editableFrames.at (frame);
        EXPECT_TRUE (group.contains (item.bounds)) << item.name << " " << item.bounds.toString() << " outside " << frame << " " << group.toString();
        const auto section = sectionOf (frame);
        // Being inside the group isn't enough for an ordinary group, as the group could itself
        // stick out of its section. When the frame is a section, sectionOf returns it and the
        // check above is simply repeated.
        if (! isFreeGroup (frame))
        {
            EXPECT_TRUE (panel->editableFrames.at (section).contains (item.bounds)) << item.name << " outside " << section;
        }

        for (const auto& workspace : panel->workspacePanels)
        {
            if (workspace.component != nullptr && workspace.component->isVisible())
            {
                EXPECT_FALSE (workspace.component->getBounds().intersects (item.bounds)) << item.name << " under " << workspace.name;
            }
        }
        if (panel->sequencerGrid != nullptr)
        {
            EXPECT_FALSE (panel->sequencerGrid->getBounds().intersects (item.bounds)) << item.name << " under the sequencer grid";
        }
    }
}

TEST_F (SoundPanelSkinLayout, GroupsSitInsideTheirSectionsApartFromOneAnother)
{
    ASSERT_NE (panel, nullptr);
    // These keys must exist in editableFrames, because at throws for an unknown one.
    const juce::StringArray sections { "velocity", "synthesis", "dispersion", "resonators", "finish" };

    for (const auto& [group, parent] : panel->frameParents)
    {
        const auto frame = panel->editableFrames.at (group);
        if (isFreeGroup (group))
        {
            // A free group is compared with all the listed sections, its own parent among them: it
            // has to stand wholly outside, not half in.
            for (const auto& section : sections)
            {
                EXPECT_FALSE (panel->editableFrames.at (section).intersects (frame)) << group << " overlaps " << section;
            }
        }
        else
        {
            EXPECT_TRUE (panel->editableFrames.at (parent).contains (frame)) << group << " outside " << parent;
        }

        for (const auto& [other, otherParent] : panel->frameParents)
        {
            // The ordering on names takes each pair of siblings once and skips the group itself.
            // Groups with different parents aren't compared here.
            if (other < group && otherParent == parent)
            {
                EXPECT_FALSE (frame.intersects (panel->editableFrames.at (other))) << group << " overlaps " << other;
            }
        }
        for (const auto& workspace : panel->workspacePanels)
        {
            EXPECT_FALSE (frame.intersects (workspace.component->getBounds())) << group << " under " << workspace.name;
        }
    }

    for (const auto& section : sections)
    {
        for (const auto& workspace : panel->workspacePanels)
        {
            if (workspace.component != nullptr && workspace.component->isVisible())
            {
                EXPECT_FALSE (panel->editableFrames.at (section).intersects (workspace.component->getBounds())) << section << " under " << workspace.name;
            }
        }
        for (const auto& other : sections)
        {
            // As with the groups, the name order tests each pair of sections once and leaves out a
            // section against itself.
            if (other < section)
            {
                EXPECT_FALSE (panel->editableFrames.at (section).intersects (panel->editableFrames.at (other))) << section << " overlaps " << other;
            }
        }
    }
}

} // namespace
