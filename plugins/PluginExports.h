#pragma once

// The body of the exports that ifvsp.spi and ifpms.spi share: each plug-in names its texts and
// the picture kinds it takes, and forwards its five exports here.

#include "SusiePlugin.h"

#include <cstdint>

namespace tessaly::spi {

struct PluginTraits {
    const char* about;
    const char* patterns;
    const char* type_name;
    bool vsp_family; // VSP and the legacy PMS besides the `PM` pictures
};

std::int32_t PluginInfo(const PluginTraits& traits, std::int32_t infono, char* buf,
                        std::int32_t buflen);
std::int32_t Supported(const PluginTraits& traits, const void* dw);
std::int32_t PictureInfo(const PluginTraits& traits, const char* buf, std::intptr_t len,
                         std::uint32_t flag, SusiePictureInfo* info);
std::int32_t Picture(const PluginTraits& traits, const char* buf, std::intptr_t len,
                     std::uint32_t flag, void** header_block, void** pixel_block,
                     SusieProgressCallback progress, std::intptr_t user);

} // namespace tessaly::spi
