// Writes the factory presets and the skin into the folder given as the only
// argument (the repository's resources/ folder, or a scratch folder to compare).
#include "tools/factory/FactoryContent.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: klavorin_factory_content <output folder>" << std::endl;
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    return FactoryContent::writeFactoryContent (folder) ? 0 : 1;
}
