// ifvsp.spi: 16-colour VSP, the legacy 256-colour PMS stored under VSP names, and `PM` PMS
// pictures of 8 and 16 bits (a picture archive names every entry .VSP, whatever it holds).
#include "PluginExports.h"

namespace {
constexpr tessaly::spi::PluginTraits kTraits{"Tessaly VSP/PMS picture plug-in 1.30", "*.VSP;*.PMS",
                                             "VSP and PMS pictures", true};
}

extern "C" {

int32_t GetPluginInfo(int32_t infono, char* buf, int32_t buflen) {
    return tessaly::spi::PluginInfo(kTraits, infono, buf, buflen);
}
int32_t IsSupported(const char*, const void* dw) {
    return tessaly::spi::Supported(kTraits, dw);
}
int32_t GetPictureInfo(const char* buf, intptr_t len, uint32_t flag, SusiePictureInfo* lpInfo) {
    return tessaly::spi::PictureInfo(kTraits, buf, len, flag, lpInfo);
}
int32_t GetPicture(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo, void** pHBm,
                   SusieProgressCallback lpPrgressCallback, intptr_t lData) {
    return tessaly::spi::Picture(kTraits, buf, len, flag, pHBInfo, pHBm, lpPrgressCallback, lData);
}
int32_t GetPreview(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo, void** pHBm,
                   SusieProgressCallback lpPrgressCallback, intptr_t lData) {
    return tessaly::spi::Picture(kTraits, buf, len, flag, pHBInfo, pHBm, lpPrgressCallback, lData);
}

} // extern "C"
