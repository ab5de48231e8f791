// ifpms.spi: `PM` PMS pictures of 8 and 16 bits, the 16-bit ones with their alpha plane as a
// 32-bit picture.
#include "PluginExports.h"

namespace tessaly::spi {

const PluginTraits& kPluginTraits = kOwnPmsPlugIn;

} // namespace tessaly::spi
