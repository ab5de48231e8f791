#pragma once

// The exports that ifvsp.spi, ifpms.spi and ifqnt.spi share. Each plug-in is this code built with
// one definition of `kPluginTraits`: its texts and the picture formats it takes.

#include "picture/PictureInfo.h"
#include "pluginhost/SusiePlugin.h"

#include <cstdint>

namespace tessaly::spi {

struct PluginTraits {
    const char* about;
    const char* patterns;
    const char* type_name;
    PictureFormatSet formats; // the picture formats it reads
};

// Defined once in each plug-in.
extern const PluginTraits kPluginTraits;

} // namespace tessaly::spi
