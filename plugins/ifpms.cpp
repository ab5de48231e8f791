// ifpms.spi: `PM` PMS pictures of 8 and 16 bits, the 16-bit ones with their alpha plane as a
// 32-bit picture.
#include "PluginExports.h"

namespace tessaly::spi {

const PluginTraits kPluginTraits{"Tessaly PMS picture plug-in 1.30",
                                 "*.PMS",
                                 "PMS pictures",
                                 {PictureFormat::Pms, PictureFormat::Pms16}};

} // namespace tessaly::spi
