#pragma once

// The exports that ifvsp.spi and ifpms.spi share. Each plug-in is this code built with one
// definition of `kPluginTraits`: its texts and the picture kinds it takes.

#include "pluginhost/SusiePlugin.h"

#include <cstdint>

namespace tessaly::spi {

struct PluginTraits {
    const char* about;
    const char* patterns;
    const char* type_name;
    bool vsp_family; // VSP and the legacy PMS besides the `PM` pictures
};

// Defined once in each plug-in.
extern const PluginTraits kPluginTraits;

} // namespace tessaly::spi
