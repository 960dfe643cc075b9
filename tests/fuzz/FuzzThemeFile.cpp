// The user's theme file, read when the skin applies the user's theme choice.
#include "tests/fuzz/FuzzSupport.h"

#include "ui/look/KlavorinSkin.h"

namespace
{
const KlavorinSkin& embeddedSkin()
{
    static const KlavorinSkin skin = [] {
        FuzzSupport::environment();
        KlavorinSkin s;
        s.load();
        return s;
    }();
    return skin;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto skin = embeddedSkin();

    const auto themeFile = skin.themePreferenceFile();
    themeFile.getParentDirectory().createDirectory();
    if (! FuzzSupport::writeFile (themeFile, data, size))
        return 0;

    skin.applyUserThemeChoice();
    skin.ensurePaletteDefaults();
    return 0;
}
