// ifvsp.spi: 16-colour VSP, the legacy 256-colour PMS stored under VSP names, and `PM` PMS
// pictures of 8 and 16 bits (a picture archive names every entry .VSP, whatever it holds).
#include "PluginExports.h"

namespace tessaly::spi {

const PluginTraits kPluginTraits{
    "Tessaly VSP/PMS picture plug-in 1.30",
    "*.VSP;*.PMS",
    "VSP and PMS pictures",
    {PictureFormat::Pms, PictureFormat::Pms16, PictureFormat::LegacyPms, PictureFormat::Vsp}};

} // namespace tessaly::spi
