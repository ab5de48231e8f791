// ifqnt.spi: QNT full-colour pictures, those with an alpha block as 32-bit pictures, the opaque
// ones as 24-bit.
#include "PluginExports.h"

namespace tessaly::spi {

const PluginTraits& kPluginTraits = kOwnQntPlugIn;

} // namespace tessaly::spi
