// ifvsp.spi: 16-colour VSP, the legacy 256-colour PMS stored under VSP names, and `PM` PMS
// pictures of 8 and 16 bits.
#include "PluginExports.h"

namespace tessaly::spi {

const PluginTraits& kPluginTraits = kOwnVspPlugIn;

} // namespace tessaly::spi
