/*
 * Puts measured levels into kits and single sounds by looking up exact names in two tables, which
 * are filled from the generated include and built once, on first use.
 */
#include "tools/factory/FactoryContent.h"

#include <algorithm>

namespace FactoryContent
{
namespace
{
// Written by klavorin_factory_levels (tools/factory_levels.cpp); edit by running it again.
#include "tools/factory/MixLevels.inc"
} // namespace

const std::vector<KitLevels>& kitLevels()
{
    static const std::vector<KitLevels> table (std::begin (measuredKitLevels), std::end (measuredKitLevels));
    return table;
}

const std::vector<std::pair<std::string, double>>& singleSoundLevels()
{
    static const std::vector<std::pair<std::string, double>> table (std::begin (measuredSingleSoundLevels), std::end (measuredSingleSoundLevels));
    return table;
}

// A kit with no matching name is left untouched. With 5 levels for 12 pads, pads 5 to 11 keep what
// they had.
void applyKitLevels (std::vector<Kit>& kits)
{
    for (auto& kit : kits)
        for (const auto& levels : kitLevels())
            if (levels.kit == kit.name)
                for (size_t pad = 0; pad < kit.pads.size() && pad < levels.pads.size(); ++pad)
                    kit.pads[pad].sound.level (levels.pads[pad]);
}

// The first exact match wins, and an unlisted name falls back to recipeLevel.
double singleSoundLevel (const std::string& name, double recipeLevel)
{
    for (const auto& [sound, level] : singleSoundLevels())
        if (sound == name)
            return level;
    return recipeLevel;
}
} // namespace FactoryContent
