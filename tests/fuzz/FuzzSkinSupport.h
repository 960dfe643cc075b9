// What the skin and theme-file fuzz programs share: the embedded skin, loaded once. Each
// input works on a copy, so nothing one input leaves in a skin reaches the next.
#pragma once

#include "tests/fuzz/FuzzSupport.h"

#include "ui/look/KlavorinSkin.h"

namespace FuzzSupport
{
inline const KlavorinSkin& embeddedSkin()
{
    static const KlavorinSkin skin = [] {
        environment();
        KlavorinSkin s;
        s.load();
        return s;
    }();
    return skin;
}
} // namespace FuzzSupport
