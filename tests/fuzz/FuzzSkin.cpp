// A skin document merged into the embedded skin, and the same bytes as the user's skin file,
// whose "theme" the skin applies when there is no theme file.
#include "tests/fuzz/FuzzSkinSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto skin = FuzzSupport::embeddedSkin();

    const auto* text = reinterpret_cast<const char*> (data);
    const auto utf8 = size > 0 && size < (1u << 30) && juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size));
    if (utf8 && skin.loadDocument (juce::String::fromUTF8 (text, static_cast<int> (size))))
        skin.ensurePaletteDefaults();

    skin.themePreferenceFile().deleteFile();
    const auto userSkin = KlavorinSkin::skinFile();
    userSkin.getParentDirectory().createDirectory();
    if (FuzzSupport::writeFile (userSkin, data, size))
        skin.applyUserThemeChoice();
    userSkin.deleteFile();

    return 0;
}
