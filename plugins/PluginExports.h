#pragma once

// The exports that ifvsp.spi, ifpms.spi and ifqnt.spi share. Each plug-in is this code built with
// one definition of `kPluginTraits`: its row of the project's own plug-ins, which gives its texts
// and the picture formats it takes.

#include "pluginhost/InProcessPlugIn.h"
#include "pluginhost/SusiePlugin.h"

namespace tessaly::spi {

using PluginTraits = OwnPlugIn;

// Defined once in each plug-in.
extern const PluginTraits& kPluginTraits;

} // namespace tessaly::spi
