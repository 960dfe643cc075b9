// The user's theme file, read when the skin applies the user's theme choice.
#include "tests/fuzz/FuzzSkinSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto skin = FuzzSupport::embeddedSkin();

    const auto themeFile = skin.themePreferenceFile();
    themeFile.getParentDirectory().createDirectory();
    if (! FuzzSupport::writeFile (themeFile, data, size))
        return 0;

    skin.applyUserThemeChoice();
    skin.ensurePaletteDefaults();
    return 0;
}
