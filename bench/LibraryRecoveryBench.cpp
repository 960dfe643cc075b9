// What the start-up clean-up of the library costs a process: LibraryRecovery::recover over
// libraries of growing size with nothing to clean (the usual start), and with stale temporary
// files and dead changes to clear. Prints the median of repeated runs.
#include "bench/BenchSupport.h"
#include "presets/LibraryChanges.h"
#include "presets/PresetManager.h"
#include "tests/support/TemporaryHome.h"

#include <iostream>

namespace
{
void makeLibrary (const juce::File& presets, int folders, int filesPerFolder)
{
    presets.deleteRecursively();
    for (int f = 0; f < folders; ++f)
    {
        const auto folder = presets.getChildFile ("Kits").getChildFile ("Folder " + juce::String (f));
        folder.createDirectory();
        for (int i = 0; i < filesPerFolder; ++i)
            folder.getChildFile ("Kit " + juce::String (i) + ".xml").replaceWithText ("<Parameters/>");
    }
}

double medianMilliseconds (int runs, const std::function<void()>& prepare, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        prepare();
        times.push_back (BenchSupport::millisecondsPerRun (1, run));
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main()
{
    const TestSupport::TemporaryHome home ("klavorin-recovery-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    const auto presets = PresetManager::getPresetDirectory();

    for (const auto& [folders, files] : { std::pair { 10, 10 }, std::pair { 50, 20 }, std::pair { 200, 25 } })
    {
        makeLibrary (presets, folders, files);

        const auto clean = medianMilliseconds (21, [] {}, [&] { LibraryRecovery::recover (presets, {}); });

        // Twenty stale temporary files and five dead changes to clear on each run.
        const auto dirty = medianMilliseconds (21, [&]
        {
            for (int i = 0; i < 20; ++i)
            {
                const auto temp = presets.getChildFile ("Kits/Folder 0/.Kit 0.xml.tmp-" + juce::String::toHexString (i + 1));
                temp.replaceWithText ("half");
                temp.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
            }
            for (int i = 0; i < 5; ++i)
                if (auto change = LibraryChange::start (presets))
                    change->keep();
        }, [&] { LibraryRecovery::recover (presets, {}); });

        std::cout << folders * files << " presets in " << folders << " folders: " << juce::String (clean, 3)
                  << " ms with nothing to clear, " << juce::String (dirty, 3) << " ms clearing 20 temporary files and 5 dead changes"
                  << std::endl;
    }

    return 0;
}
