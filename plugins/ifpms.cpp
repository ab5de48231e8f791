// ifpms.spi: `PM` PMS pictures of 8 and 16 bits, the 16-bit ones with their alpha plane as a
// 32-bit picture.
#include "PluginExports.h"

namespace {
constexpr tessaly::spi::PluginTraits kTraits{"Tessaly PMS picture plug-in 1.30", "*.PMS",
                                             "PMS pictures", false};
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
